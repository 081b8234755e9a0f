// A scripted platform that answers as Windows would, so Windows branches run in tests on Linux.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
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
    RegistryResult registry_write_string(RegistryRoot root, const std::string& key,
                                         const std::string& name,
                                         const std::string& value) override;
    RegistryResult registry_write_dword(RegistryRoot root, const std::string& key,
                                        const std::string& name, std::uint32_t value) override;
    RegistryResult registry_delete_value(RegistryRoot root, const std::string& key,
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
    bool start_explorer(const std::string& path) override;
    bool open_url(const std::string& url) override;
    std::string host_name() override { return host; }
    std::string executable_path() override { return executable; }

    // Convenience: script `net use` (or any command line) to answer with this output.
    void script_command(const std::string& command_line, int exit_code, std::string stdout_text,
                        std::string stderr_text = {});

private:
    RegistryResult registry_refusal();
};

}  // namespace vexmoor::testing
