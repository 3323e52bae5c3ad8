// The recovery session window: shown modally by the main window with its
// RecoverySessionInput filled; runs the whole session inside its start
// message and closes itself. FErrorOccurred is the result.
#pragma once
#include <memory>

#include "sessions/RecoveryRun.h"
#include "sessions/SessionWindow.h"

constexpr UINT WM_STARTRECOVERY = WM_APP + 0x8B;

class TDownThreadForm : public TSessionWindow {
public:
    explicit TDownThreadForm(TComponent* owner);
    ~TDownThreadForm() override;

    RecoverySessionInput Input;
    bool FErrorOccurred = false;
    TRecoveryRun* Run() const { return FRun.get(); }

    void Dispatch(TMessage& msg) override;

private:
    void StartSession();
    std::unique_ptr<TRecoveryRun> FRun;
    bool FStarted = false;
};
