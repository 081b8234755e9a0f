// Parsing and checking of the server's command line.
#include "server_options.h"

#include <charconv>

namespace vexmoor::storage_server {
namespace {

// The whole text must be digits: from_chars has to stop exactly at its end, so "", "80x" and " 80"
// are refused. The number is read into a type wider than 16 bits, so 65536 is caught by the range
// check instead of wrapping to 0 in the cast.
std::uint16_t parse_port(const std::string& text) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value > 65535) {
        throw UsageError("invalid port \"" + text + "\"");
    }
    return static_cast<std::uint16_t>(value);
}

// Brackets mark an IPv6 host, whose own colons would otherwise blur where the port begins.
void parse_listen(const std::string& text, ServerOptions& options) {
    std::string host;
    std::string port;
    if (!text.empty() && text.front() == '[') {
        const auto close = text.find(']');
        // Tests the length before looking behind the bracket, so "[::1]" without a port is refused
        // and not read past its end. For "[::1]:8080" the bracket closes at 4, the host is the 3
        // characters from 1 ("::1") and the port starts at 6.
        if (close == std::string::npos || close + 1 >= text.size() || text[close + 1] != ':') {
            throw UsageError("--listen expects HOST:PORT or [IPV6]:PORT");
        }
        host = text.substr(1, close - 1);
        port = text.substr(close + 2);
    } else {
        // The last colon divides host and port. A text that ends in a colon leaves the port empty,
        // which parse_port refuses.
        const auto colon = text.rfind(':');
        if (colon == std::string::npos)
            throw UsageError("--listen expects HOST:PORT");
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
    }
    // Catches ":8080" and "[]:8080" alike.
    if (host.empty())
        throw UsageError("--listen needs a host");
    options.listen_host = host;
    options.listen_port = parse_port(port);
}

// `least` is the smallest value accepted and also picks the wording of the error. A minus sign
// does parse here, so "-5" is stopped by the comparison with `least`; a number too big for 64 bits
// is reported by from_chars as an error.
std::int64_t parse_whole(const std::string& name, const std::string& text, std::int64_t least) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < least) {
        throw UsageError(name + (least > 0 ? " expects a positive whole number"
                                           : " expects a whole number of 0 or more"));
    }
    return value;
}

}  // namespace

std::string usage_text() {
    return "usage: vexmoor-storage-server --data DIR (--tls-dir DIR | --cert PEM --key PEM | "
           "--plain) [options]\n"
           "  --listen HOST:PORT     address to listen on (default 127.0.0.1:0, a free port)\n"
           "  --data DIR             storage folder; each account's files live in DIR/<user>\n"
           "  --users-file FILE      accounts, one NAME:PASSWORD a line (keep it mode 0600)\n"
           "  --user NAME:PASSWORD   an account (visible to other local users: tests only)\n"
           "  --tls-dir DIR          TLS with a CA and server certificate kept in DIR, made on\n"
           "                         first use (ca.pem is the file for clients to trust)\n"
           "  --cert PEM --key PEM   TLS with an existing certificate chain and key\n"
           "  --plain                plain HTTP (benchmarks only)\n"
           "  --share TOKEN=DIR      publish DIR read-only as the share link /s/TOKEN\n"
           "  --port-file FILE       write the bound port to FILE\n"
           "  --session-seconds N    lifetime of a sign-in (default 43200)\n"
           "  --answer-delay-ms N    hold every answer back N ms (a slow link's round trip)\n"
           "  --test-control         enable the fault-injection API under /_control/ (tests only;\n"
           "                         faults: status, delay, drop, trickle, expire_session,\n"
           "                         short_body, long_body, slow_body, not_xml, xml_bomb,\n"
           "                         xml_external_entity, huge_multistatus, redirect_http,\n"
           "                         unauthorized; see tools/storage_server/README.md)\n"
           "Faces: the JSON API under /api/, share links under /s/, and a read-only WebDAV\n"
           "folder under /dav/ (OPTIONS open to all; PROPFIND at Depth 0 or 1, GET and HEAD with\n"
           "Range, for each account by HTTP Basic authentication).\n";
}

// Reads the arguments once from left to right and leaves the checks between options until after
// the loop, so their order doesn't matter. A repeated option replaces its earlier value, except
// --user, --users-file and --share, which add to their lists.
ServerOptions parse_options(const std::vector<std::string>& args) {
    ServerOptions options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::optional<std::string> inline_value;
        // Splits "--name=value" at the first "=", so "--share=abc=/srv" becomes the name "--share"
        // with the value "abc=/srv".
        if (const auto equals = name.find('='); name.rfind("--", 0) == 0 && equals != name.npos) {
            inline_value = name.substr(equals + 1);
            name = name.substr(0, equals);
        }
        // Taking the value from the next argument moves `i` on, so a branch must call this just
        // once. The next argument is taken as it stands, even when it starts with "--".
        const auto value = [&]() -> std::string {
            if (inline_value)
                return *inline_value;
            if (i + 1 >= args.size())
                throw UsageError(name + " needs a value");
            return args[++i];
        };
        // Makes "--plain=no" an error instead of quietly switching the option on.
        const auto no_value = [&] {
            if (inline_value)
                throw UsageError(name + " takes no value");
        };

        if (name == "--listen") {
            parse_listen(value(), options);
        } else if (name == "--data") {
            options.data_dir = value();
        } else if (name == "--user") {
            const std::string account = value();
            // The first colon divides, so a password may hold more of them: "ann:a:b" is the
            // account "ann" with the password "a:b".
            const auto colon = account.find(':');
            if (colon == std::string::npos)
                throw UsageError("--user expects NAME:PASSWORD");
            options.users.emplace_back(account.substr(0, colon), account.substr(colon + 1));
        } else if (name == "--users-file") {
            options.users_files.emplace_back(value());
        } else if (name == "--tls-dir") {
            options.tls_dir = value();
        } else if (name == "--cert") {
            options.cert_file = value();
        } else if (name == "--key") {
            options.key_file = value();
        } else if (name == "--plain") {
            no_value();
            options.plain = true;
        } else if (name == "--share") {
            const std::string share = value();
            const auto equals = share.find('=');
            if (equals == std::string::npos || equals == 0 || equals + 1 == share.size()) {
                throw UsageError("--share expects TOKEN=DIR");
            }
            const std::string token = share.substr(0, equals);
            // The token becomes one part of the path /s/TOKEN, where ShareLinks::handle ends it at
            // the next "/".
            for (const char c : token) {
                const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                                     (c >= '0' && c <= '9') || c == '-' || c == '_';
                if (!allowed)
                    throw UsageError("share token \"" + token + "\": use A-Z a-z 0-9 - _");
            }
            options.shares.emplace_back(token, share.substr(equals + 1));
        } else if (name == "--port-file") {
            options.port_file = value();
        } else if (name == "--test-control") {
            no_value();
            options.test_control = true;
        } else if (name == "--session-seconds") {
            options.session_seconds = parse_whole(name, value(), 1);
        } else if (name == "--answer-delay-ms") {
            options.answer_delay_ms = parse_whole(name, value(), 0);
        } else if (name == "--help" || name == "-h") {
            // Returns before the required options are checked, so --help works alone; arguments
            // after it are not read.
            options.help = true;
            return options;
        } else {
            throw UsageError("unknown option " + name);
        }
    }

    if (options.data_dir.empty())
        throw UsageError("--data DIR is required");
    // True when either file is given, so that half a pair is reported below.
    const bool has_cert = options.cert_file || options.key_file;
    if (has_cert && !(options.cert_file && options.key_file)) {
        throw UsageError("--cert and --key go together");
    }
    // A complete certificate pair counts as one mode. With no mode chosen the sum is 0 and also
    // refused, so plain HTTP has to be asked for.
    const int modes = (options.plain ? 1 : 0) + (options.tls_dir ? 1 : 0) + (has_cert ? 1 : 0);
    if (modes != 1)
        throw UsageError("choose exactly one of --tls-dir, --cert/--key and --plain");
    return options;
}

}  // namespace vexmoor::storage_server
