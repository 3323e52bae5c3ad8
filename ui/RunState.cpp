/*
 * Keeps the state that runs share: the busy flag that admits one run at a time, the claim a
 * schedule tick makes before posting its run message, the tray image and the schedule timer. A
 * manual TRunGuard sets the busy flag itself and can stop the timer later through its
 * StopSchedule. An automatic guard takes over the claim that ClaimForPostedRun made, with the
 * timer already stopped. The guard's destructor clears the flag and, when the timer was stopped,
 * catches the schedule up and restarts it. Attach must run before FollowSchedule, the claim calls
 * or any guard, since they use the timer and settings it stores.
 */
#include "ui/RunState.h"

#include <exception>

#include "model/Gvariables.h"
#include "model/Miscunit.h"
#include "platform/ExtCtrls.h"

TRunState::TRunState(TAddIcon addIcon, TRemoveIcon removeIcon)
    : FAddIcon(std::move(addIcon)), FRemoveIcon(std::move(removeIcon)) {}

void TRunState::Attach(TTimer& timer, GlobalVariables& settings, HWND mainWindow) {
    FTimer = &timer;
    FSettings = &settings;
    FMainWindow = mainWindow;
}

void TRunState::SessionOpened(HWND window) {
    FSessionWindow = window;
    // A visible main window is disabled by the session's own modal loop, and enabled again by it.
    if (FMainWindow && !IsWindowVisible(FMainWindow) && IsWindowEnabled(FMainWindow)) {
        EnableWindow(FMainWindow, FALSE);
        FMainDisabled = true;
    }
}

void TRunState::SessionClosed() {
    FSessionWindow = nullptr;
    if (FMainDisabled && IsWindow(FMainWindow)) EnableWindow(FMainWindow, TRUE);
    FMainDisabled = false;
}

void TRunState::ShowTray(int image) {
    FTrayImage = image;
    FRemoveIcon();
    FAddIcon(image);
}

void TRunState::FollowSchedule() {
    if (FBusy) return;
    FTimer->SetEnabled(FSettings->AnySessionEnabled());
}

bool TRunState::ClaimForPostedRun() {
    if (FBusy) return false;
    StopSchedule();
    FBusy = true;
    FClaimPosted = true;
    return true;
}

void TRunState::DropPostedClaim() {
    if (!FClaimPosted) return;
    FClaimPosted = false;
    FBusy = false;
    RestartSchedule(true);
}

void TRunState::StopSchedule() {
    // The clock first: when it cannot be read, the timer still runs.
    FSettings->ResetCheckClock();
    FTimer->SetEnabled(false);
}

void TRunState::RestartSchedule(bool always) {
    try {
        FSettings->CatchUpSchedule();
    } catch (const std::exception& e) {
        // Called when a run ends, an exception passing too: the schedule must go on.
        LogInternalError(String("Schedule catch-up failed: ") + e.what());
    }
    // With always false, the timer stays off when no session is enabled.
    if (always || FSettings->AnySessionEnabled()) FTimer->SetEnabled(true);
}

TRunGuard::TRunGuard(TRunState& state, TRunKind kind) : FState(state), FKind(kind) {
    if (kind == TRunKind::Manual) {
        if (state.FBusy) return;
        state.FBusy = true;
    } else {
        if (!state.FClaimPosted) return;
        state.FClaimPosted = false;
        // The claim already stopped the timer, so the destructor restarts it; FBusy stays set from
        // the claim.
        FScheduleStopped = true;
    }
    FHolds = true;
}

TRunGuard::~TRunGuard() {
    if (!FHolds) return;
    // A running image at this point means ShowSession never reached its outcome image, so the run
    // is shown as a problem.
    if (FState.FTrayImage == TRAY_RUNNING) FState.ShowTray(TRAY_PROBLEM);
    FState.FBusy = false;
    if (FScheduleStopped) FState.RestartSchedule(FKind == TRunKind::Automatic);
}

void TRunGuard::StopSchedule() {
    if (!FHolds || FScheduleStopped) return;
    FState.StopSchedule();
    FScheduleStopped = true;
}
