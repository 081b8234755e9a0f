// Small helpers shared by the Windows tests.
#include "windows_test_support.h"

#include <windows.h>

#include <stdexcept>

#include "platform/win32_text.h"

namespace vexmoor::testing {

// Tells tests where their own executable is, in UTF-16 or converted to UTF-8, and makes new
// folders for them to work in.
std::wstring this_program() {
    std::wstring path(32768, L'\0');
    const DWORD length =
        ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    path.resize(length);
    return path;
}

std::string this_program_utf8() {
    return wide_to_utf8(this_program());
}

std::wstring make_temp_folder(const std::wstring& stem) {
    wchar_t temp[MAX_PATH + 1];
    const DWORD length = ::GetTempPathW(MAX_PATH + 1, temp);
    if (length == 0)
        throw std::runtime_error("no temporary folder");
    // GetTempPathW ends its path with a backslash, so the stem can follow directly.
    // CreateDirectoryW fails if the name exists, so a returned folder is always a new one.
    const std::wstring folder = std::wstring(temp, length) + stem + L"." +
                                std::to_wstring(::GetCurrentProcessId()) + L"." +
                                std::to_wstring(::GetTickCount64());
    if (!::CreateDirectoryW(folder.c_str(), nullptr))
        throw std::runtime_error("no folder");
    return folder;
}

}  // namespace vexmoor::testing
