// Scheduler decisions: what is armed for a configuration at an instant (clock changes included),
// the minute check of a due run, the schedule controls, the timing pickers and the live-scan gate.
#include "core/schedule_plan.h"
#include "support/berlin_time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace vexmoor {
namespace {

using namespace std::chrono;

// Every case runs in Europe/Berlin: winter UTC+1, summer UTC+2; in 2024 the clock went forward
// on 31 March (02:00 -> 03:00) and back on 27 October (03:00 -> 02:00).
class SchedulePlan : public test::BerlinTimeTest {
  protected:
    // Builds an instant from UTC fields, while labels and texts speak of Berlin time: 10:00 on a
    // winter morning is written as utc(..., 9, 0), and on a summer one as utc(..., 8, 0).
    static system_clock::time_point utc(int y, unsigned m, unsigned d, int hh, int mm, int ss = 0) {
        return sys_days{year{y} / month{m} / day{d}} + hours{hh} + minutes{mm} + seconds{ss};
    }

    // A configuration that passes the checks before arming: the schedule is enabled and one source
    // is kept. Tests that want a refusal undo one of the two.
    static BackupConfig config(std::string schedule, std::string time = "02:00",
                               std::string day = "Monday") {
        BackupConfig cfg;
        cfg.schedule = std::move(schedule);
        cfg.schedule_time = std::move(time);
        cfg.schedule_day = std::move(day);
        cfg.schedule_enabled = true;
        // Only the first folder is also a scheduled source; the second belongs to the backup but
        // not to its schedule.
        cfg.folders = {"/data/photos", "/data/once"};
        cfg.scheduled_sources = {"/data/photos"};
        return cfg;
    }
};

// Settings and the current instant go in; action, delay and status text are what the plan must
// give.
struct ArmCase {
    const char* label;
    const char* schedule;
    const char* time;
    const char* day;
    system_clock::time_point now;
    ScheduleAction action;
    milliseconds delay;
    const char* text;
};

TEST_F(SchedulePlan, ArmsEachScheduleWithItsDelayAndText) {
    // Wednesday 13 March 2024, 10:00 local.
    const auto wednesday = utc(2024, 3, 13, 9, 0);
    // Weekly delays count to the next matching day: from Wednesday 10:00 to Monday 02:00 is 4 days
    // and 16 hours. A run that falls on this very minute is put off a whole week, 604800000 ms, so
    // a run that has just started isn't armed again at once. Half a second and almost a full
    // second before the time both give 1000 ms, so a part of a second is rounded up.
    const ArmCase cases[] = {
        {"15 minutes", "Every 15 minutes", "02:00", "Monday", wednesday, ScheduleAction::run_later,
         milliseconds{900000}, "Next backup: 2024-03-13 10:15 AM"},
        {"hour", "Every hour", "02:00", "Monday", wednesday, ScheduleAction::run_later,
         milliseconds{3600000}, "Next backup: 2024-03-13 11:00 AM"},
        {"6 hours", "Every 6 hours", "02:00", "Monday", wednesday, ScheduleAction::run_later,
         milliseconds{21600000}, "Next backup: 2024-03-13 4:00 PM"},
        {"daily tomorrow", "Daily", "02:00", "Every day", wednesday, ScheduleAction::run_later,
         hours{16}, "Next backup: 2024-03-14 2:00 AM"},
        {"daily later today", "Daily", "14:30", "Every day", wednesday, ScheduleAction::run_later,
         hours{4} + minutes{30}, "Next backup: 2024-03-13 2:30 PM"},
        {"daily, half a second early", "Daily", "10:00", "Every day",
         utc(2024, 3, 13, 8, 59, 59) + milliseconds{500}, ScheduleAction::run_later,
         milliseconds{1000}, "Next backup: 2024-03-13 10:00 AM"},
        {"daily, 0.9999 s early", "Daily", "10:00", "Every day",
         utc(2024, 3, 13, 8, 59, 59) + microseconds{1}, ScheduleAction::run_later,
         milliseconds{1000}, "Next backup: 2024-03-13 10:00 AM"},
        {"weekly Monday", "Weekly", "02:00", "Monday", wednesday, ScheduleAction::run_later,
         days{4} + hours{16}, "Next backup: 2024-03-18 2:00 AM"},
        {"weekly, this very minute", "Weekly", "10:00", "Wednesday", wednesday,
         ScheduleAction::run_later, milliseconds{604800000}, "Next backup: 2024-03-20 10:00 AM"},
        {"weekly, Every day counts as Monday", "Weekly", "02:00", "Every day", wednesday,
         ScheduleAction::run_later, days{4} + hours{16}, "Next backup: 2024-03-18 2:00 AM"},
        {"invalid time and day fall back", "Weekly", "25:99", "Funday", wednesday,
         ScheduleAction::run_later, days{4} + hours{16}, "Next backup: 2024-03-18 2:00 AM"},
        {"live", "Instant / live", "02:00", "Monday", wednesday, ScheduleAction::live_tick,
         milliseconds{20000}, ""},
        {"enabled name without runs", "Manual only", "02:00", "Monday", wednesday,
         ScheduleAction::switch_off, milliseconds{0}, "Schedule idle."},
        {"unknown name", "Hourly", "02:00", "Monday", wednesday, ScheduleAction::switch_off,
         milliseconds{0}, "Schedule idle."},
    };
    for (const auto& c : cases) {
        // The window shows a started "Daily" in every row, whatever the saved schedule is. It only
        // opens the gate; action, delay and text follow the saved configuration.
        const auto arming =
            plan_schedule_arming(config(c.schedule, c.time, c.day), {"Daily", true}, c.now);
        EXPECT_EQ(arming.action, c.action) << c.label;
        EXPECT_EQ(arming.delay, c.delay) << c.label;
        EXPECT_EQ(arming.next_run, c.text) << c.label;
        // The other actions have no calendar run, so their due instant is not checked.
        if (c.action == ScheduleAction::run_later) {
            EXPECT_TRUE(arming.arms_timer()) << c.label;
            // The due instant never comes before the delay has passed, nor a second later.
            EXPECT_GE(arming.due, c.now + arming.delay) << c.label;
            // In the row that is 0.9999 s early, now is 08:59:59.000001 UTC and the delay 1000 ms,
            // so due must lie between 09:00:00.000001 and less than a millisecond later. It goes
            // with the rounded delay and not with the bare 10:00 local, so that the timer doesn't
            // fire before its own due instant.
            EXPECT_LT(arming.due, c.now + arming.delay + milliseconds{1}) << c.label;
        }
    }
}

TEST_F(SchedulePlan, ArmsNothingUnlessTheWindowShowsAStartedScheduleWithAKeptSource) {
    const auto now = utc(2024, 3, 13, 9, 0);
    // Saved as an enabled daily schedule, but the window now shows "Manual only" or a stopped
    // schedule: nothing may run that the user switched off.
    for (const ShownSchedule shown :
         {ShownSchedule{"Manual only", true}, ShownSchedule{"Manual only", false},
          ShownSchedule{"Daily", false}, ShownSchedule{"Bogus", true}}) {
        // The saved schedule is valid and enabled in each round, so what the window shows is the
        // only reason to stay idle. An unknown name counts as no schedule, even when shown as
        // started.
        const auto arming = plan_schedule_arming(config("Daily"), shown, now);
        EXPECT_EQ(arming.action, ScheduleAction::idle) << shown.schedule << shown.enabled;
        EXPECT_FALSE(arming.arms_timer());
        EXPECT_EQ(arming.next_run, "Schedule idle.");
    }

    auto off = config("Every hour");
    // The reverse of the loop above: the window shows a started schedule, but the saved one is
    // off. Both must agree before anything is armed.
    off.schedule_enabled = false;
    EXPECT_EQ(plan_schedule_arming(off, {"Every hour", true}, now).action, ScheduleAction::idle);

    auto no_keep = config("Instant / live");
    // Without a kept source there is nothing to back up. This has its own action and text, so the
    // user learns what is missing instead of reading that the schedule is idle.
    no_keep.scheduled_sources.clear();
    const auto waiting = plan_schedule_arming(no_keep, {"Instant / live", true}, now);
    EXPECT_EQ(waiting.action, ScheduleAction::wait_for_keep);
    EXPECT_FALSE(waiting.arms_timer());
    EXPECT_EQ(waiting.next_run, "Schedule waiting: check Keep on source items.");
}

TEST_F(SchedulePlan, CalendarRunsAreInstantsSoClockChangesGiveTheRealDelay) {
    // Delays are differences between instants, not between clock readings. Weekly across spring:
    // Monday 25 March 02:00 is 01:00 UTC and Monday 1 April 02:00 is 00:00 UTC, which makes 167
    // hours and not 168. In the second pass of autumn, now is 01:10 UTC and Monday 02:30 is 01:30
    // UTC a day later, hence 24 hours and 20 minutes.
    const ArmCase cases[] = {
        // Saturday 30 March 22:00 CET. Sunday 04:00 is CEST: five real hours, not six.
        {"spring, 04:00", "Daily", "04:00", "", utc(2024, 3, 30, 21, 0), ScheduleAction::run_later,
         hours{5}, "Next backup: 2024-03-31 4:00 AM"},
        // 02:30 does not exist that night: the run starts when the clock jumps to 03:00.
        {"spring, 02:30 skipped", "Daily", "02:30", "", utc(2024, 3, 30, 21, 0),
         ScheduleAction::run_later, hours{4}, "Next backup: 2024-03-31 3:00 AM"},
        // Saturday 26 October 22:00 CEST. Sunday 04:00 is CET: seven real hours, not six.
        {"autumn, 04:00", "Daily", "04:00", "", utc(2024, 10, 26, 20, 0), ScheduleAction::run_later,
         hours{7}, "Next backup: 2024-10-27 4:00 AM"},
        // 02:30 comes twice: the run is at the first.
        {"autumn, 02:30 first pass", "Daily", "02:30", "", utc(2024, 10, 26, 20, 0),
         ScheduleAction::run_later, hours{4} + minutes{30}, "Next backup: 2024-10-27 2:30 AM"},
        // 02:10 in the repeated hour (a run at the first 02:30 just ended): not again at the
        // second 02:30, but on Monday.
        {"autumn, 02:30 second pass", "Daily", "02:30", "", utc(2024, 10, 27, 1, 10),
         ScheduleAction::run_later, hours{24} + minutes{20}, "Next backup: 2024-10-28 2:30 AM"},
        // A week across the spring change is an hour short of seven days.
        {"weekly across spring", "Weekly", "02:00", "Monday", utc(2024, 3, 25, 1, 0),
         ScheduleAction::run_later, days{7} - hours{1}, "Next backup: 2024-04-01 2:00 AM"},
        {"weekly across autumn", "Weekly", "04:00", "Sunday", utc(2024, 10, 20, 2, 0),
         ScheduleAction::run_later, days{7} + hours{1}, "Next backup: 2024-10-27 4:00 AM"},
    };
    for (const auto& c : cases) {
        const auto arming =
            plan_schedule_arming(config(c.schedule, c.time, c.day), {"Daily", true}, c.now);
        EXPECT_EQ(arming.action, c.action) << c.label;
        EXPECT_EQ(arming.delay, c.delay) << c.label;
        EXPECT_EQ(arming.next_run, c.text) << c.label;
        // Due can be compared exactly here, because these instants all lie on whole minutes and
        // nothing is rounded.
        EXPECT_EQ(arming.due, c.now + c.delay) << c.label;
    }
}

TEST_F(SchedulePlan, InstantOfAWallClockTime) {
    // Winter time is an hour ahead of UTC and summer time two, so the same 10:00 gives 09:00 UTC
    // here and 08:00 UTC in July.
    EXPECT_EQ(first_instant_at(local_days{2024y / 3 / 13} + hours{10}), utc(2024, 3, 13, 9, 0));
    EXPECT_EQ(first_instant_at(local_days{2024y / 7 / 1} + hours{10}), utc(2024, 7, 1, 8, 0));
    // The hour from 02:00 to 03:00 is missing on this day. A time inside it gives the instant of
    // the jump, 01:00 UTC, so 02:00, 02:59 and 03:00 all end up at the same instant.
    EXPECT_EQ(first_instant_at(local_days{2024y / 3 / 31} + hours{2}), utc(2024, 3, 31, 1, 0));
    EXPECT_EQ(first_instant_at(local_days{2024y / 3 / 31} + hours{2} + minutes{59}),
              utc(2024, 3, 31, 1, 0));
    EXPECT_EQ(first_instant_at(local_days{2024y / 3 / 31} + hours{3}), utc(2024, 3, 31, 1, 0));
    // 02:00 comes twice on this day, at 00:00 and at 01:00 UTC, and the first one is taken. 03:00
    // comes only once, at 02:00 UTC, two real hours after the first 02:00.
    EXPECT_EQ(first_instant_at(local_days{2024y / 10 / 27} + hours{2}), utc(2024, 10, 27, 0, 0));
    EXPECT_EQ(first_instant_at(local_days{2024y / 10 / 27} + hours{3}), utc(2024, 10, 27, 2, 0));
}

TEST_F(SchedulePlan, MinuteCheckStartsARunThatFellDueWhileThePcSlept) {
    const auto due = utc(2024, 3, 14, 1, 0);
    struct DueCase {
        const char* label;
        system_clock::time_point now;
        bool run_now;
        milliseconds next_check;
    };
    // The next check comes after the time still left, but after a minute at most: 61 s ahead gives
    // 60000 ms, 30 s ahead gives 30000. What is left is rounded up, so 300 microseconds give 1 ms;
    // a delay of 0 would make the check repeat without a pause. A missed run starts however late
    // it is, which is why waking three hours late still gives run_now.
    const DueCase cases[] = {
        {"a day ahead", due - hours{24}, false, milliseconds{60000}},
        {"61 s ahead", due - seconds{61}, false, milliseconds{60000}},
        {"30 s ahead", due - seconds{30}, false, milliseconds{30000}},
        {"a timer that fired a fraction early", due - microseconds{300}, false, milliseconds{1}},
        {"on time", due, true, milliseconds{0}},
        {"woken three hours late", due + hours{3}, true, milliseconds{0}},
    };
    for (const auto& c : cases) {
        const auto check = check_due_run(due, c.now);
        EXPECT_EQ(check.run_now, c.run_now) << c.label;
        EXPECT_EQ(check.next_check, c.next_check) << c.label;
    }
    // The first timer of a weekly run wakes the check within a minute, not after seven days.
    EXPECT_EQ(first_check_delay(milliseconds{604800000}), milliseconds{60000});
    // A delay under a minute is kept as it is, so a near run isn't held back until the minute is
    // over.
    EXPECT_EQ(first_check_delay(milliseconds{1000}), milliseconds{1000});
}

// A plain TEST is enough from here on, since these functions take no time and so don't depend on
// the Berlin time zone.
TEST(ScheduleControls, FollowTheSelectedSchedule) {
    // Only "Weekly" offers these names; the other schedules get the single entry "Every day".
    const std::vector<std::string_view> week(WEEKDAY_NAMES.begin(), WEEKDAY_NAMES.end());
    const std::vector<std::string_view> every_day{"Every day"};
    struct ControlsCase {
        const char* schedule;
        bool enabled;
        const char* day;
        ScheduleControls expected;
    };
    // A name without runs shows as stopped even when enabled is passed as true, so "Manual only"
    // and "Bogus" both offer "Start Schedule". The day is kept only if it is in the list offered:
    // "Friday" stays for "Weekly", while "Every day" and the lower-case "friday" fall back to
    // "Monday". For the other schedules a leftover "Friday" becomes "Every day".
    const ControlsCase cases[] = {
        {"Manual only",
         true,
         "Friday",
         {false, every_day, "Every day", false, false, false, false, "Start Schedule", false}},
        {"Bogus",
         true,
         "Friday",
         {false, every_day, "Every day", false, false, false, false, "Start Schedule", false}},
        {"Instant / live",
         true,
         "Every day",
         {true, every_day, "Every day", false, false, false, false, "Stop Schedule", true}},
        {"Every 15 minutes",
         false,
         "Friday",
         {false, every_day, "Every day", false, false, false, false, "Start Schedule", true}},
        {"Every hour",
         true,
         "Every day",
         {true, every_day, "Every day", false, false, false, false, "Stop Schedule", true}},
        {"Every 6 hours",
         false,
         "Every day",
         {false, every_day, "Every day", false, false, false, false, "Start Schedule", true}},
        {"Daily",
         true,
         "Tuesday",
         {true, every_day, "Every day", false, false, true, true, "Stop Schedule", true}},
        {"Weekly",
         false,
         "Friday",
         {false, week, "Friday", true, true, true, true, "Start Schedule", true}},
        {"Weekly",
         true,
         "Every day",
         {true, week, "Monday", true, true, true, true, "Stop Schedule", true}},
        {"Weekly",
         true,
         "friday",
         {true, week, "Monday", true, true, true, true, "Stop Schedule", true}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(schedule_controls(c.schedule, c.enabled, c.day), c.expected)
            << c.schedule << " " << c.enabled << " " << c.day;
    }
}

TEST(ScheduleTiming, PickerValuesAreNormalisedOnlyForCalendarSchedules) {
    struct TimingCase {
        const char* schedule;
        const char* hour;
        const char* minute;
        const char* ampm;
        const char* day;
        ScheduleTiming expected;
    };
    // The three time pickers are judged together: hour 13 isn't clamped, and its "PM" isn't kept
    // either; the whole time falls back to 2:00 AM, as it does for empty pickers. "Weekly" turns
    // "Every day" into "Monday". Schedules without a time of day give a default ScheduleTiming,
    // whatever the pickers hold.
    const TimingCase cases[] = {
        {"Daily", "7", "05", "PM", "Every day", {true, {"7", "05", "PM"}, "Every day"}},
        {"Daily", "12", "00", "AM", "Every day", {true, {"12", "00", "AM"}, "Every day"}},
        {"Daily", "", "", "", "Every day", {true, {"2", "00", "AM"}, "Every day"}},
        {"Daily", "13", "00", "PM", "Every day", {true, {"2", "00", "AM"}, "Every day"}},
        {"Weekly", "9", "30", "AM", "Sunday", {true, {"9", "30", "AM"}, "Sunday"}},
        {"Weekly", "9", "30", "AM", "Every day", {true, {"9", "30", "AM"}, "Monday"}},
        {"Every hour", "9", "30", "AM", "Every day", {}},
        {"Manual only", "9", "30", "AM", "Every day", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(normalize_schedule_timing(c.schedule, c.hour, c.minute, c.ampm, c.day),
                  c.expected)
            << c.schedule << " " << c.hour << ":" << c.minute << " " << c.ampm;
    }
}

TEST(LiveScanGate, FirstReasonNotToScanWins) {
    struct GateCase {
        // The first three flags block a scan when true, but keep blocks it when false.
        bool picker, run, scan, keep;
        bool start;
        const char* text;
    };
    // Each row clears the reason that decided the row above and leaves the later ones in place, so
    // a changed order of checks would give another text. Only the last row, with no reason left,
    // starts a scan.
    const GateCase cases[] = {
        {true, true, true, false, false, "Live backup paused while choosing sources."},
        {false, true, true, false, false, "Live backup: waiting for current run."},
        {false, false, true, false, false, "Live backup: scan running."},
        {false, false, false, false, false, "Live backup: check Keep on source items."},
        {false, false, false, true, true, "Live backup: scanning for changes."},
    };
    for (const auto& c : cases) {
        // Four flags of the same type go in by position, so two swapped ones would still compile;
        // the rows above would show it by their texts.
        const auto gate = live_scan_gate(c.picker, c.run, c.scan, c.keep);
        EXPECT_EQ(gate.start, c.start) << c.text;
        EXPECT_EQ(gate.next_run, c.text);
    }
}

}  // namespace
}  // namespace vexmoor
