// The terminal side of a command-line run: log lines and notices around the progress line.
#include "cli/run_screen.h"

#include <utility>

#include "platform/program_text.h"

namespace vexmoor::cli {

// Keeps ordinary lines and the progress line from running into each other when both streams show
// on one terminal. Log lines and notices clear the progress line, print with a flush and draw it
// again, in that order; the final line leaves out the redraw, so the prompt follows clean output.
RunScreen::RunScreen(const SessionOutput& output, LineFilter shown)
    : output_(output), shown_(std::move(shown)), progress_(output.notices, output.show_progress) {}

void RunScreen::log(const std::string& line) {
    progress_.clear();
    print(output_.log, line);
    progress_.redraw();
}

void RunScreen::notice(const std::string& line) {
    progress_.clear();
    print(output_.notices, line);
    progress_.redraw();
}

void RunScreen::final_line(const std::string& line) {
    progress_.clear();
    print(output_.log, line);
}

void RunScreen::overall(const OverallEvent& event) {
    progress_.overall(event);
}

void RunScreen::file(FileEvent event) {
    // The event is taken by value, so the filtered name replaces the one in this copy and the
    // sender's event keeps its own.
    if (shown_) {
        event.name = shown_(event.name);
    }
    progress_.file(event);
}

void RunScreen::print(std::FILE* stream, const std::string& line) {
    write_text(stream, (shown_ ? shown_(line) : line) + "\n");
    std::fflush(stream);
}

}  // namespace vexmoor::cli
