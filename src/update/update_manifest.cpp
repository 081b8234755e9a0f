// The update manifest: a small JSON object that names the newest build, and its download URLs.
#include "update/update_manifest.h"

#include <array>
#include <nlohmann/json.hpp>

#include "core/ascii_text.h"
#include "core/text_rules.h"
#include "core/url_rules.h"

namespace vexmoor {
namespace {

// The parent folder of a "/"-separated path: repeated "/" and "." parts dropped, "/" for a
// name right under a leading "/", empty for a bare name.
std::string parent_folder(std::string_view child) {
    // Splitting drops empty parts, so a leading "/" has to be remembered here and put back later.
    const bool rooted = child.starts_with("/");
    std::vector<std::string_view> parts;
    std::size_t pos = 0;
    // "/a//b/./c.json" gives the parts a, b and c.json; dropping the last leaves "/a/b". The "<="
    // is harmless for a trailing "/", since the empty part found there is skipped.
    while (pos <= child.size()) {
        const std::size_t slash = child.find('/', pos);
        const std::size_t end = slash == std::string_view::npos ? child.size() : slash;
        const std::string_view part = child.substr(pos, end - pos);
        if (!part.empty() && part != ".")
            parts.push_back(part);
        pos = end + 1;
    }
    // Text such as "/" or "." yields no parts, and pop_back on an empty vector is undefined.
    if (!parts.empty())
        parts.pop_back();
    std::string parent = rooted ? "/" : "";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            parent += '/';
        parent += parts[i];
    }
    // Backslashes turn into "/" only after the split, so they do not separate parts: "a\b/c" has
    // the parent "a/b".
    for (char& c : parent) {
        if (c == '\\')
            c = '/';
    }
    return parent;
}

// A manifest value as text; missing, null, false, zero, empty and values that are not text or a
// number count as absent (empty).
std::string value_text(const nlohmann::json& data, const char* key, bool trimmed = true) {
    const auto found = data.find(key);
    if (found == data.end())
        return {};
    std::string text;
    if (found->is_string()) {
        text = found->get<std::string>();
    } else if (found->is_number_integer() || found->is_number_unsigned()) {
        // A number is taken in its JSON spelling, so a version given as 12 without quotes reads as
        // "12".
        text = found->dump();
        if (text == "0" || text == "-0")
            return {};
    } else if (found->is_number_float()) {
        if (found->get<double>() == 0.0)
            return {};
        text = found->dump();
    } else {
        return {};
    }
    return trimmed ? trim_text(text) : text;
}

// The fallback key counts when the first is absent or empty. With trimming a value of blanks is
// empty too; without trimming it counts as present and hides the fallback.
std::string first_present(const nlohmann::json& data, const char* key, const char* fallback,
                          bool trimmed = true) {
    std::string text = value_text(data, key, trimmed);
    if (text.empty())
        text = value_text(data, fallback, trimmed);
    return text;
}

// One way to get the build. Either text may be empty; an entry with both empty is skipped.
struct Choice {
    const char* word;
    std::string name;
    std::string url;
};

}  // namespace

std::string resolve_update_download_url(std::string_view source_url, std::string_view value) {
    const std::string raw = trim_text(value);
    if (raw.empty())
        return std::string(source_url);
    if (starts_with_url_scheme(raw) || raw.front() == '/' || raw.front() == '?' ||
        raw.front() == '#') {
        return resolve_url(source_url, raw);
    }
    const std::vector<std::string> segments = url_path_segments(source_url);
    if (segments.size() >= 2 && segments[0] == "s") {
        const UrlReference source = parse_url_reference(source_url);
        const std::string source_child =
            source.query ? query_parameter(*source.query, "path").value_or("") : std::string();
        const std::string parent = parent_folder(source_child);
        std::string child = raw;
        // A file right under the share's top ("/") becomes "//name", as the share expects.
        if (!parent.empty())
            child = parent + "/" + raw;
        UrlReference target;
        target.scheme = source.scheme;
        target.authority = source.authority;
        target.path = "/s/" + percent_encode(segments[1]) + "/download";
        target.query = "path=" + percent_encode(child);
        return recompose_url(target);
    }
    return resolve_url(source_url, raw);
}

std::string download_file_name(std::string_view download_url) {
    const std::vector<std::string> segments = url_path_segments(download_url);
    if (segments.size() == 3 && segments[0] == "s" && segments[2] == "download") {
        const UrlReference url = parse_url_reference(download_url);
        if (url.query) {
            const std::string child = query_parameter(*url.query, "path").value_or("");
            // Finds the last character that is not a slash, so "/apps/v.zip/" is cut to
            // "/apps/v.zip" and gives "v.zip". A value of slashes alone has no name and falls
            // through to the path.
            const auto name_begin = child.find_last_not_of('/');
            if (name_begin != std::string::npos) {
                const std::string trimmed = child.substr(0, name_begin + 1);
                // Without any slash rfind gives npos, and adding one wraps to 0, so a bare name
                // comes back whole.
                return trimmed.substr(trimmed.rfind('/') + 1);
            }
        }
    }
    return segments.empty() ? std::string() : segments.back();
}

std::optional<UpdateInfo> manifest_to_update_info(const nlohmann::json& data,
                                                  std::string_view source_url) {
    if (!data.is_object())
        return std::nullopt;
    const std::string version = value_text(data, "version");
    if (version.empty())
        return std::nullopt;

    const std::string primary = first_present(data, "primary", "preferred", false);
    std::array<Choice, 2> choices{
        Choice{"zip", first_present(data, "zip", "zip_file"), value_text(data, "zip_url")},
        Choice{"installer", first_present(data, "installer", "installer_file"),
               value_text(data, "installer_url")}};
    if (ascii_lowercase(primary) == "installer")
        std::swap(choices[0], choices[1]);

    const auto build = [&](const std::string& url, const std::string& name,
                           const char* word) -> std::optional<UpdateInfo> {
        const std::string download_url = resolve_update_download_url(source_url, url);
        if (!is_https_url(download_url))
            return std::nullopt;
        std::string file_name = name.empty() ? download_file_name(download_url) : name;
        if (file_name.empty())
            file_name = "Vexmoor-Drive-" + version + "-x64." + word;
        return UpdateInfo{version, file_name, download_url, std::string(source_url)};
    };

    for (const Choice& choice : choices) {
        if (choice.name.empty() && choice.url.empty())
            continue;
        if (auto info =
                build(choice.url.empty() ? choice.name : choice.url, choice.name, choice.word)) {
            return info;
        }
    }
    const std::string generic = first_present(data, "download_url", "url");
    if (!generic.empty())
        return build(generic, value_text(data, "filename", false), "zip");
    return std::nullopt;
}

std::optional<UpdateInfo> parse_update_manifest(std::string_view text,
                                                std::string_view source_url) {
    static constexpr std::string_view BOM = "\xEF\xBB\xBF";
    // A loop, because marks and white space may come in any mixture, such as a line break before a
    // byte-order mark.
    while (!text.empty()) {
        if (text.starts_with(BOM)) {
            text.remove_prefix(BOM.size());
        } else if (text.front() == '\r' || text.front() == '\n' || text.front() == '\t' ||
                   text.front() == ' ') {
            text.remove_prefix(1);
        } else {
            break;
        }
    }
    try {
        // The last argument turns exceptions off: malformed JSON comes back as a discarded value.
        const nlohmann::json data = nlohmann::json::parse(text, nullptr, false);
        if (data.is_discarded())
            return std::nullopt;
        return manifest_to_update_info(data, source_url);
    } catch (...) {
        // Also covers exceptions from reading the values or resolving the addresses, so they too
        // end as no build.
        return std::nullopt;
    }
}

}  // namespace vexmoor
