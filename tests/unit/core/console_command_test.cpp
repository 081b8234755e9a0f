// Tests that console commands go through the platform with their arguments and failures intact.
#include "core/console_command.h"

#include <gtest/gtest.h>

#include <system_error>

#include "platform/platform.h"
#include "support/fake_platform.h"

namespace vexmoor {
namespace {

TEST(RunConsoleCommand, ForwardsToThePlatform) {
    testing::FakePlatform fake;
    const ScopedPlatformOverride override(fake);
    fake.script_command("sc query WebClient", 1060, "out", "err");

    const ConsoleResult result = run_console_command({"sc", "query", "WebClient"}, true, 5.0);
    EXPECT_EQ(result.exit_code, 1060);  // a non-zero exit code is an answer, not a failure
    EXPECT_EQ(result.stdout_text, "out");
    EXPECT_EQ(result.stderr_text, "err");
    ASSERT_EQ(fake.console_calls.size(), 1U);
    EXPECT_EQ(fake.console_calls[0], (std::vector<std::string>{"sc", "query", "WebClient"}));
    EXPECT_EQ(fake.console_timeouts[0], 5.0);

    run_console_command({"sc", "query", "WebClient"});
    EXPECT_FALSE(fake.console_timeouts[1].has_value());
}

TEST(RunConsoleCommand, HandsFailuresToTheCaller) {
    testing::FakePlatform fake;
    const ScopedPlatformOverride override(fake);
    EXPECT_THROW(run_console_command({"missing-program"}), std::system_error);

    fake.script_command("net use", 0, "");
    fake.console_scripts["net use"].times_out = true;
    EXPECT_THROW(run_console_command({"net", "use"}, true, 2.0), ConsoleTimeoutError);
}

}  // namespace
}  // namespace vexmoor
