// A tree view whose nodes are objects of their own; children can be filled lazily on expansion.
#pragma once
#include "platform/Control.h"
#include "platform/ImageList.h"
#include <commctrl.h>

class TTreeView;

class TTreeNode {
public:
    TTreeView* TreeView() const { return FTree; }
    HTREEITEM ItemId() const { return FItem; }
    String Text() const;
    void SetText(const String& s);
    int ImageIndex() const;
    void SetImageIndex(int i);
    int SelectedIndex() const;
    void SetSelectedIndex(int i);
    void SetImages(int image, int selectedImage);  // both in one change
    // Shows an expand button before any child exists (for children filled on expansion).
    bool HasChildren() const;
    void SetHasChildren(bool on);
    // Leaves the expand button to OnHasChildren, which the tree asks once, when it first needs
    // to know (to draw the node, to expand it).
    void AskHasChildren();
    TTreeNode* Parent() const;
    TTreeNode* GetFirstChild() const;
    TTreeNode* GetNextSibling() const;
    TTreeNode* GetNext() const;  // the next node in tree order, children first
    int Count() const;           // direct children
    TTreeNode* Item(int i) const;
    int Level() const;
    bool Expanded() const;
    void Expand(bool recurse);  // fires OnExpanding, which may veto
    void Collapse(bool recurse);
    void MakeVisible();
    bool Selected() const;
    void SetSelected(bool on);
    void Delete();          // the node and its children
    void DeleteChildren();
    void AlphaSort(bool recurse = false);
    // The hint shown while the pointer rests on this node. A tree with node hints shows the
    // hint of the node under the pointer and none elsewhere.
    const String& Hint() const { return FHint; }
    void SetHint(const String& s);
    void* Data = nullptr;

private:
    friend class TTreeView;
    TTreeNode(TTreeView* tree) : FTree(tree) {}
    void SetItemInt(UINT mask, int image, int selected, int children);
    TTreeView* FTree;
    HTREEITEM FItem = nullptr;
    String FHint;
};

using TTVExpandingEvent = std::function<void(TObject* Sender, TTreeNode* Node, bool& AllowExpansion)>;
using TTVChangedEvent = std::function<void(TObject* Sender, TTreeNode* Node)>;
using TTVHasChildrenEvent = std::function<bool(TObject* Sender, TTreeNode* Node)>;

class TTreeView : public TControl, private TImageListUser {
public:
    explicit TTreeView(TControl* parent);
    ~TTreeView() override;
    // A null parent adds a root node. Sorted trees insert at the sorted place.
    TTreeNode* AddChild(TTreeNode* parent, const String& text);
    // After the parent's last child, sorted tree or not, with its images: a fill of many nodes
    // that sorts once at the end.
    TTreeNode* AppendChild(TTreeNode* parent, const String& text, int image, int selectedImage);
    void Clear();
    int Count() const;  // all nodes
    TTreeNode* GetFirstNode() const;
    TTreeNode* TopItem() const;  // the topmost visible node
    bool HasHorizontalScrollBar() const;
    TTreeNode* Selected() const;
    void SetSelected(TTreeNode* node);
    TTreeNode* GetNodeAt(int x, int y) const;
    static TTreeNode* NodeOf(HTREEITEM item, LPARAM param);
    void SetImages(TImageList* images);
    void SetStateImages(TImageList* images);
    void SetSorted(bool on) { FSorted = on; }
    void AlphaSort();  // the whole tree
    void SetReadOnly(bool on);
    void SetHideSelection(bool on);
    void BeginUpdate();
    void EndUpdate();
    void FullExpand();

    TTVChangedEvent OnChange;        // selection moved (by user or code)
    TTVExpandingEvent OnExpanding;   // set AllowExpansion false to veto
    TTVChangedEvent OnExpanded;
    TTVChangedEvent OnCollapsed;
    TTVHasChildrenEvent OnHasChildren;  // for the nodes that AskHasChildren; none: no button

    // A right click selects the node under the pointer before the pop-up menu opens; the mouse
    // shows the hint of the node it rests on.
    void Dispatch(TMessage& msg) override;

protected:
    bool Notify(NMHDR* hdr, LRESULT& result) override;

private:
    friend class TTreeNode;
    TTreeNode* Insert(TTreeNode* parent, const String& text, HTREEITEM after, int image, int selectedImage);
    TTreeNode* NodeFromItem(HTREEITEM item) const;
    void ImageListGone(TImageList* list) override;
    void UseImages(int which, TImageList*& slot, TImageList* images);
    TImageList* FImages = nullptr;
    TImageList* FStateImages = nullptr;
    void ShowNodeHint(int x, int y);
    bool FSorted = false;
    bool FNodeHints = false;
    bool FQuiet = false;  // a selection the control makes by itself, undone unseen
    int FUpdating = 0;
    TTreeNode* FCodeExpanding = nullptr;  // asked already by TTreeNode::Expand
};
