// What a run changes on the main window, with one owner: the busy flag that lets one run at a
// time (manual backup, manual recovery, automatic session), the schedule timer stopped around
// a run, and the tray image. Runs hold a TRunGuard, which puts everything back when it ends,
// also when the run throws.
#pragma once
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
    // The window's timer and settings, once they exist; nothing runs before.
    void Attach(TTimer& timer, GlobalVariables& settings);

    const bool& BusyFlag() const { return FBusy; }
    int TrayImage() const { return FTrayImage; }
    // Adds the icon with the current image: at the window's start (the idle image) and after a
    // restart of the shell, which forgot it. RemoveTray takes it away at the window's end.
    void AddTray() { FAddIcon(FTrayImage); }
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

private:
    friend class TRunGuard;
    void StopSchedule();
    void RestartSchedule(bool always);

    TAddIcon FAddIcon;
    TRemoveIcon FRemoveIcon;
    TTimer* FTimer = nullptr;
    GlobalVariables* FSettings = nullptr;
    bool FBusy = false;
    bool FClaimPosted = false;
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
    template <class TSessionWindow>
    void ShowSession(TSessionWindow& window) {
        ShowTray(TRAY_RUNNING);
        window.ShowModal();
        ShowTray(window.FErrorOccurred ? TRAY_PROBLEM : TRAY_IDLE);
    }

private:
    TRunState& FState;
    TRunKind FKind;
    bool FHolds = false;
    bool FScheduleStopped = false;
};
