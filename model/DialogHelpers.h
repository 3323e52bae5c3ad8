// Small look-ups over the dialogs' tree views, list views and check lists,
// shared by the profile editor and the version-choice and summary dialogs.
#pragma once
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
TTreeNode* FindChildNode(const TTreeView& tree, const TTreeNode* parent, const String& text);
