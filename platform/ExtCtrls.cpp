/*
 * Panel, bevel, image, splitter and timer controls built on the shared control base. The visual
 * controls create a window of kQvWindowClass and draw in their Paint overrides. Each setter stores
 * its field and invalidates, so the next paint uses the new value. The splitter resizes a touching
 * sibling while it holds the mouse capture, then has the parent align its controls again. The
 * timer keeps one application timer id and restarts it whenever its enabled state or interval
 * changes.
 */
#include "platform/ExtCtrls.h"

#include <windowsx.h>

#include "platform/Forms.h"

// ---------------------------------------------------------------- panel

TPanel::TPanel(TControl* parent) : TControl(parent) {
    // WS_EX_CONTROLPARENT lets dialog keyboard navigation tab into the panel's children, and
    // WS_CLIPCHILDREN keeps the panel's painting off them.
    CreateHandle(kQvWindowClass, WS_CLIPCHILDREN, WS_EX_CONTROLPARENT, 0, 0, 185, 41);
}
void TPanel::SetBevelOuter(TBevelCut b) {
    FOuter = b;
    Invalidate();
}
void TPanel::SetBevelInner(TBevelCut b) {
    FInner = b;
    Invalidate();
}
void TPanel::SetAlignment(TAlignment a) {
    FAlignment = a;
    Invalidate();
}

static void DrawBevel(HDC dc, RECT& r, TBevelCut cut) {
    if (cut == bvNone) return;
    // BF_ADJUST shrinks r past the drawn edge, so the inner bevel and the caption land inside the
    // outer bevel.
    DrawEdge(dc, &r, cut == bvRaised ? BDR_RAISEDINNER : BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
}

void TPanel::Paint(HDC dc, const RECT& client) {
    RECT r = client;
    DrawBevel(dc, r, FOuter);
    DrawBevel(dc, r, FInner);
    String s = Caption();
    if (s.empty()) return;
    HGDIOBJ old = SelectObject(dc, Font().Handle());
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, ColorToRGB(Font().Color));
    UINT align = FAlignment == taCenter ? DT_CENTER : FAlignment == taRightJustify ? DT_RIGHT : DT_LEFT;
    // Leaves 2 pixels of padding at each side so left- or right-aligned text does not touch the
    // bevel.
    InflateRect(&r, -2, 0);
    DrawTextA(dc, s.c_str(), -1, &r, align | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    // Restores the font that was selected before, so the DC is handed back as it was found.
    SelectObject(dc, old);
}

// ---------------------------------------------------------------- bevel

TBevel::TBevel(TControl* parent) : TControl(parent) {
    CreateHandle(kQvWindowClass, 0, WS_EX_TRANSPARENT, 0, 0, 50, 50);
    // Placing the bevel at the bottom of the sibling z-order, with a transparent style, lets
    // controls laid over it draw on top.
    SetWindowPos(FHandle, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    if (parent) SetColor(parent->Color());
}
void TBevel::SetShape(TBevelShape s) {
    FShape = s;
    Invalidate();
}
void TBevel::Paint(HDC dc, const RECT& client) {
    RECT r = client;
    switch (FShape) {
        case bsBox: DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT); break;
        case bsFrame: DrawEdge(dc, &r, EDGE_ETCHED, BF_RECT); break;
        case bsTopLine: DrawEdge(dc, &r, EDGE_ETCHED, BF_TOP); break;
        case bsBottomLine: DrawEdge(dc, &r, EDGE_ETCHED, BF_BOTTOM); break;
    }
}

// ---------------------------------------------------------------- image

TImage::TImage(TControl* parent) : TControl(parent) {
    if (parent) SetColor(parent->Color());
    CreateHandle(kQvWindowClass, 0, 0, 0, 0, 105, 105);
}
TImage::~TImage() { ClearPicture(); }
void TImage::ClearPicture() {
    // The image destroys both handles here, so it owns FIcon and FBitmap; SetBitmap takes over the
    // handle passed to it.
    if (FIcon) DestroyIcon(FIcon);
    if (FBitmap) DeleteObject(FBitmap);
    FIcon = nullptr;
    FBitmap = nullptr;
    FPictureWidth = FPictureHeight = 0;
}
void TImage::SetIcon(HICON icon) {
    ClearPicture();
    if (!icon) return;
    // The icon is copied, so the caller keeps ownership of its own handle.
    FIcon = CopyIcon(icon);
    ICONINFO ii{};
    if (GetIconInfo(FIcon, &ii)) {
        BITMAP bm{};
        GetObjectA(ii.hbmColor ? ii.hbmColor : ii.hbmMask, sizeof(bm), &bm);
        FPictureWidth = bm.bmWidth;
        // GetIconInfo creates bitmaps that the caller must delete. A monochrome icon's mask stacks
        // the AND and XOR masks, so its height is halved: a 32x64 mask gives 32x32.
        FPictureHeight = ii.hbmColor ? bm.bmHeight : bm.bmHeight / 2;
        if (ii.hbmColor) DeleteObject(ii.hbmColor);
        if (ii.hbmMask) DeleteObject(ii.hbmMask);
    }
    Invalidate();
}
void TImage::SetBitmap(HBITMAP bitmap) {
    ClearPicture();
    FBitmap = bitmap;
    if (bitmap) {
        BITMAP bm{};
        GetObjectA(bitmap, sizeof(bm), &bm);
        FPictureWidth = bm.bmWidth;
        FPictureHeight = bm.bmHeight;
    }
    Invalidate();
}
bool TImage::LoadFromFile(const String& path) {
    // The extension test ignores case, so ".ICO" counts as an icon; any other path is loaded as a
    // bitmap.
    bool icon = path.size() > 4 && lstrcmpiA(path.c_str() + path.size() - 4, ".ico") == 0;
    HANDLE h = LoadImageA(nullptr, path.c_str(), icon ? IMAGE_ICON : IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE);
    if (!h) return false;
    if (icon) {
        SetIcon(static_cast<HICON>(h));
        // SetIcon made its own copy, so the loaded handle is destroyed here, whereas a loaded
        // bitmap handle passes to the image.
        DestroyIcon(static_cast<HICON>(h));
    } else {
        SetBitmap(static_cast<HBITMAP>(h));
    }
    return true;
}
void TImage::Paint(HDC dc, const RECT& client) {
    int w = FStretch ? client.right : FPictureWidth, h = FStretch ? client.bottom : FPictureHeight;
    // Centering offsets use the picture size, so a picture larger than the client gets negative
    // offsets and is clipped on both sides: 200 wide in a 100-wide client gives x = -50.
    int x = FCenter && !FStretch ? (client.right - w) / 2 : 0, y = FCenter && !FStretch ? (client.bottom - h) / 2 : 0;
    if (FIcon) {
        DrawIconEx(dc, x, y, FIcon, w, h, 0, nullptr, DI_NORMAL);
    } else if (FBitmap) {
        HDC mem = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(mem, FBitmap);
        // The memory DC holds the bitmap as the source. StretchBlt scales only when w and h differ
        // from the picture's size, which happens in stretch mode.
        StretchBlt(dc, x, y, w, h, mem, 0, 0, FPictureWidth, FPictureHeight, SRCCOPY);
        SelectObject(mem, old);
        DeleteDC(mem);
    }
}

// ---------------------------------------------------------------- splitter

TSplitter::TSplitter(TControl* parent) : TControl(parent) {
    CreateHandle(kQvWindowClass, 0, 0, 0, 0, 3, 100);
    SetAlign(alLeft);
}

TControl* TSplitter::FindNeighbour() const {
    if (!FParent) return nullptr;
    TAlign a = Align();
    for (int i = 0; i < FParent->ControlCount(); ++i) {
        TControl* c = FParent->Controls(i);
        // The neighbour is a visible sibling with the same alignment whose edge meets the
        // splitter. For alLeft, a sibling at Left 0 with Width 150 matches a splitter at Left 150.
        if (c == this || c->Align() != a || !c->Visible()) continue;
        bool touches = false;
        switch (a) {
            case alLeft: touches = c->Left() + c->Width() == Left(); break;
            case alRight: touches = c->Left() == Left() + Width(); break;
            case alTop: touches = c->Top() + c->Height() == Top(); break;
            case alBottom: touches = c->Top() == Top() + Height(); break;
            default: break;
        }
        if (touches) return c;
    }
    return nullptr;
}

void TSplitter::Dispatch(TMessage& msg) {
    bool horizontal = Align() == alTop || Align() == alBottom;
    switch (msg.Msg) {
        case WM_SETCURSOR:
            // The sizing cursor is set only when no program-wide cursor is active, so a busy
            // cursor still shows.
            if (ScreenCursor() == crDefault) {
                ::SetCursor(LoadCursorA(nullptr, horizontal ? IDC_SIZENS : IDC_SIZEWE));
                msg.Result = TRUE;
                return;
            }
            break;
        case WM_LBUTTONDOWN:
            // The neighbour is found when the button goes down and kept for the drag. Without a
            // neighbour nothing is captured, and mouse moves are ignored.
            FNeighbour = FindNeighbour();
            if (FNeighbour) {
                GetCursorPos(&FDownAt);
                FStartSize = horizontal ? FNeighbour->Height() : FNeighbour->Width();
                SetCapture(FHandle);
            }
            msg.Result = 0;
            return;
        case WM_MOUSEMOVE:
            if (FNeighbour && GetCapture() == FHandle) {
                POINT p;
                GetCursorPos(&p);
                int delta = horizontal ? p.y - FDownAt.y : p.x - FDownAt.x;
                // For right or bottom alignment the neighbour lies beyond the splitter, so moving
                // toward it shrinks it. With a start size of 150 and a move of +20, alLeft gives
                // 170 and alRight gives 130.
                if (Align() == alRight || Align() == alBottom) delta = -delta;
                int size = FStartSize + delta;
                if (size < MinSize) size = MinSize;
                if (horizontal) FNeighbour->SetHeight(size);
                else FNeighbour->SetWidth(size);
                // The parent lays out its aligned children again for the new size.
                FParent->AlignControls();
            }
            msg.Result = 0;
            return;
        case WM_LBUTTONUP:
            if (GetCapture() == FHandle) {
                ReleaseCapture();
                FNeighbour = nullptr;
                // OnMoved fires only after a drag that took the capture.
                if (OnMoved) OnMoved(this);
            }
            msg.Result = 0;
            return;
    }
    TControl::Dispatch(msg);
}

// ---------------------------------------------------------------- timer

TTimer::~TTimer() { Application->StopTimer(FId); }

void TTimer::SetEnabled(bool on) {
    FEnabled = on;
    Update();
}
void TTimer::SetInterval(unsigned ms) {
    FInterval = ms;
    Update();
}
void TTimer::Update() {
    // The current timer is always stopped first, so a new interval starts counting from now; FId 0
    // means no timer is running.
    Application->StopTimer(FId);
    FId = 0;
    if (FEnabled && FInterval > 0)
        FId = Application->StartTimer(FInterval, [this] {
            if (OnTimer) OnTimer(this);
        });
}
