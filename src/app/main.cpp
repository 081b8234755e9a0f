// vexmoor-drive: the application window.
#include <QApplication>

#include "app/app_info.h"
#include "app/preview_window.h"
#include "ui/style.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vexmoor Drive"));
    QApplication::setApplicationVersion(vexmoor::app::app_version());
    vexmoor::ui::configure_style(app);

    vexmoor::app::PreviewWindow window;
    window.show();
    return QApplication::exec();
}
