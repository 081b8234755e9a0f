// The added settings of config.json: read one by one with a notice for what can't be used.
#include "core/added_settings.h"

#include <cmath>
#include <sstream>
#include <vector>

#include "core/exclusion_patterns.h"
#include "core/path_rules.h"

namespace vexmoor {
namespace {

using Json = nlohmann::json;

// The same three keys serve reading and writing, so a setting saved here is found again under the
// same name.
constexpr const char* NOTIFY_KEY = "notify_on_failure";
constexpr const char* PATTERNS_KEY = "exclusion_patterns";
constexpr const char* LIMIT_KEY = "upload_limit_mbps";

// Why the member's value can't be used; empty when it can (then `config` has it).
std::string read_notify(const Json& value, BackupConfig& config) {
    if (!value.is_boolean()) {
        return "not true or false";
    }
    config.notify_on_failure = value.get<bool>();
    return {};
}

// The list is taken whole or not at all: config is touched only after every element is a text and
// every pattern has passed, so one bad entry leaves the default list in place.
std::string read_patterns(const Json& value, BackupConfig& config) {
    if (!value.is_array()) {
        return "not a list of texts";
    }
    if (value.size() > MAX_EXCLUSION_PATTERNS) {
        return std::to_string(value.size()) + " patterns, at most " +
               std::to_string(MAX_EXCLUSION_PATTERNS);
    }
    std::vector<std::string> patterns;
    for (const Json& element : value) {
        if (!element.is_string()) {
            return "not a list of texts";
        }
        patterns.push_back(element.get<std::string>());
    }
    ExclusionPatternList checked = checked_exclusion_patterns(patterns, native_path_syntax());
    if (checked.problem) {
        // The notice quotes at most 60 bytes of the pattern: one of 75 bytes shows its first 60
        // and then "...", one of 60 or fewer is shown whole.
        std::string shown = checked.problem->pattern.substr(0, 60);
        if (shown.size() < checked.problem->pattern.size()) {
            shown += "...";
        }
        return "\"" + shown + "\": " + checked.problem->reason;
    }
    config.exclusion_patterns = std::move(checked.patterns);
    return {};
}

std::string read_limit(const Json& value, BackupConfig& config) {
    // The type is tested first because get<double>() throws on a text or a list, and
    // read_config_file answers an exception with defaults for the whole file.
    if (!value.is_number() || !usable_upload_limit(value.get<double>())) {
        std::ostringstream range;
        range << "not 0 or a number of MB/s from " << MIN_UPLOAD_LIMIT_MBPS << " to "
              << MAX_UPLOAD_LIMIT_MBPS;
        return range.str();
    }
    config.upload_limit_mbps = value.get<double>();
    return {};
}

}  // namespace

// Both ends of the range are usable: 0, 0.1 and 1000 pass, while 0.05, a negative number, NaN and
// infinity do not.
bool usable_upload_limit(double mbps) {
    return mbps == 0.0 ||
           (std::isfinite(mbps) && mbps >= MIN_UPLOAD_LIMIT_MBPS && mbps <= MAX_UPLOAD_LIMIT_MBPS);
}

std::int64_t upload_limit_bytes_per_second(double mbps) {
    if (mbps == 0.0 || !usable_upload_limit(mbps)) {
        return 0;
    }
    // Rounded to whole bytes: 0.1 MB/s is 104857.6 and becomes 104858. The smallest usable limit
    // stays far above 0, which would mean no limit.
    return static_cast<std::int64_t>(std::llround(mbps * UPLOAD_LIMIT_UNIT_BYTES));
}

void read_added_settings(const Json& data, BackupConfig& config, std::string* ignored) {
    struct Member {
        const char* key;
        std::string (*read)(const Json&, BackupConfig&);
    };
    static constexpr Member MEMBERS[] = {
        {NOTIFY_KEY, &read_notify}, {PATTERNS_KEY, &read_patterns}, {LIMIT_KEY, &read_limit}};
    std::string notice;
    for (const Member& member : MEMBERS) {
        const auto found = data.find(member.key);
        // A null counts as an absent member: the default stays and no notice is given.
        if (found == data.end() || found->is_null()) {
            continue;
        }
        const std::string problem = member.read(*found, config);
        if (!problem.empty()) {
            // Problems are joined in the order of MEMBERS, for example "notify_on_failure (not
            // true or false); exclusion_patterns (not a list of texts)".
            notice += notice.empty() ? "" : "; ";
            notice += std::string(member.key) + " (" + problem + ")";
        }
    }
    if (ignored != nullptr) {
        *ignored = notice.empty()
                       ? std::string()
                       : "Settings in config.json left at their defaults: " + notice + ".";
    }
}

void write_added_settings(const BackupConfig& config, nlohmann::ordered_json& object) {
    if (!config.notify_on_failure) {
        object[NOTIFY_KEY] = false;
    }
    if (!config.exclusion_patterns.empty()) {
        object[PATTERNS_KEY] = config.exclusion_patterns;
    }
    // An unusable limit set in memory is left out too, so the next reading gives 0 instead of a
    // notice.
    if (config.upload_limit_mbps != 0.0 && usable_upload_limit(config.upload_limit_mbps)) {
        object[LIMIT_KEY] = config.upload_limit_mbps;
    }
}

}  // namespace vexmoor
