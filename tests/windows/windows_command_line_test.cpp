// The quoting rule against the system's own parser, CommandLineToArgvW.
#include <windows.h>
// After windows.h.
#include <shellapi.h>

#include <gtest/gtest.h>

#include "platform/win32_text.h"
#include "platform/windows_command_line.h"

namespace vexmoor {
namespace {

// Command lines built by windows_command_line are split again by the system, and the result must
// equal the list that went in, empty arguments included. The text goes from UTF-8 to UTF-16 for
// the parser and back again for the comparison. A failed conversion or parse gives an empty list,
// which can't pass for a match because every expected list starts with a program name.
std::vector<std::string> system_parse(const std::string& command_line) {
    const auto wide = utf8_to_wide(command_line);
    if (!wide)
        return {};
    int count = 0;
    // The pointer array and its strings are one block, so the arguments are copied out before a
    // single LocalFree releases it.
    wchar_t** argv = ::CommandLineToArgvW(wide->c_str(), &count);
    if (!argv)
        return {};
    std::vector<std::string> args;
    for (int i = 0; i < count; ++i)
        args.push_back(wide_to_utf8(argv[i]));
    ::LocalFree(argv);
    return args;
}

TEST(WindowsCommandLine, CommandLineToArgvWReadsBackEveryArgument) {
    const std::vector<std::string> awkward = {"plain",
                                              "",
                                              " ",
                                              "\t",
                                              "two words",
                                              "tab\there",
                                              "\"",
                                              "\"\"",
                                              "say \"hi\"",
                                              "a\"b",
                                              "\\",
                                              "\\\\",
                                              "a\\",
                                              "a b\\",
                                              "a b\\\\",
                                              "C:\\path\\",
                                              "\\\"",
                                              "a\\\"b",
                                              "a\\\\\"b c",
                                              "\" \"",
                                              "x\" y",
                                              "end\\ \\\\",
                                              "\\\\srv\\sh",
                                              "%PATH%",
                                              "--start-minimized",
                                              "Jörg Müller ✓",
                                              "密码 \\"};
    // The parser reads the first argument by simpler rules, in which a backslash doesn't escape a
    // quote, so a program is tried both with spaces and without.
    for (const std::string& program :
         {std::string("C:\\Program Files\\Vexmoor Drive\\vexmoor-drive.exe"), std::string("net")}) {
        std::vector<std::string> args = {program};
        args.insert(args.end(), awkward.begin(), awkward.end());
        const std::string line = windows_command_line(args);
        EXPECT_EQ(system_parse(line), args) << line;
    }
    // Each argument alone too, so one that swallows its neighbours can't hide behind them.
    for (const std::string& arg : awkward) {
        // The trailing "next" reveals a lost closing quote: the two arguments would merge and
        // fewer than three would come back.
        const std::string line = windows_command_line({"prog.exe", arg, "next"});
        const std::vector<std::string> expected = {"prog.exe", arg, "next"};
        EXPECT_EQ(system_parse(line), expected) << line;
    }
}

}  // namespace
}  // namespace vexmoor
