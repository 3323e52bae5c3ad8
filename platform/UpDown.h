// Up-down arrows bound to an edit that holds the number.
#pragma once
#include "platform/StdCtrls.h"

using TUDChangingEvent = std::function<void(TObject* Sender, bool& AllowChange)>;

class TUpDown : public TControl {
public:
    explicit TUpDown(TControl* parent);
    // Sits at the edit's right edge and writes its number into it; the edit's OnChange fires.
    void SetAssociate(TCustomEdit* edit);
    TCustomEdit* Associate() const { return FAssociate; }
    void SetRange(int min, int max);
    void SetIncrement(int step);
    void SetWrap(bool on) { FWrap = on; }  // past one end comes the other end
    int Position() const;
    void SetPosition(int p);
    TUDChangingEvent OnChanging;  // before a user's step; set AllowChange false to refuse it

protected:
    bool Notify(NMHDR* hdr, LRESULT& result) override;
    bool Scrolled(WORD code) override;

private:
    TCustomEdit* FAssociate = nullptr;
    bool FWrap = false;
};
