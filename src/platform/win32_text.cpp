// Text conversions at the Win32 boundary.
#include "platform/win32_text.h"

#include <windows.h>

#include <climits>
#include <system_error>

namespace vexmoor {
namespace {

// The conversion calls take an int, in which a larger size could turn negative; -1 would even mean
// text that ends at a zero.
int checked_length(std::size_t size) {
    if (size > static_cast<std::size_t>(INT_MAX))
        throw std::length_error("text too long");
    return static_cast<int>(size);
}

std::wstring decode(std::string_view bytes, unsigned code_page, DWORD flags) {
    if (bytes.empty())
        return {};
    const int length = checked_length(bytes.size());
    // The first call only measures and the second fills, so both need the same code page and
    // flags. The two UTF-8 bytes of "é" give a length of 1. With an explicit length no closing
    // zero is counted.
    const int wide_length =
        ::MultiByteToWideChar(code_page, flags, bytes.data(), length, nullptr, 0);
    // The input is not empty here, so zero can only mean an error. The code is read at once,
    // before another call can replace it.
    if (wide_length <= 0) {
        throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(),
                                "MultiByteToWideChar");
    }
    std::wstring wide(static_cast<std::size_t>(wide_length), L'\0');
    ::MultiByteToWideChar(code_page, flags, bytes.data(), length, wide.data(), wide_length);
    return wide;
}

}  // namespace

std::optional<std::wstring> utf8_to_wide(std::string_view text) {
    try {
        // The strict flag makes malformed bytes an error; without it they would silently become
        // replacement characters.
        return decode(text, CP_UTF8, MB_ERR_INVALID_CHARS);
    } catch (const std::system_error&) {
        return std::nullopt;
    }
}

std::string wide_to_utf8(std::wstring_view text) {
    if (text.empty())
        return {};
    const int length = checked_length(text.size());
    const int size =
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    // A failed conversion looks the same to the caller as empty text.
    if (size <= 0)
        return {};
    std::string utf8(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), length, utf8.data(), size, nullptr, nullptr);
    return utf8;
}

std::string code_page_to_utf8(std::string_view bytes, unsigned code_page) {
    try {
        // Goes through UTF-16, as Windows has no direct conversion between two code pages. Flags 0
        // let malformed bytes through with a substitute.
        return wide_to_utf8(decode(bytes, code_page, 0));
    } catch (const std::system_error&) {
        // An unknown code page: keep the bytes; the ASCII parts callers look for survive.
        return std::string(bytes);
    }
}

std::string system_error_text(unsigned long error) {
    wchar_t* buffer = nullptr;
    // With the allocate flag the call stores a new buffer's address in the pointer, hence the
    // cast, and LocalFree must release it. Inserts such as %1 stay as written, since no arguments
    // are supplied.
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    if (length == 0 || buffer == nullptr)
        return "Windows error " + std::to_string(error);
    std::wstring text(buffer, length);
    ::LocalFree(buffer);
    // "Access is denied.\r\n" becomes "Access is denied."; a message of nothing but blanks and
    // line breaks ends up empty.
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) {
        text.pop_back();
    }
    return wide_to_utf8(text);
}

}  // namespace vexmoor
