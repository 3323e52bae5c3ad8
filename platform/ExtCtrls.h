// Panels, bevels, pictures, splitters and timers.
#pragma once
#include "platform/Control.h"

// The first of these, bvNone, has the value 0.
enum TBevelCut { bvNone, bvLowered, bvRaised };

class TPanel : public TControl {
public:
    explicit TPanel(TControl* parent);
    void SetBevelOuter(TBevelCut b);
    void SetBevelInner(TBevelCut b);
    void SetAlignment(TAlignment a);

protected:
    void Paint(HDC dc, const RECT& client) override;

private:
    // A new panel has a raised outer edge, no inner edge and centred alignment until the setters
    // change them.
    TBevelCut FOuter = bvRaised;
    TBevelCut FInner = bvNone;
    TAlignment FAlignment = taCenter;
};

enum TBevelShape { bsBox, bsFrame, bsTopLine, bsBottomLine };

class TBevel : public TControl {
public:
    explicit TBevel(TControl* parent);
    void SetShape(TBevelShape s);

protected:
    void Paint(HDC dc, const RECT& client) override;

private:
    // A new bevel draws as bsFrame until SetShape is called.
    TBevelShape FShape = bsFrame;
};

// A picture: an icon or a bitmap, drawn at its own size (or stretched), optionally centred.
class TImage : public TControl {
public:
    explicit TImage(TControl* parent);
    ~TImage() override;
    void SetIcon(HICON icon);        // copied
    void SetBitmap(HBITMAP bitmap);  // taken over
    bool LoadFromFile(const String& path);
    int PictureWidth() const { return FPictureWidth; }
    int PictureHeight() const { return FPictureHeight; }
    // Each of the two setters stores its flag and invalidates, so the change shows at the next
    // Paint. Neither checks whether the value actually changed.
    void SetCenter(bool on) { FCenter = on; Invalidate(); }
    void SetStretch(bool on) { FStretch = on; Invalidate(); }

protected:
    void Paint(HDC dc, const RECT& client) override;

private:
    void ClearPicture();
    HICON FIcon = nullptr;
    HBITMAP FBitmap = nullptr;
    // PictureWidth and PictureHeight return these values as they stand. Both start at 0.
    int FPictureWidth = 0, FPictureHeight = 0;
    bool FCenter = false, FStretch = false;
};

// A bar between two aligned controls that resizes the one before it when dragged.
class TSplitter : public TControl {
public:
    explicit TSplitter(TControl* parent);
    // Public and preset to 30, so callers may assign it directly without a setter.
    int MinSize = 30;
    TNotifyEvent OnMoved;
    void Dispatch(TMessage& msg) override;

private:
    TControl* FindNeighbour() const;
    TControl* FNeighbour = nullptr;
    POINT FDownAt{};
    int FStartSize = 0;
};

class TTimer : public TComponent {
public:
    // A new timer starts disabled, with an interval of 1000 ms, as FEnabled and FInterval below
    // give.
    explicit TTimer(TComponent* owner) : TComponent(owner) {}
    ~TTimer() override;
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool on);
    unsigned Interval() const { return FInterval; }
    void SetInterval(unsigned ms);
    TNotifyEvent OnTimer;

private:
    void Update();
    bool FEnabled = false;
    unsigned FInterval = 1000;
    UINT_PTR FId = 0;
};
