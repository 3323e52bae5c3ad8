/*
 * Describes the backup, recovery and automatic guides as tables of rows, each naming through
 * member pointers a page of the main form, its Next and Last buttons, the settings test that opens
 * the step and an optional profile box that must match the loaded profile. BindGuideSteps wires
 * buttons and page shows from these tables once. After that, showing a page lights its step,
 * StepFrom moves between pages, and UpdateStepAvailability enables step buttons and stores each
 * guide's step number in a form field that GoToGuideStep reads. A page in several guides is
 * settled in favour of the current wizard mode.
 */
#include "ui/GuideSteps.h"

#include <algorithm>
#include <iterator>

#include "model/Gvariables.h"
#include "ui/MainForm.h"

namespace {
using G = GlobalVariables;
using F = TForm1;

// Pairs a profile box with the settings field naming the loaded profile; the step stays closed
// until the two match, ignoring case.
const TChosenProfile kBackupChosen = {&F::CurrentProfileBox, &G::CurrentProfile};
const TChosenProfile kRecoveryChosen = {&F::RecCurrentProfileBox, &G::RecoveryProfile};

// Caption, heading, page, Next, Last, gate, chosen profile, entry, Next in any mode, Last in any
// mode.
const TStepRow kBackupRows[] = {
    {"Configure Internet Connection  ", "Configure Internet Connection:", &F::InternetConnectPage, &F::ICPNextButton,
     nullptr, nullptr, nullptr, true, true, true},
    {"Configure Name and Password   ", "Configure Name and Password:", &F::ZVNIDPage, &F::ZVNIDNextButton,
     &F::ZVNIDLastButton, &G::IsConnectionSet, nullptr, true, true, true},
    {"Configure Encryption Settings ", "Configure Encryption Settings:", &F::EncryptionPage, &F::EncNextButton,
     &F::EncLastButton, &G::IsAccountSet, nullptr, true, false, true},
    {"Select Backup Profile         ", "Select Backup Profile:", &F::SelectProfilePage, &F::SelProNextButton,
     &F::SelProLastButton, &G::IsEncryptionSet, nullptr, true, true, true},
    {"Edit Backup Profile           ", "Edit Backup Profile:", &F::EditProfilePage, &F::EditProNextButton,
     &F::EditProLastButton, &G::IsBackupProfileSet, &kBackupChosen, false, false, false},
    {"Start Backup Procedure        ", "Start Backup Procedure:", &F::StartBackupPage, nullptr,
     &F::StartBULastButton, nullptr, nullptr, false, true, true},
};

// Shares its first two pages with the other guides; whether their Next and Last work outside
// recovery mode is read from the first other guide that holds the page.
const TStepRow kRecoveryRows[] = {
    {"Configure Internet Connection      ", "Configure Internet Connection:", &F::InternetConnectPage,
     &F::ICPNextButton, nullptr, nullptr, nullptr, true, true, true},
    {"Configure Name and Password        ", "Configure Name and Password:", &F::ZVNIDPage, &F::ZVNIDNextButton,
     &F::ZVNIDLastButton, &G::IsConnectionSet, nullptr, true, false, true},
    {"Enter Recovery Encryption Settings ", "Enter Recovery Encryption Settings:", &F::RecoverEncryptionPage,
     &F::RecEncNextButton, &F::RecEncLastButton, &G::IsAccountSet, nullptr, true, true, true},
    {"Select Backup Profile              ", "Select Backup Profile:", &F::RecoverSelectProfilePage,
     &F::RecSelProNextButton, &F::RecSelProLastButton, &G::IsRecoveryEncryptionSet, nullptr, false, true, true},
    {"Select Files to Recover            ", "Select Files to Recover:", &F::RecoverSelectFilesPage,
     &F::RecSelNextButton, &F::RecSelLastButton, &G::IsRecoveryProfileSet, &kRecoveryChosen, false, true, true},
    {"Start Recovery Procedure           ", "Start Recovery Procedure:", &F::StartRecoveryPage, nullptr,
     &F::StartRecLastButton, &G::AreRecoveryFilesSet, nullptr, false, true, true},
};

const TStepRow kAutomaticRows[] = {
    {"Configure Internet Connection  ", "Configure Internet Connection:", &F::InternetConnectPage, &F::ICPNextButton,
     nullptr, nullptr, nullptr, true, true, true},
    {"Configure Name and Password   ", "Configure Name and Password:", &F::ZVNIDPage, &F::ZVNIDNextButton,
     &F::ZVNIDLastButton, &G::IsConnectionSet, nullptr, true, false, true},
    {"Configure Encryption Settings ", "Configure Encryption Settings:", &F::EncryptionPage, &F::EncNextButton,
     &F::EncLastButton, &G::IsAccountSet, nullptr, true, false, true},
    {"Set Automatic Backup Schedule ", "Set Automatic Backup Schedule:", &F::AutoSchedulePage, nullptr,
     &F::AutoSchedLastButton, &G::IsEncryptionSet, nullptr, true, true, true},
};

// These keep each table as long as the step widget array it indexes, so steps[i] for every row is
// in bounds.
static_assert(std::size(kBackupRows) == kBackupStepCount, "one row per backup step");
static_assert(std::size(kRecoveryRows) == kRecoveryStepCount, "one row per recovery step");
static_assert(std::size(kAutomaticRows) == kAutomaticStepCount, "one row per automatic step");
}  // namespace

// Order matters: StepFrom's fallback tries the guides in this order, so backup rows decide a
// shared page's moves before the others.
const TGuideTable kGuides[3] = {
    {wzBackup, kBackupRows, kBackupStepCount, &F::FBackupStep, [](F& f) -> TGuideStep* { return f.BackupSteps; }},
    {wzRecovery, kRecoveryRows, kRecoveryStepCount, &F::FRecoveryStep,
     [](F& f) -> TGuideStep* { return f.RecoverySteps; }},
    {wzAutomatic, kAutomaticRows, kAutomaticStepCount, &F::FAutomaticStep,
     [](F& f) -> TGuideStep* { return f.AutomaticSteps; }},
};

// Null for wzNone or any mode without a guide.
const TGuideTable* GuideOfMode(int mode) {
    for (const TGuideTable& g : kGuides)
        if (g.Mode == mode) return &g;
    return nullptr;
}

// Returns the first row showing the page, -1 when the guide never shows it.
int RowOfPage(const TGuideTable& guide, const TTabSheet* page, const TForm1& form) {
    for (int i = 0; i < guide.Count; ++i)
        if (form.*(guide.Rows[i].Page) == page) return i;
    return -1;
}

// ---- derived behaviour -------------------------------------------------------------

void TForm1::BindGuideSteps() {
    // Shared pages are collected once, so each page's OnShow is wrapped once and not once per
    // guide.
    std::vector<TTabSheet*> pages;
    for (const TGuideTable& g : kGuides) {
        TGuideStep* steps = g.Steps(*this);
        for (int i = 0; i < g.Count; ++i) {
            const TStepRow& row = g.Rows[i];
            TTabSheet* page = this->*row.Page;
            steps[i].Button->OnClick = [this, page](TObject*) { ShowPage(page); };
            const struct {
                TButton* TForm1::*button;
                int delta;
            } moves[] = {{row.Next, 1}, {row.Last, -1}};
            for (const auto& m : moves) {
                if (!m.button) continue;
                TButton* b = this->*m.button;
                // A button that does more than move on (loading a profile) keeps the handler its page gave it.
                const int delta = m.delta;
                // A shared button gets this handler from its first guide; later guides find
                // OnClick set and leave it, which is enough because StepFrom picks the guide at
                // click time.
                if (!b->OnClick) b->OnClick = [this, page, delta](TObject*) { StepFrom(page, delta); };
            }
            if (std::find(pages.begin(), pages.end(), page) == pages.end()) pages.push_back(page);
        }
    }
    // Each page lights its step first; what the page does besides runs after that.
    for (TTabSheet* page : pages) {
        // The page's earlier OnShow runs after the step is lit.
        TNotifyEvent rest = page->OnShow;
        page->OnShow = [this, page, rest](TObject* sender) {
            ShowStepOfPage(page);
            if (rest) rest(sender);
        };
    }
}

// Unlike the wrapping above, the new handler runs after the existing one and is called
// unconditionally, so it must be set.
void TForm1::AddPageShow(TTabSheet* page, TNotifyEvent handler) {
    TNotifyEvent before = page->OnShow;
    page->OnShow = [before, handler](TObject* sender) {
        if (before) before(sender);
        handler(sender);
    };
}

// A shared page serves the guide of the current mode; a page of one guide only serves that
// guide in every mode; a shared page outside its guides' modes lights nothing.
void TForm1::ShowStepOfPage(TTabSheet* page) {
    // With no settings object the mode counts as wzNone.
    const int mode = FSettings ? FSettings->WizardMode : wzNone;
    if (const TGuideTable* own = GuideOfMode(mode)) {
        const int r = RowOfPage(*own, page, *this);
        if (r >= 0) {
            ShowGuideStep(mode, r + 1);
            return;
        }
    }
    const TGuideTable* only = nullptr;
    int row = -1, holders = 0;
    for (const TGuideTable& g : kGuides) {
        const int r = RowOfPage(g, page, *this);
        if (r < 0) continue;
        ++holders;
        only = &g;
        row = r;
    }
    // Example: InternetConnectPage is in all three guides, so in wzNone mode nothing lights;
    // StartBackupPage is only in the backup guide and lights backup step 6 in any mode.
    if (holders == 1) ShowGuideStep(only->Mode, row + 1);
}

void TForm1::StepFrom(TTabSheet* page, int delta) {
    // Finds the page in guide g and the row delta away; in another guide's mode the row's any-mode
    // flag for that direction must allow it.
    auto target = [&](const TGuideTable& g, bool anyMode) -> TTabSheet* {
        const int r = RowOfPage(g, page, *this);
        if (r < 0) return nullptr;
        const TStepRow& row = g.Rows[r];
        if (anyMode && !(delta > 0 ? row.NextAnyMode : row.LastAnyMode)) return nullptr;
        const int to = r + delta;
        return to >= 0 && to < g.Count ? this->*g.Rows[to].Page : nullptr;
    };
    TTabSheet* to = nullptr;
    // Example: in recovery mode, Next on EncryptionPage finds no recovery row; the backup and
    // automatic rows both forbid Next outside their modes, so nothing happens.
    if (const TGuideTable* own = GuideOfMode(FSettings->WizardMode)) {
        if (RowOfPage(*own, page, *this) >= 0) to = target(*own, false);
    }
    if (!to) {
        for (const TGuideTable& g : kGuides) {
            if (FSettings->WizardMode == g.Mode) continue;
            if ((to = target(g, true)) != nullptr) break;
        }
    }
    if (to) ShowPage(to);
}

// Every gate that fails closes its step and every later step of its guide. A gate opens the
// step's button and the Next button of the page above it; a step without a gate of its own
// opens with the step above. The guide then opens on the step whose gate failed to open the next, but never past
// its last entry step.
void TForm1::UpdateStepAvailability() {
    for (const TGuideTable& g : kGuides) {
        TGuideStep* steps = g.Steps(*this);
        bool open = true;
        // firstClosed above Count means no gate has failed; lastEntry stays 1 if no row is an
        // entry.
        int firstClosed = g.Count + 1, lastEntry = 1;
        for (int i = 0; i < g.Count; ++i) {
            const TStepRow& row = g.Rows[i];
            if (row.Entry) lastEntry = i + 1;
            if (!row.Gate) continue;
            // Once a gate fails, open stays false for every later row of the guide.
            open = open && (FSettings->*row.Gate)();
            // The page's Next loads the profile its box names: it does not wait for the box.
            if (i > 0 && g.Rows[i - 1].Next) (this->*g.Rows[i - 1].Next)->SetEnabled(open);
            if (row.Chosen) open = open && SameText((this->*row.Chosen->Box)->Text(), FSettings->*row.Chosen->Loaded);
            // As a 1-based step number, row index i names the row above, whose page leads into the
            // closed step.
            if (!open && firstClosed > g.Count) firstClosed = i;  // the step that must be completed
            // Ungated rows after a gated one take its state; the first row has no gate and is not
            // touched here.
            for (int j = i; j < g.Count && (j == i || !g.Rows[j].Gate); ++j) steps[j].Button->SetEnabled(open);
        }
        // Example: in the backup guide with no connection, the gate at index 1 fails, so the step
        // is min(1, 4) = 1; with every gate open it is min(7, 4) = 4, Select Backup Profile.
        this->*g.Step = std::min(firstClosed, lastEntry);
    }
    if (FSettings->SettingsChanged) {
        // The flag is cleared only after a successful write, so a failed write is tried again on
        // the next update.
        if (WriteSettingsOrTell()) FSettings->SettingsChanged = false;
    }
}

void TForm1::GoToGuideStep(int mode) {
    const TGuideTable* g = GuideOfMode(mode);
    if (!g) return;
    const int n = this->*g->Step;
    // The stored step number is 1-based, and only entry rows are shown.
    if (n >= 1 && n <= g->Count && g->Rows[n - 1].Entry) ShowPage(this->*g->Rows[n - 1].Page);
}

void TForm1::GoToNextBackupStep() { GoToGuideStep(wzBackup); }
void TForm1::GoToNextRecoveryStep() { GoToGuideStep(wzRecovery); }
void TForm1::GoToNextAutomaticStep() { GoToGuideStep(wzAutomatic); }

void TForm1::ShowGuideLight(int mode, int n) {
    if (const TGuideTable* g = GuideOfMode(mode)) {
        TGuideStep* steps = g->Steps(*this);
        // An n outside 1..Count hides every light.
        for (int i = 0; i < g->Count; ++i) steps[i].Light->SetVisible(i + 1 == n);
    }
}

void TForm1::ShowGuidePanel(int mode, int n) {
    if (const TGuideTable* g = GuideOfMode(mode)) {
        TGuideStep* steps = g->Steps(*this);
        for (int i = 0; i < g->Count; ++i) steps[i].Panel->Hide();
        // Every panel is hidden first, so an n outside 1..Count leaves none shown.
        if (n >= 1 && n <= g->Count) steps[n - 1].Panel->Show();
    }
}

void TForm1::ShowBackupLight(int n) { ShowGuideLight(wzBackup, n); }
void TForm1::ShowRecoveryLight(int n) { ShowGuideLight(wzRecovery, n); }
void TForm1::ShowAutomaticLight(int n) { ShowGuideLight(wzAutomatic, n); }
void TForm1::ShowBackupPanel(int n) { ShowGuidePanel(wzBackup, n); }
void TForm1::ShowRecoveryPanel(int n) { ShowGuidePanel(wzRecovery, n); }
void TForm1::ShowAutomaticPanel(int n) { ShowGuidePanel(wzAutomatic, n); }

void TForm1::ShowGuideStep(int mode, int n) {
    const TGuideTable* g = GuideOfMode(mode);
    if (!g) return;
    ShowGuideLight(mode, n);
    ShowGuidePanel(mode, n);
    // Light, panel and step button are updated together so all three show the same step.
    if (n >= 1 && n <= g->Count) g->Steps(*this)[n - 1].Button->SetDown(true);
}

// Each show of the connection page starts outside edit mode.
void TForm1::InternetConnectPageShow(TObject*) { SetConnectionEditMode(false); }
