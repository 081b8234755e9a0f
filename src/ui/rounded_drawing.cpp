#include "ui/rounded_drawing.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "ui/theme.h"

namespace vexmoor::ui {

RoundedGeometry rounded_geometry(int width, int height, int radius) {
    RoundedGeometry g;
    g.x1 = 1;
    g.y1 = 1;
    g.x2 = std::max(2, width - 1);
    g.y2 = std::max(2, height - 1);
    g.radius = std::max(1, std::min({radius, (g.x2 - g.x1) / 2, (g.y2 - g.y1) / 2}));
    return g;
}

void draw_rounded_shape(QPainter& painter, int width, int height, int radius, const QColor& fill,
                        const QColor& outline) {
    const RoundedGeometry g = rounded_geometry(width, height, radius);
    const int x1 = g.x1;
    const int y1 = g.y1;
    const int x2 = g.x2;
    const int y2 = g.y2;
    const int r = g.radius;
    const int d = 2 * r;

    painter.save();
    // True quarter arcs on whole pixels: no smoothing, so fill == outline leaves no seam.
    painter.setRenderHint(QPainter::Antialiasing, false);

    // Corner squares as (left, top); with their start angle in degrees (counter-clockwise from
    // 3 o'clock).
    struct Corner {
        int left;
        int top;
        int start;
    };
    const Corner corners[4] = {
        {x1, y1, 90},           // top left
        {x2 - d, y1, 0},        // top right
        {x2 - d, y2 - d, 270},  // bottom right
        {x1, y2 - d, 180},      // bottom left
    };

    // Fill: two crossing rectangles and four quarter pies, each outlined in the fill colour too.
    painter.setPen(QPen(fill, 1));
    painter.setBrush(fill);
    painter.drawRect(QRect(QPoint(x1 + r, y1), QPoint(x2 - r, y2)).adjusted(0, 0, -1, -1));
    painter.drawRect(QRect(QPoint(x1, y1 + r), QPoint(x2, y2 - r)).adjusted(0, 0, -1, -1));
    for (const Corner& c : corners) {
        painter.drawPie(QRect(c.left, c.top, d + 1, d + 1), c.start * 16, 90 * 16);
    }

    // Outline: four straight lines and four quarter arcs.
    painter.setPen(QPen(outline, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawLine(x1 + r, y1, x2 - r, y1);
    painter.drawLine(x2, y1 + r, x2, y2 - r);
    painter.drawLine(x1 + r, y2, x2 - r, y2);
    painter.drawLine(x1, y1 + r, x1, y2 - r);
    for (const Corner& c : corners) {
        painter.drawArc(QRect(c.left, c.top, d + 1, d + 1), c.start * 16, 90 * 16);
    }
    painter.restore();
}

CoverGeometry cover_geometry(QSize source, QSize target) {
    CoverGeometry g;
    const int sw = std::max(1, source.width());
    const int sh = std::max(1, source.height());
    const int tw = std::max(1, target.width());
    const int th = std::max(1, target.height());
    g.scale = std::max(static_cast<double>(tw) / sw, static_cast<double>(th) / sh);
    g.scaled = QSize(std::max(1, static_cast<int>(sw * g.scale)),
                     std::max(1, static_cast<int>(sh * g.scale)));
    const int left = std::max(0, (g.scaled.width() - tw) / 2);
    const int top = std::max(0, (g.scaled.height() - th) / 2);
    g.crop = QRect(left, top, tw, th);
    return g;
}

QImage cover_background(const QImage& source, QSize target) {
    if (source.isNull() || target.isEmpty()) {
        return {};
    }
    const CoverGeometry g = cover_geometry(source.size(), target);
    // Smooth (bilinear, area-averaged when shrinking) scaling stands in for Lanczos.
    QImage scaled = source.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                        .scaled(g.scaled, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // A crop reaching past the scaled picture (rounding) keeps the target size; the rest shows
    // transparent, which the page's colour fills.
    QImage result(target, QImage::Format_ARGB32_Premultiplied);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.drawImage(QPoint(0, 0), scaled, g.crop);
    painter.fillRect(result.rect(), background_veil_color());
    painter.end();
    return result;
}

void BackgroundPicture::set_source(const QImage& source) {
    source_ = source;
    target_ = QSize();
    cached_ = QPixmap();
}

void BackgroundPicture::set_fallback(const QPixmap& plain) {
    fallback_ = plain;
    target_ = QSize();
    cached_ = QPixmap();
}

void BackgroundPicture::resize(QSize target) {
    target = QSize(std::max(1, target.width()), std::max(1, target.height()));
    if (target == target_) {
        return;
    }
    target_ = target;
    cached_ = QPixmap();
    if (!source_.isNull()) {
        cached_ = QPixmap::fromImage(cover_background(source_, target_));
        ++render_count_;
    }
}

void BackgroundPicture::paint(QPainter& painter) const {
    if (!cached_.isNull()) {
        painter.drawPixmap(QPoint(0, 0), cached_);
        return;
    }
    if (!fallback_.isNull() && target_.isValid()) {
        // Unscaled, centred; it may leave the page colour around it or be cut at the edges.
        const QPoint centre(target_.width() / 2, target_.height() / 2);
        const QSize size = fallback_.deviceIndependentSize().toSize();
        painter.drawPixmap(centre - QPoint(size.width() / 2, size.height() / 2), fallback_);
    }
}

}  // namespace vexmoor::ui
