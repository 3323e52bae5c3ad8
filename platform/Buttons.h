// Bit buttons and speed buttons.
#pragma once
#include "platform/StdCtrls.h"

enum TBitBtnKind { bkCustom, bkOK, bkCancel, bkYes, bkNo, bkClose, bkAbort, bkRetry, bkIgnore, bkAll };

// A push button with a kind that brings its caption, modal result, and default or cancel role.
class TBitBtn : public TButton {
public:
    explicit TBitBtn(TControl* parent, TBitBtnKind kind = bkCustom);
    void SetKind(TBitBtnKind kind);
    TBitBtnKind Kind() const { return FKind; }

private:
    TBitBtnKind FKind = bkCustom;
};

// A button that can stay pressed. Buttons of one parent with the same non-zero GroupIndex form a
// group: pressing one releases the others. A user's click never releases the pressed button of a
// group unless AllowAllUp is set; code can always release it.
class TSpeedButton : public TButton {
public:
    explicit TSpeedButton(TControl* parent);
    int GroupIndex() const { return FGroupIndex; }
    void SetGroupIndex(int g) { FGroupIndex = g; }
    bool AllowAllUp() const { return FAllowAllUp; }
    void SetAllowAllUp(bool on) { FAllowAllUp = on; }
    bool Down() const;
    void SetDown(bool on);  // no OnClick
    void ReleaseGroup();    // releases every button of its group
    void Click() override;

protected:
    bool CommandNotify(WORD code) override;

private:
    int FGroupIndex = 0;
    bool FAllowAllUp = false;
};
