// The settings of a program that mostly runs unseen: failure notices, the user's exclusion
// patterns and the upload speed limit, with the one upload budget every run draws on and the last
// failure the tray told. The window owns one; its record is read into every BackupConfig the
// window makes.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/backup_config.h"

namespace vexmoor {

class UploadBudget;

class BackgroundOptions {
  public:
    explicit BackgroundOptions(const BackupConfig& loaded);

    [[nodiscard]] bool notify_on_failure() const { return notify_on_failure_; }
    void set_notify_on_failure(bool on) { notify_on_failure_ = on; }

    [[nodiscard]] const std::vector<std::string>& exclusion_patterns() const { return patterns_; }
    void set_exclusion_patterns(std::vector<std::string> patterns) {
        patterns_ = std::move(patterns);
    }

    [[nodiscard]] double upload_limit_mbps() const { return upload_limit_mbps_; }
    // Takes effect at once, also for a run under way (its senders read the budget's rate).
    void set_upload_limit_mbps(double mbps);

    // Shared with every run; it outlives the window while a run holds it.
    [[nodiscard]] const std::shared_ptr<UploadBudget>& upload_budget() const { return budget_; }

    // The text of the last failure the tray told since the last clean run; empty: none.
    [[nodiscard]] const std::string& last_failure_told() const { return last_failure_told_; }
    void set_last_failure_told(std::string text) { last_failure_told_ = std::move(text); }

    // Writes these settings into a record read from the window.
    void copy_into(BackupConfig& config) const;

  private:
    bool notify_on_failure_ = true;
    std::vector<std::string> patterns_;
    double upload_limit_mbps_ = 0.0;
    std::shared_ptr<UploadBudget> budget_;
    std::string last_failure_told_;
};

}  // namespace vexmoor
