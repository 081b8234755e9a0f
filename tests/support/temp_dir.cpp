// Temporary folders for tests.
#include "support/temp_dir.h"

#include <cstdio>
#include <cstdlib>
#include <random>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace vexmoor::testing {

#ifdef _WIN32
// Windows has no mkdtemp: a random name, made with a call that fails when it exists.
TempDir::TempDir() {
    std::random_device random;
    // Each failed attempt means the name was taken, so the loop draws another one. An error other
    // than "already exists" leaves create_directory as an exception and ends the loop at once.
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[32];
        std::snprintf(name, sizeof name, "vexmoor-test-%08x", static_cast<unsigned>(random()));
        const auto candidate = std::filesystem::temp_directory_path() / name;
        if (std::filesystem::create_directory(candidate)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot make a temporary folder");
}
#else
TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vexmoor-test-XXXXXX").string();
    // mkdtemp writes the chosen name over the X characters, so it needs a writable buffer that
    // ends in a NUL, which the vector's copy of the text lacks until one is pushed.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) == nullptr) {
        throw std::system_error(errno, std::generic_category(), "mkdtemp");
    }
    path_ = buffer.data();
}
#endif

TempDir::~TempDir() {
    std::error_code ignored;
    // Tests may leave read-only folders behind; make them writable so removal succeeds.
    for (auto it = std::filesystem::recursive_directory_iterator(
             path_, std::filesystem::directory_options::skip_permission_denied, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        // is_directory follows symbolic links, so without the second test a link to a folder
        // outside would have that folder's permissions changed. The change is made before
        // increment tries to enter the folder.
        if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ignored);
        }
    }
    // The iterator visits only what lies below path_, so the top folder needs its own call.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TempDir::write(std::string_view relative, std::string_view content) const {
    // An absolute `relative` would replace path_ here and write outside the temporary folder.
    const auto file = path_ / relative;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    // A file that could not be opened leaves the stream failed, and the write keeps it so; this
    // check catches that too.
    if (!out)
        throw std::runtime_error("cannot write " + file.string());
    return file;
}

}  // namespace vexmoor::testing
