// config.json: reading it leniently into a BackupConfig, and replacing it whole and atomically.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "core/config_file.h"

#include "core/added_settings.h"
#include "core/backup_config.h"
#include "core/path_rules.h"
#include "core/schedule_rules.h"
#include "core/secret_protection.h"
#include "core/source_paths.h"
#include "core/text_rules.h"
#include "core/utf8_text.h"
#include "platform/file_system.h"
#include "platform/platform.h"

namespace vexmoor {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

// A member whose value the reading rules can't use; the whole file then reads as defaults.
struct UnusableMember : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// JSON's "falsy" values: null, false, 0, "", [] and {}.
bool truthy(const Json& value) {
    // The test goes by JSON type, not by meaning: the texts "false" and "0" are not empty and so
    // count as true.
    switch (value.type()) {
        case Json::value_t::boolean:
            return value.get<bool>();
        case Json::value_t::number_integer:
            return value.get<std::int64_t>() != 0;
        case Json::value_t::number_unsigned:
            return value.get<std::uint64_t>() != 0;
        case Json::value_t::number_float:
            return value.get<double>() != 0.0;
        case Json::value_t::string:
            return !value.get_ref<const std::string&>().empty();
        case Json::value_t::binary:
            return !value.get_binary().empty();
        case Json::value_t::array:
        case Json::value_t::object:
            return !value.empty();
        case Json::value_t::null:
        case Json::value_t::discarded:
            return false;
    }
    return false;
}

// Null means the name is absent; a member that is present with a JSON null gives a pointer to that
// null. The pointer refers into the object and must not outlive it.
const Json* member(const Json& object, const char* name) {
    const auto found = object.find(name);
    return found == object.end() ? nullptr : &*found;
}

bool is_set(const Json* value) {
    return value != nullptr && truthy(*value);
}

// The fallback applies to an absent member alone. One that is present but null reads as false,
// even where absent_value is true.
bool truth_value(const Json& object, const char* name, bool absent_value) {
    const Json* value = member(object, name);
    return value == nullptr ? absent_value : truthy(*value);
}

// The text of a value: empty when it is not set; a set value must be a JSON text.
std::string text_of(const Json* value, const char* what) {
    // Unset covers values of other types too: 0, false or [] read as empty text, while 5 or true
    // go on to the type check and throw.
    if (!is_set(value))
        return {};
    if (!value->is_string())
        throw UnusableMember(std::string(what) + " is not a text");
    return value->get<std::string>();
}

std::string text_member(const Json& object, const char* name) {
    return text_of(member(object, name), name);
}

// Fills folders and scheduled_sources from "source_items", or from the older "folders" list when
// that member is unset or not a list. An empty "source_items" list counts as unset, so it falls
// back as well.
void read_source_items(const Json& data, BackupConfig& config) {
    const Json* items = member(data, "source_items");
    if (is_set(items) && items->is_array()) {
        for (const Json& element : *items) {
            std::string path;
            // An item without a "scheduled" member, or one given as bare text, counts as kept.
            bool keep = true;
            if (element.is_object()) {
                path = text_member(element, "path");
                keep = truth_value(element, "scheduled", true);
            } else {
                path = text_of(&element, "source item");
            }
            path = trim_text(path);
            // Blank and unset entries are dropped here, so they reach neither list.
            if (path.empty())
                continue;
            std::string normal = path_normal_form(path);
            // Both lists get the same normal form, so a kept folder and its scheduled source match
            // as plain text. The copy has to come first, because the push into folders moves the
            // text away.
            if (keep)
                config.scheduled_sources.push_back(normal);
            config.folders.push_back(std::move(normal));
        }
        // Returns even if the loop dropped each entry; a "source_items" list with content is final
        // and "folders" is not consulted.
        return;
    }

    // Files from before Keep marks existed: every listed folder belongs to the schedule.
    const Json* folders = member(data, "folders");
    if (!is_set(folders))
        return;
    if (!folders->is_array())
        throw UnusableMember("folders is not a list");
    for (const Json& element : *folders) {
        const std::string path = text_of(&element, "folder");
        if (trim_text(path).empty())
            continue;
        config.folders.push_back(path_normal_form(path));
    }
    config.scheduled_sources = config.folders;
}

void append_unicode_escape(std::string& out, unsigned value) {
    static constexpr char HEX[] = "0123456789abcdef";
    const char escape[] = {'\\',
                           'u',
                           HEX[(value >> 12U) & 0xFU],
                           HEX[(value >> 8U) & 0xFU],
                           HEX[(value >> 4U) & 0xFU],
                           HEX[value & 0xFU]};
    // The array has no terminating zero, so its length is passed along.
    out.append(escape, sizeof escape);
}

// A JSON text value as dump() writes it: ASCII only (\u escapes, lower-case hex, pairs above
// U+FFFF); bytes that are not UTF-8 are written as U+FFFD, which is left to the library.
void append_json_text(std::string& out, std::string_view value) {
    // Remembers where this value begins, so that it can be taken back and written again if invalid
    // UTF-8 turns up later in it.
    const std::size_t start = out.size();
    out += '"';
    for (std::size_t pos = 0; pos < value.size();) {
        // A run of printable ASCII that needs no escape goes in whole.
        std::size_t plain = pos;
        // Bytes of 0x80 and above fail this test whether char is signed or not: as negative
        // numbers they are below 0x20, as positive ones above 0x7E.
        while (plain < value.size() && value[plain] >= 0x20 && value[plain] < 0x7F &&
               value[plain] != '"' && value[plain] != '\\')
            ++plain;
        if (plain > pos) {
            out.append(value, pos, plain - pos);
            pos = plain;
            continue;
        }
        const Utf8Char ch = utf8_char_at(value, pos);
        if (!ch.valid) {
            // Drops what was written of this value, its opening quote included, since dump()
            // writes the whole value again with quotes of its own.
            out.resize(start);
            out += OrderedJson(value).dump(-1, ' ', true, OrderedJson::error_handler_t::replace);
            return;
        }
        pos += ch.size;
        const char32_t c = ch.code_point;
        // Each short escape ends in continue, which goes on with the outer loop; break leaves just
        // the switch, for characters that have no short form.
        switch (c) {
            case '"':
                out += "\\\"";
                continue;
            case '\\':
                out += "\\\\";
                continue;
            case '\b':
                out += "\\b";
                continue;
            case '\f':
                out += "\\f";
                continue;
            case '\n':
                out += "\\n";
                continue;
            case '\r':
                out += "\\r";
                continue;
            case '\t':
                out += "\\t";
                continue;
            default:
                break;
        }
        if (c >= 0x20U && c < 0x7FU) {
            out += static_cast<char>(c);
        } else if (c <= 0xFFFFU) {
            // Reached by control characters without a short escape, by 0x7F, and by other
            // characters up to U+FFFF.
            append_unicode_escape(out, static_cast<unsigned>(c));
        } else {
            const unsigned above = static_cast<unsigned>(c) - 0x10000U;
            append_unicode_escape(out, 0xD800U + (above >> 10U));
            append_unicode_escape(out, 0xDC00U + (above & 0x3FFU));
        }
    }
    out += '"';
}

// A list of texts as a member of the top object, laid out as dump(2) does.
void append_text_list(std::string& out, const std::vector<std::string_view>& values) {
    // dump(2) writes an empty list as [] on one line, so the bracket layout below must not run for
    // it.
    if (values.empty()) {
        out += "[]";
        return;
    }
    out += "[\n";
    for (std::size_t i = 0; i < values.size(); ++i) {
        // The comma goes before each later item instead of after each one, which leaves none
        // behind the last. Four spaces are the depth of an item in a list of the top object.
        out += i == 0 ? "    " : ",\n    ";
        append_json_text(out, values[i]);
    }
    out += "\n  ]";
}

// The source items, {"path": ..., "scheduled": ...} each, laid out as dump(2) does.
void append_source_items(std::string& out, const std::vector<std::string>& paths,
                         const std::vector<bool>& kept) {
    // Needs one mark in kept for each path, as kept[i] is read without a bounds check;
    // write_config_file compares the sizes before it gets here.
    if (paths.empty()) {
        out += "[]";
        return;
    }
    out += "[\n";
    for (std::size_t i = 0; i < paths.size(); ++i) {
        out += i == 0 ? "    {\n      \"path\": " : ",\n    {\n      \"path\": ";
        append_json_text(out, paths[i]);
        out += kept[i] ? ",\n      \"scheduled\": true\n    }"
                       : ",\n      \"scheduled\": false\n    }";
    }
    out += "\n  ]";
}

BackupConfig config_from_json(const Json& data, std::string* ignored) {
    if (!data.is_object())
        throw UnusableMember("the file does not hold an object");
    BackupConfig config;
    config.storage_url = std::string(DEFAULT_STORAGE_URL);

    config.remember_login = truth_value(data, "remember_login", true);
    if (config.remember_login) {
        config.username = text_member(data, "username");
        // A password that can't be read back only means signing in again.
        const Json* protected_password = member(data, "password_protected");
        if (protected_password != nullptr && protected_password->is_string()) {
            config.password = unprotect_local_secret(protected_password->get<std::string>());
        }
    }

    config.device_name = safe_segment(text_member(data, "device_name"), "");
    if (config.device_name == default_device_name())
        config.device_name.clear();

    std::string root = text_member(data, "destination_root");
    config.destination_root =
        safe_segment(root.empty() ? DEFAULT_DESTINATION_ROOT : root, DEFAULT_DESTINATION_ROOT);

    const std::string schedule = text_member(data, "schedule");
    config.schedule = is_schedule_name(schedule) ? schedule : std::string(MANUAL_SCHEDULE);

    const std::string day = text_member(data, "schedule_day");
    config.schedule_day = normalize_schedule_day(day.empty() ? DEFAULT_WEEKLY_BACKUP_DAY : day);

    std::string time = text_member(data, "schedule_time");
    if (!is_set(member(data, "schedule_time")))
        time = text_member(data, "daily_backup_time");
    if (time.empty())
        time = DEFAULT_DAILY_BACKUP_TIME;
    config.schedule_time = normalize_schedule_time(time);

    config.schedule_enabled =
        truth_value(data, "schedule_enabled", false) && config.schedule != MANUAL_SCHEDULE;
    config.minimize_to_tray = truth_value(data, "minimize_to_tray", true);
    config.start_on_windows_startup = truth_value(data, "start_on_windows_startup", false);
    config.start_minimized_on_startup = truth_value(data, "start_minimized_on_startup", false);

    config.last_backup_at = text_member(data, "last_backup_at");
    config.last_backup_summary = text_member(data, "last_backup_summary");

    read_source_items(data, config);
    // Members this program added later are read last and on their own: one that can't be used
    // is named and keeps its default, without costing the rest of the file.
    read_added_settings(data, config, ignored);
    return config;
}

std::string config_text(const BackupConfig& config, const std::vector<bool>& kept) {
    const std::string default_device = default_device_name();
    const bool known_schedule = is_schedule_name(config.schedule);

    OrderedJson data = OrderedJson::object();
    data["storage_url"] = std::string(DEFAULT_STORAGE_URL);
    data["device_name"] = safe_segment(
        config.device_name.empty() ? default_device : config.device_name, default_device);
    data["destination_root"] = safe_segment(config.destination_root, DEFAULT_DESTINATION_ROOT);
    data["schedule"] = known_schedule ? config.schedule : std::string(MANUAL_SCHEDULE);
    data["schedule_day"] = normalize_schedule_day(config.schedule_day);
    data["schedule_time"] = normalize_schedule_time(config.schedule_time);
    data["schedule_enabled"] =
        config.schedule_enabled && known_schedule && config.schedule != MANUAL_SCHEDULE;
    data["minimize_to_tray"] = config.minimize_to_tray;
    data["start_on_windows_startup"] = config.start_on_windows_startup;
    data["start_minimized_on_startup"] = config.start_minimized_on_startup;
    data["remember_login"] = config.remember_login;
    data["username"] = config.remember_login ? config.username : std::string();
    data["password_protected"] =
        config.remember_login ? protect_local_secret(config.password) : std::string();

    OrderedJson tail = OrderedJson::object();
    tail["last_backup_at"] = config.last_backup_at;
    tail["last_backup_summary"] = config.last_backup_summary;
    write_added_settings(config, tail);

    // The two source lists are written by hand in the layout dump(2) gives: a list of thousands
    // of items as JSON values would cost an object, its members and their allocations per item.
    // The head and the tail are dumped as usual and joined around them.
    std::string text = data.dump(2, ' ', true, OrderedJson::error_handler_t::replace);
    text.resize(text.size() - 2);  // the closing "\n}"
    text += ",\n  \"folders\": ";
    {
        std::vector<std::string_view> folders;
        for (std::size_t i = 0; i < config.folders.size(); ++i) {
            if (kept[i])
                folders.push_back(config.folders[i]);
        }
        append_text_list(text, folders);
    }
    text += ",\n  \"source_items\": ";
    append_source_items(text, config.folders, kept);
    text += ",\n";
    const std::string tail_text = tail.dump(2, ' ', true, OrderedJson::error_handler_t::replace);
    text.append(tail_text, 2);  // after the opening "{\n"

    if (current_platform().is_windows()) {
        // Escaping leaves no line break inside a value, so every "\n" ends a line.
        std::string crlf;
        crlf.reserve(text.size() + text.size() / 16);
        std::size_t line = 0;
        for (std::size_t end = text.find('\n'); end != std::string::npos;
             line = end + 1, end = text.find('\n', line)) {
            crlf.append(text, line, end - line);
            crlf += "\r\n";
        }
        crlf.append(text, line);
        text = std::move(crlf);
    }
    return text;
}

}  // namespace

BackupConfig read_config_file(const std::filesystem::path& file, std::string* ignored) {
    if (ignored != nullptr)
        ignored->clear();
    try {
        const auto content = read_whole_file(file);
        if (!content)
            return BackupConfig{};
        if (content->empty())
            return config_from_json(Json::object(), ignored);
        // Strings must be UTF-8 and the parser checks it; any failure gives the defaults.
        const Json data = Json::parse(*content, nullptr, false);
        if (data.is_discarded())
            return BackupConfig{};
        return config_from_json(data, ignored);
    } catch (...) {
        if (ignored != nullptr)
            ignored->clear();
        return BackupConfig{};
    }
}

void write_config_file(const BackupConfig& config, const std::filesystem::path& file) {
    write_config_file(config, config.kept_marks(), file);
}

void write_config_file(const BackupConfig& config, const std::vector<bool>& kept_marks,
                       const std::filesystem::path& file) {
    // Checked before the text is built, since the list writers index the marks by folder. The file
    // on disk is still untouched when this throws.
    if (kept_marks.size() != config.folders.size())
        throw std::invalid_argument("one Keep mark per source item");
    // The whole text is ready before the replacement starts, so an exception while building it
    // leaves the existing file as it was.
    replace_file_atomically(file, config_text(config, kept_marks), "cannot save the settings");
}

}  // namespace vexmoor
