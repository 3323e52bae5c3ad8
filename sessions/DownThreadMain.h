// The recovery session window: shown modally by the main window with its
// RecoverySessionInput filled; runs the whole session inside its start
// message and closes itself. FErrorOccurred is the result.
#pragma once
#include "sessions/RecoveryRun.h"
#include "sessions/SessionWindow.h"

constexpr UINT WM_STARTRECOVERY = WM_APP + 0x8B;

// After "Recovery Done" the Abort button reads "OK" and ends the closing wait.
class TDownThreadForm : public TSessionForm<TRecoveryRun, RecoverySessionInput, WM_STARTRECOVERY> {
public:
    explicit TDownThreadForm(TComponent* owner);
};

// The instance the program makes at start-up; never shown: every run makes a window of its own.
extern TDownThreadForm* DownThreadForm;
