// The background settings of the window and the upload budget they steer.
#include "app/background_options.h"

#include "core/added_settings.h"
#include "engine/upload_budget.h"

namespace vexmoor {

// Keeps the loaded settings, applies the speed limit to one shared budget and writes the settings
// back into a record.
BackgroundOptions::BackgroundOptions(const BackupConfig& loaded)
    : notify_on_failure_(loaded.notify_on_failure),
      patterns_(loaded.exclusion_patterns),
      budget_(std::make_shared<UploadBudget>()) {
    // The setter checks the loaded limit and uses budget_, which must exist by then.
    set_upload_limit_mbps(loaded.upload_limit_mbps);
}

void BackgroundOptions::set_upload_limit_mbps(double mbps) {
    // A rejected limit is kept as 0.0, which copy_into then writes out.
    upload_limit_mbps_ = usable_upload_limit(mbps) ? mbps : 0.0;
    budget_->set_rate(upload_limit_bytes_per_second(upload_limit_mbps_));
}

void BackgroundOptions::copy_into(BackupConfig& config) const {
    config.notify_on_failure = notify_on_failure_;
    config.exclusion_patterns = patterns_;
    config.upload_limit_mbps = upload_limit_mbps_;
}

}  // namespace vexmoor
