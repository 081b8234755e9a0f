/*
 * Checks the custom Qt widgets by comparing size hints and layout positions with fixed numbers,
 * rendered pixels with exact hex colours, and the effects of simulated mouse, key and focus
 * events. Tests start from make_host, whose background is the colour that rounded corners blend
 * into by default. The host deletes children made with new; widgets on the stack are declared
 * after it, so they are gone before it is destroyed. Where keys or focus matter, show_active runs
 * before any input.
 */
#include <gtest/gtest.h>
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

#include "gui/support/gui_test_support.h"
#include "ui/card_frame.h"
#include "ui/placeholder_entry.h"
#include "ui/rounded_button.h"
#include "ui/rounded_entry.h"
#include "ui/theme.h"

namespace vexmoor::ui {
namespace {

using test::pixel;
using test::render_widget;
using test::settle;

// A top-level window in "surface" that holds the widgets under test.
std::unique_ptr<QWidget> make_host() {
    auto host = std::make_unique<QWidget>();
    set_widget_background(host.get(), qcolor(COLORS.surface));
    host->resize(400, 200);
    return host;
}

// Qt gives key focus only to widgets in the active window, so tests that type call this first.
// When the ASSERT fails it leaves only this helper; the calling test carries on.
void show_active(QWidget* window) {
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
}

TEST(RoundedButton, WidthsFromCharactersWithTheirFloor) {
    auto host = make_host();
    // The rows fit 9 pixels per character with a floor of 120: 14 gives 126, while 13 would give
    // 117 and is raised to 120. A missing width acts like 16 characters (144), but 0 counts as a
    // given width and lands on the floor.
    const std::pair<std::optional<int>, int> cases[] = {
        {std::nullopt, 144}, {14, 126}, {16, 144}, {18, 162}, {22, 198}, {13, 120}, {0, 120}};
    for (const auto& [characters, pixels] : cases) {
        RoundedButtonOptions options;
        options.width = characters;
        RoundedButton button(host.get(), QStringLiteral("Go"), {}, options);
        EXPECT_EQ(button.sizeHint(), QSize(pixels, 42)) << characters.value_or(-1);
    }
    RoundedButtonOptions tall;
    tall.height = 50;
    EXPECT_EQ(RoundedButton(host.get(), QStringLiteral("Go"), {}, tall).sizeHint().height(), 50);
}

TEST(RoundedEntry, WidthsFromCharactersWithTheirFloor) {
    auto host = make_host();
    // Again 9 pixels per character, but with a floor of 140: 15 characters would give 135 and
    // become 140. A missing width acts like 24 characters (216).
    const std::pair<std::optional<int>, int> cases[] = {
        {std::nullopt, 216}, {22, 198}, {15, 140}, {10, 140}};
    for (const auto& [characters, pixels] : cases) {
        RoundedEntryOptions options;
        options.width = characters;
        RoundedEntry entry(host.get(), options);
        EXPECT_EQ(entry.sizeHint(), QSize(pixels, 34)) << characters.value_or(-1);
    }
}

TEST(CardFrame, InsetPaddingAndTitleGap) {
    struct Case {
        int padding;
        int radius;
        int inset;
        int inner_padding;
        int title_gap;
    };
    // The rows fit these rules: the inset is the radius but at least 6, the inner padding is the
    // padding less the inset but at least 4, and the title gap is half the padding. In the first
    // row 12 - 10 leaves 2, raised to 4; in the third, radius 4 gives inset 6 and 12 - 6 leaves 6.
    const Case cases[] = {{12, 10, 10, 4, 6}, {20, 10, 10, 10, 10}, {12, 4, 6, 6, 6}};
    for (const Case& c : cases) {
        auto host = make_host();
        auto* card = new CardFrame(host.get(), QStringLiteral("Progress"), c.padding, c.radius);
        EXPECT_EQ(card->inset(), c.inset);
        EXPECT_EQ(card->inner_padding(), c.inner_padding);
        EXPECT_EQ(card->title_gap(), c.title_gap);
        // The layout follows the numbers: the body starts inset + padding in, under the title.
        card->resize(300, 200);
        host->show();
        settle();
        const QPoint body = card->body()->mapTo(card, QPoint(0, 0));
        EXPECT_EQ(body.x(), c.inset + c.inner_padding);
        // For the first row this is 10 + 4 + 6 = 20 plus the title's height, which is read from
        // the label because it depends on the font.
        EXPECT_EQ(body.y(), c.inset + c.inner_padding + card->title_label()->sizeHint().height() +
                                c.title_gap);
    }
}

TEST(CardFrame, CornersShowTheOuterColourAndTheShapeIsSurfaceOnBorder) {
    auto host = make_host();
    auto* card = new CardFrame(host.get(), {}, 12, CARD_RADIUS, qcolor(COLORS.app_bg));
    card->resize(200, 100);
    const QImage image = render_widget(card);
    // In a 200 by 100 image the last column is 199 and the last row 99. So (1, 1) and (198, 98)
    // lie outside the rounded corners, while (100, 1) and (199, 50) hit straight parts of the
    // border.
    EXPECT_EQ(pixel(image, 1, 1), "#06101d");
    EXPECT_EQ(pixel(image, 198, 98), "#06101d");
    EXPECT_EQ(pixel(image, 100, 1), "#2c405f");
    EXPECT_EQ(pixel(image, 199, 50), "#2c405f");
    EXPECT_EQ(pixel(image, 100, 50), "#101b2b");
    // No outer colour given: "surface".
    EXPECT_EQ(CardFrame(host.get()).outer_bg(), qcolor(COLORS.surface));
}

TEST(RoundedButton, ColoursPerVariantAndState) {
    struct Case {
        const char* variant;
        const char* state;
        const char* fill;
        const char* outline;
        const char* caption;
    };
    // Disabled accent and default buttons look the same, but login has its own grey and keeps a
    // white caption. The last row shows that an unknown variant is drawn like default and an
    // unknown state like normal.
    const Case cases[] = {
        {"default", "normal", "#182841", "#f3f7ff", "#f3f7ff"},
        {"accent", "normal", "#2f80ed", "#2f80ed", "#ffffff"},
        {"accent", "disabled", "#d8d8d2", "#d8d8d2", "#8d8d8d"},
        {"default", "disabled", "#d8d8d2", "#d8d8d2", "#8d8d8d"},
        {"login", "normal", "#2f80ed", "#2f80ed", "#ffffff"},
        {"login", "disabled", "#6d7684", "#6d7684", "#ffffff"},
        {"other", "anything", "#182841", "#f3f7ff", "#f3f7ff"},
    };
    auto host = make_host();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.variant) + "/" + c.state);
        RoundedButtonOptions options;
        options.variant = QString::fromLatin1(c.variant);
        options.state = QString::fromLatin1(c.state);
        // The thick strokes of the letter M leave pixels fully in the caption colour; an exact
        // match fails on pixels that smoothing has blended with the fill.
        RoundedButton button(host.get(), QStringLiteral("MMMMMMMM"), {}, options);
        button.resize(button.sizeHint());
        const QImage image = render_widget(&button);
        EXPECT_EQ(pixel(image, 10, 21), c.fill);
        EXPECT_EQ(pixel(image, 72, 1), c.outline);
        EXPECT_EQ(pixel(image, 0, 0), "#101b2b");  // the corner blends into the parent
        // The caption colour is somewhere along the middle row.
        bool caption_seen = false;
        // The search box is centred in the 144 by 42 button and stays clear of its edges. A
        // default button has one colour for outline and caption, so a box that reached the edge
        // would find the outline and pass even without a caption.
        for (int x = 20; x < 124 && !caption_seen; ++x) {
            for (int y = 14; y < 28 && !caption_seen; ++y) {
                caption_seen = pixel(image, x, y) == c.caption;
            }
        }
        EXPECT_TRUE(caption_seen);
    }
}

TEST(RoundedButton, PressActsOnceAndReleaseDoesNothing) {
    auto host = make_host();
    int calls = 0;
    auto* button = new RoundedButton(host.get(), QStringLiteral("Start"), [&] { ++calls; });
    button->resize(button->sizeHint());
    show_active(host.get());

    QTest::mousePress(button, Qt::LeftButton);
    EXPECT_EQ(calls, 1);  // on the press, before any release
    QTest::mouseRelease(button, Qt::LeftButton);
    EXPECT_EQ(calls, 1);
    QTest::mouseClick(button, Qt::RightButton);
    EXPECT_EQ(calls, 1);
}

TEST(RoundedButton, EnterActsOnlyWithFocusAndSpaceNever) {
    auto host = make_host();
    int calls = 0;
    auto* other = new QLineEdit(host.get());
    auto* button = new RoundedButton(host.get(), QStringLiteral("Start"), [&] { ++calls; });
    button->move(0, 50);
    show_active(host.get());

    // Keys go where the focus is, as typing would send them.
    other->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(calls, 0);

    button->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), button);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // Qt has two codes: Key_Return is the main key and Key_Enter the one on the keypad. Each
    // counts once, which makes 2.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter);
    EXPECT_EQ(calls, 2);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_EQ(calls, 2);
}

TEST(RoundedButton, DisabledDoesNothingUntilConfiguredBack) {
    auto host = make_host();
    int calls = 0;
    RoundedButtonOptions options;
    options.state = QStringLiteral("disabled");
    auto* button = new RoundedButton(
        host.get(), QStringLiteral("Stop Backup"), [&] { ++calls; }, options);
    button->resize(button->sizeHint());
    show_active(host.get());

    EXPECT_EQ(button->cursor().shape(), Qt::ArrowCursor);
    QTest::mouseClick(button, Qt::LeftButton);
    button->setFocus();
    QTest::keyClick(button, Qt::Key_Return);
    button->invoke();
    button->click();  // the accessibility press action
    EXPECT_EQ(calls, 0);

    // Only the state is named, so the command given to the constructor stays in place and the
    // click below still counts.
    button->configure({.state = QStringLiteral("normal")});
    EXPECT_EQ(button->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(calls, 1);
    button->click();
    EXPECT_EQ(calls, 2);

    // Any text but "disabled" counts as enabled.
    button->configure({.state = QStringLiteral("readonly")});
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(calls, 3);
}

TEST(RoundedButton, ConfigureChangesCaptionCommandAndWidthAndAlwaysRedraws) {
    auto host = make_host();
    int first = 0;
    int second = 0;
    auto* button =
        new RoundedButton(host.get(), QStringLiteral("Start Schedule"), [&] { ++first; });
    button->resize(button->sizeHint());
    const QImage before = render_widget(button);

    button->configure({.text = QStringLiteral("Stop Schedule")});
    EXPECT_EQ(button->button_text(), QStringLiteral("Stop Schedule"));
    EXPECT_EQ(button->accessibleName(), QStringLiteral("Stop Schedule"));
    const QImage after = render_widget(button);
    EXPECT_NE(before, after);
    // The shape stays: same outline and fill where there is no caption.
    EXPECT_EQ(pixel(after, 72, 1), pixel(before, 72, 1));
    EXPECT_EQ(pixel(after, 6, 21), pixel(before, 6, 21));

    // Designated initialisers must follow the order of the fields, so command comes before width.
    // The new command replaces the old one instead of joining it, hence first stays 0. 22
    // characters at 9 pixels give 198.
    button->configure({.command = [&] { ++second; }, .width = 22});
    button->invoke();
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(button->sizeHint().width(), 198);

    button->configure();  // no option: redraws and changes nothing
    EXPECT_EQ(button->button_text(), QStringLiteral("Stop Schedule"));
}

TEST(RoundedButton, ResizeRedrawsAtTheNewSizeAndTinySizesWork) {
    auto host = make_host();
    RoundedButton button(host.get(), QString());
    button.resize(100, 42);
    const QImage small = render_widget(&button);
    // Column 99 is the right outline at width 100 but lies inside the fill at width 200.
    EXPECT_EQ(pixel(small, 99, 21), "#f3f7ff");
    button.resize(200, 42);
    const QImage wide = render_widget(&button);
    EXPECT_EQ(pixel(wide, 99, 21), "#182841");  // the old right edge left no trace
    EXPECT_EQ(pixel(wide, 199, 21), "#f3f7ff");
    button.resize(1, 1);
    EXPECT_FALSE(render_widget(&button).isNull());
}

TEST(RoundedEntry, OutlineFollowsFocusAlongsideOtherHandlers) {
    auto host = make_host();
    auto* layout = new QVBoxLayout(host.get());
    // A placeholder field: its hint handlers are bound to the same focus changes.
    RoundedEntry* field = placeholder_entry(host.get(), QStringLiteral("Storage folder"));
    int extra_focus_calls = 0;
    QObject::connect(field, &RoundedEntry::focus_entered, [&] { ++extra_focus_calls; });
    auto* other = new QLineEdit(host.get());
    layout->addWidget(field);
    layout->addWidget(other);
    show_active(host.get());
    // Showing the window may already have given the field the focus. Moving it away and then
    // clearing the counter means that the single call expected below comes from focus_set alone.
    other->setFocus();
    settle();
    extra_focus_calls = 0;

    const int mid = field->width() / 2;
    EXPECT_EQ(pixel(render_widget(field), mid, 1), "#2c405f");
    field->focus_set();
    settle();
    EXPECT_TRUE(field->entry()->hasFocus());
    EXPECT_TRUE(field->focused());
    EXPECT_EQ(pixel(render_widget(field), mid, 1), "#f3f7ff");
    EXPECT_EQ(extra_focus_calls, 1);

    other->setFocus();
    settle();
    EXPECT_FALSE(field->focused());
    EXPECT_EQ(pixel(render_widget(field), mid, 1), "#2c405f");
}

TEST(RoundedEntry, TextSitsInsideTheOutlineAndFollowsResizes) {
    auto host = make_host();
    RoundedEntry field(host.get());
    // Qt sends a resize event at once only to a visible widget, so the host is shown before the
    // geometry is read straight after each resize.
    host->show();
    field.resize(300, 34);
    // The margins are 10 at each side and 7 above and below: 300 - 20 = 280 and 34 - 14 = 20.
    EXPECT_EQ(field.entry()->geometry(), QRect(10, 7, 280, 20));
    field.resize(1, 1);
    // The same sums would be negative here, so the size is held at 1 while the position stays at
    // (10, 7).
    EXPECT_EQ(field.entry()->geometry(), QRect(10, 7, 1, 1));
    EXPECT_FALSE(render_widget(&field).isNull());
    field.resize(120, 34);
    const QImage image = render_widget(&field);
    EXPECT_EQ(pixel(image, 119, 17), "#2c405f");
    EXPECT_EQ(pixel(image, 0, 0), "#101b2b");  // corners take the parent's colour
}

TEST(RoundedEntry, MaskAndPlaceholderStyle) {
    auto host = make_host();
    RoundedEntryOptions options;
    options.show = QStringLiteral("*");
    RoundedEntry field(host.get(), options);
    EXPECT_EQ(field.entry()->echoMode(), QLineEdit::Password);
    field.set_placeholder_style(true);
    EXPECT_EQ(field.entry()->palette().color(QPalette::Text), qcolor(COLORS.muted));
    field.set_placeholder_style(false);
    EXPECT_EQ(field.entry()->palette().color(QPalette::Text), qcolor(COLORS.text));
}

TEST(WidgetBackground, OwnColourOrFallback) {
    auto host = make_host();
    // This widget has no colour of its own. Its host has one, yet the call with a fallback returns
    // the fallback, so the lookup does not climb to the parent. Without a fallback the answer is
    // "surface", even for a null widget.
    QWidget themed(host.get());
    EXPECT_EQ(widget_background(&themed), QColor("#101b2b"));
    EXPECT_EQ(widget_background(&themed, QColor("#123456")), QColor("#123456"));
    EXPECT_EQ(widget_background(nullptr), QColor("#101b2b"));
    // A card answers with its outer colour, not with the fill inside its border.
    CardFrame card(host.get(), {}, 12, CARD_RADIUS, qcolor(COLORS.app_bg));
    EXPECT_EQ(widget_background(&card), QColor("#06101d"));
    // A field on a card's body blends into "surface"; on the page it would take "app_bg".
    RoundedEntry on_body(card.body());
    EXPECT_EQ(on_body.shell_bg(), QColor("#101b2b"));
    RoundedEntry on_card(&card);
    EXPECT_EQ(on_card.shell_bg(), QColor("#06101d"));
}

}  // namespace
}  // namespace vexmoor::ui
