/*
 * Shared helpers built on the program's folder (its list paths and the activity log), message
 * boxes, small string tests, and a drive probe that keeps Windows from raising its insert-disk or
 * critical-error boxes. The process-wide mode is set once at start. TQuietDriveErrors adds the
 * same quiet mode to one thread, for as long as it lives.
 */
#include "model/Miscunit.h"

#include <windows.h>

#include <cctype>

#include "platform/Dialogs.h"
#include "model/ProgramFolderLayout.h"
#include "platform/FileSearch.h"

String GetProgramFolder() { return ExtractFilePath(GetModulePath()); }
String GetMaskListPath() { return TProgramFolderLayout(GetProgramFolder()).MaskList(); }
String GetFilterListPath() { return TProgramFolderLayout(GetProgramFolder()).FilterList(); }

void WriteLogLine(const String& text) { AppendLogLine(GetProgramFolder(), text); }

void LogInternalError(const String& text) { WriteLogLine("Internal Error : " + text); }

String Printable(const String& text) {
    String out = text;
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
    return out;
}

void ShowMsg(const String& text) { ShowMessage(text); }

bool AskYesNo(const String& text) { return MessageDlg(text, mtConfirmation, mbYes | mbNo) == mrYes; }

// "a\b\c" gives head "a" and rest "b\c". "a" gives head "a" and an empty rest. A leading backslash
// gives an empty head.
void SplitFirstFolder(const String& path, String& head, String& rest) {
    size_t p = path.find('\\');
    if (p == String::npos) {
        head = path;
        rest.clear();
    } else {
        head = path.substr(0, p);
        rest = path.substr(p + 1);
    }
}

int ClampToByte(int value) { return value >= 255 ? 255 : value < 0 ? 0 : value; }

bool StartsWith(const String& text, const String& prefix) {
    // The size test comes first, so text "ab" does not match prefix "abc".
    return prefix.size() <= text.size() && text.compare(0, prefix.size(), prefix) == 0;
}

void QuietCriticalErrorsForProcess() {
    SetErrorMode(GetErrorMode() | SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
}

TQuietDriveErrors::TQuietDriveErrors() : FOldMode(0) {
    DWORD old = 0;
    // The previous mode of this thread is kept, and the destructor puts it back, so nested scopes
    // each restore what they found.
    SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &old);
    FOldMode = old;
}

TQuietDriveErrors::~TQuietDriveErrors() { SetThreadErrorMode(FOldMode, nullptr); }

bool IsDriveReady(const String& path) {
    // The root, not the drive's current folder: that is process state which
    // another thread may change, and it may be an empty folder.
    String root = path.substr(0, 2) + "\\*";
    TQuietDriveErrors quiet;
    TSearchRec rec;
    // A root that lists nothing but "." and ".." counts as not ready. FindClose is reached only
    // when FindFirst succeeded.
    if (FindFirst(root, faAnyFile, rec) != 0) return false;
    bool found = false;
    do {
        if (rec.Name != "." && rec.Name != "..") found = true;
    } while (!found && FindNext(rec) == 0);
    FindClose(rec);
    return found;
}

bool IsFullDrivePath(const String& path) {
    return path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
           path[2] == '\\';
}
