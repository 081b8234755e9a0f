// Window tests of the restore dialog with a scripted backend: the header button, the lazy tree
// and its check boxes, versions, the checks before a run, the run's events, closing and leaving.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QTest>
#include <QTreeView>
#include <mutex>

#include "app/login_page.h"
#include "app/remote_tree_model.h"
#include "app/restore_dialog.h"
#include "gui/support/app_harness.h"
#include "gui/support/gui_test_support.h"
#include "ui/rounded_button.h"
#include "ui/rounded_entry.h"

namespace vexmoor {
namespace {

using test::AppHarness;
using test::find_named;

// The tests drive the restore dialog of a signed-in BackupApp against a backend that answers from
// a fixed folder tree. Opening a folder or starting a run only queues a worker;
// RestoreHarness::settle_workers runs the queued bodies on the test's thread, delivers their
// answers and fires the dialog's event pump once. What happens before that call is therefore the
// state "while it loads" or "while it runs", and what follows is the finished state. The backend
// records the paths asked for and the choices it was given, which the tests compare with what the
// controls show.
FileVersion version(const std::string& stored, std::optional<LocalTimeStamp> stamp,
                    std::int64_t size) {
    FileVersion v;
    v.entry.name = stored;
    v.entry.size = size;
    v.stamp = stamp;
    return v;
}

RemoteEntry folder_entry(const std::string& name) {
    RemoteEntry entry;
    entry.name = name;
    entry.folder = true;
    return entry;
}

// Docs/ with letters/ and report.txt (three versions), Photos/ at the top.
std::map<std::string, FolderListing> device_tree() {
    FolderListing top;
    top.grouped.folders = {folder_entry("Docs"), folder_entry("Photos")};
    FolderListing docs;
    // The second name holds the path separator: joined to its parent it would read as entry b
    // inside a folder a.
    docs.grouped.folders = {folder_entry("letters"), folder_entry("a/b")};
    // Each file is one name with its stored versions. The first version keeps the plain name and
    // has no stamp; later ones carry their time in the stored name. The sizes 10, 20 and 30 differ
    // so that a test can tell which version a row shows.
    docs.grouped.files = {
        {"report.txt",
         {version("report.txt", std::nullopt, 10),
          version("report__20240301-090000.txt", LocalTimeStamp{2024, 3, 1, 9, 0, 0}, 20),
          version("report__20240310-090000.txt", LocalTimeStamp{2024, 3, 10, 9, 0, 0}, 30)}},
        {"notes.md", {version("notes.md", std::nullopt, 5)}}};
    FolderListing letters;
    letters.grouped.files = {{"moving.txt", {version("moving.txt", std::nullopt, 7)}}};
    // The keys are remote paths, with the empty string for the top. Photos is there but empty,
    // which differs from a path without a key: that one is answered with an error.
    return {{"", top}, {"Docs", docs}, {"Docs/letters", letters}, {"Photos", {}}};
}

// Stands in for the storage server. list_folder records each path and answers from the map; run
// records the choice, posts its scripted events at once and returns. It has no timing of its own:
// a run is "in progress" for as long as the test holds back the worker's body.
class ScriptedBackend : public RestoreBackend {
  public:
    // Tests may change the tree at any time before the worker that lists a folder is run, for
    // example by erasing a key to make that folder fail.
    std::map<std::string, FolderListing> listings = device_tree();
    std::vector<RestoreEventPayload> run_events;  // posted by run()
    std::vector<std::string> listed;
    std::vector<RestoreChoice> runs;
    // Whether the stop was already set when the last run began.
    bool saw_stop = false;

    FolderListing list_folder(const std::string& remote_path, const StopEvent&) override {
        const std::lock_guard lock(mutex_);
        listed.push_back(remote_path);
        const auto found = listings.find(remote_path);
        // A missing folder is reported in the listing's error field, not by an exception, and the
        // dialog shows that text in the tree.
        if (found == listings.end()) {
            FolderListing missing;
            missing.error = "Remote folder not found: " + remote_path;
            return missing;
        }
        return found->second;
    }
    void run(const RestoreChoice& choice, RestoreEventChannel& events,
             const StopEvent& stop) override {
        const std::lock_guard lock(mutex_);
        runs.push_back(choice);
        // Read once, on entry. A test that expects true must therefore request the stop before it
        // lets the worker's body run.
        saw_stop = stop.is_set();
        // The events are posted even when the stop is set, so a test gets exactly the events it
        // scripted.
        for (const RestoreEventPayload& event : run_events) {
            events.post(event);
        }
    }

  private:
    std::mutex mutex_;
};

// A signed-in window whose restores go to one shared ScriptedBackend. The constructor stores a
// lambda that holds this object's address, so an instance must stay where it was built and not be
// copied or moved.
struct RestoreHarness {
    AppHarness harness;
    std::shared_ptr<ScriptedBackend> backend = std::make_shared<ScriptedBackend>();
    std::vector<RestoreAccount> accounts;
    BackupApp* app = nullptr;
    // Index of the first body that has not been run. It lives across calls to settle_workers, so
    // that no worker is run twice.
    std::size_t workers_run = 0;

    RestoreHarness() {
        // Hands out the same backend on each request, so the test can look into the one the dialog
        // uses, and notes the account it was asked for.
        harness.restore_backend = [this](const RestoreAccount& account) {
            accounts.push_back(account);
            return backend;
        };
        // Written before make(), because the window reads its configuration when it is made.
        harness.write_config(test::config_with({"/home/ann/Docs"}));
        app = &harness.make();
        harness.sign_in();
    }

    // Presses the header button as a user would. The result is null when no dialog came up, for
    // example if the user were not signed in.
    RestoreDialog* open() {
        find_named<ui::RoundedButton>(app, "restore_button")->invoke();
        return app->findChild<RestoreDialog*>("restore_dialog");
    }

    // Lets the workers started so far finish, hands their answers back, then one pass of the
    // dialog's pump.
    void settle_workers() {
        auto& bodies = harness.launcher->bodies;
        // The size is read anew on each pass, so workers started by a body that is just running
        // are run as well.
        while (workers_run < bodies.size()) {
            // Copied out first: if the body starts another worker, the list grows and may move the
            // element that is being executed.
            auto body = bodies[workers_run];
            body();
            // The body has returned, but the application learns that a worker has ended from its
            // handle, so the flag has to be cleared by hand.
            harness.launcher->handles[workers_run]->running = false;
            ++workers_run;
        }
        // The order matters: the answers must first reach the dialog, and only then does one pass
        // of the pump show the events.
        test::settle();
        // A failing ASSERT leaves only this helper, not the calling test, and needs a function
        // that returns void.
        ASSERT_TRUE(harness.timers->fire("restore_drain_events"));
    }

    RemoteTreeModel* model(RestoreDialog* dialog) { return dialog->tree_model(); }
    QTreeView* tree(RestoreDialog* dialog) { return find_named<QTreeView>(dialog, "restore_tree"); }
};

QString text_at(const QAbstractItemModel* model, const QModelIndex& index) {
    return model->data(index).toString();
}

TEST(RestoreButton, UnderTheStorageButtonInItsStyleAndNeedsASignedInUser) {
    AppHarness harness;
    harness.restore_backend = [](const RestoreAccount&) {
        return std::make_shared<ScriptedBackend>();
    };
    BackupApp& app = harness.make();
    app.resize(1174, 629);
    app.show();
    test::settle();
    auto* storage = find_named<ui::RoundedButton>(&app, "storage_button");
    auto* restore = find_named<ui::RoundedButton>(&app, "restore_button");
    EXPECT_EQ(restore->text(), "Restore Files");
    EXPECT_EQ(restore->accessibleName(), "Restore Files");
    EXPECT_EQ(restore->parentWidget(), storage->parentWidget());
    EXPECT_EQ(restore->geometry().left(), storage->geometry().left());
    EXPECT_EQ(restore->size(), storage->size());
    // QRect::bottom() is the last row inside the button, so + 1 is the first row below it, and 6
    // is the gap between the two.
    EXPECT_EQ(restore->geometry().top(), storage->geometry().bottom() + 1 + 6);
    EXPECT_EQ(restore->colors(), storage->colors());

    // Signed out: the login page, no dialog.
    restore->invoke();
    EXPECT_NE(app.login_page(), nullptr);
    EXPECT_EQ(app.findChild<RestoreDialog*>("restore_dialog"), nullptr);
}

TEST(RestoreDialog, OpensWindowModalOverTheWindowAndListsTheDeviceLazily) {
    RestoreHarness h;
    h.app->resize(1174, 629);
    h.app->show();
    RestoreDialog* dialog = h.open();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowTitle(), "Restore Files");
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    // A dialog's geometry is in screen coordinates, so the window's rectangle has to be mapped to
    // the screen before the two can be compared.
    const QRect window(h.app->mapToGlobal(QPoint(0, 0)), h.app->size());
    EXPECT_TRUE(window.contains(dialog->geometry()))
        << "inside the window: " << dialog->geometry().x() << "," << dialog->geometry().y() << " "
        << dialog->width() << "x" << dialog->height() << " min "
        << dialog->minimumSizeHint().width() << "x" << dialog->minimumSizeHint().height();
    ASSERT_EQ(h.accounts.size(), 1U);
    EXPECT_EQ(h.accounts[0].username, "ann");
    EXPECT_EQ(h.accounts[0].config.device_name, "PC");

    // Until the top's listing is back: one "Loading…" row.
    RemoteTreeModel* model = h.model(dialog);
    ASSERT_EQ(model->rowCount(), 1);
    EXPECT_EQ(text_at(model, model->index(0, 0)), QString::fromUtf8("Loading\u2026"));
    // The placeholder must not be checkable, or a row that stands for no file could become part of
    // the choice.
    EXPECT_FALSE(model->flags(model->index(0, 0)) & Qt::ItemIsUserCheckable);
    h.settle_workers();
    ASSERT_EQ(model->rowCount(), 2);
    EXPECT_EQ(text_at(model, model->index(0, 0)), "Docs");
    // Only the top was asked for; Docs and Photos are shown without having been listed themselves.
    EXPECT_EQ(h.backend->listed, (std::vector<std::string>{""}));

    // Opening a folder lists it, on a worker, and only once.
    QTreeView* tree = h.tree(dialog);
    // The index stays usable after the listing arrives, since rows are then added below Docs and
    // not beside it.
    const QModelIndex docs = model->index_of("Docs");
    tree->expand(docs);
    EXPECT_EQ(text_at(model, model->index(0, 0, docs)), QString::fromUtf8("Loading\u2026"));
    h.settle_workers();
    // The four are letters, a/b, report.txt and notes.md: three versions of one file make a single
    // row.
    ASSERT_EQ(model->rowCount(docs), 4);  // the folders, then the files as grouped
    EXPECT_EQ(text_at(model, model->index(0, 0, docs)), "letters");
    EXPECT_EQ(text_at(model, model->index(2, 0, docs)), "report.txt");
    // The size is that of the version of 10 March, the newest of the three.
    EXPECT_EQ(text_at(model, model->index(2, RemoteTreeModel::SIZE_COLUMN, docs)), "30 B");
    EXPECT_EQ(text_at(model, model->index(2, RemoteTreeModel::VERSION_COLUMN, docs)), "3 versions");
    // A name that can't stand in a path is shown as the server sent it, but can't be opened or
    // chosen: its path would name another entry.
    const QModelIndex odd = model->index(1, 0, docs);
    EXPECT_EQ(text_at(model, odd), "a/b");
    EXPECT_FALSE(model->flags(odd) & Qt::ItemIsUserCheckable);
    EXPECT_FALSE(model->hasChildren(odd));
    tree->collapse(docs);
    tree->expand(docs);
    EXPECT_EQ(h.backend->listed, (std::vector<std::string>{"", "Docs"}));

    // A folder that can't be listed: its row says why instead of "Loading…".
    h.backend->listings.erase("Photos");
    const QModelIndex photos = model->index_of("Photos");
    tree->expand(photos);
    h.settle_workers();
    ASSERT_EQ(model->rowCount(photos), 1);
    EXPECT_EQ(text_at(model, model->index(0, 0, photos)), "Remote folder not found: Photos");
}

TEST(RestoreDialog, CheckingAFolderChecksWhatIsBelowItAndWhatIsListedLater) {
    RestoreHarness h;
    RestoreDialog* dialog = h.open();
    h.settle_workers();
    RemoteTreeModel* model = h.model(dialog);
    const QModelIndex docs = model->index_of("Docs");
    // Docs is checked before it has been listed. Its children do not exist yet, so they have to
    // take over the check when the worker brings them.
    model->setData(docs, Qt::Checked, Qt::CheckStateRole);
    h.tree(dialog)->expand(docs);
    h.settle_workers();
    const QModelIndex report = model->index_of("Docs/report.txt");
    EXPECT_EQ(model->check_state(report), Qt::Checked);
    // A fully checked folder is passed on as one selection and not as a list of its files, so it
    // also stands for what has not been listed yet.
    EXPECT_EQ(dialog->choice_from_controls().selections.size(), 1U);
    EXPECT_EQ(dialog->choice_from_controls().selections[0].remote_rel, "Docs");

    // One child off: the folder is partly checked, the rest come back one by one.
    model->setData(report, Qt::Unchecked, Qt::CheckStateRole);
    EXPECT_EQ(model->check_state(docs), Qt::PartiallyChecked);
    std::vector<std::string> chosen;
    for (const RestoreSelection& s : dialog->choice_from_controls().selections) {
        chosen.push_back(s.remote_rel);
    }
    // With report.txt off, Docs can no longer stand for its content, so the choice goes one level
    // down: letters as a whole folder, though it was never listed, and notes.md. The row a/b is
    // absent because it can't be checked.
    EXPECT_EQ(chosen, (std::vector<std::string>{"Docs/letters", "Docs/notes.md"}));
    model->setData(docs, Qt::Unchecked, Qt::CheckStateRole);
    // Unchecking the folder must clear the children too, or the choice would still hold letters
    // and notes.md.
    EXPECT_EQ(model->check_state(model->index_of("Docs/letters")), Qt::Unchecked);
    EXPECT_TRUE(dialog->choice_from_controls().selections.empty());
}

TEST(RestoreDialog, AFolderOfFiftyThousandEntriesIsOneInsertAndOneCheck) {
    RestoreHarness h;
    FolderListing big;
    for (int i = 0; i < 50000; ++i) {
        const std::string name = "file-" + std::to_string(i) + ".bin";
        big.grouped.files.push_back({name, {version(name, std::nullopt, i)}});
    }
    h.backend->listings["Photos"] = big;
    RestoreDialog* dialog = h.open();
    h.settle_workers();
    RemoteTreeModel* model = h.model(dialog);
    int inserts = 0;
    QObject::connect(model, &QAbstractItemModel::rowsInserted, [&] { ++inserts; });
    const QModelIndex photos = model->index_of("Photos");
    h.tree(dialog)->expand(photos);
    // Opening the folder may already have inserted the placeholder row. The count starts again
    // here, so that only the arrival of the listing is measured.
    inserts = 0;
    h.settle_workers();
    EXPECT_EQ(model->rowCount(photos), 50000);
    // The model has to announce all 50000 rows as one range. One signal per row would make the
    // view do its work again for each of them.
    EXPECT_EQ(inserts, 1);
    int changes = 0;
    QObject::connect(model, &QAbstractItemModel::dataChanged, [&] { ++changes; });
    model->setData(photos, Qt::Checked, Qt::CheckStateRole);
    EXPECT_LE(changes, 3) << "one notice per level, not one per row";
    // The last row, to show that the check reached the end of the range.
    EXPECT_EQ(model->check_state(model->index(49999, 0, photos)), Qt::Checked);
    // Lets the view take one row's height for all rows instead of measuring each of them.
    EXPECT_TRUE(find_named<QTreeView>(dialog, "restore_tree")->uniformRowHeights());
}

TEST(RestoreDialog, VersionsNewestFirstWithTheOneInForceAndAChosenOneRestoredByName) {
    RestoreHarness h;
    RestoreDialog* dialog = h.open();
    h.settle_workers();
    RemoteTreeModel* model = h.model(dialog);
    QTreeView* tree = h.tree(dialog);
    tree->expand(model->index_of("Docs"));
    h.settle_workers();
    // The clock says 2024-03-09 14:30: the version of 1 March is in force.
    auto* as_of = find_named<QDateTimeEdit>(dialog, "restore_as_of");
    EXPECT_EQ(as_of->dateTime(), QDateTime(QDate(2024, 3, 9), QTime(14, 30)));
    EXPECT_EQ(as_of->accessibleName(), "Restore as of");
    // Making a file the current row fills the versions list; its check box is not touched by that.
    tree->setCurrentIndex(model->index_of("Docs/report.txt"));
    auto* list = find_named<QListWidget>(dialog, "versions_list");
    EXPECT_EQ(list->accessibleName(), "Versions");
    // Row 0 is the choice by time; the three stored versions follow, newest first.
    ASSERT_EQ(list->count(), 4);
    EXPECT_EQ(list->item(0)->text(), "As of the chosen time");
    EXPECT_EQ(list->item(1)->text(), "2024-03-10 09:00:00   30 B");
    // In force is the newest version not later than the chosen time. On 9 March at 14:30 the one
    // of 10 March is still to come, which leaves 1 March.
    EXPECT_EQ(list->item(2)->text(), "2024-03-01 09:00:00   20 B   (in force)");
    EXPECT_EQ(list->item(3)->text(), "first version   10 B");
    as_of->setDateTime(QDateTime(QDate(2024, 2, 1), QTime(0, 0)));
    // On 1 February both stamped versions lie in the future, so the one without a stamp is in
    // force. Changing the time moves the mark without a new listing.
    EXPECT_EQ(list->item(3)->text(), "first version   10 B   (in force)");

    // Choosing the first version checks the file and names that version in the request.
    list->setCurrentRow(3);
    const QModelIndex report = model->index_of("Docs/report.txt");
    EXPECT_EQ(model->check_state(report), Qt::Checked);
    EXPECT_EQ(text_at(model, report.siblingAtColumn(RemoteTreeModel::VERSION_COLUMN)),
              "first version");
    EXPECT_EQ(text_at(model, report.siblingAtColumn(RemoteTreeModel::SIZE_COLUMN)), "10 B");
    const RestoreChoice choice = dialog->choice_from_controls();
    ASSERT_EQ(choice.selections.size(), 1U);
    EXPECT_EQ(choice.selections[0].remote_rel, "Docs/report.txt");
    // The request carries the stored name and not the label "first version". The chosen time goes
    // along unchanged, even though a version is named.
    EXPECT_EQ(choice.selections[0].version, "report.txt");
    EXPECT_EQ(choice.as_of, (LocalTimeStamp{2024, 2, 1, 0, 0, 0}));
    // Back to "as of": the file keeps its check, the version goes.
    list->setCurrentRow(0);
    // An empty version leaves the pick to the chosen time. Reading element 0 relies on the file
    // still being checked.
    EXPECT_EQ(dialog->choice_from_controls().selections[0].version, std::nullopt);
}

// The picker answers a click with either choice of place and picking a folder chooses "Another
// folder"; the field takes typing only with "Another folder".
TEST(RestoreDialog, ThePickerAnswersAClickAndTheFieldFollowsTheChoiceOfPlace) {
    RestoreHarness h;
    RestoreDialog* dialog = h.open();
    h.settle_workers();
    auto* field = find_named<QLineEdit>(dialog, "restore_to_field");
    auto* another = find_named<QRadioButton>(dialog, "another_folder_radio");
    ASSERT_TRUE(find_named<QRadioButton>(dialog, "original_location_radio")->isChecked());
    EXPECT_FALSE(field->isEnabled());

    const std::string target = (h.harness.dir / "Restored").string();
    // The folder picker's answer has to be in place before the click that opens it.
    h.harness.dialogs->picked_folders = {target};
    auto* choose = find_named<ui::RoundedButton>(dialog, "choose_folder_button");
    // Sent as mouse events instead of invoke(), because the point is that the button reacts to a
    // click while the original location is still chosen.
    QTest::mousePress(choose, Qt::LeftButton);
    QTest::mouseRelease(choose, Qt::LeftButton);
    EXPECT_TRUE(another->isChecked());
    EXPECT_TRUE(field->isEnabled());
    EXPECT_EQ(field->text().toStdString(), target);

    find_named<QRadioButton>(dialog, "original_location_radio")->setChecked(true);
    EXPECT_FALSE(field->isEnabled());
    // Unlike the field, the picker stays enabled, since using it is itself a way to choose another
    // folder.
    EXPECT_TRUE(choose->isEnabled());
}

TEST(RestoreDialog, RefusesWithAClearBoxBeforeAnythingStarts) {
    struct Case {
        const char* what;
        bool check_something;
        bool another_folder;
        std::string target;
        bool backup_running;
        std::string box;
    };
    // Each case breaks one rule and meets the others, so the box shown belongs to that rule. A
    // target of two blanks counts as none given, and "Restored" is refused because it has no drive
    // or root.
    const Case cases[] = {
        {"nothing checked", false, false, "", false,
         "Check at least one file or folder to restore."},
        {"another folder, none given", true, true, "  ", false, "Choose the folder to restore to."},
        {"another folder, not a full path", true, true, "Restored", false,
         "The folder to restore to must be a full path, such as C:\\Restored."},
        {"the mapped storage drive", true, true, "Z:\\Restored", false,
         "The chosen folder is on the mapped Vexmoor Storage drive.\n\nChoose a folder on this "
         "PC to restore to."},
        {"a backup runs", true, false, "", true,
         "A backup is running.\n\nWait for it to finish, or stop it, before restoring files."},
    };
    for (const Case& c : cases) {
        RestoreHarness h;
        // The drive is mapped in all the cases; only the target on Z: may be refused for it.
        h.harness.map_storage_drive("Z");
        RestoreDialog* dialog = h.open();
        h.settle_workers();
        if (c.check_something) {
            h.model(dialog)->setData(h.model(dialog)->index_of("Docs"), Qt::Checked,
                                     Qt::CheckStateRole);
        }
        find_named<QRadioButton>(
            dialog, c.another_folder ? "another_folder_radio" : "original_location_radio")
            ->setChecked(true);
        find_named<QLineEdit>(dialog, "restore_to_field")
            ->setText(QString::fromStdString(c.target));
        if (c.backup_running) {
            h.harness.dialogs->answers = {true};
            h.harness.write_config(test::config_with({"/home/ann/Docs"}));
            h.app->insert_source_item("/home/ann/Docs");
            find_named<ui::RoundedButton>(h.app, "start_button")->invoke();
            // The backup counts as running because its body is held in the launcher and never
            // called here.
            ASSERT_TRUE(h.app->worker_alive());
            // Drops the boxes from starting the backup, so that the comparison below sees only the
            // restore's refusal.
            h.harness.dialogs->boxes.clear();
        }
        // Counted after the backup has started, so its worker is included and only a worker added
        // by the restore would change the number.
        const std::size_t workers = h.harness.launcher->bodies.size();
        find_named<ui::RoundedButton>(dialog, "start_restore_button")->invoke();
        EXPECT_EQ(h.harness.dialogs->texts(), (std::vector<std::string>{c.box})) << c.what;
        EXPECT_EQ(h.harness.launcher->bodies.size(), workers) << c.what;
        // The caption shows that the dialog never entered its running state.
        EXPECT_EQ(find_named<ui::RoundedButton>(dialog, "start_restore_button")->text(),
                  "Start Restore");
    }
}

TEST(RestoreDialog, ARunShowsItsEventsThenTheSummaryAndOpensTheFolder) {
    RestoreHarness h;
    h.harness.platform.windows = false;  // the target is a path of this machine
    const std::string target = (h.harness.dir / "Restored").string();
    // Nothing is posted yet: the backend sends these in order when the worker's body is run. The
    // finished event comes last and ends the run.
    h.backend->run_events = {
        LogEvent{{"RESTORED: Docs/notes.md -> " + target + "/Docs/notes.md"}},
        OverallEvent{15, 60, "Restoring 1 of 2"},
        FileEvent{"Docs/report.txt", 5, 20},
        RestoreDoneEvent{1, 1, 0},
    };
    RestoreDialog* dialog = h.open();
    h.settle_workers();
    h.model(dialog)->setData(h.model(dialog)->index_of("Docs"), Qt::Checked, Qt::CheckStateRole);
    h.harness.dialogs->picked_folders = {target};
    find_named<ui::RoundedButton>(dialog, "choose_folder_button")->invoke();
    EXPECT_TRUE(find_named<QRadioButton>(dialog, "another_folder_radio")->isChecked());
    EXPECT_EQ(find_named<QLineEdit>(dialog, "restore_to_field")->text().toStdString(), target);
    find_named<QCheckBox>(dialog, "overwrite_check")->setChecked(true);

    auto* start = find_named<ui::RoundedButton>(dialog, "start_restore_button");
    auto* stop = find_named<ui::RoundedButton>(dialog, "stop_restore_button");
    auto* open_folder = find_named<ui::RoundedButton>(dialog, "open_folder_button");
    auto* status = find_named<QLabel>(dialog, "restore_status_label");
    start->invoke();
    // The run counts from the press on, before its worker has done anything; this is what lets the
    // backup be refused below.
    EXPECT_TRUE(h.app->restore_running());
    EXPECT_TRUE(start->is_disabled());
    EXPECT_EQ(start->text(), "Restore Running");
    EXPECT_FALSE(stop->is_disabled());
    EXPECT_TRUE(open_folder->is_disabled());
    EXPECT_EQ(status->text(), "Starting restore...");

    // While it runs a backup is refused with a box.
    h.harness.dialogs->answers = {true};
    h.app->insert_source_item("/home/ann/Docs");
    const std::size_t workers = h.harness.launcher->bodies.size();
    find_named<ui::RoundedButton>(h.app, "start_button")->invoke();
    EXPECT_EQ(h.harness.dialogs->texts().back(),
              "A restore is running.\n\nWait for it to finish, or stop it, before starting a "
              "backup.");
    // No worker was added: the refusal comes before the backup starts anything.
    EXPECT_EQ(h.harness.launcher->bodies.size(), workers);

    h.settle_workers();
    ASSERT_EQ(h.backend->runs.size(), 1U);
    const RestoreChoice& choice = h.backend->runs[0];
    EXPECT_EQ(choice.target_folder, std::filesystem::path(target));
    EXPECT_TRUE(choice.overwrite);
    // The time was not touched, so it is the harness's clock, 9 March 2024 at 14:30.
    EXPECT_EQ(choice.as_of, (LocalTimeStamp{2024, 3, 9, 14, 30, 0}));
    const std::string summary = "Restore complete. Restored 1; skipped 1; failed 0.";
    EXPECT_EQ(status->text().toStdString(), summary);
    EXPECT_EQ(status->accessibleName().toStdString(), summary) << "the value, not a caption";
    // The label shows only the last part of the path "Docs/report.txt".
    EXPECT_EQ(find_named<QLabel>(dialog, "restore_file_label")->text(), "report.txt: 5 B / 20 B");
    // The bars count in thousandths: 15 of 60 and 5 of 20 are both a quarter, so 250. The end of
    // the run leaves them where the last progress event put them.
    EXPECT_EQ(find_named<QProgressBar>(dialog, "restore_overall_progress")->value(), 250);
    EXPECT_EQ(find_named<QProgressBar>(dialog, "restore_file_progress")->value(), 250);
    // The log holds the backend's line and then the summary; progress events add nothing to it.
    EXPECT_EQ(find_named<QPlainTextEdit>(dialog, "restore_log")->toPlainText().toStdString(),
              "RESTORED: Docs/notes.md -> " + target + "/Docs/notes.md\n" + summary);
    EXPECT_FALSE(start->is_disabled());
    EXPECT_TRUE(stop->is_disabled());
    EXPECT_FALSE(h.app->restore_running());

    open_folder->invoke();
    EXPECT_EQ(h.harness.platform.opened_folders, (std::vector<std::string>{target}));
}

TEST(RestoreDialog, AnErrorEndsTheRunAndTheOriginalLocationHasNoFolderToOpen) {
    RestoreHarness h;
    h.backend->run_events = {ErrorEvent{"Backup stopped."}};
    RestoreDialog* dialog = h.open();
    h.settle_workers();
    h.model(dialog)->setData(h.model(dialog)->index_of("Photos"), Qt::Checked, Qt::CheckStateRole);
    find_named<ui::RoundedButton>(dialog, "start_restore_button")->invoke();
    h.settle_workers();
    // No target means that the files go back to where they came from. at(0) throws if no run was
    // recorded, so the test then fails here.
    EXPECT_EQ(h.backend->runs.at(0).target_folder, std::nullopt);
    EXPECT_EQ(find_named<QLabel>(dialog, "restore_status_label")->text(),
              "Restore error: Backup stopped.");
    // With the original location there is no single target folder, so the button has nothing to
    // open.
    EXPECT_TRUE(find_named<ui::RoundedButton>(dialog, "open_folder_button")->is_disabled());
}

TEST(RestoreDialog, ClosingDuringARunAsksAndLeavingTheProgramStopsAndWaitsForIt) {
    RestoreHarness h;
    RestoreDialog* dialog = h.open();
    h.settle_workers();
    h.model(dialog)->setData(h.model(dialog)->index_of("Docs"), Qt::Checked, Qt::CheckStateRole);
    find_named<ui::RoundedButton>(dialog, "start_restore_button")->invoke();

    // The answer is No: the dialog stays open, and the unchanged status shows that no stop was
    // requested.
    h.harness.dialogs->answers = {false};
    dialog->close();
    EXPECT_EQ(h.harness.dialogs->boxes.back().kind, "question");
    EXPECT_EQ(h.harness.dialogs->boxes.back().text, "Stop the restore?");
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(find_named<QLabel>(dialog, "restore_status_label")->text(), "Starting restore...");

    h.harness.dialogs->answers = {true};
    // The second attempt uses the dialog's own button, after the window's close above, and leads
    // to the same question. With Yes the dialog goes at once, while the run goes on counting as
    // running.
    find_named<ui::RoundedButton>(dialog, "close_restore_button")->invoke();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(h.app->restore_running()) << "until its last event";

    // Leaving while the run's thread has not ended: the wait gives up and says so.
    h.app->exit_application();
    // The worker's handle still says running, since its body has not been called, so the
    // application can't report that its background work has ended.
    EXPECT_FALSE(h.app->background_ended());
    // Only now does the run's body execute, and it finds the stop already set. The pump must still
    // be armed with the dialog closed, or the helper's own check would fail.
    h.settle_workers();
    EXPECT_TRUE(h.backend->saw_stop);
}

TEST(RestoreDialog, SigningOutStopsTheRestoreAndClosesTheDialog) {
    RestoreHarness h;
    RestoreDialog* dialog = h.open();
    h.settle_workers();
    h.model(dialog)->setData(h.model(dialog)->index_of("Docs"), Qt::Checked, Qt::CheckStateRole);
    find_named<ui::RoundedButton>(dialog, "start_restore_button")->invoke();
    // Accepts the question that signing out may ask during a run.
    h.harness.dialogs->answers = {true};
    h.app->sign_out();
    EXPECT_FALSE(dialog->isVisible());
    // The body is run after the sign-out, so saw_stop tells whether signing out had set the stop
    // by then.
    h.settle_workers();
    EXPECT_TRUE(h.backend->saw_stop);
}

}  // namespace
}  // namespace vexmoor
