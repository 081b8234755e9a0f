#include "ui/rounded_drawing.h"

#include <gtest/gtest.h>
#include <QPainter>

#include "gui/support/gui_test_support.h"
#include "ui/theme.h"

namespace vexmoor::ui {
namespace {

using test::pixel;
using test::render_with;

const QColor BACKGROUND(0, 128, 0);  // "#008000"
const QColor FILL(200, 0, 0);        // "#c80000"
const QColor OUTLINE(0, 0, 255);     // "#0000ff"

QImage shape(int width, int height, int radius, const QColor& fill = FILL,
             const QColor& outline = OUTLINE) {
    return render_with(width, height, BACKGROUND, [&](QPainter& painter) {
        draw_rounded_shape(painter, width, height, radius, fill, outline);
    });
}

TEST(RoundedGeometry, InsetAndClampedRadius) {
    EXPECT_EQ(rounded_geometry(200, 40, 6), (RoundedGeometry{1, 1, 199, 39, 6}));
    // A 40-pixel-high button with radius 100: half the shorter side, (39 - 1) / 2.
    EXPECT_EQ(rounded_geometry(300, 40, 100).radius, 19);
    EXPECT_EQ(rounded_geometry(1, 1, 10), (RoundedGeometry{1, 1, 2, 2, 1}));
    EXPECT_EQ(rounded_geometry(0, 0, 0).radius, 1);
}

TEST(RoundedShape, CornersEdgesAndInside) {
    const QImage image = shape(120, 60, 10);
    // Outside the rounded corners the background stays, on all four.
    for (const auto& [x, y] : {std::pair{1, 1}, {118, 1}, {1, 58}, {118, 58}, {3, 3}, {117, 57}}) {
        SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
        EXPECT_EQ(pixel(image, x, y), "#008000");
    }
    // The one-pixel inset on the top and left edge keeps the background too.
    EXPECT_EQ(pixel(image, 60, 0), "#008000");
    EXPECT_EQ(pixel(image, 0, 30), "#008000");
    // Edge midpoints are the outline: top y1 = 1, bottom y2 = 59, left x1 = 1, right x2 = 119.
    EXPECT_EQ(pixel(image, 60, 1), "#0000ff");
    EXPECT_EQ(pixel(image, 60, 59), "#0000ff");
    EXPECT_EQ(pixel(image, 1, 30), "#0000ff");
    EXPECT_EQ(pixel(image, 119, 30), "#0000ff");
    // Inside, including inside a corner's quarter circle, is the fill.
    EXPECT_EQ(pixel(image, 60, 30), "#c80000");
    EXPECT_EQ(pixel(image, 2, 30), "#c80000");
    EXPECT_EQ(pixel(image, 60, 2), "#c80000");
    EXPECT_EQ(pixel(image, 6, 6), "#c80000");
    EXPECT_EQ(pixel(image, 113, 53), "#c80000");
}

TEST(RoundedShape, CornerArcsAreOutlined) {
    const QImage image = shape(120, 60, 10);
    // The arc passes the 45-degree point of each corner circle (centre 11,11, radius 10).
    int outline_hits = 0;
    for (int d = 0; d <= 1; ++d) {
        outline_hits += pixel(image, 4 + d, 4 + d) == "#0000ff";
    }
    EXPECT_GE(outline_hits, 1);
}

TEST(RoundedShape, SameFillAndOutlineShowsNoBorder) {
    const QImage image = shape(80, 40, 6, FILL, FILL);
    for (int x = 6; x < 74; ++x) {
        ASSERT_EQ(pixel(image, x, 1), "#c80000") << x;
        ASSERT_EQ(pixel(image, x, 20), "#c80000") << x;
    }
}

TEST(RoundedShape, ClampedRadiusOnAWideShortShape) {
    // Radius 100 on 300 x 40 becomes 19: the whole height is one half circle at each end.
    const QImage image = shape(300, 40, 100);
    EXPECT_EQ(pixel(image, 150, 20), "#c80000");
    EXPECT_EQ(pixel(image, 150, 1), "#0000ff");
    EXPECT_EQ(pixel(image, 2, 4), "#008000");    // far outside the left half circle
    EXPECT_EQ(pixel(image, 1, 20), "#0000ff");   // its leftmost point
    EXPECT_EQ(pixel(image, 20, 20), "#c80000");  // its centre
}

TEST(RoundedShape, TinyAreasDrawWithoutError) {
    for (const auto& [w, h] : {std::pair{1, 1}, {2, 2}, {3, 1}, {0, 0}}) {
        const QImage image = render_with(
            std::max(1, w), std::max(1, h), BACKGROUND,
            [&](QPainter& painter) { draw_rounded_shape(painter, w, h, 6, FILL, OUTLINE); });
        EXPECT_FALSE(image.isNull());
    }
}

struct CoverCase {
    QSize source;
    QSize target;
    double scale;
    QSize scaled;
    QRect crop;
};

TEST(CoverGeometry, ScalesToCoverAndCropsTheCentre) {
    const CoverCase cases[] = {
        {{1000, 500}, {800, 800}, 1.6, {1600, 800}, {400, 0, 800, 800}},
        {{1000, 500}, {1600, 300}, 1.6, {1600, 800}, {0, 250, 1600, 300}},
        {{1000, 500}, {1000, 500}, 1.0, {1000, 500}, {0, 0, 1000, 500}},
        {{1920, 1080}, {1366, 768}, 1366.0 / 1920, {1366, 768}, {0, 0, 1366, 768}},
        {{10, 10}, {1, 1}, 0.1, {1, 1}, {0, 0, 1, 1}},
        {{4000, 10}, {1, 1}, 0.1, {400, 1}, {199, 0, 1, 1}},
    };
    for (const CoverCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.source.width()) + "x" + std::to_string(c.source.height()) +
                     " into " + std::to_string(c.target.width()) + "x" +
                     std::to_string(c.target.height()));
        const CoverGeometry g = cover_geometry(c.source, c.target);
        EXPECT_DOUBLE_EQ(g.scale, c.scale);
        EXPECT_EQ(g.scaled, c.scaled);
        EXPECT_EQ(g.crop, c.crop);
    }
}

// A source whose left half is black and right half white; the veil darkens both.
QImage two_colour_source(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    painter.fillRect(QRect(width / 2, 0, width - width / 2, height), Qt::white);
    return image;
}

TEST(CoverBackground, TheSeamLandsWhereTheCropPutsIt) {
    // 1000 x 500 into 800 x 800: scaled 1600 x 800, the seam at 800 scaled, crop from 400, so the
    // seam is at x = 400 of the result.
    const QImage result = cover_background(two_colour_source(1000, 500), QSize(800, 800));
    ASSERT_EQ(result.size(), QSize(800, 800));
    const QColor left = result.pixelColor(390, 400);
    const QColor right = result.pixelColor(410, 400);
    EXPECT_LT(left.lightness(), 40);
    EXPECT_GT(right.lightness(), 120);
}

TEST(CoverBackground, TheVeilOverWhite) {
    QImage white(50, 50, QImage::Format_ARGB32);
    white.fill(Qt::white);
    const QImage result = cover_background(white, QSize(20, 20));
    // White under (3, 12, 25) at 112/255: c = 255 - (255 - v) * 112 / 255.
    const QColor c = result.pixelColor(10, 10);
    EXPECT_NEAR(c.red(), 144, 2);
    EXPECT_NEAR(c.green(), 148, 2);
    EXPECT_NEAR(c.blue(), 154, 2);
    EXPECT_EQ(c.alpha(), 255);
}

TEST(CoverBackground, NoSourceGivesNoPicture) {
    EXPECT_TRUE(cover_background(QImage(), QSize(10, 10)).isNull());
}

TEST(BackgroundPicture, MadeOnlyWhenTheSizeChangesAndAlwaysFromTheSource) {
    BackgroundPicture picture;
    picture.set_source(two_colour_source(1000, 500));
    picture.resize(QSize(800, 800));
    picture.resize(QSize(800, 800));
    EXPECT_EQ(picture.render_count(), 1);

    // Paint twice: no new picture is made.
    QImage target(800, 800, QImage::Format_ARGB32);
    QPainter painter(&target);
    picture.paint(painter);
    picture.paint(painter);
    painter.end();
    EXPECT_EQ(picture.render_count(), 1);

    // Down to a tiny size and back: the big one is made from the source again, not from the
    // tiny one, so the seam is sharp.
    picture.resize(QSize(4, 4));
    picture.resize(QSize(800, 800));
    EXPECT_EQ(picture.render_count(), 3);
    QImage again(800, 800, QImage::Format_ARGB32);
    QPainter second(&again);
    picture.paint(second);
    second.end();
    EXPECT_LT(again.pixelColor(380, 400).lightness(), 40);
    EXPECT_GT(again.pixelColor(420, 400).lightness(), 120);
}

TEST(BackgroundPicture, PlainPictureIsCentredUnscaled) {
    BackgroundPicture picture;
    QPixmap plain(10, 10);
    plain.fill(Qt::white);
    picture.set_fallback(plain);
    picture.resize(QSize(100, 40));
    EXPECT_EQ(picture.render_count(), 0);
    const QImage image = render_with(100, 40, BACKGROUND, [&](QPainter& p) { picture.paint(p); });
    EXPECT_EQ(pixel(image, 50, 20), "#ffffff");
    EXPECT_EQ(pixel(image, 45, 15), "#ffffff");
    EXPECT_EQ(pixel(image, 44, 20), "#008000");
    EXPECT_EQ(pixel(image, 55, 20), "#008000");
}

}  // namespace
}  // namespace vexmoor::ui
