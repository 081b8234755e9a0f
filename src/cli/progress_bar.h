// The one-line progress display that vexmoor-backup keeps on a terminal's standard error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/worker_events.h"

namespace vexmoor::cli {

struct ProgressState {
    OverallEvent overall;
    FileEvent file;
    bool has_file = false;
};

// "[#####-----]  50% Processed 1.0 MB / 2.0 MB | name 512.0 KB / 1.0 MB", cut to `width`
// characters. While the sources are scanned (total 0) only the label shows.
std::string render_progress_line(const ProgressState& state, std::size_t width);

// Draws the line on a stream that is a terminal; does nothing when disabled. Log lines go to
// another stream, so the line is cleared before each of them and drawn again after.
class ProgressBar {
  public:
    ProgressBar(std::FILE* stream, bool enabled);

    void overall(const OverallEvent& event);
    void file(const FileEvent& event);
    void clear();
    void redraw();

    [[nodiscard]] bool enabled() const { return enabled_; }

  private:
    std::size_t width() const;

    std::FILE* stream_;
    bool enabled_;
    bool shown_ = false;
    ProgressState state_;
};

}  // namespace vexmoor::cli
