// The operating-system layer: every call that differs by system goes through this interface.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/console.h"
#include "platform/path_syntax.h"

namespace vexmoor {

enum class RegistryRoot { current_user, local_machine };

enum class MessageBoxKind { information, warning, error, question };

// Held for the life of the process; releasing it lets another copy start.
class InstanceLock {
  public:
    virtual ~InstanceLock() = default;
};

struct InstanceLockResult {
    std::unique_ptr<InstanceLock> lock;  // empty when the lock could not be made at all
    bool already_exists = false;         // another copy holds it
};

// What a call that starts a program or changes the system (the registry included) reports:
// done, or the system's own text of why not.
struct SystemOutcome {
    bool ok = false;
    std::string error;

    static SystemOutcome success() { return {true, {}}; }
    static SystemOutcome failure(std::string why) { return {false, std::move(why)}; }
    explicit operator bool() const { return ok; }
};

class Platform {
  public:
    virtual ~Platform() = default;

    virtual bool is_windows() const = 0;
    PathSyntax path_syntax() const {
        return is_windows() ? PathSyntax::windows : PathSyntax::posix;
    }

    // Runs a program hidden, no shell; see run_console_command in the core.
    virtual ConsoleResult run_console_command(const std::vector<std::string>& args,
                                              bool capture_output,
                                              std::optional<double> timeout_seconds) = 0;

    // Registry (Windows); elsewhere reads give no value and writes fail with a reason.
    virtual std::optional<std::string> registry_read_string(RegistryRoot root,
                                                            const std::string& key,
                                                            const std::string& name) = 0;
    virtual std::optional<std::uint32_t> registry_read_dword(RegistryRoot root,
                                                             const std::string& key,
                                                             const std::string& name) = 0;
    // Writes create the key when it is missing.
    virtual SystemOutcome registry_write_string(RegistryRoot root, const std::string& key,
                                                const std::string& name,
                                                const std::string& value) = 0;
    virtual SystemOutcome registry_write_dword(RegistryRoot root, const std::string& key,
                                               const std::string& name, std::uint32_t value) = 0;
    // Done when the value is gone afterwards (a missing value or key counts as deleted).
    virtual SystemOutcome registry_delete_value(RegistryRoot root, const std::string& key,
                                                const std::string& name) = 0;

    // Data protection for the current user (DPAPI); no value when it fails or is unavailable.
    virtual std::optional<std::vector<std::uint8_t>> protect_data(
        const std::vector<std::uint8_t>& plain) = 0;
    virtual std::optional<std::vector<std::uint8_t>> unprotect_data(
        const std::vector<std::uint8_t>& protected_bytes) = 0;

    // The per-session single-instance lock.
    virtual InstanceLockResult acquire_instance_lock(const std::string& name) = 0;

    // A message box shown before any window exists.
    virtual void show_message_box(const std::string& caption, const std::string& text,
                                  MessageBoxKind kind) = 0;

    virtual void enable_dpi_awareness() = 0;
    virtual bool is_user_admin() = 0;
    virtual bool drive_root_exists(const std::string& drive_letter) = 0;
    // Starts Explorer on a path without waiting for it.
    virtual SystemOutcome start_explorer(const std::string& path) = 0;
    // Opens an http or https address in the default browser; anything else is refused.
    virtual SystemOutcome open_url(const std::string& url) = 0;
    // Shows a local folder, given by its full path, in the file manager without waiting for it.
    virtual SystemOutcome open_folder(const std::string& path) = 0;
    // Maps a drive letter ("Z") to a network folder with these credentials, remembered for later
    // log-ons. The password goes straight to the system: no command line, no log.
    virtual SystemOutcome map_network_drive(const std::string& drive_letter,
                                            const std::string& remote_name,
                                            const std::string& user_name,
                                            const std::string& password) = 0;
    // Removes a drive letter's mapping, also from later log-ons, even with files open on it.
    virtual SystemOutcome cancel_network_drive(const std::string& drive_letter) = 0;
    virtual std::string host_name() = 0;

    // The running program's file as an absolute path with links and "." or ".." parts
    // resolved (UTF-8); empty when the system can't tell.
    virtual std::string executable_path() = 0;
};

// The platform of this process: the system's own unless a test put a fake in its place.
Platform& current_platform();

// Puts a platform in place of the system's for the life of this object (tests only).
class ScopedPlatformOverride {
  public:
    explicit ScopedPlatformOverride(Platform& platform);
    ~ScopedPlatformOverride();
    ScopedPlatformOverride(const ScopedPlatformOverride&) = delete;
    ScopedPlatformOverride& operator=(const ScopedPlatformOverride&) = delete;

  private:
    Platform* previous_;
};

}  // namespace vexmoor
