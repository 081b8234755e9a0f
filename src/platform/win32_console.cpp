// Console commands on Windows.
#include "platform/win32_console.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "platform/console_messages.h"
#include "platform/win32_text.h"
#include "platform/windows_command_line.h"

namespace vexmoor {
namespace {

using Clock = std::chrono::steady_clock;

// Owns one kernel handle and closes it exactly once. Null is the single empty state, so a plain
// truth test works whichever way the Windows call that made the handle reports failure.
class UniqueHandle {
  public:
    UniqueHandle() = default;
    // CreateFileW and CreateNamedPipeW report failure as INVALID_HANDLE_VALUE, while CreateEventW
    // and CreateJobObjectW return null. Folding the first into null here lets callers write the
    // same check for both.
    explicit UniqueHandle(HANDLE handle)
        : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
    UniqueHandle(UniqueHandle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    // The source is emptied before reset() runs, so moving an object onto itself closes nothing
    // and puts the same handle back.
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        reset(std::exchange(other.handle_, nullptr));
        return *this;
    }
    ~UniqueHandle() { reset(); }

    HANDLE get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }
    // Closes the old handle before taking the new one, so it must not be passed the handle it
    // already holds. Unlike the constructor it stores INVALID_HANDLE_VALUE unchanged.
    void reset(HANDLE handle = nullptr) {
        if (handle_)
            ::CloseHandle(handle_);
        handle_ = handle;
    }

  private:
    HANDLE handle_ = nullptr;
};

// Call this straight after the failing Windows call, since any call in between may overwrite the
// thread's last error.
[[noreturn]] void throw_last_error(const char* what) {
    throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(), what);
}

SECURITY_ATTRIBUTES inheritable() {
    SECURITY_ATTRIBUTES attributes{};
    attributes.nLength = sizeof attributes;
    attributes.bInheritHandle = TRUE;
    return attributes;
}

// Gives a child stream that is at its end when read and discards what is written. The handle is
// inheritable because it is handed to the child as a standard handle.
UniqueHandle open_nul(DWORD access) {
    SECURITY_ATTRIBUTES attributes = inheritable();
    UniqueHandle nul(::CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &attributes,
                                   OPEN_EXISTING, 0, nullptr));
    if (!nul)
        throw_last_error("cannot open NUL");
    return nul;
}

struct PipeEnds {
    UniqueHandle ours;    // read end, overlapped, not inherited
    UniqueHandle childs;  // write end, inheritable
};

// Anonymous pipes can't be read overlapped, so each stream gets a one-instance named pipe.
PipeEnds make_output_pipe() {
    // Shared by all threads, so two calls in one process never build the same name at the same
    // time. Process 1234 would get a name ending in "console.1234.0." and then the tick count.
    static std::atomic<unsigned long> counter{0};
    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::wstring name = L"\\\\.\\pipe\\VexmoorDrive.console." +
                                  std::to_wstring(::GetCurrentProcessId()) + L"." +
                                  std::to_wstring(counter.fetch_add(1)) + L"." +
                                  std::to_wstring(::GetTickCount64());
        // FILE_FLAG_FIRST_PIPE_INSTANCE makes creation fail when the name already exists, instead
        // of joining a pipe that belongs to something else. The null security attributes keep this
        // read end from being inherited.
        UniqueHandle server(::CreateNamedPipeW(
            name.c_str(),
            PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
            PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 65536,
            65536, 0, nullptr));
        if (!server) {
            if (::GetLastError() == ERROR_ACCESS_DENIED || ::GetLastError() == ERROR_PIPE_BUSY) {
                continue;  // the name is taken; try the next one
            }
            throw_last_error("cannot make a pipe");
        }
        SECURITY_ATTRIBUTES attributes = inheritable();
        // Opening the write end here connects the pipe's only instance, so no ConnectNamedPipe
        // call is needed. It is opened without FILE_FLAG_OVERLAPPED because ordinary programs
        // expect to write to their standard output synchronously.
        UniqueHandle client(::CreateFileW(name.c_str(), GENERIC_WRITE, 0, &attributes,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!client)
            throw_last_error("cannot open a pipe");
        return PipeEnds{std::move(server), std::move(client)};
    }
    throw std::system_error(ERROR_PIPE_BUSY, std::system_category(), "cannot make a pipe");
}

// Duplicates one of this process's standard handles as an inheritable one, so closing the result
// leaves our own stream open. A process without that stream, such as a windowed program, gets NUL
// instead.
UniqueHandle inheritable_copy(DWORD std_handle_id) {
    const HANDLE source = ::GetStdHandle(std_handle_id);
    if (source == nullptr || source == INVALID_HANDLE_VALUE)
        return open_nul(GENERIC_WRITE);
    HANDLE copy = nullptr;
    if (!::DuplicateHandle(::GetCurrentProcess(), source, ::GetCurrentProcess(), &copy, 0, TRUE,
                           DUPLICATE_SAME_ACCESS)) {
        return open_nul(GENERIC_WRITE);
    }
    return UniqueHandle(copy);
}

// Restricts what the child inherits to its three standard handles, so a command started on
// another thread at the same moment does not keep our pipes open. Left out where unsupported.
class HandleList {
  public:
    // The first call is expected to fail and only reports the size needed; the second fills the
    // storage. On any failure get() stays null and the child is started without the restriction.
    explicit HandleList(std::initializer_list<HANDLE> handles) : handles_(handles) {
        SIZE_T size = 0;
        ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        if (size == 0)
            return;
        storage_ = std::make_unique<unsigned char[]>(size);
        auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.get());
        if (!::InitializeProcThreadAttributeList(list, 1, 0, &size))
            return;
        initialized_ = true;
        // The attribute list keeps a pointer to the handle array rather than a copy, so handles_
        // must stay alive and unchanged until CreateProcessW has returned.
        if (::UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                        handles_.size() * sizeof(HANDLE), nullptr, nullptr)) {
            list_ = list;
        }
    }
    ~HandleList() {
        // Tests initialized_ and not list_, because a list whose update failed still has to be
        // deleted.
        if (initialized_) {
            ::DeleteProcThreadAttributeList(
                reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.get()));
        }
    }
    HandleList(const HandleList&) = delete;
    HandleList& operator=(const HandleList&) = delete;

    LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }

  private:
    std::vector<HANDLE> handles_;
    std::unique_ptr<unsigned char[]> storage_;
    bool initialized_ = false;
    LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

// One output stream read with overlapped I/O into its text.
class OutputReader {
  public:
    // The text is held by reference and must outlive the reader. The first read starts at once, so
    // a new reader either has a read pending or is already closed.
    OutputReader(UniqueHandle pipe, std::string& text) : pipe_(std::move(pipe)), text_(text) {
        // A manual-reset event stays signalled until the next ReadFile clears it, so a completion
        // seen by the wait is still there when collect() asks for it.
        event_.reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
        if (!event_)
            throw_last_error("CreateEvent");
        start();
    }
    ~OutputReader() { cancel(); }
    OutputReader(const OutputReader&) = delete;
    OutputReader& operator=(const OutputReader&) = delete;

    bool open() const { return open_; }
    HANDLE event() const { return event_.get(); }

    // Takes the finished read, if there is one, and starts the next.
    void collect() {
        // A closed stream has no read pending, so the caller can run collect() on both readers
        // without checking which one woke it.
        if (!pending_)
            return;
        DWORD got = 0;
        // FALSE means do not wait: an unfinished read gives ERROR_IO_INCOMPLETE, which leaves the
        // reader as it is for the next round.
        if (::GetOverlappedResult(pipe_.get(), &overlapped_, &got, FALSE)) {
            pending_ = false;
            text_.append(buffer_, got);
            start();
        } else if (::GetLastError() != ERROR_IO_INCOMPLETE) {
            pending_ = false;  // ERROR_BROKEN_PIPE: every writer has closed; others end it too
            open_ = false;
        }
    }

    // The buffer must outlive a read under way: cancel it and wait for the cancellation.
    void cancel() {
        // The read may complete before the cancellation reaches it. The waiting call covers both
        // outcomes, and only after it may buffer_ and overlapped_ be reused or destroyed.
        if (pending_) {
            ::CancelIoEx(pipe_.get(), &overlapped_);
            DWORD ignored = 0;
            ::GetOverlappedResult(pipe_.get(), &overlapped_, &ignored, TRUE);
            pending_ = false;
        }
        open_ = false;
    }

  private:
    void start() {
        // Each read needs a fresh OVERLAPPED, so start() may run only when no read is pending. The
        // byte count is left out of ReadFile because GetOverlappedResult supplies it later.
        overlapped_ = OVERLAPPED{};
        overlapped_.hEvent = event_.get();
        if (::ReadFile(pipe_.get(), buffer_, sizeof buffer_, nullptr, &overlapped_) ||
            ::GetLastError() == ERROR_IO_PENDING) {
            pending_ = true;  // a read done at once also signals the event; collect() takes it
        } else {
            open_ = false;
        }
    }

    UniqueHandle pipe_;
    UniqueHandle event_;
    std::string& text_;
    OVERLAPPED overlapped_{};
    char buffer_[65536];
    bool pending_ = false;
    bool open_ = true;
};

// The started child; ends it (and what it started, through the job) unless it finished.
class Child {
  public:
    // Takes ownership of both handles in info. An empty job is allowed, and then terminate()
    // reaches only the child itself.
    Child(PROCESS_INFORMATION info, UniqueHandle job)
        : process_(info.hProcess), thread_(info.hThread), job_(std::move(job)) {}
    ~Child() {
        if (!finished_)
            terminate();
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    HANDLE process() const { return process_.get(); }
    void mark_finished() { finished_ = true; }

    // Termination is only requested by these calls, so the wait gives the process up to five
    // seconds to be gone. Setting finished_ stops the destructor from repeating the work.
    void terminate() {
        if (!job_ || !::TerminateJobObject(job_.get(), 1)) {
            ::TerminateProcess(process_.get(), 1);
        }
        ::WaitForSingleObject(process_.get(), 5000);
        finished_ = true;
    }

  private:
    UniqueHandle process_;
    UniqueHandle thread_;
    UniqueHandle job_;
    bool finished_ = false;
};

// A program named without a folder (cmd, net, sc, subst, powershell.exe) is started from the
// system folder: the search path begins with the current folder, where anybody may have left a
// program of that name. A name with a folder is started as given.
std::optional<std::wstring> system_folder_program(const std::string& program) {
    if (program.find_first_of("\\/:") != std::string::npos)
        return std::nullopt;
    const auto name = utf8_to_wide(program);
    if (!name)
        return std::nullopt;
    std::wstring folder(MAX_PATH, L'\0');
    const UINT length = ::GetSystemDirectoryW(folder.data(), static_cast<UINT>(folder.size()));
    if (length == 0 || length >= folder.size())
        return std::nullopt;
    folder.resize(length);
    std::wstring path = folder + L"\\" + *name;
    if (name->find(L'.') == std::wstring::npos)
        path += L".exe";
    return path;
}

// Turns the deadline into a wait argument, so successive waits share one time budget. Without a
// deadline the wait is endless; past it the result is 0, which still notices something already
// finished.
DWORD milliseconds_left(const std::optional<Clock::time_point>& deadline) {
    if (!deadline)
        return INFINITE;
    const auto left = *deadline - Clock::now();
    if (left <= Clock::duration::zero())
        return 0;
    // Rounding up keeps a wait from ending before the deadline: with 0.3 ms left it gives 1, where
    // rounding down would give 0 and an immediate time-out. The cap of 86,400,000 ms fits a DWORD
    // and stays clear of INFINITE.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return static_cast<DWORD>(std::min<long long>(ms, 24LL * 3600 * 1000));
}

}  // namespace

ConsoleResult run_win32_console_command(const std::vector<std::string>& args, bool capture_output,
                                        std::optional<double> timeout_seconds) {
    if (args.empty() || args.front().empty()) {
        throw std::system_error(ERROR_INVALID_PARAMETER, std::system_category(),
                                "no program to start");
    }
    const std::string& program = args.front();
    auto command_line = utf8_to_wide(windows_command_line(args));
    if (!command_line) {
        throw std::system_error(ERROR_NO_UNICODE_TRANSLATION, std::system_category(),
                                console_start_failure_message(program));
    }

    std::optional<Clock::time_point> deadline;
    if (timeout_seconds && std::isfinite(*timeout_seconds)) {
        deadline = Clock::now() +
                   std::chrono::duration_cast<Clock::duration>(
                       std::chrono::duration<double>(clamp_console_timeout(*timeout_seconds)));
    }

    // A hidden command has nobody to type to it (`net use` may ask for a password).
    UniqueHandle child_input = open_nul(GENERIC_READ);
    UniqueHandle child_output;
    UniqueHandle child_error;
    UniqueHandle our_output;
    UniqueHandle our_error;
    if (capture_output) {
        PipeEnds out = make_output_pipe();
        PipeEnds err = make_output_pipe();
        our_output = std::move(out.ours);
        our_error = std::move(err.ours);
        child_output = std::move(out.childs);
        child_error = std::move(err.childs);
    } else {
        child_output = inheritable_copy(STD_OUTPUT_HANDLE);
        child_error = inheritable_copy(STD_ERROR_HANDLE);
    }

    HandleList handle_list{child_input.get(), child_output.get(), child_error.get()};
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = handle_list.get() ? sizeof(STARTUPINFOEXW) : sizeof(STARTUPINFOW);
    startup.StartupInfo.dwFlags = STARTF_USESHOWWINDOW | STARTF_USESTDHANDLES;
    startup.StartupInfo.wShowWindow = SW_HIDE;
    startup.StartupInfo.hStdInput = child_input.get();
    startup.StartupInfo.hStdOutput = child_output.get();
    startup.StartupInfo.hStdError = child_error.get();
    startup.lpAttributeList = handle_list.get();

    // With a time-out the child starts suspended inside a job, so that terminating the job also
    // ends what it started (`cmd /c ping` leaves ping running when only cmd is killed).
    UniqueHandle job;
    if (deadline)
        job.reset(::CreateJobObjectW(nullptr, nullptr));

    DWORD flags = CREATE_NO_WINDOW;
    if (handle_list.get())
        flags |= EXTENDED_STARTUPINFO_PRESENT;
    if (job)
        flags |= CREATE_SUSPENDED;
    PROCESS_INFORMATION info{};
    const std::optional<std::wstring> system_program = system_folder_program(program);
    if (!::CreateProcessW(system_program ? system_program->c_str() : nullptr, command_line->data(),
                          nullptr, nullptr, TRUE, flags, nullptr, nullptr, &startup.StartupInfo,
                          &info)) {
        throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(),
                                console_start_failure_message(program));
    }
    if (job && !::AssignProcessToJobObject(job.get(), info.hProcess)) {
        job.reset();  // e.g. inside a job that forbids nesting: end only the child on time-out
    }
    Child child(info, std::move(job));
    if (flags & CREATE_SUSPENDED)
        ::ResumeThread(info.hThread);

    // Our copies of the child's ends must go, or the pipes never report their end.
    child_input.reset();
    child_output.reset();
    child_error.reset();

    const auto timed_out = [&]() {
        child.terminate();
        throw ConsoleTimeoutError(console_timeout_message(program, *timeout_seconds));
    };

    ConsoleResult result;
    if (capture_output) {
        OutputReader readers[] = {{std::move(our_output), result.stdout_text},
                                  {std::move(our_error), result.stderr_text}};
        for (;;) {
            HANDLE events[2];
            DWORD count = 0;
            for (auto& reader : readers) {
                if (reader.open())
                    events[count++] = reader.event();
            }
            if (count == 0)
                break;
            const DWORD waited =
                ::WaitForMultipleObjects(count, events, FALSE, milliseconds_left(deadline));
            if (waited == WAIT_TIMEOUT) {
                for (auto& reader : readers)
                    reader.cancel();
                timed_out();
            }
            if (waited == WAIT_FAILED)
                throw_last_error("WaitForMultipleObjects");
            // Both streams are looked at each time, so neither can starve the other.
            for (auto& reader : readers)
                reader.collect();
        }
    }

    const DWORD waited = ::WaitForSingleObject(child.process(), milliseconds_left(deadline));
    if (waited == WAIT_TIMEOUT)
        timed_out();
    if (waited == WAIT_FAILED)
        throw_last_error("WaitForSingleObject");
    child.mark_finished();

    DWORD exit_code = 0;
    if (!::GetExitCodeProcess(child.process(), &exit_code))
        throw_last_error("GetExitCodeProcess");
    result.exit_code = static_cast<int>(exit_code);

    const unsigned code_page = ::GetOEMCP();
    result.stdout_text = code_page_to_utf8(result.stdout_text, code_page);
    result.stderr_text = code_page_to_utf8(result.stderr_text, code_page);
    return result;
}

}  // namespace vexmoor
