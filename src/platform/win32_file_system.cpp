// Files, folders, the environment and local time on Windows: UTF-16 in every call.
#include <windows.h>
// Declarations that need windows.h first.
#include <knownfolders.h>
#include <shlobj.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cwchar>
#include <system_error>

#include "platform/file_system.h"
#include "platform/win32_text.h"

namespace vexmoor {

namespace fs = std::filesystem;

namespace {

// FILETIME counts 100 ns steps from 1601-01-01; these are the steps up to 1970-01-01.
constexpr std::int64_t FILETIME_UNIX_EPOCH = 116444736000000000LL;

// Joins the two 32-bit halves into one count of 100 ns steps, moves the origin from 1601 to 1970
// and only then scales to nanoseconds. A count one step past FILETIME_UNIX_EPOCH gives 100; one
// step before it gives -100.
std::int64_t nanoseconds_of(const FILETIME& time) {
    const std::int64_t ticks = static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
    return (ticks - FILETIME_UNIX_EPOCH) * 100;
}

FILETIME filetime_of(std::int64_t ns) {
    // Rounded down to the 100 ns step, also before 1970.
    std::int64_t steps = ns / 100;
    // Integer division cuts toward zero, so a negative remainder needs one more step down: -150 ns
    // gives -1 with remainder -50, and becomes step -2, that is -200 ns.
    if (ns % 100 < 0)
        steps -= 1;
    const auto ticks = static_cast<std::uint64_t>(steps + FILETIME_UNIX_EPOCH);
    FILETIME out{};
    out.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFFu);
    out.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    return out;
}

// Has to run straight after the failed call, before another system call can replace the last
// error. A zero becomes ERROR_GEN_FAILURE, because an error_code of value 0 tests as success and
// callers here decide with `if (ec)`.
std::error_code last_error_code() {
    const DWORD error = ::GetLastError();
    return {static_cast<int>(error != 0 ? error : ERROR_GEN_FAILURE), std::system_category()};
}

// Closes a handle on every way out.
class Handle {
  public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    ~Handle() {
        if (valid())
            ::CloseHandle(handle_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    // CreateFileW reports failure as INVALID_HANDLE_VALUE rather than null; both count as nothing
    // to close.
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
    HANDLE get() const { return handle_; }
    // Gives up ownership, so the destructor won't close the handle a second time.
    // replace_file_atomically uses it to close the file itself and see whether that worked.
    HANDLE release() {
        HANDLE handle = handle_;
        handle_ = INVALID_HANDLE_VALUE;
        return handle;
    }

  private:
    HANDLE handle_;
};

// The path as Win32 calls take it. Beyond 247 characters (the limit of a folder name passed to
// CreateDirectoryW; 259 for files) they fail unless the path is in the extended form
// "\\?\C:\..." or "\\?\UNC\server\share\...", which lifts the limit to 32,767 characters but
// also turns off the system's own clean-up of the text; so the path is made absolute and normal
// first. Shorter paths stay as they are, as the user wrote them.
std::wstring system_path(const fs::path& path) {
    // The count leaves out the terminating NUL: a text of 247 characters is still returned as
    // written, one of 248 goes on to be converted.
    constexpr std::size_t SHORT_PATH_LIMIT = 248;
    const std::wstring& native = path.native();
    // Texts that already carry a "\\?\" or "\\.\" prefix must not be given another.
    if (native.size() < SHORT_PATH_LIMIT || native.starts_with(L"\\\\?\\") ||
        native.starts_with(L"\\\\.\\")) {
        return native;
    }
    // With no buffer the call returns the size needed, counting the NUL; the second call returns
    // the length without it. A good second answer is therefore smaller than size, and anything
    // else falls back to the path as given.
    const DWORD size = ::GetFullPathNameW(native.c_str(), 0, nullptr, nullptr);
    if (size == 0)
        return native;
    std::wstring full(size, L'\0');
    const DWORD length = ::GetFullPathNameW(native.c_str(), size, full.data(), nullptr);
    if (length == 0 || length >= size)
        return native;
    full.resize(length);
    // A network path swaps its two leading backslashes for the longer prefix: "\\server\share\a"
    // becomes "\\?\UNC\server\share\a".
    if (full.starts_with(L"\\\\"))
        return L"\\\\?\\UNC\\" + full.substr(2);
    if (full.size() >= 3 && full[1] == L':' && full[2] == L'\\')
        return L"\\\\?\\" + full;
    return native;
}

// Opens what a path leads to (links followed) for reading its attributes; folders too.
HANDLE open_for_attributes(const fs::path& path, DWORD access = FILE_READ_ATTRIBUTES) {
    // FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a folder, and leaving out
    // FILE_FLAG_OPEN_REPARSE_POINT is what makes it follow links. Full sharing keeps this handle
    // from blocking other programs. The caller owns the result and must test it for
    // INVALID_HANDLE_VALUE.
    return ::CreateFileW(system_path(path).c_str(), access,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// Separates "the path leads nowhere" from real failures: file_facts answers the errors listed here
// with an empty result and throws on the rest, such as ERROR_ACCESS_DENIED. A server or share that
// can't be found counts as nothing there.
bool nothing_there(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
        case ERROR_CANT_RESOLVE_FILENAME:  // a link loop
            return true;
        default:
            return false;
    }
}

// Shared by both ways through file_facts, which get the same fields from two different system
// structures. The size comes in halves: high 1 and low 0 mean 4,294,967,296 bytes. A folder is
// never regular, and neither is a device.
FileFacts facts_of(DWORD attributes, DWORD size_high, DWORD size_low, const FILETIME& written) {
    FileFacts facts;
    facts.folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    facts.regular = !facts.folder && (attributes & FILE_ATTRIBUTE_DEVICE) == 0;
    facts.size =
        static_cast<std::int64_t>((static_cast<std::uint64_t>(size_high) << 32) | size_low);
    facts.mtime_ns = nanoseconds_of(written);
    return facts;
}

// Invalid UTF-8 can't name a file faithfully; it is decoded with U+FFFD, as a name never is.
std::wstring wide_of(std::string_view text) {
    if (auto wide = utf8_to_wide(text))
        return *wide;
    // MultiByteToWideChar takes its length as an int and rejects a length of 0, so such texts give
    // an empty name.
    if (text.empty() || text.size() > static_cast<std::size_t>(INT_MAX))
        return {};
    const int length = static_cast<int>(text.size());
    // Without MB_ERR_INVALID_CHARS the call replaces bad sequences instead of failing. The first
    // call only measures and the second fills; since the length is passed explicitly, no
    // terminating NUL is counted.
    const int size = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
    if (size > 0)
        ::MultiByteToWideChar(CP_UTF8, 0, text.data(), length, wide.data(), size);
    return wide;
}

}  // namespace

std::string path_to_utf8(const fs::path& path) {
    return wide_to_utf8(path.native());
}

fs::path utf8_to_path(std::string_view text) {
    return fs::path(wide_of(text));
}

PathSyntax file_system_path_syntax() {
    return PathSyntax::windows;
}

// Empty when the path leads to nothing, an exception when the system can't tell. Ordinary files
// and folders are answered by one query without opening them; only reparse points need a handle.
std::optional<FileFacts> file_facts(const fs::path& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(system_path(path).c_str(), GetFileExInfoStandard, &data)) {
        // Kept at once, since the calls that follow may change the last error.
        const DWORD error = ::GetLastError();
        if (nothing_there(error))
            return std::nullopt;
        throw std::system_error(static_cast<int>(error), std::system_category(),
                                path_to_utf8(path));
    }
    // The attributes just read describe the entry itself, so they're the final answer only if it
    // isn't a reparse point.
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        return facts_of(data.dwFileAttributes, data.nFileSizeHigh, data.nFileSizeLow,
                        data.ftLastWriteTime);
    }
    // A link or junction: the facts of what it leads to.
    Handle handle(open_for_attributes(path));
    // A link whose target is gone fails here with one of the nothing_there errors, so a dangling
    // link counts as absent.
    if (!handle.valid()) {
        const DWORD error = ::GetLastError();
        if (nothing_there(error))
            return std::nullopt;
        throw std::system_error(static_cast<int>(error), std::system_category(),
                                path_to_utf8(path));
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(handle.get(), &info)) {
        throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(),
                                path_to_utf8(path));
    }
    return facts_of(info.dwFileAttributes, info.nFileSizeHigh, info.nFileSizeLow,
                    info.ftLastWriteTime);
}

namespace {

// For a path the system won't name through its handle (Wine can't beyond 260 characters): a
// name that is no link resolves as its folder does, followed by the name as spelt on disk.
fs::path resolved_through_parent(const fs::path& path, std::error_code& ec) {
    // Made absolute and normal first, so that the parent taken below is a real step up and not the
    // folder before a "..". On success the function calls resolved_path for that parent, which may
    // come back here; each round works on a shorter path, so it ends at the latest at the root.
    const fs::path absolute = fs::absolute(path, ec).lexically_normal();
    if (ec)
        return {};
    const std::wstring system = system_path(absolute);
    WIN32_FIND_DATAW data{};
    const HANDLE find = ::FindFirstFileW(system.c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) {
        ec = last_error_code();
        return {};
    }
    ::FindClose(find);
    const fs::path parent = absolute.parent_path();
    // A link can't be resolved by its folder, as its target may be anywhere, and a root has no
    // folder above it: its parent_path is itself. Both give up with ERROR_MORE_DATA.
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 || parent == absolute) {
        ec = std::error_code(ERROR_MORE_DATA, std::system_category());
        return {};
    }
    // If the folder resolves to "D:\x" and the entry is stored as "b.txt", a request for "B.TXT"
    // gives "D:\x\b.txt".
    const fs::path base = resolved_path(parent, ec);
    return ec ? fs::path() : base / data.cFileName;
}

}  // namespace

// Opens the path with links followed and asks the system for the name behind the handle, so the
// path must exist. On failure the result is empty and ec is set; on success ec is clear, whatever
// it held before.
fs::path resolved_path(const fs::path& path, std::error_code& ec) {
    ec.clear();
    Handle handle(open_for_attributes(path));
    if (!handle.valid()) {
        ec = last_error_code();
        return {};
    }
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            ::GetFinalPathNameByHandleW(handle.get(), name.data(), static_cast<DWORD>(name.size()),
                                        FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0) {
            // Some systems answer a short buffer with an error instead of the size needed.
            const DWORD error = ::GetLastError();
            // The buffer doubles from 260 up to 16,640 characters and is then capped at 32,768,
            // enough for the longest extended path. Without the cap a system that keeps giving
            // this error would hold the loop forever.
            if ((error == ERROR_MORE_DATA || error == ERROR_INSUFFICIENT_BUFFER) &&
                name.size() < 32768) {
                name.resize(std::min<std::size_t>(name.size() * 2, 32768));
                continue;
            }
            // Still too short at full size: the system can't name this handle, so the name is put
            // together from the parent folder.
            if (error == ERROR_MORE_DATA || error == ERROR_INSUFFICIENT_BUFFER)
                return resolved_through_parent(path, ec);
            ec = last_error_code();
            return {};
        }
        // On success the length leaves out the NUL and is smaller than the buffer. An equal or
        // larger value is the size needed, and the loop asks again with it.
        if (length < name.size()) {
            name.resize(length);
            break;
        }
        name.resize(length);  // the size needed, with its terminating NUL
    }
    // "\\?\C:\..." -> "C:\...", "\\?\UNC\server\share" -> "\\server\share".
    if (name.starts_with(L"\\\\?\\UNC\\"))
        return fs::path(L"\\\\" + name.substr(8));
    // Must come after the UNC test, because this prefix also matches those names and would leave
    // "UNC\server\share".
    if (name.starts_with(L"\\\\?\\"))
        return fs::path(name.substr(4));
    return fs::path(name);
}

// Looks at the entry itself, not at its target. Only symbolic links and mount points (junctions)
// count; reparse points with other tags are treated as ordinary entries. A path whose attributes
// can't be read is not a link.
bool is_link(const fs::directory_entry& entry) {
    const std::wstring path = system_path(entry.path());
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
        return false;
    WIN32_FIND_DATAW data{};
    const HANDLE find = ::FindFirstFileW(path.c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return true;  // a reparse point we can't ask about is not entered
    ::FindClose(find);
    // For an entry with the reparse attribute, dwReserved0 holds the reparse tag;
    // GetFileAttributesW doesn't give it, hence the find call.
    return data.dwReserved0 == IO_REPARSE_TAG_SYMLINK ||
           data.dwReserved0 == IO_REPARSE_TAG_MOUNT_POINT;
}

// Lists one level, in the order the system returns it. If the listing breaks off, ec is set and
// the entries found so far are still returned, so an empty ec is the only sign of a complete list.
std::vector<FolderEntry> list_folder(const fs::path& folder, std::error_code& ec) {
    std::vector<FolderEntry> entries;
    ec.clear();
    WIN32_FIND_DATAW data{};
    // FindExInfoBasic leaves out the short 8.3 names, which nothing here uses, and the large fetch
    // asks for more entries per query.
    const HANDLE find =
        ::FindFirstFileExW(system_path(folder / L"*").c_str(), FindExInfoBasic, &data,
                           FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE) {
        // A drive root has no "." entry: an empty one lists nothing at all.
        if (::GetLastError() != ERROR_FILE_NOT_FOUND)
            ec = last_error_code();
        return entries;
    }
    // The opening call has already filled data with the first entry, so it is handled before
    // FindNextFileW is asked for another.
    do {
        // A view into data, which the next FindNextFileW overwrites; the name is copied when the
        // entry's path is built.
        const std::wstring_view name = data.cFileName;
        if (name == L"." || name == L"..")
            continue;
        FolderEntry entry;
        entry.path = folder / std::wstring(name);
        entry.folder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        // The same rule as is_link, but from the data already at hand, so no further call is
        // needed for an entry. The tag means something only when the reparse attribute is set.
        entry.link = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
                     (data.dwReserved0 == IO_REPARSE_TAG_SYMLINK ||
                      data.dwReserved0 == IO_REPARSE_TAG_MOUNT_POINT);
        entries.push_back(std::move(entry));
    } while (::FindNextFileW(find, &data));
    // FindNextFileW returns false both at the end and on a failure, and only the error tells them
    // apart. It is read before FindClose can change it.
    const DWORD error = ::GetLastError();
    ::FindClose(find);
    if (error != ERROR_NO_MORE_FILES)
        ec = std::error_code(static_cast<int>(error), std::system_category());
    return entries;
}

// Volume serial number and file index together name the folder itself rather than its path: two
// spellings, or a link and its target, give equal values. Empty if the folder can't be opened or
// queried.
std::optional<FolderIdentity> folder_identity(const fs::path& folder) {
    Handle handle(open_for_attributes(folder));
    if (!handle.valid())
        return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(handle.get(), &info))
        return std::nullopt;
    FolderIdentity identity;
    identity.volume = info.dwVolumeSerialNumber;
    identity.file_high = info.nFileIndexHigh;
    identity.file_low = info.nFileIndexLow;
    return identity;
}

std::optional<FileTimes> read_file_times(const fs::path& file) {
    Handle handle(open_for_attributes(file));
    if (!handle.valid())
        return std::nullopt;
    FILETIME accessed{};
    FILETIME written{};
    if (!::GetFileTime(handle.get(), nullptr, &accessed, &written))
        return std::nullopt;
    return FileTimes{nanoseconds_of(accessed), nanoseconds_of(written)};
}

// The null argument leaves the creation time as it is. Times are stored in 100 ns steps, so
// 1,234,567 ns reads back as 1,234,500 at best. Links are followed, so the target's times change.
bool write_file_times(const fs::path& file, const FileTimes& times) {
    Handle handle(open_for_attributes(file, FILE_WRITE_ATTRIBUTES));
    if (!handle.valid())
        return false;
    const FILETIME accessed = filetime_of(times.accessed_ns);
    const FILETIME written = filetime_of(times.modified_ns);
    return ::SetFileTime(handle.get(), nullptr, &accessed, &written) != 0;
}

FileReader::FileReader(const fs::path& path) : path_(path), handle_(0) {
    // Others may go on reading, writing and even renaming the file while it is read.
    HANDLE handle = ::CreateFileW(system_path(path).c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    // The failure value is never stored: in handle_, 0 means that there is nothing to close.
    if (handle == INVALID_HANDLE_VALUE) {
        throw fs::filesystem_error("cannot open file", path_, last_error_code());
    }
    handle_ = reinterpret_cast<std::intptr_t>(handle);
}

FileReader::~FileReader() {
    if (handle_ != 0)
        ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

// Goes on until the buffer is full or the file ends, so fewer bytes than asked for mean the end,
// and 0 for a non-empty buffer means nothing is left.
std::size_t FileReader::read(char* buffer, std::size_t size) {
    std::size_t got = 0;
    while (got < size) {
        // ReadFile takes a 32-bit count, so a request is cut into pieces of at most 1 GiB: 2.5 GiB
        // takes two full pieces and one of half a GiB.
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size - got, 1u << 30));
        DWORD read = 0;
        if (!::ReadFile(reinterpret_cast<HANDLE>(handle_), buffer + got, want, &read, nullptr)) {
            throw fs::filesystem_error("cannot read file", path_, last_error_code());
        }
        if (read == 0)
            break;
        got += read;
    }
    return got;
}

// An empty file gives an empty string, while a file that can't be opened or read gives no value. A
// read that fails midway drops what was already collected.
std::optional<std::string> read_whole_file(const fs::path& file) {
    try {
        FileReader reader(file);
        std::string content;
        char buffer[65536];
        for (;;) {
            const std::size_t got = reader.read(buffer, sizeof buffer);
            if (got == 0)
                break;
            content.append(buffer, got);
        }
        return content;
    } catch (const fs::filesystem_error&) {
        return std::nullopt;
    }
}

namespace {

// The exception names the file the caller wanted to save, not the temporary one. A prefix "save"
// and what "write failed" start the message with "save: write failed".
[[noreturn]] void throw_replace_error(std::string_view prefix, const std::string& what,
                                      const fs::path& file, DWORD error) {
    throw fs::filesystem_error(std::string(prefix) + ": " + what, file,
                               std::error_code(static_cast<int>(error), std::system_category()));
}

// The last attempt throws without sleeping, so ten attempts wait nine times, 900 ms in all.
// rename_file uses the same limits.
constexpr int REPLACE_ATTEMPTS = 10;
constexpr DWORD REPLACE_RETRY_MS = 100;

// A name beside the target that no other save, in this process or another, is using.
fs::path temporary_name(const fs::path& target) {
    // The process id keeps processes apart and the atomic counter keeps calls within one process
    // apart: in process 1234 the first save of "a.txt" uses "a.txt.tmp-1234-0".
    static std::atomic<unsigned long> counter{0};
    return fs::path(target.native() + L".tmp-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                    std::to_wstring(counter.fetch_add(1)));
}

}  // namespace

// Writes the whole content to a temporary file, flushes and closes it, then renames it over the
// target, so a reader opening the target finds the old content or the new, not a half-written mix.
// The temporary file lies in the target's folder, which keeps the rename within one volume.
void replace_file_atomically(const fs::path& file, std::string_view content,
                             std::string_view what_prefix) {
    const std::wstring target = system_path(file);
    const std::wstring temporary = system_path(temporary_name(file));
    // CREATE_NEW: never opens a file someone else put there. No sharing while it is written.
    Handle handle(::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle.valid())
        throw_replace_error(what_prefix, "cannot create a temporary file", file, ::GetLastError());

    bool renamed = false;
    struct Cleanup {
        const std::wstring& path;
        const bool& renamed;
        ~Cleanup() {
            if (!renamed)
                ::DeleteFileW(path.c_str());
        }
    } cleanup{temporary, renamed};

    // Empty content skips the loop and leaves an empty file to be renamed.
    while (!content.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(content.size(), 1u << 30));
        DWORD written = 0;
        if (!::WriteFile(handle.get(), content.data(), chunk, &written, nullptr))
            throw_replace_error(what_prefix, "write failed", file, ::GetLastError());
        content.remove_prefix(written);
    }
    // The data has to be on the disk before the rename; otherwise a power cut could leave the new
    // name pointing at content that was never stored.
    if (!::FlushFileBuffers(handle.get()))
        throw_replace_error(what_prefix, "flush failed", file, ::GetLastError());
    // Must come before the rename: the handle shares nothing, so Windows would refuse to move the
    // file while it is open.
    if (!::CloseHandle(handle.release()))
        throw_replace_error(what_prefix, "close failed", file, ::GetLastError());

    // A rename within the folder, written through to the disk before it returns, which is what
    // flushing the folder does elsewhere.
    // While another program has the file open (a reader, a virus scanner, the search indexer)
    // Windows refuses to replace it; such holds are short, so the rename is tried for a second.
    for (int attempt = 1;; ++attempt) {
        if (::MoveFileExW(temporary.c_str(), target.c_str(),
                          MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            break;
        }
        const DWORD error = ::GetLastError();
        // ERROR_ACCESS_DENIED is also what a plain lack of rights gives, so such a failure is
        // reported only after all attempts.
        const bool held = error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION ||
                          error == ERROR_LOCK_VIOLATION;
        if (!held || attempt == REPLACE_ATTEMPTS)
            throw_replace_error(what_prefix, "cannot replace the file", file, error);
        ::Sleep(REPLACE_RETRY_MS);
    }
    renamed = true;
}

// Opens for appending or starts afresh. With keep_content a missing file is created and an
// existing one kept; without it an existing file is emptied.
FileWriter::FileWriter(const fs::path& path, bool keep_content) : path_(path), handle_(0) {
    // Others may read the file meanwhile, not write it.
    HANDLE handle =
        ::CreateFileW(system_path(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                      keep_content ? OPEN_ALWAYS : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        throw fs::filesystem_error("cannot open the file for writing", path_, last_error_code());
    }
    handle_ = reinterpret_cast<std::intptr_t>(handle);
    LARGE_INTEGER size{};
    if (::GetFileSizeEx(handle, &size)) {
        size_ = size.QuadPart;
    }
    // Puts the file pointer behind the kept content: for a file of 500 bytes, size_ is 500 and the
    // next write lands at offset 500.
    LARGE_INTEGER end{};
    end.QuadPart = size_;
    ::SetFilePointerEx(handle, end, nullptr, FILE_BEGIN);
}

// Only closes, without flushing or reporting an error; sync_and_close is the call that does both,
// and it leaves 0 here.
FileWriter::~FileWriter() {
    if (handle_ != 0)
        ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

// size_ grows with each piece written, so after an exception it still counts the bytes that
// earlier pieces added.
void FileWriter::write(const char* data, std::size_t size) {
    while (size > 0) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
        DWORD written = 0;
        if (!::WriteFile(reinterpret_cast<HANDLE>(handle_), data, chunk, &written, nullptr)) {
            throw fs::filesystem_error("cannot write the file", path_, last_error_code());
        }
        data += written;
        size -= written;
        size_ += written;
    }
}

// SetEndOfFile cuts at the file pointer, so the pointer goes to the start first. It stays there,
// and the next write begins at offset 0.
void FileWriter::truncate() {
    const HANDLE handle = reinterpret_cast<HANDLE>(handle_);
    LARGE_INTEGER start{};
    if (!::SetFilePointerEx(handle, start, nullptr, FILE_BEGIN) || !::SetEndOfFile(handle)) {
        throw fs::filesystem_error("cannot empty the file", path_, last_error_code());
    }
    size_ = 0;
}

void FileWriter::sync_and_close() {
    const HANDLE handle = reinterpret_cast<HANDLE>(handle_);
    // Cleared before anything can throw, so the destructor doesn't close the handle again. The
    // writer can't be used for writing afterwards.
    handle_ = 0;
    const bool flushed = ::FlushFileBuffers(handle) != 0;
    // Read before CloseHandle, which could replace the last error.
    const std::error_code flush_error = flushed ? std::error_code() : last_error_code();
    // CloseHandle stands first in the condition so that it runs even when the flush has failed. If
    // both fail, the flush error is the one reported.
    if (!::CloseHandle(handle) || !flushed) {
        throw fs::filesystem_error("cannot flush the file", path_,
                                   flushed ? last_error_code() : flush_error);
    }
}

// Without replace, an existing target is an error. The flags don't include MOVEFILE_COPY_ALLOWED,
// so a file is not copied to another volume; that rename fails instead.
void rename_file(const fs::path& from, const fs::path& to, bool replace) {
    const std::wstring source = system_path(from);
    const std::wstring target = system_path(to);
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
    // A target another program holds open (a viewer, a virus scanner) refuses the replacement;
    // such holds are mostly short, so it is tried for a second.
    for (int attempt = 1;; ++attempt) {
        if (::MoveFileExW(source.c_str(), target.c_str(), flags)) {
            return;
        }
        const DWORD error = ::GetLastError();
        // Only a replacement is worth waiting for; without replace the first error is thrown at
        // once.
        const bool held =
            replace && (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION ||
                        error == ERROR_LOCK_VIOLATION);
        if (!held || attempt == REPLACE_ATTEMPTS) {
            throw fs::filesystem_error(
                "cannot rename the file", from, to,
                std::error_code(static_cast<int>(error), std::system_category()));
        }
        ::Sleep(REPLACE_RETRY_MS);
    }
}

// Creates missing parents first by calling itself. For "C:\a\b" with only the drive present, it
// climbs to "C:\", which exists, then makes "C:\a" and after it "C:\a\b".
void create_folders(const fs::path& folder) {
    if (folder.empty()) {
        return;
    }
    const DWORD attributes = ::GetFileAttributesW(system_path(folder).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return;
    }
    const fs::path parent = folder.parent_path();
    // Ends the climb: a relative name of one part has an empty parent, and a root is its own
    // parent.
    if (!parent.empty() && parent != folder) {
        create_folders(parent);
    }
    // Another thread or process may have made the folder since the check above. A path ending in a
    // separator gets here too, since its parent is the same folder without the separator and has
    // just been made.
    if (!::CreateDirectoryW(system_path(folder).c_str(), nullptr) &&
        ::GetLastError() != ERROR_ALREADY_EXISTS) {
        throw fs::filesystem_error("cannot create the folder", folder, last_error_code());
    }
}

// A file that wasn't there counts as removed; false means the system refused the deletion.
bool remove_file(const fs::path& file) {
    if (::DeleteFileW(system_path(file).c_str())) {
        return true;
    }
    const DWORD error = ::GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// A variable set to an empty value gives no result, just like an unset one: the second call then
// returns length 0. Callers rely on this to move on to their next choice.
std::optional<std::string> environment_text(const char* name) {
    const std::optional<std::wstring> wide_name = utf8_to_wide(name);
    if (!wide_name)
        return std::nullopt;
    DWORD size = ::GetEnvironmentVariableW(wide_name->c_str(), nullptr, 0);
    if (size == 0)
        return std::nullopt;
    for (;;) {
        std::wstring value(size, L'\0');
        const DWORD length = ::GetEnvironmentVariableW(wide_name->c_str(), value.data(), size);
        if (length == 0)
            return std::nullopt;
        // A successful call returns the length without the NUL, a short buffer the size with it:
        // for "abc" the size is 4 and the length 3.
        if (length < size) {
            value.resize(length);
            return wide_to_utf8(value);
        }
        size = length;  // it grew in between
    }
}

// Tries USERPROFILE, then the profile folder known to the system, then HOMEDRIVE with HOMEPATH,
// and returns an empty path if none gives an answer.
fs::path home_folder() {
    if (auto profile = environment_text("USERPROFILE"))
        return utf8_to_path(*profile);
    // A process started with a reduced environment still has a profile the system knows.
    PWSTR known = nullptr;
    const HRESULT found =
        ::SHGetKnownFolderPath(FOLDERID_Profile, KF_FLAG_DEFAULT, nullptr, &known);
    // The text is copied into the path before the system's buffer is freed. The buffer is to be
    // freed on failure as well, and CoTaskMemFree accepts null.
    fs::path profile = SUCCEEDED(found) && known != nullptr ? fs::path(known) : fs::path();
    ::CoTaskMemFree(known);
    if (!profile.empty())
        return profile;
    const auto drive = environment_text("HOMEDRIVE");
    const auto path = environment_text("HOMEPATH");
    // HOMEPATH has no drive of its own, so the two are joined as text and neither is used alone:
    // "C:" and "\Users\me" give "C:\Users\me".
    if (drive && path)
        return utf8_to_path(*drive + *path);
    return {};
}

// Prefers the roaming folder, then the local one, then the home folder; with none of them it
// returns ".", the current folder, rather than an empty path.
fs::path app_data_base_folder() {
    if (auto appdata = environment_text("APPDATA"))
        return utf8_to_path(*appdata);
    if (auto local = environment_text("LOCALAPPDATA"))
        return utf8_to_path(*local);
    fs::path home = home_folder();
    return home.empty() ? fs::path(L".") : home;
}

// localtime_s is Microsoft's form, with the result first and an error code returned. It fills the
// caller's own structure, not one shared between calls, and an instant it can't convert gives no
// value.
std::optional<std::tm> local_time(std::time_t instant) {
    std::tm parts{};
    if (::localtime_s(&parts, &instant) != 0)
        return std::nullopt;
    return parts;
}

unsigned long current_process_id() {
    return ::GetCurrentProcessId();
}

}  // namespace vexmoor
