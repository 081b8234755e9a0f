// The window with a long source list: the real BackupApp under Qt's offscreen platform, with a
// config.json of --items source items (every other one kept, a schedule on), a platform that
// answers as Windows would (so every source identity folds letter case), scripted boxes and
// pickers, timers that fire only when told and workers that never run. Times each operation over
// the list on the window's thread, one after the other, in one process.
//
// Prints one "key=value" line per figure (bench/source_list_bench.sh runs the sizes and repeats):
//   appear_ms        main() entry to the window shown and painted (the list filled from the file)
//   construct_ms     BackupApp's constructor alone (reading config.json, filling the list)
//   save_ms          Save Settings
//   keep_toggle_ms   a press on the Keep cell of the first row, the schedule being on (it saves)
//   add_ms           "Add Files" handing back --items paths, half of them already listed in
//                    another spelling (letter case, forward slashes, a trailing separator)
//   select_every_4th_ms  selecting every fourth row (a quarter of the list) in one selection
//   remove_ms        "Remove" of that selection
//   run_start_ms     "Start Backup Now" answered Yes, up to the worker's start
//   run_lines_ms     the pump passes that take the run's "Missing source skipped" lines, for a
//                    tenth of the one-time sources (the tracker, and the activity log)
//   run_end_ms       the pass that takes "done": the removal of the found one-time rows, the
//                    summary and the saves
//   live_list_ms     the live scan's start: the kept sources read from the window
//   scroll_ms        scrolling to the end of the list and painting it
//   select_all_ms    Ctrl+A and the repaint
//   peak_rss_mib     the process's peak resident memory (VmHWM)
//
// Usage: bench_source_list_bench --items N [--work DIR] [--picture FILE.png]
//   --picture saves the window as it looks at the end (scrolled to the last rows, all selected).
#include <QAbstractItemView>
#include <QApplication>
#include <QItemSelection>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWindow>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/app_seams.h"
#include "app/backup_app.h"
#include "core/worker_events.h"
#include "gui/support/app_fakes.h"
#include "platform/platform.h"
#include "support/fake_platform.h"
#include "ui/style.h"
#include "window/peak_memory.h"

// Under callgrind (--collect-atstart=no), each timed operation is counted alone and dumped
// under its own name; elsewhere these do nothing.
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_TOGGLE_COLLECT
#define CALLGRIND_DUMP_STATS_AT(name)
#endif

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void figure(const char* key, double value) {
    std::printf("%s=%.2f\n", key, value);
    std::fflush(stdout);
}

// Runs one operation on the window's thread and prints its wall time as `key`.
template <typename Operation>
void timed(const char* key, Operation&& operation) {
    const Clock::time_point start = Clock::now();
    CALLGRIND_TOGGLE_COLLECT;
    operation();
    CALLGRIND_TOGGLE_COLLECT;
    const double ms = ms_since(start);
    CALLGRIND_DUMP_STATS_AT(key);
    figure(key, ms);
}

// The source item i: photo files in folders of 500, some with letters that fold beyond ASCII.
std::string source_path(std::size_t i) {
    return "C:\\Users\\Ann\\Pictures\\Reise Zo\u00EB " + std::to_string(2000 + i / 500) + "\\IMG_" +
           std::to_string(100000 + i) + ".JPG";
}

// The same item spelled another way: the identity is the same on Windows.
std::string other_spelling(std::size_t i) {
    std::string path = source_path(i);
    for (char& c : path) {
        if (c == '\\') {
            c = '/';
        } else if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return path + "/";
}

std::string json_text(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '\\' || c == '"') {
            out += '\\';
        }
        out += c;
    }
    return out + "\"";
}

// Written by hand so that making the file costs the same whatever the window does with it.
void write_config(const fs::path& file, std::size_t items) {
    std::ofstream out(file, std::ios::binary);
    out << "{\n  \"device_name\": \"PC\",\n  \"schedule\": \"Every hour\",\n"
           "  \"schedule_enabled\": true,\n  \"remember_login\": true,\n"
           "  \"username\": \"ann\",\n  \"source_items\": [";
    for (std::size_t i = 0; i < items; ++i) {
        out << (i == 0 ? "\n" : ",\n") << "    {\"path\": " << json_text(source_path(i))
            << ", \"scheduled\": " << (i % 2 == 0 ? "true" : "false") << "}";
    }
    out << "\n  ]\n}\n";
}

void settle() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
    }
}

void press(QWidget* target, QPoint where) {
    QMouseEvent down(QEvent::MouseButtonPress, QPointF(where), target->mapToGlobal(QPointF(where)),
                     Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &down);
    QMouseEvent up(QEvent::MouseButtonRelease, QPointF(where), target->mapToGlobal(QPointF(where)),
                   Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &up);
}

}  // namespace

int main(int argc, char** argv) {
    const Clock::time_point started = Clock::now();
    std::size_t items = 1000;
    fs::path work = fs::temp_directory_path() / "vexmoor-source-list-bench";
    std::string picture;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        if (name == "--items") {
            items = std::stoul(argv[i + 1]);
        } else if (name == "--work") {
            work = argv[i + 1];
        } else if (name == "--picture") {
            picture = argv[i + 1];
        }
    }
    fs::remove_all(work);
    fs::create_directories(work);
    write_config(work / "config.json", items);
    const double setup_ms = ms_since(started);

    QApplication qapp(argc, argv);
    vexmoor::ui::configure_style(qapp);
    vexmoor::testing::FakePlatform platform;  // answers as Windows would
    const vexmoor::ScopedPlatformOverride override(platform);

    auto dialogs = std::make_shared<vexmoor::test::ScriptedDialogs>();
    auto timers = std::make_shared<vexmoor::test::ManualTimers>();
    auto launcher = std::make_shared<vexmoor::test::ManualLauncher>();
    vexmoor::AppSeams seams;
    seams.environment = vexmoor::Environment::from_build();
    seams.environment.config_path = work / "config.json";
    seams.environment.state_path = work / "backup_state.sqlite3";
    seams.environment.storage_url = "https://127.0.0.1:9";
    seams.environment.update_url.clear();
    seams.dialogs = dialogs;
    seams.clock = std::make_shared<vexmoor::test::ManualClock>();
    seams.timers = timers;
    seams.launcher = launcher;

    std::unique_ptr<vexmoor::BackupApp> window;
    timed("construct_ms",
          [&] { window = std::make_unique<vexmoor::BackupApp>(false, std::move(seams)); });
    vexmoor::BackupApp& app = *window;
    app.resize(1366, 768);
    app.show();
    while (app.windowHandle() == nullptr || !app.windowHandle()->isExposed()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    settle();
    figure("appear_ms", ms_since(started) - setup_ms);
    if (items == 0) {
        return 0;  // the empty window: only its time to appear
    }

    auto* list = app.findChild<QAbstractItemView*>(QStringLiteral("folder_list"));
    if (list == nullptr || list->model()->rowCount() != static_cast<int>(items)) {
        std::cerr << "the list does not hold " << items << " rows\n";
        return 1;
    }

    timed("save_ms", [&] { app.save_config(); });

    const QRect first = list->visualRect(list->model()->index(0, 0));
    timed("keep_toggle_ms", [&] { press(list->viewport(), first.center()); });
    settle();

    std::vector<std::string> picked;
    for (std::size_t i = 0; i < items; ++i) {
        picked.push_back(i % 2 == 0 ? other_spelling(i) : source_path(items + i));
    }
    dialogs->picked_files = {picked};
    timed("add_ms", [&] {
        app.add_files();
        settle();
    });
    const int rows_after_add = list->model()->rowCount();

    timed("select_every_4th_ms", [&] {
        QItemSelection every_fourth;
        for (int row = 0; row < rows_after_add; row += 4) {
            every_fourth.select(list->model()->index(row, 0), list->model()->index(row, 1));
        }
        list->selectionModel()->select(every_fourth, QItemSelectionModel::ClearAndSelect);
        settle();
    });
    timed("remove_ms", [&] {
        app.remove_folder();
        settle();
    });
    figure("rows_removed", rows_after_add - list->model()->rowCount());

    app.finish_login("ann", "pw", true);
    settle();
    dialogs->answers = {true};
    timed("run_start_ms", [&] { app.start_backup("manual"); });
    if (!app.worker_alive()) {
        std::cerr << "the run did not start: " << app.variables().status->get() << '\n';
        return 1;
    }

    // The run's lines: a tenth of the one-time sources missing (each also goes to the activity
    // log, whose text layout is most of this figure), then a clean end.
    const std::vector<std::string> sources = app.source_paths_from_ui();
    for (std::size_t i = 0; i < sources.size(); i += 10) {
        app.events()->post(vexmoor::LogEvent{{"Missing source skipped: " + sources[i]}});
        app.events()->post(
            vexmoor::SourceSkippedEvent{sources[i], vexmoor::SourceSkipReason::missing});
    }
    launcher->finish_all();
    const auto drain_all = [&app] {
        for (int pass = 0; pass < 100000 && app.events()->size() > 0; ++pass) {
            app.drain_events();
        }
        settle();
    };
    timed("run_lines_ms", drain_all);
    app.events()->post(vexmoor::DoneEvent{0, 0, 0});
    timed("run_end_ms", drain_all);
    figure("one_time_rows_removed",
           static_cast<double>(sources.size() - app.source_paths_from_ui().size()));

    app.variables().schedule->set("Instant / live");
    settle();
    timed("live_list_ms", [&] { app.check_live_changes(); });
    timed("scroll_ms", [&] {
        list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
        list->viewport()->repaint();
    });
    timed("select_all_ms", [&] {
        list->setFocus();
        QKeyEvent select_all(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier);
        QCoreApplication::sendEvent(list, &select_all);
        list->viewport()->repaint();
    });

    figure("rows_at_end", list->model()->rowCount());
    if (!picture.empty()) {
        settle();
        app.grab().save(QString::fromStdString(picture));
    }
    figure("peak_rss_mib", static_cast<double>(vexmoor::bench::peak_rss_kib()) / 1024.0);
    return 0;
}
