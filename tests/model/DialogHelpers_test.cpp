#include <gtest/gtest.h>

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
