// Small look-ups over the dialogs' tree views, list views and check lists,
// shared by the profile editor and the version-choice and summary dialogs.
#pragma once
#include <unordered_map>
#include <utility>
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
// One walk along the siblings: for a single look-up; a fill uses a TTreePathIndex.
TTreeNode* FindChildNode(const TTreeView& tree, const TTreeNode* parent, const String& text);

// The nodes of one tree by their path (as GetNodePath gives it), kept while the tree is filled:
// a fill that meets the same folders again and again (every file of a folder, every version of
// a file) finds each node by one look-up instead of a walk along its siblings at every level.
// A node it makes goes after its parent's last child, with its image (the selected image one
// more). It knows the nodes it made and those it was told of; a node deleted meanwhile must
// not be asked for.
class TTreePathIndex {
public:
    explicit TTreePathIndex(TTreeView& tree) : FTree(tree) {}

    TTreeNode* Find(const String& path) const;
    // The child of parent (a top-level node when null; parentPath is its path) with exactly
    // this text, made when there is none; made tells which.
    TTreeNode* TakeChild(TTreeNode* parent, const String& parentPath, const String& text, int image,
                         bool* made = nullptr);
    // The node of a folder path, split at every backslash, made level by level where missing.
    TTreeNode* TakePath(const String& path, int image);
    // Knows the children parent has now (one walk along them); the first of two namesakes wins.
    void KnowChildren(TTreeNode* parent, const String& parentPath);
    // Every node known, with its path, in the order they became known.
    const std::vector<std::pair<TTreeNode*, String>>& Nodes() const { return FOrder; }

private:
    void Know(TTreeNode* node, const String& path);
    TTreeView& FTree;
    std::unordered_map<String, TTreeNode*> FByPath;
    std::vector<std::pair<TTreeNode*, String>> FOrder;
};
