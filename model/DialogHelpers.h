// Small look-ups over the dialogs' tree views, list views and check lists,
// shared by the profile editor and the version-choice and summary dialogs.
#pragma once
#include <unordered_map>
#include <vector>

#include "platform/SysUtils.h"

class TListView;
class TCheckListBox;
class TTreeView;
class TTreeNode;

// Index of the first item whose caption equals caption exactly; -1 when none.
int FindListItem(const TListView& list, const String& caption);
// The number of checked items.
int CountChecked(const TCheckListBox& list);
// "" for no node; else the texts from the root down joined with "\" (D: / a / b gives D:\a\b).
String GetNodePath(const TTreeNode* node);
// The first child of parent (top-level node when parent is null) whose text equals text exactly.
// One walk along the siblings: for a single look-up; a fill uses a TTreeChildIndex or a TTreePlan.
TTreeNode* FindChildNode(const TTreeView& tree, const TTreeNode* parent, const String& text);

// The children of one parent node by their text, for a fill of that parent: a child is found by
// one look-up instead of a walk along its siblings. A child it makes goes after the parent's
// last child, with its image (the selected image one more).
class TTreeChildIndex {
public:
    // Knows the children parent (a top-level node when null) has now: one walk along them, the
    // first of two namesakes kept.
    TTreeChildIndex(TTreeView& tree, TTreeNode* parent);
    TTreeNode* Find(const String& text) const;
    TTreeNode* Add(const String& text, int image);

private:
    TTreeView& FTree;
    TTreeNode* FParent;
    std::unordered_map<String, TTreeNode*> FByText;
};

// The nodes a fill will make, decided before the tree is touched: each path (as GetNodePath
// gives it) once, in the order first met, with the image it ends with. MakeUpTo then inserts
// them in that order, each once, after its parent's last child, with its image (the selected
// image one more), so that a fill that meets the same folders again and again (every file of a
// folder, every version of a file) neither walks siblings nor changes a node twice.
class TTreePlan {
public:
    static constexpr size_t NoNode = static_cast<size_t>(-1);
    // The node of a path split at every backslash, planned level by level where new, with
    // image for the levels planned now; its number in the plan.
    size_t Take(const String& path, int image);
    void SetImage(size_t node, int image) { FNodes[node].Image = image; }
    size_t Count() const { return FNodes.size(); }
    const String& PathOf(size_t node) const { return FNodes[node].Path; }
    // Makes the planned nodes not made yet, up to (not including) number end.
    void MakeUpTo(TTreeView& tree, size_t end);
    TTreeNode* Node(size_t node) const { return FNodes[node].Node; }
    size_t ParentOf(size_t node) const { return FNodes[node].Parent; }

private:
    struct TPlanned {
        String Path;
        String Text;
        size_t Parent;
        int Image;
        TTreeNode* Node;
    };
    std::vector<TPlanned> FNodes;
    std::unordered_map<String, size_t> FByPath;
    size_t FMade = 0;
};

// Nodes of a plan scrolled into view one after the other, each turn once the plan is made up to
// its count: which turns can be left out with the tree ending where all of them would take it.
// Two kinds of rows of turns qualify. In a row whose nodes are each the tree's last row in their
// turn, the last turn alone scrolls as far as all. In a row over nodes all made and all with
// their folders open, going one way only (down or up the tree), the first and the last turn do
// it. A folder is open once a turn showed a node in it.
struct TScrollTurn {
    size_t Node;
    size_t MadeBy;
};
std::vector<bool> TurnsToLeaveOut(const TTreePlan& plan, const std::vector<TScrollTurn>& turns);
