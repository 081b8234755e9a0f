// Opening the per-account folders of the data folder, by descriptor and without following links.
#include "storage_area.h"

#include <fcntl.h>

#include <cerrno>
#include <system_error>

#include "confined_fs.h"

namespace vexmoor::storage_server {
namespace {

// The constructor opens the data folder once and keeps its descriptor. Both lookups go through
// open_child_root from there, the uploads one in two steps: .uploads first, then the account.
constexpr const char* UPLOADS_FOLDER = ".uploads";

}  // namespace

StorageArea::StorageArea(const std::filesystem::path& data_dir) {
    std::filesystem::create_directories(data_dir);
    data_fd_.reset(::open(data_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!data_fd_.valid()) {
        throw std::system_error(errno, std::generic_category(), "open " + data_dir.string());
    }
}

UniqueFd StorageArea::user_root(const std::string& user) const {
    return open_child_root(data_fd_.get(), user, true);
}

UniqueFd StorageArea::uploads_folder(const std::string& user) const {
    // Kept in a local because the next call resolves the account's name against this descriptor,
    // which must still be open.
    const UniqueFd uploads = open_child_root(data_fd_.get(), UPLOADS_FOLDER, true);
    return open_child_root(uploads.get(), user, true);
}

}  // namespace vexmoor::storage_server
