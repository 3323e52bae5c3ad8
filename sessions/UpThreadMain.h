// The backup session window: shown modally by the main window with its
// BackupSessionInput filled; runs the whole session inside its start message
// and closes itself. FErrorOccurred is the result.
#pragma once
#include <memory>

#include "sessions/BackupRun.h"
#include "sessions/SessionWindow.h"

constexpr UINT WM_STARTBACKUP = WM_APP + 0x8A;

class TUpThreadForm : public TSessionWindow {
public:
    explicit TUpThreadForm(TComponent* owner);
    ~TUpThreadForm() override;

    BackupSessionInput Input;
    bool FErrorOccurred = false;
    TBackupRun* Run() const { return FRun.get(); }   // during the session

    void Dispatch(TMessage& msg) override;

private:
    void StartSession();
    std::unique_ptr<TBackupRun> FRun;
    bool FStarted = false;
};
