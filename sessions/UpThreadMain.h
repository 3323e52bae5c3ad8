// The backup session window: shown modally by the main window with its
// BackupSessionInput filled; runs the whole session inside its start message
// and closes itself. FErrorOccurred is the result.
#pragma once
#include "sessions/BackupRun.h"
#include "sessions/SessionWindow.h"

constexpr UINT WM_STARTBACKUP = WM_APP + 0x8A;

class TUpThreadForm : public TSessionForm<TBackupRun, BackupSessionInput, WM_STARTBACKUP> {
public:
    explicit TUpThreadForm(TComponent* owner);
};

// The instance the program makes at start-up; never shown: every run makes a window of its own.
extern TUpThreadForm* UpThreadForm;
