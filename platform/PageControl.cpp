/*
 * Keeps a list of sheets in each page control, plus one active sheet. Each sheet adds itself on
 * construction and fills the control's client area. SetActivePage shows the new sheet before
 * hiding the old one, then fires the old sheet's OnHide, the new sheet's OnShow and the control's
 * OnChange, in that order.
 */
#include "platform/PageControl.h"

#include <algorithm>

TTabSheet::TTabSheet(TPageControl* pageControl) : TControl(pageControl), FPageControl(pageControl) {
    // Only the first sheet starts visible, and it becomes the active page.
    FVisible = pageControl->FPages.empty();
    CreateHandle(kQvWindowClass, WS_CLIPCHILDREN, WS_EX_CONTROLPARENT, 0, 0, 100, 100);
    pageControl->FPages.push_back(this);
    if (!pageControl->FActive) pageControl->FActive = this;
    SetAlign(alClient);
}

int TTabSheet::PageIndex() const {
    auto& pages = FPageControl->FPages;
    auto it = std::find(pages.begin(), pages.end(), this);
    return it == pages.end() ? -1 : static_cast<int>(it - pages.begin());
}

TPageControl::TPageControl(TControl* parent) : TControl(parent) {
    CreateHandle(kQvWindowClass, WS_CLIPCHILDREN, WS_EX_CONTROLPARENT, 0, 0, 289, 193);
}

void TPageControl::SetActivePage(TTabSheet* sheet) {
    // A sheet of another page control is ignored; null is allowed and leaves no page active.
    if (sheet == FActive || (sheet && sheet->FPageControl != this)) return;
    TTabSheet* old = FActive;
    FActive = sheet;
    if (sheet) sheet->SetVisible(true);
    if (old) {
        old->SetVisible(false);
        if (old->OnHide) old->OnHide(old);
    }
    if (sheet && sheet->OnShow) sheet->OnShow(sheet);
    if (OnChange) OnChange(this);
}

int TPageControl::ActivePageIndex() const { return FActive ? FActive->PageIndex() : -1; }
void TPageControl::SetActivePageIndex(int i) {
    // An out-of-range index such as -1 or PageCount() leaves no page active.
    SetActivePage(i >= 0 && i < PageCount() ? FPages[static_cast<size_t>(i)] : nullptr);
}
