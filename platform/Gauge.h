// A horizontal progress bar with its percentage written in the middle.
#pragma once
#include "platform/Control.h"

class TCGauge : public TControl {
public:
    explicit TCGauge(TControl* parent);
    int MinValue() const { return FMin; }
    int MaxValue() const { return FMax; }
    void SetRange(int min, int max);
    int Progress() const { return FProgress; }
    void SetProgress(int p);  // held within the range
    int PercentDone() const;
    void SetForeColor(TColor c);
    void SetBackColor(TColor c);

protected:
    void Paint(HDC dc, const RECT& client) override;

private:
    int FMin = 0, FMax = 100, FProgress = 0;
    TColor FForeColor = clBlack, FBackColor = clWhite;
};
