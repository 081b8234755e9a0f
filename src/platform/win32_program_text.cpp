// The program's arguments and output text on Windows: UTF-16 at the system's side.
#include <windows.h>
// Declarations that need windows.h first.
#include <io.h>
#include <shellapi.h>

#include <algorithm>
#include <climits>

#include "platform/program_text.h"
#include "platform/win32_text.h"

namespace vexmoor {

std::vector<std::string> program_arguments(int argc, char** argv) {
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (wide == nullptr) {
        return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc)
                        : std::vector<std::string>{};
    }
    std::vector<std::string> arguments;
    for (int i = 1; i < count; ++i) {
        arguments.push_back(wide_to_utf8(wide[i]));
    }
    ::LocalFree(wide);
    return arguments;
}

void write_text(std::FILE* stream, std::string_view text) {
    const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stream)));
    DWORD mode = 0;
    if (handle == INVALID_HANDLE_VALUE || !::GetConsoleMode(handle, &mode) || text.empty() ||
        text.size() > static_cast<std::size_t>(INT_MAX)) {
        std::fwrite(text.data(), 1, text.size(), stream);
        return;
    }
    // Bytes that are not UTF-8 become U+FFFD rather than vanishing.
    const int length = static_cast<int>(text.size());
    const int size = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
    if (size <= 0)
        return;
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), length, wide.data(), size);
    // What went through the C stream before must come out first.
    std::fflush(stream);
    std::wstring_view rest = wide;
    while (!rest.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(rest.size(), 8192));
        DWORD written = 0;
        if (!::WriteConsoleW(handle, rest.data(), chunk, &written, nullptr) || written == 0)
            return;
        rest.remove_prefix(written);
    }
}

}  // namespace vexmoor
