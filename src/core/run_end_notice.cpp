// The tray notice of a run's end: the decision and the text.
#include "core/run_end_notice.h"

#include "core/run_texts.h"
#include "core/text_rules.h"

namespace vexmoor {

std::optional<RunEndNotice> run_end_notice(const RunEndFacts& facts) {
    if (facts.leaving) {
        return std::nullopt;
    }
    const bool failed = !facts.done || facts.done->failed > 0;
    if (failed) {
        if (!facts.notify_on_failure || !(facts.started_by_schedule || facts.window_hidden)) {
            return std::nullopt;
        }
    } else if (!facts.window_hidden) {
        return std::nullopt;
    }
    RunEndNotice notice;
    notice.failure = failed;
    if (facts.done) {
        notice.text = backup_complete_text(*facts.done);
    } else {
        notice.text = backup_error_text(compact_error_text(facts.error));
    }
    if (failed && notice.text == facts.last_failure_told) {
        return std::nullopt;
    }
    return notice;
}

}  // namespace vexmoor
