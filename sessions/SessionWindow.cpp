/*
 * Builds the session window's fixed layout and routes each view call to one control: trace list,
 * files-left panel, gauge or Abort caption.
 */
#include "sessions/SessionWindow.h"

#include "platform/DialogLayout.h"
#include "platform/ExtCtrls.h"
#include "platform/Gauge.h"
#include "platform/StdCtrls.h"

TSessionWindow::TSessionWindow(TComponent* owner, const String& designCaption) : TForm(owner) {
    SetFixedDialogFrame(this, designCaption, 420, 330);  // the user cannot close a running session

    // left, top, width, height
    Label1 = Make<TLabel>(this, 16, 12, 250, 16, "Number of Files Left to Process");
    // The panel reads zero until the run's first ShowFilesLeft call replaces its caption.
    FilesLeftPanel = Make<TPanel>(this, 16, 32, 120, 40, "0");
    FilesLeftPanel->SetBevelOuter(bvLowered);
    FilesLeftPanel->SetColor(clWhite);
    FilesLeftPanel->SetFontSize(18);   // 24 pixels
    AbortButton = Make<TButton>(this, 310, 36, 90, 28, "Abort");
    Label2 = Make<TLabel>(this, 16, 84, 250, 16, "Progress of Current File");
    UploadGauge = Make<TCGauge>(this, 16, 104, 384, 22);
    // TransferPercent yields 0 to 100, so percentages go to the gauge unscaled.
    UploadGauge->SetRange(0, 100);
    UploadGauge->SetForeColor(clBlue);
    Label3 = Make<TLabel>(this, 16, 138, 250, 16, "Process Status");
    lTrace = Make<TListBox>(this, 16, 158, 384, 156);
}

void TSessionWindow::Trace(const String& line) { lTrace->AddAndShow(line); }

void TSessionWindow::ShowFilesLeft(int32_t count) { FilesLeftPanel->SetCaption(IntToStr(count)); }

void TSessionWindow::ShowProgress(int32_t percent) { UploadGauge->SetProgress(percent); }

// Only the label changes; clicks still reach the run through the handler TSessionForm sets.
void TSessionWindow::ShowAbortCaption(const String& caption) { AbortButton->SetCaption(caption); }
