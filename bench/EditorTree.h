// The profile editor's node of a folder, reached as the user would: down the tree from the
// folder's drive (the tree's first node, the current drive), each level on the way expanded.
#pragma once
#include <functional>

#include "model/DialogHelpers.h"
#include "ui/ProfileEditDlg.h"

namespace bench {
// expand opens one level (through the tree, or straight through the editor); null when a level
// is not there.
inline TTreeNode* EditorNodeOf(TProfEditDlg& dlg, const String& folder,
                               const std::function<void(TTreeNode*)>& expand) {
    TTreeNode* node = dlg.mDirTreeView->GetFirstNode();
    size_t start = 3;
    while (node && start < folder.size()) {
        const size_t slash = folder.find('\\', start);
        const String part = folder.substr(start, slash == String::npos ? String::npos : slash - start);
        expand(node);
        node = FindChildNode(*dlg.mDirTreeView, node, part);
        start = slash == String::npos ? folder.size() : slash + 1;
    }
    return node;
}
}  // namespace bench
