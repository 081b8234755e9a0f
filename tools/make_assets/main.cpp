// Draws the program's two pictures: the logo (with transparency) and the page background.
//   vexmoor-make-assets OUTPUT_FOLDER
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRandomGenerator>
#include <cmath>
#include <cstdio>

namespace {

// The logo: a rounded tile in the accent blue shading into teal, a white cloud and an arrow
// rising out of a drive slot.
QImage draw_logo(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = size / 256.0;
    p.scale(s, s);

    QLinearGradient tile(0, 0, 256, 256);
    tile.setColorAt(0.0, QColor("#2f80ed"));
    tile.setColorAt(1.0, QColor("#23b6aa"));
    QPainterPath body;
    body.addRoundedRect(QRectF(12, 12, 232, 232), 54, 54);
    p.fillPath(body, tile);
    // A soft highlight along the top.
    QLinearGradient shine(0, 12, 0, 140);
    shine.setColorAt(0.0, QColor(255, 255, 255, 70));
    shine.setColorAt(1.0, QColor(255, 255, 255, 0));
    p.fillPath(body, shine);

    // Cloud from overlapping circles.
    QPainterPath cloud;
    cloud.setFillRule(Qt::WindingFill);
    cloud.addEllipse(QPointF(96, 118), 38, 38);
    cloud.addEllipse(QPointF(142, 100), 48, 48);
    cloud.addEllipse(QPointF(182, 126), 30, 30);
    cloud.addRoundedRect(QRectF(58, 116, 154, 40), 20, 20);
    cloud = cloud.simplified();
    p.fillPath(cloud, QColor(255, 255, 255, 235));

    // The arrow, cut out of the cloud in the tile's blue.
    QPainterPath arrow;
    arrow.moveTo(128, 84);
    arrow.lineTo(160, 120);
    arrow.lineTo(140, 120);
    arrow.lineTo(140, 150);
    arrow.lineTo(116, 150);
    arrow.lineTo(116, 120);
    arrow.lineTo(96, 120);
    arrow.closeSubpath();
    p.fillPath(arrow, QColor("#2a74d8"));

    // The drive: a bar with a status light under the cloud.
    QPainterPath drive;
    drive.addRoundedRect(QRectF(62, 174, 132, 34), 10, 10);
    p.fillPath(drive, QColor(255, 255, 255, 235));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor("#23b6aa"));
    p.drawEllipse(QPointF(172, 191), 7, 7);
    p.setBrush(QColor("#2f80ed"));
    p.drawRoundedRect(QRectF(78, 187, 62, 8), 4, 4);
    p.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

// The background: a night-blue moor under a glowing sky, rolling hills in layers, and a
// scatter of small lights.
QImage draw_background(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    QLinearGradient sky(0, 0, 0, height);
    sky.setColorAt(0.0, QColor("#0b1f3d"));
    sky.setColorAt(0.55, QColor("#12345e"));
    sky.setColorAt(1.0, QColor("#081426"));
    p.fillRect(image.rect(), sky);

    // Glows of light low in the sky.
    const struct {
        double x, y, r;
        QColor color;
    } glows[] = {
        {0.72, 0.50, 0.55, QColor(47, 128, 237, 120)},
        {0.20, 0.38, 0.45, QColor(35, 182, 170, 80)},
        {0.50, 0.95, 0.60, QColor(31, 101, 189, 90)},
    };
    for (const auto& g : glows) {
        QRadialGradient glow(QPointF(g.x * width, g.y * height), g.r * width);
        glow.setColorAt(0.0, g.color);
        glow.setColorAt(1.0, QColor(g.color.red(), g.color.green(), g.color.blue(), 0));
        p.fillRect(image.rect(), glow);
    }

    // Stars: fixed seed, so the picture is the same on every run.
    QRandomGenerator random(20261215);
    for (int i = 0; i < 220; ++i) {
        const double x = random.bounded(width);
        const double y = random.bounded(height * 0.55);
        const double r = 0.6 + random.bounded(1.4);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(220, 235, 255, 40 + random.bounded(120)));
        p.drawEllipse(QPointF(x, y), r, r);
    }

    // Hills, back to front, each a little darker.
    const struct {
        double base, amplitude, frequency, phase;
        QColor top, bottom;
    } hills[] = {
        {0.62, 0.050, 1.3, 0.4, QColor("#173a66"), QColor("#0e2644")},
        {0.70, 0.060, 2.1, 1.7, QColor("#122f55"), QColor("#0b1d36")},
        {0.80, 0.045, 1.7, 3.1, QColor("#0d2443"), QColor("#081629")},
        {0.90, 0.035, 2.6, 0.9, QColor("#091a31"), QColor("#06101d")},
    };
    for (const auto& h : hills) {
        QPainterPath ridge;
        ridge.moveTo(0, height);
        for (int x = 0; x <= width; x += 8) {
            const double t = static_cast<double>(x) / width;
            const double y = h.base +
                             h.amplitude * std::sin(t * h.frequency * 3.14159 * 2 + h.phase) +
                             0.4 * h.amplitude * std::sin(t * h.frequency * 7.3 + h.phase * 2);
            ridge.lineTo(x, y * height);
        }
        ridge.lineTo(width, height);
        ridge.closeSubpath();
        QLinearGradient fill(0, (h.base - h.amplitude) * height, 0, height);
        fill.setColorAt(0.0, h.top);
        fill.setColorAt(1.0, h.bottom);
        p.fillPath(ridge, fill);
    }
    p.end();
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: vexmoor-make-assets OUTPUT_FOLDER\n");
        return 64;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!out.exists() && !QDir().mkpath(out.absolutePath())) {
        std::fprintf(stderr, "cannot make %s\n", argv[1]);
        return 1;
    }
    const bool logo = draw_logo(256).save(out.filePath("VEXMOORlogo.png"), "PNG", 9);
    const bool background =
        draw_background(1600, 1000).save(out.filePath("VexmoorBackground.png"), "PNG", 9);
    if (!logo || !background) {
        std::fprintf(stderr, "could not write the pictures\n");
        return 1;
    }
    return 0;
}
