// A scripted platform that answers as Windows would, so Windows branches run in tests on Linux.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "platform/platform.h"

namespace vexmoor::testing {

class FakePlatform : public Platform {
  public:
    // A scripted answer to one command line: a result, a time-out, or a start failure.
    struct ConsoleScript {
        ConsoleResult result;
        bool times_out = false;
        bool cannot_start = false;
    };
    struct MessageBoxRecord {
        std::string caption;
        std::string text;
        MessageBoxKind kind;
    };

    bool windows = true;
    bool admin = false;
    std::string host = "DESK-01";
    bool protection_fails = false;
    bool registry_writes_fail = false;
    std::string registry_error = "Access is denied.";  // the reason a refused change gives
    int registry_changes = 0;                          // writes and deletes asked for
    std::string executable = "C:\\Program Files\\Vexmoor Drive\\vexmoor-drive.exe";

    // Command lines are matched exactly, joined by single blanks ("net use").
    std::map<std::string, ConsoleScript> console_scripts;
    // Answers given one after another before console_scripts is asked (the last one repeats).
    std::map<std::string, std::vector<ConsoleScript>> console_sequences;
    std::vector<std::vector<std::string>> console_calls;
    std::vector<std::optional<double>> console_timeouts;

    // (root, key, name) -> value; keys are compared without regard to ASCII case, as Windows does.
    std::map<std::tuple<RegistryRoot, std::string, std::string>, std::string> registry_strings;
    std::map<std::tuple<RegistryRoot, std::string, std::string>, std::uint32_t> registry_dwords;

    std::set<std::string> instance_locks;
    std::set<std::string> existing_drive_roots;  // upper-case letters, "C"
    std::vector<MessageBoxRecord> message_boxes;
    std::vector<std::string> opened_urls;
    std::vector<std::string> explorer_paths;
    std::vector<std::string> opened_folders;
    std::string explorer_error;  // non-empty: starting Explorer fails with this text
    std::string open_url_error;  // non-empty: opening an address fails with this text

    // Drive mappings asked for, without the password: the fake never keeps one.
    struct DriveMapping {
        std::string letter;
        std::string remote_name;
        std::string user_name;
    };
    std::vector<DriveMapping> mapped_drives;
    std::map<std::string, std::string> map_errors;  // letter -> failure text
    std::vector<std::string> cancelled_drives;
    // Called after each successful mapping (tests use it to make the drive appear).
    std::function<void(const DriveMapping&)> on_mapped;
    int dpi_awareness_calls = 0;
    int protect_calls = 0;
    int unprotect_calls = 0;

    bool is_windows() const override { return windows; }
    ConsoleResult run_console_command(const std::vector<std::string>& args, bool capture_output,
                                      std::optional<double> timeout_seconds) override;
    std::optional<std::string> registry_read_string(RegistryRoot root, const std::string& key,
                                                    const std::string& name) override;
    std::optional<std::uint32_t> registry_read_dword(RegistryRoot root, const std::string& key,
                                                     const std::string& name) override;
    SystemOutcome registry_write_string(RegistryRoot root, const std::string& key,
                                        const std::string& name, const std::string& value) override;
    SystemOutcome registry_write_dword(RegistryRoot root, const std::string& key,
                                       const std::string& name, std::uint32_t value) override;
    SystemOutcome registry_delete_value(RegistryRoot root, const std::string& key,
                                        const std::string& name) override;
    std::optional<std::vector<std::uint8_t>> protect_data(
        const std::vector<std::uint8_t>& plain) override;
    std::optional<std::vector<std::uint8_t>> unprotect_data(
        const std::vector<std::uint8_t>& protected_bytes) override;
    InstanceLockResult acquire_instance_lock(const std::string& name) override;
    void show_message_box(const std::string& caption, const std::string& text,
                          MessageBoxKind kind) override;
    void enable_dpi_awareness() override { ++dpi_awareness_calls; }
    bool is_user_admin() override { return admin; }
    bool drive_root_exists(const std::string& drive_letter) override;
    SystemOutcome start_explorer(const std::string& path) override;
    SystemOutcome open_url(const std::string& url) override;
    SystemOutcome open_folder(const std::string& path) override;
    SystemOutcome map_network_drive(const std::string& drive_letter, const std::string& remote_name,
                                    const std::string& user_name,
                                    const std::string& password) override;
    SystemOutcome cancel_network_drive(const std::string& drive_letter) override;
    std::string host_name() override { return host; }
    std::string executable_path() override { return executable; }

    // Convenience: script `net use` (or any command line) to answer with this output.
    void script_command(const std::string& command_line, int exit_code, std::string stdout_text,
                        std::string stderr_text = {});

    // The command lines run so far, each joined by single blanks.
    [[nodiscard]] std::vector<std::string> command_lines() const;

    // The window may call the platform from its worker threads; the fake keeps its records
    // consistent under this lock (tests read them once the workers are done).
    mutable std::recursive_mutex mutex;

  private:
    SystemOutcome registry_refusal();
};

}  // namespace vexmoor::testing
