// The update check and the WebDAV probe over real HTTPS against the reference storage server.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "core/errors.h"
#include "drive/storage_drive.h"
#include "http/http_types.h"
#include "support/storage_server_fixture.h"
#include "support/temp_dir.h"
#include "update/update_fetch.h"

namespace vexmoor {
namespace {

using testing::StorageServer;
using testing::TempDir;

// Fixture for the update check: each test calls start() with the files the share should hold, then
// passes options() to fetch_latest_drive_update. start() must come first, since server is null
// until then and both options() and the tests dereference it.
class UpdateCheckTest : public ::testing::Test {
  protected:
    // A share "updates" whose folder the test fills before the server starts.
    std::string start(const std::vector<std::pair<std::string, std::string>>& files) {
        for (const auto& [name, content] : files)
            share.write("updates/" + name, content);
        // Needed when the file list is empty, as in start({}): the loop then writes nothing, yet
        // the --share argument below still names this folder.
        std::filesystem::create_directories(share.path() / "updates");
        server = std::make_unique<StorageServer>(
            std::vector<std::string>{"--share", "updates=" + (share.path() / "updates").string()});
        return server->base_url() + "/s/updates";
    }
    // Default limits plus the CA of the running server, so its certificate is accepted. Tests that
    // need a tighter deadline or size cap change the returned copy.
    UpdateFetchOptions options() const {
        UpdateFetchOptions o;
        o.ca_file = server->ca_file().string();
        return o;
    }

    // Members are destroyed in reverse order, so the server goes before the folder it serves; keep
    // share declared first.
    TempDir share;
    std::unique_ptr<StorageServer> server;
};

// The manifest outranks the file names on the page: 1.2.0 is reported although a 1.9.0 build lies
// beside it.
TEST_F(UpdateCheckTest, ManifestNamedOnTheSharePage) {
    const std::string url =
        start({{"Vexmoor-Drive-latest.json",
                R"({"version": "1.2.0", "zip": "Vexmoor-Drive-1.2.0-x64.zip"})"},
               {"Vexmoor-Drive-1.2.0-x64.zip", "zip"},
               {"Vexmoor-Drive-1.9.0-x64.exe", "not described by the manifest"}});
    const auto info = fetch_latest_drive_update(url, options());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->version, "1.2.0");
    EXPECT_EQ(info->filename, "Vexmoor-Drive-1.2.0-x64.zip");
    EXPECT_EQ(info->download_url,
              server->base_url() + "/s/updates/download?path=Vexmoor-Drive-1.2.0-x64.zip");

    // Both requests named the program; the manifest was fetched through its Download link.
    const auto log = server->requests();
    // An ASSERT, because log[0] and log[1] are read next. Exactly two requests also shows that the
    // check does not download the zip itself.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0]["path"], "/s/updates");
    EXPECT_EQ(log[1]["path"], "/s/updates/download");
    EXPECT_EQ(log[1]["query"], "path=Vexmoor-Drive-latest.json");
    for (const auto& entry : log)
        EXPECT_EQ(entry["user_agent"], "Vexmoor Drive/" + std::string(build_settings::VERSION));
}

TEST_F(UpdateCheckTest, ShareLinkAnsweringWithTheManifestItself) {
    // The body starts with a UTF-8 byte order mark and a newline, which the parser must skip
    // before the JSON. It names its file under "installer" rather than "zip". Setup.exe is not on
    // the share, so the check builds the link without needing the file to exist.
    start({{"latest.json", "\xEF\xBB\xBF\n{\"version\": \"2.0\", \"installer\": \"Setup.exe\"}"}});
    const auto info = fetch_latest_drive_update(
        server->base_url() + "/s/updates/download?path=latest.json", options());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->version, "2.0");
    // The relative name is resolved against the manifest's own link: path=latest.json becomes
    // path=Setup.exe.
    EXPECT_EQ(info->download_url, server->base_url() + "/s/updates/download?path=Setup.exe");
}

TEST_F(UpdateCheckTest, BuildFilesOnlyAndManifestFailureFallBackToThePage) {
    const std::string url = start({{"Vexmoor-Drive-1.2.0-x64.exe", "e"},
                                   {"Vexmoor-Drive-1.2.0-x64.zip", "z"},
                                   {"Vexmoor-Drive-1.3-x64.exe", "e"}});
    auto info = fetch_latest_drive_update(url, options());
    ASSERT_TRUE(info);
    // Versions may differ in their number of parts: 1.3 beats 1.2.0.
    EXPECT_EQ(info->filename, "Vexmoor-Drive-1.3-x64.exe");
    EXPECT_EQ(info->download_url,
              server->base_url() + "/s/updates/download?path=Vexmoor-Drive-1.3-x64.exe");

    // A manifest that answers 500 is passed over; the page's build files decide.
    share.write("updates/latest.json", R"({"version": "9.9", "zip": "nine.zip"})");
    // The fault covers only the download path, so the page at /s/updates still loads and can list
    // the builds. Had the manifest been read, the version would be 9.9 instead of 1.3.
    server->add_fault({{"method", "GET"},
                       {"path", "/s/updates/download"},
                       {"status", 500},
                       {"action", "status"},
                       {"body", "broken"}});
    info = fetch_latest_drive_update(url, options());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->version, "1.3");
}

TEST_F(UpdateCheckTest, ErrorsOfTheShareLink) {
    start({});
    // A try block instead of EXPECT_THROW because the message text is checked too. FAIL() leaves
    // the test at once if nothing is thrown.
    try {
        (void)fetch_latest_drive_update(server->base_url() + "/s/nothing", options());
        FAIL() << "no error";
    } catch (const UpdateCheckError& error) {
        EXPECT_STREQ(error.what(), "Update check failed: HTTP 404");
    }
    // An empty share describes nothing.
    EXPECT_FALSE(fetch_latest_drive_update(server->base_url() + "/s/updates", options()));
    // Without the server's CA the certificate is refused.
    EXPECT_THROW((void)fetch_latest_drive_update(server->base_url() + "/s/updates", {}), HttpError);
}

TEST_F(UpdateCheckTest, TricklingOrHugeAnswersEndTheCheck) {
    const std::string url = start({});
    // One byte every 300 ms never trips the 20 s read time-out; the deadline ends it.
    server->add_fault({{"method", "GET"},
                       {"path", "/s/updates"},
                       {"action", "trickle"},
                       {"status", 200},
                       {"delay_ms", 300},
                       {"content_type", "text/html"},
                       {"body", std::string(200, 'x')}});
    UpdateFetchOptions short_deadline = options();
    short_deadline.deadline = std::chrono::milliseconds(1500);
    const auto began = std::chrono::steady_clock::now();
    EXPECT_THROW((void)fetch_latest_drive_update(url, short_deadline), HttpError);
    // The bound leaves ample slack over the 1.5 s deadline for slow machines, yet stays under the
    // 20 s read time-out and the 60 s body, so neither of those can be what ended the call.
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(15));

    server->add_fault({{"method", "GET"},
                       {"path", "/s/updates"},
                       {"action", "status"},
                       {"status", 200},
                       {"content_type", "text/html"},
                       {"body", std::string(5000, 'y')}});
    UpdateFetchOptions small_cap = options();
    // The 5000-byte body is five times this cap. The size limit has its own exception type,
    // distinct from the plain HttpError expected for the deadline.
    small_cap.max_body_bytes = 1000;
    EXPECT_THROW((void)fetch_latest_drive_update(url, small_cap), HttpBodyTooLargeError);
}

TEST_F(UpdateCheckTest, RedirectsAreFollowedOnlyToHttps) {
    const std::string url = start({{"Vexmoor-Drive-1.4-x64.zip", "z"}});
    const std::string moved = server->base_url() + "/s/moved";
    // No share is called "moved"; the fault alone answers there, sending the client to the real
    // share page.
    server->add_fault({{"method", "GET"},
                       {"path", "/s/moved"},
                       {"action", "status"},
                       {"status", 302},
                       {"location", url}});
    const auto info = fetch_latest_drive_update(moved, options());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->version, "1.4");
    // Links of the page resolve against where it was found.
    EXPECT_EQ(info->source_url, url);

    // Same port and path as the share, with only the scheme changed to http, so the redirect has
    // to end in an error.
    const std::string plain = "http://127.0.0.1:" + std::to_string(server->port()) + "/s/updates";
    server->add_fault({{"method", "GET"},
                       {"path", "/s/moved"},
                       {"action", "status"},
                       {"status", 302},
                       {"location", plain}});
    EXPECT_THROW((void)fetch_latest_drive_update(moved, options()), HttpError);
}

// Probes the mount URL with OPTIONS and checks the three results: supported from the server's
// normal answer, not_supported from a 405, and undecided when the answer settles nothing.
TEST(WebDavProbe, AgainstTheReferenceServer) {
    StorageServer server;
    StorageDriveContext context;
    context.storage_url = server.base_url();
    context.ca_file = server.ca_file().string();
    StorageDrive drive(context);
    const std::string mount = drive.webdav_mount_url();
    EXPECT_EQ(mount, server.base_url() + "/dav/");
    EXPECT_EQ(drive.storage_supports_webdav(mount), WebDavSupport::supported);

    server.add_fault(
        {{"method", "OPTIONS"}, {"path", "/dav/"}, {"action", "status"}, {"status", 405}});
    EXPECT_EQ(drive.storage_supports_webdav(mount), WebDavSupport::not_supported);
    // A 200 whose fault sets nothing but the status: success alone does not count as WebDAV
    // support, nor as proof against it.
    server.add_fault(
        {{"method", "OPTIONS"}, {"path", "/dav/"}, {"action", "status"}, {"status", 200}});
    EXPECT_EQ(drive.storage_supports_webdav(mount), WebDavSupport::undecided);

    // Without the CA no answer is read: undecided, and the mapping goes on.
    StorageDrive untrusting(StorageDriveContext{server.base_url()});
    EXPECT_EQ(untrusting.storage_supports_webdav(mount), WebDavSupport::undecided);
}

}  // namespace
}  // namespace vexmoor
