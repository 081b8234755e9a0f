// Form encoding written out by hand: curl_easy_escape turns a space into %20, forms want "+".
#include "engine/form_encoding.h"

#include "engine/answer_object.h"

namespace vexmoor {
namespace {

bool is_unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

}  // namespace

// Encodes byte by byte, so a character outside ASCII becomes one escape per UTF-8 byte: "é" is C3
// A9 and comes out as "%C3%A9".
std::string form_encode_component(std::string_view text) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    const std::string valid = valid_utf8_prefix(text, text.size());
    std::string out;
    out.reserve(valid.size() * 3);
    for (const char ch : valid) {
        // Where char is signed, a byte above 0x7F would be negative and index outside HEX without
        // this cast.
        const auto c = static_cast<unsigned char>(ch);
        if (is_unreserved(c)) {
            out += ch;
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += HEX[c >> 4];
            out += HEX[c & 0x0F];
        }
    }
    return out;
}

std::string form_encode(const FormFields& fields) {
    std::string out;
    for (const auto& [name, value] : fields) {
        // After the first pair `out` holds at least "=", so this test finds the later pairs even
        // when a name and value are empty.
        if (!out.empty()) {
            out += '&';
        }
        out += form_encode_component(name);
        out += '=';
        out += form_encode_component(value);
    }
    return out;
}

}  // namespace vexmoor
