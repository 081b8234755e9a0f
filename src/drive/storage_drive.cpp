// The storage's WebDAV folder as a Windows drive: the operations that ask or change the system.
#include "drive/storage_drive.h"

#include <algorithm>
#include <filesystem>
#include <future>
#include <thread>

#include "core/console_command.h"
#include "core/network_drives.h"
#include "core/text_rules.h"
#include "http/http_session.h"
#include "platform/background_thread.h"
#include "platform/file_system.h"
#include "platform/platform.h"

namespace vexmoor {
namespace {

// Carries out the drive operations by joining the text rules to console commands, the registry,
// the HTTP probe and the platform's mapping calls. The network drive inventory is read through a
// shared cache, and the methods that add or cancel a mapping clear it afterwards, so the next read
// sees the change. A new mapping is created first, then verified by letter, then labelled.
// Time-outs in the subst and mapping steps surface as DriveMappingError, while the probe and the
// browse test turn them into an ordinary answer.
bool on_windows() {
    return current_platform().is_windows();
}

}  // namespace

// Only empty members are filled, so a caller can put in its own clock, sleep or folders and keep
// the rest real. Passing in a cache lets several StorageDrive objects share one inventory; without
// it each gets its own.
StorageDriveContext with_system_defaults(StorageDriveContext context) {
    if (!context.cache)
        context.cache = std::make_shared<NetworkDriveCache>();
    if (!context.monotonic_seconds) {
        context.monotonic_seconds = [] {
            return std::chrono::duration<double>(
                       std::chrono::steady_clock::now().time_since_epoch())
                .count();
        };
    }
    if (!context.sleep)
        context.sleep = [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); };
    if (!context.profile_folder) {
        // Without USERPROFILE, the folder the system names for the user (on Windows never a HOME
        // that a POSIX-style shell left in the environment).
        context.profile_folder = [] {
            if (auto profile = environment_text("USERPROFILE"))
                return *profile;
            return path_to_utf8(home_folder());
        };
    }
    if (!context.working_folder) {
        context.working_folder = [] {
            // The overload with an error code gives an empty path on failure instead of raising an
            // exception.
            std::error_code error;
            return std::filesystem::current_path(error).string();
        };
    }
    return context;
}

// The defaults are filled in here once, so the other methods call the clock, sleep and folder
// functions without testing them for empty.
StorageDrive::StorageDrive(StorageDriveContext context)
    : context_(with_system_defaults(std::move(context))) {}

std::string StorageDrive::webdav_mount_url() const {
    // The namespace has to be spelled out: the member of the same name would otherwise hide the
    // free function.
    return vexmoor::webdav_mount_url(context_.storage_url);
}

SubstTable StorageDrive::get_subst_mappings() {
    if (!on_windows())
        return {};
    try {
        const ConsoleResult result =
            run_console_command({"cmd", "/c", "subst"}, true, DRIVE_COMMAND_TIMEOUT_SECONDS);
        return parse_subst_output(result.stdout_text);
    } catch (const ConsoleTimeoutError&) {
        throw DriveMappingError("Timed out while reading the subst drive mappings.");
    }
}

// Takes "Z", "Z:" or "Z:\" and hands subst the form "Z:". The command's exit code is not looked
// at; only a time-out is reported.
void StorageDrive::remove_subst_mapping(const std::string& letter) {
    if (!on_windows())
        return;
    const std::string drive = drive_letter_of(letter) + ":";
    try {
        run_console_command({"cmd", "/c", "subst", drive, "/d"}, true,
                            DRIVE_COMMAND_TIMEOUT_SECONDS);
    } catch (const ConsoleTimeoutError&) {
        throw DriveMappingError("Timed out while removing the subst mapping of " + drive);
    }
}

// Both folders are normalized against the same working folder, so differences in case, slashes or
// ".." do not hide a match. Mappings to other folders are left alone. A time-out on one letter
// raises and leaves the remaining ones unvisited.
void StorageDrive::cleanup_legacy_subst_mappings() {
    const std::string working = context_.working_folder();
    const std::string legacy =
        normalized_windows_path(legacy_drive_folder(context_.profile_folder()), working);
    for (const auto& [letter, folder] : get_subst_mappings()) {
        if (normalized_windows_path(folder, working) == legacy)
            remove_subst_mapping(letter);
    }
}

// The inventory is returned by value, so a caller may go on using its copy after a mapping change
// has cleared the cache.
NetworkDriveInventory StorageDrive::network_drive_mappings() {
    return context_.cache->get(context_.monotonic_seconds(),
                               [] { return windows_network_drive_mappings(); });
}

void StorageDrive::forget_network_drive_mappings() {
    context_.cache->clear();
}

void StorageDrive::remove_network_mapping(const std::string& letter) {
    if (!on_windows())
        return;
    // The result does not matter: a letter that was not mapped is as good as removed.
    (void)current_platform().cancel_network_drive(drive_letter_of(letter));
    forget_network_drive_mappings();
}

std::vector<std::string> StorageDrive::existing_webdav_mapping_letters(
    const std::string& mount_url) {
    std::vector<std::string> letters;
    for (const auto& [letter, remote] : network_drive_mappings()) {
        if (provider_matches_webdav_url(remote, mount_url))
            letters.push_back(letter);
    }
    // Callers rely on this order: current_webdav_drive_letter takes the first entry as the lowest
    // letter.
    std::sort(letters.begin(), letters.end());
    return letters;
}

std::string StorageDrive::current_webdav_drive_letter() {
    if (!on_windows())
        return {};
    const auto letters = existing_webdav_mapping_letters(webdav_mount_url());
    return letters.empty() ? std::string() : letters.front();
}

// The matching letters are gathered before the first removal, so clearing the cache on each
// removal does not disturb the loop.
void StorageDrive::cleanup_existing_webdav_mappings(const std::string& mount_url) {
    for (const auto& letter : existing_webdav_mapping_letters(mount_url))
        remove_network_mapping(letter);
}

// Writes the label in two places, under the drive letter and under the share's names. The empty
// value name is the key's default value. The first write that fails ends the work without an
// error, since the mapping is usable without its label.
void StorageDrive::apply_drive_label(const std::string& letter, const std::string& mount_url) {
    if (!on_windows())
        return;
    Platform& platform = current_platform();
    const std::string label(DRIVE_LABEL);
    if (!platform.registry_write_string(RegistryRoot::current_user,
                                        drive_icon_label_key(drive_letter_of(letter)), "", label)) {
        return;
    }
    for (const auto& name : webdav_mountpoint_registry_names(mount_url)) {
        if (!platform.registry_write_string(RegistryRoot::current_user, mountpoint_label_key(name),
                                            "_LabelFromReg", label)) {
            return;
        }
    }
}

std::vector<std::string> StorageDrive::available_drive_letters() {
    if (!on_windows())
        return {};
    return free_drive_letters(
        get_subst_mappings(), network_drive_mappings(),
        [](const std::string& letter) { return current_platform().drive_root_exists(letter); });
}

// The request carries no sign-in, which is why the classification also accepts 401 and 403 as
// answers. A failed connection, a time-out or another exception means undecided, not unsupported.
WebDavSupport StorageDrive::storage_supports_webdav(const std::string& mount_url) {
    try {
        HttpSessionOptions options;
        options.ca_file = context_.ca_file;
        HttpSession session(options);
        HttpCallOptions call;
        call.timeouts = HttpTimeouts{context_.probe_connect, context_.probe_read};
        call.max_body_bytes = 64 * 1024;
        // Caps the whole call at the sum of both limits, 5 + 15 = 20 seconds by default, so a
        // server that trickles its reply cannot stretch it.
        call.deadline = context_.probe_connect + context_.probe_read;
        const HttpResponse response = session.options(mount_url, call);
        return classify_webdav_probe(response.status, response.headers.combined("Allow"),
                                     response.headers.combined("DAV"));
    } catch (const std::exception&) {
        return WebDavSupport::undecided;
    }
}

void StorageDrive::create_webdav_mapping(const std::string& letter, const std::string& mount_url,
                                         const std::string& username, const std::string& password) {
    // The system call has no time-out of its own: it runs on a thread of its own that is left
    // behind if it hangs, and the mapping step reports the time-out.
    const std::string drive = drive_letter_of(letter);
    // The thread may outlive this method, so the task is held by a shared pointer and captures
    // copies of the texts, not the caller's references. The shared pointer also keeps the thread's
    // lambda copyable, which a packaged_task by itself is not.
    auto task = std::make_shared<std::packaged_task<SystemOutcome()>>(
        [drive, remote = webdav_remote_name(mount_url), username, password] {
            // An exception becomes a failed outcome here, so it reaches the caller as
            // DriveMappingError like a refusal by the system.
            try {
                return current_platform().map_network_drive(drive, remote, username, password);
            } catch (const std::exception& error) {
                return SystemOutcome::failure(error.what());
            }
        });
    std::future<SystemOutcome> pending = task->get_future();
    start_background_thread([task] { (*task)(); });
    const auto limit = std::chrono::duration<double>(context_.mapping_timeout_seconds);
    // Leaving here does not wait for the thread, because a future from a packaged_task does not
    // block when destroyed. The call may therefore still make the mapping after the time-out has
    // been reported, and the cache is cleared on this path too.
    if (pending.wait_for(limit) != std::future_status::ready) {
        forget_network_drive_mappings();
        throw DriveMappingError("Timed out while mapping " + drive + ": to Vexmoor Storage.");
    }
    const SystemOutcome outcome = pending.get();
    forget_network_drive_mappings();
    if (!outcome) {
        const std::string text = trim_text(outcome.error);
        throw DriveMappingError(text.empty() ? "Windows could not map the drive." : text);
    }
}

bool StorageDrive::verify_webdav_mapping(const std::string& letter, const std::string& mount_url,
                                         int attempts) {
    Platform& platform = current_platform();
    for (int attempt = 0; attempt < attempts; ++attempt) {
        const NetworkDriveInventory inventory = network_drive_mappings();
        const auto found = inventory.find(drive_letter_of(letter));
        const std::string remote = found == inventory.end() ? std::string() : found->second;
        // The directory listing comes last because it starts a process and may wait ten seconds. A
        // letter absent from the inventory passes on the root and the listing alone, but one
        // listed with another remote fails.
        if (platform.drive_root_exists(letter) &&
            (remote.empty() || provider_matches_webdav_url(remote, mount_url)) &&
            can_browse_drive(letter)) {
            return true;
        }
        if (attempt + 1 < attempts)
            context_.sleep(std::chrono::milliseconds(DRIVE_VERIFY_PAUSE_MS));
    }
    return false;
}

// Lists the root in a separate process, so a share that hangs costs the listing limit and counts
// as not browsable. An existing root alone does not show that its contents can be read.
bool StorageDrive::can_browse_drive(const std::string& letter) {
    if (!on_windows())
        return false;
    try {
        return run_console_command({"cmd", "/c", "dir", drive_letter_of(letter) + ":\\"}, true,
                                   DRIVE_LISTING_TIMEOUT_SECONDS)
                   .exit_code == 0;
    } catch (const ConsoleTimeoutError&) {
        return false;
    }
}

// With this policy set, Windows shares mapped drives between a user's elevated and ordinary
// sessions. A missing value or one other than 1 counts as off; off Windows the answer is true, so
// nothing there appears to need the setting.
bool StorageDrive::linked_connections_enabled() {
    if (!on_windows())
        return true;
    const auto value = current_platform().registry_read_dword(
        RegistryRoot::local_machine, std::string(LINKED_CONNECTIONS_KEY),
        std::string(LINKED_CONNECTIONS_VALUE));
    return value && *value == 1;
}

}  // namespace vexmoor
