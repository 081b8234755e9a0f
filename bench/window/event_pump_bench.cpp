// Event pump benchmark: the events of a 100,000-file first run (one "UPLOADED:" line, one
// "overall" and one "file" event per file, as the runner posts them) drained by the window's
// pump in its passes of at most 200, under Qt's offscreen platform. Prints the longest pass,
// the median pass, the total and the process's peak memory.
#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "gui/support/app_harness.h"
#include "ui/style.h"
#include "window/peak_memory.h"

namespace {

using vexmoor::bench::peak_rss_kib;

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication qapp(argc, argv);
    vexmoor::ui::configure_style(qapp);
    const int files = argc > 1 ? std::stoi(argv[1]) : 100000;

    vexmoor::test::AppHarness harness;
    vexmoor::BackupApp& app = harness.make();
    app.show();
    QApplication::processEvents();

    for (int i = 0; i < files; ++i) {
        const std::string path =
            "/data/small/folder" + std::to_string(i / 100) + "/file" + std::to_string(i) + ".bin";
        app.events()->post(vexmoor::FileEvent{path, 8192, 8192});
        app.events()->post(
            vexmoor::LogEvent{{"UPLOADED: " + path + " -> Backups/PC/small/folder" +
                               std::to_string(i / 100) + "/file" + std::to_string(i) + ".bin"}});
        app.events()->post(vexmoor::OverallEvent{
            static_cast<std::int64_t>(i) * 8192, static_cast<std::int64_t>(files) * 8192,
            "Uploading " + std::to_string(i + 1) + " / " + std::to_string(files)});
    }
    std::vector<double> passes;
    const auto started = std::chrono::steady_clock::now();
    while (app.events()->size() > 0) {
        const auto pass_start = std::chrono::steady_clock::now();
        harness.timers->fire("drain_events");
        QApplication::processEvents();  // the repaint the pass asked for, as the loop would
        passes.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - pass_start)
                .count());
    }
    const double total =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::sort(passes.begin(), passes.end());
    std::printf("events %d, passes %zu\n", files * 3, passes.size());
    std::printf("pump pass, longest (pump only): %.2f ms\n", app.longest_drain_pass_ms());
    std::printf("pass with repaint: median %.2f ms, longest %.2f ms\n", passes[passes.size() / 2],
                passes.back());
    std::printf("total drain time %.2f s (at 50 ms per busy pass the window needs %.1f s)\n", total,
                passes.size() * 0.05);
    std::printf("peak memory %.1f MiB\n", peak_rss_kib() / 1024.0);
    return 0;
}
