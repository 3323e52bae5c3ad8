// The automatic-session due check and the program's clock.
#include <cmath>

#include "model/Gvariables.h"
#include "model/Miscunit.h"

namespace {

constexpr double MinutesPerDay = 1440.0;
constexpr double SecondsPerDay = 86400.0;
// A session is due more than 0 and less than 3 minutes after its start.
constexpr double DueWindow = 3.0 / MinutesPerDay;
constexpr double EveryDayGap = 0.5;
constexpr double WeekdayGap = 5.9;
constexpr double ReplayStep = 2.0 / SecondsPerDay;
// At most one day of replay steps, so a clock jump cannot hang the GUI thread.
constexpr int32_t MaxReplaySteps = 43200;

// 0 Sunday to 6 Saturday; day 0 (30 December 1899) was a Saturday.
int32_t WeekdayOf(TDateTime t) {
    int64_t day = static_cast<int64_t>(std::floor(t));
    int64_t w = (day + 6) % 7;
    return static_cast<int32_t>(w < 0 ? w + 7 : w);
}

}  // namespace

TDateTime CorrectClock(TDateTime Raw) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
    DecodeDate(Raw, year, month, day);
    if (year >= 1980) return Raw;
    DecodeTime(Raw, hour, minute, second, msec);
    TDateTime date = 0;
    // 29 February of a leap year whose century later is no leap year has no
    // counterpart; such a clock is left as it is.
    if (!TryEncodeDate(year + 100, month, day, date)) return Raw;
    return date + EncodeTime(hour, minute, second, 0);
}

TDateTime CorrectedNow() { return CorrectClock(Now()); }

String GlobalVariables::LastRunAheadText(int32_t i) const {
    // Only a date the calendar holds (years 1 to 9999) can be written as one.
    const TDateTime v = SessionLastRun[i];
    const String when = (v > -693594.0 && v < 2958466.0) ? FormatDateTime("yyyy-mm-dd hh:nn:ss", v) : FloatToStr(v);
    return "the last run of automatic session " + std::to_string(i + 1) + " (profile \"" + SessionProfile[i] +
           "\"), " + when + ", lies more than a day ahead of the clock; taken as never run";
}

bool GlobalVariables::AnySessionEnabled() const {
    for (int32_t i = 0; i < SessionCount; ++i)
        if (SessionEnabled[i]) return true;
    return false;
}

void GlobalVariables::CheckDueAt(TDateTime t) {
    const int32_t w = WeekdayOf(t);
    const double midnight = std::floor(t);
    for (int32_t i = 0; i < SessionCount; ++i) {
        if (!SessionEnabled[i]) continue;
        // Stored as never run, so the log says it once, not at every check.
        if (IsLastRunAhead(SessionLastRun[i], t)) {
            WriteLogLine("Schedule: " + LastRunAheadText(i) + ".");
            SessionLastRun[i] = 0;
        }
        if (SessionDay[i] != w && SessionDay[i] != EveryDay) continue;
        const TDateTime start = midnight + (SessionTime[i] * 60000.0) / 86400000.0;
        const double d = t - start;
        if (!(d > 0 && d < DueWindow)) continue;
        const double gap = t - SessionLastRun[i];
        if (!(gap > (SessionDay[i] == EveryDay ? EveryDayGap : WeekdayGap))) continue;
        // A name already waiting stays queued once, and this session keeps its
        // last run so it is examined again later in its window.
        int32_t at = 0;
        if (DueQueue->Find(SessionProfile[i], at)) continue;
        DueQueue->Add(SessionProfile[i]);
        FDueMark[i] = {true, t, SessionLastRun[i]};
        SessionLastRun[i] = t;
    }
}

void GlobalVariables::SessionRan(const String& Name) {
    for (int32_t i = 0; i < SessionCount; ++i)
        if (FDueMark[i].Pending && SameText(SessionProfile[i], Name)) FDueMark[i].Pending = false;
}

void GlobalVariables::ForgetDueSessions() {
    DueQueue->Clear();
    for (int32_t i = 0; i < SessionCount; ++i) {
        TDueMark& mark = FDueMark[i];
        // A row changed since (the schedule page resets its last run) keeps what it has now.
        if (mark.Pending && SessionLastRun[i] == mark.DueAt) SessionLastRun[i] = mark.LastRunBefore;
        mark.Pending = false;
    }
}

bool GlobalVariables::CheckDueNow() {
    CheckDueAt(CorrectedNow());
    return DueQueue->Count() > 0;
}

void GlobalVariables::ResetCheckClock() { LastCheck = CorrectedNow(); }

void GlobalVariables::CatchUpSchedule() {
    const TDateTime now = CorrectedNow();
    int32_t steps = 0;
    while (now > LastCheck + ReplayStep) {
        if (steps == MaxReplaySteps) {
            WriteLogLine("Schedule: the check from " + FormatDateTime("yyyy-mm-dd hh:nn:ss", LastCheck) + " to " +
                         FormatDateTime("yyyy-mm-dd hh:nn:ss", now) + " was skipped");
            LastCheck = now;
            break;
        }
        LastCheck = LastCheck + ReplayStep;
        CheckDueAt(LastCheck);
        ++steps;
    }
    CheckDueAt(now);
}
