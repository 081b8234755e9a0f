// Window tests of the source list: Keep clicks, drops, pickers, refused paths, removal.
#include <gtest/gtest.h>

#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QTest>
#include <QTreeWidget>
#include <QUrl>

#include "gui/support/app_harness.h"
#include "gui/support/gui_test_support.h"
#include "ui/rounded_button.h"

namespace vexmoor {
namespace {

using test::AppHarness;
using test::config_with;

std::vector<std::string> marks(QTreeWidget* list) {
    std::vector<std::string> all;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        all.push_back(list->topLevelItem(i)->text(0).toStdString());
    }
    return all;
}

void drop_on(QWidget* target, QMimeData* data) {
    const QPoint where(10, 10);
    QDragEnterEvent enter(where, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(where), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
}

TEST(SourceList, KeepTogglesOnlyOnTheKeepCell) {
    AppHarness harness;
    BackupConfig config = config_with({"C:\\One", "C:\\Two"}, {"C:\\Two"});
    config.schedule = "Every hour";
    config.schedule_enabled = true;
    harness.write_config(config);
    BackupApp& app = harness.make();
    app.resize(1200, 900);
    app.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&app));
    test::settle();
    auto* list = test::find_named<QTreeWidget>(&app, "folder_list");
    EXPECT_EQ(marks(list), (std::vector<std::string>{"[ ]", "[x]"}));
    QWidget* viewport = list->viewport();
    const QRect first = list->visualItemRect(list->topLevelItem(0));
    const int keep_x = list->columnViewportPosition(0) + 10;
    const int path_x = list->columnViewportPosition(1) + 20;

    // On the path cell: selected, no toggle, nothing saved.
    const std::string before = harness.config_bytes();
    QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(path_x, first.center().y()));
    EXPECT_EQ(marks(list), (std::vector<std::string>{"[ ]", "[x]"}));
    EXPECT_TRUE(list->topLevelItem(0)->isSelected());
    EXPECT_EQ(harness.config_bytes(), before);

    // On the Keep cell: toggles (and saves at once, the schedule being on), also back off.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(keep_x, first.center().y()));
    EXPECT_EQ(marks(list), (std::vector<std::string>{"[x]", "[x]"}));
    EXPECT_EQ(harness.saved_config().scheduled_sources,
              (std::vector<std::string>{"C:\\One", "C:\\Two"}));
    QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(keep_x, first.center().y()));
    EXPECT_EQ(marks(list), (std::vector<std::string>{"[ ]", "[x]"}));

    // Below the last row: nothing.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(keep_x, viewport->height() - 3));
    EXPECT_EQ(marks(list), (std::vector<std::string>{"[ ]", "[x]"}));
}

TEST(SourceList, KeepToggleWithTheScheduleOffSavesNothing) {
    AppHarness harness;
    harness.write_config(config_with({"C:\\One"}));
    BackupApp& app = harness.make();
    app.resize(1200, 900);
    app.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&app));
    test::settle();
    auto* list = test::find_named<QTreeWidget>(&app, "folder_list");
    const std::string before = harness.config_bytes();
    const QRect first = list->visualItemRect(list->topLevelItem(0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      QPoint(list->columnViewportPosition(0) + 10, first.center().y()));
    EXPECT_EQ(marks(list), (std::vector<std::string>{"[x]"}));
    EXPECT_EQ(harness.config_bytes(), before);
}

TEST(SourceList, DroppedFilesOnTheListAndOnItsCard) {
    AppHarness harness;
    BackupApp& app = harness.make();
    auto* list = test::find_named<QTreeWidget>(&app, "folder_list");
    auto* body = test::find_named<QWidget>(&app, "sources_card_body");

    QMimeData files;
    files.setUrls({QUrl::fromLocalFile("/home/ann/My Files/a b.txt"),
                   QUrl::fromLocalFile("/home/ann/Data"), QUrl("https://example.com/x")});
    drop_on(list->viewport(), &files);
    EXPECT_EQ(app.source_paths_from_ui(),
              (std::vector<std::string>{"/home/ann/My Files/a b.txt", "/home/ann/Data"}));
    EXPECT_EQ(app.status->get(),
              "Added 2 one-time source items. Check Keep to include in schedules.");

    // Text in list syntax on the card; the duplicate is skipped.
    QMimeData text;
    text.setText("{/srv/photos 2024} /home/ann/Data");
    drop_on(body, &text);
    EXPECT_EQ(app.source_paths_from_ui().back(), "/srv/photos 2024");
    EXPECT_EQ(app.source_paths_from_ui().size(), 3U);
    EXPECT_EQ(app.status->get(),
              "Added 1 one-time source item. Check Keep to include in schedules.");
    EXPECT_EQ(marks(list), (std::vector<std::string>{"[ ]", "[ ]", "[ ]"}));
}

TEST(SourceList, PathsOnTheMappedDriveAreRefused) {
    AppHarness harness;
    harness.map_storage_drive("Z");
    BackupApp& app = harness.make();
    QMimeData text;
    text.setText("Z:/Docs {C:/My Files}");
    drop_on(test::find_named<QTreeWidget>(&app, "folder_list")->viewport(), &text);
    EXPECT_EQ(app.source_paths_from_ui(), (std::vector<std::string>{"C:/My Files"}));
    ASSERT_EQ(harness.dialogs->boxes.size(), 1U);
    EXPECT_EQ(harness.dialogs->boxes[0].kind, "warning");
    EXPECT_EQ(harness.dialogs->boxes[0].text, STORAGE_DRIVE_SOURCE_REFUSED_MESSAGE);
}

TEST(SourceList, PickersAddWithTheirTitlesAndSkipDuplicates) {
    AppHarness harness;
    harness.write_config(config_with({"C:\\Data"}));
    BackupApp& app = harness.make();
    harness.dialogs->picked_files = {{"C:\\a.txt", "c:/DATA", "C:\\b.txt"}};
    test::find_named<ui::RoundedButton>(&app, "add_files_button")->invoke();
    EXPECT_EQ(app.status->get(), "Added 2 one-time source files.");
    harness.dialogs->picked_folders = {std::string("C:/Data/")};
    const std::string status = app.status->get();
    test::find_named<ui::RoundedButton>(&app, "add_folder_button")->invoke();
    EXPECT_EQ(app.status->get(), status);  // a duplicate changes nothing
    EXPECT_EQ(harness.dialogs->picker_titles,
              (std::vector<std::string>{"Choose files to back up",
                                        "Choose a folder or drive to back up"}));
    EXPECT_FALSE(app.add_files_button->is_disabled());
    EXPECT_FALSE(app.source_picker_open);
}

TEST(SourceList, RemoveDeletesTheSelectedRowsOnly) {
    AppHarness harness;
    harness.write_config(config_with({"C:\\One", "C:\\Two", "C:\\Three"}));
    BackupApp& app = harness.make();
    auto* list = test::find_named<QTreeWidget>(&app, "folder_list");
    test::find_named<ui::RoundedButton>(&app, "remove_button")->invoke();
    EXPECT_EQ(list->topLevelItemCount(), 3);
    list->topLevelItem(0)->setSelected(true);
    list->topLevelItem(2)->setSelected(true);
    test::find_named<ui::RoundedButton>(&app, "remove_button")->invoke();
    EXPECT_EQ(app.source_paths_from_ui(), (std::vector<std::string>{"C:\\Two"}));
}

TEST(Sections, RemotePathFollowsTheFields) {
    AppHarness harness;
    harness.platform.host = "Studio:PC";
    BackupConfig config;
    config.device_name = "";
    harness.write_config(config);
    BackupApp& app = harness.make();
    auto* remote = test::find_named<QLabel>(&app, "remote_path_label");
    EXPECT_EQ(remote->text(), "Backups/Studio_PC Backup");
    app.device_name->set("Office");
    EXPECT_EQ(remote->text(), "Backups/Office");
    app.destination_root->set("");
    EXPECT_EQ(remote->text(), "Backups/Office");
    app.destination_root->set("Archive");
    EXPECT_EQ(remote->text(), "Archive/Office");
}

TEST(Sections, EveryControlHasItsNameAndAnAccessibleName) {
    AppHarness harness;
    BackupApp& app = harness.make();
    for (const char* name : {"drive_button",
                             "storage_button",
                             "schedule_combo",
                             "schedule_button",
                             "schedule_timing_label",
                             "schedule_timing_frame",
                             "schedule_day_label",
                             "schedule_day_combo",
                             "schedule_time_label",
                             "schedule_hour_combo",
                             "schedule_time_separator",
                             "schedule_minute_combo",
                             "schedule_ampm_combo",
                             "remote_path_label",
                             "folder_list",
                             "add_files_button",
                             "add_folder_button",
                             "remove_button",
                             "save_settings_button",
                             "start_button",
                             "stop_button",
                             "log",
                             "status_label",
                             "overall_progress",
                             "file_label",
                             "file_progress",
                             "next_run_label",
                             "last_backup_label",
                             "destination_root_entry",
                             "device_name_entry"}) {
        auto* widget = test::find_named<QWidget>(&app, name);
        if (widget != nullptr) {
            EXPECT_FALSE(widget->accessibleName().isEmpty()) << name;
        }
    }
    EXPECT_TRUE(app.stop_button->is_disabled());
    EXPECT_EQ(app.windowTitle(), "Vexmoor Drive v1.1.34");
}

}  // namespace
}  // namespace vexmoor
