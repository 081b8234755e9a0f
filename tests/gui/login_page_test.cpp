// Window tests of the login page without a server: texts for empty fields, focus, geometry.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "app/login_page.h"
#include "gui/support/app_harness.h"
#include "gui/support/gui_test_support.h"
#include "ui/rounded_button.h"
#include "ui/value_label.h"

namespace vexmoor {
namespace {

using test::AppHarness;

// The tests open the login page inside a real window and check which field gets the focus, which
// error text appears and when the page is rebuilt. No sign-in request is let out: the launcher's
// handles show that no worker started. Focus checks need the window to be active first. The last
// two tests call the page's geometry functions directly with plain numbers.
TEST(LoginPage, EmptyFieldsNameTheMissingOneAndSendNothing) {
    AppHarness harness;
    BackupApp& app = harness.make();
    app.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&app));
    app.show_login_page();
    LoginPage* page = app.login_page();
    ASSERT_NE(page, nullptr);
    struct Case {
        QString user;
        QString password;
        QString error;
        QLineEdit* focused;
    };
    // A name of only blanks counts as missing, and a missing name is reported even when the
    // password is filled in.
    const Case cases[] = {
        {"", "secret", "Enter your Vexmoor Storage username.", page->user_entry},
        {" \t ", "secret", "Enter your Vexmoor Storage username.", page->user_entry},
        {"ann", "", "Enter your Vexmoor Storage password.", page->password_entry},
    };
    for (const Case& c : cases) {
        page->user_entry->setText(c.user);
        page->password_entry->setText(c.password);
        // Moves the focus away from both fields, so that finding it in the expected one proves the
        // press put it there.
        page->remember_check->setFocus();
        page->login_button->invoke();
        EXPECT_EQ(page->error_label->text(), c.error);
        EXPECT_EQ(QApplication::focusWidget(), c.focused) << c.error.toStdString();
        EXPECT_FALSE(page->login_button->is_disabled());
    }
    EXPECT_TRUE(harness.launcher->handles.empty());
}

TEST(LoginPage, PrefilledUserPutsTheFocusInThePassword) {
    for (const bool saved_user : {false, true}) {
        AppHarness harness;
        BackupConfig config;
        config.username = saved_user ? "ann" : "";
        harness.write_config(config);
        BackupApp& app = harness.make();
        app.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&app));
        app.show_login_page();
        LoginPage* page = app.login_page();
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->user_entry->text(), saved_user ? "ann" : "");
        QLineEdit* expected = saved_user ? page->password_entry : page->user_entry;
        // Waited for, since the focus may settle only after further events.
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == expected; }, 2000));
    }
}

TEST(LoginPage, ForcedShowRebuildsAndSignsOutPlainShowRaises) {
    AppHarness harness;
    BackupApp& app = harness.make();
    app.show_login_page();
    LoginPage* first = app.login_page();
    app.show_login_page();
    EXPECT_EQ(app.login_page(), first);
    harness.sign_in();
    app.show_login_page(true);
    // The old page's pointer is only compared, never followed, since the forced show replaces that
    // page.
    EXPECT_NE(app.login_page(), first);
    EXPECT_FALSE(app.session_authenticated());
}

TEST(LoginPage, CardWidth) {
    // The page width less 42: 567 gives 525 and 500 gives 458. A width of 300 would give 258 and
    // is held at 330.
    EXPECT_EQ(login_card_width(567), 525);
    EXPECT_EQ(login_card_width(500), 458);
    EXPECT_EQ(login_card_width(300), 330);
}

TEST(LoginPage, CardTopStaysOnThePage) {
    // The first number is 43% of the page height; 721 gives 310 after rounding down. Negative
    // results become 0.
    EXPECT_EQ(login_card_top(1000), 120);  // 430 - 310
    EXPECT_EQ(login_card_top(721), 0);     // 310 - 310
    EXPECT_EQ(login_card_top(629), 0);     // would be -40: the logo would leave the page
    EXPECT_EQ(login_card_top(300), 0);
}

}  // namespace
}  // namespace vexmoor
