// The profile-download dialog: lists the profiles kept on the server and merges chosen ones,
// with their filter lists, into the profiles and the master filter list of this computer.
#pragma once
#include "platform/Buttons.h"
#include "platform/ExtCtrls.h"
#include "platform/Forms.h"
#include "platform/StdCtrls.h"
#include "platform/net/NetDial.h"
#include "platform/net/NetFTP.h"
#include "model/ProgramFolderLayout.h"
#include "sessions/ServerDialogue.h"

class GlobalVariables;
class CBuFiltList;

struct ProfileDownloadInput {
    GlobalVariables* Settings = nullptr;  // borrowed
    // Set while a backup or recovery run owns the temp folder (its queue): the dialog then
    // removes only its own two copies there. Borrowed; null means no run.
    const bool* RunActive = nullptr;
};

class TUpdateProfilesDlg : public TForm {
public:
    explicit TUpdateProfilesDlg(TComponent* owner);
    ~TUpdateProfilesDlg() override;

    void SetInput(const ProfileDownloadInput& input);
    // The title bar's close (and Alt+F4) ends the dialog as Cancel does; refused while busy.
    void Dispatch(TMessage& msg) override;

    TLabel *Label1, *Label3, *Label35, *Label83, *Label129, *Label2, *Label4, *Label5, *Label6;
    TListBox* ListBox1;
    TListBox* lTrace;
    TButton *ListProfilesButton, *GetProfilesButton, *OKBtn, *CancelBtn;
    TImage* Image1;
    TNetFTP FTP1;
    TNetDial NetDial1;

    void FormCreate(TObject* Sender);
    void FormDestroy(TObject* Sender);
    void ListProfilesButtonClick(TObject* Sender);
    void GetProfilesButtonClick(TObject* Sender);
    void ListBox1DblClick(TObject* Sender);
    void OKBtnClick(TObject* Sender);
    void CancelBtnClick(TObject* Sender);
    void FTP1DirList(TNetFTP* Sender, const std::string& DirEntry, const std::string& FileName, bool IsDir,
                     int64_t FileSize, double FileTime);

    // The four buttons off (true) or on again: an operation's start and end.
    void EnableButtons(bool off);
    // An operation (listing or downloads) is running: the transfer serves window messages
    // meanwhile, and none of them may start another or close the connection under it.
    bool Busy() const { return FBusy; }
    // True only when both server files arrived and both merges were saved.
    bool DownloadProfile(const String& profile);
    bool MergeServerProfile(const String& profile);
    bool MergeServerFilters();
    void EndSession();
    static void DeleteFolderFiles(const String& folder);
    bool IsAborted() const { return FDialogue && FDialogue->IsAborted(); }
    void LogLine(const String& text);
    void Trace(const String& text);

    bool FListed = false;
    // The names of server folders that could not serve as local profile names.
    TStringList FRefused;

private:
    // One operation from its first step to its last: the buttons are off for its whole length.
    class TOperation {
    public:
        explicit TOperation(TUpdateProfilesDlg& dlg);
        ~TOperation();
        TOperation(const TOperation&) = delete;
        TOperation& operator=(const TOperation&) = delete;

    private:
        TUpdateProfilesDlg& FDlg;
    };

    String ProgramFolder() const;
    String TempFolder() const { return TProgramFolderLayout(ProgramFolder()).QueueFolder(); }
    String MasterListPath() const { return TProgramFolderLayout(ProgramFolder()).FilterList(); }
    void ListProfiles();
    // missing: set when the server answered that the file is not there.
    bool Fetch(const String& remote, const String& local, bool* missing = nullptr);
    // A server copy, or when it is not in place, the one its last send left whole beside it.
    bool FetchServerCopy(const String& remote, const String& local);
    // The server has a file of that name (it answers SIZE for it).
    bool OnServer(const String& remote);

    // Empties the temp folder, or removes only this dialog's copies while a run owns it.
    void ClearTempFolder();

    GlobalVariables* FSettings = nullptr;
    const bool* FRunActive = nullptr;
    std::unique_ptr<TServerDialogue> FDialogue;
    bool FBusy = false;   // only one operation at a time: every entry point refuses while busy
};

// The instance the program makes at start-up; never shown: every download makes a dialog of
// its own.
extern TUpdateProfilesDlg* UpdateProfilesDlg;
