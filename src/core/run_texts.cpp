// The texts of a run's end and of a stop request.
#include "core/run_texts.h"

namespace vexmoor {
namespace {

std::string counts(const DoneEvent& done, std::string_view uploaded) {
    return std::string(uploaded) + " " + std::to_string(done.uploaded) + "; skipped " +
           std::to_string(done.skipped) + "; failed " + std::to_string(done.failed);
}

}  // namespace

std::string backup_counts_summary(const DoneEvent& done) {
    return counts(done, "uploaded");
}

std::string backup_complete_text(const DoneEvent& done) {
    return "Backup complete. " + counts(done, "Uploaded") + ".";
}

std::string backup_error_text(std::string_view message) {
    return "Backup error: " + std::string(message);
}

}  // namespace vexmoor
