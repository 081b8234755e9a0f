// Starts, talks to and stops the reference storage server for integration tests.
#include "support/storage_server_fixture.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace vexmoor::testing {
namespace {

// Runs a storage server as a child process on a free loopback port and talks to it over HTTP. The
// constructor prepares a data folder and a users file, forks, and waits for the child's first
// stdout line, from which it takes the base URL and port that later control calls use. stop() ends
// and reaps the child and closes the pipe; both the destructor and a failed start go through it.
// Files are read straight from the user's folder on disk, without asking the server.
constexpr auto START_TIMEOUT = std::chrono::seconds(30);
constexpr auto STOP_GRACE = std::chrono::seconds(5);
constexpr std::string_view LISTENING_PREFIX = "listening on ";

// libcurl may deliver a body in several pieces, so each is appended. Returning anything other than
// the full byte count would make libcurl abort the transfer.
std::size_t collect_body(char* data, std::size_t size, std::size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

// Reads the child's first stdout line, giving up after START_TIMEOUT or when it exits.
std::string read_first_line(int fd, pid_t pid) {
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + START_TIMEOUT;
    while (text.find('\n') == std::string::npos) {
        // Recomputed on each pass, so interrupted polls and partial reads use up the same 30
        // seconds instead of restarting them. Less than one millisecond left rounds down to 0 and
        // ends the wait.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            throw std::runtime_error("storage server did not start within 30 s");
        }
        pollfd pfd{fd, POLLIN, 0};
        const int ready = ::poll(&pfd, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            throw std::system_error(errno, std::generic_category(), "poll");
        if (ready == 0)
            continue;
        char buffer[512];
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        // End of file means that no write end of the pipe is open any more, which is taken as the
        // child having exited. It is reaped here so that its raw wait status can go into the
        // message.
        if (got <= 0) {
            int status = 0;
            ::waitpid(pid, &status, 0);
            throw std::runtime_error("storage server exited before listening (status " +
                                     std::to_string(status) + "); see its stderr");
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
    // A read may bring more than one line; whatever follows the first newline is dropped.
    return text.substr(0, text.find('\n'));
}

}  // namespace

StorageServer::StorageServer(std::vector<std::string> extra_args, bool test_control)
    : data_dir_(temp_.path() / "data"), tls_dir_(temp_.path() / "tls") {
    std::filesystem::create_directories(data_dir_);
    // The flag is only noted here. It still reaches the server with the other extra arguments, and
    // it decides whether a TLS folder is passed and whether ca_file() returns a path.
    for (const auto& arg : extra_args) {
        if (arg == "--plain")
            plain_ = true;
    }

    const auto users_file = temp_.path() / "users.txt";
    {
        // The inner block closes the stream, which flushes the entry before the child is started.
        std::ofstream out(users_file, std::ios::binary | std::ios::trunc);
        out << username() << ':' << password() << '\n';
        if (!out)
            throw std::runtime_error("cannot write " + users_file.string());
    }
    // Leaves the file, which holds a password, readable and writable by its owner alone.
    std::filesystem::permissions(
        users_file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    // Port 0 lets the system pick a free port, so servers can run side by side; the real port is
    // learned from the first output line.
    std::vector<std::string> args = {
        VEXMOOR_STORAGE_SERVER_PATH, "--listen",     "127.0.0.1:0",      "--data",
        data_dir_.string(),          "--users-file", users_file.string()};
    if (test_control)
        args.emplace_back("--test-control");
    if (!plain_) {
        args.insert(args.end(), {"--tls-dir", tls_dir_.string()});
    }
    args.insert(args.end(), extra_args.begin(), extra_args.end());
    // Built before the fork, because allocating memory in the child is not async-signal-safe. The
    // pointers reach into args, which must not change afterwards.
    std::vector<char*> argv;
    for (auto& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    int pipe_fds[2];
    // With O_CLOEXEC both original descriptors vanish at exec, while the dup2 copy on stdout stays
    // open. The parent closes its own write end after the fork, otherwise it would never see end
    // of file when the child dies.
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
        throw std::system_error(errno, std::generic_category(), "pipe2");
    }
    // Taken before the fork so that the child can compare it with its current parent.
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        // Saved first, because close() may overwrite errno.
        const int error = errno;
        ::close(pipe_fds[0]);
        ::close(pipe_fds[1]);
        throw std::system_error(error, std::generic_category(), "fork");
    }
    if (pid == 0) {
        // Only async-signal-safe calls between fork and exec.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the parent died before prctl took effect, no death signal would ever come; a changed
        // parent pid reveals that, and the child leaves.
        if (::getppid() != parent)
            ::_exit(127);
        ::dup2(pipe_fds[1], STDOUT_FILENO);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(pipe_fds[1]);
    pid_ = pid;
    // Stays open until stop(): with no reader left, a later write by the server to its stdout
    // would raise SIGPIPE.
    stdout_fd_ = pipe_fds[0];

    try {
        const std::string line = read_first_line(stdout_fd_, pid_);
        // rfind with position 0 tests only the start of the line, so this is a prefix check.
        if (line.rfind(LISTENING_PREFIX, 0) != 0) {
            throw std::runtime_error("unexpected first line from storage server: " + line);
        }
        base_url_ = line.substr(LISTENING_PREFIX.size());
        const auto colon = base_url_.rfind(':');
        port_ = std::stoi(base_url_.substr(colon + 1));
    } catch (...) {
        // A constructor that throws never gets its destructor run, so the child and the pipe have
        // to be cleaned up here.
        stop();
        throw;
    }
}

StorageServer::~StorageServer() {
    stop();
}

// Asks with SIGTERM, polls every 20 ms for up to 5 seconds, then uses SIGKILL. Resetting pid_ and
// stdout_fd_ makes a second call do nothing, which the destructor relies on after an explicit
// stop().
void StorageServer::stop() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + STOP_GRACE;
        bool reaped = false;
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            const pid_t done = ::waitpid(pid_, &status, WNOHANG);
            // An error other than EINTR, such as ECHILD when read_first_line has already reaped
            // the child, also counts as gone; otherwise the loop would run out the whole grace
            // period.
            if (done == pid_ || (done < 0 && errno != EINTR)) {
                reaped = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (!reaped) {
            ::kill(pid_, SIGKILL);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
        pid_ = -1;
    }
    if (stdout_fd_ >= 0) {
        ::close(stdout_fd_);
        stdout_fd_ = -1;
    }
}

// An empty path means that the server runs without TLS.
std::filesystem::path StorageServer::ca_file() const {
    return plain_ ? std::filesystem::path() : tls_dir_ / "ca.pem";
}

// Sends one request and returns the body of a 200 answer; any other status or a transport error
// throws. The body is sent only for POST. libcurl does not copy POSTFIELDS, so body must stay
// alive until the transfer is done.
std::string StorageServer::control_call(const std::string& method, const std::string& path,
                                        const std::string& body) {
    CURL* curl = ::curl_easy_init();
    if (curl == nullptr)
        throw std::runtime_error("curl_easy_init failed");
    std::string answer;
    curl_slist* headers = ::curl_slist_append(nullptr, "Content-Type: application/json");
    const std::string url = base_url_ + path;
    const std::string ca = ca_file().string();
    ::curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    ::curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
    if (method == "POST") {
        ::curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
        ::curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    }
    if (!plain_)
        ::curl_easy_setopt(curl, CURLOPT_CAINFO, ca.c_str());
    ::curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    ::curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
    ::curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    ::curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect_body);
    ::curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
    const CURLcode code = ::curl_easy_perform(curl);
    long status = 0;
    ::curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    ::curl_slist_free_all(headers);
    ::curl_easy_cleanup(curl);
    // Checked after the header list and handle are freed, so neither throw leaks them. The
    // transfer result comes first, since without an answer the status is still 0.
    if (code != CURLE_OK) {
        throw std::runtime_error("control call " + path + " failed: " + ::curl_easy_strerror(code));
    }
    if (status != 200) {
        throw std::runtime_error("control call " + path + " answered HTTP " +
                                 std::to_string(status) + ": " + answer);
    }
    return answer;
}

// The control paths are presumably served only with --test-control, so construct the server with
// test_control set before using these calls.
void StorageServer::add_fault(const nlohmann::json& fault) {
    control_call("POST", "/_control/faults", fault.dump());
}

nlohmann::json StorageServer::requests() {
    return nlohmann::json::parse(control_call("GET", "/_control/requests", ""));
}

void StorageServer::reset() {
    control_call("POST", "/_control/reset", "{}");
}

// remote_path must be relative: joining an absolute path would discard user_root().
std::string StorageServer::read_user_file(std::string_view remote_path) const {
    const auto file = user_root() / std::filesystem::path(std::string(remote_path));
    std::ifstream in(file, std::ios::binary);
    // Opening a directory for reading can succeed on Linux, so the stream state alone would let
    // one pass as an empty file.
    if (!in || std::filesystem::is_directory(file)) {
        throw std::runtime_error("no file " + std::string(remote_path) + " in the user's storage");
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace vexmoor::testing
