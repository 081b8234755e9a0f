// Console commands through CreateProcessW: output and exit codes, both streams at once, the
// time-out that ends the child and what it started, start failures and argument quoting.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <system_error>

#include "platform/platform.h"
#include "platform/win32_text.h"
#include "windows_test_support.h"

namespace vexmoor {
namespace {

using testing::this_program_utf8;

// Captures both streams (the second argument of run_console_command) and sets a 60-second limit,
// so a child that hangs ends its test with ConsoleTimeoutError instead of stalling the whole run.
ConsoleResult run(const std::vector<std::string>& args,
                  std::optional<double> timeout_seconds = 60.0) {
    return current_platform().run_console_command(args, true, timeout_seconds);
}

TEST(Win32Console, EchoThroughCmd) {
    // echo is built into cmd and is no program of its own, so it has to go through cmd /c; cmd
    // ends the line with CR LF.
    const auto result = run({"cmd", "/c", "echo", "hello", "world"});
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.stdout_text, "hello world\r\n");
    EXPECT_EQ(result.stderr_text, "");
}

TEST(Win32Console, ExitCodesAreReadBack) {
    EXPECT_EQ(run({"cmd", "/c", "exit", "3"}).exit_code, 3);
    // The child's main returns the number after --child-exit, so this checks the code without cmd
    // in between.
    EXPECT_EQ(run({this_program_utf8(), "--child-exit", "42"}).exit_code, 42);
    EXPECT_EQ(run({this_program_utf8(), "--child-exit", "0"}).exit_code, 0);
}

// A pipe holds a limited amount, and the child writes 64 KiB to one stream, then 64 KiB to the
// other, 48 times over. Reading one stream to its end before the other would leave the child
// blocked on the full pipe, and the run would end in the time-out.
TEST(Win32Console, DrainsLargeOutputOnBothStreamsAtOnce) {
    const std::size_t size = 3 * 1024 * 1024;
    const auto result = run({this_program_utf8(), "--child-flood", std::to_string(size)});
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.stdout_text.size(), size);
    EXPECT_EQ(result.stderr_text.size(), size);
    EXPECT_EQ(result.stdout_text, std::string(size, 'o'));
    EXPECT_EQ(result.stderr_text, std::string(size, 'e'));
}

TEST(Win32Console, TimeOutKillsCmdAndNamesOnlyTheProgram) {
    const auto started = std::chrono::steady_clock::now();
    try {
        // Thirty pings take about 29 seconds, far beyond the limit of 1 second; the bound of 20
        // seconds below therefore fails if the call merely waits for ping to finish.
        run({"cmd", "/c", "ping", "-n", "30", "127.0.0.1"}, 1.0);
        FAIL() << "no time-out";
    } catch (const ConsoleTimeoutError& error) {
        const std::string message = error.what();
        EXPECT_NE(message.find("cmd"), std::string::npos) << message;
        // Arguments can hold secrets, so the message may name the program but nothing that was
        // passed to it.
        EXPECT_EQ(message.find("127.0.0.1"), std::string::npos) << message;
        EXPECT_EQ(message.find("ping"), std::string::npos) << message;
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
}

TEST(Win32Console, TimeOutAlsoEndsWhatTheChildStarted) {
    const std::wstring folder = testing::make_temp_folder(L"vexmoor-timeout");
    const std::wstring pid_file = folder + L"\\pid";
    // The child starts a sleeper, writes the sleeper's process id to the file and then sleeps
    // itself, both for 30 seconds. The 3 seconds must be enough for it to get as far as writing
    // the id.
    EXPECT_THROW(run({this_program_utf8(), "--child-spawn-sleeper", wide_to_utf8(pid_file)}, 3.0),
                 ConsoleTimeoutError);

    std::ifstream file(pid_file.c_str());
    DWORD grandchild = 0;
    ASSERT_TRUE(file >> grandchild) << "the child did not start its own child";
    file.close();
    const HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, grandchild);
    // No handle means that the process is already gone, which is a pass as well.
    if (process) {
        // The sleeper would end by itself only after 30 seconds, so an end within these 5 seconds,
        // counted from the time-out at 3, comes from the kill.
        EXPECT_EQ(::WaitForSingleObject(process, 5000), WAIT_OBJECT_0)
            << "the child's own child outlived the time-out";
        ::CloseHandle(process);
    }
    ::DeleteFileW(pid_file.c_str());
    ::RemoveDirectoryW(folder.c_str());
}

TEST(Win32Console, TimeOutWithoutCapture) {
    EXPECT_THROW(current_platform().run_console_command(
                     {this_program_utf8(), "--child-sleep", "30000"}, false, 0.5),
                 ConsoleTimeoutError);
}

// A program named without a folder comes from the system folder only: a program of that name in
// the current folder (where the search path begins) is never started.
TEST(Win32Console, ABareNameIsStartedFromTheSystemFolderOnly) {
    const std::wstring folder = testing::make_temp_folder(L"current folder");
    const std::wstring planted = folder + L"\\vexmoor-planted.exe";
    // The planted file is a working copy of this program, so a refusal can only come from where it
    // lies, not from a file that can't run.
    ASSERT_TRUE(::CopyFileW(testing::this_program().c_str(), planted.c_str(), FALSE));
    wchar_t before[MAX_PATH];
    ASSERT_GT(::GetCurrentDirectoryW(MAX_PATH, before), 0u);
    ASSERT_TRUE(::SetCurrentDirectoryW(folder.c_str()));
    try {
        run({"vexmoor-planted.exe", "--child-echo-args", "x"});
        // Not FAIL, which would return at once and skip the restoring of the current folder, a
        // setting of the whole process. Windows also won't remove a folder that is still current.
        ADD_FAILURE() << "started a program from the current folder";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code(), std::error_code(ERROR_FILE_NOT_FOUND, std::system_category()));
    }
    // The system's own programs still start by their bare names.
    EXPECT_EQ(run({"cmd", "/c", "exit", "4"}).exit_code, 4);
    ::SetCurrentDirectoryW(before);
    ::DeleteFileW(planted.c_str());
    ::RemoveDirectoryW(folder.c_str());
}

TEST(Win32Console, StartFailureRaisesTheSystemError) {
    try {
        run({"vexmoor-no-such-program.exe", "secret-password"});
        FAIL() << "started a missing program";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code(), std::error_code(ERROR_FILE_NOT_FOUND, std::system_category()));
        const std::string message = error.what();
        EXPECT_NE(message.find("vexmoor-no-such-program.exe"), std::string::npos) << message;
        EXPECT_EQ(message.find("secret-password"), std::string::npos) << message;
    }
    // An empty list names no program and must give the same kind of error.
    EXPECT_THROW(run({}), std::system_error);
}

// Arguments reach the child unchanged, also when the program's own path holds blanks.
TEST(Win32Console, ArgumentsArriveAsGiven) {
    // Quoting is hardest for backslashes before a quote: the closing one of the Program Files path
    // must be doubled, or it would escape the quote that ends the argument, while those in
    // \\server\share stay as they are. %PATH% and a&b|c>d must arrive untouched because no shell
    // is involved.
    const std::vector<std::string> awkward = {"plain",      "",
                                              "two words",  "tab\there",
                                              "say \"hi\"", "C:\\Program Files\\x\\",
                                              "a\\\\\"b c", "\\\\server\\share",
                                              "%PATH%",     "a&b|c>d",
                                              "^",          "Jörg Müller"};

    const std::wstring folder = testing::make_temp_folder(L"folder with blanks");
    const std::wstring copy = folder + L"\\child copy.exe";
    ASSERT_TRUE(::CopyFileW(testing::this_program().c_str(), copy.c_str(), FALSE));

    for (const std::string& program : {this_program_utf8(), wide_to_utf8(copy)}) {
        std::vector<std::string> args = {program, "--child-echo-args"};
        args.insert(args.end(), awkward.begin(), awkward.end());
        const auto result = run(args);
        ASSERT_EQ(result.exit_code, 0) << program;
        std::vector<std::string> echoed;
        std::size_t start = 0;
        // The child ends each argument with a NUL, which keeps empty ones visible: "plain", NUL,
        // NUL gives "plain" and then "", since the second search starts at 6 and finds the NUL
        // right there.
        for (std::size_t end; (end = result.stdout_text.find('\0', start)) != std::string::npos;
             start = end + 1) {
            echoed.push_back(result.stdout_text.substr(start, end - start));
        }
        EXPECT_EQ(echoed, awkward) << program;
    }
    ::DeleteFileW(copy.c_str());
    ::RemoveDirectoryW(folder.c_str());
}

TEST(Win32Console, WithoutCaptureTheChildWritesToOurStandardOutput) {
    const std::wstring folder = testing::make_temp_folder(L"vexmoor-inherit");
    const std::wstring path = folder + L"\\out.txt";
    // FALSE makes the handle one that children don't inherit, so the text reaches the file only if
    // the call itself passes on a usable handle.
    SECURITY_ATTRIBUTES attributes{sizeof attributes, nullptr, FALSE};
    const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &attributes,
                                      CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    const HANDLE saved = ::GetStdHandle(STD_OUTPUT_HANDLE);
    ::SetStdHandle(STD_OUTPUT_HANDLE, file);
    ConsoleResult result;
    try {
        // Called directly because run always captures.
        result = current_platform().run_console_command(
            {this_program_utf8(), "--child-echo-args", "inherited"}, false, 60.0);
    } catch (...) {
        ::SetStdHandle(STD_OUTPUT_HANDLE, saved);
        ::CloseHandle(file);
        // The old handle is back before the exception leaves, or later tests would write to a
        // closed one.
        throw;
    }
    ::SetStdHandle(STD_OUTPUT_HANDLE, saved);
    ::CloseHandle(file);

    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.stdout_text, "");
    std::ifstream written(path.c_str(), std::ios::binary);
    const std::string content((std::istreambuf_iterator<char>(written)),
                              std::istreambuf_iterator<char>());
    written.close();
    // The added NUL is the end mark that the child writes after its argument, so the file holds 10
    // bytes.
    EXPECT_EQ(content, std::string("inherited") + '\0');
    ::DeleteFileW(path.c_str());
    ::RemoveDirectoryW(folder.c_str());
}

}  // namespace
}  // namespace vexmoor
