// Text conversions at the Win32 boundary: UTF-8 inside the program, UTF-16 in the API.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vexmoor {

// No value for text that is not valid UTF-8 (it can't name a key or a program faithfully).
std::optional<std::wstring> utf8_to_wide(std::string_view text);

// Unpaired surrogates, which Windows allows in names, become U+FFFD.
std::string wide_to_utf8(std::wstring_view text);

// Bytes written in a code page (consoles write in the OEM one) as UTF-8; never fails.
std::string code_page_to_utf8(std::string_view bytes, unsigned code_page);

// The system's message for an error code, without the line break Windows ends it with.
std::string system_error_text(unsigned long error);

}  // namespace vexmoor
