/*
 * Lets the user choose a folder with two linked controls. The drive combo box reads the
 * logical-drive bitmask into FLetters, which runs parallel to its items. A selection change calls
 * SetDrive, which moves a linked folder list to that drive's root. The folder list keeps FPaths
 * parallel to its rows: first the root, then one row per path part, then the sorted sub-folders of
 * the open folder. A double-click, or Enter on another folder's row, calls SetDirectory. That
 * refills the list through Fill and fires OnChange when the path differs.
 */
#include "platform/FileCtrl.h"

#include <algorithm>
#include <cctype>

// Strips trailing back or forward slashes but never shortens below three characters, so "c:\"
// stays a root and "c:\tmp\" becomes "c:\tmp".
static String WithoutTrailingSlash(String s) {
    while (s.size() > 3 && (s.back() == '\\' || s.back() == '/')) s.pop_back();
    return s;
}

TDriveComboBox::TDriveComboBox(TControl* parent) : TComboBox(parent, csDropDownList) {
    // The buffer is one char larger than the size passed and is zero-filled, so it stays
    // terminated. If the call fails, cur[0] is 0 and FDrive keeps its default.
    char cur[MAX_PATH + 1] = {};
    GetCurrentDirectoryA(MAX_PATH, cur);
    if (std::isalpha(static_cast<unsigned char>(cur[0]))) FDrive = static_cast<char>(std::tolower(cur[0]));
    Refresh();
}

// Bit i of the mask is drive 'a'+i, so mask 0x5 gives a: and c:. FLetters grows in step with the
// items, which makes item n FLetters[n]. If FDrive is not found, SetItemIndex gets -1.
void TDriveComboBox::Refresh() {
    Clear();
    FLetters.clear();
    DWORD mask = GetLogicalDrives();
    int select = -1;
    for (int i = 0; i < 26; ++i) {
        if (!(mask & (1u << i))) continue;
        char letter = static_cast<char>('a' + i);
        String root = String(1, letter) + ":\\";
        String text = String(1, letter) + ":";
        UINT type = GetDriveTypeA(root.c_str());
        // Labels are read only for fixed and RAM drives; other kinds show the bare letter. A fixed
        // drive labelled System shows as "c: [System]".
        if (type == DRIVE_FIXED || type == DRIVE_RAMDISK) {
            char label[MAX_PATH + 1] = {};
            if (GetVolumeInformationA(root.c_str(), label, MAX_PATH, nullptr, nullptr, nullptr, nullptr, 0) && label[0])
                text += String(" [") + label + "]";
        }
        FLetters.push_back(letter);
        Insert(static_cast<int>(FLetters.size()) - 1, text);
        if (letter == FDrive) select = static_cast<int>(FLetters.size()) - 1;
    }
    SetItemIndex(select);
}

// A letter that is not listed is ignored. The linked folder list always goes to the drive's root,
// not to a folder used there before.
void TDriveComboBox::SetDrive(char letter) {
    letter = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
    auto it = std::find(FLetters.begin(), FLetters.end(), letter);
    if (it == FLetters.end()) return;
    FDrive = letter;
    SetItemIndex(static_cast<int>(it - FLetters.begin()));
    if (FDirList) FDirList->SetDirectory(String(1, letter) + ":\\");
}

bool TDriveComboBox::CommandNotify(WORD code) {
    if (code == CBN_SELCHANGE) {
        int i = ItemIndex();
        // The bounds check covers the case of no selection (-1). OnChange fires even then, and
        // otherwise only after the drive and folder list have moved.
        if (i >= 0 && static_cast<size_t>(i) < FLetters.size()) SetDrive(FLetters[static_cast<size_t>(i)]);
        if (OnChange) OnChange(this);
        return true;
    }
    return TComboBox::CommandNotify(code);
}

TDirectoryListBox::TDirectoryListBox(TControl* parent) : TListBox(parent) {
    char cur[MAX_PATH + 1] = {};
    GetCurrentDirectoryA(MAX_PATH, cur);
    // A root such as "c:\" keeps its slash, because WithoutTrailingSlash leaves three characters.
    FDirectory = WithoutTrailingSlash(cur);
    Fill();
}

void TDirectoryListBox::SetDirectory(const String& path) {
    String p = WithoutTrailingSlash(path);
    // A bare "c:" becomes "c:\", which matches the three-character root that Fill splits off. Fill
    // runs even when the path is unchanged, so the listing is read again.
    if (p.size() == 2 && p[1] == ':') p += '\\';
    // The comparison ignores case. OnChange fires after Fill, so handlers see the new rows.
    bool changed = lstrcmpiA(p.c_str(), FDirectory.c_str()) != 0;
    FDirectory = p;
    Fill();
    if (changed && OnChange) OnChange(this);
}

String TDirectoryListBox::ItemPath(int index) const {
    // An index out of range, including -1, gives an empty string.
    return index >= 0 && static_cast<size_t>(index) < FPaths.size() ? FPaths[static_cast<size_t>(index)] : String();
}

void TDirectoryListBox::Fill() {
    Clear();
    FPaths.clear();
    // The path from the drive's root down to the current folder, one level per line.
    std::vector<String> parts;
    // The first three characters are taken as the root row. For example, "c:\work\src" gives the
    // root "c:\" and the parts "work" and "src". Empty segments from doubled slashes are skipped.
    String root = FDirectory.substr(0, 3);
    String rest = FDirectory.size() > 3 ? FDirectory.substr(3) : String();
    size_t start = 0;
    while (start < rest.size()) {
        size_t end = rest.find('\\', start);
        if (end == String::npos) end = rest.size();
        if (end > start) parts.push_back(rest.substr(start, end - start));
        start = end + 1;
    }
    FPaths.push_back(root);
    Insert(0, root);
    String path = root;
    int depth = 1;
    for (const String& part : parts) {
        // Joins without doubling the root's slash: "c:\" plus "work" gives "c:\work", then
        // "c:\work\src". Each row is indented two spaces per level below the root.
        path = WithoutTrailingSlash(path) + (path.back() == '\\' ? "" : "\\") + part;
        FPaths.push_back(path);
        Insert(static_cast<int>(FPaths.size()) - 1, String(static_cast<size_t>(depth) * 2, ' ') + part);
        ++depth;
    }
    // The open folder's row is the last path row, and it is selected after the sub-folders are
    // added.
    int current = static_cast<int>(FPaths.size()) - 1;
    std::vector<String> subs;
    WIN32_FIND_DATAA fd;
    // The pattern is "c:\*" for a root and "c:\work\*" otherwise. Plain files and the "." and ".."
    // entries are dropped.
    String pattern = WithoutTrailingSlash(FDirectory) + (FDirectory.back() == '\\' ? "*" : "\\*");
    HANDLE h = FindFirstFileA(pattern.c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            if ((fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && strcmp(fd.cFileName, ".") != 0 &&
                strcmp(fd.cFileName, "..") != 0)
                subs.push_back(fd.cFileName);
        } while (FindNextFileA(h, &fd));
        FindClose(h);
    }
    std::sort(subs.begin(), subs.end(), [](const String& a, const String& b) { return lstrcmpiA(a.c_str(), b.c_str()) < 0; });
    String base = FDirectory.back() == '\\' ? FDirectory : FDirectory + "\\";
    for (const String& s : subs) {
        FPaths.push_back(base + s);
        // Sub-folders sit one level deeper than the open folder, since depth ends at the number of
        // parts plus one.
        Insert(static_cast<int>(FPaths.size()) - 1, String(static_cast<size_t>(depth) * 2, ' ') + s);
    }
    SetItemIndex(current);
}

bool TDirectoryListBox::ChoosesOtherFolder() const {
    int i = ItemIndex();
    // With no selection this returns false.
    return i >= 0 && lstrcmpiA(ItemPath(i).c_str(), FDirectory.c_str()) != 0;
}

void TDirectoryListBox::Dispatch(TMessage& msg) {
    if (msg.Msg == WM_GETDLGCODE && msg.LParam) {
        // Enter on another folder's line opens it here instead of pressing the dialog's default
        // button; on the open folder's own line it is the dialog's (a second Enter accepts).
        const MSG* key = reinterpret_cast<const MSG*>(msg.LParam);
        if (key->message == WM_KEYDOWN && key->wParam == VK_RETURN && ChoosesOtherFolder()) {
            // Adding DLGC_WANTMESSAGE to the default code lets the key reach the WM_KEYDOWN branch
            // below, instead of the dialog manager.
            msg.Result = CallDefault(msg.Msg, msg.WParam, msg.LParam) | DLGC_WANTMESSAGE;
            return;
        }
    }
    // A double-click opens the selected row even when it is the open folder, which refills the
    // list. Enter opens a row only when it names another folder.
    if (msg.Msg == WM_LBUTTONDBLCLK || (msg.Msg == WM_KEYDOWN && msg.WParam == VK_RETURN && ChoosesOtherFolder())) {
        int i = ItemIndex();
        if (i >= 0) {
            SetDirectory(ItemPath(i));
            msg.Result = 0;
            return;
        }
    }
    // All other messages, and the cases above with no selection, get the list box's normal
    // handling.
    TListBox::Dispatch(msg);
}
