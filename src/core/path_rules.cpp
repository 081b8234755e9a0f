// Local path rules that never touch the disk: normal form, drive part, source identity.
#include "core/path_rules.h"

#include <vector>

#include "core/case_fold.h"
#include "platform/platform.h"

namespace vexmoor {
namespace {

// A path text taken apart by its syntax: drive ("C:", "\\server\share" or empty), root (one
// separator or empty) and the parts between separators, "." parts already dropped.
struct PathPieces {
    std::string drive;
    std::string root;
    std::vector<std::string_view> parts;
};

void split_parts(std::string_view rest, char separator, std::vector<std::string_view>& parts) {
    std::size_t pos = 0;
    while (pos <= rest.size()) {
        std::size_t next = rest.find(separator, pos);
        if (next == std::string_view::npos)
            next = rest.size();
        const std::string_view part = rest.substr(pos, next - pos);
        if (!part.empty() && part != ".")
            parts.push_back(part);
        pos = next + 1;
    }
}

bool ascii_letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// `text` must outlive the result: the parts point into it.
PathPieces take_apart(std::string_view text, PathSyntax syntax) {
    PathPieces pieces;
    pieces.parts.reserve(16);  // deeper paths are rare
    const char separator = syntax == PathSyntax::windows ? '\\' : '/';
    std::size_t pos = 0;
    if (syntax == PathSyntax::windows) {
        if (text.size() > 2 && text[0] == '\\' && text[1] == '\\' && text[2] != '\\') {
            // UNC: \\server\share is the drive, and the share's root always follows it.
            std::size_t server_end = text.find('\\', 2);
            if (server_end == std::string_view::npos)
                server_end = text.size();
            std::size_t share_begin = server_end;
            while (share_begin < text.size() && text[share_begin] == '\\')
                ++share_begin;
            std::size_t share_end = text.find('\\', share_begin);
            if (share_end == std::string_view::npos)
                share_end = text.size();
            pieces.drive = std::string(text.substr(0, server_end));
            if (share_end > share_begin) {
                pieces.drive += '\\';
                pieces.drive.append(text.substr(share_begin, share_end - share_begin));
                pieces.root.assign(1, '\\');
            }
            pos = share_end;
        } else if (text.size() >= 2 && text[1] == ':' && ascii_letter(text[0])) {
            pieces.drive = std::string(text.substr(0, 2));
            pos = 2;
        }
    }
    if (pos < text.size() && text[pos] == separator) {
        pieces.root = std::string(1, separator);
    }
    split_parts(text.substr(pos), separator, pieces.parts);
    return pieces;
}

std::string unify_separators(std::string_view path, PathSyntax syntax) {
    std::string text(path);
    if (syntax == PathSyntax::windows) {
        for (char& c : text) {
            if (c == '/')
                c = '\\';
        }
    }
    return text;
}

// Whether the text is already in normal form in the shape most paths have: a drive letter and
// its root (Windows) or a root (POSIX), then parts other than "" and "." joined by single
// separators, none at the end. Other shapes (UNC, relative, "/" on Windows) take the full way.
bool plainly_normal(std::string_view text, PathSyntax syntax) {
    const char separator = syntax == PathSyntax::windows ? '\\' : '/';
    std::size_t pos = 0;
    if (syntax == PathSyntax::windows) {
        if (text.size() < 3 || !ascii_letter(text[0]) || text[1] != ':' || text[2] != '\\' ||
            text.find('/') != std::string_view::npos)
            return false;
        pos = 3;
    } else {
        if (text.empty() || text[0] != '/')
            return false;
        pos = 1;
    }
    if (pos == text.size())
        return true;  // the root alone
    std::size_t part = pos;
    for (std::size_t i = pos; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == separator) {
            const std::string_view name = text.substr(part, i - part);
            if (name.empty() || name == ".")
                return false;
            part = i + 1;
        }
    }
    return true;
}

}  // namespace

PathSyntax native_path_syntax() {
    return current_platform().path_syntax();
}

std::string path_normal_form(std::string_view path, PathSyntax syntax) {
    if (plainly_normal(path, syntax))
        return std::string(path);
    const std::string text = unify_separators(path, syntax);
    const PathPieces pieces = take_apart(text, syntax);
    const char separator = syntax == PathSyntax::windows ? '\\' : '/';
    std::string out;
    out.reserve(text.size());
    out += pieces.drive;
    out += pieces.root;
    for (std::size_t i = 0; i < pieces.parts.size(); ++i) {
        if (i > 0)
            out += separator;
        out.append(pieces.parts[i]);
    }
    return out.empty() ? std::string(".") : out;
}

std::string path_normal_form(std::string_view path) {
    return path_normal_form(path, native_path_syntax());
}

std::string path_drive_part(std::string_view path, PathSyntax syntax) {
    if (syntax != PathSyntax::windows)
        return {};
    if (path.size() >= 2 && ascii_letter(path[0]) && path[1] == ':')
        return std::string(path.substr(0, 2));  // the usual shape, without taking it apart
    const std::string text = unify_separators(path, syntax);
    return take_apart(text, syntax).drive;
}

std::string path_drive_part(std::string_view path) {
    return path_drive_part(path, native_path_syntax());
}

bool is_full_path(std::string_view path, PathSyntax syntax) {
    if (syntax == PathSyntax::posix) {
        return path.starts_with('/');
    }
    const std::string drive = path_drive_part(path, syntax);
    if (drive.starts_with("\\\\") || drive.starts_with("//")) {
        return true;  // \\server\share
    }
    return drive.size() == 2 && path.size() > 2 && (path[2] == '\\' || path[2] == '/');
}

std::string source_identity(std::string_view path, PathSyntax syntax) {
    std::string normal = path_normal_form(path, syntax);
    return syntax == PathSyntax::windows ? case_fold(normal) : normal;
}

std::string source_identity(std::string_view path) {
    return source_identity(path, native_path_syntax());
}

}  // namespace vexmoor
