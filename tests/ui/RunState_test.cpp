// The owner of the run state and its guard, over a timer, a settings object and a recorded
// tray of their own: what a run leaves behind however it ends, and the schedule tick's claim.
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "model/Gvariables.h"
#include "platform/DateUtils.h"
#include "platform/ExtCtrls.h"
#include "tests/support/HeldClock.h"
#include "ui/RunState.h"

namespace {

// A day at 10:00, the start of the one daily session; a run from 9:50 to 10:05 spans it, so
// only the catch-up over the run's time can queue it.
const TDateTime kDay = EncodeDate(2026, 12, 16);
const TDateTime kRunStart = kDay + 590.0 / 1440;
const TDateTime kRunEnd = kDay + 605.0 / 1440;

struct Fixture {
    explicit Fixture(bool sessionEnabled) {
        settings.SessionProfile[0] = "Work";
        settings.SessionDay[0] = 7;
        settings.SessionTime[0] = 600;
        settings.SessionEnabled[0] = sessionEnabled;
        timer.SetInterval(5000);
        timer.SetEnabled(true);
        state.Attach(timer, settings);
    }
    ~Fixture() { timer.SetEnabled(false); }
    HeldClock clock{kRunStart};
    GlobalVariables settings;
    TTimer timer{nullptr};
    std::vector<int> added;
    int removed = 0;
    TRunState state{[this](int image) { added.push_back(image); }, [this] { ++removed; }};
};

}  // namespace

// Ended normally or by an exception, a run leaves nothing busy, the timer running as its kind
// says, the schedule replayed over the run's time when it had stopped it, and no running image.
TEST(RunState, AGuardPutsTheRunStateBackHoweverTheRunEnds) {
    const struct Case {
        const char* what;
        TRunKind kind;
        bool sessionEnabled;
        bool goesAhead;  // the schedule is stopped (a manual run that was not refused early)
        bool throws;
        bool timerAfter;
        int trayAfter;
    } cases[] = {
        {"manual run", TRunKind::Manual, true, true, false, true, TRAY_IDLE},
        {"manual run, no session enabled", TRunKind::Manual, false, true, false, false, TRAY_IDLE},
        {"manual run refused before it stopped the schedule", TRunKind::Manual, true, false, false, true, -1},
        {"manual run that throws", TRunKind::Manual, true, true, true, true, TRAY_PROBLEM},
        {"automatic run that throws", TRunKind::Automatic, false, true, true, true, TRAY_PROBLEM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f(c.sessionEnabled);
        const bool posted = c.kind == TRunKind::Automatic && f.state.ClaimForPostedRun();
        auto runs = [&] {
            TRunGuard run(f.state, c.kind);
            ASSERT_TRUE(run.Holds());
            EXPECT_TRUE(f.state.BusyFlag());
            if (c.goesAhead) run.StopSchedule();
            EXPECT_EQ(!c.goesAhead && !posted, f.timer.Enabled());
            if (c.goesAhead) run.ShowTray(TRAY_RUNNING);
            HeldClock::Time() = kRunEnd;
            if (c.throws) throw std::runtime_error("forced failure");
            if (c.goesAhead) run.ShowTray(TRAY_IDLE);
        };
        if (c.throws)
            EXPECT_THROW(runs(), std::runtime_error);
        else
            runs();
        EXPECT_FALSE(f.state.BusyFlag());
        EXPECT_EQ(c.timerAfter, f.timer.Enabled());
        if (c.trayAfter < 0) {
            EXPECT_TRUE(f.added.empty());
        } else {
            ASSERT_FALSE(f.added.empty());
            EXPECT_EQ(c.trayAfter, f.added.back());
            EXPECT_EQ(c.trayAfter, f.state.TrayImage());
            EXPECT_EQ(static_cast<int>(f.added.size()), f.removed) << "each change deletes the icon first";
        }
        const bool replayed = c.goesAhead && c.sessionEnabled;
        EXPECT_EQ(replayed ? 1 : 0, f.settings.DueQueue->Count()) << "the session that fell due during the run";
    }
}

// The tick's claim keeps every other run out until the run message's handler takes it over; a
// second run message, or one that comes while a manual run is active, holds nothing and leaves
// the active run as it was.
TEST(RunState, TheTicksClaimGoesToTheRunMessageOnly) {
    Fixture f(true);
    ASSERT_TRUE(f.state.ClaimForPostedRun());
    EXPECT_TRUE(f.state.BusyFlag());
    EXPECT_FALSE(f.timer.Enabled());
    EXPECT_FALSE(f.state.ClaimForPostedRun()) << "one claim at a time";
    EXPECT_FALSE(TRunGuard(f.state, TRunKind::Manual).Holds()) << "a manual run waits";
    EXPECT_TRUE(f.state.BusyFlag());
    {
        TRunGuard run(f.state, TRunKind::Automatic);
        EXPECT_TRUE(run.Holds());
        EXPECT_FALSE(TRunGuard(f.state, TRunKind::Automatic).Holds()) << "a second run message";
        EXPECT_TRUE(f.state.BusyFlag());
        EXPECT_FALSE(f.timer.Enabled());
    }
    EXPECT_FALSE(f.state.BusyFlag());
    EXPECT_TRUE(f.timer.Enabled());

    {
        TRunGuard manual(f.state, TRunKind::Manual);
        manual.StopSchedule();
        EXPECT_FALSE(TRunGuard(f.state, TRunKind::Automatic).Holds()) << "a stray run message";
        f.state.DropPostedClaim();  // there is none to drop
        EXPECT_TRUE(f.state.BusyFlag());
        EXPECT_FALSE(f.timer.Enabled());
    }
    EXPECT_FALSE(f.state.BusyFlag());

    // A run message that was never handled gives its claim back.
    ASSERT_TRUE(f.state.ClaimForPostedRun());
    f.state.DropPostedClaim();
    EXPECT_FALSE(f.state.BusyFlag());
    EXPECT_TRUE(f.timer.Enabled());
    EXPECT_FALSE(TRunGuard(f.state, TRunKind::Automatic).Holds()) << "the dropped claim is gone";
    EXPECT_TRUE(f.added.empty()) << "none of this changes the tray";
}

// Once the program ends nothing runs any more: the timer stops, a posted claim is dropped, no
// run is let in, the icon taken away at the end is not put back by a run that unwinds, and a run
// that ends then replays nothing and starts no timer. A close asked during a run is told when
// the run has ended.
TEST(RunState, NothingRunsOnceTheProgramEnds) {
    Fixture f(true);
    int ended = 0;
    f.state.OnRunEnded = [&] { ++ended; };
    {
        TRunGuard run(f.state, TRunKind::Manual);
        ASSERT_TRUE(run.Holds());
        run.StopSchedule();
        run.ShowTray(TRAY_RUNNING);
        HeldClock::Time() = kRunEnd;
        f.state.EndProgram();
        f.state.RemoveTray();
        run.ShowTray(TRAY_IDLE);
        EXPECT_EQ(0, ended);
    }
    EXPECT_EQ(1, ended) << "told once the flag is clear";
    EXPECT_FALSE(f.state.BusyFlag());
    EXPECT_FALSE(f.timer.Enabled()) << "the run's end starts no timer";
    EXPECT_EQ(0, f.settings.DueQueue->Count()) << "and replays no schedule";
    EXPECT_EQ(std::vector<int>{TRAY_RUNNING}, f.added) << "the icon stays away";
    EXPECT_EQ(TRAY_IDLE, f.state.TrayImage());
    f.state.AddTray();  // the shell restarted meanwhile
    EXPECT_EQ(std::vector<int>{TRAY_RUNNING}, f.added);

    EXPECT_FALSE(f.state.ClaimForPostedRun());
    EXPECT_FALSE(TRunGuard(f.state, TRunKind::Manual).Holds());
    f.state.FollowSchedule();
    EXPECT_FALSE(f.timer.Enabled());
}

TEST(RunState, TheEndDropsAClaimAlreadyPosted) {
    Fixture f(true);
    ASSERT_TRUE(f.state.ClaimForPostedRun());
    f.state.EndProgram();
    EXPECT_FALSE(f.state.BusyFlag());
    EXPECT_FALSE(TRunGuard(f.state, TRunKind::Automatic).Holds()) << "the run message finds no claim";
    EXPECT_FALSE(f.timer.Enabled());
}
