// The platform on Windows: the Win32 calls behind every operating-system operation.
#include <windows.h>
// Declarations that need windows.h first.
#include <dpapi.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstdio>
#include <filesystem>
#include <iterator>

#include "platform/file_system.h"
#include "platform/platform.h"
#include "platform/web_url.h"
#include "platform/win32_console.h"
#include "platform/win32_network_drive.h"
#include "platform/win32_registry.h"
#include "platform/win32_shell.h"
#include "platform/win32_text.h"
#include "platform/windows_command_line.h"

namespace vexmoor {
namespace {

// Holds the mutex; the system releases it when the process ends.
class MutexInstanceLock : public InstanceLock {
  public:
    // Takes over the handle, which must be a valid one: the destructor closes it without a test.
    explicit MutexInstanceLock(HANDLE mutex) : mutex_(mutex) {}
    ~MutexInstanceLock() override { ::CloseHandle(mutex_); }
    // A copied lock would close the same handle twice, and the first close could end the lock
    // while the other object still seemed to hold it.
    MutexInstanceLock(const MutexInstanceLock&) = delete;
    MutexInstanceLock& operator=(const MutexInstanceLock&) = delete;

  private:
    HANDLE mutex_;
};

// The output of the data protection calls, released with LocalFree whatever happens.
class LocalBlob {
  public:
    LocalBlob() = default;
    // pbData stays null when the call failed before allocating, so there is nothing to free then.
    ~LocalBlob() {
        if (blob.pbData)
            ::LocalFree(blob.pbData);
    }
    LocalBlob(const LocalBlob&) = delete;
    LocalBlob& operator=(const LocalBlob&) = delete;

    // Copies the data out, because the system's buffer goes away with this object. Callers can
    // therefore return the result while the blob itself is a local.
    std::vector<std::uint8_t> bytes() const {
        if (!blob.pbData)
            return {};
        return std::vector<std::uint8_t>(blob.pbData, blob.pbData + blob.cbData);
    }

    // Public so that the data protection calls can write the pointer and size straight into it. It
    // starts zeroed, which is how the destructor and bytes() recognise that nothing was delivered.
    DATA_BLOB blob{};
};

// The blob only points into the given vector. That vector must stay alive and unchanged until the
// system call has returned.
std::optional<DATA_BLOB> input_blob(const std::vector<std::uint8_t>& bytes) {
    // cbData is a 32-bit DWORD. A larger size would be cut off by the cast below and only part of
    // the data would be processed.
    if (bytes.size() > MAXDWORD)
        return std::nullopt;
    // An empty input still needs a valid pointer.
    static BYTE empty = 0;
    DATA_BLOB blob{};
    blob.cbData = static_cast<DWORD>(bytes.size());
    // The cast is needed because DATA_BLOB has one non-const pointer for both input and output.
    // The placeholder byte is static, so its address is still valid after this function returns.
    blob.pbData = bytes.empty() ? &empty : const_cast<BYTE*>(bytes.data());
    return blob;
}

UINT message_box_style(MessageBoxKind kind) {
    switch (kind) {
        case MessageBoxKind::warning:
            return MB_OK | MB_ICONWARNING;
        case MessageBoxKind::error:
            return MB_OK | MB_ICONERROR;
        case MessageBoxKind::question:
            return MB_OK | MB_ICONQUESTION;
        // Leaves the switch for the shared return below, which also serves a value outside the
        // enumeration.
        case MessageBoxKind::information:
            break;
    }
    return MB_OK | MB_ICONINFORMATION;
}

// A drive letter ("Z", "z:" or "Z:\") as its root, or nothing when it is not a letter.
std::optional<std::wstring> drive_root(const std::string& drive_letter) {
    if (drive_letter.empty())
        return std::nullopt;
    const char letter = drive_letter.front();
    if (!((letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z'))) {
        return std::nullopt;
    }
    // GetDriveTypeW expects the trailing backslash, so the root is built as "Z:\". The case of the
    // letter is kept, since Windows ignores it in paths.
    return std::wstring{static_cast<wchar_t>(letter), L':', L'\\'};
}

// The module's file name, in a buffer grown until the whole name fits.
std::wstring module_file_name() {
    std::wstring buffer(MAX_PATH, L'\0');
    // The size starts at 260 and doubles: 260, 520, 1040 and so on up to 33280, which is beyond
    // the longest Windows path. The next step, 66560, exceeds the limit of 65536 and ends the loop
    // with an empty result.
    while (buffer.size() <= 32768 * 2) {
        const DWORD length =
            ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0)
            return {};
        // On success the length leaves out the closing zero, so it is below the buffer size. A
        // length equal to the size means the name was cut off, and the loop tries again with twice
        // the room.
        if (length < buffer.size()) {
            buffer.resize(length);
            return buffer;
        }
        buffer.resize(buffer.size() * 2);
    }
    return {};
}

// \\?\C:\x becomes C:\x and \\?\UNC\server\share becomes \\server\share: the form people
// and CommandLineToArgvW know.
std::wstring without_long_path_prefix(std::wstring path) {
    // This prefix must be tested first, because it also begins with the shorter one below; that
    // one would leave "UNC\server\share". The 8 characters dropped include the backslash before
    // the server, and two new ones go in front.
    if (path.rfind(L"\\\\?\\UNC\\", 0) == 0)
        return L"\\\\" + path.substr(8);
    if (path.rfind(L"\\\\?\\", 0) == 0)
        return path.substr(4);
    return path;
}

// The running program as the file system finally names it: links and junctions on the way
// resolved. The module name alone is the answer when the file can't be opened.
std::string win32_executable_path() {
    const std::wstring module = module_file_name();
    if (module.empty())
        return {};
    // Access 0 is enough to ask for the path and needs no right to read the file. Sharing
    // everything, deletion included, keeps this short opening from getting in the way of other
    // programs.
    const HANDLE file =
        ::CreateFileW(module.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return wide_to_utf8(module);
    std::wstring final_path(MAX_PATH, L'\0');
    DWORD length = ::GetFinalPathNameByHandleW(file, final_path.data(),
                                               static_cast<DWORD>(final_path.size()), 0);
    // When the buffer is too small, the call returns the size it needs, closing zero included. A
    // path of 300 characters returns 301, which is not below 260, so the buffer grows to 302 and
    // the second call returns 300.
    if (length >= final_path.size()) {
        final_path.resize(length + 1);
        length = ::GetFinalPathNameByHandleW(file, final_path.data(),
                                             static_cast<DWORD>(final_path.size()), 0);
    }
    ::CloseHandle(file);
    // Zero is a failed call, and a length that still does not fit means the path changed between
    // the two calls. Both fall back to the module name, which is usable though its links are not
    // resolved.
    if (length == 0 || length >= final_path.size())
        return wide_to_utf8(module);
    final_path.resize(length);
    return wide_to_utf8(without_long_path_prefix(std::move(final_path)));
}

class Win32Platform final : public Platform {
  public:
    bool is_windows() const override { return true; }

    ConsoleResult run_console_command(const std::vector<std::string>& args, bool capture_output,
                                      std::optional<double> timeout_seconds) override {
        return run_win32_console_command(args, capture_output, timeout_seconds);
    }

    std::optional<std::string> registry_read_string(RegistryRoot root, const std::string& key,
                                                    const std::string& name) override {
        return win32_registry_read_string(root, key, name);
    }
    std::optional<std::uint32_t> registry_read_dword(RegistryRoot root, const std::string& key,
                                                     const std::string& name) override {
        return win32_registry_read_dword(root, key, name);
    }
    SystemOutcome registry_write_string(RegistryRoot root, const std::string& key,
                                        const std::string& name,
                                        const std::string& value) override {
        return win32_registry_write_string(root, key, name, value);
    }
    SystemOutcome registry_write_dword(RegistryRoot root, const std::string& key,
                                       const std::string& name, std::uint32_t value) override {
        return win32_registry_write_dword(root, key, name, value);
    }
    SystemOutcome registry_delete_value(RegistryRoot root, const std::string& key,
                                        const std::string& name) override {
        return win32_registry_delete_value(root, key, name);
    }

    // No description, entropy or prompt, flags 0: only the same Windows user can read it back.
    std::optional<std::vector<std::uint8_t>> protect_data(
        const std::vector<std::uint8_t>& plain) override {
        auto input = input_blob(plain);
        if (!input)
            return std::nullopt;
        LocalBlob output;
        if (!::CryptProtectData(&*input, nullptr, nullptr, nullptr, nullptr, 0, &output.blob)) {
            return std::nullopt;
        }
        // The bytes are copied into the return value before output is destroyed and its buffer
        // freed.
        return output.bytes();
    }

    // Fails with no value when the bytes were altered or were protected by another user. A success
    // with empty content is a present but empty vector, so callers must test the optional and not
    // the size.
    std::optional<std::vector<std::uint8_t>> unprotect_data(
        const std::vector<std::uint8_t>& protected_bytes) override {
        auto input = input_blob(protected_bytes);
        if (!input)
            return std::nullopt;
        LocalBlob output;
        if (!::CryptUnprotectData(&*input, nullptr, nullptr, nullptr, nullptr, 0, &output.blob)) {
            return std::nullopt;
        }
        return output.bytes();
    }

    // There are three outcomes: a lock when this is the first holder, already_exists when another
    // handle to that name is open, and neither when the name can't be converted or the mutex can't
    // be created. The caller must keep the lock object for as long as the name should stay taken.
    InstanceLockResult acquire_instance_lock(const std::string& name) override {
        InstanceLockResult result;
        const auto wide_name = utf8_to_wide(name);
        if (!wide_name)
            return result;
        const HANDLE mutex = ::CreateMutexW(nullptr, TRUE, wide_name->c_str());
        const DWORD error = ::GetLastError();  // read at once: the next call may change it
        if (!mutex)
            return result;  // no lock at all: the program runs without one
        // CreateMutexW also succeeds for an existing name and returns a handle to that mutex. It
        // must be closed here, or this process would help keep the name alive after the first
        // holder has gone.
        if (error == ERROR_ALREADY_EXISTS) {
            ::CloseHandle(mutex);
            result.already_exists = true;
            return result;
        }
        result.lock = std::make_unique<MutexInstanceLock>(mutex);
        return result;
    }

    void show_message_box(const std::string& caption, const std::string& text,
                          MessageBoxKind kind) override {
        const auto wide_caption = utf8_to_wide(caption);
        const auto wide_text = utf8_to_wide(text);
        // MessageBoxW returns only when the user has closed the box, and gives 0 when it could not
        // be shown. In that case, or when a text is not valid UTF-8, the message goes to stderr in
        // its original bytes.
        if (wide_caption && wide_text &&
            ::MessageBoxW(nullptr, wide_text->c_str(), wide_caption->c_str(),
                          message_box_style(kind)) != 0) {
            return;
        }
        std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
        std::fflush(stderr);
    }

    // SetProcessDpiAwareness(1) when shcore has it; the older call only when it has not. The
    // result of the first is not looked at: "already set" is an error result too.
    void enable_dpi_awareness() override {
        using SetAwareness = HRESULT(WINAPI*)(int);
        // The library is loaded at run time because older Windows versions lack it or the
        // function; linking to it would stop the program from starting there.
        if (HMODULE shcore = ::LoadLibraryW(L"shcore.dll")) {
            const auto set_awareness = reinterpret_cast<SetAwareness>(
                reinterpret_cast<void*>(::GetProcAddress(shcore, "SetProcessDpiAwareness")));
            if (set_awareness) {
                // The function pointer is valid only while the library is loaded, so the call
                // comes before FreeLibrary.
                set_awareness(1);  // PROCESS_SYSTEM_DPI_AWARE
                ::FreeLibrary(shcore);
                return;
            }
            ::FreeLibrary(shcore);
        }
        ::SetProcessDPIAware();
    }

    bool is_user_admin() override { return ::IsUserAnAdmin() != FALSE; }

    bool drive_root_exists(const std::string& drive_letter) override {
        const auto root = drive_root(drive_letter);
        if (!root)
            return false;
        // A letter with no drive behind it is ruled out first. The attribute query then catches a
        // drive that exists but can't be read, such as a card reader without a card.
        if (::GetDriveTypeW(root->c_str()) == DRIVE_NO_ROOT_DIR)
            return false;
        return ::GetFileAttributesW(root->c_str()) != INVALID_FILE_ATTRIBUTES;
    }

    SystemOutcome start_explorer(const std::string& path) override {
        const auto parameters = utf8_to_wide(windows_quote_argument(path));
        if (!parameters)
            return SystemOutcome::failure("The path is not valid text.");
        // From the Windows folder, not looked up along the search path.
        std::wstring explorer(MAX_PATH, L'\0');
        const UINT length =
            ::GetWindowsDirectoryW(explorer.data(), static_cast<UINT>(explorer.size()));
        if (length == 0 || length >= explorer.size())
            return SystemOutcome::failure("The Windows folder is not known.");
        explorer.resize(length);
        explorer += L"\\explorer.exe";
        return win32_shell_open(explorer.c_str(), parameters->c_str());
    }

    SystemOutcome open_folder(const std::string& path) override {
        // Explorer opens what it is given: only a full path of a folder that exists goes to it.
        const std::filesystem::path folder = utf8_to_path(path);
        std::error_code ec;
        if (!folder.is_absolute() || !std::filesystem::is_directory(folder, ec))
            return SystemOutcome::failure("Not a folder: " + path);
        return start_explorer(path);
    }

    SystemOutcome open_url(const std::string& url) override {
        // This test has to come before the shell call, since "open" starts programs and documents
        // just as readily as web addresses.
        if (!is_openable_web_url(url))
            return SystemOutcome::failure("Not a web address: " + url);
        const auto wide_url = utf8_to_wide(url);
        if (!wide_url)
            return SystemOutcome::failure("The address is not valid text.");
        // The address goes in as the file to open, so the shell picks the program registered for
        // its scheme; there are no parameters.
        return win32_shell_open(wide_url->c_str(), nullptr);
    }

    SystemOutcome map_network_drive(const std::string& drive_letter, const std::string& remote_name,
                                    const std::string& user_name,
                                    const std::string& password) override {
        return win32_map_network_drive(drive_letter, remote_name, user_name, password);
    }
    SystemOutcome cancel_network_drive(const std::string& drive_letter) override {
        return win32_cancel_network_drive(drive_letter);
    }

    std::string host_name() override {
        wchar_t name[256];
        // On input the size is the buffer's capacity in characters; after a success it is the
        // length without the closing zero, which is why it can bound the view below.
        DWORD size = static_cast<DWORD>(std::size(name));
        if (::GetComputerNameExW(ComputerNameDnsHostname, name, &size)) {
            return wide_to_utf8(std::wstring_view(name, size));
        }
        // The failed call may have overwritten the size with the one it wanted, so the real
        // capacity is set again. The second call asks for the NetBIOS name, which may be a
        // shortened form of the DNS one.
        size = static_cast<DWORD>(std::size(name));
        if (::GetComputerNameW(name, &size))
            return wide_to_utf8(std::wstring_view(name, size));
        return {};
    }

    std::string executable_path() override { return win32_executable_path(); }
};

}  // namespace

Platform& system_platform() {
    // Built on the first call, once even when several threads arrive together, and shared by all
    // callers. They get a reference and must not delete it.
    static Win32Platform platform;
    return platform;
}

}  // namespace vexmoor
