// Window tests of input it did not write: config.json of odd shapes, and drops that are not a
// list. Neither may crash the window, and nothing the window holds may be lost by the next save.
#include <gtest/gtest.h>

#include <QDropEvent>
#include <QMimeData>
#include <QTreeView>
#include <fstream>
#include <string>
#include <vector>

#include "core/schedule_rules.h"
#include "gui/support/app_harness.h"
#include "gui/support/gui_test_support.h"

namespace vexmoor {
namespace {

using test::AppHarness;

void write_bytes(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string nested_lists(int depth) {
    return std::string(static_cast<std::size_t>(depth), '[') +
           std::string(static_cast<std::size_t>(depth), ']');
}

// The file is read once: a file it can't use gives the defaults as a whole; a member whose rule
// reads it leniently keeps the rest. The window must start either way without a word, must not
// rewrite the file before the user saves, and a later save must keep what the window held.
TEST(BadConfigFile, TheWindowStartsAndALaterSaveKeepsWhatWasRead) {
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::string> folders;  // what the list shows
        std::string device_name;
        std::string hour;
    };
    const std::string digits(100000, '9');
    const Case cases[] = {
        {"not JSON", R"({"device_name": "PC", "source_items": [)", {}, "", "2"},
        {"a JSON list", R"([{"device_name": "PC"}])", {}, "", "2"},
        {"a JSON text", R"("C:\\Data")", {}, "", "2"},
        {"a text member holding a number",
         R"({"device_name": 5, "source_items": [{"path": "C:\\Data"}]})",
         {},
         "",
         "2"},
        {"a source item that is a list",
         R"({"device_name": "PC", "source_items": [["C:\\Data"]]})",
         {},
         "",
         "2"},
        {"a schedule time too large for any number",
         R"({"device_name": "PC", "schedule_time": 1e999, "source_items": ["C:\\Data"]})",
         {},
         "",
         "2"},
        {"a schedule time of endless digits",
         R"({"device_name": "PC", "schedule_time": ")" + digits +
             R"(", "source_items": ["C:\\Data"]})",
         {"C:\\Data"},
         "PC",
         "2"},
        {"a schedule time out of range",
         R"({"device_name": "PC", "schedule_time": "25:61 PM", "source_items": ["C:\\Data"]})",
         {"C:\\Data"},
         "PC",
         "2"},
        {"members of other types that read leniently",
         R"({"device_name": "PC", "minimize_to_tray": "no", "password_protected": 7,)"
         R"( "schedule_time": "7:30 pm", "source_items": {"path": "C:\\Other"},)"
         R"( "folders": ["C:\\Data"]})",
         {"C:\\Data"},
         "PC",
         "7"},
        {"a source path with bytes that are not UTF-8",
         "{\"device_name\": \"PC\", \"source_items\": [\"C:\\\\Caf\xe9\\\\\xff\xfe\"]}",
         {},
         "",
         "2"},
        {"lists nested deeper than any real file", nested_lists(100000), {}, "", "2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AppHarness harness;
        write_bytes(harness.config_path(), c.bytes);
        BackupApp& app = harness.make();
        test::settle();
        EXPECT_EQ(app.source_paths_from_ui(), c.folders);
        EXPECT_EQ(app.variables().device_name->get(), c.device_name);
        EXPECT_EQ(app.variables().schedule_hour->get(), c.hour);
        EXPECT_TRUE(harness.dialogs->boxes.empty());
        // Opening the window writes nothing: the file stays as the user left it.
        EXPECT_EQ(harness.config_bytes(), c.bytes);

        // The user adds a folder and saves: the file is whole again and holds all of it.
        app.add_source_paths({"C:\\New"}, "folder");
        app.save_config();
        EXPECT_TRUE(harness.dialogs->boxes.empty());
        const BackupConfig saved = harness.saved_config();
        std::vector<std::string> expected = c.folders;
        expected.push_back("C:\\New");
        EXPECT_EQ(saved.folders, expected);
        EXPECT_EQ(saved.device_name, c.device_name);
        EXPECT_EQ(split_schedule_time(saved.schedule_time).hour, c.hour);
        EXPECT_EQ(saved.destination_root, "Backups");
    }
}

void drop_text(QWidget* target, const QString& text) {
    QMimeData data;
    data.setText(text);
    const QPoint where(10, 10);
    QDragEnterEvent enter(where, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(where), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
}

// Drop text that is not a well-formed list is one path, as it stands; blank text adds nothing.
TEST(BadDrop, TextThatIsNotAListIsOnePathOrNothing) {
    struct Case {
        const char* what;
        QString text;
        std::vector<std::string> added;
        std::string status;  // when something was added; else the status stays
    };
    const std::string one = "Added 1 one-time source item. Check Keep to include in schedules.";
    const Case cases[] = {
        {"a brace left open", "{C:/My Files/a b.txt", {"{C:/My Files/a b.txt"}, one},
        {"a brace closing nothing", "C:/Data} C:/More", {"C:/Data} C:/More"}, one},
        {"a quote left open", "\"C:/My Files C:/More", {"\"C:/My Files C:/More"}, one},
        {"blank text", " \t\r\n ", {}, ""},
        {"empty braces", "{} { }", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AppHarness harness;
        BackupApp& app = harness.make();
        const std::string status = app.variables().status->get();
        drop_text(test::find_named<QTreeView>(&app, "folder_list")->viewport(), c.text);
        EXPECT_EQ(app.source_paths_from_ui(), c.added);
        EXPECT_EQ(app.variables().status->get(), c.added.empty() ? status : c.status);
        EXPECT_TRUE(harness.dialogs->boxes.empty());
    }
}

}  // namespace
}  // namespace vexmoor
