#include "platform/OpenDialog.h"

#include <commdlg.h>

#include "platform/Forms.h"

// Runs the file-open dialog. The message hook gets the request first, and the system dialog
// appears only when the hook answers mrNone. The '|'-separated filter is turned into the
// zero-separated list the API expects. The proposed name goes into a MAX_PATH buffer, and the
// other task windows are disabled while the dialog is open.
bool TOpenDialog::Execute() {
    String chosen = FileName;
    TMessageRequest request{Filter, Title, 0};
    request.Kind = TMessageRequest::mkOpenDialog;
    request.FileName = &chosen;
    int answer = AskMessageHook(request);
    // Any hook answer other than mrNone decides the result; FileName changes only on mrOk.
    if (answer != mrNone) {
        if (answer == mrOk) FileName = chosen;
        return answer == mrOk;
    }
    String filter = Filter;
    // E.g. "Text|*.txt" becomes "Text\0*.txt\0\0"; the two zeros pushed below end the list.
    for (char& c : filter)
        if (c == '|') c = '\0';
    filter.push_back('\0');
    filter.push_back('\0');
    char file[MAX_PATH + 1] = {};
    // Names longer than MAX_PATH are cut; the extra zero-initialized byte keeps the buffer
    // terminated.
    FileName.copy(file, MAX_PATH);
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof(ofn);
    HWND owner = GetActiveWindow();
    // The active window owns the dialog only when it belongs to one of our controls.
    ofn.hwndOwner = TControl::FromHandle(owner) ? owner : Application->Handle();
    ofn.lpstrFilter = filter.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file;
    ofn.nMaxFile = MAX_PATH;
    ofn.lpstrInitialDir = InitialDir.empty() ? nullptr : InitialDir.c_str();
    ofn.lpstrTitle = Title.empty() ? nullptr : Title.c_str();
    ofn.lpstrDefExt = DefaultExt.empty() ? nullptr : DefaultExt.c_str();
    ofn.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | Options;
    std::vector<HWND> disabled = Application->DisableTaskWindows(ofn.hwndOwner);
    BOOL ok = GetOpenFileNameA(&ofn);
    Application->EnableTaskWindows(disabled);
    if (!ok) return false;
    FileName = file;
    return true;
}
