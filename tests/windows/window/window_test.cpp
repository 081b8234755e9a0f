// The real window under Wine with the real Win32 platform layer, against the reference storage
// server running on Linux: sign in on the login page with "Save info on this PC", the password
// kept in config.json as DPAPI text, and a hidden start that signs in from it without the page;
// a file backed up from the window and restored from the restore dialog into another folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTreeView>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "app/backup_app.h"
#include "app/login_page.h"
#include "app/remote_tree_model.h"
#include "app/restore_dialog.h"
#include "core/backup_config.h"
#include "gui/support/app_fakes.h"
#include "support/temp_dir.h"
#include "ui/rounded_button.h"
#include "ui/value_label.h"
#include "window/server_arguments.h"

namespace vexmoor {
namespace {

using Json = nlohmann::ordered_json;

// Binary mode keeps "\r\n" as it is on disk, so a restored file is compared byte for byte. A file
// that can't be opened gives an empty string, which config_json() then fails to parse.
std::string read_text(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class WindowUnderWine : public ::testing::Test {
  protected:
    // Windows opened in the same test share one config.json and one state database in dir, which
    // is how a later start finds what an earlier one saved. A test that needs a given config
    // writes it before calling this.
    std::unique_ptr<BackupApp> open(bool start_minimized) {
        AppSeams seams;
        seams.environment = Environment::from_build();
        seams.environment.config_path = dir.path() / "config.json";
        seams.environment.state_path = dir.path() / "backup_state.sqlite3";
        seams.environment.storage_url = test::server_arguments().storage_url;
        seams.environment.ca_file = test::server_arguments().ca_file;
        // The test keeps its own share of these dialogs, so it can script answers while the window
        // runs and look at the boxes afterwards.
        seams.dialogs = dialogs;
        auto app = std::make_unique<BackupApp>(start_minimized, std::move(seams));
        app->show();
        return app;
    }

    Json config_json() const { return Json::parse(read_text(dir.path() / "config.json")); }

    testing::TempDir dir;
    std::shared_ptr<test::ScriptedDialogs> dialogs = std::make_shared<test::ScriptedDialogs>();
};

TEST_F(WindowUnderWine, SavedSignInKeepsADpapiPasswordAndAHiddenStartSignsInWithIt) {
    const auto& server = test::server_arguments();
    BackupConfig config;
    config.device_name = "PC";
    config.save(dir.path() / "config.json");

    {
        // The window lives only in this block, so it is destroyed before config.json is checked,
        // edited and opened by a second window.
        auto app = open(false);
        EXPECT_EQ(app->windowTitle(), "Vexmoor Drive v1.1.34");
        ASSERT_TRUE(QTest::qWaitFor([&] { return app->login_page() != nullptr; }, 10000));
        LoginPage* page = app->login_page();
        page->user_entry->setText(QString::fromStdString(server.user));
        page->password_entry->setText(QString::fromStdString(server.password));
        page->remember_check->setChecked(true);
        page->login_button->invoke();
        // The error label is read only if the wait fails. After a sign-in login_page() is expected
        // to be null, so page must not be used below.
        ASSERT_TRUE(QTest::qWaitFor([&] { return app->session_authenticated(); }, 60000))
            << page->error_label->text().toStdString();
        EXPECT_EQ(app->login_page(), nullptr);
        // The signed-in window as the Windows build draws it, for the README.
        const QString shots = qEnvironmentVariable("VEXMOOR_SCREENSHOT_DIR");
        if (!shots.isEmpty()) {
            app->resize(1366, 768);
            QTest::qWait(500);
            app->grab().save(shots + "/vexmoor-drive-windows-main.png");
        }
    }

    // The password is in the file only as DPAPI text.
    const std::string text = read_text(dir.path() / "config.json");
    // Searches the whole file, not one field. An empty password would be found at position 0 and
    // fail here, so the server's account needs a non-empty one.
    EXPECT_EQ(text.find(server.password), std::string::npos) << text;
    Json saved = config_json();
    EXPECT_EQ(saved["username"], server.user);
    // Indexing a missing key inserts null, so an absent password is caught too. The test must stop
    // here, because get<std::string>() throws on anything but a string.
    ASSERT_TRUE(saved["password_protected"].is_string()) << text;
    EXPECT_TRUE(saved["password_protected"].get<std::string>().starts_with("dpapi:")) << text;
    EXPECT_EQ(saved["remember_login"], true);

    // Started hidden by Windows with the saved option: no login page, signed in from the file.
    saved["start_on_windows_startup"] = true;
    saved["start_minimized_on_startup"] = true;
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // next window reads it. The protected password goes back unchanged with the other values.
    std::ofstream(dir.path() / "config.json", std::ios::binary) << saved.dump(2);
    auto app = open(true);
    // There is no wait here: the sign-in has to be finished by the time open() returns.
    EXPECT_TRUE(app->session_authenticated());
    EXPECT_EQ(app->variables().password->get(), server.password);
    QTest::qWait(1500);  // past the start-up timers
    EXPECT_EQ(app->login_page(), nullptr);
    EXPECT_TRUE(dialogs->boxes.empty());
}

TEST_F(WindowUnderWine, RestoreDialogBringsBackABackedUpFileIntoAnotherFolder) {
    BackupConfig config;
    config.device_name = "PC";
    config.save(dir.path() / "config.json");
    const std::filesystem::path source = dir.path() / "Documents";
    dir.write("Documents/letter.txt", "Dear Ann,\r\nthe boxes arrive on Monday.\r\n");
    auto app = open(false);
    app->finish_login(test::server_arguments().user, test::server_arguments().password, false);

    // The scripted folder, like the answer further down, has to be in place before the button that
    // needs it is invoked.
    dialogs->picked_folders = {source.string()};
    app->findChild<ui::RoundedButton*>("add_folder_button")->invoke();
    dialogs->answers = {true};
    app->findChild<ui::RoundedButton*>("start_button")->invoke();
    // Waits for the worker to end and the active source to be cleared, so the status below is the
    // one left after the run.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !app->worker_alive() && app->active_backup_source().empty(); }, 120000));
    ASSERT_EQ(app->variables().status->get(), "Backup complete. Uploaded 1; skipped 0; failed 0.");

    app->findChild<ui::RoundedButton*>("restore_button")->invoke();
    auto* dialog = app->findChild<RestoreDialog*>("restore_dialog");
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(dialog->isVisible());
    RemoteTreeModel* model = dialog->tree_model();
    // Waits up to 60 seconds for a folder's listing. A row alone is not enough: the first one must
    // also be an entry.
    const auto listed = [&](const QModelIndex& folder) {
        return QTest::qWaitFor(
            [&] {
                return model->rowCount(folder) > 0 && model->is_entry(model->index(0, 0, folder));
            },
            60000);
    };
    ASSERT_TRUE(listed({}));
    const QModelIndex documents = model->index_of("Documents");
    // The folder is expanded and its listing awaited before index_of() looks up the file inside
    // it.
    dialog->findChild<QTreeView*>("restore_tree")->expand(documents);
    ASSERT_TRUE(listed(documents));
    model->set_check_state(model->index_of("Documents/letter.txt"), Qt::Checked);

    const std::filesystem::path target = dir.path() / "Restored";
    dialogs->picked_folders = {target.string()};
    dialog->findChild<ui::RoundedButton*>("choose_folder_button")->invoke();
    dialog->findChild<ui::RoundedButton*>("start_restore_button")->invoke();
    // Without this check, a restore that never began would satisfy the wait below at once.
    ASSERT_TRUE(dialog->running());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->running(); }, 120000));
    EXPECT_EQ(dialog->findChild<QLabel*>("restore_status_label")->text(),
              "Restore complete. Restored 1; skipped 0; failed 0.");
    // The source folder's name is kept under the target, so the file lands in Restored/Documents.
    EXPECT_EQ(read_text(target / "Documents" / "letter.txt"),
              "Dear Ann,\r\nthe boxes arrive on Monday.\r\n");
}

}  // namespace
}  // namespace vexmoor
