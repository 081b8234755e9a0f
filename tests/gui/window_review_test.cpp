// Window tests of faults found when the window was compared with how it should look and act:
// the schedule button's state, the PC Name hint taken on focus, the LOGIN button while signing
// in, and the header buttons' width.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include "app/login_page.h"
#include "core/text_rules.h"
#include "gui/support/app_harness.h"
#include "gui/support/gui_test_support.h"
#include "ui/rounded_button.h"
#include "ui/rounded_entry.h"

namespace vexmoor {
namespace {

using test::AppHarness;
using test::config_with;
using test::pixel;

// Whether the colour shows anywhere in the middle band of the picture.
bool shows_colour(const QImage& image, const std::string& colour) {
    // Skips 16 columns at each side and the upper and lower thirds, so the outline and rounded
    // ends do not count. At a height of 30 it looks at rows 10 to 19. An image up to 32 pixels
    // wide has no columns left and gives false.
    for (int x = 16; x < image.width() - 16; ++x) {
        for (int y = image.height() / 3; y < 2 * image.height() / 3; ++y) {
            // The match is exact, so blended pixels at the edges of letters do not count; at least
            // one pixel must have the pure colour.
            if (pixel(image, x, y) == colour) {
                return true;
            }
        }
    }
    return false;
}

// Builds a new window for each saved schedule, so these are the looks right after loading. Only
// "Manual only" disables the button; whether the schedule was started decides the caption alone.
TEST(ScheduleButton, CaptionStateAndLookFollowTheScheduleTogether) {
    const struct {
        const char* schedule;
        bool started;
        const char* caption;
        bool enabled;
        const char* fill;
        const char* caption_colour;
    } cases[] = {
        {"Manual only", false, "Start Schedule", false, "#d8d8d2", "#8d8d8d"},
        {"Every hour", false, "Start Schedule", true, "#182841", "#f3f7ff"},
        {"Every hour", true, "Stop Schedule", true, "#182841", "#f3f7ff"},
        {"Daily", true, "Stop Schedule", true, "#182841", "#f3f7ff"},
        {"Instant / live", false, "Start Schedule", true, "#182841", "#f3f7ff"},
    };
    for (const auto& c : cases) {
        // Adds the case to each failure message below, as the checks do not name it themselves.
        SCOPED_TRACE(std::string(c.schedule) + (c.started ? " started" : ""));
        AppHarness harness;
        BackupConfig config = config_with({"C:\\Data"}, {"C:\\Data"});
        config.schedule = c.schedule;
        config.schedule_enabled = c.started;
        harness.write_config(config);
        BackupApp& app = harness.make();
        app.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&app));
        test::settle();
        auto* button = test::find_named<ui::RoundedButton>(&app, "schedule_button");
        // find_named() reports a missing control but still returns null, so the test has to stop
        // here before using it.
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), c.caption);
        EXPECT_EQ(button->accessibleName(), c.caption);
        // The button's own disabled state and Qt's enabled flag are separate queries, and both
        // have to agree with the table.
        EXPECT_EQ(!button->is_disabled(), c.enabled);
        EXPECT_EQ(button->isEnabled(), c.enabled);
        const QImage image = test::render_widget(button);
        // Just inside the outline, left of the caption however narrow the button is laid out.
        EXPECT_EQ(pixel(image, 4, image.height() / 2), c.fill);
        EXPECT_TRUE(shows_colour(image, c.caption_colour));
    }
}

// Covers the change while the window is running, where the test above covers the state after
// loading.
TEST(ScheduleButton, ManualOnlyLooksAsDisabledAsItActs) {
    AppHarness harness;
    BackupConfig config = config_with({"C:\\Data"}, {"C:\\Data"});
    config.schedule = "Every hour";
    harness.write_config(config);
    BackupApp& app = harness.make();
    harness.sign_in();
    auto* button = test::find_named<ui::RoundedButton>(&app, "schedule_button");
    // The sign-in comes first, then pressing the button starts the schedule, which the changed
    // caption shows.
    button->invoke();
    EXPECT_EQ(button->text(), "Stop Schedule");
    EXPECT_EQ(button->accessibleName(), "Stop Schedule");

    // No event loop runs between this and the checks, so the button has to follow the variable at
    // once.
    app.variables().schedule->set("Manual only");
    EXPECT_EQ(button->text(), "Start Schedule");
    EXPECT_EQ(button->accessibleName(), "Start Schedule");
    EXPECT_TRUE(button->is_disabled());
    EXPECT_EQ(button->colors().fill, QColor("#d8d8d2"));
}

TEST(PcName, TheHintTakenOnFocusIsTheWindowsValue) {
    AppHarness harness;
    harness.write_config(config_with({}));
    BackupApp& app = harness.make();
    app.variables().device_name->set("");
    app.show();
    // Waits for an active window, not merely an exposed one, because the field can take keyboard
    // focus only then.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&app));
    auto* field = test::find_named<ui::RoundedEntry>(&app, "device_name_entry");
    ASSERT_NE(field, nullptr);
    ASSERT_EQ(field->entry()->text(), "");
    QTest::mouseClick(field->entry(), Qt::LeftButton, {}, QPoint(4, 4));
    test::settle();

    // Read from the field instead of being written out here, so the test does not depend on what
    // the hint says.
    const std::string hint = field->entry()->placeholderText().toStdString();
    // The hint must become real text in the field and in the window's variable, not just remain a
    // placeholder on display.
    EXPECT_EQ(field->entry()->text().toStdString(), hint);
    EXPECT_EQ(app.variables().device_name->get(), hint);
    EXPECT_EQ(app.entry_value(*app.variables().device_name), hint);
    // Typing on from the hint keeps the whole text.
    QTest::keyClicks(field->entry(), "2");
    EXPECT_EQ(app.variables().device_name->get(), hint + "2");
    EXPECT_EQ(app.read_config_from_ui().device_name, safe_segment(hint + "2", hint));
}

// The launcher stores the worker's body without running it, so the sign-in never gets an answer
// and the button keeps its busy look for as long as the checks need.
TEST(LoginButton, WhileSigningInItIsGreyWithWhiteTextAndStillAHand) {
    AppHarness harness;
    BackupApp& app = harness.make();
    app.show();
    app.show_login_page();
    LoginPage* page = app.login_page();
    ASSERT_NE(page, nullptr);
    page->user_entry->setText("ann");
    page->password_entry->setText("pw");
    page->login_button->invoke();
    ASSERT_EQ(page->login_button->text(), "LOGGING IN...");
    const ui::ButtonColors colors = page->login_button->colors();
    EXPECT_EQ(colors.fill, QColor("#6d7684"));
    EXPECT_EQ(colors.outline, QColor("#6d7684"));
    EXPECT_EQ(colors.caption, QColor("#ffffff"));
    EXPECT_EQ(page->login_button->cursor().shape(), Qt::PointingHandCursor);
    const QImage image = test::render_widget(page->login_button);
    // The colours are checked twice: above as the button reports them, here as it really paints
    // them.
    EXPECT_EQ(pixel(image, 10, image.height() / 2), "#6d7684");
    EXPECT_TRUE(shows_colour(image, "#ffffff"));
    // Marks the sign-in worker as ended, so the window is not destroyed with a worker that still
    // counts as running.
    harness.launcher->finish_all();
}

TEST(Header, ButtonsAreAsWideAsTheirContent) {
    AppHarness harness;
    BackupApp& app = harness.make();
    app.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&app));
    test::settle();
    for (const char* name : {"drive_button", "storage_button"}) {
        auto* button = test::find_named<ui::RoundedButton>(&app, name);
        ASSERT_NE(button, nullptr);
        // 198 pixels for 22 characters is 9 pixels a character.
        EXPECT_EQ(button->width(), 198) << name;  // 22 characters
    }
    // The balancing column is as wide as the buttons' column: the title stays centred.
    auto* balance = test::find_named<QWidget>(&app, "header_balance");
    auto* buttons = test::find_named<QWidget>(&app, "header_buttons");
    auto* card = test::find_named<QWidget>(&app, "header_card_body");
    EXPECT_EQ(balance->x(), 0);
    // QRect::right() is the last column inside the rectangle, left + width - 1, hence the - 1 on
    // the card's side. Together with the check above, the two side columns touch the card's edges.
    EXPECT_EQ(buttons->geometry().right(), card->width() - 1);
    // The title's frame stands in the middle of the card at a wide window, too.
    app.resize(1366, 768);
    // The new size reaches the children through the layout, which may be deferred to the event
    // loop.
    test::settle();
    auto* title = test::find_named<QWidget>(&app, "header_title_frame");
    // Both centres are whole numbers, so odd widths lose half a pixel; the tolerance of 2 absorbs
    // such rounding.
    EXPECT_NEAR(title->geometry().center().x(), card->width() / 2, 2);
}

}  // namespace
}  // namespace vexmoor
