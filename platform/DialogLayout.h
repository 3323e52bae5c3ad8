// The parts every small dialog of the program is laid out with: a fixed frame centred on the
// screen, and an OK button that Enter clicks beside a Cancel button that Escape clicks.
#pragma once
#include "platform/Dialogs.h"
#include "platform/Forms.h"
#include "platform/StdCtrls.h"

// A fixed-size dialog frame without caption-bar buttons, centred on the screen.
inline void SetFixedDialogFrame(TForm* form, const String& caption, int clientWidth, int clientHeight) {
    form->SetCaption(caption);
    form->SetBorderStyle(bsDialog);
    form->SetBorderIcons(0);
    form->SetPosition(poScreenCenter);
    form->SetClientSize(clientWidth, clientHeight);
}

// The form's default button; its opener decides what a click does.
inline TButton* MakeOKButton(TControl* parent, int left, int top) {
    TButton* b = Make<TButton>(parent, left, top, 75, 25, "OK");
    b->SetDefault(true);
    return b;
}

// The form's cancel button: it ends the modal loop with mrCancel.
inline TButton* MakeCancelButton(TControl* parent, int left, int top) {
    TButton* b = Make<TButton>(parent, left, top, 75, 25, "Cancel");
    b->SetCancel(true);
    b->SetModalResult(mrCancel);
    return b;
}
