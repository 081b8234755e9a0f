// Which names from the server may become a local file or folder name, per system.
#include "restore/local_name_rules.h"

#include <set>

#include "core/ascii_text.h"
#include "core/case_fold.h"
#include "core/utf8_text.h"

namespace vexmoor {
namespace {

// CON, PRN, AUX, NUL, COM0-9, LPT0-9 (and the superscript digits ¹²³ that Windows also takes),
// alone or before any extension, in any letter case, with trailing blanks before the dot.
bool is_windows_device_name(std::string_view name) {
    // Only the part before the first dot counts, so "nul.tar.gz" is tested as "nul".
    std::string_view base = name.substr(0, name.find('.'));
    while (!base.empty() && base.back() == ' ') {
        base.remove_suffix(1);
    }
    const std::string upper = ascii_uppercase(base);
    if (upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL" || upper == "CONIN$" ||
        upper == "CONOUT$") {
        return true;
    }
    // Names shorter than 4 can't have a digit after the prefix, so "COM" alone is an ordinary
    // name.
    if (upper.size() < 4 || (upper.rfind("COM", 0) != 0 && upper.rfind("LPT", 0) != 0)) {
        return false;
    }
    // Everything after the prefix must be one digit: "COM1" matches, while "COM10" leaves "10" and
    // does not.
    const std::string_view digit = std::string_view(upper).substr(3);
    if (digit.size() == 1 && digit[0] >= '0' && digit[0] <= '9') {
        return true;
    }
    // Each superscript digit takes two bytes in UTF-8, so it is compared as a string and not as
    // one character.
    return digit == "\xC2\xB9" || digit == "\xC2\xB2" || digit == "\xC2\xB3";  // ¹ ² ³
}

}  // namespace

std::optional<std::string> local_name_problem(std::string_view name, PathSyntax syntax) {
    if (name.empty()) {
        return "empty name";
    }
    if (name == "." || name == "..") {
        return "the name \"" + std::string(name) + "\" is not a file name";
    }
    // Walks whole characters and not bytes. Invalid text returns before its size is used to step
    // on.
    for (std::size_t at = 0; at < name.size();) {
        const Utf8Char c = utf8_char_at(name, at);
        if (!c.valid) {
            return "the name is not UTF-8 text";
        }
        if (c.code_point < 0x20 || c.code_point == 0x7F) {
            return "control character in the name";
        }
        if (c.code_point == '/') {
            return "\"/\" in the name";
        }
        if (syntax == PathSyntax::windows) {
            switch (c.code_point) {
                case '\\':
                    return "\"\\\" in the name";
                case ':':
                    return "\":\" in the name (a drive letter or a data stream on Windows)";
                case '<':
                case '>':
                case '"':
                case '|':
                case '?':
                case '*':
                    return "a character Windows does not allow in names";
                default:
                    break;
            }
        }
        at += c.size;
    }
    if (syntax == PathSyntax::windows) {
        // Reading the last character is allowed because the empty name was refused at the top.
        // Since Windows drops these endings, "a.txt." would land on "a.txt".
        if (name.back() == '.' || name.back() == ' ') {
            return "the name ends with a dot or a blank, which Windows drops";
        }
        if (is_windows_device_name(name)) {
            return "a name Windows reserves for a device";
        }
    }
    return std::nullopt;
}

std::vector<std::size_t> colliding_names(const std::vector<std::string>& names, PathSyntax syntax) {
    std::vector<std::size_t> colliding;
    std::set<std::string> seen;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The key is what the system treats as the same name; it serves only for comparing, and
        // the result refers to the names by index.
        const std::string key = syntax == PathSyntax::windows ? case_fold(names[i]) : names[i];
        // insert reports false when the key is already there. On Windows "A.txt", "a.txt", "b",
        // "A.TXT" gives 1 and 3, while elsewhere the same list gives nothing.
        if (!seen.insert(key).second) {
            colliding.push_back(i);
        }
    }
    return colliding;
}

}  // namespace vexmoor
