// The window on the reference server with real timers and real threads.
#pragma once

#include <QTest>
#include <filesystem>
#include <fstream>

#include "app/login_page.h"
#include "gui/support/app_harness.h"
#include "support/storage_server_fixture.h"

namespace vexmoor::test {

inline constexpr int RUN_TIMEOUT_MS = 120000;

struct ServerHarness {
    testing::StorageServer server;
    AppHarness harness;

    ServerHarness() {
        harness.storage_url = server.base_url();
        harness.ca_file = server.ca_file().string();
        harness.real_launcher = true;
        harness.timers = nullptr;
        // The start-up update check (3.5 s) writes the status line; its answer is held back
        // until the test is over, so that it can't overwrite a status the test reads.
        harness.update_url = server.base_url() + "/s/held-back";
        server.add_fault({{"method", "GET"},
                          {"path", "/s/held-back"},
                          {"action", "delay"},
                          {"delay_ms", 600000}});
        BackupConfig config;
        config.device_name = "PC";
        harness.write_config(config);
    }

    // Large/a-big.bin (80 MiB) and Large/z-after.txt after it, with the large file's chunks
    // answered `chunk_delay_ms` late, so that a run is surely in the middle of it for a while.
    std::filesystem::path slow_large_folder(int chunk_delay_ms) {
        const std::filesystem::path folder = harness.dir / "Large";
        std::filesystem::create_directories(folder);
        {
            std::ofstream big(folder / "a-big.bin", std::ios::binary);
            big.seekp(80LL * 1024 * 1024 - 1);
            big.put('\x01');
        }
        harness.dir.write("Large/z-after.txt", "after\n");
        server.add_fault({{"method", "POST"},
                          {"path", "/api/upload_chunk_raw"},
                          {"action", "delay"},
                          {"delay_ms", chunk_delay_ms},
                          {"times", 10}});
        return folder;
    }

    BackupApp& open() {
        BackupApp& app = harness.make();
        app.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&app));
        return app;
    }
};

inline LoginPage* wait_for_login_page(BackupApp& app) {
    EXPECT_TRUE(QTest::qWaitFor([&] { return app.login_page() != nullptr; }, 5000));
    return app.login_page();
}

}  // namespace vexmoor::test
