// The user's exclusion patterns: checking them, compiling them, testing paths against them.
#include "core/exclusion_patterns.h"

#include <algorithm>

#include "core/case_fold.h"
#include "core/text_rules.h"
#include "core/utf8_text.h"

namespace vexmoor {
namespace {

bool is_separator(char c, PathSyntax syntax) {
    return c == '/' || (syntax == PathSyntax::windows && c == '\\');
}

std::size_t character_count(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t pos = 0; pos < text.size(); pos += utf8_char_at(text, pos).size) {
        ++count;
    }
    return count;
}

// The segments of a relative text, empty ones and "." left out.
std::vector<std::string_view> segments_of(std::string_view text, PathSyntax syntax) {
    std::vector<std::string_view> segments;
    std::size_t start = 0;
    for (std::size_t pos = 0; pos <= text.size(); ++pos) {
        if (pos == text.size() || is_separator(text[pos], syntax)) {
            const std::string_view segment = text.substr(start, pos - start);
            if (!segment.empty() && segment != ".") {
                segments.push_back(segment);
            }
            start = pos + 1;
        }
    }
    return segments;
}

bool is_absolute(std::string_view text, PathSyntax syntax) {
    if (!text.empty() && is_separator(text.front(), syntax)) {
        return true;
    }
    // "C:" and "C:\..." name a drive.
    return syntax == PathSyntax::windows && text.size() >= 2 && text[1] == ':' &&
           ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z'));
}

}  // namespace

bool wildcard_match(std::string_view pattern, std::string_view text) {
    std::size_t p = 0;
    std::size_t t = 0;
    // Where the last "*" was and how much of the text it took so far: on a mismatch it takes
    // one character more and matching resumes after it.
    std::optional<std::size_t> star;
    std::size_t star_text = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = ++p;
            star_text = t;
            continue;
        }
        if (p < pattern.size() && pattern[p] == '?') {
            ++p;
            t += utf8_char_at(text, t).size;
            continue;
        }
        if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
            continue;
        }
        if (!star) {
            return false;
        }
        star_text += utf8_char_at(text, star_text).size;
        t = star_text;
        p = *star;
    }
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

std::string exclusion_pattern_problem(std::string_view pattern, PathSyntax syntax) {
    const std::string text = trim_text(pattern);
    if (text.empty()) {
        return "The pattern is empty.";
    }
    if (character_count(text) > MAX_EXCLUSION_PATTERN_LENGTH) {
        return "The pattern is longer than " + std::to_string(MAX_EXCLUSION_PATTERN_LENGTH) +
               " characters.";
    }
    if (is_absolute(text, syntax)) {
        return "The pattern must be a path below a source item, not an absolute path.";
    }
    const std::vector<std::string_view> segments = segments_of(text, syntax);
    if (std::find(segments.begin(), segments.end(), "..") != segments.end()) {
        return "The pattern may not contain \"..\".";
    }
    if (segments.empty()) {
        return "The pattern names no file or folder.";
    }
    return {};
}

ExclusionPatternList checked_exclusion_patterns(const std::vector<std::string>& patterns,
                                                PathSyntax syntax) {
    ExclusionPatternList list;
    if (patterns.size() > MAX_EXCLUSION_PATTERNS) {
        list.problem = ExclusionPatternProblem{
            std::to_string(patterns.size()) + " patterns",
            "At most " + std::to_string(MAX_EXCLUSION_PATTERNS) + " patterns can be used."};
        return list;
    }
    for (const std::string& pattern : patterns) {
        std::string reason = exclusion_pattern_problem(pattern, syntax);
        if (!reason.empty()) {
            list.patterns.clear();
            list.problem = ExclusionPatternProblem{pattern, std::move(reason)};
            return list;
        }
        list.patterns.push_back(trim_text(pattern));
    }
    return list;
}

ExclusionPatternList exclusion_patterns_from_text(std::string_view text, PathSyntax syntax) {
    std::vector<std::string> lines;
    for (std::string_view line : text_lines(text)) {
        if (!trim_text(line).empty()) {
            lines.emplace_back(line);
        }
    }
    return checked_exclusion_patterns(lines, syntax);
}

ExclusionRules::ExclusionRules(const std::vector<std::string>& patterns, PathSyntax syntax)
    : syntax_(syntax) {
    for (const std::string& pattern : patterns) {
        if (!exclusion_pattern_problem(pattern, syntax).empty()) {
            continue;
        }
        std::string text = trim_text(pattern);
        if (syntax == PathSyntax::windows) {
            text = case_fold(text);
        }
        Rule rule;
        rule.folders = is_separator(text.back(), syntax);
        std::string_view body = text;
        while (!body.empty() && is_separator(body.back(), syntax)) {
            body.remove_suffix(1);
        }
        rule.anchored = std::any_of(body.begin(), body.end(),
                                    [syntax](char c) { return is_separator(c, syntax); });
        for (std::string_view segment : segments_of(body, syntax)) {
            rule.segments.emplace_back(segment);
        }
        rules_.push_back(std::move(rule));
    }
}

bool ExclusionRules::matches(std::string_view relative_path, bool folder, bool item) const {
    if (rules_.empty()) {
        return false;
    }
    std::string folded;
    if (syntax_ == PathSyntax::windows) {
        folded = case_fold(relative_path);
        relative_path = folded;
    }
    const std::vector<std::string_view> segments = segments_of(relative_path, syntax_);
    if (segments.empty()) {
        return false;
    }
    for (const Rule& rule : rules_) {
        if (rule.folders != folder) {
            continue;
        }
        if (!rule.anchored) {
            if (wildcard_match(rule.segments.front(), segments.back())) {
                return true;
            }
            continue;
        }
        if (item || rule.segments.size() != segments.size()) {
            continue;
        }
        bool all = true;
        for (std::size_t i = 0; i < segments.size() && all; ++i) {
            all = wildcard_match(rule.segments[i], segments[i]);
        }
        if (all) {
            return true;
        }
    }
    return false;
}

bool ExclusionRules::excludes_folder(std::string_view relative_path) const {
    return matches(relative_path, true, false);
}

bool ExclusionRules::excludes_file(std::string_view relative_path) const {
    return matches(relative_path, false, false);
}

bool ExclusionRules::excludes_item(std::string_view name, bool folder) const {
    return matches(name, folder, true);
}

}  // namespace vexmoor
