// Files, folders, the environment and local time on systems other than Windows.
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <vector>

#include "platform/file_system.h"

namespace vexmoor {

namespace fs = std::filesystem;

namespace {

// Reads errno, so it must be called straight after the failing call, before anything else can
// change it. The fallback (EIO) covers an errno of 0, which would otherwise make an error code
// that means success.
std::error_code errno_code(int fallback = EIO) {
    const int error = errno;
    return {error != 0 ? error : fallback, std::generic_category()};
}

// The seconds are widened to 64 bits before the multiplication, so the product does not overflow
// where time_t is narrower.
std::int64_t nanoseconds_of(const timespec& time) {
    return static_cast<std::int64_t>(time.tv_sec) * 1000000000 +
           static_cast<std::int64_t>(time.tv_nsec);
}

// The inverse of nanoseconds_of, also for times before 1970.
timespec timespec_of(std::int64_t ns) {
    std::int64_t seconds = ns / 1000000000;
    std::int64_t rest = ns % 1000000000;
    // Division rounds toward zero, but tv_nsec must lie in 0 to 999999999. For ns = -1 it gives
    // seconds 0 and rest -1, which become -1 and 999999999, the same instant.
    if (rest < 0) {
        rest += 1000000000;
        seconds -= 1;
    }
    timespec out{};
    out.tv_sec = static_cast<time_t>(seconds);
    out.tv_nsec = static_cast<long>(rest);
    return out;
}

}  // namespace

// Native paths are plain bytes here, so both conversions pass them on unchanged. A name that isn't
// valid UTF-8 survives the round trip, and nothing checks for it.
std::string path_to_utf8(const fs::path& path) {
    return path.native();
}

fs::path utf8_to_path(std::string_view text) {
    return fs::path(std::string(text));
}

PathSyntax file_system_path_syntax() {
    return PathSyntax::posix;
}

namespace {

// The mode must come from a stat of the wanted target: a caller that follows links gets the facts
// of the file behind the link.
FileFacts facts_of(const struct stat& info) {
    FileFacts facts;
    facts.regular = S_ISREG(info.st_mode);
    facts.folder = S_ISDIR(info.st_mode);
    facts.size = static_cast<std::int64_t>(info.st_size);
    facts.mtime_ns = nanoseconds_of(info.st_mtim);
    return facts;
}

}  // namespace

// Follows links, so a link to a file gives that file's facts and a dangling link gives no value.
std::optional<FileFacts> file_facts(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        const int error = errno;
        // Only errors that mean "nothing is there" (a missing name, a parent that is no folder, a
        // loop of links) give no value. Others, such as a denied permission, are thrown so that a
        // file that can't be examined is not taken for a missing one.
        if (error == ENOENT || error == ENOTDIR || error == ELOOP) {
            return std::nullopt;
        }
        throw std::system_error(error, std::generic_category(), path.native());
    }
    return facts_of(info);
}

// The path must exist: canonical resolves every link on the way and reports a missing part through
// ec, with an empty path as the result.
fs::path resolved_path(const fs::path& path, std::error_code& ec) {
    return fs::canonical(path, ec);
}

bool is_link(const fs::directory_entry& entry) {
    // An entry whose kind can't be told is treated as a link: it is not entered.
    std::error_code ec;
    // On an error is_symlink returns false, so the result alone would pass for "no link"; ec has
    // to be tested too.
    const bool link = entry.is_symlink(ec);
    return link || ec;
}

// Gives the entries in the order the system reports them, unsorted. On a read error ec is set and
// the entries read so far are still returned, so a caller must check ec before it takes the list
// as complete.
std::vector<FolderEntry> list_folder(const fs::path& folder, std::error_code& ec) {
    // readdir with the kind each entry reports, asking the system again (relative to the open
    // folder) only for links and for file systems that don't report kinds: a walk lists every
    // folder of the tree, and the iterator of std::filesystem costs several times this per entry.
    std::vector<FolderEntry> entries;
    ec.clear();
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        ec = errno_code();
        return entries;
    }
    const int dir_fd = ::dirfd(dir);
    // One buffer holds the folder and its separator, and each entry's name is put after it in
    // turn. For "/srv" the buffer keeps "/srv/", then becomes "/srv/a", is cut back to 5
    // characters and becomes "/srv/b".
    std::string prefix = folder.native();
    if (!prefix.empty() && prefix.back() != '/')
        prefix += '/';
    const std::size_t prefix_size = prefix.size();
    for (;;) {
        // readdir returns null both at the end and on an error, and only errno tells them apart.
        // It is cleared on each round because the fstatat calls below may have left a value in it.
        errno = 0;
        const dirent* item = ::readdir(dir);
        if (item == nullptr) {
            if (errno != 0)
                ec = errno_code();
            break;
        }
        const char* name = item->d_name;
        // Skips exactly "." and "..", which would lead a walk back into the same folder or its
        // parent. Names such as ".config" or "..." are kept.
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        FolderEntry entry;
        struct stat info {};
        switch (item->d_type) {
            // The reported kind is enough here, so a folder costs no further system call and
            // carries no facts.
            case DT_DIR:
                entry.folder = true;
                break;
            case DT_LNK:
                entry.link = true;
                // Flags of 0 make fstatat follow the link, so a link to a folder has both link and
                // folder set. A dangling link fails here and is marked as a link only.
                entry.folder = ::fstatat(dir_fd, name, &info, 0) == 0 && S_ISDIR(info.st_mode);
                break;
            case DT_UNKNOWN:
                // An entry whose kind can't be told is treated as a link: it is not entered.
                entry.link = ::fstatat(dir_fd, name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
                             S_ISLNK(info.st_mode);
                // The call above looked at the entry itself; this one follows a link, as in the
                // case for links. Facts stay unset for entries of unreported kind, even for
                // regular files.
                entry.folder = ::fstatat(dir_fd, name, &info, 0) == 0 && S_ISDIR(info.st_mode);
                break;
            case DT_REG:
                // The kind is checked again because the name may have been removed or replaced
                // since readdir read it. If so, the entry is still listed, but without facts.
                if (::fstatat(dir_fd, name, &info, 0) == 0 && S_ISREG(info.st_mode)) {
                    entry.facts = facts_of(info);
                }
                break;
            // Pipes, sockets and devices are listed with their path alone.
            default:
                break;
        }
        prefix.resize(prefix_size);
        prefix += name;
        entry.path = fs::path(prefix);
        entries.push_back(std::move(entry));
    }
    ::closedir(dir);
    return entries;
}

// Device and inode number together name a folder whatever path leads to it. stat follows links, so
// a link and its target give the same identity.
std::optional<FolderIdentity> folder_identity(const fs::path& folder) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) {
        return std::nullopt;
    }
    FolderIdentity identity;
    identity.volume = static_cast<std::uint64_t>(info.st_dev);
    identity.file_low = static_cast<std::uint64_t>(info.st_ino);
    return identity;
}

// Any failure gives no value, unlike file_facts, which throws for errors other than a missing
// file.
std::optional<FileTimes> read_file_times(const fs::path& file) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0)
        return std::nullopt;
    return FileTimes{nanoseconds_of(info.st_atim), nanoseconds_of(info.st_mtim)};
}

bool write_file_times(const fs::path& file, const FileTimes& times) {
    // utimensat fixes the order: access time first, modification time second. Swapping them would
    // compile and silently exchange the two.
    const timespec values[2] = {timespec_of(times.accessed_ns), timespec_of(times.modified_ns)};
    return ::utimensat(AT_FDCWD, file.c_str(), values, 0) == 0;
}

// When opening fails the constructor throws, so a finished reader holds an open descriptor.
// O_CLOEXEC keeps that descriptor out of programs started later.
FileReader::FileReader(const fs::path& path) : path_(path), handle_(-1) {
    int fd = -1;
    do {
        // Cleared first so that errno_code below reports this open and not an older failure.
        errno = 0;
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        throw fs::filesystem_error("cannot open file", path_, errno_code());
    }
    handle_ = fd;
}

FileReader::~FileReader() {
    if (handle_ >= 0) {
        ::close(static_cast<int>(handle_));
    }
}

// A result smaller than size means that the file ended, and 0 for a non-zero size means nothing
// was left. An error throws even if some bytes had already arrived.
std::size_t FileReader::read(char* buffer, std::size_t size) {
    // Fill the whole buffer unless the file ends: callers hash and send fixed blocks.
    std::size_t got = 0;
    while (got < size) {
        errno = 0;
        // One read may return fewer bytes than asked for, so each round continues after those
        // already in the buffer.
        const ssize_t n = ::read(static_cast<int>(handle_), buffer + got, size - got);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            throw fs::filesystem_error("cannot read file", path_, errno_code());
        }
    }
    return got;
}

// An empty file gives an empty string, while a file that can't be opened or read gives no value. A
// read error halfway drops what was read, so no partial content is returned.
std::optional<std::string> read_whole_file(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::string content;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0) {
            content.append(buffer, static_cast<std::size_t>(got));
        } else if (got == 0) {
            break;
        } else if (errno != EINTR) {
            ::close(fd);
            return std::nullopt;
        }
    }
    ::close(fd);
    return content;
}

namespace {

// Takes the error number as an argument because building the message or closing a file could
// change errno before it is used.
[[noreturn]] void throw_replace_error(std::string_view prefix, const std::string& what,
                                      const fs::path& file, int error) {
    throw fs::filesystem_error(std::string(prefix) + ": " + what, file,
                               std::error_code(error, std::generic_category()));
}

// A temporary file beside the target; removed unless it was renamed into place.
class TemporaryFile {
  public:
    // The prefix is kept as a view, so its text must outlive this object. If creation fails the
    // constructor throws and the destructor doesn't run; there is no file to remove then.
    TemporaryFile(const fs::path& target, std::string_view prefix)
        : target_(target), prefix_(prefix) {
        // The temporary file lies in the target's own folder because rename can't move a file
        // across file systems.
        std::string pattern = target.native() + ".tmp-XXXXXX";
        // mkostemp writes the chosen name over the X characters, so it needs a writable,
        // zero-terminated copy.
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        // mkostemp creates the file readable and writable by its owner only.
        fd_ = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd_ < 0)
            throw_replace_error(prefix_, "cannot create a temporary file", target, errno);
        path_ = name.data();
    }
    ~TemporaryFile() {
        // Still open only when an earlier step threw; sync_and_close sets it to -1.
        if (fd_ >= 0)
            ::close(fd_);
        if (!renamed_)
            ::unlink(path_.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    void write_all(std::string_view content) {
        // write may take only part of the content; the view shrinks by what was taken until
        // nothing is left. Empty content writes nothing and leaves an empty file.
        while (!content.empty()) {
            const ssize_t written = ::write(fd_, content.data(), content.size());
            if (written < 0) {
                if (errno == EINTR)
                    continue;
                throw_replace_error(prefix_, "write failed", target_, errno);
            }
            content.remove_prefix(static_cast<std::size_t>(written));
        }
    }

    // Must come before the rename: otherwise a crash could leave the target's name on a file whose
    // content never reached the disk.
    void sync_and_close() {
        if (::fsync(fd_) != 0)
            throw_replace_error(prefix_, "flush failed", target_, errno);
        // The member is cleared before close, so the destructor doesn't close the same number
        // again if close reports an error.
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0)
            throw_replace_error(prefix_, "close failed", target_, errno);
    }

    void rename_over_target() {
        if (::rename(path_.c_str(), target_.c_str()) != 0) {
            throw_replace_error(prefix_, "cannot replace the file", target_, errno);
        }
        // From here on the temporary name is gone, and the destructor must not unlink it.
        renamed_ = true;
    }

  private:
    fs::path target_;
    std::string_view prefix_;
    std::string path_;
    int fd_ = -1;
    bool renamed_ = false;
};

// Makes the rename itself durable.
void sync_folder(const fs::path& folder, std::string_view prefix) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        throw_replace_error(prefix, "cannot open the folder", folder, errno);
    // Some file systems can't sync a folder (EINVAL); there the rename is as durable as it gets.
    const bool failed = ::fsync(fd) != 0 && errno != EINVAL;
    // Saved before close, which may change errno.
    const int error = errno;
    ::close(fd);
    if (failed)
        throw_replace_error(prefix, "folder flush failed", folder, error);
}

}  // namespace

// A failure up to and including the rename leaves the old file untouched and removes the temporary
// one. If only the folder flush fails, this throws although the new content is already in place.
void replace_file_atomically(const fs::path& file, std::string_view content,
                             std::string_view what_prefix) {
    // A bare name such as "settings.json" has an empty parent path, which can't be opened; "."
    // stands for the current folder.
    const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
    TemporaryFile temporary(file, what_prefix);
    temporary.write_all(content);
    temporary.sync_and_close();
    temporary.rename_over_target();
    sync_folder(folder, what_prefix);
}

FileWriter::FileWriter(const fs::path& path, bool keep_content) : path_(path), handle_(-1) {
    // With O_APPEND every write goes to the current end of the file; with O_TRUNC the old content
    // is gone as soon as the file is opened. The mode 0600 applies only when the file is created
    // here.
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (keep_content ? O_APPEND : O_TRUNC);
    const int fd = ::open(path.c_str(), flags, 0600);
    if (fd < 0) {
        throw fs::filesystem_error("cannot open the file for writing", path,
                                   std::error_code(errno, std::generic_category()));
    }
    handle_ = fd;
    struct stat facts {};
    if (::fstat(fd, &facts) == 0) {
        // Appending starts the count at the existing length, so size_ is the length of the file
        // and not the number of bytes written through this object.
        size_ = static_cast<std::int64_t>(facts.st_size);
    }
}

FileWriter::~FileWriter() {
    if (handle_ >= 0)
        ::close(static_cast<int>(handle_));
}

namespace {

// Bytes after which the written part of a file is handed to the disk, so that the flush at the end
// finds little left to do and the disk works while the next bytes arrive.
constexpr std::int64_t WRITE_BEHIND_BYTES = 8 * 1024 * 1024;

}  // namespace

void FileWriter::write(const char* data, std::size_t size) {
    const std::int64_t before = size_;
    // Its destructor runs on every way out of write, also when an error is thrown. It refers to
    // size_ itself and so sees the bytes that were really written.
    struct WriteBehind {
        int fd;
        std::int64_t before;
        const std::int64_t& after;
        ~WriteBehind() {
#ifdef __linux__
            // Acts only when this call crossed a multiple of 8 MiB. Growing from 7 to 9 MiB
            // changes the quotient from 0 to 1; end is then 8 MiB, and the range from 0 to 8 MiB
            // is handed over.
            if (after / WRITE_BEHIND_BYTES != before / WRITE_BEHIND_BYTES) {
                const std::int64_t end = after / WRITE_BEHIND_BYTES * WRITE_BEHIND_BYTES;
                // Starts the write-out only; errors show at the flush.
                ::sync_file_range(fd, end - WRITE_BEHIND_BYTES, WRITE_BEHIND_BYTES,
                                  SYNC_FILE_RANGE_WRITE);
            }
#endif
        }
    } write_behind{static_cast<int>(handle_), before, size_};
    while (size > 0) {
        const ssize_t written = ::write(static_cast<int>(handle_), data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            throw fs::filesystem_error("cannot write the file", path_,
                                       std::error_code(errno, std::generic_category()));
        }
        data += written;
        size -= static_cast<std::size_t>(written);
        // Counted after each partial write, so size_ stays right even if a later round throws.
        size_ += written;
    }
}

// ftruncate leaves the file position where it was, so it is moved back as well. Otherwise the next
// write without O_APPEND would land at the old offset and leave a gap of zeros before it.
void FileWriter::truncate() {
    if (::ftruncate(static_cast<int>(handle_), 0) != 0) {
        throw fs::filesystem_error("cannot empty the file", path_,
                                   std::error_code(errno, std::generic_category()));
    }
    ::lseek(static_cast<int>(handle_), 0, SEEK_SET);
    size_ = 0;
}

// Ends the use of this writer: the handle is given up first, so the destructor won't close it
// again, even when this throws.
void FileWriter::sync_and_close() {
    const int fd = static_cast<int>(handle_);
    handle_ = -1;
    const bool synced = ::fsync(fd) == 0;
    // Kept because close may overwrite errno; if the flush failed, its error is the one reported.
    const int error = errno;
    // close stands first in the condition so that it runs whether or not the flush worked.
    if (::close(fd) != 0 || !synced) {
        throw fs::filesystem_error(
            "cannot flush the file", path_,
            std::error_code(synced ? errno : error, std::generic_category()));
    }
}

// With replace an existing target is overwritten in one step; without it an existing target is an
// error and both files stay as they are.
void rename_file(const fs::path& from, const fs::path& to, bool replace) {
    if (replace) {
        if (::rename(from.c_str(), to.c_str()) != 0) {
            throw fs::filesystem_error("cannot rename the file", from, to,
                                       std::error_code(errno, std::generic_category()));
        }
        return;
    }
    // A hard link fails when the target exists, so no file that appeared meanwhile is lost.
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return;
    }
    const int error = errno;
    if (error == EEXIST) {
        throw fs::filesystem_error("the file exists already", to,
                                   std::error_code(error, std::generic_category()));
    }
    // File systems without hard links: rename, after one more look.
    struct stat facts {};
    // lstat doesn't follow links, so a dangling link at the target also counts as existing.
    if (::lstat(to.c_str(), &facts) == 0) {
        throw fs::filesystem_error("the file exists already", to,
                                   std::error_code(EEXIST, std::generic_category()));
    }
    if (::rename(from.c_str(), to.c_str()) != 0) {
        throw fs::filesystem_error("cannot rename the file", from, to,
                                   std::error_code(errno, std::generic_category()));
    }
}

// Creates missing parents too. A folder that exists already is no error; other failures throw.
void create_folders(const fs::path& folder) {
    fs::create_directories(folder);
}

// True means that the file is gone afterwards, so one that was missing already counts as removed.
bool remove_file(const fs::path& file) {
    return ::unlink(file.c_str()) == 0 || errno == ENOENT;
}

// A variable set to an empty text counts as unset, which lets callers go on to their next choice.
std::optional<std::string> environment_text(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0')
        return std::nullopt;
    return std::string(value);
}

// HOME wins over the user's entry in the password database. The path is empty when neither gives a
// folder.
fs::path home_folder() {
    if (auto home = environment_text("HOME"))
        return fs::path(*home);
    if (const passwd* entry = ::getpwuid(::getuid());
        entry != nullptr && entry->pw_dir != nullptr) {
        return fs::path(entry->pw_dir);
    }
    return {};
}

// The Windows variables are honoured here too when they are set. The last resort is the current
// folder, so the result is never empty.
fs::path app_data_base_folder() {
    if (auto appdata = environment_text("APPDATA"))
        return fs::path(*appdata);
    if (auto local = environment_text("LOCALAPPDATA"))
        return fs::path(*local);
    fs::path home = home_folder();
    return home.empty() ? fs::path(".") : home;
}

// localtime_r fills this call's own structure, where localtime would share one between threads.
std::optional<std::tm> local_time(std::time_t instant) {
    std::tm parts{};
    if (::localtime_r(&instant, &parts) == nullptr)
        return std::nullopt;
    return parts;
}

unsigned long current_process_id() {
    return static_cast<unsigned long>(::getpid());
}

}  // namespace vexmoor
