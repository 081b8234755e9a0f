// vexmoor-storage-server: the reference storage service on loopback, for tests, the demo and
// benchmarks.
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <iostream>
#include <optional>

#include "accounts.h"
#include "dispatcher.h"
#include "server.h"
#include "server_options.h"
#include "sessions.h"
#include "share_links.h"
#include "storage_area.h"
#include "test_certificates.h"

using namespace vexmoor::storage_server;

namespace {

// A users file that others can read gives their passwords away.
void warn_if_readable_by_others(const std::filesystem::path& file) {
    // A failed stat gives no warning; main passes the file on to load_file either way. The mask
    // looks at the group and other read bits, so mode 0640 warns and 0600 stays quiet.
    struct stat info {};
    if (::stat(file.c_str(), &info) == 0 && (info.st_mode & (S_IRGRP | S_IROTH)) != 0) {
        std::cerr << "vexmoor-storage-server: warning: " << file.string()
                  << " is readable by other users; chmod 600 it" << std::endl;
    }
}

}  // namespace

// Exit status 2 means a bad command line, 1 a failure while setting up or serving, and 0 help or a
// normal stop.
int main(int argc, char** argv) {
    ::signal(SIGPIPE, SIG_IGN);
    ServerOptions options;
    try {
        options = parse_options(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const UsageError& error) {
        std::cerr << "vexmoor-storage-server: " << error.what() << "\n" << usage_text();
        return 2;
    }
    // Must come before any option is used: parse_options returns at --help without checking the
    // required ones, so data_dir may still be empty here.
    if (options.help) {
        std::cout << usage_text();
        return 0;
    }

    try {
        Accounts accounts;
        for (const auto& [name, password] : options.users)
            accounts.add(name, password);
        for (const auto& file : options.users_files) {
            warn_if_readable_by_others(file);
            accounts.load_file(file);
        }

        StorageArea storage(options.data_dir);
        for (const auto& name : accounts.names())
            (void)storage.user_root(name);

        ShareLinks shares;
        for (const auto& [token, folder] : options.shares) {
            // Checked at startup, so a mistyped folder ends the program with status 1 before it
            // listens.
            if (!std::filesystem::is_directory(folder)) {
                throw std::runtime_error("share folder " + folder.string() + " does not exist");
            }
            shares.add(token, folder);
        }

        // Stays empty for --plain alone, since parse_options insists on exactly one mode.
        // run_server takes an empty value to mean plain HTTP.
        std::optional<TlsFiles> tls;
        if (options.tls_dir) {
            tls = ensure_test_certificates(*options.tls_dir);
        } else if (options.cert_file) {
            // key_file holds a value here because parse_options refuses --cert without --key.
            tls = TlsFiles{*options.cert_file, *options.key_file, {}};
        }

        Sessions sessions{std::chrono::seconds(options.session_seconds)};
        Dispatcher dispatcher(options.test_control, accounts, sessions, storage, shares);
        dispatcher.set_answer_delay(std::chrono::milliseconds(options.answer_delay_ms));
        run_server(options, tls, dispatcher);
    } catch (const std::exception& error) {
        std::cerr << "vexmoor-storage-server: " << error.what() << std::endl;
        return 1;
    }
    return 0;
}
