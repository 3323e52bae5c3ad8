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

// The plan makes each path's node once, by the path GetNodePath gives it (also for paths with
// empty parts), in the order first met, at the end of its siblings, with the image it ends with.
TEST(DialogHelpers, TreePlanMakesEachPathOnceWithItsLastImage) {
    guitest::StartWatchdog(60);
    TForm* form = CreateForm<TForm>(nullptr);
    auto* tree = Make<TTreeView>(form, 0, 0, 200, 200);
    tree->SetSorted(true);  // planned nodes still go at the end
    TTreeNode* d = tree->AddChild(nullptr, "D:");
    tree->AddChild(d, "z");

    TTreePlan plan;
    const char* paths[] = {"D:\\m\\b", "D:\\a", "D:\\m", "D:\\\\x", "\\y", "", "E:\\p\\q"};
    for (const char* path : paths) plan.SetImage(plan.Take(path, 0), 4);
    EXPECT_EQ(plan.Take("D:\\m\\b", 2), plan.Take("D:\\m\\b", 0)) << "planned twice";
    plan.SetImage(plan.Take("D:\\a", 0), 6);  // a later mark wins
    const size_t firstTwo = plan.Take("D:\\m", 0) + 1;
    plan.MakeUpTo(*tree, firstTwo);
    ASSERT_NE(plan.Node(firstTwo - 1), nullptr);
    EXPECT_EQ(tree->Count(), 4) << "the plan's own D: and its m: it does not look into the tree";
    plan.MakeUpTo(*tree, plan.Count());

    const struct {
        const char* path;
        int image;
    } nodes[] = {{"D:\\m\\b", 4}, {"D:\\a", 6}, {"D:\\m", 4}, {"D:\\\\x", 4}, {"D:\\", 0},
                 {"\\y", 4},        {"", 4},        {"E:\\p\\q", 4}, {"E:\\p", 0}, {"E:", 0}};
    for (const auto& n : nodes) {
        SCOPED_TRACE(n.path);
        TTreeNode* node = plan.Node(plan.Take(n.path, 0));
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(GetNodePath(node), n.path);
        EXPECT_EQ(node->ImageIndex(), n.image);
        EXPECT_EQ(node->SelectedIndex(), n.image + 1);
    }
    auto texts = [](TTreeNode* first) {
        std::vector<String> t;
        for (TTreeNode* c = first; c; c = c->GetNextSibling()) t.push_back(c->Text());
        return t;
    };
    // The first plan of D: stands beside the drive node that was there.
    EXPECT_EQ(texts(tree->GetFirstNode()), (std::vector<String>{"D:", "D:", "", "E:"}));
    TTreeNode* planned = plan.Node(plan.Take("D:", 0));
    EXPECT_EQ(texts(planned->GetFirstChild()), (std::vector<String>{"m", "a", ""}));
    form->Free();
}

// The child index finds the children that were there by their text (the first of namesakes)
// and adds new ones after the last, sorted tree or not.
TEST(DialogHelpers, ChildIndexFindsTheChildrenThereAndAddsAtTheEnd) {
    guitest::StartWatchdog(60);
    TForm* form = CreateForm<TForm>(nullptr);
    auto* tree = Make<TTreeView>(form, 0, 0, 200, 200);
    tree->SetSorted(true);
    TTreeNode* d = tree->AddChild(nullptr, "D:");
    TTreeNode* m = tree->AddChild(d, "m");
    tree->AddChild(d, "z");
    TTreeChildIndex children(*tree, d);
    EXPECT_EQ(children.Find("m"), m);
    EXPECT_EQ(children.Find("M"), nullptr);
    TTreeNode* a = children.Add("a", 4);
    EXPECT_EQ(children.Find("a"), a);
    EXPECT_EQ(a->ImageIndex(), 4);
    EXPECT_EQ(a->SelectedIndex(), 5);
    std::vector<String> texts;
    for (TTreeNode* c = d->GetFirstChild(); c; c = c->GetNextSibling()) texts.push_back(c->Text());
    EXPECT_EQ(texts, (std::vector<String>{"m", "z", "a"}));
    TTreeChildIndex roots(*tree, nullptr);
    EXPECT_EQ(roots.Find("D:"), d);
    form->Free();
}

// Turns left out: inside a row of turns whose nodes are each the tree's last row in their turn
// (under open folders, nothing below), and inside a row over nodes made before, in open folders,
// one way only, whose first turn stays. A folder is shut until a turn shows a node in it.
TEST(DialogHelpers, ScrollTurnsLeftOutAreThoseInsideARowThatEndsTheSame) {
    const struct {
        const char* name;
        std::vector<const char*> before;   // planned and made before the first turn
        std::vector<const char*> entries;  // one turn each, planned as it comes
        std::vector<bool> leaveOut;
    } cases[] = {
        {"new sub-folders of one folder", {}, {"D:\\f\\a", "D:\\f\\b", "D:\\f\\c"}, {false, true, false}},
        {"new sub-folders above a folder", {"D:\\f", "D:\\g"}, {"D:\\f\\a", "D:\\f\\b", "D:\\f\\c"},
         {false, false, false}},
        {"a folder shown open above its sub-folders", {},
         {"D:\\f\\a\\x", "D:\\f\\a\\y", "D:\\f\\a", "D:\\f\\a\\z"}, {false, false, false, false}},
        {"new folders in a new folder", {},
         {"D:\\f\\a", "D:\\f\\b", "D:\\f\\c", "D:\\g\\d", "D:\\g\\e", "D:\\g\\h"},
         {false, true, false, false, true, false}},
        {"a new drive", {}, {"D:\\a", "D:\\b", "D:\\c", "E:\\d"}, {false, true, false, false}},
        {"made before, up the tree", {"D:\\f\\c", "D:\\f\\b", "D:\\f\\a"},
         {"D:\\f\\a", "D:\\f\\b", "D:\\f\\c"}, {false, true, false}},
        {"made before, down the tree", {"D:\\f\\a", "D:\\f\\b", "D:\\f\\c"},
         {"D:\\f\\a", "D:\\f\\b", "D:\\f\\b", "D:\\f\\c"}, {false, true, true, false}},
        {"made before, turning back", {"D:\\f\\c", "D:\\f\\b", "D:\\f\\a"},
         {"D:\\f\\a", "D:\\f\\b", "D:\\f\\c", "D:\\f\\b", "D:\\f\\a"}, {false, true, false, false, false}},
        {"made before, in a folder still shut", {"D:\\f\\a", "D:\\f\\b", "D:\\g\\c"},
         {"D:\\f\\a", "D:\\f\\b", "D:\\g\\c"}, {false, false, false}},
        {"made before, then a new one", {"D:\\f\\c", "D:\\f\\b", "D:\\f\\a"},
         {"D:\\f\\a", "D:\\f\\b", "D:\\f\\c", "D:\\f\\n"}, {false, true, false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TTreePlan plan;
        for (const char* path : c.before) plan.Take(path, 0);
        std::vector<TScrollTurn> turns;
        for (const char* path : c.entries) {
            const size_t node = plan.Take(path, 0);
            turns.push_back(TScrollTurn{node, plan.Count()});
        }
        EXPECT_EQ(TurnsToLeaveOut(plan, turns), c.leaveOut);
    }
}
