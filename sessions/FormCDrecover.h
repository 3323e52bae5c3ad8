// Recovery from a CD: a profile file and the archives of its versions in one
// folder, each version restored by the recovery's own restore step, one after
// the other on the GUI thread.
#pragma once
#include <functional>
#include <memory>
#include <vector>

#include "model/ProgramFolderLayout.h"
#include "model/backup.h"
#include "platform/Forms.h"
#include "sessions/ArchiveRestore.h"
#include "sessions/FileStatus.h"

class GlobalVariables;
class TAzZipKit;
class TButton;
class TCGauge;
class TCheckBox;
class TEdit;
class TGroupBox;
class TLabel;
class TOpenDialog;
class TRadioButton;

struct CDRecoveryInput {
    String ProgramFolder;                 // without trailing backslash
    CBuFiltList* FilterList = nullptr;    // the master filter list, borrowed
    GlobalVariables* Settings = nullptr;  // borrowed; its product name captions every message
};

// The dialogs this form opens. They belong to the program's windows, which
// install them before the form is shown; tests install their own. A dialog
// not installed counts as cancelled.
struct TCDRecoverDialogs {
    // Offers history under the profile name; on mrOk fills chosen with copies
    // of the chosen versions. Returns the dialog's modal result.
    std::function<int(CBuFileList& history, const String& profileName, CBuFileList& chosen)> ChooseVersions;
    // The password typed again ("" when the dialog was cancelled).
    std::function<String()> ReenterPassword;
    // A folder, starting at folder; true with the folder chosen on OK.
    std::function<bool(String& folder)> ChooseFolder;
};
TCDRecoverDialogs& CDRecoverDialogs();

class TCDRecoverForm : public TForm {
public:
    explicit TCDRecoverForm(TComponent* owner);
    ~TCDRecoverForm() override;
    void Dispatch(TMessage& msg) override;

    void SetInput(const CDRecoveryInput& input);

    // ---- components ----
    TGroupBox* GroupBox1;
    TEdit* ProfileBox;
    TButton* GetProfileButton;
    TGroupBox* GroupBox2;
    TCheckBox* EncryptionCheckBox;
    TEdit* PasswordBox;
    TButton* VerifyPasswordButton;
    TGroupBox* GroupBox3;
    TButton* FileSelectButton;
    TGroupBox* GroupBox4;
    TRadioButton* ReplaceFileRadioButton;
    TRadioButton* RenameFileRadioButton;
    TLabel* AltDirLabel;
    TEdit* AltDirEdit;
    TButton* AltDirButton;
    TGroupBox* GroupBox5;
    TButton* CDRecoverNowButton;
    TCGauge* ProgressGauge;
    TButton* OKButton;
    TButton* AbortButton;
    TOpenDialog* OpenDialog1;
    std::unique_ptr<TAzZipKit> AzZipKit1;

    // ---- members ----
    String FProfileName;
    std::unique_ptr<CBuProfile> FProfile;
    CBuFileList FSelection;   // the form's own copy of the chosen versions
    CBuFiltList* FFilterList = nullptr;
    std::vector<RecoveryFileStatus> FStatus;   // one per chosen version
    TStringList FProcessed;   // the path of each chosen version, once a run has taken it up
    GlobalVariables* FSettings = nullptr;
    bool FPasswordUnverified = false;
    bool FAborted = false;
    bool FCutShort = false;         // by the end of the Windows session
    bool FSummaryWritten = false;   // this run's summary is in backup.log
    String FCDFolder;         // with its trailing backslash
    String FProgramFolder;
    int32_t FLevel = 0;
    bool FRunning = false;

    // ---- handlers ----
    void FormShow(TObject* Sender);
    void GetProfileButtonClick(TObject* Sender);
    void PasswordBoxChange(TObject* Sender);
    void VerifyPasswordButtonClick(TObject* Sender);
    void EncryptionCheckBoxClick(TObject* Sender);
    void FileSelectButtonClick(TObject* Sender);
    void RenameFileRadioButtonClick(TObject* Sender);
    void ReplaceFileRadioButtonClick(TObject* Sender);
    void AltDirButtonClick(TObject* Sender);
    void CDRecoverNowButtonClick(TObject* Sender);
    void AbortButtonClick(TObject* Sender);
    void OKButtonClick(TObject* Sender);

    // ---- the run ----
    void ResetForm();
    void UpdateControls();
    void RecoverSelectedFiles();
    // The Windows session ends during a run: it stops as Abort stops it, and its summary is
    // written at once (only the first writing of a run counts).
    void CutShort();
    // What the restore step is told for every version of a run, read from the
    // controls once as the run starts.
    TRestoreRules RestoreRules() const;
    bool IsAborted();
    void WriteSummary();
    String TempFolder() const { return TProgramFolderLayout(FProgramFolder).QueueFolder(); }
    String TempZipPath() const { return TProgramFolderLayout(FProgramFolder).CDRecoveryZip(); }
    // The controls whose state decides a run: none of them takes input while it goes on.
    std::vector<TControl*> RunControls() const;

private:
    void Tell(const String& text);
};

extern TCDRecoverForm* CDRecoverForm;
