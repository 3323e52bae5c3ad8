// An owner-drawn list box with a check box per item.
#pragma once
#include "platform/StdCtrls.h"

// Disabled, it draws every item grey with inactive boxes and no selection, as a disabled list.
class TCheckListBox : public TListBox {
public:
    explicit TCheckListBox(TControl* parent);
    // Width of the check box area at the left of each item: a press there toggles the item.
    static constexpr int CheckAreaWidth = 14;
    bool Checked(int index) const;
    void SetChecked(int index, bool on);  // from code: no event
    int CountChecked() const;
    // A user's toggle (mouse on the check box, or Space on the selected item) fires OnClickCheck,
    // then OnClick. A press elsewhere on an item fires OnClick.
    TNotifyEvent OnClickCheck;
    void Dispatch(TMessage& msg) override;

protected:
    bool CommandNotify(WORD code) override;
    bool DrawItem(DRAWITEMSTRUCT* dis) override;
    bool MeasureItem(MEASUREITEMSTRUCT* mis) override;

private:
    void Toggle(int index);
};
