// Putting waiting lines into an activity log view.
#include "app/activity_log.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <algorithm>

#include "app/qt_text.h"

namespace vexmoor {

void append_log_lines(QPlainTextEdit* log, std::vector<std::string>& pending) {
    if (pending.empty()) {
        return;
    }
    // A pass over the lines of thousands of files costs no more than one over a screenful.
    const std::size_t shown =
        std::min(pending.size(), static_cast<std::size_t>(MAX_ACTIVITY_LINES));
    std::string joined;
    for (auto line = pending.end() - static_cast<std::ptrdiff_t>(shown); line != pending.end();
         ++line) {
        if (!joined.empty()) {
            joined += '\n';
        }
        joined += *line;
    }
    pending.clear();
    // The view holds at most MAX_ACTIVITY_LINES blocks (one per line) and drops the oldest;
    // it is read-only to the user, which appending does not need to change.
    log->appendPlainText(qt_text(joined));
    QScrollBar* bar = log->verticalScrollBar();
    bar->setValue(bar->maximum());
}

}  // namespace vexmoor
