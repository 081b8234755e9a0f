/*
 * Turns widgets and paint callbacks into images whose pixels tests compare as text, and drains the
 * event queue so that layouts and queued calls are done before a test looks.
 */
#include "gui/support/gui_test_support.h"

#include <QApplication>
#include <QPainter>
#include <QWidget>

namespace vexmoor::test {

QImage render_widget(QWidget* widget) {
    QImage image(widget->size(), QImage::Format_ARGB32);
    image.setDevicePixelRatio(1.0);
    image.fill(Qt::magenta);  // a colour the window never uses, so unpainted areas show
    widget->render(&image);
    return image;
}

QImage render_with(int width, int height, const QColor& background,
                   const std::function<void(QPainter&)>& draw) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.setDevicePixelRatio(1.0);
    image.fill(background);
    QPainter painter(&image);
    draw(painter);
    // Painting must end before the image is handed out.
    painter.end();
    return image;
}

std::string pixel(const QImage& image, int x, int y) {
    if (x < 0 || y < 0 || x >= image.width() || y >= image.height()) {
        return "outside";
    }
    return QColor(image.pixel(x, y)).name().toStdString();
}

void settle() {
    // Handling one event can post another, so several rounds follow a short chain of them.
    for (int round = 0; round < 5; ++round) {
        QApplication::processEvents(QEventLoop::AllEvents);
        QApplication::sendPostedEvents();
    }
}

}  // namespace vexmoor::test
