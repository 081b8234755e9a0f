/*
 * Checks the asset lookup, the loading of pictures and the look of styled widgets. The asset tests
 * write small files into temporary folders and search those through ScopedAssetFolders, while one
 * test runs on the program's own folders. The style tests read colours back from rendered pixels
 * or from a widget's palette. They install no style themselves, so the application they run in
 * must already carry its style sheet, palette and font.
 */
#include <gtest/gtest.h>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QTemporaryDir>

#include "gui/support/gui_test_support.h"
#include "ui/assets.h"
#include "ui/style.h"
#include "ui/theme.h"

namespace vexmoor::ui {
namespace {

using test::pixel;
using test::render_widget;

// A failed ASSERT_TRUE leaves this helper but not the test that called it, which then goes on
// without the file.
void write_png(const QString& path, int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(QColor(10, 200, 30, 128));
    ASSERT_TRUE(image.save(path, "PNG"));
}

// The QFile closes as it goes out of scope, so the bytes are on disk when the caller reads the
// path.
void write_bytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// "logo.png" lies only in the last folder, so finding it also shows that the search passes over a
// folder that does not exist. "both.png" lies in two, and the earlier one wins.
TEST(Assets, FirstFolderHoldingTheFileWins) {
    QTemporaryDir first;
    QTemporaryDir second;
    write_png(second.filePath(QStringLiteral("logo.png")), 8, 8);
    write_png(first.filePath(QStringLiteral("both.png")), 8, 8);
    write_png(second.filePath(QStringLiteral("both.png")), 8, 8);
    ScopedAssetFolders folders(
        {first.path(), QStringLiteral("/nonexistent/assets"), second.path()});

    EXPECT_EQ(asset_path(QStringLiteral("logo.png")), second.filePath(QStringLiteral("logo.png")));
    EXPECT_EQ(asset_path(QStringLiteral("both.png")), first.filePath(QStringLiteral("both.png")));
    EXPECT_EQ(asset_path(QStringLiteral("missing.png")), std::nullopt);
    // An empty name gives no value, not the path of the folder itself.
    EXPECT_EQ(asset_path(QString()), std::nullopt);
}

TEST(Assets, TheProgramsOwnPicturesAreFound) {
    // Beside the program or in the development tree.
    EXPECT_TRUE(asset_path(QString::fromLatin1(LOGO_ASSET)).has_value());
    const QImage background = load_asset_image(QString::fromLatin1(BACKGROUND_ASSET));
    EXPECT_FALSE(background.isNull());
    // Loading never enlarges and keeps proportions, so exactly 84x84 also means that the logo is
    // square and at least that large.
    const QImage logo = load_asset_image(QString::fromLatin1(LOGO_ASSET), 84, 84);
    EXPECT_EQ(logo.size(), QSize(84, 84));
    EXPECT_TRUE(logo.hasAlphaChannel());
    EXPECT_EQ(qAlpha(logo.pixel(0, 0)), 0);  // transparent around the tile
}

// The tighter limit sets the scale: 200x100 within 84x84 is scaled by 84/200 = 0.42, which gives
// 84x42. A side never drops below one pixel, so limits of 1 and even 0 give 1x1 where the plain
// ratio would leave a side empty.
TEST(Assets, ShrinksToFitKeepingProportionsNeverEnlarges) {
    QTemporaryDir dir;
    write_png(dir.filePath(QStringLiteral("wide.png")), 200, 100);
    ScopedAssetFolders folders({dir.path()});
    const QString wide = QStringLiteral("wide.png");

    const struct {
        std::optional<int> max_width;
        std::optional<int> max_height;
        QSize expected;
    } cases[] = {
        {std::nullopt, std::nullopt, {200, 100}},
        {84, 84, {84, 42}},
        {400, 400, {200, 100}},  // never enlarged
        {std::nullopt, 50, {100, 50}},
        {50, std::nullopt, {50, 25}},
        {1, 1, {1, 1}},
        {0, 0, {1, 1}},
    };
    for (const auto& c : cases) {
        const QImage image = load_asset_image(wide, c.max_width, c.max_height);
        EXPECT_EQ(image.size(), c.expected)
            << c.max_width.value_or(-1) << "x" << c.max_height.value_or(-1);
        // Callers get the same pixel format whether the picture was scaled or not.
        EXPECT_EQ(image.format(), QImage::Format_ARGB32);
    }
}

TEST(Assets, MissingEmptyOrDamagedFilesGiveNoPicture) {
    QTemporaryDir dir;
    write_bytes(dir.filePath(QStringLiteral("empty.png")), {});
    write_bytes(dir.filePath(QStringLiteral("text.png")), "not a picture at all");
    // A PNG cut off after its header.
    QByteArray png;
    {
        // The inner block ends the QFile's life, so the whole picture is flushed and closed before
        // it is opened again for reading.
        QImage image(64, 64, QImage::Format_ARGB32);
        image.fill(Qt::red);
        QFile file(dir.filePath(QStringLiteral("whole.png")));
        ASSERT_TRUE(image.save(&file, "PNG"));
    }
    QFile whole(dir.filePath(QStringLiteral("whole.png")));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    // The PNG signature takes 8 bytes and the header chunk 25, so 40 bytes keep a readable size
    // but no pixels.
    write_bytes(dir.filePath(QStringLiteral("cut.png")), whole.readAll().left(40));
    QDir(dir.path()).mkdir(QStringLiteral("folder.png"));
    ScopedAssetFolders folders({dir.path()});

    // Each name is loaded with and without limits, because a failed load must also come through
    // the scaling step as a null image.
    for (const char* name : {"missing.png", "empty.png", "text.png", "cut.png", "folder.png"}) {
        EXPECT_TRUE(load_asset_image(QString::fromLatin1(name), 84, 84).isNull()) << name;
        EXPECT_TRUE(load_asset_image(QString::fromLatin1(name)).isNull()) << name;
    }
}

TEST(Style, PaletteSheetAndFont) {
    EXPECT_FALSE(qApp->styleSheet().isEmpty());
    EXPECT_EQ(QApplication::palette().color(QPalette::Base), qcolor(COLORS.field));
    EXPECT_EQ(QApplication::font().pointSize(), 10);
}

// At 50 of 100 the bar fills the left half of its 200 pixels: x = 40 lies in the filled part, x =
// 160 in the trough, and the top row is the border.
TEST(Style, ProgressBarIsTealInAFieldTrough) {
    QProgressBar bar;
    bar.setRange(0, 100);
    bar.setValue(50);
    bar.resize(200, 20);
    bar.show();
    const QImage image = render_widget(&bar);
    EXPECT_EQ(pixel(image, 40, 10), "#23b6aa");
    EXPECT_EQ(pixel(image, 160, 10), "#0a1220");
    EXPECT_EQ(pixel(image, 100, 0), "#2c405f");
}

// The same point is read in both states, so the colour change comes from disabling the box.
TEST(Style, ComboBoxColoursPerState) {
    QComboBox combo;
    set_style_name(&combo, style_names::SCHEDULE);
    combo.addItems({QStringLiteral("Every hour"), QStringLiteral("Daily")});
    combo.resize(200, 30);
    combo.show();
    EXPECT_EQ(pixel(render_widget(&combo), 150, 4), "#0a1220");
    combo.setEnabled(false);
    EXPECT_EQ(pixel(render_widget(&combo), 150, 4), "#182841");
}

TEST(Style, NamedLabelsTakeTheirColourAndFont) {
    QLabel title(QStringLiteral("Vexmoor Drive"));
    set_style_name(&title, style_names::TITLE);
    EXPECT_EQ(title.font().pointSize(), 20);
    EXPECT_TRUE(title.font().bold());
    QLabel muted(QStringLiteral("Back up this PC to Vexmoor Storage."));
    set_style_name(&muted, style_names::MUTED);
    // A style sheet's colours reach the palette when the widget is polished. That normally happens
    // on first show, and this label is never shown.
    muted.ensurePolished();
    EXPECT_EQ(muted.palette().color(QPalette::WindowText), qcolor(COLORS.muted));
    QLabel panel(QStringLiteral("Progress"));
    set_style_name(&panel, style_names::PANEL_TITLE);
    EXPECT_EQ(panel.font().pointSize(), 11);
    // Asked for by name; what the system resolves it to is its own business.
    EXPECT_EQ(make_font(UI_FONT).families().value(0), QStringLiteral("Segoe UI"));
    EXPECT_EQ(make_fixed_font().families().value(0), QStringLiteral("Consolas"));
}

}  // namespace
}  // namespace vexmoor::ui
