// What a run changes on the main window, with one owner: the busy flag that lets one run at a
// time (manual backup, manual recovery, automatic session), the schedule timer stopped around
// a run, and the tray image. Runs hold a TRunGuard, which puts everything back when it ends,
// also when the run throws.
#pragma once
#include <windows.h>

#include <functional>

class GlobalVariables;
class TTimer;

constexpr int TRAY_IDLE = 0;
constexpr int TRAY_RUNNING = 1;
constexpr int TRAY_PROBLEM = 2;

class TRunState {
public:
    using TAddIcon = std::function<void(int image)>;
    using TRemoveIcon = std::function<void()>;
    TRunState(TAddIcon addIcon, TRemoveIcon removeIcon);
    TRunState(const TRunState&) = delete;
    TRunState& operator=(const TRunState&) = delete;
    // The window's timer and settings, once they exist; nothing runs before. The main window
    // is kept from input while a session window is open, also when it was hidden at the start.
    void Attach(TTimer& timer, GlobalVariables& settings, HWND mainWindow = nullptr);

    const bool& BusyFlag() const { return FBusy; }
    // The open session window of the active run, or null.
    HWND SessionWindow() const { return FSessionWindow; }
    int TrayImage() const { return FTrayImage; }
    // Adds the icon with the current image: at the window's start (the idle image) and after a
    // restart of the shell, which forgot it. RemoveTray takes it away at the window's end.
    void AddTray() {
        if (!FEnding) FAddIcon(FTrayImage);
    }
    void RemoveTray() { FRemoveIcon(); }
    // The one way the tray image changes: the icon is deleted and added with the new image.
    void ShowTray(int image);
    // The timer runs while any session is enabled, except while a run holds it stopped (the
    // run's end then decides). Called when the settings are read and when the schedule is saved.
    void FollowSchedule();

    // The schedule tick claims the run before it posts the run message, so that nothing starts
    // in between; the message's handler takes the claim over. False while a run is active.
    bool ClaimForPostedRun();
    // The run message was not posted (or was taken away unhandled): the claim is given back.
    void DropPostedClaim();

    // The program ends: the timer stops for good, a posted claim is dropped and nothing runs any
    // more; the icon, once removed, is not added again.
    void EndProgram();
    // Called when a run has ended and the busy flag is clear again.
    std::function<void()> OnRunEnded;

private:
    friend class TRunGuard;
    void StopSchedule();
    // While a session window is open: it is the run's window, and the main window takes no input.
    void SessionOpened(HWND window);
    void SessionClosed();
    void RestartSchedule(bool always);

    TAddIcon FAddIcon;
    TRemoveIcon FRemoveIcon;
    TTimer* FTimer = nullptr;
    GlobalVariables* FSettings = nullptr;
    HWND FMainWindow = nullptr;
    HWND FSessionWindow = nullptr;
    bool FMainDisabled = false;  // disabled by SessionOpened, enabled again by SessionClosed
    bool FBusy = false;
    bool FClaimPosted = false;
    bool FEnding = false;
    int FTrayImage = TRAY_IDLE;  // the image shown now
};

enum class TRunKind {
    Manual,     // claims the flag now; the schedule stops when the run goes ahead (StopSchedule)
    Automatic,  // takes over the claim of the posted run message, schedule already stopped
};

// One run, from its claim to its end. The destructor clears the busy flag, replays the schedule
// over the time the run took and restarts the timer when the run had stopped it (a manual run
// only when a session is enabled, an automatic one always), and replaces a running image left
// by a run that threw with the problem image.
class TRunGuard {
public:
    TRunGuard(TRunState& state, TRunKind kind);
    ~TRunGuard();
    TRunGuard(const TRunGuard&) = delete;
    TRunGuard& operator=(const TRunGuard&) = delete;

    // False when another run is active (manual), or when no posted claim waits (automatic): the
    // guard then holds nothing and changes nothing.
    bool Holds() const { return FHolds; }
    // Stops the schedule timer and marks the schedule examined up to now.
    void StopSchedule();
    void ShowTray(int image) { FState.ShowTray(image); }
    // Shows a session window modally with the running image, then the image of its outcome.
    // A modal window disables only the windows visible when it opens: the main window, hidden
    // in the tray, is disabled here so that showing it cannot give it input during the run.
    template <class TSessionWindow>
    void ShowSession(TSessionWindow& window) {
        ShowTray(TRAY_RUNNING);
        struct Open {
            TRunState& state;
            ~Open() { state.SessionClosed(); }
        } open{FState};
        FState.SessionOpened(window.Handle());
        window.ShowModal();
        ShowTray(window.FErrorOccurred ? TRAY_PROBLEM : TRAY_IDLE);
    }

private:
    TRunState& FState;
    TRunKind FKind;
    bool FHolds = false;
    bool FScheduleStopped = false;
};
