// "Check for Updates..." in the real window against the reference server sharing a newer build.
#include <gtest/gtest.h>

#include <QAction>
#include <QTest>

#include "app/update_checker.h"
#include "gui/support/app_harness.h"
#include "gui/support/gui_test_support.h"
#include "support/storage_server_fixture.h"
#include "support/temp_dir.h"

namespace vexmoor {
namespace {

// Two builds, 1.1.34 and 9.0.1, lie side by side in the share, so the offer has to name the higher
// version and not just a file it found.
TEST(WindowUpdateCheck, NewerSharedBuildIsOfferedAndYesOpensItsDownload) {
    testing::TempDir share;
    share.write("updates/Vexmoor-Drive-1.1.34-x64.zip", "current");
    share.write("updates/Vexmoor-Drive-9.0.1-x64.zip", "newer");
    // `share` is declared before the server and so destroyed after it: the shared folder exists
    // for as long as the server runs.
    testing::StorageServer server({"--share", "updates=" + (share.path() / "updates").string()});

    test::AppHarness harness;
    harness.storage_url = server.base_url();
    harness.ca_file = server.ca_file().string();
    harness.update_url = server.base_url() + "/s/updates";
    harness.real_launcher = true;
    // The answer is laid ready before the check is triggered, because the question comes up while
    // qWaitFor runs the event loop.
    harness.dialogs->answers = {true};
    BackupApp& app = harness.make();

    QAction* check = app.findChild<QAction*>("check_for_updates_action");
    ASSERT_NE(check, nullptr);
    check->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !harness.dialogs->boxes.empty(); }, 30000));
    ASSERT_EQ(harness.dialogs->boxes.size(), 1u);
    EXPECT_EQ(harness.dialogs->boxes[0].kind, "question");
    EXPECT_EQ(harness.dialogs->boxes[0].text,
              "A newer Vexmoor Drive version is available.\n\nCurrent version: " +
                  std::string(build_settings::VERSION) +
                  "\nLatest version: 9.0.1\n\nDownload: Vexmoor-Drive-9.0.1-x64.zip\n\nOpen the "
                  "download page now?");
    const std::string download =
        server.base_url() + "/s/updates/download?path=Vexmoor-Drive-9.0.1-x64.zip";
    // Comparing the whole list shows the address and also that the yes opened one page, not two.
    EXPECT_EQ(harness.platform.opened_urls, std::vector<std::string>{download});
    EXPECT_EQ(app.variables().status->get(), "Update available: 9.0.1");
    EXPECT_FALSE(app.update_checker().check_inflight());
    EXPECT_TRUE(app.update_checker().notice_shown());

    // The start-up check that comes later only sets the status line now.
    ASSERT_TRUE(harness.timers->fire("check_for_updates"));
    // No new box is expected here, so the end of the request is the signal. A box count still at 1
    // proves the question isn't put twice.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !app.update_checker().check_inflight(); }, 30000));
    EXPECT_EQ(harness.dialogs->boxes.size(), 1u);
    EXPECT_EQ(app.variables().status->get(), "Update available: 9.0.1");
}

}  // namespace
}  // namespace vexmoor
