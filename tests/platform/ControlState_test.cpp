// What dialogs show from code and from the mouse: stored check states without click events,
// labels that show "&", a disabled check list that looks disabled, a tree that selects the
// node under a right click and shows the hint of the node under the pointer.
#include <gtest/gtest.h>

#include "platform/CheckLst.h"
#include "platform/Forms.h"
#include "platform/Menus.h"
#include "platform/StdCtrls.h"
#include "platform/TreeView.h"
#include "tests/support/GuiTest.h"

namespace {

// Checks what controls show when code stores state or the mouse acts on them. Each test gets a
// fresh 420x320 form, shown in SetUp and freed in TearDown together with every control made on it.
// Click posts a real mouse press and release and pumps the queue. TreeFixture adds a tree with
// three root nodes and finds a node's middle for right clicks and pointer moves. The free
// functions read back the pixels of an owner-drawn list item, a tooltip window and its text for
// the tests to check.
class ControlState : public ::testing::Test {
protected:
    void SetUp() override {
        guitest::StartWatchdog(120);
        Form = CreateForm<TForm>(nullptr);
        Form->SetBounds(40, 40, 420, 320);
        Form->Show();
    }
    void TearDown() override { Form->Free(); }
    // A left click as the mouse gives it, in the middle of the control.
    static void Click(TControl* c) {
        // MAKELPARAM puts x in the low word and y in the high word, in client coordinates as mouse
        // messages expect.
        LPARAM at = MAKELPARAM(c->ClientWidth() / 2, c->ClientHeight() / 2);
        // Posted rather than sent, so the press and release pass through the queue like real
        // input. ProcessMessages then delivers both.
        PostMessageA(c->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, at);
        PostMessageA(c->Handle(), WM_LBUTTONUP, 0, at);
        Application->ProcessMessages();
    }
    TForm* Form = nullptr;
};

TEST_F(ControlState, StoredChecksShowWithoutAClickWhileTheUsersClickStillFires) {
    auto* box = Make<TCheckBox>(Form, 10, 10, 150, 17, "Apply filter to sub-folders");
    auto* group = Make<TGroupBox>(Form, 10, 40, 200, 90, "Level");
    auto* none = Make<TRadioButton>(group, 10, 20, 150, 17, "None");
    auto* strong = Make<TRadioButton>(group, 10, 45, 150, 17, "Strong");
    int boxClicks = 0, noneClicks = 0, strongClicks = 0;
    box->OnClick = [&](TObject*) { ++boxClicks; };
    none->OnClick = [&](TObject*) { ++noneClicks; };
    strong->OnClick = [&](TObject*) { ++strongClicks; };
    struct Case {
        const char* what;
        std::function<void()> act;
        bool box, none, strong;
        int boxClicks, noneClicks, strongClicks;
    };
    // Trace: silent stores check the box, then strong, then none, and none unchecks strong with no
    // click from anyone. Click(box) toggles it from true to false and fires it. Click(strong)
    // checks strong and unchecks none, firing only strong. SetChecked, unlike the silent setter,
    // fires.
    const Case cases[] = {
        {"stored check on the box", [&] { box->SetCheckedSilently(true); }, true, false, false, 0, 0, 0},
        {"stored choice of a radio button", [&] { strong->SetCheckedSilently(true); }, true, false, true, 0, 0, 0},
        {"the other radio button stored", [&] { none->SetCheckedSilently(true); }, true, true, false, 0, 0, 0},
        {"the user clicks the box", [&] { Click(box); }, false, true, false, 1, 0, 0},
        {"the user clicks a radio button", [&] { Click(strong); }, false, false, true, 1, 0, 1},
        {"stored uncheck of the box", [&] { box->SetCheckedSilently(false); }, false, false, true, 1, 0, 1},
        {"code that acts: SetChecked fires", [&] { box->SetChecked(true); }, true, false, true, 2, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.act();
        EXPECT_EQ(box->Checked(), c.box);
        EXPECT_EQ(none->Checked(), c.none);
        EXPECT_EQ(strong->Checked(), c.strong);
        EXPECT_EQ(boxClicks, c.boxClicks);
        EXPECT_EQ(noneClicks, c.noneClicks);
        EXPECT_EQ(strongClicks, c.strongClicks);
    }
}

// The width a label sizes itself to tells whether "&" is drawn or taken as a marker.
TEST_F(ControlState, ALabelShowsAmpersandsAsTheyStandWhenAskedTo) {
    struct Case {
        const char* text;
        bool literal;
    };
    // With literal set, "R&&D" draws both ampersands. The last row takes the single & in the path
    // as a marker.
    const Case cases[] = {{"C:\\Tom & Jerry\\Notes", true}, {"R&&D", true}, {"C:\\Tom & Jerry\\Notes", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto* label = new TLabel(Form);
        // Prefix handling is turned off exactly for the literal cases, before the caption is set.
        label->SetShowAccelChar(!c.literal);
        label->SetCaption(c.text);
        HDC dc = GetDC(label->Handle());
        // The label's own font is selected so the measured width compares with the width the label
        // sized itself to.
        HGDIOBJ old = SelectObject(dc, label->Font().Handle());
        RECT r{0, 0, 0, 0};
        // DT_NOPREFIX measures every & as a drawn character. r.right is therefore the full literal
        // width, which a label taking & as a marker cannot reach.
        DrawTextA(dc, c.text, -1, &r, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
        SelectObject(dc, old);
        ReleaseDC(label->Handle(), dc);
        if (c.literal) {
            EXPECT_GE(label->Width(), r.right) << "room for every character, each & included";
        } else {
            EXPECT_LT(label->Width(), r.right) << "the & is a marker, not drawn";
        }
        // SS_NOPREFIX is set on the window exactly when the & stays literal.
        EXPECT_EQ((GetWindowLongA(label->Handle(), GWL_STYLE) & SS_NOPREFIX) != 0, c.literal);
        EXPECT_EQ(label->Caption(), c.text);
        label->Free();
    }
}

// Draws one item of the list into a bitmap through the list's own drawing message.
std::vector<COLORREF> DrawItemPixels(TCheckListBox* list, int index, bool selected) {
    RECT item;
    // The item's rectangle in list coordinates gives only the size; drawing goes to a bitmap
    // placed at the origin.
    SendMessageA(list->Handle(), LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
    int w = item.right - item.left, h = item.bottom - item.top;
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    // Made compatible with the screen DC, not with the memory DC, whose default bitmap is
    // monochrome.
    HBITMAP bmp = CreateCompatibleBitmap(screen, w, h);
    HGDIOBJ old = SelectObject(dc, bmp);
    SelectObject(dc, list->Font().Handle());
    DRAWITEMSTRUCT dis{};
    dis.CtlType = ODT_LISTBOX;
    dis.CtlID = static_cast<UINT>(GetDlgCtrlID(list->Handle()));
    dis.itemID = static_cast<UINT>(index);
    dis.itemAction = ODA_DRAWENTIRE;
    dis.itemState = selected ? ODS_SELECTED : 0;
    dis.hwndItem = list->Handle();
    dis.hDC = dc;
    dis.rcItem = RECT{0, 0, w, h};
    // WM_DRAWITEM goes to the parent, where owner-drawn list items are painted. The reply is drawn
    // into the bitmap through dis.hDC.
    SendMessageA(GetParent(list->Handle()), WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
    std::vector<COLORREF> pixels;
    // Reads the item row by row, w*h values in all.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) pixels.push_back(GetPixel(dc, x, y));
    // The old bitmap goes back into the DC before the bitmap is deleted.
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    return pixels;
}

TEST_F(ControlState, ADisabledCheckListDrawsGreyWithoutSelection) {
    auto* list = Make<TCheckListBox>(Form, 10, 10, 200, 100);
    for (const char* s : {"Documents", "Pictures"}) list->Add(s);
    list->SetChecked(0, true);
    // Counts pixels exactly equal to the current system colour, so anti-aliased shades are not
    // counted.
    auto count = [](const std::vector<COLORREF>& px, int sysColor) {
        COLORREF want = GetSysColor(sysColor);
        return std::count(px.begin(), px.end(), want);
    };
    std::vector<COLORREF> enabled = DrawItemPixels(list, 0, true);
    EXPECT_GT(count(enabled, COLOR_HIGHLIGHT), 0) << "enabled: the selected item is highlighted";
    list->SetEnabled(false);
    // When disabled, a selected and a plain item must both draw grey and without highlight.
    for (bool selected : {true, false}) {
        SCOPED_TRACE(selected ? "selected item" : "plain item");
        std::vector<COLORREF> disabled = DrawItemPixels(list, 0, selected);
        EXPECT_EQ(count(disabled, COLOR_HIGHLIGHT), 0) << "no selection shown";
        EXPECT_EQ(count(disabled, COLOR_WINDOWTEXT), 0) << "neither text nor check mark in the enabled colour";
        EXPECT_GT(count(disabled, COLOR_GRAYTEXT), 0) << "grey text";
    }
}

// Three root nodes with the first selected. The pump lets the selection settle before any test
// moves the mouse.
class TreeFixture : public ControlState {
protected:
    void SetUp() override {
        ControlState::SetUp();
        Tree = Make<TTreeView>(Form, 10, 10, 250, 200);
        First = Tree->AddChild(nullptr, "C:");
        Second = Tree->AddChild(nullptr, "D:");
        Third = Tree->AddChild(nullptr, "E:");
        Tree->SetSelected(First);
        Application->ProcessMessages();
    }
    POINT Middle(TTreeNode* n) const {
        union {
            RECT r;
            HTREEITEM item;
        } u{};
        u.item = n->ItemId();  // the message takes the item in the rectangle's place
        // wParam TRUE asks for the rectangle of the node's text only, so the middle lies over the
        // label.
        SendMessageA(Tree->Handle(), TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&u.r));
        RECT r = u.r;
        // Integer midpoint, in the tree's client coordinates.
        return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    TTreeView* Tree = nullptr;
    TTreeNode *First = nullptr, *Second = nullptr, *Third = nullptr;
};

TEST_F(TreeFixture, ARightClickSelectsTheNodeUnderThePointerBeforeTheMenuOpens) {
    auto* menu = new TPopupMenu(Form);
    menu->Add("&Select most recent files in this folder");
    Tree->SetPopupMenu(menu);
    TTreeNode* selectedWhenOpened = nullptr;
    int opened = 0;
    menu->OnPopup = [&](TObject*) {
        ++opened;
        selectedWhenOpened = Tree->Selected();
        // EndMenu closes the open menu so the loop can right click the next target.
        guitest::Later([] { EndMenu(); });
    };
    // Third comes first, then Second, so each click has to move the selection off a node that is
    // neither First nor the one before.
    for (TTreeNode* target : {Third, Second}) {
        SCOPED_TRACE(target->Text());
        POINT p = Middle(target);
        POINT s = Tree->ClientToScreen(p);
        // The pointer is moved to the same screen point as the posted click, so both agree on the
        // node under it.
        SetCursorPos(s.x, s.y);
        PostMessageA(Tree->Handle(), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(p.x, p.y));
        PostMessageA(Tree->Handle(), WM_RBUTTONUP, 0, MAKELPARAM(p.x, p.y));
        int before = opened;
        // Comparing with before counts only the menu opened by this target's click.
        ASSERT_TRUE(guitest::PumpUntil([&] { return opened > before; }, 3000)) << "the menu opens";
        EXPECT_EQ(selectedWhenOpened, target);
        Application->ProcessMessages();
    }
}

String ToolTipText(HWND tip, HWND tool) {
    char buf[256] = {};
    TTTOOLINFOA ti{};
    // The V2 size is enough for TTM_GETTEXTA to fill lpszText.
    ti.cbSize = TTTOOLINFOA_V2_SIZE;
    ti.hwnd = GetParent(tool);
    ti.uId = reinterpret_cast<UINT_PTR>(tool);
    ti.lpszText = buf;
    // The tool is looked up by the pair of parent window and tree handle. buf starts zeroed, so a
    // failed lookup returns "".
    SendMessageA(tip, TTM_GETTEXTA, sizeof buf, reinterpret_cast<LPARAM>(&ti));
    return buf;
}

HWND ToolTipOf(HWND root) {
    struct Find {
        HWND root, found;
    } f{root, nullptr};
    // Goes through the top-level windows of this thread only. The callback stops the enumeration
    // by returning FALSE once a tooltip owned by root is found.
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND h, LPARAM p) -> BOOL {
            auto* f = reinterpret_cast<Find*>(p);
            char cls[64] = {};
            GetClassNameA(h, cls, sizeof cls);
            if (lstrcmpiA(cls, TOOLTIPS_CLASSA) == 0 && GetWindow(h, GW_OWNER) == f->root) f->found = h;
            return f->found == nullptr;
        },
        reinterpret_cast<LPARAM>(&f));
    return f.found;
}

// The tree's Hint follows the node under the pointer: the node's hint, or "" over a node without
// one or over empty space.
TEST_F(TreeFixture, ThePointerShowsTheHintOfTheNodeItRestsOn) {
    Second->SetHint("folder/file not available");
    struct Case {
        const char* what;
        std::function<POINT()> at;
        const char* hint;
    };
    const Case cases[] = {
        {"over a node with a hint", [&] { return Middle(Second); }, "folder/file not available"},
        {"over a node without one", [&] { return Middle(First); }, ""},
        {"below every node", [&] { return POINT{20, 190}; }, ""},
        {"back over the node with a hint", [&] { return Middle(Second); }, "folder/file not available"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        POINT p = c.at();
        PostMessageA(Tree->Handle(), WM_MOUSEMOVE, 0, MAKELPARAM(p.x, p.y));
        Application->ProcessMessages();
        EXPECT_EQ(Tree->Hint(), c.hint);
        // The tooltip text is checked only when a hint is expected. An empty hint needs no
        // tooltip.
        if (*c.hint) {
            HWND tip = ToolTipOf(Form->Handle());
            ASSERT_NE(tip, nullptr);
            EXPECT_EQ(ToolTipText(tip, Tree->Handle()), c.hint);
        }
    }
}

}  // namespace
