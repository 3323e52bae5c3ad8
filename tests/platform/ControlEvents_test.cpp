// Change and click events fire as the windows expect them: also when code sets a value, never
// when the value stays the same.
#include <gtest/gtest.h>

#include "platform/Buttons.h"
#include "platform/ExtCtrls.h"
#include "platform/Forms.h"
#include "platform/Mask.h"
#include "platform/PageControl.h"
#include "platform/StdCtrls.h"
#include "platform/UpDown.h"
#include "tests/support/GuiTest.h"

namespace {

using ControlEvents = guitest::ShownFormTest;

// Tests the control wrappers' change and click events on a form the ShownFormTest fixture
// provides, covering edits and memos, password style, check boxes, radio buttons, speed buttons,
// an up-down, a combo box, a mask edit and a page control. Most tests run a table of cases in
// order against the same controls and counters. Each row's expected counts are running totals
// after its action, so a row only holds if every row above it left the state it expects. Actions
// from code and imitated user input (messages sent straight to the window) go side by side, so
// each row shows which of the two fire events and when.
TEST_F(ControlEvents, EditsFireOnChangeWhenTheTextReallyChanges) {
    auto* edit = Make<TEdit>(Form, 10, 10, 100, 21);
    auto* memo = Make<TMemo>(Form, 10, 40, 200, 80);
    int editChanges = 0, memoChanges = 0;
    edit->OnChange = [&](TObject*) { ++editChanges; };
    memo->OnChange = [&](TObject*) { ++memoChanges; };
    // editAfter and memoAfter are the totals of OnChange calls after this row's action, not the
    // count this row adds.
    struct Case {
        const char* what;
        std::function<void()> act;
        int editAfter, memoAfter;
    };
    const Case cases[] = {
        {"program sets a new text", [&] { edit->SetText("abc"); }, 1, 0},
        {"program sets the same text", [&] { edit->SetText("abc"); }, 1, 0},
        {"program empties it", [&] { edit->SetText(""); }, 2, 0},
        {"user types a character",
         [&] {
             // WM_CHAR with a repeat count of 1 in lParam goes straight to the edit's window
             // procedure. The edit was just emptied, so the text becomes "x".
             SendMessageA(edit->Handle(), WM_CHAR, 'x', 1);
         },
         3, 0},
        {"memo filled by the program", [&] { memo->SetText("line 1\nline 2"); }, 3, 1},
        {"memo filled with the same lines", [&] { memo->SetLines({"line 1", "line 2"}); }, 3, 2},
        {"memo given the very same text", [&] { memo->SetText("line 1\r\nline 2\r\n"); }, 3, 2},
        {"memo line added", [&] { memo->AddLine("line 3"); }, 3, 3},
    };
    // SCOPED_TRACE names the row in any failure, since every row checks the same two counters.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.act();
        EXPECT_EQ(editChanges, c.editAfter);
        EXPECT_EQ(memoChanges, c.memoAfter);
    }
    // Final state after every row: the typed character replaced nothing, and AddLine appended a
    // third line.
    EXPECT_EQ(edit->Text(), "x");
    EXPECT_EQ(memo->Lines(), (std::vector<String>{"line 1", "line 2", "line 3"}));
}

// The ES_PASSWORD bit of the live window follows PasswordChar: set by '*', cleared by 0. Text
// still reads back as typed, not masked.
TEST_F(ControlEvents, PasswordEditsUseThePasswordStyle) {
    auto* edit = Make<TEdit>(Form, 10, 10, 100, 21);
    // Reads the style from the window at each call, so each check sees the state after the setter
    // before it.
    auto style = [&] { return (GetWindowLongA(edit->Handle(), GWL_STYLE) & ES_PASSWORD) != 0; };
    EXPECT_FALSE(style());
    edit->SetPasswordChar('*');
    EXPECT_TRUE(style());
    EXPECT_EQ(edit->PasswordChar(), '*');
    edit->SetText("secret");
    EXPECT_EQ(edit->Text(), "secret");
    edit->SetPasswordChar(0);
    EXPECT_FALSE(style());
}

TEST_F(ControlEvents, CheckBoxFiresOnClickWhenItsStateChangesAlsoFromCode) {
    auto* box = Make<TCheckBox>(Form, 10, 10, 120, 17, "Enabled");
    int clicks = 0;
    box->OnClick = [&](TObject*) { ++clicks; };
    struct Case {
        const char* what;
        std::function<void()> act;
        bool checked;
        int clicks;
    };
    // Trace: SetChecked(true) fires once and a repeat does not; BM_CLICK toggles to false and
    // fires (2); unchecking an unchecked box fires nothing; Space toggles back to true and fires
    // (3).
    const Case cases[] = {
        {"code checks it", [&] { box->SetChecked(true); }, true, 1},
        {"code checks it again", [&] { box->SetChecked(true); }, true, 1},
        {"user clicks it", [&] { SendMessageA(box->Handle(), BM_CLICK, 0, 0); }, false, 2},
        {"code unchecks it while unchecked", [&] { box->SetChecked(false); }, false, 2},
        {"Space key", [&] {
             // A button toggles on the release of Space after its press, so both messages are
             // needed.
             SendMessageA(box->Handle(), WM_KEYDOWN, VK_SPACE, 0);
             // 0xC0000000 sets the previous-state and transition bits that a real key release
             // carries.
             SendMessageA(box->Handle(), WM_KEYUP, VK_SPACE, 0xC0000000);
         }, true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.act();
        EXPECT_EQ(box->Checked(), c.checked);
        EXPECT_EQ(clicks, c.clicks);
    }
}

TEST_F(ControlEvents, RadioButtonsOfOneParentUncheckEachOtherHiddenOnesIncluded) {
    auto* group = Make<TGroupBox>(Form, 10, 10, 200, 120, "Level");
    auto* other = Make<TRadioButton>(Form, 220, 10, 100, 17, "Elsewhere");
    TRadioButton* r[3];
    int clicks[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        // Every choice is a child of the group box, while other was made on Form, so other has a
        // different parent.
        r[i] = Make<TRadioButton>(group, 10, 20 + 25 * i, 150, 17, "Choice " + std::to_string(i));
        r[i]->OnClick = [&clicks, i](TObject*) { ++clicks[i]; };
    }
    r[1]->Hide();  // a button that is never shown still belongs to the group
    // other is checked first and must stay checked through every row, since only siblings of one
    // parent uncheck each other.
    other->SetChecked(true);
    struct Case {
        const char* what;
        std::function<void()> act;
        bool checked[3];
        int clicks[3];
    };
    // Trace: checking the hidden r[1] from code fires only its click. Clicking r[0] unchecks r[1]
    // without firing r[1]. Clicking the already checked r[0] adds no click. Checking r[2] from
    // code fires it. Unchecking r[2] leaves none checked and fires nothing.
    const Case cases[] = {
        {"code checks the hidden one", [&] { r[1]->SetChecked(true); }, {false, true, false}, {0, 1, 0}},
        {"user clicks the first", [&] { SendMessageA(r[0]->Handle(), BM_CLICK, 0, 0); }, {true, false, false}, {1, 1, 0}},
        {"user clicks the first again", [&] { SendMessageA(r[0]->Handle(), BM_CLICK, 0, 0); }, {true, false, false}, {1, 1, 0}},
        {"code checks the third", [&] { r[2]->SetChecked(true); }, {false, false, true}, {1, 1, 1}},
        {"code unchecks the third: no click", [&] { r[2]->SetChecked(false); }, {false, false, false}, {1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.act();
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(r[i]->Checked(), c.checked[i]) << "button " << i;
            EXPECT_EQ(clicks[i], c.clicks[i]) << "button " << i;
        }
        EXPECT_TRUE(other->Checked()) << "a radio button of another parent is not touched";
    }
}

TEST_F(ControlEvents, SpeedButtonGroupsKeepOneDownAndCodeCanReleaseAll) {
    auto* panel = Make<TPanel>(Form, 0, 0, 380, 40);
    TSpeedButton* b[3];
    int clicks[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        b[i] = Make<TSpeedButton>(panel, 5 + 90 * i, 5, 85, 25, "Mode " + std::to_string(i));
        // The three buttons share group index 1, which makes them one group. plain is never given
        // an index.
        b[i]->SetGroupIndex(1);
        b[i]->OnClick = [&clicks, i](TObject*) { ++clicks[i]; };
    }
    auto* plain = Make<TSpeedButton>(panel, 300, 5, 25, 25, "X");
    // BM_CLICK goes to the button's own window, as a click that reaches it would.
    auto press = [](TSpeedButton* s) { SendMessageA(s->Handle(), BM_CLICK, 0, 0); };
    struct Case {
        const char* what;
        std::function<void()> act;
        bool down[3];
        int clicks[3];
    };
    // Trace: a press downs that button and releases the other (1,1,0). Pressing the down button
    // again keeps it down but still counts (1,2,0). SetDown from code moves the group without a
    // click. ReleaseGroup called on b[0] releases b[2] too, so it acts on the whole group.
    const Case cases[] = {
        {"press the first", [&] { press(b[0]); }, {true, false, false}, {1, 0, 0}},
        {"press the second", [&] { press(b[1]); }, {false, true, false}, {1, 1, 0}},
        {"press the second again: stays down, clicks", [&] { press(b[1]); }, {false, true, false}, {1, 2, 0}},
        {"code presses the third: no click", [&] { b[2]->SetDown(true); }, {false, false, true}, {1, 2, 0}},
        {"code releases the whole group", [&] { b[0]->ReleaseGroup(); }, {false, false, false}, {1, 2, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.act();
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(b[i]->Down(), c.down[i]) << "button " << i;
            EXPECT_EQ(clicks[i], c.clicks[i]) << "button " << i;
        }
    }
    int plainClicks = 0;
    plain->OnClick = [&](TObject*) { ++plainClicks; };
    press(plain);
    EXPECT_EQ(plainClicks, 1);
    EXPECT_FALSE(plain->Down()) << "a button outside any group never stays down";
    // AllowAllUp is set on b[0] only. The first press puts it down, since the group was all up,
    // and the second press releases it.
    b[0]->SetAllowAllUp(true);
    press(b[0]);
    press(b[0]);
    EXPECT_FALSE(b[0]->Down()) << "with AllowAllUp a second press releases it";
}

TEST_F(ControlEvents, UpDownWritesItsNumberIntoTheEditAndCanBeRefused) {
    auto* edit = Make<TEdit>(Form, 10, 10, 60, 21);
    auto* updown = new TUpDown(Form);
    updown->SetAssociate(edit);
    // Range 0..1435 with step 5 and wrap, so a step past either end lands on the other end.
    updown->SetRange(0, 1435);
    updown->SetIncrement(5);
    updown->SetWrap(true);
    std::vector<String> seen;
    edit->OnChange = [&](TObject*) { seen.push_back(edit->Text()); };
    bool refuse = false;
    // OnChanging writes the allow flag before the move happens; setting refuse makes every later
    // step a no-op.
    updown->OnChanging = [&](TObject*, bool& allow) { allow = !refuse; };
    auto step = [&](bool up) {
        // What a click on an arrow does: the control asks, moves, writes the edit, tells the parent.
        SendMessageA(updown->Handle(), WM_KEYDOWN, up ? VK_UP : VK_DOWN, 0);
        // As in the check box test, the release carries the previous-state and transition bits.
        SendMessageA(updown->Handle(), WM_KEYUP, up ? VK_UP : VK_DOWN, 0xC0000000);
    };
    struct Case {
        const char* what;
        std::function<void()> act;
        const char* text;
    };
    // Trace: 1430+5 = 1435. 1435+5 passes the maximum and wraps to 0. 0-5 falls below the minimum
    // and wraps to 1435. The refused step leaves 1435.
    const Case cases[] = {
        {"code sets 1430", [&] { edit->SetText("1430"); }, "1430"},
        {"step up", [&] { step(true); }, "1435"},
        {"step up wraps to the minimum", [&] { step(true); }, "0"},
        {"step down wraps to the maximum", [&] { step(false); }, "1435"},
        {"a refused step", [&] { refuse = true; step(false); }, "1435"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        updown->SetFocus();
        c.act();
        EXPECT_EQ(edit->Text(), c.text);
        // ASSERT ends the test before back() could run on an empty vector.
        ASSERT_FALSE(seen.empty());
        // In the refused row back() is still the "1435" from the row before, so only the full list
        // at the end shows that no fifth OnChange came.
        EXPECT_EQ(seen.back(), c.text) << "OnChange saw the new number";
    }
    // Four entries for five rows: the refused step wrote nothing into the edit.
    EXPECT_EQ(seen, (std::vector<String>{"1430", "1435", "0", "1435"}));
}

TEST_F(ControlEvents, ComboBoxSelectionFromCodeIsQuietAndUserPicksFireOnChange) {
    auto* combo = Make<TComboBox>(Form, 10, 10, 150, 21);
    combo->SetItems({"Sunday", "Monday", "Daily"});
    int changes = 0;
    combo->OnChange = [&](TObject*) { ++changes; };
    // Setting the index from code changes the text to "Daily" but must not call OnChange.
    combo->SetItemIndex(2);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(combo->Text(), "Daily");
    // Imitates the notification the combo sends its parent when the user picks: the control ID in
    // the low word and CBN_SELCHANGE in the high word of wParam, and the combo's handle in lParam.
    // OnChange fires from this path only.
    SendMessageA(Form->Handle(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(combo->Handle()), CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(combo->Handle()));
    EXPECT_EQ(changes, 1);
    // Index -1 means no selection and empties the text.
    combo->SetItemIndex(-1);
    EXPECT_EQ(combo->Text(), "");
    combo->SetSorted(true);
    EXPECT_EQ(combo->Items(), (std::vector<String>{"Daily", "Monday", "Sunday"}));
    // IndexOf ignores case here: "monday" finds "Monday", which is at 1 after sorting.
    EXPECT_EQ(combo->IndexOf("monday"), 1);
}

TEST_F(ControlEvents, MaskEditTakesOnlyWhatTheMaskAllows) {
    auto* edit = Make<TMaskEdit>(Form, 10, 10, 150, 21);
    edit->SetEditMask("!9999999999999999;0; ");
    const struct {
        const char* typed;
        const char* text;
    } cases[] = {{"0123", "0123"}, {"12a3-4", "1234"}, {"12345678901234567890", "1234567890123456"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        edit->SetText("");
        // One WM_CHAR per character, so the mask judges each key as it arrives.
        for (const char* p = c.typed; *p; ++p) SendMessageA(edit->Handle(), WM_CHAR, static_cast<WPARAM>(*p), 1);
        EXPECT_EQ(edit->Text(), c.text);
        edit->SetText(c.typed);
        EXPECT_EQ(edit->Text(), c.text) << "set from code";
    }
}

TEST_F(ControlEvents, PageControlShowsOnePageAndFiresOnShowOnEachChangeOnly) {
    auto* pages = Make<TPageControl>(Form, 0, 0, 380, 250);
    TTabSheet* sheet[3];
    int shows[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        // The first sheet made becomes the active page without a show being counted, as the
        // expectations below start at zero.
        sheet[i] = new TTabSheet(pages);
        sheet[i]->OnShow = [&shows, i](TObject*) { ++shows[i]; };
    }
    EXPECT_EQ(pages->ActivePage(), sheet[0]);
    struct Case {
        int page;
        int shows[3];
    };
    // Each row is {page to activate, running OnShow counts}. Going to 2 shows it once, and a
    // second SetActivePage(2) adds nothing. Moving to 0, 1, then 2 counts one show each, so sheet
    // 0 counts only when it is shown again after another page.
    const Case cases[] = {{2, {0, 0, 1}}, {2, {0, 0, 1}}, {0, {1, 0, 1}}, {1, {1, 1, 1}}, {2, {1, 1, 2}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        pages->SetActivePage(sheet[c.page]);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(shows[i], c.shows[i]) << "sheet " << i;
            // Exactly one sheet window is visible, the active one.
            EXPECT_EQ(IsWindowVisible(sheet[i]->Handle()) != 0, i == c.page) << "sheet " << i;
        }
        // The active page's width equals the control's client width.
        EXPECT_EQ(sheet[c.page]->Width(), pages->ClientWidth()) << "the page fills its control";
    }
}

}  // namespace
