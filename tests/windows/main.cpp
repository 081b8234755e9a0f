// Entry of the Windows test program. Started with a --child-... argument it plays the child
// process that the console command tests need; otherwise it runs the tests.
#include <windows.h>
// After windows.h.
#include <shellapi.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "windows_test_support.h"

namespace {

void write_all(HANDLE handle, const std::string& bytes) {
    DWORD written = 0;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 65536));
        if (!::WriteFile(handle, bytes.data() + done, chunk, &written, nullptr))
            std::exit(90);
        done += written;
    }
}

std::vector<std::wstring> wide_arguments() {
    int count = 0;
    wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::vector<std::wstring> args(argv, argv + count);
    ::LocalFree(argv);
    return args;
}

// The arguments after the mode, each ended by a NUL, in the OEM code page as consoles write.
int echo_arguments(const std::vector<std::wstring>& args) {
    std::string out;
    for (std::size_t i = 2; i < args.size(); ++i) {
        const std::wstring& arg = args[i];
        if (!arg.empty()) {
            const int size =
                ::WideCharToMultiByte(CP_OEMCP, 0, arg.data(), static_cast<int>(arg.size()),
                                      nullptr, 0, nullptr, nullptr);
            std::string bytes(static_cast<std::size_t>(size), '\0');
            ::WideCharToMultiByte(CP_OEMCP, 0, arg.data(), static_cast<int>(arg.size()),
                                  bytes.data(), size, nullptr, nullptr);
            out += bytes;
        }
        out += '\0';
    }
    write_all(::GetStdHandle(STD_OUTPUT_HANDLE), out);
    return 0;
}

// Writes the given number of bytes to each stream, alternating in 64 KiB pieces.
int flood(std::size_t size) {
    const std::string out_piece(65536, 'o');
    const std::string err_piece(65536, 'e');
    for (std::size_t done = 0; done < size; done += out_piece.size()) {
        const std::size_t n = std::min(out_piece.size(), size - done);
        write_all(::GetStdHandle(STD_OUTPUT_HANDLE), out_piece.substr(0, n));
        write_all(::GetStdHandle(STD_ERROR_HANDLE), err_piece.substr(0, n));
    }
    return 0;
}

// Starts a sleeping copy of this program, writes its process id to the file, then sleeps.
int spawn_sleeper(const std::wstring& pid_file) {
    std::wstring line = L"\"" + vexmoor::testing::this_program() + L"\" --child-sleep 30000";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                          nullptr, &startup, &info)) {
        return 91;
    }
    const HANDLE file = ::CreateFileW(pid_file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    write_all(file, std::to_string(info.dwProcessId));
    ::CloseHandle(file);
    ::Sleep(30000);
    return 0;
}

// The platform's answer for this program's own path: its UTF-8 bytes in hex, which no code
// page of the console can garble.
int print_executable_path() {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (const unsigned char byte : vexmoor::current_platform().executable_path()) {
        hex += digits[byte >> 4];
        hex += digits[byte & 15];
    }
    write_all(::GetStdHandle(STD_OUTPUT_HANDLE), hex);
    return 0;
}

int try_lock(const std::wstring& name) {
    const std::string utf8(name.begin(), name.end());  // the test names are ASCII
    auto result = vexmoor::current_platform().acquire_instance_lock(utf8);
    if (result.already_exists)
        return 1;
    return result.lock ? 0 : 2;
}

// Holds the file open with no sharing, as an application that locks its document does, writes
// the ready file and keeps the lock until the release file appears (at most ten minutes).
int hold_locked(const std::wstring& file, const std::wstring& ready, const std::wstring& release) {
    const HANDLE locked = ::CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (locked == INVALID_HANDLE_VALUE)
        return 92;
    const HANDLE mark = ::CreateFileW(ready.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (mark == INVALID_HANDLE_VALUE)
        return 93;
    ::CloseHandle(mark);
    for (int i = 0; i < 6000 && ::GetFileAttributesW(release.c_str()) == INVALID_FILE_ATTRIBUTES;
         ++i) {
        ::Sleep(100);
    }
    ::CloseHandle(locked);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const auto args = wide_arguments();
    if (args.size() >= 2 && args[1].rfind(L"--child-", 0) == 0) {
        const std::wstring& mode = args[1];
        const std::wstring value = args.size() >= 3 ? args[2] : L"";
        if (mode == L"--child-echo-args")
            return echo_arguments(args);
        if (mode == L"--child-flood")
            return flood(std::stoull(value));
        if (mode == L"--child-sleep") {
            ::Sleep(static_cast<DWORD>(std::stoul(value)));
            return 0;
        }
        if (mode == L"--child-spawn-sleeper")
            return spawn_sleeper(value);
        if (mode == L"--child-try-lock")
            return try_lock(value);
        if (mode == L"--child-hold-locked" && args.size() >= 5)
            return hold_locked(args[2], args[3], args[4]);
        if (mode == L"--child-executable-path")
            return print_executable_path();
        if (mode == L"--child-exit")
            return std::stoi(value);
        return 99;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
