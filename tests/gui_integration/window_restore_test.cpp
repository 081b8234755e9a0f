// The real restore dialog on the restore library against the reference server over HTTPS: a tree
// backed up, a file changed and backed up again, then the first version of that file and a whole
// folder as of now restored into another folder and compared byte for byte.
#include <gtest/gtest.h>

#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QRadioButton>
#include <QTest>
#include <QTreeView>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/login_page.h"
#include "app/remote_tree_model.h"
#include "app/restore_dialog.h"
#include "gui/support/app_harness.h"
#include "gui/support/gui_test_support.h"
#include "gui_integration/server_harness.h"
#include "ui/rounded_button.h"
#include "ui/screen.h"

namespace vexmoor {
namespace {

namespace fs = std::filesystem;
using test::find_named;
using test::RUN_TIMEOUT_MS;
using test::ServerHarness;

std::string file_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return in ? bytes.str() : "<missing>";
}

std::string back_up(ServerHarness& s, BackupApp& app, const fs::path& folder) {
    s.harness.dialogs->picked_folders = {folder.string()};
    find_named<ui::RoundedButton>(&app, "add_folder_button")->invoke();
    s.harness.dialogs->answers = {true};
    find_named<ui::RoundedButton>(&app, "start_button")->invoke();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return !app.worker_alive() && app.active_backup_source().empty(); }, RUN_TIMEOUT_MS));
    return app.variables().status->get();
}

// Waits until the folder's "Loading…" row has given way to its entries.
bool wait_listed(RemoteTreeModel* model, const QModelIndex& folder) {
    return QTest::qWaitFor(
        [&] { return model->rowCount(folder) > 0 && model->is_entry(model->index(0, 0, folder)); },
        30000);
}

// The window with the dialog over it, as they would show on the screen (offscreen platforms
// draw no window frames), for the README.
void save_screenshot(BackupApp& app, QWidget* dialog, const QString& file) {
    QImage picture = app.grab().toImage();
    QPainter painter(&picture);
    painter.drawPixmap(dialog->mapToGlobal(QPoint(0, 0)) - app.mapToGlobal(QPoint(0, 0)),
                       dialog->grab());
    painter.end();
    picture.save(file);
}

TEST(WindowRestore, FirstVersionOfAFileAndAWholeFolderAsOfNowIntoAnotherFolder) {
    // The size the window has on a common laptop screen.
    ui::ScopedScreenSize screen({1366, 768});
    ServerHarness s;
    s.harness.clock = nullptr;           // "Restore as of" starts at the real now
    s.harness.platform.windows = false;  // the paths are this machine's
    BackupApp& app = s.open();
    LoginPage* page = test::wait_for_login_page(app);
    ASSERT_NE(page, nullptr);
    page->user_entry->setText(QString::fromStdString(s.server.username()));
    page->password_entry->setText(QString::fromStdString(s.server.password()));
    page->login_button->invoke();
    ASSERT_TRUE(QTest::qWaitFor([&] { return app.login_page() == nullptr; }, 30000));

    const fs::path folder = s.harness.dir / "Documents";
    s.harness.dir.write("Documents/report.txt", "first draft\n");
    s.harness.dir.write("Documents/letters/moving.txt", "the boxes arrive on Monday\n");
    s.harness.dir.write("Documents/letters/deep/note.md", "# Note\n");
    ASSERT_EQ(back_up(s, app, folder), "Backup complete. Uploaded 3; skipped 0; failed 0.");
    s.harness.dir.write("Documents/report.txt", "second draft, longer\n");
    fs::last_write_time(folder / "report.txt",
                        fs::last_write_time(folder / "report.txt") + std::chrono::minutes(2));
    s.harness.dir.write("Documents/letters/moving.txt", "the boxes arrive on Tuesday\n");
    ASSERT_EQ(back_up(s, app, folder), "Backup complete. Uploaded 2; skipped 1; failed 0.");

    find_named<ui::RoundedButton>(&app, "restore_button")->invoke();
    auto* dialog = app.findChild<RestoreDialog*>("restore_dialog");
    ASSERT_NE(dialog, nullptr);
    RemoteTreeModel* model = dialog->tree_model();
    auto* tree = find_named<QTreeView>(dialog, "restore_tree");
    ASSERT_TRUE(wait_listed(model, {}));
    const QModelIndex documents = model->index_of("Documents");
    ASSERT_TRUE(documents.isValid());
    tree->expand(documents);
    ASSERT_TRUE(wait_listed(model, documents));

    // The changed file shows two versions; the first is the plain name.
    const QModelIndex report = model->index_of("Documents/report.txt");
    ASSERT_TRUE(report.isValid());
    ASSERT_EQ(model->versions(report)->versions.size(), 2U);
    tree->setCurrentIndex(report);
    auto* versions = find_named<QListWidget>(dialog, "versions_list");
    ASSERT_EQ(versions->count(), 3);
    int first_row = -1;
    for (int row = 1; row < versions->count(); ++row) {
        const int index = versions->item(row)->data(Qt::UserRole).toInt();
        if (!model->versions(report)->versions[static_cast<std::size_t>(index)].stamp) {
            first_row = row;
        }
    }
    ASSERT_GT(first_row, 0);
    versions->setCurrentRow(first_row);
    // The whole letters folder, never opened, as of now.
    model->set_check_state(model->index_of("Documents/letters"), Qt::Checked);
    auto* as_of = find_named<QDateTimeEdit>(dialog, "restore_as_of");
    as_of->setDateTime(QDateTime::currentDateTime().addSecs(300));

    const fs::path target = s.harness.dir / "Restored";
    s.harness.dialogs->picked_folders = {target.string()};
    find_named<ui::RoundedButton>(dialog, "choose_folder_button")->invoke();
    find_named<ui::RoundedButton>(dialog, "start_restore_button")->invoke();
    ASSERT_TRUE(dialog->running()) << ::testing::PrintToString(s.harness.dialogs->texts());
    auto* status = find_named<QLabel>(dialog, "restore_status_label");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->running(); }, RUN_TIMEOUT_MS));
    EXPECT_EQ(status->text().toStdString(), "Restore complete. Restored 3; skipped 0; failed 0.");

    EXPECT_EQ(file_bytes(target / "Documents" / "report.txt"), "first draft\n");
    EXPECT_EQ(file_bytes(target / "Documents" / "letters" / "moving.txt"),
              "the boxes arrive on Tuesday\n");
    EXPECT_EQ(file_bytes(target / "Documents" / "letters" / "deep" / "note.md"), "# Note\n");
    // Nothing else: the files not chosen stay on the storage, no part file is left.
    std::vector<std::string> written;
    for (const auto& entry : fs::recursive_directory_iterator(target)) {
        if (entry.is_regular_file()) {
            written.push_back(fs::relative(entry.path(), target).generic_string());
        }
    }
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written,
              (std::vector<std::string>{"Documents/letters/deep/note.md",
                                        "Documents/letters/moving.txt", "Documents/report.txt"}));
    EXPECT_FALSE(find_named<ui::RoundedButton>(dialog, "open_folder_button")->is_disabled());

    const QString shots = qEnvironmentVariable("VEXMOOR_SCREENSHOT_DIR");
    if (!shots.isEmpty()) {
        tree->setCurrentIndex(model->index_of("Documents/report.txt"));
        versions->setCurrentRow(first_row);
        QTest::qWait(300);
        save_screenshot(app, dialog, shots + "/vexmoor-drive-restore.png");
    }
}

int propfinds(ServerHarness& s) {
    int count = 0;
    for (const auto& request : s.server.requests()) {
        count += request.value("method", "") == "PROPFIND" ? 1 : 0;
    }
    return count;
}

TEST(WindowRestore, ARefusedSignInIsTriedOnceMoreThenTheFolderSaysWhy) {
    ServerHarness s;
    s.harness.platform.windows = false;
    fs::create_directories(s.server.user_root() / "Backups" / "PC" / "Docs");
    std::ofstream(s.server.user_root() / "Backups" / "PC" / "Docs" / "a.txt") << "a\n";
    BackupApp& app = s.open();
    LoginPage* page = test::wait_for_login_page(app);
    ASSERT_NE(page, nullptr);
    page->user_entry->setText(QString::fromStdString(s.server.username()));
    page->password_entry->setText(QString::fromStdString(s.server.password()));
    page->login_button->invoke();
    ASSERT_TRUE(QTest::qWaitFor([&] { return app.login_page() == nullptr; }, 30000));

    // The first listing is refused once: one new sign-in, and the tree fills.
    s.server.reset();
    s.server.add_fault({{"method", "PROPFIND"}, {"action", "status"}, {"status", 401}});
    find_named<ui::RoundedButton>(&app, "restore_button")->invoke();
    auto* dialog = app.findChild<RestoreDialog*>("restore_dialog");
    ASSERT_NE(dialog, nullptr);
    RemoteTreeModel* model = dialog->tree_model();
    ASSERT_TRUE(wait_listed(model, {}));
    EXPECT_TRUE(model->index_of("Docs").isValid());
    EXPECT_EQ(propfinds(s), 2);

    // Refused twice: the folder's row says so instead of "Loading…", and no third try.
    s.server.add_fault(
        {{"method", "PROPFIND"}, {"action", "status"}, {"status", 401}, {"times", 2}});
    const QModelIndex docs = model->index_of("Docs");
    find_named<QTreeView>(dialog, "restore_tree")->expand(docs);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return model->rowCount(docs) == 1 && model->data(model->index(0, 0, docs)).toString() !=
                                                     QString::fromUtf8(LOADING_ROW_TEXT);
        },
        30000));
    EXPECT_FALSE(model->is_entry(model->index(0, 0, docs)));
    EXPECT_FALSE(model->data(model->index(0, 0, docs)).toString().isEmpty());
    EXPECT_EQ(propfinds(s), 4);
}

}  // namespace
}  // namespace vexmoor
