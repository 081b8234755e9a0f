/*
 * Turns the start-with-Windows option into one registry change. With the option off the value is
 * deleted; with it on, the platform is asked for the running program's path, the command line is
 * built from it and the value is written. Off Windows the call reports success and stops there.
 */
#include "core/startup_entry.h"

#include <vector>

#include "platform/windows_command_line.h"

namespace vexmoor {

std::string startup_command(const std::string& executable, bool start_minimized) {
    // Program and flag stay separate arguments until they are joined, so quotes around a path with
    // blanks don't take in the flag.
    std::vector<std::string> args{executable};
    if (start_minimized) {
        args.emplace_back(START_MINIMIZED_ARGUMENT);
    }
    return windows_command_line(args);
}

std::string startup_error_text(const std::string& error) {
    return "Could not update Windows startup setting:\n" + error;
}

SystemOutcome sync_startup_entry(Platform& platform, bool start_with_windows,
                                  bool start_minimized) {
    if (!platform.is_windows()) {
        return SystemOutcome::success();
    }
    const std::string key(STARTUP_REG_PATH);
    const std::string name(STARTUP_REG_NAME);
    if (!start_with_windows) {
        return platform.registry_delete_value(RegistryRoot::current_user, key, name);
    }
    const std::string executable = platform.executable_path();
    // Checked before writing: without a path the value would hold a command with no program in it.
    if (executable.empty()) {
        return SystemOutcome::failure("The location of the running program is not known.");
    }
    return platform.registry_write_string(RegistryRoot::current_user, key, name,
                                          startup_command(executable, start_minimized));
}

}  // namespace vexmoor
