// A BackupApp built with test seams on a configuration in a temporary folder, under a fake
// platform that answers as Windows would.
#pragma once

#include <QApplication>
#include <QTreeView>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/backup_app.h"
#include "app/source_list_model.h"
#include "core/backup_config.h"
#include "core/constants.h"
#include "gui/support/app_fakes.h"
#include "platform/platform.h"
#include "support/fake_platform.h"
#include "support/temp_dir.h"

namespace vexmoor::test {

// A record with these sources (the kept ones marked Keep) on a device called "PC".
inline BackupConfig config_with(std::vector<std::string> folders,
                                std::vector<std::string> kept = {}) {
    // Options not set here keep BackupConfig's defaults, so a test sets a schedule or tray option
    // on the result before writing it.
    BackupConfig config;
    config.device_name = "PC";
    config.folders = std::move(folders);
    config.scheduled_sources = std::move(kept);
    return config;
}

// The rows behind the window's source list, found by the list's name.
inline SourceListModel& source_model(BackupApp& app) {
    auto* list = app.findChild<QTreeView*>("folder_list");
    return *qobject_cast<SourceListModel*>(list->model());
}

class AppHarness {
  public:
    AppHarness() : override_(platform) {}
    // Members are destroyed in reverse order, so override_ would go before app. Resetting app here
    // lets the window's destructor still run under the fake platform.
    ~AppHarness() { app.reset(); }
    AppHarness(const AppHarness&) = delete;
    AppHarness& operator=(const AppHarness&) = delete;

    std::filesystem::path config_path() const { return dir / "config.json"; }

    void write_config(const BackupConfig& config) const { config.save(config_path()); }

    // The bytes of config.json, or "<missing>".
    std::string config_bytes() const {
        // Binary mode keeps line endings as they were written, so two results can be compared byte
        // for byte.
        std::ifstream in(config_path(), std::ios::binary);
        if (!in) {
            return "<missing>";
        }
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }

    // `net use` answers that `letter`: is the storage's WebDAV folder.
    void map_storage_drive(const std::string& letter) {
        // Cuts the host out of the URL in two steps: everything up to and including the double
        // slash goes, then everything from the first colon or slash on. A URL that ends with the
        // host is kept whole, since substr accepts npos as a length.
        std::string host(DEFAULT_STORAGE_URL);
        host = host.substr(host.find("//") + 2);
        host = host.substr(0, host.find_first_of(":/"));
        platform.script_command("net use", 0,
                                "OK           " + letter + ":        \\\\" + host +
                                    "@SSL\\dav  Web Client Network\r\n");
    }

    BackupConfig saved_config() const { return BackupConfig::load(config_path()); }

    BackupApp& make(bool start_minimized = false) {
        AppSeams seams;
        seams.environment.config_path = config_path();
        seams.environment.state_path = dir / "backup_state.sqlite3";
        seams.environment.storage_url = storage_url;
        seams.environment.ca_file = ca_file;
        seams.environment.update_url = update_url;
        seams.dialogs = dialogs;
        seams.clock = clock;
        seams.timers = timers;
        seams.launcher = launcher;
        if (real_launcher) {
            seams.launcher = nullptr;
        }
        seams.environment.asset_dirs = asset_dirs;
        seams.tray = tray;
        seams.restore_backend = restore_backend;
        lock_released = std::make_shared<bool>(false);
        seams.instance_lock = std::make_shared<FakeInstanceLock>(lock_released);
        app = std::make_unique<BackupApp>(start_minimized, std::move(seams));
        return *app;
    }

    // Signs in without a server, as the login page does after the server said yes.
    void sign_in(const std::string& user = "ann", const std::string& password = "pw") {
        // Needs make() first, as app is null until then.
        app->finish_login(user, password, true);
    }

    testing::TempDir dir;
    testing::FakePlatform platform;
    std::string storage_url = "https://127.0.0.1:9";
    std::string ca_file;
    std::string update_url = "https://127.0.0.1:9/s/updates";
    bool real_launcher = false;
    std::shared_ptr<ScriptedDialogs> dialogs = std::make_shared<ScriptedDialogs>();
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<ManualTimers> timers = std::make_shared<ManualTimers>();
    std::shared_ptr<ManualLauncher> launcher = std::make_shared<ManualLauncher>();
    std::shared_ptr<FakeTray> tray = std::make_shared<FakeTray>();
    std::vector<std::filesystem::path> asset_dirs;
    RestoreBackendFactory restore_backend;  // empty: the restore library's
    std::shared_ptr<bool> lock_released;
    std::unique_ptr<BackupApp> app;

  private:
    // Declared after platform, which must already exist when the constructor hands it over.
    ScopedPlatformOverride override_;
};

}  // namespace vexmoor::test
