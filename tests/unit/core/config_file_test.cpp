// config.json: the exact bytes written, every reading rule and migration, bad files, safe saving.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "core/app_paths.h"
#include "core/backup_config.h"
#include "core/constants.h"
#include "support/fake_platform.h"
#include "support/temp_dir.h"

namespace vexmoor {
namespace {

namespace fs = std::filesystem;

// Checks the exact text that saving a BackupConfig writes to config.json, what loading makes of
// current, older and damaged text, and what is left on disk when a save fails. Most tests go
// through the ConfigFile fixture: load_text writes a text and loads it, save_text saves a record
// and returns the bytes written. Files are read in binary mode, so line ends are compared as they
// are on disk. The fake platform has to be set before a load or save, because line ends, path
// rules and the password depend on it.
std::string read_file(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// A directory is listed in no particular order, so the names are sorted before they are compared.
// Tests compare the whole listing to show that a save leaves no temporary file behind.
std::vector<std::string> folder_entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Lets an expected Windows file be written with plain line ends. Each "\n" becomes "\r\n", so the
// text passed in must not hold "\r\n" already, or the "\r" would be doubled.
std::string crlf(std::string text) {
    std::string out;
    for (const char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

}  // namespace

// Readable failure messages: the record as the fields that differ would show.
void PrintTo(const BackupConfig& c, std::ostream* out) {
    // Quotes around each item make blanks and empty paths visible. GoogleTest finds this PrintTo
    // by the namespace of BackupConfig, which is why the unnamed namespace is closed before it and
    // opened again after it.
    const auto list = [](const std::vector<std::string>& items) {
        std::string text = "[";
        for (const auto& item : items)
            text += "\"" + item + "\" ";
        return text + "]";
    };
    *out << "{url=" << c.storage_url << " user=" << c.username << " password=" << c.password
         << " device=" << c.device_name << " root=" << c.destination_root
         << " schedule=" << c.schedule << " day=" << c.schedule_day << " time=" << c.schedule_time
         << " enabled=" << c.schedule_enabled << " tray=" << c.minimize_to_tray
         << " startup=" << c.start_on_windows_startup
         << " minimized=" << c.start_minimized_on_startup << " remember=" << c.remember_login
         << " folders=" << list(c.folders) << " kept=" << list(c.scheduled_sources)
         << " last=" << c.last_backup_at << " summary=" << c.last_backup_summary << "}";
}

namespace {

// Built from the constant, so the expected files follow a change of the built-in address. It lives
// as long as the program, so a table of cases may hold a pointer into it.
const std::string STORAGE_URL_LINE =
    "  \"storage_url\": \"" + std::string(DEFAULT_STORAGE_URL) + "\",\n";

// GoogleTest makes a new fixture object for each test, so a changed platform flag or host name and
// the files in the folder don't reach the next test.
class ConfigFile : public ::testing::Test {
  protected:
    // Tests run with the rules for other systems unless they set fake.windows to true themselves,
    // before their first load or save.
    void SetUp() override { fake.windows = false; }

    fs::path config_path() const { return dir / "config.json"; }

    // The text goes to the same config.json each time, so a loop over cases can call this again
    // and again and each load sees only its own text.
    BackupConfig load_text(std::string_view content) {
        dir.write("config.json", content);
        return BackupConfig::load(config_path());
    }

    // The file stays in place afterwards, so a test can load config_path() to read back what was
    // just saved.
    std::string save_text(const BackupConfig& config) {
        config.save(config_path());
        return read_file(config_path());
    }

    testing::FakePlatform fake;  // host DESK-01, so the default device name is "DESK-01 Backup"
    // Must stay below fake: members are made in this order and destroyed in reverse, so the
    // override ends while the fake still exists.
    ScopedPlatformOverride use_fake{fake};
    testing::TempDir dir;
};

TEST_F(ConfigFile, DefaultsAreWrittenInTheExactFormat) {
    // The order of the members, the two-space indent and the missing line end after the last brace
    // are all part of the format. The device name is empty in the record but written out as the
    // host's default, and the settings added later are absent while they have their default
    // values.
    const std::string expected = "{\n" + STORAGE_URL_LINE +
                                 "  \"device_name\": \"DESK-01 Backup\",\n"
                                 "  \"destination_root\": \"Backups\",\n"
                                 "  \"schedule\": \"Manual only\",\n"
                                 "  \"schedule_day\": \"Monday\",\n"
                                 "  \"schedule_time\": \"02:00\",\n"
                                 "  \"schedule_enabled\": false,\n"
                                 "  \"minimize_to_tray\": true,\n"
                                 "  \"start_on_windows_startup\": false,\n"
                                 "  \"start_minimized_on_startup\": false,\n"
                                 "  \"remember_login\": true,\n"
                                 "  \"username\": \"\",\n"
                                 "  \"password_protected\": \"\",\n"
                                 "  \"folders\": [],\n"
                                 "  \"source_items\": [],\n"
                                 "  \"last_backup_at\": \"\",\n"
                                 "  \"last_backup_summary\": \"\"\n"
                                 "}";
    EXPECT_EQ(save_text(BackupConfig{}), expected);
}

TEST_F(ConfigFile, WindowsFileIsAsciiWithEscapesCrLfAndProtectedPassword) {
    // Set before saving, this switches on the "\r\n" line ends, the protected password and the
    // Windows way of comparing paths, all of which the expected text shows.
    fake.windows = true;
    BackupConfig config;
    config.username = "ann";
    config.password = "pw";
    // The next five values are cleaned on saving: ":" becomes "_", blanks and the final dot around
    // the destination go while its "/" stays, the day gets its usual capital, and "7:15 pm"
    // becomes "19:15".
    config.device_name = "Office:PC";
    config.destination_root = " Back/ups. ";
    config.schedule = "Weekly";
    config.schedule_day = "friday";
    config.schedule_time = "7:15 pm";
    config.schedule_enabled = true;
    config.minimize_to_tray = false;
    config.start_on_windows_startup = true;
    config.start_minimized_on_startup = true;
    // ö, a character beyond the plane of U+FFFF, a tab, U+001F, DEL, "/" and a quote.
    config.folders = {"C:\\Data", "C:\\Users\\J\xc3\xb6rg",
                      "D:\\\xf0\x9f\x98\x80\tx\x1f\x7f/\"q\""};
    // This mark is another spelling of "C:\Data". In the file, "folders" lists only that kept
    // item, in the item's own spelling, while "source_items" lists all three with their marks.
    config.scheduled_sources = {"c:/data/"};
    config.last_backup_at = "2024-03-09T14:30:00";
    config.last_backup_summary = "uploaded 1; skipped 0; failed 0";

    const std::string expected =
        crlf("{\n" + STORAGE_URL_LINE +
             "  \"device_name\": \"Office_PC\",\n"
             "  \"destination_root\": \"Back/ups\",\n"
             "  \"schedule\": \"Weekly\",\n"
             "  \"schedule_day\": \"Friday\",\n"
             "  \"schedule_time\": \"19:15\",\n"
             "  \"schedule_enabled\": true,\n"
             "  \"minimize_to_tray\": false,\n"
             "  \"start_on_windows_startup\": true,\n"
             "  \"start_minimized_on_startup\": true,\n"
             "  \"remember_login\": true,\n"
             "  \"username\": \"ann\",\n"
             "  \"password_protected\": \"dpapi:1yot\",\n"
             "  \"folders\": [\n"
             "    \"C:\\\\Data\"\n"
             "  ],\n"
             "  \"source_items\": [\n"
             "    {\n"
             "      \"path\": \"C:\\\\Data\",\n"
             "      \"scheduled\": true\n"
             "    },\n"
             "    {\n"
             "      \"path\": \"C:\\\\Users\\\\J\\u00f6rg\",\n"
             "      \"scheduled\": false\n"
             "    },\n"
             "    {\n"
             "      \"path\": \"D:\\\\\\ud83d\\ude00\\tx\\u001f\\u007f/\\\"q\\\"\",\n"
             "      \"scheduled\": false\n"
             "    }\n"
             "  ],\n"
             "  \"last_backup_at\": \"2024-03-09T14:30:00\",\n"
             "  \"last_backup_summary\": \"uploaded 1; skipped 0; failed 0\"\n"
             "}");
    EXPECT_EQ(save_text(config), expected);

    // Read back: the values as cleaned on the way out, the password in the clear again.
    BackupConfig cleaned = config;
    cleaned.device_name = "Office_PC";
    cleaned.destination_root = "Back/ups";
    cleaned.schedule_day = "Friday";
    cleaned.schedule_time = "19:15";
    // The mark is read back from the source item it was stored with, so it now has the item's
    // spelling and not "c:/data/".
    cleaned.scheduled_sources = {"C:\\Data"};
    // Windows paths are read in their normal form: "/" is a separator there.
    cleaned.folders[2] = "D:\\\xf0\x9f\x98\x80\tx\x1f\x7f\\\"q\"";
    EXPECT_EQ(BackupConfig::load(config_path()), cleaned);
}

TEST_F(ConfigFile, SavingCleansWhatTheFileMustNotHold) {
    // change is applied to a default record. The expected text is searched for anywhere in the
    // file and may run over a line end, which also fixes which member follows which.
    struct Case {
        const char* name;
        std::function<void(BackupConfig&)> change;
        const char* line;  // a line the file must contain
    };
    // The unknown schedule takes two cases because day and time stand between the two members it
    // affects. In the path that is not UTF-8, the lone byte \xff and the cut-off sequence \xe2\x82
    // become one U+FFFD each, so two replacements are expected, not three.
    const Case cases[] = {
        {"remember off blanks the sign-in",
         [](BackupConfig& c) {
             c.remember_login = false;
             c.username = "ann";
             c.password = "pw";
         },
         "  \"username\": \"\",\n  \"password_protected\": \"\",\n"},
        {"no password stored off Windows", [](BackupConfig& c) { c.password = "pw"; },
         "  \"password_protected\": \"\",\n"},
        {"manual schedule is never enabled", [](BackupConfig& c) { c.schedule_enabled = true; },
         "  \"schedule_enabled\": false,\n"},
        {"unknown schedule is saved as manual and off",
         [](BackupConfig& c) {
             c.schedule = "Hourly";
             c.schedule_enabled = true;
         },
         "  \"schedule\": \"Manual only\",\n  \"schedule_day\""},
        {"unknown schedule is off",
         [](BackupConfig& c) {
             c.schedule = "Hourly";
             c.schedule_enabled = true;
         },
         "  \"schedule_enabled\": false,\n"},
        {"invalid day and time",
         [](BackupConfig& c) {
             c.schedule_day = "Funday";
             c.schedule_time = "25:00";
         },
         "  \"schedule_day\": \"Monday\",\n  \"schedule_time\": \"02:00\",\n"},
        {"every day is kept", [](BackupConfig& c) { c.schedule_day = "every day"; },
         "  \"schedule_day\": \"Every day\",\n"},
        {"blank device name is the default", [](BackupConfig& c) { c.device_name = " .. "; },
         "  \"device_name\": \"DESK-01 Backup\",\n"},
        {"blank destination is Backups", [](BackupConfig& c) { c.destination_root = "   "; },
         "  \"destination_root\": \"Backups\",\n"},
        {"storage url is always the built-in one",
         [](BackupConfig& c) { c.storage_url = "https://elsewhere.example"; },
         STORAGE_URL_LINE.c_str()},
        {"bytes that are not UTF-8 become U+FFFD",
         [](BackupConfig& c) { c.last_backup_summary = "a\xff"; },
         "  \"last_backup_summary\": \"a\\ufffd\"\n"},
        {"a source path that is not UTF-8, with the short escapes",
         [](BackupConfig& c) { c.folders = {"/a\xff\xe2\x82/\b\f\n\r\\"}; },
         "      \"path\": \"/a\\ufffd\\ufffd/\\b\\f\\n\\r\\\\\",\n"},
    };
    for (const auto& c : cases) {
        // Each case starts from a new record, so a change made by one can't hide what the next
        // should show.
        BackupConfig config;
        c.change(config);
        const std::string text = save_text(config);
        EXPECT_NE(text.find(c.line), std::string::npos) << c.name << "\n" << text;
    }
}

struct LoadCase {
    const char* name;
    std::string content;
    std::function<void(BackupConfig&)> expect;  // changes to the defaults; empty: defaults
};

TEST_F(ConfigFile, ReadingRulesAndMigrations) {
    const LoadCase cases[] = {
        {"empty object", "{}", nullptr},
        {"storage url is not read", R"({"storage_url": "https://elsewhere.example"})", nullptr},
        {"unknown members are ignored", R"({"colour": [1, {"a": null}], "username": "ann"})",
         [](BackupConfig& c) { c.username = "ann"; }},
        {"remember off drops user name and password",
         R"({"remember_login": false, "username": "ann", "password_protected": "dpapi:1yot"})",
         [](BackupConfig& c) { c.remember_login = false; }},
        {"remember as falsy text", R"({"remember_login": "", "username": "ann"})",
         [](BackupConfig& c) { c.remember_login = false; }},
        {"password off Windows is empty, user name stays",
         R"({"username": "ann", "password_protected": "dpapi:1yot"})",
         [](BackupConfig& c) { c.username = "ann"; }},
        {"password that is no text is unreadable",
         R"({"username": "ann", "password_protected": 5})",
         [](BackupConfig& c) { c.username = "ann"; }},
        {"schedule outside the table", R"({"schedule": "Hourly", "schedule_enabled": true})",
         nullptr},
        {"schedule enabled", R"({"schedule": "Every hour", "schedule_enabled": 1})",
         [](BackupConfig& c) {
             // "Every hour" is a known name, and the number 1 counts as true. With an unknown name
             // such as "Hourly", both members fall back, so a schedule that can't run is never
             // left enabled.
             c.schedule = "Every hour";
             c.schedule_enabled = true;
         }},
        {"schedule names are exact", R"({"schedule": "daily", "schedule_enabled": true})", nullptr},
        {"older time member", R"({"daily_backup_time": "7:30 pm"})",
         [](BackupConfig& c) { c.schedule_time = "19:30"; }},
        {"current time member wins", R"({"schedule_time": "9", "daily_backup_time": "7:30 pm"})",
         [](BackupConfig& c) { c.schedule_time = "09:00"; }},
        {"empty time falls to the older member",
         R"({"schedule_time": "", "daily_backup_time": "23:05"})",
         [](BackupConfig& c) { c.schedule_time = "23:05"; }},
        {"invalid time", R"({"schedule_time": "25:00", "daily_backup_time": "7:30 pm"})", nullptr},
        {"day normalised", R"({"schedule_day": " sunday "})",
         [](BackupConfig& c) { c.schedule_day = "Sunday"; }},
        {"every day", R"({"schedule_day": "EVERY DAY"})",
         [](BackupConfig& c) { c.schedule_day = "Every day"; }},
        {"unknown day", R"({"schedule_day": "Funday"})", nullptr},
        {"device name equal to the default", R"({"device_name": "DESK-01 Backup"})", nullptr},
        {"device name cleaned", R"({"device_name": " Office:PC. "})",
         [](BackupConfig& c) { c.device_name = "Office_PC"; }},
        {"device name that cleans to nothing", R"({"device_name": " ... "})", nullptr},
        {"destination cleaned", R"({"destination_root": "a<b>/c"})",
         [](BackupConfig& c) { c.destination_root = "a_b_/c"; }},
        {"destination that cleans to nothing", R"({"destination_root": "..."})", nullptr},
        {"falsy values of the flags",
         R"({"minimize_to_tray": 0, "remember_login": [], "start_on_windows_startup": {},
             "start_minimized_on_startup": null})",
         [](BackupConfig& c) {
             // 0, an empty list, an empty object and null all count as false. The two startup
             // flags are false by default, so only the two that default to true appear as changes.
             c.minimize_to_tray = false;
             c.remember_login = false;
         }},
        {"truthy values of the flags",
         R"({"minimize_to_tray": "no", "start_on_windows_startup": 2,
             "start_minimized_on_startup": [0], "remember_login": 0.5})",
         [](BackupConfig& c) {
             // Only emptiness and zero count, not what a text says: "no" is a text with content
             // and therefore true, and so is a list that holds a 0. The other two flags are
             // already true by default.
             c.start_on_windows_startup = true;
             c.start_minimized_on_startup = true;
         }},
        {"zero as a float is false", R"({"minimize_to_tray": 0.0})",
         [](BackupConfig& c) { c.minimize_to_tray = false; }},
        {"last backup texts", R"({"last_backup_at": "2024-03-09T14:30:00",
                                  "last_backup_summary": "error: x"})",
         [](BackupConfig& c) {
             c.last_backup_at = "2024-03-09T14:30:00";
             c.last_backup_summary = "error: x";
         }},
        {"old folders list, all kept, blanks left out, text not trimmed",
         R"({"folders": ["/data/", "  ", "", null, " /b"]})",
         [](BackupConfig& c) {
             // Five entries give two folders: the blank text, the empty text and null are dropped.
             // "/data/" loses its final slash, but " /b" keeps its leading blank, since this older
             // list is not trimmed.
             c.folders = {"/data", " /b"};
             // The older list has no marks, so each of its folders counts as kept.
             c.scheduled_sources = c.folders;
         }},
        {"empty source items fall back to folders",
         R"({"source_items": [], "folders": ["/a", "/b"]})",
         [](BackupConfig& c) {
             c.folders = {"/a", "/b"};
             c.scheduled_sources = c.folders;
         }},
        {"source items that are not a list fall back to folders",
         R"({"source_items": {"path": "/x"}, "folders": ["/a"]})",
         [](BackupConfig& c) {
             // An object in place of the list is passed over instead of spoiling the file, and the
             // older member is used.
             c.folders = {"/a"};
             c.scheduled_sources = c.folders;
         }},
        {"source items: text, object without mark, one-time object",
         R"({"source_items": ["/a", {"path": "/b"}, {"path": "/c", "scheduled": false}],
             "folders": ["/ignored"]})",
         [](BackupConfig& c) {
             // A plain text or an object without a mark counts as kept; "/c" is not, because its
             // mark is false. "/ignored" shows that the older list isn't read once there are
             // source items.
             c.folders = {"/a", "/b", "/c"};
             c.scheduled_sources = {"/a", "/b"};
         }},
        {"source items: trimmed, normal form, duplicates kept, empty paths dropped",
         R"({"source_items": [" /a/./b/ ", {"path": ""}, {}, null, "", {"path": "   "},
             {"path": "/a/b", "scheduled": 0}, {"path": "/d", "scheduled": "yes"}]})",
         [](BackupConfig& c) {
             // Eight entries give three folders, since the five without a usable path are dropped.
             // The first is trimmed and brought to "/a/b". The later "/a/b" is a second item with
             // its own mark, 0, so the path is in the folders twice and among the kept ones once.
             c.folders = {"/a/b", "/a/b", "/d"};
             c.scheduled_sources = {"/a/b", "/d"};
         }},
        {"non-ASCII escapes read back", R"({"source_items": ["/home/J\u00f6rg/\ud83d\ude00"]})",
         [](BackupConfig& c) {
             c.folders = {"/home/J\xc3\xb6rg/\xf0\x9f\x98\x80"};
             c.scheduled_sources = c.folders;
         }},
        {"byte order mark", "\xef\xbb\xbf{\"username\": \"ann\"}",
         [](BackupConfig& c) { c.username = "ann"; }},
        {"windows line ends", "{\r\n  \"username\": \"ann\"\r\n}",
         [](BackupConfig& c) { c.username = "ann"; }},
    };
    for (const auto& c : cases) {
        // Starting from the defaults means that a case also checks that nothing except the changes
        // it lists was touched.
        BackupConfig expected;
        if (c.expect)
            c.expect(expected);
        EXPECT_EQ(load_text(c.content), expected) << c.name;
    }
}

TEST_F(ConfigFile, WindowsReadsPathsAndPasswordsTheWindowsWay) {
    fake.windows = true;
    BackupConfig expected;
    expected.username = "ann";
    expected.password = "pw";
    // "C:/Data/" loses its final separator, but the root "D:/" keeps one, because "D:" alone would
    // be a different path.
    expected.folders = {"C:\\Data", "D:\\"};
    expected.scheduled_sources = {"C:\\Data"};
    EXPECT_EQ(load_text(R"({"username": "ann", "password_protected": "dpapi:1yot",
                            "source_items": ["C:/Data/", {"path": "D:/", "scheduled": false}]})"),
              expected);

    // Damaged or foreign password text: the user name stays, the password is empty.
    expected = BackupConfig{};
    // The record starts over from the defaults, because the next two texts name no source items.
    expected.username = "ann";
    EXPECT_EQ(load_text(R"({"username": "ann", "password_protected": "dpapi:AAAA"})"), expected);
    EXPECT_EQ(load_text(R"({"username": "ann", "password_protected": "dpapi:#"})"), expected);
}

TEST_F(ConfigFile, UnusableFilesGiveTheDefaults) {
    // A hundred thousand lists inside one another. A reader that calls itself for each level could
    // run out of stack, so the nesting has to end in the defaults and not in a crash.
    const std::string deep =
        "{\"folders\": " + std::string(100000, '[') + std::string(100000, ']') + "}";
    // Bad text and a wrong type in one of these members both discard the whole file: "ann" is
    // readable in many of the cases and still must not survive. This is stricter than for the
    // flags, which take any type, and for the settings added later, which fall back one by one.
    const std::pair<const char*, std::string> cases[] = {
        {"empty file", ""},
        {"a list", R"([{"username": "ann"}])"},
        {"a text", R"("username")"},
        {"null", "null"},
        {"not JSON", "username = ann"},
        {"white space only", " \n"},
        {"truncated", R"({"username": "ann", "schedule": "Dai)"},
        {"trailing garbage", R"({"username": "ann"} x)"},
        {"not UTF-8", "{\"username\": \"J\xf6rg\"}"},
        {"lone surrogate escape", R"({"username": "\ud800"})"},
        {"user name not a text", R"({"username": 5, "schedule": "Daily"})"},
        {"device name a list", R"({"username": "ann", "device_name": ["x"]})"},
        {"schedule an object", R"({"username": "ann", "schedule": {"name": "Daily"}})"},
        {"time a number", R"({"username": "ann", "schedule_time": 930})"},
        {"older time a number", R"({"username": "ann", "daily_backup_time": 930})"},
        {"folders a text", R"({"username": "ann", "folders": "C:\\Data"})"},
        {"folder a number", R"({"username": "ann", "folders": ["/a", 7]})"},
        {"source item a list", R"({"username": "ann", "source_items": [["/a"]]})"},
        {"source item path a number", R"({"username": "ann", "source_items": [{"path": 1}]})"},
        {"source item true", R"({"username": "ann", "source_items": [true]})"},
        {"last backup a number", R"({"username": "ann", "last_backup_at": 1700000000})"},
        {"deeply nested member", deep},
    };
    for (const auto& [name, content] : cases) {
        EXPECT_EQ(load_text(content), BackupConfig{}) << name;
    }
    // A file that isn't there gives the defaults too, and loading must not create it, as the next
    // line checks.
    EXPECT_EQ(BackupConfig::load(dir / "missing.json"), BackupConfig{});
    EXPECT_FALSE(fs::exists(dir / "missing.json"));
    // A folder at the file's path can be found but not read as a file; loading has to treat it
    // like any other unusable file and not throw.
    fs::create_directory(dir / "folder.json");
    EXPECT_EQ(BackupConfig::load(dir / "folder.json"), BackupConfig{});
}

TEST_F(ConfigFile, LoadAndSaveRewriteAnOlderFileInTheCurrentForm) {
    // Everything old is settled in one load and save: "Hourly" is unknown, so the schedule becomes
    // manual and off; the older time member moves to schedule_time as "19:30"; the folders become
    // source items marked as kept; the old address and "extra" are gone.
    load_text(R"({"storage_url": "http://old", "username": "ann", "schedule": "Hourly",
                  "schedule_enabled": true, "daily_backup_time": "7:30 pm",
                  "folders": ["/a/", "/b"], "extra": 1})")
        .save(config_path());
    const std::string expected = "{\n" + STORAGE_URL_LINE +
                                 "  \"device_name\": \"DESK-01 Backup\",\n"
                                 "  \"destination_root\": \"Backups\",\n"
                                 "  \"schedule\": \"Manual only\",\n"
                                 "  \"schedule_day\": \"Monday\",\n"
                                 "  \"schedule_time\": \"19:30\",\n"
                                 "  \"schedule_enabled\": false,\n"
                                 "  \"minimize_to_tray\": true,\n"
                                 "  \"start_on_windows_startup\": false,\n"
                                 "  \"start_minimized_on_startup\": false,\n"
                                 "  \"remember_login\": true,\n"
                                 "  \"username\": \"ann\",\n"
                                 "  \"password_protected\": \"\",\n"
                                 "  \"folders\": [\n"
                                 "    \"/a\",\n"
                                 "    \"/b\"\n"
                                 "  ],\n"
                                 "  \"source_items\": [\n"
                                 "    {\n"
                                 "      \"path\": \"/a\",\n"
                                 "      \"scheduled\": true\n"
                                 "    },\n"
                                 "    {\n"
                                 "      \"path\": \"/b\",\n"
                                 "      \"scheduled\": true\n"
                                 "    }\n"
                                 "  ],\n"
                                 "  \"last_backup_at\": \"\",\n"
                                 "  \"last_backup_summary\": \"\"\n"
                                 "}";
    EXPECT_EQ(read_file(config_path()), expected);
}

// The settings added after the first seventeen members: a file of the last version reads and
// saves byte for byte as before, and a file of this version holds the older members unchanged,
// in their place, with the added ones after them: the last version's reader looks up its
// members by name and passes over others ("unknown members are ignored" above).
TEST_F(ConfigFile, AddedSettingsRoundTripWithTheLastVersionsFiles) {
    // Holds the seventeen older members and none of the three added ones, so it stands for a file
    // written before those existed.
    const std::string older = "{\n" + STORAGE_URL_LINE +
                              "  \"device_name\": \"Studio\",\n"
                              "  \"destination_root\": \"Backups\",\n"
                              "  \"schedule\": \"Daily\",\n"
                              "  \"schedule_day\": \"Monday\",\n"
                              "  \"schedule_time\": \"02:00\",\n"
                              "  \"schedule_enabled\": true,\n"
                              "  \"minimize_to_tray\": true,\n"
                              "  \"start_on_windows_startup\": false,\n"
                              "  \"start_minimized_on_startup\": false,\n"
                              "  \"remember_login\": true,\n"
                              "  \"username\": \"ann\",\n"
                              "  \"password_protected\": \"\",\n"
                              "  \"folders\": [\n"
                              "    \"/srv/a\"\n"
                              "  ],\n"
                              "  \"source_items\": [\n"
                              "    {\n"
                              "      \"path\": \"/srv/a\",\n"
                              "      \"scheduled\": true\n"
                              "    }\n"
                              "  ],\n"
                              "  \"last_backup_at\": \"2024-03-09T14:30:00\",\n"
                              "  \"last_backup_summary\": \"uploaded 1; skipped 0; failed 0\"\n"
                              "}";
    // Starts with a text in it, to show that load empties the string when there is nothing to
    // report and doesn't leave an earlier notice standing.
    std::string ignored = "not cleared";
    dir.write("config.json", older);
    BackupConfig config = BackupConfig::load(config_path(), &ignored);
    EXPECT_EQ(ignored, "");
    EXPECT_TRUE(config.notify_on_failure);
    EXPECT_TRUE(config.exclusion_patterns.empty());
    // 0 stands for no limit, which is also what a file without this member has to mean.
    EXPECT_EQ(config.upload_limit_mbps, 0.0);
    EXPECT_EQ(save_text(config), older);  // unchanged while none of the added settings is used

    // All three settings now differ from their defaults, so all three have to be written.
    config.notify_on_failure = false;
    config.exclusion_patterns = {"*.tmp", "node_modules/", "Videos/Raw/"};
    config.upload_limit_mbps = 2.5;
    const std::string newer = save_text(config);
    const std::string added =
        ",\n"
        "  \"notify_on_failure\": false,\n"
        "  \"exclusion_patterns\": [\n"
        "    \"*.tmp\",\n"
        "    \"node_modules/\",\n"
        "    \"Videos/Raw/\"\n"
        "  ],\n"
        "  \"upload_limit_mbps\": 2.5\n"
        "}";
    // The older text ends in a line end and "}". Cutting these two characters leaves the closing
    // quote of the last member, where the added part goes on with its comma. This shows that the
    // older members keep their bytes and their place.
    EXPECT_EQ(newer, older.substr(0, older.size() - 2) + added);
    EXPECT_EQ(BackupConfig::load(config_path(), &ignored), config);
    EXPECT_EQ(ignored, "");
}

TEST_F(ConfigFile, UnusableAddedSettingsKeepTheirDefaultsAndAreNamedOnce) {
    // Builds the list "p0" to "p99999". Each pattern is fine by itself, so only their number can
    // be the reason for the refusal.
    std::string huge_list = "[";
    for (int i = 0; i < 100000; ++i) {
        huge_list += (i == 0 ? "\"p" : ", \"p") + std::to_string(i) + "\"";
    }
    huge_list += "]";
    // One pattern of 10,000 characters against a limit of 1024. The notice must quote only its
    // beginning, followed by "...", so the message stays short.
    const std::string long_pattern = "[\"" + std::string(10000, 'x') + "\"]";
    // members is put as it is into a JSON object behind two valid members, so it has no braces and
    // no leading comma. notice is the middle of the message; the fixed start and the final dot are
    // added in the comparison.
    struct Case {
        const char* name;
        std::string members;
        const char* notice;
    };
    // The added flag takes only true or false, so "no" and 1 are refused although the older flags
    // accept such values. One bad pattern drops the whole list: "*.tmp" beside "../x" is not kept.
    // When several settings fail, they share one message, in a fixed order and separated by "; ".
    const Case cases[] = {
        {"flag as text", R"("notify_on_failure": "no")", "notify_on_failure (not true or false)"},
        {"patterns as text", R"("exclusion_patterns": "*.tmp")",
         "exclusion_patterns (not a list of texts)"},
        {"a pattern that is a number", R"("exclusion_patterns": ["*.tmp", 5])",
         "exclusion_patterns (not a list of texts)"},
        {"100,000 patterns", "\"exclusion_patterns\": " + huge_list,
         "exclusion_patterns (100000 patterns, at most 1000)"},
        {"a pattern of 10,000 characters", "\"exclusion_patterns\": " + long_pattern,
         "exclusion_patterns (\"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx...\": "
         "The pattern is longer than 1024 characters.)"},
        {"a pattern leaving the source", R"("exclusion_patterns": ["*.tmp", "../x"])",
         "exclusion_patterns (\"../x\": The pattern may not contain \"..\".)"},
        {"negative limit", R"("upload_limit_mbps": -5)",
         "upload_limit_mbps (not 0 or a number of MB/s from 0.1 to 1000)"},
        {"enormous limit", R"("upload_limit_mbps": 1e300)",
         "upload_limit_mbps (not 0 or a number of MB/s from 0.1 to 1000)"},
        {"limit as text", R"("upload_limit_mbps": "2")",
         "upload_limit_mbps (not 0 or a number of MB/s from 0.1 to 1000)"},
        {"all three",
         R"("notify_on_failure": 1, "exclusion_patterns": {}, "upload_limit_mbps": 0.01)",
         "notify_on_failure (not true or false); exclusion_patterns (not a list of texts); "
         "upload_limit_mbps (not 0 or a number of MB/s from 0.1 to 1000)"},
    };
    // The older members in the same file are still read, so a bad added setting costs only that
    // setting and not the user name or the sources.
    BackupConfig expected;
    expected.username = "ann";
    expected.folders = {"/a"};
    expected.scheduled_sources = {"/a"};
    for (const Case& c : cases) {
        std::string ignored;
        dir.write("config.json",
                  R"({"username": "ann", "source_items": ["/a"], )" + c.members + "}");
        EXPECT_EQ(BackupConfig::load(config_path(), &ignored), expected) << c.name;
        EXPECT_EQ(ignored,
                  std::string("Settings in config.json left at their defaults: ") + c.notice + ".")
            << c.name;
    }
    // Usable values beside an unusable one are kept.
    std::string ignored;
    // All three values are usable, including a limit of exactly 0, so there is nothing to report.
    // The pattern loses the blanks around it.
    dir.write("config.json", R"({"notify_on_failure": false, "exclusion_patterns": [" *.iso "], )"
                             R"("upload_limit_mbps": 0})");
    const BackupConfig kept = BackupConfig::load(config_path(), &ignored);
    EXPECT_EQ(ignored, "");
    EXPECT_FALSE(kept.notify_on_failure);
    EXPECT_EQ(kept.exclusion_patterns, std::vector<std::string>{"*.iso"});
}

TEST_F(ConfigFile, EmptyDeviceNameFollowsTheHostName) {
    BackupConfig config;
    config.save(config_path());
    // The file holds "DESK-01 Backup", but that is also the default on this host, so it is read
    // back as empty and the record goes on following the host name.
    EXPECT_EQ(BackupConfig::load(config_path()).device_name, "");
    // After a rename of the PC the stored name no longer is the default: it stays explicit.
    fake.host = "LAPTOP";
    // On the renamed host the default is a different text, so the stored name no longer equals it
    // and is taken as the user's own choice.
    EXPECT_EQ(BackupConfig::load(config_path()).device_name, "DESK-01 Backup");
}

TEST_F(ConfigFile, SavedRecordsReadBackUnchanged) {
    BackupConfig config;
    config.remember_login = true;
    config.username = "ann@example.org";
    config.device_name = "Studio";
    config.destination_root = "Backups/Home";
    config.schedule = "Every 6 hours";
    config.schedule_enabled = true;
    config.schedule_day = "Every day";
    config.schedule_time = "23:59";
    // The second path has a character outside ASCII, the third repeats the first, and the last has
    // no Keep mark.
    config.folders = {"/srv/a b", "/srv/\xe2\x82\xac", "/srv/a b", "/one-time"};
    config.scheduled_sources = {"/srv/a b", "/srv/\xe2\x82\xac"};
    // Not a time at all: the member is kept as plain text and must not be checked or reformatted.
    config.last_backup_at = "yesterday";
    config.last_backup_summary = "uploaded 3; skipped 1; failed 0";
    config.save(config_path());
    // Keep marks are stored per source item, so a duplicate item keeps its own mark.
    BackupConfig expected = config;
    // Two marks go in and three come out, because the one for "/srv/a b" fits both the first and
    // the third source item. "/one-time" has none and so isn't in the list.
    expected.scheduled_sources = {"/srv/a b", "/srv/\xe2\x82\xac", "/srv/a b"};
    EXPECT_EQ(BackupConfig::load(config_path()), expected);

    // A mark for a path that is not a source item is not written.
    config.scheduled_sources.push_back("/not/a/source");
    config.save(config_path());
    EXPECT_EQ(BackupConfig::load(config_path()), expected);
}

TEST_F(ConfigFile, SavedFileIsReadableByItsOwnerOnly) {
    dir.write("config.json", "{}");
    // Makes the old file readable by others first, so the narrow rights found afterwards can only
    // come from the save and not from the file that was there before.
    fs::permissions(config_path(), fs::perms::owner_read | fs::perms::owner_write |
                                       fs::perms::group_read | fs::perms::others_read);
    BackupConfig{}.save(config_path());
    // The word struct is needed, since stat is also the name of the function called on the next
    // line.
    struct stat status {};
    ASSERT_EQ(::stat(config_path().c_str(), &status), 0);
    // The mask leaves out the bits for the file type, so that only the rights are compared: read
    // and write for the owner, nothing for others.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"config.json"});
}

// Caps the size of files this process may write, as a full disk would.
class FileSizeLimit {
  public:
    // Going over the limit raises SIGXFSZ, which by default ends the process. With the signal
    // ignored, the write fails with an error instead, which save can report. The signal is
    // therefore dealt with before the limit is lowered.
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &previous_);
        previous_handler_ = ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = previous_;
        // Only the soft limit is lowered. The hard one stays as it was, so the process may raise
        // the soft limit again without special rights.
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // The limit is lifted first and the signal's handler put back second; in the other order, a
    // write in between could still end the process. Both settings hold for the whole process, so
    // an object of this type should live only around the call it is meant for.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &previous_);
        ::signal(SIGXFSZ, previous_handler_);
    }

  private:
    // Keeps what was in force before, so the destructor returns to that and not to an assumed
    // default.
    rlimit previous_{};
    sighandler_t previous_handler_{};
};

TEST_F(ConfigFile, WriteFailingMidwayLeavesThePreviousFileWhole) {
    BackupConfig previous;
    previous.username = "ann";
    previous.folders = {"/a"};
    previous.save(config_path());
    // Kept as bytes, so the comparison after the failed save would show even a change that still
    // loads as the same record.
    const std::string before = read_file(config_path());

    // Each path has at least 14 characters, so 2000 of them take 28,000 bytes or more, far beyond
    // the 4096 allowed below. The write is bound to stop partway.
    BackupConfig bigger;
    for (int i = 0; i < 2000; ++i)
        bigger.folders.push_back("/data/folder-" + std::to_string(i));
    {
        // The inner block ends the limit before the checks that follow, so that other output of
        // the test program is not cut off by it.
        FileSizeLimit limit(4096);
        EXPECT_THROW(bigger.save(config_path()), std::filesystem::filesystem_error);
    }
    // The old bytes are still there after a write that stopped partway, so the new text must not
    // go straight into the existing file. The next line checks that the unfinished text isn't left
    // beside it under another name.
    EXPECT_EQ(read_file(config_path()), before);
    EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"config.json"});
    EXPECT_EQ(BackupConfig::load(config_path()), previous);

    // Once there is room again the new record is written whole.
    bigger.save(config_path());
    // None of these folders has a Keep mark, so all 2000 come back through "source_items"; the
    // "folders" member holds only kept ones.
    EXPECT_EQ(BackupConfig::load(config_path()).folders.size(), 2000u);
}

TEST_F(ConfigFile, FailuresToReplaceReachTheCallerAndLeaveNoTemporaryFile) {
    // With a path given by the caller, a missing parent folder is an error and is not created, as
    // the next check shows.
    EXPECT_THROW(BackupConfig{}.save(dir / "gone" / "config.json"),
                 std::filesystem::filesystem_error);
    EXPECT_FALSE(fs::exists(dir / "gone"));

    // A folder in the file's place can't be replaced by a file.
    dir.write("blocked.json/keep", "x");
    // The save gets as far as replacing the target and fails there, because a folder is in the
    // way. The error has to reach the caller, the folder's content has to stay, and no temporary
    // file may remain next to it.
    EXPECT_THROW(BackupConfig{}.save(dir / "blocked.json"), std::filesystem::filesystem_error);
    EXPECT_EQ(read_file(dir / "blocked.json" / "keep"), "x");
    EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"blocked.json"});
}

// Runs without the fixture because it is about the path used when none is given. It makes its own
// fake platform and a folder that stands for the application data folder; APPDATA has to be set
// before the first save or load, as both find their place through it.
TEST(ConfigFileLocation, LoadAndSaveUseTheApplicationDataFolder) {
    testing::FakePlatform fake;
    fake.windows = false;
    ScopedPlatformOverride use_fake{fake};
    testing::TempDir appdata;
    ::setenv("APPDATA", appdata.path().c_str(), 1);

    BackupConfig config;
    config.username = "ann";
    // The temporary folder starts out empty, so saving without a path also has to create
    // "VexmoorDrive" in it, unlike a save to a path that the caller names.
    config.save();
    EXPECT_EQ(CONFIG_PATH(), appdata / "VexmoorDrive" / "config.json");
    EXPECT_TRUE(fs::exists(appdata / "VexmoorDrive" / "config.json"));
    // Loading without a path has to find the same file again, so the two defaults can't drift
    // apart.
    EXPECT_EQ(BackupConfig::load(), config);
}

}  // namespace
}  // namespace vexmoor
