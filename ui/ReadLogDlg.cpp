#include "ui/ReadLogDlg.h"

#include <windows.h>

#include <algorithm>

#include "model/Gvariables.h"
#include "platform/DialogLayout.h"

TReadLogDlg* ReadLogDlg = nullptr;

namespace {
// What the edit control takes in one step without the window stalling noticeably.
constexpr size_t kLogPartBytes = 64 * 1024;
}  // namespace

size_t LogPartEnd(const String& text, size_t from, size_t most) {
    const size_t limit = std::min(text.size(), from + most);
    if (limit == text.size()) return limit;
    const size_t lineEnd = text.rfind('\n', limit - 1);
    if (lineEnd != String::npos && lineEnd >= from) return lineEnd + 1;
    // A line longer than a part: from is a character boundary, so walk characters from there.
    size_t at = from;
    for (;;) {
        const size_t step = IsDBCSLeadByte(static_cast<BYTE>(text[at])) ? 2 : 1;
        if (at + step > limit) break;
        at += step;
    }
    if (at > from + 1 && text[at - 1] == '\r' && text[at] == '\n') --at;
    return at > from ? at : std::min(text.size(), from + 2);
}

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
    SetFixedDialogFrame(this, "Activity Log", 620, 440);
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
    LoadTimer = new TTimer(this);
    LoadTimer->SetInterval(1);
    LoadTimer->OnTimer = Bind(this, &TReadLogDlg::LoadTimerTimer);
    OnCreate = Bind(this, &TReadLogDlg::FormCreate);
    OnShow = Bind(this, &TReadLogDlg::FormShow);
    SetActiveControl(OKBtn);
}

void TReadLogDlg::FormCreate(TObject*) {}

void TReadLogDlg::FormShow(TObject*) {
    StopLoading();
    RichEdit1->Clear();
    String text;
    bool read = false;
    {
        THourGlass wait;
        read = FileExists(LogPath()) && ReadSharedText(LogPath(), text);
    }
    if (!read) {
        RichEdit1->SetText("The log file is empty (or it has been deleted).");
        return;
    }
    // A zero byte (the zeroed tail of a log cut short by a crash) would end what the control
    // takes of the text.
    std::replace(text.begin(), text.end(), '\0', ' ');
    FLoadText = std::move(text);
    // A log of megabytes takes the edit control seconds: the first part now, the rest from the
    // timer, which waits behind the user's keys, clicks and painting.
    LoadTimerTimer(nullptr);
}

void TReadLogDlg::LoadTimerTimer(TObject* Sender) {
    if (Sender && !Visible()) {  // closed before the whole log was in
        StopLoading();
        return;
    }
    const size_t end = LogPartEnd(FLoadText, FLoadAt, kLogPartBytes);
    RichEdit1->AppendText(FLoadText.substr(FLoadAt, end - FLoadAt));
    FLoadAt = end;
    if (Loading())
        LoadTimer->SetEnabled(true);
    else
        StopLoading();
}

void TReadLogDlg::StopLoading() {
    LoadTimer->SetEnabled(false);
    String().swap(FLoadText);
    FLoadAt = 0;
}

void TReadLogDlg::ClearLogButtonClick(TObject*) {
    const String caption = FSettings ? FSettings->ProductName : String();
    if (Application->MessageBox("Are you sure you want to delete the contents of the log file?", caption,
                                MB_YESNO) != mrYes)
        return;
    StopLoading();
    DeleteFileA(LogPath().c_str());
    RichEdit1->Clear();
}
