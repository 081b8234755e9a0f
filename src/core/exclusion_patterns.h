// The user's own exclusion patterns: which lines can be used, and which paths below a source
// item they leave out of a backup.
//
// Forms (one pattern a line): "*.tmp" matches file names anywhere; "node_modules/" (a trailing
// "/") matches folder names anywhere; a pattern with a "/" inside, such as "docs/drafts/" or
// "build/*.log", matches the path below its source item, segment by segment. In a segment "*"
// stands for any run of characters and "?" for one; nothing else is special, and no pattern ever
// becomes a regular expression. With Windows path syntax "\" is a separator like "/" and letter
// case is ignored.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/path_syntax.h"

namespace vexmoor {

// Limits on what a configuration file or the dialog may hand in.
inline constexpr std::size_t MAX_EXCLUSION_PATTERNS = 1000;
inline constexpr std::size_t MAX_EXCLUSION_PATTERN_LENGTH = 1024;

// Why the pattern (trimmed first) can't be used, worded for the user; empty when it can.
std::string exclusion_pattern_problem(std::string_view pattern, PathSyntax syntax);

struct ExclusionPatternProblem {
    std::string pattern;
    std::string reason;
};

// The patterns of an editor's text: one a line, each trimmed, blank lines dropped. A line that
// can't be used, or more than MAX_EXCLUSION_PATTERNS lines, gives the first problem instead.
struct ExclusionPatternList {
    std::vector<std::string> patterns;
    std::optional<ExclusionPatternProblem> problem;
};
ExclusionPatternList exclusion_patterns_from_text(std::string_view text, PathSyntax syntax);

// The same rules for a list already split (a configuration file, a command line); the patterns
// are kept as given, trimmed.
ExclusionPatternList checked_exclusion_patterns(const std::vector<std::string>& patterns,
                                                PathSyntax syntax);

// Compiled patterns, ready to test paths. Paths are given relative to their source item, with
// the separators of the syntax ("a/b", or "a\b" with Windows syntax).
class ExclusionRules {
  public:
    ExclusionRules() = default;
    // Patterns that can't be used are left out; callers check them first.
    ExclusionRules(const std::vector<std::string>& patterns, PathSyntax syntax);

    [[nodiscard]] bool empty() const { return rules_.empty(); }

    // A folder met at this path below the source item: true leaves it out, unentered.
    [[nodiscard]] bool excludes_folder(std::string_view relative_path) const;
    // A file at this path below the source item.
    [[nodiscard]] bool excludes_file(std::string_view relative_path) const;
    // A source item itself, by its own name: only the name patterns can match it.
    [[nodiscard]] bool excludes_item(std::string_view name, bool folder) const;

  private:
    struct Rule {
        std::vector<std::string> segments;  // one for a name pattern
        bool folders = false;               // a trailing "/": folders only, else files only
        bool anchored = false;              // a "/" inside: matched from the source item down
    };
    [[nodiscard]] bool matches(std::string_view relative_path, bool folder, bool item) const;

    std::vector<Rule> rules_;
    PathSyntax syntax_ = PathSyntax::posix;
};

// Whether `text` matches the one-segment wildcard `pattern` ("*" any run, "?" one character,
// whole UTF-8 characters), byte for byte otherwise.
bool wildcard_match(std::string_view pattern, std::string_view text);

}  // namespace vexmoor
