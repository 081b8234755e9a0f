// The WebClient service chain over scripted console answers: results, commands and time-outs.
#include "drive/webclient_service.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/fake_platform.h"

namespace vexmoor {
namespace {

using testing::FakePlatform;

// These texts are both the keys under which the fake finds its scripted answers and the expected
// command lines, so they must match what the service code runs character by character.
constexpr const char* SC = "sc query WebClient";
constexpr const char* NET_START = "net start WebClient";
// The command for a process that already has administrator rights. It hides its window, which the
// elevated variant below does not do.
const std::string DIRECT =
    std::string("powershell.exe -NoProfile -ExecutionPolicy Bypass -WindowStyle Hidden -Command ") +
    WEBCLIENT_SERVICE_COMMAND;
// The command that is run after the user has agreed to elevation. It runs the wrapper instead of
// the service command itself.
const std::string ELEVATED =
    std::string("powershell.exe -NoProfile -ExecutionPolicy Bypass -Command ") +
    WEBCLIENT_ELEVATED_WRAPPER;

// Scripts a command that ran to its end. The exit code and both output streams are kept apart
// because the chain looks at each of them.
FakePlatform::ConsoleScript answer(int exit_code, std::string out, std::string err = {}) {
    return {ConsoleResult{exit_code, std::move(out), std::move(err)}, false, false};
}
// Scripts a command that hits its time limit: the first flag is set and the console result stays
// empty.
FakePlatform::ConsoleScript timeout() {
    return {{}, true, false};
}
// Both answers have exit code 0, so the chain can tell the two states apart only by the text.
const FakePlatform::ConsoleScript RUNNING = answer(0, "STATE              : 4  RUNNING\r\n");
const FakePlatform::ConsoleScript STOPPED = answer(0, "STATE              : 1  STOPPED\r\n");

// One path through the chain: what the fake answers, then what must be observed. A step left
// without a script is one the path must not reach, because an unscripted command fails to start
// and the resulting exception would fail the test.
struct Case {
    const char* name;
    bool admin;
    // Answers for successive queries, in order. A second entry serves the check that follows a
    // configuration or an elevated start.
    std::vector<FakePlatform::ConsoleScript> sc;
    std::optional<FakePlatform::ConsoleScript> net_start;
    std::optional<FakePlatform::ConsoleScript> direct;
    std::optional<FakePlatform::ConsoleScript> elevated;
    std::optional<bool> answer;  // the question's answer; no value: it must not be asked
    // Empty means the service is usable. Other values are the exact text of the failure.
    std::string result;
    std::vector<std::string> commands;
    // Seconds, one for each entry of commands and in the same order.
    std::vector<double> timeouts;
};

TEST(WebClientService, Chain) {
    // The chain stops at the first success. "already started" has exit code 2, yet its error text,
    // matched without regard to case, counts as success. Otherwise an administrator goes to DIRECT
    // and others are asked before ELEVATED. Exit code 0 from either is not trusted alone: a second
    // query must report RUNNING. A failing DIRECT returns its output and error joined by a newline
    // (" out " and "err" give "out \nerr"), while a blank failure of the wrapper gets a fixed
    // text.
    const std::vector<Case> cases = {
        {"running", false, {RUNNING}, {}, {}, {}, {}, "", {SC}, {30}},
        {"started",
         false,
         {STOPPED},
         answer(0, "started"),
         {},
         {},
         {},
         "",
         {SC, NET_START},
         {30, 30}},
        {"already started",
         false,
         {STOPPED},
         answer(2, "", "The requested service has ALREADY BEEN STARTED."),
         {},
         {},
         {},
         "",
         {SC, NET_START},
         {30, 30}},
        {"no service",
         false,
         {answer(1060, "The specified service does not exist")},
         {},
         {},
         {},
         {},
         "Windows WebClient service was not found. Install or enable the WebDAV redirector in "
         "Windows.",
         {SC},
         {30}},
        {"admin, configured",
         true,
         {STOPPED, RUNNING},
         answer(2, "System error 5"),
         answer(0, ""),
         {},
         {},
         "",
         {SC, NET_START, DIRECT, SC},
         {30, 30, 60, 30}},
        {"admin, still stopped",
         true,
         {STOPPED, STOPPED},
         answer(2, "x"),
         answer(0, ""),
         {},
         {},
         "Windows WebClient service was not running after service configuration.",
         {SC, NET_START, DIRECT, SC},
         {30, 30, 60, 30}},
        {"admin, powershell fails",
         true,
         {STOPPED},
         answer(2, "x"),
         answer(1, " out ", "err"),
         {},
         {},
         "out \nerr",
         {SC, NET_START, DIRECT},
         {30, 30, 60}},
        {"admin, powershell times out",
         true,
         {STOPPED},
         answer(2, "x"),
         timeout(),
         {},
         {},
         "Timed out while configuring Windows WebClient.",
         {SC, NET_START, DIRECT},
         {30, 30, 60}},
        {"approval refused",
         false,
         {STOPPED},
         answer(2, "x"),
         {},
         {},
         false,
         "Administrator approval was not granted, so Windows WebClient could not be started.",
         {SC, NET_START},
         {30, 30}},
        {"approved, started",
         false,
         {STOPPED, RUNNING},
         answer(2, "x"),
         {},
         answer(0, ""),
         true,
         "",
         {SC, NET_START, ELEVATED, SC},
         {30, 30, 120, 30}},
        {"approved, still stopped",
         false,
         {STOPPED, STOPPED},
         answer(2, "x"),
         {},
         answer(0, ""),
         true,
         "Windows WebClient service was not running after administrator approval.",
         {SC, NET_START, ELEVATED, SC},
         {30, 30, 120, 30}},
        {"prompt canceled",
         false,
         {STOPPED},
         answer(2, "x"),
         {},
         answer(1, "",
                "Start-Process : This command cannot be run: The OPERATION WAS CANCELED "
                "by the user."),
         true,
         "Administrator approval was canceled, so Windows WebClient could not be started.",
         {SC, NET_START, ELEVATED},
         {30, 30, 120}},
        {"wrapper fails silently",
         false,
         {STOPPED},
         answer(2, "x"),
         {},
         answer(1, " ", ""),
         true,
         "Windows could not start WebClient with administrator approval.",
         {SC, NET_START, ELEVATED},
         {30, 30, 120}},
        {"wrapper times out",
         false,
         {STOPPED},
         answer(2, "x"),
         {},
         timeout(),
         true,
         "Timed out waiting for administrator approval to start Windows WebClient.",
         {SC, NET_START, ELEVATED},
         {30, 30, 120}},
        // Commands that hang end at their time-out and say which step did.
        {"query times out",
         false,
         {timeout()},
         {},
         {},
         {},
         {},
         "Timed out while querying the Windows WebClient service.",
         {SC},
         {30}},
        {"start times out",
         false,
         {STOPPED},
         timeout(),
         {},
         {},
         {},
         "Timed out while starting Windows WebClient.",
         {SC, NET_START},
         {30, 30}},
    };
    // A new fake for each row keeps recorded calls and partly used sequences from leaking into the
    // next one.
    for (const Case& c : cases) {
        FakePlatform fake;
        fake.admin = c.admin;
        // The query needs a sequence because it can run twice with different answers. The other
        // commands run at most once in a row, so one script is enough.
        fake.console_sequences[SC] = c.sc;
        if (c.net_start)
            fake.console_scripts[NET_START] = *c.net_start;
        if (c.direct)
            fake.console_scripts[DIRECT] = *c.direct;
        if (c.elevated)
            fake.console_scripts[ELEVATED] = *c.elevated;
        // Declared after the fake and therefore destroyed before it, so the override does not
        // outlive the object it refers to.
        ScopedPlatformOverride use(fake);

        std::vector<std::string> questions;
        // Records the question before answering. In rows where no question is expected the reply
        // is a refusal, and the recorded text then makes the check below fail.
        const std::string result = ensure_webclient_service([&](const std::string& text) {
            questions.push_back(text);
            return c.answer.value_or(false);
        });
        EXPECT_EQ(result, c.result) << c.name;
        EXPECT_EQ(fake.command_lines(), c.commands) << c.name;
        std::vector<double> timeouts;
        // A call without a time limit becomes -1, which no row expects, so a command that could
        // hang forever is noticed.
        for (const auto& t : fake.console_timeouts)
            timeouts.push_back(t.value_or(-1));
        EXPECT_EQ(timeouts, c.timeouts) << c.name;
        if (c.answer) {
            // Comparing the whole list also proves that the user is asked just once.
            EXPECT_EQ(questions, std::vector<std::string>{WEBCLIENT_APPROVAL_QUESTION}) << c.name;
        } else {
            EXPECT_TRUE(questions.empty()) << c.name;
        }
    }
}

TEST(WebClientService, CommandThatCannotStartGoesToTheCaller) {
    FakePlatform fake;  // nothing scripted: every command fails to start
    ScopedPlatformOverride use(fake);
    // A time-out becomes a result text, but a command that cannot start at all leaves the chain as
    // an exception. Callers therefore have to handle both ways of failing.
    EXPECT_THROW(ensure_webclient_service([](const std::string&) { return false; }),
                 std::system_error);
}

TEST(WebClientService, AdminCheckAndElevationOffWindows) {
    FakePlatform fake;
    // The administrator flag is set on purpose: off Windows the platform check has to win over it.
    fake.windows = false;
    fake.admin = true;
    ScopedPlatformOverride use(fake);
    EXPECT_FALSE(is_running_as_admin());
    EXPECT_EQ(start_webclient_service_elevated(),
              "Windows WebClient service is only available on Windows.");
    // The refusal has to come before a process is launched, not from a command that failed.
    EXPECT_TRUE(fake.console_calls.empty());
}

}  // namespace
}  // namespace vexmoor
