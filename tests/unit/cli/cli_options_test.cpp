// The command line of vexmoor-backup: what it accepts, what it refuses, and the run record.
#include "cli/cli_options.h"
#include "cli/version_text.h"

#include "engine/upload_budget.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vexmoor::cli {
namespace {

using Args = std::vector<std::string>;

// Checks how a command line becomes a CliOptions record and how that record becomes the inputs of
// a backup run. parse_cli_arguments gives either options or an error text. The later tests hand
// the options to make_run_record, with a BackupConfig in place of the configuration file or with
// nullptr, and to make_runner_options. with() puts a case's own arguments after BASE, which names
// no source, so a backup case that should parse has to add one. Where a test goes on to use the
// options, it first asserts that they are there.
const Args BASE = {"--storage-url", "https://127.0.0.1:8443", "--user", "ann", "--password-stdin"};

// The extra arguments come last, so a case can end the whole line with an option that lacks its
// value, as "missing value" does with --state. A case that needs a different start passes its own
// base: "empty user" does, because "--user=" after the "--user ann" of BASE would give the option
// twice.
Args with(Args extra, const Args& base = BASE) {
    Args all = base;
    all.insert(all.end(), extra.begin(), extra.end());
    return all;
}

TEST(CliOptions, AcceptsTheFullSourceForm) {
    // Both spellings of a value are mixed here, "--name value" and "--name=value". The two texts
    // at the end belong to no option and become the sources, in the order given.
    const auto parsed = parse_cli_arguments(
        with({"--ca-file", "ca.pem", "--destination-root=Archive", "--device-name", "Desk",
              "--state", "m.sqlite3", "/data/Docs", "/data/notes.txt"}));
    ASSERT_TRUE(parsed.options) << parsed.error;
    // ASSERT_TRUE has left the test by now if there are no options; dereferencing them while empty
    // would be undefined behaviour.
    const CliOptions& options = *parsed.options;
    EXPECT_EQ(options.storage_url, "https://127.0.0.1:8443");
    EXPECT_EQ(options.ca_file, "ca.pem");
    EXPECT_EQ(options.user, "ann");
    EXPECT_TRUE(options.password_stdin);
    EXPECT_EQ(options.destination_root, "Archive");
    EXPECT_EQ(options.device_name, "Desk");
    EXPECT_EQ(options.state_path, "m.sqlite3");
    // The outer parentheses are needed: the preprocessor would otherwise split the macro's
    // arguments at the comma inside the braces.
    EXPECT_EQ(options.sources, (Args{"/data/Docs", "/data/notes.txt"}));
}

TEST(CliOptions, DoubleDashMakesTheRestSources) {
    // Without the "--" both texts would be read as options. The "--" itself is not a source, so
    // two arguments after it give exactly two sources.
    const auto parsed = parse_cli_arguments(with({"--", "--odd-name", "-x"}));
    ASSERT_TRUE(parsed.options) << parsed.error;
    EXPECT_EQ(parsed.options->sources, (Args{"--odd-name", "-x"}));
}

TEST(CliOptions, ConfigModeTakesNoSourcesAndNoUser) {
    const auto parsed = parse_cli_arguments(
        {"--config", "config.json", "--storage-url", "https://h", "--password-stdin"});
    ASSERT_TRUE(parsed.options) << parsed.error;
    EXPECT_EQ(parsed.options->config_path, "config.json");
    // The user stays unset, not refused as in the "no user" case below, because with --config the
    // name can still come from the file; make_run_record settles that later.
    EXPECT_FALSE(parsed.options->user);
}

TEST(CliOptions, HelpAndVersionNeedNothingElse) {
    // Neither line has a storage address, a user or a source, so the checks for required arguments
    // must not turn these two options away.
    const auto help = parse_cli_arguments({"--help"});
    ASSERT_TRUE(help.options);
    EXPECT_TRUE(help.options->help);
    const auto version = parse_cli_arguments({"--version"});
    ASSERT_TRUE(version.options) << version.error;
    EXPECT_TRUE(version.options->version);
    // The text is compared whole, line end included, so a new version number has to be entered
    // here as well.
    EXPECT_EQ(version_text("vexmoor-backup"), "vexmoor-backup 1.1.34 (Vexmoor Drive)\n");
}

TEST(CliOptions, TheStorageAddressMustBeHttps) {
    // Refused are other schemes, an address with no scheme, a scheme with nothing after it, and a
    // user name with password inside the address. The message is compared whole and is the same
    // for all six, so it never repeats the address and "s3cret" can't show up in it.
    for (const char* url : {"http://127.0.0.1:8443", "ftp://h", "127.0.0.1:8443", "https://",
                            "file:///srv/storage", "http://user:s3cret@h"}) {
        const auto parsed =
            parse_cli_arguments({"--storage-url", url, "--user", "ann", "--password-stdin", "src"});
        EXPECT_FALSE(parsed.options) << url;
        EXPECT_EQ(parsed.error,
                  "--storage-url must be an https:// address; the storage is reached over HTTPS "
                  "only.")
            << url;
    }
    // The second address has blanks around it, an upper-case scheme, a port and a final slash.
    // Only its acceptance is checked here, not the form in which it is stored.
    for (const char* url : {"https://h", " HTTPS://h.example:8443/ "}) {
        EXPECT_TRUE(
            parse_cli_arguments({"--storage-url", url, "--user", "ann", "--password-stdin", "src"})
                .options)
            << url;
    }
}

TEST(CliOptions, RefusesBadCommandLines) {
    // error_part is only a piece of the expected message, mostly the option's name, so the wording
    // around it may change without breaking the case.
    struct Case {
        const char* name;
        Args args;
        const char* error_part;
    };
    // Each line has one thing wrong, so that the message can be tied to it. In "value looks like
    // an option", --device-name is followed by --state and must not swallow it as its value. The
    // limits fail for three reasons: -1 is negative, 5000 is too large, and 2MB is not a plain
    // number.
    const Case cases[] = {
        {"no storage url", {"--user", "ann", "--password-stdin", "src"}, "--storage-url"},
        {"no password-stdin",
         {"--storage-url", "https://h", "--user", "ann", "src"},
         "--password-stdin"},
        {"no user", {"--storage-url", "https://h", "--password-stdin", "src"}, "--user"},
        {"empty user", with({"--user=", "src"}, {"--storage-url", "https://h", "--password-stdin"}),
         "--user"},
        {"no source", BASE, "SOURCE"},
        {"missing value", with({"src", "--state"}), "--state needs a value"},
        {"value looks like an option", with({"--device-name", "--state", "x", "src"}),
         "--device-name needs a value"},
        {"unknown option", with({"--verbose", "src"}), "unknown option --verbose"},
        {"repeated option", with({"--state", "a", "--state", "b", "src"}), "more than once"},
        {"config with sources",
         {"--config", "c.json", "--storage-url", "https://h", "--password-stdin", "src"},
         "give no SOURCE"},
        {"password-stdin with a value", with({"--password-stdin=x", "src"}), "takes no value"},
        {"empty ca file", with({"--ca-file=", "src"}), "--ca-file"},
        {"pattern leaving the source", with({"--exclude", "../up", "src"}),
         "--exclude ../up: The pattern may not contain \"..\"."},
        {"absolute pattern", with({"--exclude=/etc", "src"}), "not an absolute path"},
        {"negative limit", with({"--limit-upload=-1", "src"}), "--limit-upload expects"},
        {"enormous limit", with({"--limit-upload", "5000", "src"}), "--limit-upload expects"},
        {"limit with a unit", with({"--limit-upload", "2MB", "src"}), "--limit-upload expects"},
        {"repeated limit", with({"--limit-upload", "1", "--limit-upload", "2", "src"}),
         "more than once"},
    };
    for (const Case& c : cases) {
        const auto parsed = parse_cli_arguments(c.args);
        EXPECT_FALSE(parsed.options) << c.name;
        EXPECT_NE(parsed.error.find(c.error_part), std::string::npos)
            << c.name << ": " << parsed.error;
    }
}

TEST(CliOptions, RefusesEveryPasswordOnTheCommandLineWithoutEchoingIt) {
    // These lines name no source either, so the password message has to win over the one about the
    // missing SOURCE. Both the joined and the separate spelling are tried, since the secret is
    // part of the option's own argument in one and an argument by itself in the other.
    for (const Args& extra :
         {Args{"--password", "hunter2"}, Args{"--password=hunter2"}, Args{"-p", "hunter2"},
          Args{"--pass=hunter2"}, Args{"--passwd", "hunter2"}}) {
        const auto parsed = parse_cli_arguments(with(extra));
        EXPECT_FALSE(parsed.options) << extra.front();
        EXPECT_NE(parsed.error.find("standard input"), std::string::npos) << parsed.error;
        EXPECT_EQ(parsed.error.find("hunter2"), std::string::npos) << parsed.error;
    }
}

TEST(CliOptions, UnknownOptionErrorNeverShowsItsValue) {
    // Name and value are one argument here, so an error that quotes the argument has to stop
    // before the "=".
    const auto parsed = parse_cli_arguments(with({"--token=s3cret", "src"}));
    ASSERT_FALSE(parsed.options);
    EXPECT_EQ(parsed.error.find("s3cret"), std::string::npos) << parsed.error;
}

TEST(RunRecord, FromTheCommandLine) {
    const auto parsed = parse_cli_arguments(with({"--destination-root", "Archive", "/a", "/b"}));
    ASSERT_TRUE(parsed.options);
    // nullptr means that there is no configuration file; user, sources and destination then come
    // from the command line alone.
    const RunRecord record = make_run_record(*parsed.options, nullptr);
    ASSERT_TRUE(record.config) << record.error;
    EXPECT_EQ(record.username, "ann");
    EXPECT_EQ(record.config->storage_url, "https://127.0.0.1:8443");
    EXPECT_EQ(record.config->folders, (Args{"/a", "/b"}));
    EXPECT_EQ(record.config->destination_root, "Archive");
    // A device name that was not given stays empty in the record; no default is filled in at this
    // step.
    EXPECT_EQ(record.config->device_name, "");
}

TEST(RunRecord, FromAConfigurationFileTakesKeptSourcesAndDestination) {
    BackupConfig file;
    file.username = "bob";
    file.destination_root = "Vault";
    file.device_name = "Laptop";
    file.storage_url = "https://ignored.example";
    // "/once" is a source item without a Keep mark. The run takes only the marked ones, so three
    // folders here become two in the record.
    file.folders = {"/keep/one", "/once", "/keep/two"};
    file.scheduled_sources = {"/keep/one", "/keep/two"};

    const auto parsed = parse_cli_arguments(
        {"--config", "c.json", "--storage-url", "https://h", "--password-stdin"});
    ASSERT_TRUE(parsed.options);
    RunRecord record = make_run_record(*parsed.options, &file);
    ASSERT_TRUE(record.config) << record.error;
    EXPECT_EQ(record.username, "bob");
    EXPECT_EQ(record.config->folders, (Args{"/keep/one", "/keep/two"}));
    EXPECT_EQ(record.config->destination_root, "Vault");
    EXPECT_EQ(record.config->device_name, "Laptop");
    // The address comes from the command line even though the file has one too.
    EXPECT_EQ(record.config->storage_url, "https://h");

    // The same file again, now with a user and a device name on the command line; both win over
    // "bob" and "Laptop".
    const auto overridden =
        parse_cli_arguments({"--config", "c.json", "--storage-url", "https://h", "--password-stdin",
                             "--user", "ann", "--device-name", "Desk"});
    ASSERT_TRUE(overridden.options);
    record = make_run_record(*overridden.options, &file);
    ASSERT_TRUE(record.config) << record.error;
    EXPECT_EQ(record.username, "ann");
    EXPECT_EQ(record.config->device_name, "Desk");
}

TEST(RunRecord, PatternsAndTheUploadLimitComeFromTheFileAndTheCommandLine) {
    BackupConfig file;
    file.username = "bob";
    file.folders = {"/keep"};
    file.scheduled_sources = {"/keep"};
    file.exclusion_patterns = {"*.tmp"};
    file.upload_limit_mbps = 5;

    const auto from_file = parse_cli_arguments(
        {"--config", "c.json", "--storage-url", "https://h", "--password-stdin"});
    ASSERT_TRUE(from_file.options);
    RunRecord record = make_run_record(*from_file.options, &file);
    ASSERT_TRUE(record.config) << record.error;
    EXPECT_EQ(record.config->exclusion_patterns, Args{"*.tmp"});
    // The file gives MB/s and the budget counts bytes, with 1 MB as 1024 * 1024: 5 becomes
    // 5242880.
    EXPECT_EQ(upload_budget_for(*record.config)->rate(), 5 * 1024 * 1024);

    // Patterns add up while the limit is replaced. The file's "*.tmp" comes first, then the two
    // --exclude values in their order. The 0 must be told apart from a limit that was not given,
    // or the file's 5 would still apply.
    const auto both = parse_cli_arguments({"--config", "c.json", "--storage-url", "https://h",
                                           "--password-stdin", "--exclude", "node_modules/",
                                           "--exclude=cache/", "--limit-upload", "0"});
    ASSERT_TRUE(both.options) << both.error;
    record = make_run_record(*both.options, &file);
    ASSERT_TRUE(record.config) << record.error;
    EXPECT_EQ(record.config->exclusion_patterns, (Args{"*.tmp", "node_modules/", "cache/"}));
    EXPECT_EQ(upload_budget_for(*record.config), nullptr);  // 0 on the command line: no limit

    const auto alone =
        parse_cli_arguments(with({"--limit-upload", "2.5", "--exclude", "*.iso", "/src"}));
    ASSERT_TRUE(alone.options) << alone.error;
    record = make_run_record(*alone.options, nullptr);
    ASSERT_TRUE(record.config) << record.error;
    EXPECT_EQ(record.config->exclusion_patterns, Args{"*.iso"});
    // A fraction is allowed: 2.5 * 1048576 = 2621440 bytes.
    EXPECT_EQ(upload_budget_for(*record.config)->rate(), 2621440);
}

TEST(RunRecord, ConfigurationWithoutKeptSourcesOrUserIsRefused) {
    const auto parsed = parse_cli_arguments(
        {"--config", "c.json", "--storage-url", "https://h", "--password-stdin"});
    ASSERT_TRUE(parsed.options);

    // The record has a user and a folder but no Keep mark, so there would be nothing to back up;
    // the message has to mention "Keep".
    BackupConfig nothing_kept;
    nothing_kept.username = "bob";
    nothing_kept.folders = {"/once"};
    EXPECT_NE(make_run_record(*parsed.options, &nothing_kept).error.find("Keep"),
              std::string::npos);

    // The opposite case: a kept source, but no user name in the file or on the command line, so
    // the message points to --user.
    BackupConfig no_user;
    no_user.folders = {"/keep"};
    no_user.scheduled_sources = {"/keep"};
    EXPECT_NE(make_run_record(*parsed.options, &no_user).error.find("--user"), std::string::npos);
}

}  // namespace
}  // namespace vexmoor::cli

namespace vexmoor::cli {
namespace {

TEST(RunnerOptions, CommandLineWinsOverWhatTheApplicationAndTheBuildGive) {
    const std::filesystem::path app_manifest = "/app/backup_state.sqlite3";
    // args and build_ca are what goes in; manifest and ca_file are what must come out.
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string build_ca;
        std::filesystem::path manifest;
        std::string ca_file;
    };
    const Case cases[] = {
        {"nothing given: the application's manifest, the build's CA file",
         {},
         "/build/ca.pem",
         app_manifest,
         "/build/ca.pem"},
        {"no CA file in the build either: the system store", {}, "", app_manifest, ""},
        {"both given on the command line",
         {"--state", "/tmp/s.sqlite3", "--ca-file", "/etc/own.pem"},
         "/build/ca.pem",
         "/tmp/s.sqlite3",
         "/etc/own.pem"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--storage-url", "https://h", "--user", "ann",
                                         "--password-stdin"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // The source goes after the case's own options, since every line needs one to parse at
        // all.
        args.push_back("/src");
        const auto parsed = parse_cli_arguments(args);
        ASSERT_TRUE(parsed.options) << c.name << ": " << parsed.error;
        // The path syntax and the default device name are the same for all cases and must arrive
        // unchanged whatever the command line says.
        const BackupRunnerOptions options = make_runner_options(
            *parsed.options, app_manifest, c.build_ca, PathSyntax::windows, "Desk Backup");
        EXPECT_EQ(options.manifest_path, c.manifest) << c.name;
        EXPECT_EQ(options.ca_file, c.ca_file) << c.name;
        EXPECT_EQ(options.path_syntax, PathSyntax::windows) << c.name;
        EXPECT_EQ(options.default_device_name, "Desk Backup") << c.name;
    }
}

}  // namespace
}  // namespace vexmoor::cli
