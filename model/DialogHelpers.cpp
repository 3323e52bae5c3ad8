/*
 * Small helpers for list views, check lists and tree views, plus a two-step way to fill a tree.
 * TTreePlan first numbers every path as a node whose parent always has a smaller number, then
 * MakeUpTo creates the real nodes in that order, in as many batches as the caller wants.
 * TTreeChildIndex finds a parent's children by text through a map instead of walking the siblings.
 * TurnsToLeaveOut takes scroll turns, each naming a planned node and how many nodes were made by
 * then, and marks the turns that a later turn in the same run makes redundant.
 */
#include "model/DialogHelpers.h"

#include "platform/CheckLst.h"
#include "platform/ListView.h"
#include "platform/TreeView.h"

int FindListItem(const TListView& list, const String& caption) {
    const TListItem* item = list.FindCaption(caption);
    return item ? item->Index() : -1;
}

int CountChecked(const TCheckListBox& list) { return list.CountChecked(); }

String GetNodePath(const TTreeNode* node) {
    if (!node) return String();
    String path = node->Text();
    // Prepends each ancestor's text, so "b" under "a" under "C:" gives "C:\a\b".
    for (const TTreeNode* p = node->Parent(); p; p = p->Parent()) path = p->Text() + "\\" + path;
    return path;
}

TTreeNode* FindChildNode(const TTreeView& tree, const TTreeNode* parent, const String& text) {
    // A null parent means the tree's top-level nodes.
    TTreeNode* n = parent ? parent->GetFirstChild() : tree.GetFirstNode();
    for (; n; n = n->GetNextSibling())
        if (n->Text() == text) return n;
    return nullptr;
}

// ---- filling a tree -------------------------------------------------------------------

TTreeChildIndex::TTreeChildIndex(TTreeView& tree, TTreeNode* parent) : FTree(tree), FParent(parent) {
    for (TTreeNode* n = parent ? parent->GetFirstChild() : tree.GetFirstNode(); n; n = n->GetNextSibling())
        FByText.emplace(n->Text(), n);
}

TTreeNode* TTreeChildIndex::Find(const String& text) const {
    auto it = FByText.find(text);
    return it == FByText.end() ? nullptr : it->second;
}

TTreeNode* TTreeChildIndex::Add(const String& text, int image) {
    TTreeNode* node = FTree.AppendChild(FParent, text, image, image + 1);
    FByText.emplace(text, node);
    return node;
}

// Memoised by full path, with parents planned first and given the same image. For example, on an
// empty plan Take("C:\a\b") plans "C:" as 0, "C:\a" as 1 with parent 0, and "C:\a\b" as 2 with
// parent 1, then returns 2.
size_t TTreePlan::Take(const String& path, int image) {
    auto known = FByPath.find(path);
    if (known != FByPath.end()) return known->second;
    const size_t slash = path.rfind('\\');
    const size_t parent = slash == String::npos ? NoNode : Take(path.substr(0, slash), image);
    FNodes.push_back(TPlanned{path, slash == String::npos ? path : path.substr(slash + 1), parent, image, nullptr});
    FByPath.emplace(path, FNodes.size() - 1);
    return FNodes.size() - 1;
}

void TTreePlan::MakeUpTo(TTreeView& tree, size_t end) {
    for (; FMade < end && FMade < FNodes.size(); ++FMade) {
        TPlanned& n = FNodes[FMade];
        // A parent's index is smaller than its child's, so its Node is already made when the child
        // is appended.
        n.Node = tree.AppendChild(n.Parent == NoNode ? nullptr : FNodes[n.Parent].Node, n.Text, n.Image, n.Image + 1);
    }
}

namespace {
// Each planned node's place in the whole plan's tree order: two nodes shown keep that order
// whatever else is made or opened.
std::vector<size_t> TreeOrder(const TTreePlan& plan) {
    const size_t count = plan.Count(), none = TTreePlan::NoNode;
    std::vector<size_t> firstChild(count, none), nextSibling(count, none), lastChild(count, none), order(count);
    size_t firstRoot = none, lastRoot = none;
    // Links the children of each node in plan order, which is the order MakeUpTo appends them.
    for (size_t i = 0; i < count; ++i) {
        const size_t parent = plan.ParentOf(i);
        size_t& last = parent == none ? lastRoot : lastChild[parent];
        if (last == none) (parent == none ? firstRoot : firstChild[parent]) = i;
        else nextSibling[last] = i;
        last = i;
    }
    size_t place = 0;
    // Depth-first preorder without recursion: go to the first child, otherwise climb until a next
    // sibling exists.
    for (size_t n = firstRoot; n != none;) {
        order[n] = place++;
        if (firstChild[n] != none) {
            n = firstChild[n];
            continue;
        }
        while (n != none && nextSibling[n] == none) n = plan.ParentOf(n);
        if (n != none) n = nextSibling[n];
    }
    return order;
}
}  // namespace

std::vector<bool> TurnsToLeaveOut(const TTreePlan& plan, const std::vector<TScrollTurn>& turns) {
    const size_t count = plan.Count(), none = TTreePlan::NoNode;
    const std::vector<size_t> order = TreeOrder(plan);
    // As the turns go: each node's last child made so far, and whether it is open.
    std::vector<size_t> lastChild(count, none);
    std::vector<bool> open(count, false);
    size_t lastRoot = none, made = 0;
    enum class TRow { AtBottom, Still, Down, Up } row = TRow::Still;
    size_t rowStart = 0;
    std::vector<bool> leaveOut(turns.size(), false);
    for (size_t k = 0; k < turns.size(); ++k) {
        const size_t node = turns[k].Node;
        for (; made < turns[k].MadeBy && made < count; ++made) {
            const size_t parent = plan.ParentOf(made);
            (parent == none ? lastRoot : lastChild[parent]) = made;
        }
        // The node is visible only once it has been made and every folder above it has been opened
        // by an earlier turn.
        bool inOpenFolders = node < made;
        for (size_t p = node < made ? plan.ParentOf(node) : none; p != none && inOpenFolders; p = plan.ParentOf(p))
            inOpenFolders = open[p];
        // True when the node is the bottom row made so far: it has no child yet and each node on
        // its chain is its parent's last child.
        bool lastRow = inOpenFolders && lastChild[node] == none;
        for (size_t n = node; lastRow && n != none; n = plan.ParentOf(n)) {
            const size_t parent = plan.ParentOf(n);
            lastRow = (parent == none ? lastRoot : lastChild[parent]) == n;
        }
        bool joins = false;
        if (k > 0 && row == TRow::AtBottom) {
            joins = lastRow;
        } else if (k > 0) {
            const size_t before = order[turns[k - 1].Node], now = order[node];
            joins = inOpenFolders && turns[k].MadeBy == turns[k - 1].MadeBy &&
                    (row == TRow::Still || (row == TRow::Down ? now >= before : now <= before));
            if (joins && row == TRow::Still && now != before) row = now > before ? TRow::Down : TRow::Up;
        }
        if (joins) {
            // The turn before is inside the row now; a row of the second kind keeps its first.
            if (row == TRow::AtBottom || k - 1 != rowStart) leaveOut[k - 1] = true;
        } else {
            row = lastRow ? TRow::AtBottom : TRow::Still;
            rowStart = k;
        }
        for (size_t p = node < made ? plan.ParentOf(node) : none; p != none; p = plan.ParentOf(p)) open[p] = true;
    }
    return leaveOut;
}
