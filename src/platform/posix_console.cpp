// Console commands on POSIX systems.
#include "platform/posix_console.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/console_messages.h"

// Runs one program to its end, captures its two output streams on request, and turns its wait
// status into an exit code. The order matters: pipes and spawn settings come first, then the
// start, then closing the parent's write ends, draining the read ends to end-of-file, and only
// then waiting for the child. One steady-clock deadline covers both draining and waiting.
// Descriptors, spawn settings and the child each sit in a guard object, so an exception at any
// step releases what exists so far.
extern char** environ;

namespace vexmoor {
namespace {

using Clock = std::chrono::steady_clock;

// Sole owner of one descriptor; -1 means it holds none. Declaring the moves rules out copies, so
// no number is closed twice.
class UniqueFd {
  public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        // release() empties the source first, so moving an object onto itself keeps its
        // descriptor: fd_ is already -1 when reset() tests it.
        reset(other.release());
        return *this;
    }
    ~UniqueFd() { reset(); }

    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }
    void reset(int fd = -1) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }

  private:
    int fd_ = -1;
};

[[noreturn]] void throw_errno(int error, const std::string& what) {
    throw std::system_error(error, std::generic_category(), what);
}

// Pipe ends never take the numbers 0 to 2 (the child's dup2 would then be a no-op that keeps
// close-on-exec) and are close-on-exec, so a command started at the same time on another thread
// does not inherit them and hold our pipe open.
struct Pipe {
    UniqueFd read_end;
    UniqueFd write_end;
};

// Takes ownership of fd. Given 1, it gets the lowest free number from 3 up, and original closes 1
// on return or on a throw.
UniqueFd above_standard_fds(int fd) {
    if (fd > 2)
        return UniqueFd(fd);
    UniqueFd original(fd);
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (moved < 0)
        throw_errno(errno, "cannot make a pipe");
    return UniqueFd(moved);
}

Pipe make_pipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        throw_errno(errno, "cannot make a pipe");
    UniqueFd read_end(fds[0]);
    UniqueFd write_end(fds[1]);
    // Braces evaluate left to right and each release() gives up only its own end, so if the first
    // move throws, write_end still closes the second.
    return Pipe{above_standard_fds(read_end.release()), above_standard_fds(write_end.release())};
}

class SpawnSetup {
  public:
    SpawnSetup() {
        if (int rc = posix_spawn_file_actions_init(&actions_))
            throw_errno(rc, "posix_spawn");
        if (int rc = posix_spawnattr_init(&attributes_)) {
            // No destructor runs when a constructor throws, so the first object is freed here.
            posix_spawn_file_actions_destroy(&actions_);
            throw_errno(rc, "posix_spawn");
        }
    }
    ~SpawnSetup() {
        posix_spawnattr_destroy(&attributes_);
        posix_spawn_file_actions_destroy(&actions_);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    posix_spawn_file_actions_t actions_;
    posix_spawnattr_t attributes_;
};

// These functions return their error number instead of setting errno.
void check(int rc) {
    if (rc != 0)
        throw_errno(rc, "posix_spawn");
}

// Kills and reaps the child when the caller leaves early (time-out or an error while reading).
class ChildGuard {
  public:
    explicit ChildGuard(pid_t pid) : pid_(pid) {}
    ~ChildGuard() {
        if (pid_ > 0)
            kill_and_reap();
    }
    ChildGuard(const ChildGuard&) = delete;
    ChildGuard& operator=(const ChildGuard&) = delete;

    pid_t pid() const { return pid_; }

    void kill_and_reap() {
        // The child leads its own process group: this also ends what it started.
        ::kill(-pid_, SIGKILL);
        ::kill(pid_, SIGKILL);
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        // A reaped number may be given to another process; -1 keeps the destructor from signalling
        // it.
        pid_ = -1;
    }

    // Waits for the exit; false when the deadline passed first.
    bool wait(std::optional<Clock::time_point> deadline, int& status) {
        if (!deadline) {
            for (;;) {
                if (::waitpid(pid_, &status, 0) == pid_)
                    break;
                if (errno != EINTR)
                    throw_errno(errno, "waitpid");
            }
            pid_ = -1;
            return true;
        }
        // The output is closed but the child may still run: wait on a pidfd where the kernel
        // has one, else look again at growing intervals.
#ifdef SYS_pidfd_open
        UniqueFd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0)));
#else
        UniqueFd pidfd;
#endif
        auto interval = std::chrono::milliseconds(1);
        for (;;) {
            // The status is looked at before the clock, so a child that ended right at the
            // deadline still counts as finished.
            const pid_t done = ::waitpid(pid_, &status, WNOHANG);
            if (done == pid_) {
                pid_ = -1;
                return true;
            }
            if (done < 0 && errno != EINTR)
                throw_errno(errno, "waitpid");
            const auto left = *deadline - Clock::now();
            if (left <= Clock::duration::zero())
                return false;
            // Rounded up: 0.4 ms left becomes 1 ms, where 0 would make the loop spin until the
            // deadline.
            const auto left_ms = std::chrono::ceil<std::chrono::milliseconds>(left);
            if (pidfd.get() >= 0) {
                // A pidfd turns readable when the process ends. The 60000 ms cap keeps the value
                // within poll's int; a longer wait takes more rounds.
                pollfd entry{pidfd.get(), POLLIN, 0};
                ::poll(&entry, 1, static_cast<int>(std::min<long long>(left_ms.count(), 60000)));
            } else {
                // Sleeps 1, 2, 4, 8, 16, 32 and then 50 ms at a time, each cut to the time left.
                std::this_thread::sleep_for(std::min(interval, left_ms));
                interval = std::min(interval * 2, std::chrono::milliseconds(50));
            }
        }
    }

  private:
    pid_t pid_;
};

// Exit 3 gives 3 and death by SIGKILL (9) gives 137; -1 remains for a status that is neither.
int exit_code_of(int status) {
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

}  // namespace

ConsoleResult run_posix_console_command(const std::vector<std::string>& args, bool capture_output,
                                        std::optional<double> timeout_seconds) {
    if (args.empty() || args.front().empty()) {
        throw std::system_error(EINVAL, std::generic_category(), "no program to start");
    }
    const std::string& program = args.front();

    std::optional<Clock::time_point> deadline;
    // Infinity and NaN have no value in clock ticks. Like a missing time-out they leave the
    // deadline unset, and the command may run without limit.
    if (timeout_seconds && std::isfinite(*timeout_seconds)) {
        deadline = Clock::now() +
                   std::chrono::duration_cast<Clock::duration>(
                       std::chrono::duration<double>(clamp_console_timeout(*timeout_seconds)));
    }

    // Without capture both pipes stay empty: the child keeps this process's output streams and the
    // drain loop ends on its first round.
    Pipe out_pipe;
    Pipe err_pipe;
    SpawnSetup setup;
    // A hidden command has nobody to type to it: it reads end-of-file instead of waiting.
    check(posix_spawn_file_actions_addopen(&setup.actions_, 0, "/dev/null", O_RDONLY, 0));
    if (capture_output) {
        out_pipe = make_pipe();
        err_pipe = make_pipe();
        check(posix_spawn_file_actions_adddup2(&setup.actions_, out_pipe.write_end.get(), 1));
        check(posix_spawn_file_actions_adddup2(&setup.actions_, err_pipe.write_end.get(), 2));
    }
    // Signals this process ignores or blocks (SIGPIPE by network libraries) are not passed on.
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int signal_number : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD}) {
        sigaddset(&defaults, signal_number);
    }
    sigset_t no_mask;
    sigemptyset(&no_mask);
    check(posix_spawnattr_setsigdefault(&setup.attributes_, &defaults));
    check(posix_spawnattr_setsigmask(&setup.attributes_, &no_mask));
    // Group 0 means a new group numbered like the child's pid, which kill_and_reap relies on when
    // it signals -pid_.
    check(posix_spawnattr_setpgroup(&setup.attributes_, 0));
    check(posix_spawnattr_setflags(&setup.attributes_, POSIX_SPAWN_SETSIGDEF |
                                                           POSIX_SPAWN_SETSIGMASK |
                                                           POSIX_SPAWN_SETPGROUP));

    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    // The pointers reach into args, so args must stay unchanged until the spawn call returns.
    for (const auto& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    pid_t pid = 0;
    if (int rc = ::posix_spawnp(&pid, program.c_str(), &setup.actions_, &setup.attributes_,
                                argv.data(), environ)) {
        throw std::system_error(rc, std::generic_category(),
                                console_start_failure_message(program));
    }
    ChildGuard child(pid);
    // Our own copies of the write ends would keep the pipes open, and the reads below would never
    // see end-of-file.
    out_pipe.write_end.reset();
    err_pipe.write_end.reset();

    ConsoleResult result;
    struct Stream {
        UniqueFd* fd;
        std::string* text;
    };
    Stream streams[] = {{&out_pipe.read_end, &result.stdout_text},
                        {&err_pipe.read_end, &result.stderr_text}};
    // A deadline exists only when timeout_seconds has a value, so the dereference holds. Output
    // read so far is dropped with result.
    const auto timed_out = [&] {
        child.kill_and_reap();
        throw ConsoleTimeoutError(console_timeout_message(program, *timeout_seconds));
    };

    // Both streams are drained together, so a child that fills one pipe while we wait on the
    // other can't block us both.
    char buffer[65536];
    for (;;) {
        pollfd entries[2];
        Stream* owners[2];
        nfds_t count = 0;
        // Both arrays are filled in step and without gaps: once stdout is closed, stderr sits at
        // index 0 in each.
        for (auto& stream : streams) {
            if (stream.fd->get() < 0)
                continue;
            entries[count] = pollfd{stream.fd->get(), POLLIN, 0};
            owners[count++] = &stream;
        }
        if (count == 0)
            break;

        int wait_ms = -1;
        if (deadline) {
            const auto left = *deadline - Clock::now();
            if (left <= Clock::duration::zero())
                timed_out();
            wait_ms = static_cast<int>(std::min<long long>(
                std::chrono::ceil<std::chrono::milliseconds>(left).count(), 60000));
        }
        const int ready = ::poll(entries, count, wait_ms);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            throw_errno(errno, "poll");
        }
        for (nfds_t i = 0; i < count; ++i) {
            // When poll times out every revents is 0, so the round falls through to the deadline
            // test.
            if (entries[i].revents == 0)
                continue;
            // A hang-up without data comes here too; read then returns 0. One read per ready
            // stream keeps either from starving the other.
            const ssize_t got = ::read(entries[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                owners[i]->text->append(buffer, static_cast<std::size_t>(got));
            } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
                // The descriptor becomes -1, which takes this stream out of the next round; the
                // loop ends when both are gone.
                owners[i]->fd->reset();
            }
        }
    }

    int status = 0;
    if (!child.wait(deadline, status))
        timed_out();
    result.exit_code = exit_code_of(status);
    return result;
}

}  // namespace vexmoor
