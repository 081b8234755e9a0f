// The platform on systems other than Windows: neutral answers, real console commands.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>

#include "platform/platform.h"
#include "platform/posix_console.h"
#include "platform/web_url.h"

// POSIX leaves this declaration to the program. Passing it on gives started programs this
// process's environment.
extern char** environ;

namespace vexmoor {
namespace {

// Nothing to hold: one copy per log-on session is a Windows rule.
class NeutralInstanceLock : public InstanceLock {};

// Starts a program without a shell and without waiting; a detached thread reaps it.
SystemOutcome start_detached(const std::vector<std::string>& args) {
    // args must not be empty: its first element is the program to run. The pointers refer to the
    // strings in args, which live until the call returns, and the null at the end marks the end of
    // the list.
    std::vector<char*> argv;
    for (const auto& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawnp returns the error number itself instead of setting errno.
    if (const int error =
            ::posix_spawnp(&pid, argv.front(), nullptr, nullptr, argv.data(), environ);
        error != 0) {
        return SystemOutcome::failure(args.front() + ": " + std::strerror(error));
    }
    // A finished child stays in the process table until someone waits for it. The pid is captured
    // by value because this function returns while the thread is still waiting.
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    // Success means only that the program was started; its exit status is read by the thread and
    // dropped.
    return SystemOutcome::success();
}

// The reason given by the calls for Explorer and network drives, which do nothing here.
constexpr const char* WINDOWS_ONLY = "Only available on Windows.";

// Holds no state. Calls without a counterpart here either fail with a reason or give a neutral
// answer, so callers need no system check of their own.
class PosixPlatform final : public Platform {
  public:
    bool is_windows() const override { return false; }

    ConsoleResult run_console_command(const std::vector<std::string>& args, bool capture_output,
                                      std::optional<double> timeout_seconds) override {
        return run_posix_console_command(args, capture_output, timeout_seconds);
    }

    // Gives the same answer as a missing value, so callers take their path for an unset setting.
    std::optional<std::string> registry_read_string(RegistryRoot, const std::string&,
                                                    const std::string&) override {
        return std::nullopt;
    }
    std::optional<std::uint32_t> registry_read_dword(RegistryRoot, const std::string&,
                                                     const std::string&) override {
        return std::nullopt;
    }
    SystemOutcome registry_write_string(RegistryRoot, const std::string&, const std::string&,
                                        const std::string&) override {
        return no_registry();
    }
    SystemOutcome registry_write_dword(RegistryRoot, const std::string&, const std::string&,
                                       std::uint32_t) override {
        return no_registry();
    }
    SystemOutcome registry_delete_value(RegistryRoot, const std::string&,
                                        const std::string&) override {
        return no_registry();
    }

    // No value instead of the plain bytes, so unprotected data can't pass for protected data.
    std::optional<std::vector<std::uint8_t>> protect_data(
        const std::vector<std::uint8_t>&) override {
        return std::nullopt;
    }
    std::optional<std::vector<std::uint8_t>> unprotect_data(
        const std::vector<std::uint8_t>&) override {
        return std::nullopt;
    }

    // Each call gets a lock and already_exists stays false, so every copy of the program believes
    // it is the first.
    InstanceLockResult acquire_instance_lock(const std::string&) override {
        InstanceLockResult result;
        result.lock = std::make_unique<NeutralInstanceLock>();
        return result;
    }

    // There is no window here: the text goes to standard error, the kind is dropped and the call
    // returns at once without waiting for an answer.
    void show_message_box(const std::string& caption, const std::string& text,
                          MessageBoxKind) override {
        std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
        std::fflush(stderr);
    }

    void enable_dpi_awareness() override {}
    bool is_user_admin() override { return false; }
    bool drive_root_exists(const std::string&) override { return false; }
    SystemOutcome start_explorer(const std::string&) override {
        return SystemOutcome::failure(WINDOWS_ONLY);
    }

    SystemOutcome open_url(const std::string& url) override {
        if (!is_openable_web_url(url))
            return SystemOutcome::failure("Not a web address: " + url);
        return start_detached({"xdg-open", url});
    }

    SystemOutcome open_folder(const std::string& path) override {
        // Only a full path of a folder that exists: xdg-open takes nothing that starts with "/"
        // for an option or an address.
        std::error_code ec;
        // The overload with ec reports a failed look as "not a folder" instead of throwing. A link
        // to a folder passes because is_directory follows links.
        if (path.empty() || path.front() != '/' || !std::filesystem::is_directory(path, ec))
            return SystemOutcome::failure("Not a folder: " + path);
        return start_detached({"xdg-open", path});
    }

    SystemOutcome map_network_drive(const std::string&, const std::string&, const std::string&,
                                    const std::string&) override {
        return SystemOutcome::failure(WINDOWS_ONLY);
    }
    SystemOutcome cancel_network_drive(const std::string&) override {
        return SystemOutcome::failure(WINDOWS_ONLY);
    }

    std::string host_name() override {
        // gethostname need not end a cut-off name with a zero. The array starts as zeros and the
        // last byte is held back, so up to 255 characters are always terminated.
        char name[256] = {};
        if (::gethostname(name, sizeof name - 1) != 0)
            return {};
        return name;
    }

    // Linux names the running program's file in /proc, links already resolved.
    std::string executable_path() override {
        std::error_code error;
        const std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
        // Where /proc is missing or can't be read the path is empty, the interface's answer for
        // "can't tell".
        if (error)
            return {};
        return path.string();
    }

  private:
    // Shared by the registry calls that change something; reads report no value instead.
    static SystemOutcome no_registry() {
        return SystemOutcome::failure("This system has no registry.");
    }
};

}  // namespace

// Built on the first call and kept until the process ends, so the returned reference stays valid.
// current_platform comes here whenever no override is set.
Platform& system_platform() {
    static PosixPlatform platform;
    return platform;
}

}  // namespace vexmoor
