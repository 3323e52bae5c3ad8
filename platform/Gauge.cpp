/*
 * Draws a progress bar as a control: SetRange and SetProgress keep the value clamped and
 * invalidate. Paint splits the client rectangle at the percentage into a bar and a rest, and
 * writes the percentage over both in opposite colours.
 */
#include "platform/Gauge.h"

TCGauge::TCGauge(TControl* parent) : TControl(parent) {
    CreateHandle(kQvWindowClass, 0, WS_EX_CLIENTEDGE, 0, 0, 100, 20);
    SetColor(FBackColor);
}

void TCGauge::SetRange(int min, int max) {
    FMin = min;
    // A max below min collapses the range, so SetRange(10, 5) gives 10..10.
    FMax = max > min ? max : min;
    // Clamps the held value into the new range.
    SetProgress(FProgress);
}
void TCGauge::SetProgress(int p) {
    if (p < FMin) p = FMin;
    if (p > FMax) p = FMax;
    if (p == FProgress) return;
    FProgress = p;
    Invalidate();
}
int TCGauge::PercentDone() const {
    if (FMax == FMin) return 0;
    // 64-bit arithmetic keeps wide ranges from overflowing; min 0, max 200, progress 50 gives 25.
    return static_cast<int>((static_cast<int64_t>(FProgress) - FMin) * 100 / (static_cast<int64_t>(FMax) - FMin));
}
void TCGauge::SetForeColor(TColor c) {
    FForeColor = c;
    Invalidate();
}
void TCGauge::SetBackColor(TColor c) {
    FBackColor = c;
    SetColor(c);
}

void TCGauge::Paint(HDC dc, const RECT& client) {
    int pct = PercentDone();
    RECT done = client;
    // A client 200 wide at 25% puts the bar's right edge 50 pixels in.
    done.right = client.left + static_cast<int>(static_cast<int64_t>(client.right - client.left) * pct / 100);
    RECT rest = client;
    rest.left = done.right;
    FillRect(dc, &done, ColorBrush(FForeColor));
    FillRect(dc, &rest, ColorBrush(FBackColor));
    String text = std::to_string(pct) + "%";
    HGDIOBJ old = SelectObject(dc, Font().Handle());
    SetBkMode(dc, TRANSPARENT);
    // The text in the background colour over the bar and in the bar colour over the rest.
    HRGN clip = CreateRectRgnIndirect(&done);
    SelectClipRgn(dc, clip);
    SetTextColor(dc, ColorToRGB(FBackColor));
    RECT r = client;
    DrawTextA(dc, text.c_str(), -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    HRGN clipRest = CreateRectRgnIndirect(&rest);
    SelectClipRgn(dc, clipRest);
    SetTextColor(dc, ColorToRGB(FForeColor));
    r = client;
    DrawTextA(dc, text.c_str(), -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    SelectClipRgn(dc, nullptr);
    DeleteObject(clip);
    DeleteObject(clipRest);
    SelectObject(dc, old);
}
