#include "ui/ReadLogDlg.h"

#include <windows.h>

#include "model/Gvariables.h"

TReadLogDlg* ReadLogDlg = nullptr;

bool ReadSharedText(const String& path, String& text) {
    // The program appends to the log during a run: let writers and deleters in.
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    text.clear();
    char buffer[65536];
    DWORD got = 0;
    while (ReadFile(h, buffer, sizeof buffer, &got, nullptr) && got > 0) text.append(buffer, got);
    CloseHandle(h);
    return true;
}

TReadLogDlg::TReadLogDlg(TComponent* owner) : TForm(owner) {
    SetCaption("Activity Log");
    SetBorderStyle(bsDialog);
    SetBorderIcons(0);
    SetPosition(poScreenCenter);
    SetClientSize(620, 440);
    TitlePanel = Make<TPanel>(this, 8, 8, 604, 26, "Log File Viewer");
    TitlePanel->SetFontStyle(fsBold);
    RichEdit1 = Make<TRichEdit>(this, 8, 40, 604, 350);
    RichEdit1->SetReadOnly(true);
    RichEdit1->SetColor(clWindow);
    TFont mono = RichEdit1->Font();
    mono.Name = "Courier New";
    RichEdit1->SetFont(mono);
    OKBtn = Make<TButton>(this, 200, 402, 110, 27, "Finished Viewing");
    OKBtn->SetDefault(true);
    OKBtn->SetCancel(true);
    OKBtn->SetModalResult(mrOk);
    ClearLogButton = Make<TButton>(this, 320, 402, 110, 27, "Clear Log");
    ClearLogButton->OnClick = Bind(this, &TReadLogDlg::ClearLogButtonClick);
    OnCreate = Bind(this, &TReadLogDlg::FormCreate);
    OnShow = Bind(this, &TReadLogDlg::FormShow);
    SetActiveControl(OKBtn);
}

void TReadLogDlg::FormCreate(TObject*) {}

void TReadLogDlg::FormShow(TObject*) {
    THourGlass wait;
    RichEdit1->Clear();
    String text;
    if (FileExists(LogPath()) && ReadSharedText(LogPath(), text))
        RichEdit1->SetText(text);
    else
        RichEdit1->SetText("The log file is empty (or it has been deleted).");
}

void TReadLogDlg::ClearLogButtonClick(TObject*) {
    const String caption = FSettings ? FSettings->ProductName : String();
    if (Application->MessageBox("Are you sure you want to delete the contents of the log file?", caption,
                                MB_YESNO) != mrYes)
        return;
    DeleteFileA(LogPath().c_str());
    RichEdit1->Clear();
}
