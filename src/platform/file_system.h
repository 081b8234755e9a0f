// Files, folders, the environment and local time through the system's own calls.
//
// These are free functions, not members of Platform: the implementation is picked when the
// program is built (posix_file_system.cpp or win32_file_system.cpp), the walk calls file_facts
// once per file on trees of 100,000 files, and tests use real temporary folders rather than a
// scripted fake, so a virtual call would buy nothing here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/path_syntax.h"

namespace vexmoor {

// ---- Path text ---------------------------------------------------------------------------------

// A path as UTF-8 text. On Windows the path is UTF-16 and is converted directly, never through
// the ANSI code page (path::string() would do that and lose every name outside it); unpaired
// surrogates become U+FFFD. Elsewhere the bytes are taken as they are.
std::string path_to_utf8(const std::filesystem::path& path);

// A path from UTF-8 text; the inverse of path_to_utf8.
std::filesystem::path utf8_to_path(std::string_view text);

// The syntax of the paths this build's file system reads (Windows or POSIX).
PathSyntax file_system_path_syntax();

// ---- Facts about one path ----------------------------------------------------------------------

// What a path leads to, links followed. Times are nanoseconds since 1970-01-01 UTC (Windows
// keeps 100 ns steps, so there the last two digits are zero).
struct FileFacts {
    bool regular = false;
    bool folder = false;
    std::int64_t size = 0;
    std::int64_t mtime_ns = 0;
};

// No value when nothing is there (a missing path, a missing folder on the way, a broken link or
// a link loop). Raises std::system_error for any other failure.
std::optional<FileFacts> file_facts(const std::filesystem::path& path);

// The absolute path with every link, junction, "." and ".." resolved, as the system names it
// (std::filesystem::canonical does not follow junctions or links on Windows). Sets ec and gives
// an empty path when the path can't be resolved, a missing path included.
std::filesystem::path resolved_path(const std::filesystem::path& path, std::error_code& ec);

// Whether a listed entry is a link or junction, which a walk must not enter. Windows cloud and
// deduplication reparse points are not links: they are the user's own files and folders.
bool is_link(const std::filesystem::directory_entry& entry);

// One entry of a folder listing.
struct FolderEntry {
    std::filesystem::path path;  // the listed folder's path joined with the entry's name
    bool folder = false;         // a folder, or a link or junction that leads to one
    bool link = false;  // a link or junction (as is_link tells), which a walk must not enter
    // What a regular file that is not a link is, when the listing asked already (relative to
    // the open folder, which spares the walk a lookup of the whole path per file); else empty,
    // and file_facts tells.
    std::optional<FileFacts> facts;
};

// The entries of a folder, "." and ".." left out, in the system's order. Sets ec and gives what
// was read so far when the folder can't be listed. On Windows the listing also works for paths
// longer than 259 characters and needs no call per entry.
std::vector<FolderEntry> list_folder(const std::filesystem::path& folder, std::error_code& ec);

// Tells one folder from another however it was reached (volume and file number), so a walk
// can notice a link or junction that leads back to a folder it has already been in.
struct FolderIdentity {
    std::uint64_t volume = 0;
    std::uint64_t file_high = 0;
    std::uint64_t file_low = 0;

    friend bool operator==(const FolderIdentity&, const FolderIdentity&) = default;
};

struct FolderIdentityHash {
    std::size_t operator()(const FolderIdentity& identity) const noexcept {
        std::uint64_t h = identity.volume * 0x9E3779B97F4A7C15ULL;
        h ^= identity.file_high + 0x9E3779B97F4A7C15ULL + (h << 6) + (h >> 2);
        h ^= identity.file_low + 0x9E3779B97F4A7C15ULL + (h << 6) + (h >> 2);
        return static_cast<std::size_t>(h);
    }
};

// No value when the folder can't be opened or asked.
std::optional<FolderIdentity> folder_identity(const std::filesystem::path& folder);

// Access and modification times, nanoseconds since 1970-01-01 UTC.
struct FileTimes {
    std::int64_t accessed_ns = 0;
    std::int64_t modified_ns = 0;
};

std::optional<FileTimes> read_file_times(const std::filesystem::path& file);
bool write_file_times(const std::filesystem::path& file, const FileTimes& times);

// ---- Reading and replacing whole files ---------------------------------------------------------

// Sequential raw reading of a local file; the file is closed on every way out.
class FileReader {
  public:
    // Raises std::filesystem::filesystem_error when the file can't be opened.
    explicit FileReader(const std::filesystem::path& path);
    ~FileReader();
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    // Fills buffer with up to size bytes; fewer only at the end of the file (0 there).
    // Raises std::filesystem::filesystem_error when reading fails.
    std::size_t read(char* buffer, std::size_t size);

  private:
    std::filesystem::path path_;
    std::intptr_t handle_;  // a descriptor, or a HANDLE on Windows
};

// The whole file, or no value when it can't be opened or read.
std::optional<std::string> read_whole_file(const std::filesystem::path& file);

// Replaces a file whole: the content goes to a temporary file beside it (readable by its owner
// only), which is flushed and renamed over the target; then the folder is flushed so the rename
// survives a power cut. Readers see the old file or the new one, never a part; a failure leaves
// the old file whole. Raises std::filesystem::filesystem_error whose text starts with
// `what_prefix` ("cannot save the settings" ...) and names the step that failed.
void replace_file_atomically(const std::filesystem::path& file, std::string_view content,
                             std::string_view what_prefix);

// ---- Writing a file piece by piece --------------------------------------------------------------

// Sequential writing of a local file, for content that arrives in pieces (a restore). The file
// is closed on every way out; nothing is removed.
class FileWriter {
  public:
    // Opens the file for writing, creating it (readable and writable by its owner only) when
    // missing. With keep_content the writes go after what it holds; else it is emptied first.
    // Raises std::filesystem::filesystem_error.
    FileWriter(const std::filesystem::path& path, bool keep_content);
    ~FileWriter();
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;

    // Raises std::filesystem::filesystem_error (a full disk ...).
    void write(const char* data, std::size_t size);
    // Empties the file and goes on writing at its start.
    void truncate();
    // The file's size now.
    [[nodiscard]] std::int64_t size() const { return size_; }
    // Flushes to the disk and closes; raises std::filesystem::filesystem_error.
    void sync_and_close();

  private:
    std::filesystem::path path_;
    std::intptr_t handle_;  // a descriptor, or a HANDLE on Windows
    std::int64_t size_ = 0;
};

// Renames a file within its folder. With `replace` an existing target is replaced atomically
// (on Windows a target another program holds open is tried for a second); without, an existing
// target is left alone and the call fails. Raises std::filesystem::filesystem_error.
void rename_file(const std::filesystem::path& from, const std::filesystem::path& to, bool replace);

// Creates the folder and any missing parent (paths over 260 characters too on Windows); an
// existing folder is fine. Raises std::filesystem::filesystem_error.
void create_folders(const std::filesystem::path& folder);

// Removes a file; true when it is gone (a missing file included).
bool remove_file(const std::filesystem::path& file);

// ---- The environment and the clock -------------------------------------------------------------

// An environment variable as UTF-8; no value when it is unset or empty.
std::optional<std::string> environment_text(const char* name);

// The user's home folder: HOME (then the password database) elsewhere, USERPROFILE (then the
// profile folder the system knows for the user, then HOMEDRIVE + HOMEPATH) on Windows. Empty
// when none is known.
std::filesystem::path home_folder();

// Where per-user application data lives: APPDATA, else LOCALAPPDATA, else the home folder
// (else "."). Not created.
std::filesystem::path app_data_base_folder();

// The broken-down local time of an instant; no value when the system can't convert it.
std::optional<std::tm> local_time(std::time_t instant);

// This process's id, for names of temporary files.
unsigned long current_process_id();

}  // namespace vexmoor
