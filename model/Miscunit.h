// Helpers shared by the model, the sessions and the dialogs: the activity log,
// message boxes, the program's own paths, a prefix test and the drive probe.
#pragma once
#include <cstdint>

#include "platform/SysUtils.h"

constexpr const char ProfileFormatTag[] = "CBuProfile102";

// Tree images of the folder views; the selected image is always the image + 1.
constexpr int FolderImagePlain = 0;
constexpr int FolderImageChosen = 2;     // directly holds a single file of the profile
constexpr int FolderImageFiltered = 4;   // is itself a folder entry of the profile
constexpr int FolderImageMissing = 6;    // drive, folder or file not available
// State images of the file lists.
constexpr int FileStateChosen = 0;
constexpr int FileStateFiltered = 1;
constexpr int FileStateExcluded = 2;

String GetProgramFolder();    // with its trailing backslash
String GetMaskListPath();
String GetFilterListPath();

// Appends a line to backup.log in the folder of the running program.
void WriteLogLine(const String& text);
void LogInternalError(const String& text);
// Text from outside (a file or server name) as it may stand in a log line: each control
// character becomes "?", so that it cannot break the line or forge one of its own.
String Printable(const String& text);

void ShowMsg(const String& text);
bool AskYesNo(const String& text);

void SplitFirstFolder(const String& path, String& head, String& rest);
int ClampToByte(int value);
bool StartsWith(const String& text, const String& prefix);

// True when the drive of path lists at least one entry in its root. Never
// raises a system dialog, whatever the drive holds.
bool IsDriveReady(const String& path);

// True for a full path on a drive: a letter, a colon and a backslash. A
// restore folder must be one: a relative one would depend on the current folder.
bool IsFullDrivePath(const String& path);
// What a restore window says of an alternate folder that is not such a path.
constexpr const char AltFolderNotFullMessage[] =
    "Please enter the alternate folder as a full path with its drive, such as D:\\Recovered Files.";

// Set once at start: no drive probe anywhere in the process (an empty
// floppy or CD drive, a card reader) ever raises a system dialog.
void QuietCriticalErrorsForProcess();

// While alive, a probe of an empty removable drive on this thread fails
// quietly instead of asking the user to insert a disk.
class TQuietDriveErrors {
public:
    TQuietDriveErrors();
    ~TQuietDriveErrors();
    TQuietDriveErrors(const TQuietDriveErrors&) = delete;
    TQuietDriveErrors& operator=(const TQuietDriveErrors&) = delete;
private:
    uint32_t FOldMode;
};
