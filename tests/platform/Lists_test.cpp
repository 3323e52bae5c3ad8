// Check list boxes, trees and list views as the dialogs use them.
#include <gtest/gtest.h>

#include "platform/CheckLst.h"
#include "platform/Forms.h"
#include "platform/ImageList.h"
#include "platform/ListView.h"
#include "platform/TreeView.h"
#include "tests/support/GuiTest.h"

namespace {

// Each test gets a fresh 500 by 400 form that is shown before the test body runs and freed in
// TearDown. The controls and image lists the tests create take Form as their owner and are never
// freed on their own.
class Lists : public ::testing::Test {
protected:
    void SetUp() override {
        guitest::StartWatchdog(120);
        Form = CreateForm<TForm>(nullptr);
        Form->SetBounds(20, 20, 500, 400);
        Form->Show();
    }
    void TearDown() override { Form->Free(); }
    TForm* Form = nullptr;
};

TEST_F(Lists, CheckListBoxTogglesByMouseOnTheBoxAndBySpace) {
    auto* list = Make<TCheckListBox>(Form, 10, 10, 200, 120);
    // Sorted is set before the items are added, so the three items come out as "*.bmp", "*.doc",
    // "*.txt". The indexes 0, 1 and 2 in the cases below refer to that order.
    list->SetSorted(true);
    for (const char* s : {"*.txt", "*.doc", "*.bmp"}) list->Add(s);
    ASSERT_EQ(list->Items(), (std::vector<String>{"*.bmp", "*.doc", "*.txt"}));
    int checks = 0, clicks = 0;
    list->OnClickCheck = [&](TObject*) { ++checks; };
    list->OnClick = [&](TObject*) { ++clicks; };
    // Clicks at horizontal position x in the row of item index, halfway between the row's top and
    // bottom as LB_GETITEMRECT gives them. The cases use a small x (3 or 5) to hit the check box
    // and x = 60 to hit the text.
    auto press = [&](int index, int x) {
        RECT r;
        SendMessageA(list->Handle(), LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r));
        LPARAM at = MAKELPARAM(x, (r.top + r.bottom) / 2);
        SendMessageA(list->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, at);
        SendMessageA(list->Handle(), WM_LBUTTONUP, 0, at);
    };
    // Sends the down, char and up messages of one space key press in the order a real key press
    // delivers them.
    auto space = [&] {
        SendMessageA(list->Handle(), WM_KEYDOWN, VK_SPACE, 0x390001);
        SendMessageA(list->Handle(), WM_CHAR, ' ', 0x390001);
        SendMessageA(list->Handle(), WM_KEYUP, VK_SPACE, 0xC0390001);
    };
    // All cases run in order on the same list, so checks, clicks and selected are running totals
    // after each step: checks counts OnClickCheck, clicks counts OnClick, and selected is
    // ItemIndex.
    struct Case {
        const char* what;
        std::function<void()> act;
        bool checked[3];
        int checks, clicks, selected;
    };
    // Traced: Space with no selection changes nothing and fires nothing. A press on *.doc's box
    // selects it and toggles it (checks 1, clicks 1). A press on *.txt's text only selects it
    // (clicks 2). Each Space then toggles the selected item and fires both events. SetChecked from
    // code fires neither.
    const Case cases[] = {
        {"Space with nothing selected", space, {false, false, false}, 0, 0, -1},
        {"press on the box of *.doc", [&] { press(1, 5); }, {false, true, false}, 1, 1, 1},
        {"press on the text of *.txt", [&] { press(2, 60); }, {false, true, false}, 1, 2, 2},
        {"Space on *.txt", space, {false, true, true}, 2, 3, 2},
        {"Space again on *.txt", space, {false, true, false}, 3, 4, 2},
        {"press on the box of *.doc again", [&] { press(1, 3); }, {false, false, false}, 4, 5, 1},
        {"code checks *.bmp: no event", [&] { list->SetChecked(0, true); }, {true, false, false}, 4, 5, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.act();
        for (int i = 0; i < 3; ++i) EXPECT_EQ(list->Checked(i), c.checked[i]) << "item " << i;
        EXPECT_EQ(checks, c.checks);
        EXPECT_EQ(clicks, c.clicks);
        EXPECT_EQ(list->ItemIndex(), c.selected);
    }
    // After the cases only *.bmp, at index 0, is checked.
    EXPECT_EQ(list->CountChecked(), 1);
    list->Add("*.avi");  // a sorted insert moves the check marks with their items
    // "*.avi" sorts before "*.bmp", so *.bmp moves from index 0 to 1, and its check must move with
    // it.
    EXPECT_TRUE(list->Checked(1));
    EXPECT_EQ(list->Item(1), "*.bmp");
}

// A tree of made-up folders whose children are listed only when a node is expanded.
class LazyTree {
public:
    // Asked counts every expansion request, including vetoed ones. A node with the text "Locked"
    // is refused by setting allow to false. Children are only added while the node has none, so
    // collapsing and expanding again adds no duplicates.
    explicit LazyTree(TTreeView* tree) : Tree(tree) {
        tree->OnExpanding = [this](TObject*, TTreeNode* node, bool& allow) {
            ++Asked;
            if (node->Text() == "Locked") {
                allow = false;
                return;
            }
            if (node->Count() == 0)
                for (const char* name : {"Zeta", "Alpha", "Mid"}) {
                    // Children are added as Zeta, Alpha, Mid and AlphaSort below reorders them to
                    // Alpha, Mid, Zeta. Each one is marked as having children, so it offers
                    // expansion before it has any and is filled the same lazy way. Images 0 and 1
                    // are the two colours the test puts in the image list.
                    TTreeNode* child = Tree->AddChild(node, name);
                    child->SetImageIndex(0);
                    child->SetSelectedIndex(1);
                    child->SetHasChildren(true);
                }
            node->AlphaSort();
        };
    }
    TTreeView* Tree;
    int Asked = 0;
};

TEST_F(Lists, TreeViewFillsChildrenOnExpansionAndHonoursAVeto) {
    auto* tree = Make<TTreeView>(Form, 10, 10, 200, 300);
    // Holds two images, at indexes 0 and 1, which LazyTree uses as the normal and the selected
    // image.
    auto* images = new TImageList(Form);
    images->AddColor(RGB(200, 200, 0));
    images->AddColor(RGB(0, 0, 200));
    tree->SetImages(images);
    LazyTree lazy(tree);
    TTreeNode* root = tree->AddChild(nullptr, "C:");
    // Both roots start empty and are marked as having children, so expanding them is offered and
    // OnExpanding is asked.
    root->SetHasChildren(true);
    TTreeNode* locked = tree->AddChild(nullptr, "Locked");
    locked->SetHasChildren(true);
    std::vector<String> changes;
    // Records the text of each newly selected node, or "-" when the selection becomes empty.
    tree->OnChange = [&](TObject*, TTreeNode* n) { changes.push_back(n ? n->Text() : "-"); };

    struct Case {
        const char* what;
        std::function<void()> act;
        TTreeNode* node;
        bool expanded;
        int children;
        int asked;
    };
    // Selects the node and then sends the numeric keypad plus key, which a tree view treats as the
    // user expanding the selected node.
    auto userExpand = [&](TTreeNode* n) {
        tree->SetSelected(n);
        SendMessageA(tree->Handle(), WM_KEYDOWN, VK_ADD, 0);
    };
    // Asked rises by one in every case. Collapsing does not ask, but the second expansion does,
    // and the drive keeps its 3 children because Count() is no longer 0. Locked stays collapsed
    // with no children whether code or the user asks. The last case gives a null node, which means
    // root->Item(0), that is Alpha after sorting.
    const Case cases[] = {
        {"code expands the drive", [&] { root->Expand(false); }, root, true, 3, 1},
        {"code collapses and expands it again", [&] { root->Collapse(false); root->Expand(false); }, root, true, 3, 2},
        {"code expansion of a locked node is refused", [&] { locked->Expand(false); }, locked, false, 0, 3},
        {"user expansion of a locked node is refused", [&] { userExpand(locked); }, locked, false, 0, 4},
        {"user expands a child", [&] { userExpand(root->Item(0)); }, nullptr, true, 3, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.act();
        // The null case is resolved here, after the action has run, so it names whichever node is
        // the drive's first child at that moment.
        TTreeNode* n = c.node ? c.node : root->Item(0);
        EXPECT_EQ(n->Expanded(), c.expanded);
        EXPECT_EQ(n->Count(), c.children);
        EXPECT_EQ(lazy.Asked, c.asked) << "asked once per expansion";
    }
    std::vector<String> names;
    for (TTreeNode* c = root->GetFirstChild(); c; c = c->GetNextSibling()) names.push_back(c->Text());
    EXPECT_EQ(names, (std::vector<String>{"Alpha", "Mid", "Zeta"}));
    EXPECT_EQ(root->Item(0)->ImageIndex(), 0);
    EXPECT_EQ(root->Item(0)->SelectedIndex(), 1);
    EXPECT_EQ(root->Item(0)->Item(0)->Level(), 2);
    // Only userExpand selects nodes: first Locked, then Alpha. The expansions made from code cause
    // no OnChange.
    EXPECT_EQ(changes, (std::vector<String>{"Locked", "Alpha"})) << "OnChange on every selection move";

    // Tree order walk and deletion of a subtree.
    int count = 0;
    // GetNext walks every level in tree order: 2 roots, the drive's 3 children and Alpha's 3
    // children, 8 nodes in all, which must match Count().
    for (TTreeNode* n = tree->GetFirstNode(); n; n = n->GetNext()) ++count;
    EXPECT_EQ(count, tree->Count());
    // DeleteChildren keeps Alpha itself. Deleting the drive then removes its whole subtree, which
    // leaves Locked as the only node.
    root->Item(0)->DeleteChildren();
    EXPECT_EQ(root->Item(0)->Count(), 0);
    root->Delete();
    EXPECT_EQ(tree->Count(), 1);
}

TEST_F(Lists, SortedTreeInsertsInTextOrder) {
    auto* tree = Make<TTreeView>(Form, 10, 10, 200, 300);
    tree->SetSorted(true);
    // With Sorted set, each root is inserted at its place by text, so adding b, c, a gives a, b, c
    // as the sibling walk shows.
    for (const char* s : {"b", "c", "a"}) tree->AddChild(nullptr, s);
    std::vector<String> names;
    for (TTreeNode* n = tree->GetFirstNode(); n; n = n->GetNextSibling()) names.push_back(n->Text());
    EXPECT_EQ(names, (std::vector<String>{"a", "b", "c"}));
}

TEST_F(Lists, ListViewWithCheckBoxesReportsEveryChange) {
    // The style flags go to the constructor. lvNoHeader is checked below as the LVS_NOCOLUMNHEADER
    // window style.
    auto* view = new TListView(Form, lvCheckBoxes | lvNoHeader | lvRowSelect);
    view->SetBounds(10, 10, 300, 200);
    TListItem* a = view->Add("2001-05-01 10:00");
    TListItem* b = view->Add("2001-05-02 11:30");
    int changes = 0;
    view->OnChange = [&](TObject*, TListItem*) { ++changes; };
    EXPECT_FALSE(a->Checked());
    b->SetChecked(true);
    EXPECT_TRUE(b->Checked());
    // Only at least one OnChange is required; how many one SetChecked call produces is left open.
    EXPECT_GE(changes, 1);
    a->SetSelected(true);
    EXPECT_EQ(view->Selected(), a);
    EXPECT_EQ(view->FindCaption("2001-05-02 11:30"), b);
    // FindCaption matches whole captions only, so a prefix of b's caption finds nothing.
    EXPECT_EQ(view->FindCaption("2001-05-02"), nullptr) << "exact captions only";
    // For LVM_GETITEMRECT, left carries the kind of rectangle on input. LVIR_BOUNDS asks for the
    // whole row of item 1, which is b.
    RECT r{LVIR_BOUNDS, 0, 0, 0};
    SendMessageA(view->Handle(), LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&r));
    EXPECT_EQ(view->GetItemAt(r.left + 40, (r.top + r.bottom) / 2), b);
    // Point (5, 190) lies inside the 200 high view but below both rows, so no item is hit.
    EXPECT_EQ(view->GetItemAt(5, 190), nullptr);
    EXPECT_EQ(GetWindowLongA(view->Handle(), GWL_STYLE) & LVS_NOCOLUMNHEADER, LVS_NOCOLUMNHEADER);
    b->Delete();
    EXPECT_EQ(view->Count(), 1);
    view->Clear();
    EXPECT_EQ(view->Count(), 0);
}

TEST_F(Lists, SortedListViewWithStateImages) {
    auto* view = new TListView(Form, lvNoHeader | lvRowSelect | lvSortByText);
    view->SetBounds(10, 10, 300, 200);
    auto* states = new TImageList(Form);
    for (COLORREF c : {RGB(0, 128, 0), RGB(0, 0, 255), RGB(128, 128, 128)}) states->AddColor(c);
    view->SetStateImages(states);
    // Every item gets state image 2. Item(0) is then alpha.doc, not zeta.txt, because sorting
    // happens as each item is added. Its state is set to 0, which the checks below confirm.
    for (const char* s : {"zeta.txt", "alpha.doc", "mid.bmp"}) view->Add(s)->SetStateIndex(2);
    view->Item(0)->SetStateIndex(0);
    std::vector<String> names;
    for (int i = 0; i < view->Count(); ++i) names.push_back(view->Item(i)->Caption());
    EXPECT_EQ(names, (std::vector<String>{"alpha.doc", "mid.bmp", "zeta.txt"}));
    EXPECT_EQ(view->Item(0)->StateIndex(), 0);
    EXPECT_EQ(view->Item(1)->StateIndex(), 2);
    // Index must report the sorted position of the item.
    EXPECT_EQ(view->Item(2)->Index(), 2);
}

}  // namespace
