// The schedule page: seven automatic sessions (profile, day, start time, enabled), and the
// five-second timer that asks whether one has fallen due.
#include <windows.h>

#include "model/Gvariables.h"
#include "model/Miscunit.h"
#include "platform/FixedLabel.h"
#include "ui/MainForm.h"

namespace {
// Indexes 0 to 6 are the weekdays from Sunday and index 7 is Daily; a day box's item index is what
// SessionDay stores.
const char* const kDays[8] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Daily"};
constexpr int kLastMinute = 1439;     // a typed start time may be any minute of the day
constexpr int kLastUpDownStep = 1435;  // the arrows move in five-minute steps
constexpr int kRowTop = 56, kRowStep = 24;
}  // namespace

// Gives twelve-hour text for minutes after midnight. For 780, m is 0 and h is 13, lowered to 1,
// and 780 is above 719, so the result is "1:00 PM". For 750, h is 12 and is kept because it is not
// above 12, giving "12:30 PM".
String TForm1::MinutesToTimeText(int minutes) {
    const int m = minutes % 60;
    int h = (minutes - m) / 60;
    if (h > 12) h -= 12;
    return IntToStr(h) + (m < 10 ? ":0" : ":") + IntToStr(m) + (minutes > 719 ? " PM" : " AM");
}

void TForm1::BuildSchedulePage() {
    TTabSheet* page = AutoSchedulePage;
    const struct {
        int left, width;
        const char* text;
    } headings[] = {{8, 108, "Backup Number"}, {120, 186, "Profile for Backup"}, {316, 110, "Day"},
                    {436, 160, "Time"}, {610, 70, "Enabled"}};
    for (const auto& h : headings)
        MakeFixedLabel(page, h.left, kRowTop - 18, h.width, 16, h.text)->SetFontStyle(fsBold);
    for (int i = 0; i < GlobalVariables::SessionCount; ++i) {
        // Rows are 24 pixels apart from y 56, so the seventh session (i 6) sits at 200, with the
        // bold headings 18 above the first row.
        const int y = kRowTop + kRowStep * i;
        MakeFixedLabel(page, 50, y + 3, 30, 16, IntToStr(i + 1));
        ABSProfile[i] = Make<TComboBox>(page, 120, y, 186, 21);
        ABSDayBox[i] = Make<TComboBox>(page, 316, y, 110, 21);
        for (const char* d : kDays) ABSDayBox[i]->Add(d);
        TimeNumber[i] = Make<TEdit>(page, 436, y, 56, 21);
        UpDown[i] = new TUpDown(page);
        UpDown[i]->SetAssociate(TimeNumber[i]);
        // The arrows sit beside the number, not over it.
        TimeNumber[i]->SetBounds(436, y, 56, 21);
        UpDown[i]->SetBounds(492, y, 17, 21);
        UpDown[i]->SetRange(0, kLastUpDownStep);
        UpDown[i]->SetIncrement(5);
        // With wrap on, stepping up from 1435 returns to 0; 1435 is the last five-minute step
        // short of the day's 1440 minutes.
        UpDown[i]->SetWrap(true);
        TimeString[i] = Make<TEdit>(page, 516, y, 80, 21);
        TimeString[i]->SetReadOnly(true);
        ABSEnabled[i] = Make<TCheckBox>(page, 630, y + 2, 20, 18, "");

        // Shared by every control of the row except the time text, which has its own handler so
        // that filling the page from code does not start edit mode.
        auto edited = [this](TObject*) {
            SetScheduleEditMode(true);
            LockNavigation();
        };
        ABSProfile[i]->OnChange = edited;
        ABSDayBox[i]->OnChange = edited;
        ABSEnabled[i]->OnClick = edited;
        UpDown[i]->OnChanging = [edited](TObject* s, bool&) { edited(s); };
        TimeNumber[i]->OnChange = [this, i](TObject*) { TimeNumberChange(i); };
    }
    AutoSchedOKButton->OnClick = Bind(this, &TForm1::AutoSchedOKButtonClick);
    AutoSchedCancelButton->OnClick = Bind(this, &TForm1::AutoSchedCancelButtonClick);
    AddPageShow(AutoSchedulePage, Bind(this, &TForm1::AutoSchedulePageShow));
    AutoBUTimer->OnTimer = Bind(this, &TForm1::AutoBUTimerTimer);
}

void TForm1::TimeNumberChange(int i) {
    int32_t minutes = 0;
    TimeString[i]->SetText(TryStrToInt(TimeNumber[i]->Text(), minutes) ? MinutesToTimeText(minutes) : String());
    // Typing a time is a change like any other; filling the page from code switches the edit
    // state off again afterwards.
    if (TimeNumber[i]->Focused()) {
        SetScheduleEditMode(true);
        LockNavigation();
    }
}

void TForm1::FillScheduleProfiles() {
    FSettings->ScanProfiles();
    // Every box is cleared first so that a second call does not list the profiles twice, and all
    // seven boxes get the same list in the same order.
    for (TComboBox* box : ABSProfile) box->Clear();
    for (int32_t n = 0; n < FSettings->Profiles->Count(); ++n)
        for (TComboBox* box : ABSProfile) box->Add((*FSettings->Profiles)[n]);
}

void TForm1::ScheduleToPage() {
    for (int i = 0; i < GlobalVariables::SessionCount; ++i) {
        ABSProfile[i]->SetItemIndex(FSettings->SessionProfileIndex[i]);
        ABSDayBox[i]->SetItemIndex(FSettings->SessionDay[i]);
        TimeNumber[i]->SetText(IntToStr(FSettings->SessionTime[i]));
        ABSEnabled[i]->SetChecked(FSettings->SessionEnabled[i]);
    }
}

void TForm1::PageToSchedule() {
    for (int i = 0; i < GlobalVariables::SessionCount; ++i) {
        // The profile is stored by name; a row with no selection stores an empty name.
        FSettings->SessionProfile[i] = ABSProfile[i]->ItemIndex() >= 0 ? ABSProfile[i]->Item(ABSProfile[i]->ItemIndex()) : String();
        FSettings->SessionDay[i] = ABSDayBox[i]->ItemIndex();
        // StrToInt needs a number here; its only caller, the OK handler, has run
        // ScheduleTimesValid first.
        FSettings->SessionTime[i] = StrToInt(TimeNumber[i]->Text());
        FSettings->SessionEnabled[i] = ABSEnabled[i]->Checked();
    }
}

void TForm1::AutoSchedulePageShow(TObject*) {
    // The profile list is rescanned before the page is filled; Cancel reuses the list the boxes
    // already hold.
    FillScheduleProfiles();
    FSettings->ResolveSessionProfiles();
    ScheduleToPage();
    UnlockNavigation();
    SetScheduleEditMode(false);
}

void TForm1::AutoSchedCancelButtonClick(TObject*) {
    FSettings->ResolveSessionProfiles();
    ScheduleToPage();
    SetScheduleEditMode(false);
    UnlockNavigation();
}

// A time that is not a whole minute of the day is refused before anything is stored.
bool TForm1::ScheduleTimesValid() {
    for (int i = 0; i < GlobalVariables::SessionCount; ++i) {
        int32_t minutes = -1;
        // Example: "1440" parses but is above 1439 and is refused. The first bad row gets the
        // message and the focus, and later rows are not checked.
        if (!TryStrToInt(TimeNumber[i]->Text(), minutes) || minutes < 0 || minutes > kLastMinute) {
            SettingsMessage("Invalid time for backup number " + IntToStr(i + 1) +
                            "!  Please enter the minutes after midnight, from 0 to 1439.");
            TimeNumber[i]->SetFocus();
            return false;
        }
    }
    return true;
}

void TForm1::AutoSchedOKButtonClick(TObject*) {
    if (!ScheduleTimesValid()) return;
    for (int i = 0; i < GlobalVariables::SessionCount; ++i) {
        const String profile = ABSProfile[i]->ItemIndex() >= 0 ? ABSProfile[i]->Item(ABSProfile[i]->ItemIndex()) : String();
        // SessionLastRun is reset to 0 for a session whose profile, day or time changed, while a
        // change of the enabled box alone keeps it. The time is compared as text, so "060" against
        // a stored 60 counts as a change.
        if (profile != FSettings->SessionProfile[i] || ABSDayBox[i]->ItemIndex() != FSettings->SessionDay[i] ||
            TimeNumber[i]->Text() != IntToStr(FSettings->SessionTime[i]))
            FSettings->SessionLastRun[i] = 0;
    }
    PageToSchedule();
    WriteSettingsOrTell();
    SetScheduleEditMode(false);
    UnlockNavigation();
    FRunState.FollowSchedule();
}

// A failure here must not stop the schedule for good: it is logged and the timer goes on.
void TForm1::AutoBUTimerTimer(TObject*) {
    try {
        if (!FSettings->CheckDueNow()) return;
        // The claim is taken before the message is posted; a false return means a run is active,
        // and this tick is skipped.
        if (!FRunState.ClaimForPostedRun()) return;
        // When posting fails, no handler will take the claim over, so it is given back; otherwise
        // the busy flag would stay set.
        if (!PostMessageA(Handle(), WM_RUNAUTOBACKUP, 0, 0)) FRunState.DropPostedClaim();
    } catch (const std::exception& e) {
        LogInternalError(String("Schedule check failed: ") + e.what());
    }
}
