// The three guides of the main window, each written once as a table of its steps: the step
// buttons' targets, the page show handlers, the Next and Last buttons, the step gates and the
// step a guide opens on are all read from these rows.
#pragma once
#include "platform/SysUtils.h"

class TForm1;
class TTabSheet;
class TButton;
class TEdit;
class GlobalVariables;
struct TGuideStep;

constexpr int kBackupStepCount = 6;
constexpr int kRecoveryStepCount = 6;
constexpr int kAutomaticStepCount = 4;

using TStepGate = bool (GlobalVariables::*)() const;

// A profile page's "Profile Selected" box and the settings' name of the profile the guide has
// loaded from it.
struct TChosenProfile {
    TEdit* TForm1::*Box;
    String GlobalVariables::*Loaded;
};

struct TStepRow {
    const char* Caption;  // the step button
    const char* Heading;  // the guide panel
    TTabSheet* TForm1::*Page;
    TButton* TForm1::*Next;  // the page's "Go To Next Step", null when it has none
    TButton* TForm1::*Last;  // the page's "Go To Last Step", null when it has none
    // What the settings must hold for this step to open (with every step above it); null: the
    // step opens together with the one above.
    TStepGate Gate;
    // Besides the gate, the step opens only while this box names the loaded profile, so that
    // no step acts on another profile than the page shows; null: no such condition.
    const TChosenProfile* Chosen;
    bool Entry;        // the guide's mode button may open the guide on this step
    bool NextAnyMode;  // Next leads on even in a mode whose guide lacks the page
    bool LastAnyMode;  // the same for Last
};

struct TGuideTable {
    int Mode;  // the TWizardMode the guide serves
    const TStepRow* Rows;
    int Count;
    int TForm1::*Step;                   // the step the guide opens on
    TGuideStep* (*Steps)(TForm1& form);  // the step buttons, lights and panels, one per row
};

// The guides in the order shared pages look them up: backup, recovery, automatic.
extern const TGuideTable kGuides[3];
// The guide of a mode, or null (wzNone).
const TGuideTable* GuideOfMode(int mode);
// The row index of a page in a guide, or -1.
int RowOfPage(const TGuideTable& guide, const TTabSheet* page, const TForm1& form);
