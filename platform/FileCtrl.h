// A drive list and a folder list that work together to choose a folder.
#pragma once
#include "platform/StdCtrls.h"

class TDirectoryListBox;

// Lists the drives as "c: [label]"; choosing one moves the linked folder list to that drive.
class TDriveComboBox : public TComboBox {
public:
    explicit TDriveComboBox(TControl* parent);
    char Drive() const { return FDrive; }  // lower-case letter
    void SetDrive(char letter);
    void SetDirList(TDirectoryListBox* list) { FDirList = list; }
    void Refresh();

protected:
    bool CommandNotify(WORD code) override;

private:
    std::vector<char> FLetters;
    char FDrive = 'c';
    TDirectoryListBox* FDirList = nullptr;
};

// Shows the path down to the current folder, then its sub-folders; a double-click or Enter opens
// one. Enter on the open folder's own line goes to the dialog (its default button).
class TDirectoryListBox : public TListBox {
public:
    explicit TDirectoryListBox(TControl* parent);
    const String& Directory() const { return FDirectory; }
    void SetDirectory(const String& path);  // fires OnChange when it changes
    String ItemPath(int index) const;       // the full path of a line
    TNotifyEvent OnChange;
    void Dispatch(TMessage& msg) override;

private:
    void Fill();
    bool ChoosesOtherFolder() const;  // the selected line is not the open folder
    String FDirectory;
    std::vector<String> FPaths;
};
