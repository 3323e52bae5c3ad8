// The base of every window of the forms layer: one HWND, one message entry (Dispatch),
// notifications that Windows sends to a parent reflected to the child they concern.
#pragma once
#include "platform/Component.h"

#include <cstring>
#include <stdexcept>

class TForm;
class TPopupMenu;

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };
enum TMouseButton { mbLeft, mbRight, mbMiddle };
enum TAlignment { taLeftJustify, taRightJustify, taCenter };

using TShiftState = unsigned;
constexpr TShiftState ssShift = 1, ssAlt = 2, ssCtrl = 4, ssLeft = 8, ssRight = 16, ssMiddle = 32,
                      ssDouble = 64;

using TMouseEvent = std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(TObject* Sender, TShiftState Shift, int X, int Y)>;
using TKeyEvent = std::function<void(TObject* Sender, WORD& Key, TShiftState Shift)>;

using TCursor = int;
constexpr TCursor crDefault = 0, crArrow = -2, crIBeam = -4, crHourGlass = -11, crHandPoint = -21;
HCURSOR CursorHandle(TCursor c);
// The screen-wide cursor behind Screen->Cursor: while it is not crDefault every window shows it.
TCursor ScreenCursor();
void SetScreenCursor(TCursor c);
// Called inside a catch block of the window procedure: shows the exception in flight.
void HandleWindowException();

// Colours: an RGB value, or a system colour with the high bit set.
using TColor = int32_t;
constexpr TColor clSystemColor = static_cast<TColor>(0x80000000u);
constexpr TColor clBtnFace = clSystemColor | COLOR_BTNFACE;
constexpr TColor clWindow = clSystemColor | COLOR_WINDOW;
constexpr TColor clWindowText = clSystemColor | COLOR_WINDOWTEXT;
constexpr TColor clBtnText = clSystemColor | COLOR_BTNTEXT;
constexpr TColor clGrayText = clSystemColor | COLOR_GRAYTEXT;
constexpr TColor clHighlight = clSystemColor | COLOR_HIGHLIGHT;
constexpr TColor clBlack = 0x000000, clWhite = 0xFFFFFF, clRed = 0x0000FF, clGreen = 0x008000,
                 clBlue = 0xFF0000, clNavy = 0x800000, clYellow = 0x00FFFF, clGray = 0x808080,
                 clSilver = 0xC0C0C0, clMaroon = 0x000080;
COLORREF ColorToRGB(TColor c);
HBRUSH ColorBrush(TColor c);  // cached; never freed by the caller

using TFontStyles = unsigned;
constexpr TFontStyles fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8;

struct TFont {
    String Name = "Tahoma";
    int Size = 8;  // points
    TFontStyles Style = 0;
    TColor Color = clWindowText;
    HFONT Handle() const;  // cached per name, size and style; never freed by the caller
    bool operator==(const TFont& o) const {
        return Name == o.Name && Size == o.Size && Style == o.Style && Color == o.Color;
    }
};

class TControl : public TComponent {
public:
    // A control is owned by its parent, which frees it; a form passes no parent.
    explicit TControl(TControl* parent) : TControl(parent, parent) {}
    ~TControl() override;

    HWND Handle() const { return FHandle; }
    TControl* Parent() const { return FParent; }
    TForm* ParentForm() const;  // the form this control lies on (itself for a form)
    static TControl* FromHandle(HWND h);

    int ControlCount() const { return static_cast<int>(FControls.size()); }
    TControl* Controls(int i) const { return FControls.at(static_cast<size_t>(i)); }

    // Position in the parent's client area (a form: on the screen), outer size.
    int Left() const;
    int Top() const;
    int Width() const;
    int Height() const;
    int ClientWidth() const;
    int ClientHeight() const;
    virtual void SetBounds(int left, int top, int width, int height);
    void SetLeft(int v) { SetBounds(v, Top(), Width(), Height()); }
    void SetTop(int v) { SetBounds(Left(), v, Width(), Height()); }
    void SetWidth(int v) { SetBounds(Left(), Top(), v, Height()); }
    void SetHeight(int v) { SetBounds(Left(), Top(), Width(), v); }
    TAlign Align() const { return FAlign; }
    void SetAlign(TAlign a);

    bool Visible() const { return FVisible; }
    virtual void SetVisible(bool v);
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }
    bool Showing() const;  // visible together with every parent
    bool Enabled() const;
    void SetEnabled(bool v);

    String Caption() const;
    virtual void SetCaption(const String& s);
    String Text() const { return Caption(); }
    void SetText(const String& s) { SetCaption(s); }

    const TFont& Font() const { return FFont; }
    virtual void SetFont(const TFont& f);
    void SetFontStyle(TFontStyles s);
    void SetFontSize(int points);
    void SetFontColor(TColor c);
    TColor Color() const { return FColor; }
    void SetColor(TColor c);
    TCursor Cursor() const { return FCursor; }
    void SetCursor(TCursor c) { FCursor = c; }
    const String& Hint() const { return FHint; }
    void SetHint(const String& s);
    bool ShowHint() const { return FShowHint; }
    void SetShowHint(bool on);
    TPopupMenu* PopupMenu() const { return FPopupMenu; }
    void SetPopupMenu(TPopupMenu* m) { FPopupMenu = m; }

    void SetFocus();
    bool Focused() const;
    bool CanFocus() const;
    void Invalidate();
    void Repaint();  // paints now
    void BringToFront();
    POINT ClientToScreen(POINT p) const;
    POINT ScreenToClient(POINT p) const;

    // Places the children that have an Align; runs on every resize.
    virtual void AlignControls();

    // Fires OnClick; what a user's click does.
    virtual void Click();

    // The one entry of every message of this window. Override to handle a message of one's
    // own and pass every other one on to the inherited Dispatch.
    virtual void Dispatch(TMessage& msg);

    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TNotifyEvent OnResize;
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;
    TMouseMoveEvent OnMouseMove;
    TKeyEvent OnKeyDown;

protected:
    TControl(TComponent* owner, TControl* parent);  // a form: owner without parent
    // Creates the window as a child of the parent (or top-level for a form). Native classes
    // are subclassed so that their messages pass Dispatch too.
    void CreateHandle(const char* className, DWORD style, DWORD exStyle, int left, int top, int width,
                      int height, HWND owner = nullptr);
    // Common handling, then the window's own procedure.
    void DefaultHandler(TMessage& msg);
    LRESULT CallDefault(UINT msg, WPARAM w, LPARAM l);

    // Notifications reflected from the parent. Return true when handled.
    virtual bool CommandNotify(WORD /*code*/) { return false; }
    virtual bool Notify(NMHDR* /*hdr*/, LRESULT& /*result*/) { return false; }
    virtual bool DrawItem(DRAWITEMSTRUCT* /*dis*/) { return false; }
    virtual bool MeasureItem(MEASUREITEMSTRUCT* /*mis*/) { return false; }
    virtual bool Scrolled(WORD /*code*/) { return false; }
    // Colours for a native control; nullptr keeps the system's.
    virtual HBRUSH CtlColor(HDC dc);
    // Painting of the layer's own window classes.
    virtual void Paint(HDC /*dc*/, const RECT& /*client*/) {}
    virtual void FontChanged() {}
    bool OwnClass() const { return FOldProc == nullptr; }
    void SetStyleBits(DWORD bits, bool on);
    void SetExStyleBits(DWORD bits, bool on);
    TShiftState ShiftFromKeys(WPARAM w) const;

    TControl* FParent;
    HWND FHandle = nullptr;
    bool FVisible = true;

private:
    friend LRESULT CALLBACK ControlWindowProc(HWND, UINT, WPARAM, LPARAM);
    void Detach();
    void UpdateTooltip();
    bool HandleMouse(TMessage& msg);

    WNDPROC FOldProc = nullptr;
    std::vector<TControl*> FControls;
    TAlign FAlign = alNone;
    TFont FFont;
    TColor FColor = clBtnFace;
    TCursor FCursor = crDefault;
    String FHint;
    bool FShowHint = false;
    HWND FTooltip = nullptr;
    TPopupMenu* FPopupMenu = nullptr;
};

// Holds a control's drawing for a scope (its BeginUpdate to its EndUpdate), also when an
// exception passes: a tree or a list filled with many items is drawn once, at the end.
template <class TUpdatable>
class TUpdateScope {
public:
    explicit TUpdateScope(TUpdatable& control) : FControl(control) { FControl.BeginUpdate(); }
    ~TUpdateScope() { FControl.EndUpdate(); }
    TUpdateScope(const TUpdateScope&) = delete;
    TUpdateScope& operator=(const TUpdateScope&) = delete;

private:
    TUpdatable& FControl;
};

// The layer's own window classes: "QvWindow" (a plain child the layer paints) and "QvForm".
extern const char* const kQvWindowClass;
extern const char* const kQvFormClass;
void RegisterQvClasses();
// Next control identifier; never IDOK or IDCANCEL.
int NextControlId();
