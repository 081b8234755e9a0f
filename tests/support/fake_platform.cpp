// The scripted fake platform.
#include "support/fake_platform.h"

#include <algorithm>
#include <cctype>
#include <system_error>

namespace vexmoor::testing {
namespace {

// Answers platform calls from flags and tables that a test fills in beforehand, and records the
// requests so the test can check them afterwards. Console commands are looked up by their joined
// command line, registry values by root and lower-cased key and name. The console, registry,
// drive, message box and opening calls hold one recursive mutex while they use this shared state.
// With the windows flag off, registry reads find nothing, and registry changes, data protection,
// Explorer and drive mapping are refused.
std::string join_command_line(const std::vector<std::string>& args) {
    std::string line;
    for (const auto& arg : args) {
        if (!line.empty())
            line += ' ';
        // Nothing is quoted, so {"net", "use"} and {"net use"} both become "net use" and share one
        // script.
        line += arg;
    }
    return line;
}

std::string lower_ascii(std::string text) {
    // The lambda takes an unsigned char because std::tolower is undefined for negative values,
    // which bytes above 127 would be where char is signed.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Builds the map key for every registry read, write and delete. A test that fills the registry
// maps directly must use lower-case keys and names, or the look-ups will miss them.
std::tuple<RegistryRoot, std::string, std::string> registry_slot(RegistryRoot root,
                                                                 const std::string& key,
                                                                 const std::string& name) {
    return {root, lower_ascii(key), lower_ascii(name)};
}

// The fake's "protection" is reversible but not the identity, and marks its output so that
// bytes it did not make fail to unprotect, as another user's or PC's would.
constexpr std::uint8_t PROTECTION_MARK = 0xD7;
// XOR with the same byte undoes itself: 0x41 becomes 0x1B when protected and 0x41 again when
// unprotected.
constexpr std::uint8_t PROTECTION_KEY = 0x5A;

}  // namespace

// Records the call before choosing its answer, so commands that fail to start or time out are in
// console_calls too. The two record lists grow together: entry i of console_timeouts belongs to
// entry i of console_calls.
ConsoleResult FakePlatform::run_console_command(const std::vector<std::string>& args, bool,
                                                std::optional<double> timeout_seconds) {
    std::lock_guard lock(mutex);
    console_calls.push_back(args);
    console_timeouts.push_back(timeout_seconds);
    const std::string line = join_command_line(args);
    if (auto sequence = console_sequences.find(line);
        sequence != console_sequences.end() && !sequence->second.empty()) {
        // Copied, because the erase below would destroy the front element.
        ConsoleScript next = sequence->second.front();
        // The last answer stays in place: a sequence of A and B answers A, B, B and so on.
        if (sequence->second.size() > 1)
            sequence->second.erase(sequence->second.begin());
        // Storing the step as the current script lets the look-up below serve both kinds of
        // scripting. It replaces a script set earlier for the same line.
        console_scripts[line] = next;
    }
    const auto found = console_scripts.find(line);
    // A command without a script fails just like one marked cannot_start, so a test notices an
    // unexpected command. This check comes first, so cannot_start wins over times_out.
    if (found == console_scripts.end() || found->second.cannot_start) {
        throw std::system_error(std::make_error_code(std::errc::no_such_file_or_directory),
                                "cannot start " + (args.empty() ? std::string() : args.front()));
    }
    // No time passes here; the time-out is thrown at once, whatever limit the caller gave.
    if (found->second.times_out) {
        throw ConsoleTimeoutError("timed out: " + args.front());
    }
    return found->second.result;
}

// Replaces an earlier script for this line and clears its time-out and start-failure flags. A
// non-empty sequence for the same line still takes precedence.
void FakePlatform::script_command(const std::string& command_line, int exit_code,
                                  std::string stdout_text, std::string stderr_text) {
    ConsoleScript script;
    script.result = ConsoleResult{exit_code, std::move(stdout_text), std::move(stderr_text)};
    console_scripts[command_line] = std::move(script);
}

std::optional<std::string> FakePlatform::registry_read_string(RegistryRoot root,
                                                              const std::string& key,
                                                              const std::string& name) {
    std::lock_guard lock(mutex);
    if (!windows)
        return std::nullopt;
    // Only the string table is searched, so a value written as a DWORD reads as absent here.
    const auto found = registry_strings.find(registry_slot(root, key, name));
    if (found == registry_strings.end())
        return std::nullopt;
    return found->second;
}

std::optional<std::uint32_t> FakePlatform::registry_read_dword(RegistryRoot root,
                                                               const std::string& key,
                                                               const std::string& name) {
    std::lock_guard lock(mutex);
    if (!windows)
        return std::nullopt;
    const auto found = registry_dwords.find(registry_slot(root, key, name));
    if (found == registry_dwords.end())
        return std::nullopt;
    return found->second;
}

// The common gate for writes and deletes. It counts the request before deciding, so refused
// changes are included in registry_changes; the missing registry is reported ahead of a scripted
// write failure.
SystemOutcome FakePlatform::registry_refusal() {
    // Callers hold the lock.
    ++registry_changes;
    if (!windows)
        return SystemOutcome::failure("This system has no registry.");
    if (registry_writes_fail)
        return SystemOutcome::failure(registry_error);
    return SystemOutcome::success();
}

SystemOutcome FakePlatform::registry_write_string(RegistryRoot root, const std::string& key,
                                                  const std::string& name,
                                                  const std::string& value) {
    std::lock_guard lock(mutex);
    SystemOutcome result = registry_refusal();
    if (result)
        registry_strings[registry_slot(root, key, name)] = value;
    return result;
}

SystemOutcome FakePlatform::registry_write_dword(RegistryRoot root, const std::string& key,
                                                 const std::string& name, std::uint32_t value) {
    std::lock_guard lock(mutex);
    SystemOutcome result = registry_refusal();
    if (result)
        registry_dwords[registry_slot(root, key, name)] = value;
    return result;
}

SystemOutcome FakePlatform::registry_delete_value(RegistryRoot root, const std::string& key,
                                                  const std::string& name) {
    std::lock_guard lock(mutex);
    SystemOutcome result = registry_refusal();
    if (result) {
        // A delete does not say which type the value has, so both tables are cleared. Deleting a
        // value that does not exist also succeeds.
        registry_strings.erase(registry_slot(root, key, name));
        registry_dwords.erase(registry_slot(root, key, name));
    }
    return result;
}

// The result is one byte longer than the input, so even empty data gives a non-empty result that
// unprotect_data can recognise. The counter also includes refused calls.
std::optional<std::vector<std::uint8_t>> FakePlatform::protect_data(
    const std::vector<std::uint8_t>& plain) {
    ++protect_calls;
    if (!windows || protection_fails)
        return std::nullopt;
    std::vector<std::uint8_t> out;
    out.reserve(plain.size() + 1);
    out.push_back(PROTECTION_MARK);
    for (const auto byte : plain)
        out.push_back(static_cast<std::uint8_t>(byte ^ PROTECTION_KEY));
    return out;
}

std::optional<std::vector<std::uint8_t>> FakePlatform::unprotect_data(
    const std::vector<std::uint8_t>& protected_bytes) {
    ++unprotect_calls;
    if (!windows || protection_fails)
        return std::nullopt;
    // The empty test must come first: front() needs an element, and size() - 1 below would wrap
    // around at zero.
    if (protected_bytes.empty() || protected_bytes.front() != PROTECTION_MARK)
        return std::nullopt;
    std::vector<std::uint8_t> out;
    out.reserve(protected_bytes.size() - 1);
    for (std::size_t i = 1; i < protected_bytes.size(); ++i) {
        out.push_back(static_cast<std::uint8_t>(protected_bytes[i] ^ PROTECTION_KEY));
    }
    return out;
}

namespace {
// Keeps a name taken for as long as the object lives and frees it on destruction. It refers to the
// platform's own set, so it must be destroyed before the FakePlatform that issued it.
class FakeInstanceLock : public InstanceLock {
  public:
    FakeInstanceLock(std::set<std::string>& locks, std::string name)
        : locks_(locks), name_(std::move(name)) {}
    ~FakeInstanceLock() override { locks_.erase(name_); }

  private:
    std::set<std::string>& locks_;
    std::string name_;
};
}  // namespace

// A test can put a name into instance_locks beforehand to play a second running instance; the
// caller then gets already_exists and no new lock. Names are compared exactly, including case.
InstanceLockResult FakePlatform::acquire_instance_lock(const std::string& name) {
    InstanceLockResult result;
    if (instance_locks.count(name) != 0) {
        result.already_exists = true;
        return result;
    }
    instance_locks.insert(name);
    result.lock = std::make_unique<FakeInstanceLock>(instance_locks, name);
    return result;
}

void FakePlatform::show_message_box(const std::string& caption, const std::string& text,
                                    MessageBoxKind kind) {
    std::lock_guard lock(mutex);
    message_boxes.push_back({caption, text, kind});
}

bool FakePlatform::drive_root_exists(const std::string& drive_letter) {
    std::lock_guard lock(mutex);
    // Only the first character counts, so "c:\\" is looked up as "C". An empty string stays empty,
    // as substr(0, 1) allows that.
    std::string letter = drive_letter.substr(0, 1);
    std::transform(letter.begin(), letter.end(), letter.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return existing_drive_roots.count(letter) != 0;
}

SystemOutcome FakePlatform::start_explorer(const std::string& path) {
    std::lock_guard lock(mutex);
    // Recorded before the checks, so refused paths are listed as well.
    explorer_paths.push_back(path);
    if (!windows)
        return SystemOutcome::failure("Only available on Windows.");
    if (!explorer_error.empty())
        return SystemOutcome::failure(explorer_error);
    return SystemOutcome::success();
}

// Unlike start_explorer, this does not depend on the windows flag; only open_url_error makes it
// fail.
SystemOutcome FakePlatform::open_url(const std::string& url) {
    std::lock_guard lock(mutex);
    opened_urls.push_back(url);
    if (!open_url_error.empty())
        return SystemOutcome::failure(open_url_error);
    return SystemOutcome::success();
}

SystemOutcome FakePlatform::open_folder(const std::string& path) {
    std::lock_guard lock(mutex);
    opened_folders.push_back(path);
    return SystemOutcome::success();
}

SystemOutcome FakePlatform::map_network_drive(const std::string& drive_letter,
                                              const std::string& remote_name,
                                              const std::string& user_name, const std::string&) {
    std::lock_guard lock(mutex);
    if (!windows)
        return SystemOutcome::failure("Only available on Windows.");
    DriveMapping mapping{drive_letter, remote_name, user_name};
    // Recorded before map_errors is consulted, so mapped_drives holds failed attempts too, but
    // none made with the windows flag off.
    mapped_drives.push_back(mapping);
    if (const auto found = map_errors.find(drive_letter); found != map_errors.end()) {
        return SystemOutcome::failure(found->second);
    }
    // The callback runs with the lock held. It may call the platform again on the same thread
    // because the mutex is recursive, but must not wait for another thread that needs the
    // platform.
    if (on_mapped)
        on_mapped(mapping);
    return SystemOutcome::success();
}

SystemOutcome FakePlatform::cancel_network_drive(const std::string& drive_letter) {
    std::lock_guard lock(mutex);
    if (!windows)
        return SystemOutcome::failure("Only available on Windows.");
    // Any letter is accepted, mapped or not, and mapped_drives keeps its entry.
    cancelled_drives.push_back(drive_letter);
    return SystemOutcome::success();
}

// Built afresh from console_calls with the same joining as the script look-up, so the lines can be
// compared with the script keys.
std::vector<std::string> FakePlatform::command_lines() const {
    std::lock_guard lock(mutex);
    std::vector<std::string> lines;
    for (const auto& args : console_calls)
        lines.push_back(join_command_line(args));
    return lines;
}

}  // namespace vexmoor::testing
