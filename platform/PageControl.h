// A page control without tabs: one sheet is shown at a time, chosen from code.
#pragma once
#include "platform/Control.h"

class TPageControl;

class TTabSheet : public TControl {
public:
    explicit TTabSheet(TPageControl* pageControl);
    TPageControl* PageControl() const { return FPageControl; }
    int PageIndex() const;
    TNotifyEvent OnShow;  // each time the sheet becomes the active page
    TNotifyEvent OnHide;

private:
    friend class TPageControl;
    TPageControl* FPageControl;
};

class TPageControl : public TControl {
public:
    explicit TPageControl(TControl* parent);
    int PageCount() const { return static_cast<int>(FPages.size()); }
    TTabSheet* Pages(int i) const { return FPages.at(static_cast<size_t>(i)); }
    TTabSheet* ActivePage() const { return FActive; }
    // Shows the sheet and fires its OnShow; setting the page that is already active does nothing.
    void SetActivePage(TTabSheet* sheet);
    int ActivePageIndex() const;
    void SetActivePageIndex(int i);
    TNotifyEvent OnChange;

private:
    friend class TTabSheet;
    std::vector<TTabSheet*> FPages;
    TTabSheet* FActive = nullptr;
};
