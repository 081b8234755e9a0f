// End-to-end first run started from the window: the real BackupApp under Qt's offscreen platform,
// with real timers, real worker threads and the real runner, against a storage server. Signs in
// on the login page, adds the folder through the picker seam, answers the start question with
// Yes, and times the run from the press of "Start Backup Now" to "Backup complete.".
//
// Prints one "key=value" line per figure (bench/window_vs_cli.sh reads them):
//   run_seconds       start press to the final status
//   pump_passes       pump passes during the run
//   pump_longest_ms   longest pass, timed around the pump's timer callback
//   pump_median_ms    median pass; pump_p99_ms likewise
//   pump_longest_cpu_ms      most CPU time the window's thread spent in one pass (the wall
//                            figures also count time spent waiting for a core)
//   pump_longest_pass_index  which pass was the longest (the last one ends the run)
//   pump_passes_over_50ms    how many passes took longer than 50 ms
//   pump_own_longest_ms  the window's own figure (the event handling alone)
//   timer_late_ms     longest delay of a pump timer past its due time: how long anything else
//                     (repaints included) kept the window's thread busy
//   window_thread_cpu_seconds, pump_cpu_seconds, process_cpu_seconds  CPU time during the run
//                     of the window's thread, of its pump passes, and of the whole process
//   peak_rss_mib      the process's peak resident memory (VmHWM)
//   status            the final status text
//
// Usage: bench_window_run_bench --storage-url URL --ca-file CA --user NAME --device-name NAME
//            --work DIR [--timeout-seconds N] FOLDER    (password on stdin)
#include <QApplication>
#include <QCheckBox>
#include <QEventLoop>
#include <QLineEdit>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <time.h>

#include "app/app_seams.h"
#include "app/backup_app.h"
#include "app/login_page.h"
#include "core/backup_config.h"
#include "gui/support/app_fakes.h"
#include "ui/rounded_button.h"
#include "ui/style.h"
#include "window/peak_memory.h"

namespace {

using vexmoor::bench::peak_rss_kib;

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// CPU time of the calling thread: a pass's wall time minus this is time spent waiting for a core.
double thread_cpu_ms() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

// CPU time of the whole process (every thread).
double process_cpu_ms() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The real one-shot timers, with the pump's passes timed from the outside.
class TimedPumpTimers : public vexmoor::Timers {
  public:
    explicit TimedPumpTimers(std::shared_ptr<vexmoor::Timers> real) : real_(std::move(real)) {}

    Id single_shot(int delay_ms, const std::string& name, std::function<void()> action) override {
        if (name != "drain_events") {
            return real_->single_shot(delay_ms, name, std::move(action));
        }
        const Clock::time_point due = Clock::now() + std::chrono::milliseconds(delay_ms);
        return real_->single_shot(delay_ms, name, [this, due, action = std::move(action)] {
            const Clock::time_point started = Clock::now();
            const double cpu_started = thread_cpu_ms();
            const double late = std::chrono::duration<double, std::milli>(started - due).count();
            action();  // re-arms the next pass through single_shot above
            if (recording) {
                passes.push_back(ms_since(started));
                const double cpu = thread_cpu_ms() - cpu_started;
                longest_cpu_ms = std::max(longest_cpu_ms, cpu);
                total_cpu_ms += cpu;
                longest_late_ms = std::max(longest_late_ms, late);
            }
        });
    }
    void cancel(Id id) override { real_->cancel(id); }

    bool recording = false;
    std::vector<double> passes;
    double longest_late_ms = 0.0;
    double longest_cpu_ms = 0.0;
    double total_cpu_ms = 0.0;

  private:
    std::shared_ptr<vexmoor::Timers> real_;
};

// Runs the event loop until `done` holds or `timeout_ms` passes; false on timeout.
bool run_until(const std::function<bool()>& done, int timeout_ms) {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (done() || Clock::now() >= deadline) {
            loop.quit();
        }
    });
    poll.start(5);
    if (!done()) {
        loop.exec();
    }
    return done();
}

int usage() {
    std::cerr << "usage: bench_window_run_bench --storage-url URL --ca-file CA --user NAME "
                 "--device-name NAME --work DIR [--timeout-seconds N] FOLDER  (password on "
                 "stdin)\n";
    return 2;
}

// The run's thread ends soon after its last event; at most 30 s.
void wait_for_worker(const vexmoor::BackupApp& app) {
    const Clock::time_point until = Clock::now() + std::chrono::seconds(30);
    while (app.worker_alive() && Clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication qapp(argc, argv);
    vexmoor::ui::configure_style(qapp);

    std::map<std::string, std::string> option;
    std::string folder;
    const QStringList args = QApplication::arguments();
    for (int i = 1; i < args.size(); ++i) {
        const std::string arg = args[i].toStdString();
        if (arg.rfind("--", 0) == 0 && i + 1 < args.size()) {
            option[arg.substr(2)] = args[++i].toStdString();
        } else if (folder.empty()) {
            folder = arg;
        } else {
            return usage();
        }
    }
    for (const char* needed : {"storage-url", "ca-file", "user", "device-name", "work"}) {
        if (option[needed].empty()) {
            return usage();
        }
    }
    if (folder.empty()) {
        return usage();
    }
    const int timeout_ms =
        option["timeout-seconds"].empty() ? 3600000 : std::stoi(option["timeout-seconds"]) * 1000;
    std::string password;
    std::getline(std::cin, password);

    const std::filesystem::path work = option["work"];
    std::filesystem::create_directories(work);
    vexmoor::BackupConfig config;
    config.device_name = option["device-name"];
    config.save(work / "config.json");

    vexmoor::AppSeams seams;
    seams.environment = vexmoor::Environment::from_build();
    seams.environment.config_path = work / "config.json";
    seams.environment.state_path = work / "backup_state.sqlite3";
    seams.environment.storage_url = option["storage-url"];
    seams.environment.ca_file = option["ca-file"];
    seams.environment.update_url.clear();
    auto dialogs = std::make_shared<vexmoor::test::ScriptedDialogs>();
    auto timers = std::make_shared<TimedPumpTimers>(vexmoor::make_qt_timers());
    seams.dialogs = dialogs;
    seams.timers = timers;  // clock and worker launcher: the real ones

    auto app = std::make_unique<vexmoor::BackupApp>(false, std::move(seams));
    app->show();

    // Sign in on the login page, as a person would.
    if (!run_until([&] { return app->login_page() != nullptr; }, 10000)) {
        std::cerr << "the login page did not show\n";
        return 1;
    }
    vexmoor::LoginPage* page = app->login_page();
    page->user_entry->setText(QString::fromStdString(option["user"]));
    page->password_entry->setText(QString::fromStdString(password));
    page->remember_check->setChecked(false);
    page->login_button->invoke();
    if (!run_until([&] { return app->session_authenticated(); }, 60000)) {
        std::cerr << "sign-in failed: " << app->variables().status->get() << '\n';
        return 1;
    }

    dialogs->picked_folders = {folder};
    app->findChild<vexmoor::ui::RoundedButton*>("add_folder_button")->invoke();
    dialogs->answers = {true};

    // The run ends when the status says so; the observer notes the moment and leaves the loop.
    // No polling timer runs meanwhile: extra wake-ups of an otherwise idle process change how
    // fast its threads are woken on a virtual machine, and the real window has none.
    QEventLoop run_loop;
    Clock::time_point ended{};
    bool finished = false;
    app->variables().status->observe([&](const std::string& text) {
        if (!finished &&
            (text.rfind("Backup complete.", 0) == 0 || text.rfind("Backup error:", 0) == 0)) {
            finished = true;
            ended = Clock::now();
            run_loop.quit();
        }
    });
    QTimer::singleShot(timeout_ms, &run_loop, &QEventLoop::quit);

    timers->recording = true;
    const double window_cpu_started = thread_cpu_ms();
    const double process_cpu_started = process_cpu_ms();
    const Clock::time_point started = Clock::now();
    app->findChild<vexmoor::ui::RoundedButton*>("start_button")->invoke();
    if (!finished) {
        run_loop.exec();
    }
    timers->recording = false;
    if (!finished) {
        std::cerr << "the run did not end in time; status: " << app->variables().status->get()
                  << '\n';
        app->stop_backup();
        wait_for_worker(*app);
        return 1;
    }
    const double run_seconds = std::chrono::duration<double>(ended - started).count();
    const double window_cpu_seconds = (thread_cpu_ms() - window_cpu_started) / 1000.0;
    const double process_cpu_seconds = (process_cpu_ms() - process_cpu_started) / 1000.0;
    const std::string final_status = app->variables().status->get();
    const double own_longest = app->longest_drain_pass_ms();
    wait_for_worker(*app);

    std::vector<double> passes = timers->passes;
    const std::size_t longest_at =
        passes.empty() ? 0 : std::max_element(passes.begin(), passes.end()) - passes.begin();
    const auto over_budget =
        std::count_if(passes.begin(), passes.end(), [](double ms) { return ms > 50.0; });
    std::sort(passes.begin(), passes.end());
    std::printf("run_seconds=%.2f\n", run_seconds);
    std::printf("pump_passes=%zu\n", passes.size());
    std::printf("pump_longest_ms=%.2f\n", passes.empty() ? 0.0 : passes.back());
    std::printf("pump_median_ms=%.2f\n", passes.empty() ? 0.0 : passes[passes.size() / 2]);
    std::printf("pump_longest_cpu_ms=%.2f\n", timers->longest_cpu_ms);
    std::printf("window_thread_cpu_seconds=%.2f\n", window_cpu_seconds);
    std::printf("pump_cpu_seconds=%.2f\n", timers->total_cpu_ms / 1000.0);
    std::printf("process_cpu_seconds=%.2f\n", process_cpu_seconds);
    std::printf("pump_p99_ms=%.2f\n", passes.empty() ? 0.0 : passes[passes.size() * 99 / 100]);
    std::printf("pump_longest_pass_index=%zu\n", longest_at);
    std::printf("pump_passes_over_50ms=%td\n", over_budget);
    std::printf("pump_own_longest_ms=%.2f\n", own_longest);
    std::printf("timer_late_ms=%.2f\n", timers->longest_late_ms);
    std::printf("peak_rss_mib=%.1f\n", peak_rss_kib() / 1024.0);
    std::printf("status=%s\n", final_status.c_str());
    std::fflush(stdout);
    app.reset();
    return final_status.rfind("Backup complete.", 0) == 0 ? 0 : 1;
}
