// The rounded shape and the background picture rule that the window's surfaces are drawn with.
#pragma once

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QSize>

class QPainter;

namespace vexmoor::ui {

// Where a rounded shape of a width x height area lies: a one-pixel inset and the clamped radius.
struct RoundedGeometry {
    int x1 = 1;
    int y1 = 1;
    int x2 = 2;
    int y2 = 2;
    int radius = 1;

    bool operator==(const RoundedGeometry&) const = default;
};

RoundedGeometry rounded_geometry(int width, int height, int radius);

// Draws a filled rounded rectangle with a one-pixel outline into a width x height area at the
// painter's origin: two rectangles and four quarter pies filled, four lines and four quarter
// arcs outlined, without antialiasing. Paint it first so text and children stay on top. When
// fill equals outline no border shows.
void draw_rounded_shape(QPainter& painter, int width, int height, int radius, const QColor& fill,
                        const QColor& outline);

// How a source picture covers a target: the scale, the scaled size and the centred crop box in
// scaled coordinates.
struct CoverGeometry {
    double scale = 1.0;
    QSize scaled;
    QRect crop;

    bool operator==(const CoverGeometry&) const = default;
};

CoverGeometry cover_geometry(QSize source, QSize target);

// The background for a target size: the source scaled to cover (smooth scaling), centre-cropped
// and veiled. A null source gives a null image.
QImage cover_background(const QImage& source, QSize target);

// Holds the page's background source and the picture made from it for the last size. The picture
// is made only when the size changes (never in paint), always from the source.
class BackgroundPicture {
  public:
    // The decoded source, scaled to cover; a null image leaves the plain fallback (if any).
    void set_source(const QImage& source);
    // Shown unscaled and centred when there is no source.
    void set_fallback(const QPixmap& plain);
    bool has_picture() const { return !source_.isNull() || !fallback_.isNull(); }

    // Remakes the picture for a new size; the same size again does nothing.
    void resize(QSize target);
    QSize size() const { return target_; }
    // Draws the cached picture; with no picture nothing is drawn and the caller's colour shows.
    void paint(QPainter& painter) const;

    // Seen by tests: how many times the picture was made.
    int render_count() const { return render_count_; }

  private:
    QImage source_;
    QPixmap fallback_;
    QSize target_;
    QPixmap cached_;
    int render_count_ = 0;
};

}  // namespace vexmoor::ui
