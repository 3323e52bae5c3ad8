#include <gtest/gtest.h>

#include <vector>

#include "model/DialogHelpers.h"
#include "platform/CheckLst.h"
#include "platform/Forms.h"
#include "platform/ListView.h"
#include "platform/StdCtrls.h"
#include "platform/TreeView.h"
#include "tests/support/GuiTest.h"

TEST(DialogHelpers, TreePathsAndChildLookupCompareExactly) {
    guitest::StartWatchdog(60);
    TForm* form = CreateForm<TForm>(nullptr);
    auto* tree = Make<TTreeView>(form, 0, 0, 200, 200);
    TTreeNode* d = tree->AddChild(nullptr, "D:");
    TTreeNode* a = tree->AddChild(d, "a");
    TTreeNode* b = tree->AddChild(a, "b");
    tree->AddChild(d, "A");

    EXPECT_EQ(GetNodePath(nullptr), "");
    EXPECT_EQ(GetNodePath(d), "D:");
    EXPECT_EQ(GetNodePath(b), "D:\\a\\b");
    EXPECT_EQ(FindChildNode(*tree, nullptr, "D:"), d);
    EXPECT_EQ(FindChildNode(*tree, d, "a"), a);
    EXPECT_NE(FindChildNode(*tree, d, "A"), a);
    EXPECT_EQ(FindChildNode(*tree, a, "x"), nullptr);
    EXPECT_EQ(FindChildNode(*tree, nullptr, "a"), nullptr);   // not a top-level node

    auto* list = new TListView(form);
    list->Add("one");
    list->Add("Two");
    list->Add("two");
    EXPECT_EQ(FindListItem(*list, "two"), 2);
    EXPECT_EQ(FindListItem(*list, "three"), -1);

    auto* checks = Make<TCheckListBox>(form, 0, 0, 100, 100);
    for (const char* s : {"x", "y", "z"}) checks->Add(s);
    EXPECT_EQ(CountChecked(*checks), 0);
    checks->SetChecked(0, true);
    checks->SetChecked(2, true);
    EXPECT_EQ(CountChecked(*checks), 2);
    form->Free();
}

// The index finds a node by the path GetNodePath gives it, also for paths with empty parts, and
// makes what is missing at the end of its siblings, level by level, once.
TEST(DialogHelpers, TreePathIndexFindsAndMakesNodesByTheirPath) {
    guitest::StartWatchdog(60);
    TForm* form = CreateForm<TForm>(nullptr);
    auto* tree = Make<TTreeView>(form, 0, 0, 200, 200);
    tree->SetSorted(true);  // made nodes still go at the end
    TTreeNode* d = tree->AddChild(nullptr, "D:");
    tree->AddChild(d, "z");
    TTreeNode* first = tree->AddChild(d, "m");
    tree->AddChild(first, "deep");

    TTreePathIndex index(*tree);
    index.KnowChildren(nullptr, "");
    index.KnowChildren(d, "D:");
    EXPECT_EQ(index.Find("D:"), d);
    EXPECT_EQ(index.Find("D:\\m"), first);
    EXPECT_EQ(index.Find("D:\\m\\deep"), nullptr) << "not told of";
    bool made = true;
    EXPECT_EQ(index.TakeChild(d, "D:", "m", 4, &made), first);
    EXPECT_FALSE(made);

    for (const char* path : {"D:\\a\\b", "D:\\a", "D:\\\\x", "\\y", "", "E:\\p\\q\\r"}) {
        SCOPED_TRACE(path);
        TTreeNode* n = index.TakePath(path, 4);
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(GetNodePath(n), path);
        EXPECT_EQ(index.TakePath(path, 4), n) << "made twice";
        EXPECT_EQ(n->ImageIndex(), 4);
        EXPECT_EQ(n->SelectedIndex(), 5);
    }
    // The children of D: in the order they came: "a" and the empty one after those before.
    std::vector<String> children;
    for (TTreeNode* c = d->GetFirstChild(); c; c = c->GetNextSibling()) children.push_back(c->Text());
    EXPECT_EQ(children, (std::vector<String>{"m", "z", "a", ""}));
    std::vector<String> roots;
    for (TTreeNode* c = tree->GetFirstNode(); c; c = c->GetNextSibling()) roots.push_back(c->Text());
    EXPECT_EQ(roots, (std::vector<String>{"D:", "", "E:"}));
    EXPECT_EQ(index.Nodes().size(), 13u);
    form->Free();
}
