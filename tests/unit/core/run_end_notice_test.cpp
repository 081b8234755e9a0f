// Which run ends the tray tells about, with which text, and the option that silences failures.
#include "core/run_end_notice.h"

#include <gtest/gtest.h>

#include <string>

namespace vexmoor {
namespace {

// Gives run_end_notice() the facts of one ended run and checks whether a notice comes back, with
// its text and failure mark. Facts without a done event mean the run ended in an error. A failure
// is told for scheduled runs or while the window is hidden, unless the option is off or leaving is
// set; a clean end is told only while hidden, whatever the option says. The later tests add the
// last failure told and the limits on an error text.
TEST(RunEndNotice, FailuresOfUnattendedRunsAndEveryEndWhileHidden) {
    const DoneEvent clean{3, 2, 0};
    const DoneEvent with_failures{3, 2, 1};
    const std::string CLEAN = "Backup complete. Uploaded 3; skipped 2; failed 0.";
    const std::string FAILED = "Backup complete. Uploaded 3; skipped 2; failed 1.";
    const std::string ERROR = "Backup error: Login failed.";
    struct Case {
        const char* name;
        bool scheduled;
        std::optional<DoneEvent> done;
        bool hidden;
        bool option;
        bool leaving;
        const char* text;  // nullptr: no notice
        bool failure;
    };
    const Case cases[] = {
        {"scheduled, clean, shown", true, clean, false, true, false, nullptr, false},
        {"scheduled, failed files, shown", true, with_failures, false, true, false, FAILED.c_str(),
         true},
        {"scheduled, error, shown", true, std::nullopt, false, true, false, ERROR.c_str(), true},
        {"scheduled, error, option off", true, std::nullopt, true, false, false, nullptr, false},
        {"scheduled, failed, option off", true, with_failures, false, false, false, nullptr, false},
        {"manual, failed, shown", false, with_failures, false, true, false, nullptr, false},
        {"manual, error, hidden", false, std::nullopt, true, true, false, ERROR.c_str(), true},
        {"manual, clean, hidden", false, clean, true, true, false, CLEAN.c_str(), false},
        {"scheduled, clean, hidden, option off", true, clean, true, false, false, CLEAN.c_str(),
         false},
        {"manual, clean, shown", false, clean, false, true, false, nullptr, false},
        {"leaving", true, std::nullopt, true, true, true, nullptr, false},
    };
    for (const Case& c : cases) {
        RunEndFacts facts;
        facts.started_by_schedule = c.scheduled;
        facts.done = c.done;
        // Set for every case, yet the rows with a done event ignore it. The three blanks must
        // shrink to one for the text to equal ERROR.
        facts.error = "Login   failed.";
        facts.window_hidden = c.hidden;
        facts.notify_on_failure = c.option;
        facts.leaving = c.leaving;
        const auto notice = run_end_notice(facts);
        if (c.text == nullptr) {
            EXPECT_FALSE(notice) << c.name;
            continue;
        }
        ASSERT_TRUE(notice) << c.name;
        EXPECT_EQ(notice->text, c.text) << c.name;
        EXPECT_EQ(notice->failure, c.failure) << c.name;
    }
}

TEST(RunEndNotice, AFailureIsToldOnceUntilARunEndsCleanly) {
    RunEndFacts facts;
    facts.started_by_schedule = true;
    facts.error = "Login failed.";
    // Holds the whole notice text with its prefix, not just the reason, since that is what a new
    // failure is compared with.
    facts.last_failure_told = "Backup error: Login failed.";
    EXPECT_FALSE(run_end_notice(facts));
    facts.error = "Storage full.";  // a new reason is news
    ASSERT_TRUE(run_end_notice(facts));
    // A second call with the same facts still gives the notice, so remembering what was told is
    // left to the caller.
    EXPECT_EQ(run_end_notice(facts)->text, "Backup error: Storage full.");
    // A clean run while hidden is told whatever was told before.
    facts.done = DoneEvent{1, 0, 0};
    facts.window_hidden = true;
    // This equals the text the run produces, so getting a notice shows that only failures are held
    // back as repeats.
    facts.last_failure_told = "Backup complete. Uploaded 1; skipped 0; failed 0.";
    EXPECT_TRUE(run_end_notice(facts));
}

TEST(RunEndNotice, AnErrorTextIsOneBoundedLine) {
    RunEndFacts facts;
    facts.started_by_schedule = true;
    // Tags are dropped and the line break with its blank becomes one space. That leaves 12
    // characters and 400 x, well over the limit.
    facts.error = "<html><body>Bad\n gateway " + std::string(400, 'x') + "</body></html>";
    const auto notice = run_end_notice(facts);
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->text.rfind("Backup error: Bad gateway xxx", 0), 0U) << notice->text;
    // The limit covers the error part only: 14 characters of prefix plus 220 make 234.
    EXPECT_EQ(notice->text.size(), std::string("Backup error: ").size() + 220);
}

}  // namespace
}  // namespace vexmoor
