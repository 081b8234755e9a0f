// Window tests of the source list: Keep clicks, drops, pickers, refused paths, removal.
#include <gtest/gtest.h>

#include <QDropEvent>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTest>
#include <QTreeView>
#include <QUrl>
#include <filesystem>
#include <fstream>
#include <set>

#include "app/source_list_model.h"
#include "core/schedule_plan.h"
#include "gui/support/app_harness.h"
#include "gui/support/gui_test_support.h"
#include "ui/rounded_button.h"
#include "ui/value_label.h"

namespace vexmoor {
namespace {

using test::AppHarness;
using test::config_with;

// Works the source list of a BackupApp window through mouse events, drops, picker buttons and
// selections, then checks the remote path label and the accessible names of the main window. Where
// a test needs starting sources, it writes the config before make(), which builds the app from it.
// It then acts on folder_list and compares Keep marks, paths, status text or the saved file. Marks
// are the texts of column 0, "[x]" or "[ ]", in row order. Tests that aim at pixels show the
// window and settle first, because cell positions depend on a finished layout.
std::vector<std::string> marks(QTreeView* list) {
    std::vector<std::string> all;
    for (int i = 0; i < list->model()->rowCount(); ++i) {
        all.push_back(list->model()->index(i, 0).data().toString().toStdString());
    }
    return all;
}

// The rectangle is in viewport coordinates, so a point taken from it must be sent to
// list->viewport() or mapped first.
QRect row_rect(QTreeView* list, int row) {
    return list->visualRect(list->model()->index(row, 0));
}

// Qt reports a row as selected when its whole width is, which is why select_row selects by rows.
bool row_selected(QTreeView* list, int row) {
    return list->selectionModel()->isRowSelected(row, QModelIndex());
}

// Select adds to the present selection without clearing it, so repeated calls build up a multiple
// selection. Rows extends the index in column 0 over the other columns.
void select_row(QTreeView* list, int row) {
    list->selectionModel()->select(list->model()->index(row, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// Plays the two events of a drop in the order Qt delivers them: a widget has to accept the enter
// event before it is offered the drop. sendEvent() returns after handling, so the events can live
// on the stack and the caller keeps ownership of the data. For the list the target is its
// viewport, where item views take drag events.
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
    // The second list names the kept folders, so C:\One starts unchecked and C:\Two checked.
    BackupConfig config = config_with({"C:\\One", "C:\\Two"}, {"C:\\Two"});
    config.schedule = "Every hour";
    config.schedule_enabled = true;
    harness.write_config(config);
    BackupApp& app = harness.make();
    // Large enough for both rows to be visible with empty space below them, which the last click
    // of this test needs.
    app.resize(1200, 900);
    app.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&app));
    test::settle();
    auto* list = test::find_named<QTreeView>(&app, "folder_list");
    EXPECT_EQ(marks(list), (std::vector<std::string>{"[ ]", "[x]"}));
    QWidget* viewport = list->viewport();
    const QRect first = row_rect(list, 0);
    // Ten pixels into column 0 and twenty into column 1, taken from the live column positions so
    // that changed column widths do not move the clicks into the wrong cell.
    const int keep_x = list->columnViewportPosition(0) + 10;
    const int path_x = list->columnViewportPosition(1) + 20;

    // On the path cell: selected, no toggle, nothing saved.
    const std::string before = harness.config_bytes();
    QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(path_x, first.center().y()));
    EXPECT_EQ(marks(list), (std::vector<std::string>{"[ ]", "[x]"}));
    EXPECT_TRUE(row_selected(list, 0));
    EXPECT_EQ(harness.config_bytes(), before);

    // On the Keep cell: toggles (and saves at once, the schedule being on), also back off.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(keep_x, first.center().y()));
    EXPECT_EQ(marks(list), (std::vector<std::string>{"[x]", "[x]"}));
    // C:\One comes first although it was ticked last: the saved sources follow the order of the
    // list, not of the clicks.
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
    auto* list = test::find_named<QTreeView>(&app, "folder_list");
    const std::string before = harness.config_bytes();
    const QRect first = row_rect(list, 0);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      QPoint(list->columnViewportPosition(0) + 10, first.center().y()));
    EXPECT_EQ(marks(list), (std::vector<std::string>{"[x]"}));
    // With the schedule off, the tick lives in the window until something else saves it.
    EXPECT_EQ(harness.config_bytes(), before);
}

TEST(SourceList, DroppedFilesOnTheListAndOnItsCard) {
    AppHarness harness;
    BackupApp& app = harness.make();
    auto* list = test::find_named<QTreeView>(&app, "folder_list");
    auto* body = test::find_named<QWidget>(&app, "sources_card_body");

    QMimeData files;
    // The third URL is not a local file and is left out, so three URLs give two rows and a count
    // of 2 in the status.
    files.setUrls({QUrl::fromLocalFile("/home/ann/My Files/a b.txt"),
                   QUrl::fromLocalFile("/home/ann/Data"), QUrl("https://example.com/x")});
    drop_on(list->viewport(), &files);
    EXPECT_EQ(app.source_paths_from_ui(),
              (std::vector<std::string>{"/home/ann/My Files/a b.txt", "/home/ann/Data"}));
    EXPECT_EQ(app.variables().status->get(),
              "Added 2 one-time source items. Check Keep to include in schedules.");

    // Text in list syntax on the card; the duplicate is skipped.
    QMimeData text;
    // Braces hold a path with spaces together, and a space outside them separates entries, so this
    // text yields two paths. The second is already listed, which leaves one to add and makes the
    // status singular.
    text.setText("{/srv/photos 2024} /home/ann/Data");
    drop_on(body, &text);
    EXPECT_EQ(app.source_paths_from_ui().back(), "/srv/photos 2024");
    EXPECT_EQ(app.source_paths_from_ui().size(), 3U);
    EXPECT_EQ(app.variables().status->get(),
              "Added 1 one-time source item. Check Keep to include in schedules.");
    EXPECT_EQ(marks(list), (std::vector<std::string>{"[ ]", "[ ]", "[ ]"}));
}

TEST(SourceList, PathsOnTheMappedDriveAreRefused) {
    AppHarness harness;
    harness.map_storage_drive("Z");
    BackupApp& app = harness.make();
    QMimeData text;
    text.setText("Z:/Docs {C:/My Files}");
    drop_on(test::find_named<QTreeView>(&app, "folder_list")->viewport(), &text);
    // The refusal applies per path: Z:/Docs is dropped with one warning, and the other entry of
    // the same drop is still added, with its forward slashes as they came.
    EXPECT_EQ(app.source_paths_from_ui(), (std::vector<std::string>{"C:/My Files"}));
    ASSERT_EQ(harness.dialogs->boxes.size(), 1U);
    EXPECT_EQ(harness.dialogs->boxes[0].kind, "warning");
    EXPECT_EQ(harness.dialogs->boxes[0].text, STORAGE_DRIVE_SOURCE_REFUSED_MESSAGE);
}

TEST(SourceList, PickersAddWithTheirTitlesAndSkipDuplicates) {
    AppHarness harness;
    harness.write_config(config_with({"C:\\Data"}));
    BackupApp& app = harness.make();
    // One queued picker answer with three files. "c:/DATA" counts as the listed C:\Data, since
    // letter case and slash direction do not matter to identity, so two files are added.
    harness.dialogs->picked_files = {{"C:\\a.txt", "c:/DATA", "C:\\b.txt"}};
    test::find_named<ui::RoundedButton>(&app, "add_files_button")->invoke();
    EXPECT_EQ(app.variables().status->get(), "Added 2 one-time source files.");
    // A trailing slash makes no new identity either.
    harness.dialogs->picked_folders = {std::string("C:/Data/")};
    const std::string status = app.variables().status->get();
    test::find_named<ui::RoundedButton>(&app, "add_folder_button")->invoke();
    EXPECT_EQ(app.variables().status->get(), status);  // a duplicate changes nothing
    EXPECT_EQ(harness.dialogs->picker_titles,
              (std::vector<std::string>{"Choose files to back up",
                                        "Choose a folder or drive to back up"}));
    // Once the pickers have returned, the button must be usable and the open flag cleared, even
    // though the last pick added nothing.
    EXPECT_FALSE(app.findChild<ui::RoundedButton*>("add_files_button")->is_disabled());
    EXPECT_FALSE(app.source_picker_open());
}

TEST(SourceList, RemoveDeletesTheSelectedRowsOnly) {
    AppHarness harness;
    harness.write_config(config_with({"C:\\One", "C:\\Two", "C:\\Three"}));
    BackupApp& app = harness.make();
    auto* list = test::find_named<QTreeView>(&app, "folder_list");
    // Nothing is selected yet, so this press must leave the three rows alone.
    test::find_named<ui::RoundedButton>(&app, "remove_button")->invoke();
    EXPECT_EQ(list->model()->rowCount(), 3);
    // Rows 0 and 2 are not adjacent: deleting row 0 first would move C:\Three to row 1, so removal
    // must not go by stale row numbers.
    select_row(list, 0);
    select_row(list, 2);
    test::find_named<ui::RoundedButton>(&app, "remove_button")->invoke();
    EXPECT_EQ(app.source_paths_from_ui(), (std::vector<std::string>{"C:\\Two"}));
}

// The place of a row's Keep cell in a shown window.
QPoint keep_cell(QTreeView* list, int row) {
    // Ten pixels into column 0 at half the row's height, in viewport coordinates. A click sent
    // through the window needs this point mapped to the window first.
    return {list->columnViewportPosition(0) + 10, row_rect(list, row).center().y()};
}

// Fixes the size and lets the layout finish before positions are read. A failed ASSERT here ends
// this helper, not the calling test.
void show_window(BackupApp& app) {
    app.resize(1200, 900);
    app.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&app));
    test::settle();
}

TEST(SourceList, TwoQuickPressesOnTheKeepCellToggleTwice) {
    AppHarness harness;
    harness.write_config(config_with({"C:\\One"}));
    BackupApp& app = harness.make();
    show_window(app);
    auto* list = test::find_named<QTreeView>(&app, "folder_list");
    // Through the window system, so the second press reaches the list as Qt delivers it: as a
    // double-click event instead of a press.
    const QPoint where = list->viewport()->mapTo(&app, keep_cell(list, 0));
    // Two presses toggle on and off again, so the mark ends where it began. If the double-click
    // event were ignored, it would end as "[x]".
    QTest::mouseDClick(app.windowHandle(), Qt::LeftButton, {}, where);
    EXPECT_EQ(marks(list), (std::vector<std::string>{"[ ]"}));
    QTest::mouseDClick(app.windowHandle(), Qt::LeftButton, {}, where);
    // Waits 1000 ms before pressing, longer than the usual double-click interval, so this press
    // stands alone. The five presses in total are an odd number and leave the box checked.
    QTest::mouseClick(app.windowHandle(), Qt::LeftButton, {}, where, 1000);
    EXPECT_EQ(marks(list), (std::vector<std::string>{"[x]"}));
}

TEST(SourceList, AKeepToggleWhoseSaveFailsIsLoggedAndStillArmsTheSchedule) {
    AppHarness harness;
    BackupConfig config = config_with({"C:\\One"});
    config.schedule = "Every hour";
    config.schedule_enabled = true;
    harness.write_config(config);
    BackupApp& app = harness.make();
    harness.sign_in();
    show_window(app);
    // The schedule is on but no source is kept, so there is nothing to plan a run for yet.
    EXPECT_EQ(app.variables().next_run->get(), SCHEDULE_WAITING_TEXT);
    // The file's place becomes a folder: saving it must fail.
    std::filesystem::remove(harness.config_path());
    // Done after make(), which needed the readable file. The subfolder keeps the directory from
    // being empty, so a save cannot put a file in its place.
    std::filesystem::create_directories(harness.config_path() / "blocked");

    auto* list = test::find_named<QTreeView>(&app, "folder_list");
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, keep_cell(list, 0));
    EXPECT_EQ(marks(list), (std::vector<std::string>{"[x]"}));
    // The toggle is held in memory although it did not reach the disk, and the next run is planned
    // from that.
    EXPECT_EQ(app.config_data().scheduled_sources, (std::vector<std::string>{"C:\\One"}));
    EXPECT_TRUE(app.variables().next_run->get().starts_with("Next backup: "))
        << app.variables().next_run->get();
    // indexOf() gives -1 when the text is absent, so any other result means that the failure was
    // logged.
    EXPECT_NE(app.findChild<QPlainTextEdit*>("log")->toPlainText().indexOf(
                  "Could not save settings after the Keep change"),
              -1);
}

// Sixty rows C:\S0 ... C:\S59, every third one kept.
BackupConfig sixty_rows() {
    std::vector<std::string> folders;
    std::vector<std::string> kept;
    for (int i = 0; i < 60; ++i) {
        folders.push_back("C:\\S" + std::to_string(i));
        // Keeps rows 0, 3 and so on up to 57: twenty kept rows and forty one-time ones.
        if (i % 3 == 0) {
            kept.push_back(folders.back());
        }
    }
    return config_with(folders, kept);
}

TEST(SourceList, RemovingManyScatteredRowsLeavesTheOthersInOrder) {
    AppHarness harness;
    harness.write_config(sixty_rows());
    BackupApp& app = harness.make();
    show_window(app);
    auto* list = test::find_named<QTreeView>(&app, "folder_list");
    std::vector<std::string> rest;
    for (int i = 0; i < 60; ++i) {
        // Picks rows 1, 4 and so on up to 58, none of them adjacent and none of them kept.
        if (i % 3 == 1) {
            select_row(list, i);  // twenty runs of one row
        } else {
            rest.push_back("C:\\S" + std::to_string(i));
        }
    }
    // Row 31 is one of the selected rows (31 % 3 is 1), so the current row itself gets removed.
    // NoUpdate moves the current index without changing the selection.
    list->selectionModel()->setCurrentIndex(list->model()->index(31, 0),
                                            QItemSelectionModel::NoUpdate);
    test::find_named<ui::RoundedButton>(&app, "remove_button")->invoke();
    EXPECT_EQ(app.source_paths_from_ui(), rest);
    EXPECT_FALSE(list->selectionModel()->hasSelection());
    // The current row (C:\S31, removed) moves to the row that took its place, C:\S32, as
    // with a few rows.
    EXPECT_EQ(list->currentIndex().row(), 21);
    // The marks move with their rows: the first two left are C:\S0, which is kept, and C:\S2,
    // which is not.
    EXPECT_EQ(marks(list)[0], "[x]");
    EXPECT_EQ(marks(list)[1], "[ ]");
}

TEST(SourceList, RemovingOneTimeRowsAfterARunKeepsTheSelectionOfTheRest) {
    AppHarness harness;
    harness.write_config(sixty_rows());
    BackupApp& app = harness.make();
    show_window(app);
    auto* list = test::find_named<QTreeView>(&app, "folder_list");
    // Rows 3 and 30 are kept sources and survive the removal, so their selection has to as well.
    select_row(list, 3);
    select_row(list, 30);
    select_row(list, 31);  // one-time: removed
    // The run found every one-time source but C:\S1.
    std::set<std::string> found;
    std::vector<std::string> rest;
    for (int i = 0; i < 60; ++i) {
        const std::string path = "C:\\S" + std::to_string(i);
        if (i % 3 != 0 && i != 1) {
            // Stored as the app's own identity key rather than as the raw path, because that is
            // the form the removal takes.
            found.insert(app.source_key(path));
        } else {
            rest.push_back(path);
        }
    }
    // Forty one-time rows less C:\S1 makes 39 removed and 21 left. The call also saves, as the
    // next check on the file shows without a separate save.
    EXPECT_EQ(app.remove_one_time_source_items(found), 39);
    EXPECT_EQ(app.source_paths_from_ui(), rest);
    EXPECT_EQ(harness.saved_config().folders, rest);
    // Gathered by present row number, since the selection must follow the items and not their old
    // positions. Ten kept rows, C:\S0 to C:\S27, and C:\S1 now come before C:\S30.
    std::vector<int> selected;
    for (int row = 0; row < list->model()->rowCount(); ++row) {
        if (row_selected(list, row)) {
            selected.push_back(row);
        }
    }
    // C:\S3 and C:\S30, now rows 2 and 11 (after C:\S0, C:\S1 and the kept rows between).
    EXPECT_EQ(selected, (std::vector<int>{2, 11}));
}

TEST(SourceList, FiftyThousandItemsWithOneFolderSpelledSeveralWays) {
    AppHarness harness;
    // Written by hand: the same folder in three spellings, empty paths and an object without one.
    std::string items = R"("C:\\Data", {"path": "c:/data/", "scheduled": false}, )"
                        R"({"path": "C:\\DATA\\.", "scheduled": false}, {"path": ""}, "  ", {})";
    // Six hand-written items give three rows: the empty path, the blank text and the object
    // without a path are dropped. The plain text item counts as kept and, being the same folder,
    // lends its mark to the two objects marked false.
    std::vector<std::string> expected_marks = {"[x]", "[x]", "[x]"};
    for (int i = 0; i < 50000; ++i) {
        items += R"(, {"path": "C:\\Photos\\IMG_)" + std::to_string(i) + R"(.JPG", "scheduled": )" +
                 (i % 2 == 0 ? "true}" : "false}");
        expected_marks.push_back(i % 2 == 0 ? "[x]" : "[ ]");
    }
    {
        // The inner block closes the stream, so the complete file is on disk before make() reads
        // it.
        std::ofstream out(harness.config_path(), std::ios::binary);
        out << R"({"device_name": "PC", "source_items": [)" << items << "]}";
    }
    BackupApp& app = harness.make();
    auto* list = test::find_named<QTreeView>(&app, "folder_list");
    // Every row as the file has it, in normal form; each spelling is kept because one is.
    EXPECT_EQ(marks(list), expected_marks);
    // Loading turns slashes into backslashes and drops a trailing separator or "\.", but keeps the
    // letter case: "c:/data/" becomes "c:\data" and "C:\DATA\." becomes "C:\DATA".
    const std::vector<std::string> paths = app.source_paths_from_ui();
    EXPECT_EQ(
        std::vector<std::string>(paths.begin(), paths.begin() + 4),
        (std::vector<std::string>{"C:\\Data", "c:\\data", "C:\\DATA", "C:\\Photos\\IMG_0.JPG"}));

    // Nothing new in another spelling; the one new path is added.
    harness.dialogs->picked_files = {{"C:/DATA", "c:\\photos\\img_49999.jpg", "C:\\New"}};
    test::find_named<ui::RoundedButton>(&app, "add_files_button")->invoke();
    // Three spellings and 50000 pictures make 50003 rows, and C:\New is the one addition.
    EXPECT_EQ(app.source_paths_from_ui().size(), 50004U);
    EXPECT_EQ(app.variables().status->get(), "Added 1 one-time source file.");

    // One spelling unchecked: the saved record still keeps it, as another row of its identity
    // is kept, and marks every other row as the window shows it.
    test::source_model(app).set_kept(1, false);
    app.save_config();
    const BackupConfig saved = harness.saved_config();
    // One mark per saved folder in the same order, so the positions can be compared with the rows.
    std::vector<bool> saved_marks = saved.kept_marks();
    EXPECT_EQ(saved.folders.size(), 50004U);
    EXPECT_TRUE(saved_marks[0] && saved_marks[1] && saved_marks[2]);
    // Removed because expected_marks was built before this path was added.
    saved_marks.pop_back();  // C:\New
    // expected_marks still has "[x]" for row 1, which was just unchecked. That is what the saved
    // record must hold, since rows 0 and 2 keep the same folder.
    std::vector<bool> shown;
    for (const std::string& mark : expected_marks) {
        shown.push_back(mark == "[x]");
    }
    EXPECT_EQ(saved_marks, shown);

    // A file with an item that is neither a text nor an object reads as the defaults.
    {
        std::ofstream out(harness.config_path(), std::ios::binary);
        // The items are the same as before plus a bare number. That one item makes the whole file
        // unusable, so the next app starts with no sources instead of the 50003 valid ones.
        out << R"({"device_name": "PC", "source_items": [)" << items << ", 42]}";
    }
    BackupApp& again = harness.make();
    EXPECT_TRUE(again.source_paths_from_ui().empty());
}

TEST(Sections, RemotePathFollowsTheFields) {
    AppHarness harness;
    // The host name stands in when the device name is empty: the colon becomes an underscore and "
    // Backup" is appended, giving "Studio_PC Backup".
    harness.platform.host = "Studio:PC";
    BackupConfig config;
    config.device_name = "";
    harness.write_config(config);
    BackupApp& app = harness.make();
    auto* remote = test::find_named<QLabel>(&app, "remote_path_label");
    EXPECT_EQ(remote->text(), "Backups/Studio_PC Backup");
    app.variables().device_name->set("Office");
    EXPECT_EQ(remote->text(), "Backups/Office");
    // An empty destination falls back to "Backups", so the label does not change and never starts
    // with a bare slash here.
    app.variables().destination_root->set("");
    EXPECT_EQ(remote->text(), "Backups/Office");
    app.variables().destination_root->set("Archive");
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
        // Skips a name that was not found, so that the remaining names are still checked.
        if (widget == nullptr) {
            continue;
        }
        // A label that shows a value is named by that value (empty while it shows none) and
        // described by its caption.
        if (auto* value = qobject_cast<ui::ValueLabel*>(widget)) {
            EXPECT_EQ(value->accessibleName(), value->text()) << name;
            EXPECT_FALSE(value->accessibleDescription().isEmpty()) << name;
        } else {
            EXPECT_FALSE(widget->accessibleName().isEmpty()) << name;
        }
    }
    // No backup is running in a freshly built app, so there is nothing to stop.
    EXPECT_TRUE(app.findChild<ui::RoundedButton*>("stop_button")->is_disabled());
    EXPECT_EQ(app.windowTitle(), "Vexmoor Drive v1.1.34");
}

}  // namespace
}  // namespace vexmoor
