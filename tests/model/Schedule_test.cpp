#include <gtest/gtest.h>

#include <vector>

#include "model/Gvariables.h"
#include "model/Miscunit.h"
#include "tests/support/HeldClock.h"
#include "tests/support/ProgramLog.h"
#include "tests/support/ScratchRegistry.h"
#include "tests/support/TempDir.h"

namespace {

// 1 January 2024 was a Monday.
TDateTime Monday(int h, int m, int s, int ms = 0) { return EncodeDate(2024, 1, 1) + EncodeTime(h, m, s, ms); }
TDateTime Day(int offset, int h, int m, int s) { return Monday(h, m, s) + offset; }

constexpr int Sun = 0, Mon = 1, Tue = 2, Every = 7;

struct Session {
    String Profile;
    int Day;
    int Time;  // minutes after midnight
    bool Enabled;
    TDateTime LastRun;
};

void Load(GlobalVariables& g, const std::vector<Session>& sessions) {
    for (int i = 0; i < GlobalVariables::SessionCount; ++i) {
        g.SessionEnabled[i] = false;
        g.SessionProfile[i] = "";
        g.SessionLastRun[i] = 0;
    }
    for (size_t i = 0; i < sessions.size(); ++i) {
        g.SessionProfile[i] = sessions[i].Profile;
        g.SessionDay[i] = sessions[i].Day;
        g.SessionTime[i] = sessions[i].Time;
        g.SessionEnabled[i] = sessions[i].Enabled;
        g.SessionLastRun[i] = sessions[i].LastRun;
    }
}

std::vector<String> Queue(const GlobalVariables& g) {
    std::vector<String> v;
    for (int i = 0; i < g.DueQueue->Count(); ++i) v.push_back((*g.DueQueue)[i]);
    return v;
}

const int At2100 = 21 * 60;
const int At0830 = 8 * 60 + 30;

}  // namespace

TEST(Schedule, DueCheckTable) {
    struct Case {
        const char* Label;
        std::vector<Session> Sessions;
        std::vector<String> Queued;  // already waiting before the check
        TDateTime T;
        std::vector<String> Due;
        std::vector<bool> LastRunIsT;  // per session: last run became T (else unchanged)
    } cases[] = {
        {"every day, one second into the window", {{"p", Every, At2100, true, 0}}, {}, Monday(21, 0, 1), {"p"}, {true}},
        {"every day, last second of the window", {{"p", Every, At2100, true, 0}}, {}, Monday(21, 2, 59), {"p"}, {true}},
        {"start itself is excluded", {{"p", Every, At2100, true, 0}}, {}, Monday(21, 0, 0), {}, {false}},
        {"before the window", {{"p", Every, At2100, true, 0}}, {}, Monday(20, 59, 59), {}, {false}},
        {"after the window", {{"p", Every, At2100, true, 0}}, {}, Monday(21, 3, 1), {}, {false}},
        {"every day, ran earlier this evening", {{"p", Every, At2100, true, Monday(21, 0, 5)}}, {}, Monday(21, 1, 0),
         {}, {false}},
        {"every day, ran yesterday evening", {{"p", Every, At2100, true, Day(-1, 21, 0, 5)}}, {}, Monday(21, 0, 4),
         {"p"}, {true}},
        {"every day, gap 0.49", {{"p", Every, At2100, true, Monday(21, 1, 0) - 0.49}}, {}, Monday(21, 1, 0), {},
         {false}},
        {"every day, gap 0.51", {{"p", Every, At2100, true, Monday(21, 1, 0) - 0.51}}, {}, Monday(21, 1, 0), {"p"},
         {true}},
        {"weekday, ran last Monday a second later", {{"w", Mon, At0830, true, Day(-7, 8, 30, 4)}}, {},
         Monday(8, 30, 3), {"w"}, {true}},
        {"weekday on another day", {{"w", Mon, At0830, true, 0}}, {}, Day(-1, 8, 30, 3), {}, {false}},
        {"Sunday session on Sunday", {{"w", Sun, At0830, true, 0}}, {}, Day(-1, 8, 30, 3), {"w"}, {true}},
        {"weekday, gap 5.8 days", {{"w", Mon, At0830, true, Monday(8, 31, 0) - 5.8}}, {}, Monday(8, 31, 0), {},
         {false}},
        {"weekday, gap 6 days", {{"w", Mon, At0830, true, Monday(8, 31, 0) - 6.0}}, {}, Monday(8, 31, 0), {"w"},
         {true}},
        {"weekday, gap 0.6 days is not enough", {{"w", Mon, At0830, true, Monday(8, 31, 0) - 0.6}}, {},
         Monday(8, 31, 0), {}, {false}},
        {"disabled", {{"p", Every, At2100, false, 0}}, {}, Monday(21, 1, 0), {}, {false}},
        {"Tuesday session on Monday", {{"t", Tue, At2100, true, 0}}, {}, Monday(21, 1, 0), {}, {false}},
        {"midnight session just after midnight", {{"n", Every, 0, true, 0}}, {}, Day(1, 0, 1, 0), {"n"}, {true}},
        {"last run in the future after the clock went back", {{"p", Every, At2100, true, Monday(22, 0, 0)}}, {},
         Monday(21, 1, 0), {}, {false}},
        {"two sessions, one profile: the first wins",
         {{"work", Every, At2100, true, 0}, {"WORK", Every, At2100, true, 0}},
         {},
         Monday(21, 1, 0),
         {"work"},
         {true, false}},
        {"a waiting name keeps the session unchanged", {{"work", Every, At2100, true, 0}}, {"Work"}, Monday(21, 1, 0),
         {"Work"}, {false}},
        {"the due list is sorted ignoring case",
         {{"work", Every, At2100, true, 0}, {"Archive", Mon, At2100, true, 0}, {"beta", Every, At2100 + 1, true, 0}},
         {},
         Monday(21, 1, 30),
         {"Archive", "beta", "work"},
         {true, true, true}},
        {"a session without profile name is queued as it is", {{"", Every, At2100, true, 0}}, {}, Monday(21, 1, 0),
         {""}, {true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Label);
        GlobalVariables g;
        Load(g, c.Sessions);
        for (const String& q : c.Queued) g.DueQueue->Add(q);
        g.CheckDueAt(c.T);
        EXPECT_EQ(Queue(g), c.Due);
        for (size_t i = 0; i < c.Sessions.size(); ++i)
            EXPECT_EQ(g.SessionLastRun[i], c.LastRunIsT[i] ? c.T : c.Sessions[i].LastRun) << "session " << i;
    }
}

// The timer's view: queued once per evening, again the next day, and a
// profile refused as a duplicate runs again from its second session.
TEST(Schedule, RepeatedChecksThroughTheWindow) {
    GlobalVariables g;
    Load(g, {{"p", Every, At2100, true, 0}, {"p", Every, At2100, true, 0}});
    std::vector<TDateTime> queuedAt;
    for (TDateTime t = Monday(20, 59, 0); t < Monday(21, 4, 0); t += 5.0 / SecsPerDay) {
        g.CheckDueAt(t);
        if (g.DueQueue->Count() > 0) {
            queuedAt.push_back(t);
            g.DueQueue->Delete(0);  // the runner takes it
        }
    }
    // First session at the first check inside the window, the second one at
    // the next check (it was a duplicate while the name waited), then never.
    ASSERT_EQ(queuedAt.size(), 2u);
    EXPECT_GT(queuedAt[0], Monday(21, 0, 0));
    EXPECT_LE(queuedAt[0], Monday(21, 0, 5));
    EXPECT_NEAR(queuedAt[1] - queuedAt[0], 5.0 / SecsPerDay, 1e-9);
    EXPECT_EQ(g.SessionLastRun[0], queuedAt[0]);
    EXPECT_EQ(g.SessionLastRun[1], queuedAt[1]);
    g.CheckDueAt(Day(1, 21, 0, 4));
    EXPECT_EQ(Queue(g), (std::vector<String>{"p"}));
}

// A session counts as run only once its profile's run took place: when the program ends first
// (or ends the run), the session gets back its last run; a row the user changed meanwhile, and
// one whose name did run, keep theirs.
TEST(Schedule, ASessionThatNeverRanDoesNotCountAsRun) {
    const TDateTime before = Day(-1, 21, 0, 30);
    GlobalVariables g;
    Load(g, {{"Work", Every, At2100, true, before},
             {"Home", Every, At2100, true, before},
             {"Photos", Every, At2100, true, before},
             {"work", Mon, At2100, true, 0}});
    const TDateTime t = Monday(21, 1, 0);
    g.CheckDueAt(t);
    ASSERT_EQ(Queue(g), (std::vector<String>{"Home", "Photos", "Work"}));
    g.SessionRan("Home");
    g.SessionLastRun[2] = 0;  // "Photos" changed on the schedule page meanwhile
    g.ForgetDueSessions();
    EXPECT_EQ(Queue(g), std::vector<String>{}) << "nothing due is left to run";
    EXPECT_EQ(g.SessionLastRun[0], before) << "queued, never run";
    EXPECT_EQ(g.SessionLastRun[1], t) << "its run took place";
    EXPECT_EQ(g.SessionLastRun[2], 0) << "the page's change stays";
    EXPECT_EQ(g.SessionLastRun[3], 0) << "a duplicate of a queued name was never marked";
    g.ForgetDueSessions();
    EXPECT_EQ(g.SessionLastRun[1], t) << "forgotten once";
}

TEST(Schedule, CheckDueNowAndResetUseTheCorrectedClock) {
    GlobalVariables g;
    Load(g, {{"p", Every, At2100, true, 0}});
    {
        HeldClock clock(EncodeDate(1924, 1, 1) + EncodeTime(21, 1, 0, 250));
        EXPECT_TRUE(g.CheckDueNow());
        EXPECT_EQ(g.SessionLastRun[0], EncodeDate(2024, 1, 1) + EncodeTime(21, 1, 0, 0));
        g.ResetCheckClock();
        EXPECT_EQ(g.LastCheck, EncodeDate(2024, 1, 1) + EncodeTime(21, 1, 0, 0));
    }
    GlobalVariables idle;
    HeldClock clock(Monday(12, 0, 0));
    EXPECT_FALSE(idle.CheckDueNow());
    EXPECT_FALSE(idle.AnySessionEnabled());
    idle.SessionEnabled[6] = true;
    EXPECT_TRUE(idle.AnySessionEnabled());
}

TEST(Schedule, CatchUpAcrossMidnight) {
    GlobalVariables g;
    Load(g, {{"daily", Every, 23 * 60 + 59, true, 0}, {"tue", Tue, 1, true, 0}, {"mon", Mon, 23 * 60 + 59, true, 0}});
    HeldClock clock(Monday(23, 58, 0));
    g.ResetCheckClock();
    HeldClock::Time() = Day(1, 0, 5, 0);  // the run ended on Tuesday
    g.CatchUpSchedule();
    EXPECT_EQ(Queue(g), (std::vector<String>{"daily", "mon", "tue"}));
    // Each queued at the first 2-second step inside its window, judged on that step's own day.
    const TDateTime twoSeconds = 2.0 / SecsPerDay;
    for (int i : {0, 2}) {
        EXPECT_GT(g.SessionLastRun[i], Monday(23, 59, 0)) << i;
        EXPECT_LE(g.SessionLastRun[i], Monday(23, 59, 0) + twoSeconds + 1e-9) << i;
    }
    EXPECT_GT(g.SessionLastRun[1], Day(1, 0, 1, 0));
    EXPECT_LE(g.SessionLastRun[1], Day(1, 0, 1, 0) + twoSeconds + 1e-9);
    // The clock stays at the last step, not at now.
    EXPECT_LE(g.LastCheck, HeldClock::Time());
    EXPECT_GT(g.LastCheck, HeldClock::Time() - twoSeconds - 1e-9);
}

TEST(Schedule, CatchUpIsBoundedToOneDay) {
    const String skipped = "Schedule: the check from ";
    struct Case {
        const char* Label;
        double Behind;  // days since the last check
        bool Skips;
    } cases[] = {
        {"just under a day is replayed", 1.0 - 10.0 / SecsPerDay, false},
        {"three days jump", 3.0, true},
        {"a clock ten years ahead jumps", 3650.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Label);
        GlobalVariables g;
        // Due 1 hour after the old check and again just before now.
        const TDateTime now = Day(10, 12, 0, 0);
        const TDateTime last = now - c.Behind;
        int dueEarly = 0, dueLate = 0;
        {
            int y, mo, d, h, mi, s, ms;
            DecodeDate(last, y, mo, d);
            DecodeTime(last + 1.0 / 24, h, mi, s, ms);
            dueEarly = h * 60 + mi;
            DecodeTime(now - 1.0 / 1440, h, mi, s, ms);
            dueLate = h * 60 + mi;
        }
        Load(g, {{"early", Every, dueEarly, true, 0}, {"late", Every, dueLate, true, 0}});
        HeldClock clock(last);
        g.ResetCheckClock();
        HeldClock::Time() = now;
        const int before = CountInLog(skipped);
        g.CatchUpSchedule();
        EXPECT_EQ(CountInLog(skipped), before + (c.Skips ? 1 : 0));
        // The first day after the old check is replayed either way, and the
        // final check at now still sees the session due just before it.
        std::vector<String> expected = {"early", "late"};
        EXPECT_EQ(Queue(g), expected);
        if (c.Skips) {
            EXPECT_EQ(g.LastCheck, now);
            EXPECT_LT(g.SessionLastRun[0], last + 1.0 + 1e-6);
        }
    }
}

// A last run as the registry holds it, read at a program start, then the five-second timer
// through the session's window (the runner taking each name it queues). A last run more than a
// day ahead is a clock's mistake: the session runs at its minute, the log says so once, and the
// value stored afterwards is that run. A clock set back by an hour is no such mistake.
TEST(Schedule, AStoredLastRunAheadOfTheClockCountsAsNeverRun) {
    const TDateTime now = Monday(10, 1, 0);   // the load; session 0 every day at 10:00
    const TDateTime firstTick = Monday(10, 0, 2);
    struct Case {
        const char* Label;
        String Stored;        // dLastABU0
        double ClockMoved;    // days the clock is set back after the load
        bool Runs;            // queued at the window's first tick
        const char* Logged;   // the stored date as the one log line names it, "" for none
    } cases[] = {
        {"yesterday", FloatToStr(now - 1), 0, true, ""},
        {"an hour ahead: ran today", FloatToStr(now + 1.0 / 24), 0, false, ""},
        {"30 days ahead", FloatToStr(now + 30), 0, true, "2024-01-31 10:01:00"},
        {"a year ahead", FloatToStr(now + 365), 0, true, "2024-12-31 10:01:00"},
        {"1E300", "1E300", 0, true, "1E+300"},
        {"never", "0", 0, true, ""},
        {"ran an hour ago, then the clock went back 30 days", FloatToStr(Monday(9, 0, 0)), -30, true,
         "2024-01-01 09:00:00"},
    };
    const String ahead = "taken as never run";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Label);
        ScratchRegistry area("LastRunAhead");
        area.WriteText("AutoVars", "ABSProfile0", "p");
        area.WriteText("AutoVars", "ABSDay0", "7");
        area.WriteText("AutoVars", "ABSTime0", "600");
        area.WriteText("AutoVars", "ABSEnabled0", "1");
        area.WriteText("AutoVars", "dLastABU0", c.Stored);
        TempDir folder;
        GlobalVariables g;
        g.ProductName = "QuorvelTests";
        g.VersionKey = area.Leaf();
        g.ProgramFolder = ExcludeTrailingBackslash(folder.Path());
        const int logged = CountInLog(ahead);
        const String line = String("automatic session 1 (profile \"p\"), ") + c.Logged + ", lies more than a day";
        const int namedBefore = CountInLog(line);
        HeldClock clock(now);
        g.ReadSettings();

        const TDateTime from = Monday(9, 59, 2) + c.ClockMoved;   // ticks off the minute
        std::vector<TDateTime> runs;
        for (int tick = 0; tick < 60; ++tick) {
            HeldClock::Time() = from + tick * 5.0 / SecsPerDay;
            if (g.CheckDueNow()) {
                runs.push_back(HeldClock::Time());
                g.DueQueue->Delete(0);
            }
        }
        const std::vector<TDateTime> expected =
            c.Runs ? std::vector<TDateTime>{firstTick + c.ClockMoved} : std::vector<TDateTime>{};
        EXPECT_EQ(runs.size(), expected.size());
        if (c.Runs && !runs.empty()) {
            EXPECT_NEAR(runs[0], expected[0], 1e-9);
        }

        const bool saysSo = *c.Logged != 0;
        EXPECT_EQ(CountInLog(ahead), logged + (saysSo ? 1 : 0));
        if (saysSo) {
            EXPECT_EQ(CountInLog(line), namedBefore + 1);
        }

        g.WriteSettings();
        double stored = -1;
        ASSERT_TRUE(TryStrToFloat(area.Read("AutoVars", "dLastABU0").Text(), stored));
        if (c.Runs && !runs.empty()) {
            EXPECT_NEAR(stored, expected[0], 1e-9) << "the run is what is stored";
        } else {
            double was = 0;
            ASSERT_TRUE(TryStrToFloat(c.Stored, was));
            EXPECT_EQ(stored, was);
        }
    }
}

TEST(Schedule, CorrectedNowMovesOldYearsOneCenturyOn) {
    struct Case {
        TDateTime Clock;
        TDateTime Expected;
    } cases[] = {
        {EncodeDate(1905, 3, 14) + EncodeTime(10, 20, 30, 500), EncodeDate(2005, 3, 14) + EncodeTime(10, 20, 30, 0)},
        {EncodeDate(1903, 1, 1) + EncodeTime(0, 0, 0, 1), EncodeDate(2003, 1, 1)},
        {EncodeDate(1979, 12, 31) + EncodeTime(23, 59, 59, 999), EncodeDate(2079, 12, 31) + EncodeTime(23, 59, 59, 0)},
        {EncodeDate(1980, 1, 1) + EncodeTime(0, 0, 0, 500), EncodeDate(1980, 1, 1) + EncodeTime(0, 0, 0, 500)},
        {EncodeDate(2024, 6, 1) + EncodeTime(12, 34, 56, 789), EncodeDate(2024, 6, 1) + EncodeTime(12, 34, 56, 789)},
        {EncodeDate(1904, 2, 29) + EncodeTime(1, 2, 3, 4), EncodeDate(2004, 2, 29) + EncodeTime(1, 2, 3, 0)},
        {0.25, EncodeDate(1999, 12, 30) + EncodeTime(6, 0, 0, 0)},
    };
    for (const Case& c : cases) {
        HeldClock clock(c.Clock);
        EXPECT_DOUBLE_EQ(CorrectedNow(), c.Expected) << FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", c.Clock);
    }
    SetClock(nullptr);
    const TDateTime real = CorrectedNow();
    EXPECT_NEAR(real, Now(), 1.0 / SecsPerDay);
}
