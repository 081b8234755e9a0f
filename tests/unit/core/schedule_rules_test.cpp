// Schedule rules: names, day and time forms, texts, and the next calendar run across clock changes.
#include "core/schedule_rules.h"
#include "support/berlin_time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "platform/file_system.h"

namespace vexmoor {
namespace {

using namespace std::chrono;

// Checks how schedule names, days and times are normalized, split, formatted and turned into the
// next calendar run. The first tests feed fixed tables of input and expected output to pure
// functions, so they need no clock or time zone. The run tests pass a local wall-clock "now" built
// by this helper and compare the result with a whole-second local time. The fixture tests at the
// end start from UTC instants, convert them with local_date_time under Berlin rules and hand the
// result to the same next_calendar_run; the last one lets that function read the clock itself.
LocalDateTime at(int y, unsigned m, unsigned d, int hh, int mm, int ss = 0) {
    return LocalDateTime{local_days{year{y} / month{m} / day{d}}} + hours{hh} + minutes{mm} +
           seconds{ss};
}

// Gives whole seconds because that is the type the expected runs are held in; a run never carries
// the seconds or fractions of "now".
local_seconds at_seconds(int y, unsigned m, unsigned d, int hh, int mm) {
    return local_days{year{y} / month{m} / day{d}} + hours{hh} + minutes{mm};
}

TEST(ScheduleTable, ListsTheNamesInComboOrderWithTheirPeriods) {
    // An ASSERT, since the lines below index up to entry 6 and must not run on a shorter table.
    ASSERT_EQ(SCHEDULES.size(), 7u);
    EXPECT_EQ(SCHEDULES[0].name, "Manual only");
    EXPECT_EQ(SCHEDULES[1].name, LIVE_SCHEDULE);
    // Live has no period, and -1 keeps it apart from the 0 that unknown names give.
    EXPECT_EQ(SCHEDULES[1].seconds, -1);
    EXPECT_EQ(SCHEDULES[2].name, "Every 15 minutes");
    EXPECT_EQ(SCHEDULES[6].name, WEEKLY_SCHEDULE);
    EXPECT_EQ(schedule_seconds("Every 15 minutes"), 900);
    EXPECT_EQ(schedule_seconds("Every hour"), 3600);
    EXPECT_EQ(schedule_seconds("Every 6 hours"), 21600);
    EXPECT_EQ(schedule_seconds("Daily"), 86400);
    EXPECT_EQ(schedule_seconds("Weekly"), 604800);
    // Unknown names, including a different letter case, count as "Manual only".
    EXPECT_EQ(schedule_seconds("Hourly"), 0);
    EXPECT_EQ(schedule_seconds("daily"), 0);
    // The period alone can't tell an unknown name from one without a period, so validity has its
    // own check, and it is case-sensitive too.
    EXPECT_FALSE(is_schedule_name("daily"));
    EXPECT_TRUE(is_schedule_name("Instant / live"));
}

TEST(ScheduleTable, PickerListsHoldEveryValueInRisingOrder) {
    EXPECT_EQ(SCHEDULE_HOURS_12.front(), "1");
    EXPECT_EQ(SCHEDULE_HOURS_12.back(), "12");
    // Stops the test here if the list is short, because the loop indexes all 60 entries.
    ASSERT_EQ(SCHEDULE_MINUTES.size(), 60u);
    for (int minute = 0; minute < 60; ++minute) {
        // Minutes are zero-padded, unlike the hours above: 7 must be listed as "07" while hour one
        // is "1".
        const std::string expected = (minute < 10 ? "0" : "") + std::to_string(minute);
        EXPECT_EQ(SCHEDULE_MINUTES[minute], expected);
    }
    EXPECT_EQ(WEEKDAY_NAMES[0], "Monday");
    EXPECT_EQ(WEEKDAY_NAMES[6], "Sunday");
    EXPECT_EQ(SCHEDULE_AMPM[1], "PM");
}

struct TimeCase {
    const char* input;
    const char* expected;  // nullptr: the fallback comes back unchanged
};

// A lone number is an hour, minutes may have one or two digits, and blanks are allowed around the
// text and before am/pm but not around the colon. With am/pm the hour must be 1 to 12, so "0:30
// AM" and "13:00 PM" fail; without it, 0 to 23. "12am" becomes 00:00 and "12 PM" stays 12:00.
TEST(NormalizeScheduleTime, AcceptsHourMinuteAndHalfDayForms) {
    const TimeCase cases[] = {
        {"9", "09:00"},        {"9:5", "09:05"},      {"23:59", "23:59"},    {" 7:15pm ", "19:15"},
        {"7:15 pm", "19:15"},  {"7:15\tPm", "19:15"}, {"12am", "00:00"},     {"12 PM", "12:00"},
        {"1 am", "01:00"},     {"00:00", "00:00"},    {"0", "00:00"},        {"11:59 PM", "23:59"},
        {"24:00", nullptr},    {"7:60", nullptr},     {"123", nullptr},      {"2:30:00", nullptr},
        {"2.30", nullptr},     {"7 : 15", nullptr},   {"", nullptr},         {"0:30 AM", nullptr},
        {"13:00 PM", nullptr}, {"7:", nullptr},       {":30", nullptr},      {"7:150", nullptr},
        {"7:15 p", nullptr},   {"7:15 pmx", nullptr}, {"7:15 a m", nullptr}, {"7:15am pm", nullptr},
        {"-1", nullptr},       {"\xd9\xa7", nullptr},
    };
    for (const auto& c : cases) {
        // "later" is not a time itself, so a returned fallback can't be mistaken for a parsed
        // value, and it shows that this fallback is passed through unchecked.
        const std::string expected = c.expected ? c.expected : "later";
        EXPECT_EQ(normalize_schedule_time(c.input, "later"), expected) << "input: " << c.input;
    }
    EXPECT_EQ(normalize_schedule_time("bogus"), "02:00");
}

// Unlike the time's fallback, the day's fallback must itself be an exact day name. "Funday" with
// "friday" therefore ends at Monday, while "Funday" with "Friday" gives Friday. The input itself
// is trimmed and matched in any letter case.
TEST(NormalizeScheduleDay, MatchesWithoutCaseAndCheckedFallback) {
    struct DayCase {
        const char* input;
        const char* fallback;
        const char* expected;
    };
    const DayCase cases[] = {
        {" sunday ", "Monday", "Sunday"},     {"EVERY DAY", "Monday", "Every day"},
        {"Funday", "Every day", "Every day"}, {"Funday", "friday", "Monday"},
        {"Funday", "Friday", "Friday"},       {"", "Tuesday", "Tuesday"},
        {"wEdNeSdAy", "Monday", "Wednesday"}, {"Everyday", "Monday", "Monday"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(normalize_schedule_day(c.input, c.fallback), c.expected)
            << "input: " << c.input << ", fallback: " << c.fallback;
    }
    EXPECT_EQ(normalize_schedule_day("nope"), "Monday");
}

TEST(TwelveHourForms, SplitCombineAndFormat) {
    // Hour 0 is shown as 12 AM and hour 12 as 12 PM; from 13 on, 12 is subtracted, so "13:05"
    // gives 1 PM. The hour loses its leading zero but the minute keeps it, which matches the
    // entries of the picker lists.
    EXPECT_EQ(split_schedule_time("00:00"), (ScheduleTimeParts{"12", "00", "AM"}));
    EXPECT_EQ(split_schedule_time("12:00"), (ScheduleTimeParts{"12", "00", "PM"}));
    EXPECT_EQ(split_schedule_time("13:05"), (ScheduleTimeParts{"1", "05", "PM"}));
    EXPECT_EQ(split_schedule_time("11:59"), (ScheduleTimeParts{"11", "59", "AM"}));
    // Text that can't be read is split as if it were 02:00, so the parts still form a valid time.
    EXPECT_EQ(split_schedule_time("bogus"), (ScheduleTimeParts{"2", "00", "AM"}));

    struct CombineCase {
        const char* hour;
        const char* minute;
        const char* ampm;
        const char* expected;
    };
    // An empty field takes its part of 2:00 AM, so an empty hour with "45" and "PM" gives 2:45 PM,
    // stored as 14:45. A filled but invalid field instead discards all three, and the result is
    // 02:00. The eleven-digit hour is too large for a 32-bit int and must be refused as well, not
    // wrapped into range.
    const CombineCase cases[] = {
        {"12", "00", "AM", "00:00"},      {"12", "00", "PM", "12:00"},
        {"1", "5", "pm", "13:05"},        {"", "", "", "02:00"},
        {"13", "00", "PM", "02:00"},      {"0", "00", "AM", "02:00"},
        {"11", "60", "AM", "02:00"},      {"7", "30", "XM", "02:00"},
        {" 7 ", " 30 ", " pm ", "19:30"}, {"", "45", "PM", "14:45"},
        {"x", "00", "AM", "02:00"},       {"99999999999", "0", "AM", "02:00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(combine_schedule_time(c.hour, c.minute, c.ampm), c.expected)
            << c.hour << "|" << c.minute << "|" << c.ampm;
    }

    // Every stored time survives a split and a combine.
    for (int hour = 0; hour < 24; ++hour) {
        // Minutes 0 and 7 need padding and 59 is the upper edge; with 24 hours that makes 72 round
        // trips, covering both 12 o'clock cases.
        for (const int minute : {0, 7, 59}) {
            const std::string stored = std::string(hour < 10 ? "0" : "") + std::to_string(hour) +
                                       ":" + (minute < 10 ? "0" : "") + std::to_string(minute);
            const auto parts = split_schedule_time(stored);
            EXPECT_EQ(combine_schedule_time(parts.hour, parts.minute, parts.ampm), stored);
        }
    }

    EXPECT_EQ(format_schedule_time_ampm("00:00"), "12:00 AM");
    EXPECT_EQ(format_schedule_time_ampm("14:30"), "2:30 PM");
    EXPECT_EQ(format_schedule_time_ampm("02:00"), "2:00 AM");
}

TEST(ScheduleTexts, DateTimeAndLastBackupLine) {
    // Seconds are cut off, not rounded: 14:30:59 is still 2:30 PM.
    EXPECT_EQ(format_schedule_datetime(at(2024, 3, 9, 14, 30, 59)), "2024-03-09 2:30 PM");
    EXPECT_EQ(format_schedule_datetime(at(2024, 12, 31, 0, 5)), "2024-12-31 12:05 AM");
    // The year is padded to four digits, so 999 is written as 0999.
    EXPECT_EQ(format_schedule_datetime(at(999, 1, 2, 12, 0)), "0999-01-02 12:00 PM");

    struct LastCase {
        const char* stamp;
        const char* summary;
        const char* expected;
    };
    // A blank stamp means "never" and the summary is dropped. Otherwise both texts are trimmed,
    // and the brackets appear only when a summary is left. Fractions are cut off and a zone suffix
    // is not applied: 14:30 with "Z" or "+01:00" still reads 2:30 PM. A date without a time counts
    // as midnight.
    const LastCase cases[] = {
        {"", "uploaded 1; skipped 0; failed 0", "Last backup: never"},
        {"   ", "x", "Last backup: never"},
        {"2024-03-09T14:30:00", "uploaded 1; skipped 0; failed 0",
         "Last backup: 2024-03-09 2:30 PM (uploaded 1; skipped 0; failed 0)"},
        {"yesterday", "", "Last backup: yesterday"},
        {" 2024-03-09T14:30:00 ", "  error: Backup stopped.  ",
         "Last backup: 2024-03-09 2:30 PM (error: Backup stopped.)"},
        {"2024-03-09 00:15", "", "Last backup: 2024-03-09 12:15 AM"},
        {"2024-03-09", "", "Last backup: 2024-03-09 12:00 AM"},
        {"2024-03-09T14:30:00.123456", "", "Last backup: 2024-03-09 2:30 PM"},
        {"2024-03-09T14:30:00+01:00", "", "Last backup: 2024-03-09 2:30 PM"},
        {"2024-03-09T14:30:00Z", "", "Last backup: 2024-03-09 2:30 PM"},
        // Not a valid date-time: shown as written.
        {"2024-02-30T10:00:00", "", "Last backup: 2024-02-30T10:00:00"},
        {"2024-03-09T24:00:00", "", "Last backup: 2024-03-09T24:00:00"},
        {"2024-3-9T10:00", "", "Last backup: 2024-3-9T10:00"},
        {"2024-03-09T14:30:00 trailing", "", "Last backup: 2024-03-09T14:30:00 trailing"},
        {"0000-01-01T00:00:00", "", "Last backup: 0000-01-01T00:00:00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(format_last_backup_text(c.stamp, c.summary), c.expected) << c.stamp;
    }
}

TEST(ScheduleTexts, DescriptionNamesDayAndTimeOfCalendarSchedules) {
    BackupConfig config;
    config.schedule = "Weekly";
    config.schedule_day = "Every day";
    config.schedule_time = "02:00";
    // A weekly schedule needs one weekday, so "Every day" falls back to Monday.
    EXPECT_EQ(schedule_description(config), "Weekly on Monday at 2:00 AM");
    config.schedule_day = "friday";
    config.schedule_time = "19:45";
    EXPECT_EQ(schedule_description(config), "Weekly on Friday at 7:45 PM");
    config.schedule = "Daily";
    config.schedule_time = "garbage";
    // The day is still "friday" here but a daily schedule leaves it out, and the unreadable time
    // becomes 02:00.
    EXPECT_EQ(schedule_description(config), "Daily at 2:00 AM");
    config.schedule = "Every hour";
    // The day and time fields stay filled, yet schedules that don't run by the calendar show just
    // their name.
    EXPECT_EQ(schedule_description(config), "Every hour");
    config.schedule = "Instant / live";
    EXPECT_EQ(schedule_description(config), "Instant / live");
}

TEST(NextCalendarRun, DailyAndWeeklyRunStrictlyAfterNow) {
    struct RunCase {
        const char* schedule;
        const char* day;
        const char* time;
        LocalDateTime now;
        local_seconds expected;
    };
    // 13 March 2024 is a Wednesday and 11 March a Monday. From Wednesday 10:00, Monday is five
    // days on, the 18th; Wednesday 11:00 is still today, while Wednesday 09:00 has passed and
    // moves to the 20th. On Monday the 11th at exactly 02:00 the run also moves a full week. One
    // microsecond before 02:00 still gives the same day. The December and February rows step over
    // a year's end and onto a leap day.
    const RunCase cases[] = {
        // Exactly at the time counts as passed.
        {"Daily", "", "02:00", at(2024, 3, 13, 2, 0), at_seconds(2024, 3, 14, 2, 0)},
        {"Daily", "", "02:00", at(2024, 3, 13, 1, 59), at_seconds(2024, 3, 13, 2, 0)},
        {"Daily", "", "2:00", at(2024, 3, 13, 1, 59, 59) + microseconds{999999},
         at_seconds(2024, 3, 13, 2, 0)},
        {"Daily", "", "23:30", at(2024, 12, 31, 23, 45), at_seconds(2025, 1, 1, 23, 30)},
        {"Daily", "", "nonsense", at(2024, 2, 28, 3, 0), at_seconds(2024, 2, 29, 2, 0)},
        {"Weekly", "Monday", "02:00", at(2024, 3, 13, 10, 0), at_seconds(2024, 3, 18, 2, 0)},
        {"Weekly", "Monday", "02:00", at(2024, 3, 11, 1, 0), at_seconds(2024, 3, 11, 2, 0)},
        {"Weekly", "Monday", "02:00", at(2024, 3, 11, 2, 0), at_seconds(2024, 3, 18, 2, 0)},
        {"Weekly", "Every day", "02:00", at(2024, 3, 13, 10, 0), at_seconds(2024, 3, 18, 2, 0)},
        {"Weekly", "Funday", "02:00", at(2024, 3, 13, 10, 0), at_seconds(2024, 3, 18, 2, 0)},
        {"Weekly", "sunday", "9 pm", at(2024, 3, 13, 10, 0), at_seconds(2024, 3, 17, 21, 0)},
        {"Weekly", "Wednesday", "11:00", at(2024, 3, 13, 10, 0), at_seconds(2024, 3, 13, 11, 0)},
        {"Weekly", "Wednesday", "09:00", at(2024, 3, 13, 10, 0), at_seconds(2024, 3, 20, 9, 0)},
        // Other names: today at the time, even when it has passed.
        {"Every hour", "", "02:00", at(2024, 3, 13, 10, 0), at_seconds(2024, 3, 13, 2, 0)},
        {"Manual only", "", "12:00", at(2024, 3, 13, 10, 0), at_seconds(2024, 3, 13, 12, 0)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(next_calendar_run(c.schedule, c.day, c.time, c.now), c.expected)
            << c.schedule << " " << c.day << " " << c.time << " at "
            << format_schedule_datetime(c.now);
    }
}

// Runs a test body with the process's time zone set, and puts the previous one back.
class BerlinTime : public test::BerlinTimeTest {
  protected:
    // Going through sys_days makes the arguments UTC, so each instant is unambiguous even where
    // the local clock skips or repeats an hour.
    static system_clock::time_point utc(int y, unsigned m, unsigned d, int hh, int mm) {
        return sys_days{year{y} / month{m} / day{d}} + hours{hh} + minutes{mm};
    }
};

TEST_F(BerlinTime, LocalTimeFollowsTheClockChanges) {
    // Winter time is UTC+1, summer time UTC+2; October's 02:30 happens twice.
    EXPECT_EQ(local_date_time(utc(2024, 3, 31, 0, 59)), at(2024, 3, 31, 1, 59));
    // One minute after the 01:59 above, the local clock reads 03:00; no instant maps to a time
    // from 02:00 to 02:59 on this date.
    EXPECT_EQ(local_date_time(utc(2024, 3, 31, 1, 0)), at(2024, 3, 31, 3, 0));
    EXPECT_EQ(local_date_time(utc(2024, 10, 27, 0, 30)), at(2024, 10, 27, 2, 30));
    // An hour after the previous instant, yet the same local value: a LocalDateTime can't tell the
    // two 02:30s apart.
    EXPECT_EQ(local_date_time(utc(2024, 10, 27, 1, 30)), at(2024, 10, 27, 2, 30));
    EXPECT_EQ(local_date_time(utc(2024, 10, 27, 1, 30) + milliseconds{250}),
              at(2024, 10, 27, 2, 30) + milliseconds{250});
}

// The next run is worked out on wall-clock values alone, so days between runs may last 23 or 25
// real hours. For example, 30 March 02:00 UTC is 03:00 local, past 02:00, so the run is on the
// 31st at 02:00, a time the clock skips that night.
TEST_F(BerlinTime, DailyRunKeepsItsWallClockTimeAcrossClockChanges) {
    struct DstCase {
        system_clock::time_point instant;
        const char* time;
        local_seconds expected;
    };
    const DstCase cases[] = {
        // March: the night of the change loses 02:00-03:00 but the run is still "02:00".
        {utc(2024, 3, 30, 2, 0), "02:00", at_seconds(2024, 3, 31, 2, 0)},
        {utc(2024, 3, 31, 1, 30), "02:00", at_seconds(2024, 4, 1, 2, 0)},
        {utc(2024, 3, 31, 1, 30), "04:00", at_seconds(2024, 3, 31, 4, 0)},
        // October: both 02:30s are after 02:00; the first is still before 03:00.
        {utc(2024, 10, 26, 12, 0), "02:00", at_seconds(2024, 10, 27, 2, 0)},
        {utc(2024, 10, 27, 0, 30), "02:00", at_seconds(2024, 10, 28, 2, 0)},
        {utc(2024, 10, 27, 1, 30), "02:00", at_seconds(2024, 10, 28, 2, 0)},
        {utc(2024, 10, 27, 0, 30), "03:00", at_seconds(2024, 10, 27, 3, 0)},
    };
    for (const auto& c : cases) {
        const auto now = local_date_time(c.instant);
        EXPECT_EQ(next_calendar_run("Daily", "", c.time, now), c.expected)
            << "now " << format_schedule_datetime(now) << ", time " << c.time;
    }
    // A week ahead across the March change: still Monday 02:00.
    EXPECT_EQ(
        next_calendar_run("Weekly", "Monday", "02:00", local_date_time(utc(2024, 3, 25, 2, 0))),
        at_seconds(2024, 4, 1, 2, 0));
}

TEST_F(BerlinTime, WithoutNowTheClockAndTheZoneAreRead) {
    // Read before the call, so the run must come after it however long the call takes.
    const std::time_t before_stamp = std::time(nullptr);
    const auto run = next_calendar_run("Daily", "", "02:00");
    const std::optional<std::tm> local = local_time(before_stamp);
    ASSERT_TRUE(local);
    const std::tm& parts = *local;
    const auto before =
        at(parts.tm_year + 1900, static_cast<unsigned>(parts.tm_mon + 1),
           static_cast<unsigned>(parts.tm_mday), parts.tm_hour, parts.tm_min, parts.tm_sec);
    // The run is 02:00 on today's or tomorrow's wall-clock date, and after the time read before.
    EXPECT_GT(run, before);
    // The extra minute covers time passing between the two clock reads. If 01:59:59 is read first
    // and the call sees 02:00:00, the run is tomorrow's, 24 hours and one second after the first
    // reading.
    EXPECT_LE(run - before, hours{24} + minutes{1});
    // Subtracting the start of the run's own day leaves its time of day.
    EXPECT_EQ(run - floor<days>(run), hours{2});

    const auto now = current_local_date_time();
    EXPECT_GE(now, before);
    // A wide bound, so that a slow machine passes but a result in the wrong zone, off by an hour
    // or more, does not.
    EXPECT_LT(now - before, minutes{5});
}

}  // namespace
}  // namespace vexmoor
