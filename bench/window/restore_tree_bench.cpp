// Restore tree benchmark: one remote folder of N files (default 50,000) put into the restore
// dialog's tree model under a shown tree view (Qt's offscreen platform), then the folder checked,
// the view scrolled to its end, and the checked tree turned into restore selections. Prints the
// time of each step on the window's thread and the process's peak memory.
#include <QApplication>
#include <QHeaderView>
#include <QTreeView>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

#include "app/remote_tree_model.h"
#include "restore/restore_selection.h"
#include "ui/style.h"
#include "window/peak_memory.h"

namespace {

double timed_ms(const std::function<void()>& step) {
    const auto started = std::chrono::steady_clock::now();
    step();
    QApplication::processEvents();  // the layout and paint the step asked for
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
        .count();
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication qapp(argc, argv);
    vexmoor::ui::configure_style(qapp);
    const int files = argc > 1 ? std::stoi(argv[1]) : 50000;

    vexmoor::FolderListing top;
    vexmoor::RemoteEntry photos;
    photos.name = "Photos";
    photos.folder = true;
    top.grouped.folders.push_back(photos);
    vexmoor::FolderListing big;
    big.grouped.files.reserve(static_cast<std::size_t>(files));
    for (int i = 0; i < files; ++i) {
        vexmoor::FileVersion version;
        version.entry.name = "IMG_" + std::to_string(100000 + i) + ".jpg";
        version.entry.size = 2'500'000 + i;
        big.grouped.files.push_back({version.entry.name, {version}});
    }

    vexmoor::RemoteTreeModel model([](const std::string&) {});
    QTreeView view;
    view.setUniformRowHeights(true);
    view.setModel(&model);
    view.resize(900, 600);
    view.show();
    QApplication::processEvents();
    model.reload();
    model.set_listing("", top);
    const QModelIndex folder = model.index_of("Photos");
    view.expand(folder);
    model.fetchMore(folder);
    QApplication::processEvents();

    const double fill = timed_ms([&] { model.set_listing("Photos", big); });
    const double check = timed_ms([&] { model.set_check_state(folder, Qt::Checked); });
    const double scroll = timed_ms([&] { view.scrollToBottom(); });
    const double uncheck_one =
        timed_ms([&] { model.set_check_state(model.index(files - 1, 0, folder), Qt::Unchecked); });
    std::size_t selections = 0;
    const double choose =
        timed_ms([&] { selections = vexmoor::restore_selections(model.selection()).size(); });

    std::printf("files %d\n", files);
    std::printf("listing into the tree  %8.1f ms\n", fill);
    std::printf("check the folder       %8.1f ms\n", check);
    std::printf("scroll to the end      %8.1f ms\n", scroll);
    std::printf("uncheck the last file  %8.1f ms\n", uncheck_one);
    std::printf("selections (%zu)    %8.1f ms\n", selections, choose);
    std::printf("peak memory            %8.1f MiB\n", vexmoor::bench::peak_rss_kib() / 1024.0);
    return 0;
}
