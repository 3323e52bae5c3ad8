// Message boxes. Every box of the program goes through ShowMessageBox, whose
// one hook lets tests read what was asked and give the answer.
#pragma once
#include <cstdint>
#include <functional>

#include "platform/SysUtils.h"

// Modal results (also the answers of message boxes).
enum : int32_t {
    mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5,
    mrYes = 6, mrNo = 7, mrAll = 8, mrNoToAll = 9, mrYesToAll = 10,
};

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum : uint32_t {  // button sets, or'ed
    mbYes = 0x01, mbNo = 0x02, mbOK = 0x04, mbCancel = 0x08, mbAbort = 0x10, mbRetry = 0x20,
    mbIgnore = 0x40, mbAll = 0x80, mbNoToAll = 0x100, mbYesToAll = 0x200,
};

class TForm;
struct HWND__;
struct TMessageRequest {
    String Text;
    String Caption;
    uint32_t Flags;      // MB_* flags of MessageBox
    // Every modal form and file dialog passes the same hook; a hook looks at the kind first.
    enum TKind { mkMessageBox, mkForm, mkOpenDialog };
    TKind Kind = mkMessageBox;
    TForm* Form = nullptr;       // mkForm: its OnShow has run; the hook may work its controls
    String* FileName = nullptr;  // mkOpenDialog: the hook writes the chosen file there
    HWND__* Owner = nullptr;     // mkMessageBox: the window the box is shown over
};
// Returns the answer as a modal result (mrOk, mrYes, ...).
using TMessageHook = std::function<int32_t(const TMessageRequest&)>;
// Installs a hook for every message box; returns the previous one. Empty: real boxes.
TMessageHook SetMessageHook(TMessageHook hook);

// The hook's answer, or mrNone when no hook is installed (the caller then shows the window).
int32_t AskMessageHook(const TMessageRequest& request);

// A box over the active window of this thread; the answer as a modal result.
int32_t ShowMessageBox(const String& text, const String& caption, uint32_t flags);
// A box owned by the given window (null: the active one), which is disabled while it is shown.
int32_t ShowMessageBox(HWND__* owner, const String& text, const String& caption, uint32_t flags);

// The application's title: the caption of plain message boxes.
const String& ApplicationTitle();
void SetApplicationTitle(const String& title);

// A box that holds up nothing: the caller goes on at once (a running session keeps its
// connection served), and the box stays in front of the program's windows until it is
// answered. One at a time: asked for again while it is open, it comes forward; another text
// takes its place.
void ShowNotice(const String& text, const String& caption);
// Brings an open notice to the front, above a window just brought there; false when none is open.
bool NoticeToFront();

void ShowMessage(const String& text);                                   // title caption, OK
void ShowMessage(HWND__* owner, const String& text);                    // the same over owner
int32_t MessageDlg(const String& text, TMsgDlgType type, uint32_t buttons);  // untitled dialog
