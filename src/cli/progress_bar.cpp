// The one-line progress display that vexmoor-backup keeps on a terminal's standard error.
#include "cli/progress_bar.h"

#include <algorithm>
#include <filesystem>

#include "cli/terminal.h"
#include "core/text_rules.h"
#include "platform/file_system.h"
#include "platform/program_text.h"

namespace vexmoor::cli {

namespace {

// Turns progress events into one line of text and redraws it in place on a stream. The two event
// methods store the newest event in shared state and ask for a redraw, which renders that state,
// cuts it to the terminal's width and writes it over the old line. Clearing wipes the line but
// keeps the state, so a later redraw brings it back.
constexpr std::size_t BAR_CELLS = 20;

// Cuts UTF-8 text to at most `limit` characters without splitting a character.
std::string cut_to_characters(const std::string& text, std::size_t limit) {
    std::size_t characters = 0;
    for (std::size_t index = 0; index < text.size(); ++index) {
        const auto byte = static_cast<unsigned char>(text[index]);
        // Bytes of the form 10xxxxxx continue a character, so the cut falls just before the byte
        // that would start one too many: "aéb" with limit 2 is cut at index 3 and keeps both bytes
        // of the é.
        if ((byte & 0xC0U) != 0x80U) {
            if (characters == limit) {
                return text.substr(0, index);
            }
            ++characters;
        }
    }
    return text;
}

}  // namespace

std::string render_progress_line(const ProgressState& state, std::size_t width) {
    std::string line;
    const OverallEvent& overall = state.overall;
    if (overall.total > 0) {
        // Without the clamp a current value above the total would make filled exceed BAR_CELLS,
        // and the unsigned BAR_CELLS - filled would wrap round to a huge length.
        const double fraction = std::clamp(
            static_cast<double>(overall.current) / static_cast<double>(overall.total), 0.0, 1.0);
        const auto filled = static_cast<std::size_t>(fraction * BAR_CELLS);
        const int percent = static_cast<int>(fraction * 100.0);
        std::string percent_text = std::to_string(percent) + "%";
        // Pads to four characters, the width of "100%", so the label does not shift: "7%" gets two
        // spaces.
        percent_text.insert(0, 4 - std::min<std::size_t>(4, percent_text.size()), ' ');
        line = "[" + std::string(filled, '#') + std::string(BAR_CELLS - filled, '-') + "] " +
               percent_text + " ";
    }
    line += overall.label;
    if (state.has_file && overall.total > 0) {
        line += " | " + path_to_utf8(utf8_to_path(state.file.name).filename()) + " " +
                format_bytes(state.file.current) + " / " + format_bytes(state.file.total);
    }
    return cut_to_characters(line, width);
}

ProgressBar::ProgressBar(std::FILE* stream, bool enabled) : stream_(stream), enabled_(enabled) {}

void ProgressBar::overall(const OverallEvent& event) {
    state_.overall = event;
    redraw();
}

void ProgressBar::file(const FileEvent& event) {
    state_.file = event;
    state_.has_file = true;
    redraw();
}

void ProgressBar::clear() {
    if (!enabled_ || !shown_) {
        return;
    }
    std::fputs("\r\033[K", stream_);
    std::fflush(stream_);
    shown_ = false;
}

void ProgressBar::redraw() {
    // The events are stored even when disabled; here a state with neither label nor file draws
    // nothing.
    if (!enabled_ || (state_.overall.label.empty() && !state_.has_file)) {
        return;
    }
    const std::string line = render_progress_line(state_, width());
    write_text(stream_, "\r\033[K" + line);
    std::fflush(stream_);
    shown_ = true;
}

std::size_t ProgressBar::width() const {
    if (const auto columns = terminal_columns(stream_); columns && *columns > 1) {
        return *columns - 1;  // the last column would wrap
    }
    return 79;
}

}  // namespace vexmoor::cli
