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

// ---- the index by path -----------------------------------------------------------------

TTreeNode* TTreePathIndex::Find(const String& path) const {
    auto it = FByPath.find(path);
    return it == FByPath.end() ? nullptr : it->second;
}

void TTreePathIndex::Know(TTreeNode* node, const String& path) {
    if (FByPath.emplace(path, node).second) FOrder.emplace_back(node, path);
}

TTreeNode* TTreePathIndex::TakeChild(TTreeNode* parent, const String& parentPath, const String& text, int image,
                                     bool* made) {
    const String path = parent ? parentPath + "\\" + text : text;
    TTreeNode* node = Find(path);
    if (made) *made = node == nullptr;
    if (node) return node;
    node = FTree.AppendChild(parent, text, image, image + 1);
    Know(node, path);
    return node;
}

TTreeNode* TTreePathIndex::TakePath(const String& path, int image) {
    if (TTreeNode* node = Find(path)) return node;
    const size_t slash = path.rfind('\\');
    if (slash == String::npos) return TakeChild(nullptr, String(), path, image);
    const String parentPath = path.substr(0, slash);
    TTreeNode* parent = TakePath(parentPath, image);
    return TakeChild(parent, parentPath, path.substr(slash + 1), image);
}

void TTreePathIndex::KnowChildren(TTreeNode* parent, const String& parentPath) {
    for (TTreeNode* n = parent ? parent->GetFirstChild() : FTree.GetFirstNode(); n; n = n->GetNextSibling())
        Know(n, parent ? parentPath + "\\" + n->Text() : n->Text());
}
