// The activity logs of the window and the restore dialog: how many lines they keep and how
// waiting lines go in.
#pragma once

#include <string>
#include <vector>

class QPlainTextEdit;

namespace vexmoor {

// An activity log view holds at most this many lines and drops the oldest.
inline constexpr int MAX_ACTIVITY_LINES = 1200;

// Appends the waiting lines to `log` in one go, empties `pending` and scrolls to the end. Lines
// the view would drop at once are not put in: it shows the same last lines either way.
void append_log_lines(QPlainTextEdit* log, std::vector<std::string>& pending);

}  // namespace vexmoor
