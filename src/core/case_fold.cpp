// Unicode default full case folding through utf8proc.
#include "core/case_fold.h"

#include <utf8proc.h>

#include <array>

#include "core/utf8_text.h"

namespace vexmoor {
namespace {

void append_utf8(std::string& out, char32_t code_point) {
    std::array<utf8proc_uint8_t, 4> bytes{};
    const utf8proc_ssize_t size =
        utf8proc_encode_char(static_cast<utf8proc_int32_t>(code_point), bytes.data());
    out.append(reinterpret_cast<const char*>(bytes.data()), static_cast<std::size_t>(size));
}

}  // namespace

std::string case_fold(std::string_view value) {
    // Most paths are plain ASCII, where full folding is A-Z to a-z: every scanned file's path is
    // folded once, so this case goes without decoding.
    bool ascii = true;
    for (const char c : value) {
        ascii = ascii && static_cast<unsigned char>(c) < 0x80U;
    }
    if (ascii) {
        std::string out(value);
        for (char& c : out) {
            if (c >= 'A' && c <= 'Z') {
                c = static_cast<char>(c - 'A' + 'a');
            }
        }
        return out;
    }
    std::string out;
    out.reserve(value.size());
    // Full folding never gives more than three code points for one (e.g. U+0390).
    std::array<utf8proc_int32_t, 8> folded{};
    for (std::size_t pos = 0; pos < value.size();) {
        // A run of ASCII, most of any path, at once and without decoding.
        std::size_t run = pos;
        while (run < value.size() && static_cast<unsigned char>(value[run]) < 0x80U)
            ++run;
        if (run > pos) {
            const std::size_t first = out.size();
            out.append(value, pos, run - pos);
            for (std::size_t i = first; i < out.size(); ++i) {
                if (out[i] >= 'A' && out[i] <= 'Z')
                    out[i] = static_cast<char>(out[i] - 'A' + 'a');
            }
            pos = run;
            continue;
        }
        const Utf8Char ch = utf8_char_at(value, pos);
        if (!ch.valid) {
            out += value[pos];  // kept as it is: not a character that has a case
        } else {
            int last_boundclass = 0;
            const utf8proc_ssize_t count = utf8proc_decompose_char(
                static_cast<utf8proc_int32_t>(ch.code_point), folded.data(),
                static_cast<utf8proc_ssize_t>(folded.size()), UTF8PROC_CASEFOLD, &last_boundclass);
            if (count <= 0 || count > static_cast<utf8proc_ssize_t>(folded.size())) {
                out.append(value.substr(pos, ch.size));
            } else {
                for (utf8proc_ssize_t i = 0; i < count; ++i) {
                    append_utf8(out, static_cast<char32_t>(folded[static_cast<std::size_t>(i)]));
                }
            }
        }
        pos += ch.size;
    }
    return out;
}

}  // namespace vexmoor
