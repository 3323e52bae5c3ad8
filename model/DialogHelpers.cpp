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
    for (const TTreeNode* p = node->Parent(); p; p = p->Parent()) path = p->Text() + "\\" + path;
    return path;
}

TTreeNode* FindChildNode(const TTreeView& tree, const TTreeNode* parent, const String& text) {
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
        n.Node = tree.AppendChild(n.Parent == NoNode ? nullptr : FNodes[n.Parent].Node, n.Text, n.Image, n.Image + 1);
    }
}
