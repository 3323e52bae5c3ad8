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
