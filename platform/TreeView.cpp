/*
 * Wraps the Win32 tree-view control and gives each item a heap TTreeNode whose address is stored
 * in the item's lParam. Nodes are made only by Insert and freed only in Notify on TVN_DELETEITEM,
 * so Clear, Delete and DeleteChildren free nodes by deleting items. Node properties other than the
 * hint are not cached: each get or set is a message to the control. Notify turns the control's
 * notifications into the OnChange, OnExpanding, OnExpanded, OnCollapsed and OnHasChildren events,
 * while Dispatch adjusts what happens on focus, context menu and mouse movement.
 */
#include "platform/TreeView.h"

#include "platform/ImageList.h"
#include "platform/Menus.h"

static LRESULT Tv(const TTreeView* t, UINT m, WPARAM w, LPARAM l) { return SendMessageA(t->Handle(), m, w, l); }

TTreeView::TTreeView(TControl* parent) : TControl(parent) {
    SetColor(clWindow);
    CreateHandle(WC_TREEVIEWA, TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS | WS_TABSTOP,
                 WS_EX_CLIENTEDGE, 0, 0, 121, 97);
}

TTreeView::~TTreeView() {
    if (FImages) FImages->RemoveUser(this);
    if (FStateImages && FStateImages != FImages) FStateImages->RemoveUser(this);
    Clear();
}

// Reads the item's lParam. A null handle or a failed query gives null, and that null is what ends
// the parent and sibling walks below.
TTreeNode* TTreeView::NodeFromItem(HTREEITEM item) const {
    if (!item) return nullptr;
    TVITEMA it{};
    it.mask = TVIF_PARAM | TVIF_HANDLE;
    it.hItem = item;
    if (!Tv(this, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&it))) return nullptr;
    return reinterpret_cast<TTreeNode*>(it.lParam);
}

TTreeNode* TTreeView::NodeOf(HTREEITEM, LPARAM param) { return reinterpret_cast<TTreeNode*>(param); }

TTreeNode* TTreeView::AddChild(TTreeNode* parent, const String& text) {
    // TVI_SORT places the node by its text; both image indexes are 0.
    return Insert(parent, text, FSorted ? TVI_SORT : TVI_LAST, 0, 0);
}

TTreeNode* TTreeView::AppendChild(TTreeNode* parent, const String& text, int image, int selectedImage) {
    return Insert(parent, text, TVI_LAST, image, selectedImage);
}

TTreeNode* TTreeView::Insert(TTreeNode* parent, const String& text, HTREEITEM after, int image, int selectedImage) {
    // The node exists before the item so that its address can go into lParam. If the insert fails,
    // the control never held the node, so it is deleted here.
    auto* node = new TTreeNode(this);
    TVINSERTSTRUCTA ins{};
    ins.hParent = parent ? parent->FItem : TVI_ROOT;
    ins.hInsertAfter = after;
    ins.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    ins.item.pszText = const_cast<char*>(text.c_str());
    ins.item.lParam = reinterpret_cast<LPARAM>(node);
    ins.item.iImage = image;
    ins.item.iSelectedImage = selectedImage;
    node->FItem = reinterpret_cast<HTREEITEM>(Tv(this, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&ins)));
    if (!node->FItem) {
        delete node;
        throw std::runtime_error("Cannot add a tree node");
    }
    return node;
}

void TTreeView::Clear() {
    // Deleting TVI_ROOT removes every item. Each removal sends TVN_DELETEITEM, where Notify frees
    // the node.
    if (FHandle) Tv(this, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
}

// Counts items at every level, not just the roots.
int TTreeView::Count() const { return static_cast<int>(Tv(this, TVM_GETCOUNT, 0, 0)); }
TTreeNode* TTreeView::GetFirstNode() const {
    return NodeFromItem(reinterpret_cast<HTREEITEM>(Tv(this, TVM_GETNEXTITEM, TVGN_ROOT, 0)));
}
TTreeNode* TTreeView::TopItem() const {
    return NodeFromItem(reinterpret_cast<HTREEITEM>(Tv(this, TVM_GETNEXTITEM, TVGN_FIRSTVISIBLE, 0)));
}
bool TTreeView::HasHorizontalScrollBar() const {
    return Handle() && (GetWindowLongPtrA(Handle(), GWL_STYLE) & WS_HSCROLL) != 0;
}
TTreeNode* TTreeView::Selected() const {
    return NodeFromItem(reinterpret_cast<HTREEITEM>(Tv(this, TVM_GETNEXTITEM, TVGN_CARET, 0)));
}
void TTreeView::SetSelected(TTreeNode* node) {
    Tv(this, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(node ? node->FItem : nullptr));
}
TTreeNode* TTreeView::GetNodeAt(int x, int y) const {
    TVHITTESTINFO hit{};
    hit.pt = POINT{x, y};
    HTREEITEM item = reinterpret_cast<HTREEITEM>(Tv(this, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
    // A point on a row's label, icon, button, indent or the empty part to its right counts. Points
    // above, below or beside the rows give null.
    if (!(hit.flags & (TVHT_ONITEM | TVHT_ONITEMBUTTON | TVHT_ONITEMINDENT | TVHT_ONITEMRIGHT))) return nullptr;
    return NodeFromItem(item);
}
void TTreeView::UseImages(int which, TImageList*& slot, TImageList* images) {
    TImageList* old = slot;
    slot = images;
    // The old list keeps its registration while the other slot still holds it. For example,
    // replacing normal list A with B while A is also the state list leaves A registered.
    if (old && old != FImages && old != FStateImages) old->RemoveUser(this);
    if (images) images->AddUser(this);
    Tv(this, TVM_SETIMAGELIST, static_cast<WPARAM>(which),
       reinterpret_cast<LPARAM>(images ? images->Handle() : nullptr));
}
void TTreeView::SetImages(TImageList* images) { UseImages(TVSIL_NORMAL, FImages, images); }
void TTreeView::SetStateImages(TImageList* images) { UseImages(TVSIL_STATE, FStateImages, images); }
// Called when a list goes away: every slot holding it is emptied and the control stops drawing
// from it.
void TTreeView::ImageListGone(TImageList* list) {
    if (list == FImages) {
        FImages = nullptr;
        Tv(this, TVM_SETIMAGELIST, TVSIL_NORMAL, 0);
    }
    if (list == FStateImages) {
        FStateImages = nullptr;
        Tv(this, TVM_SETIMAGELIST, TVSIL_STATE, 0);
    }
}
void TTreeView::AlphaSort() {
    Tv(this, TVM_SORTCHILDREN, TRUE, reinterpret_cast<LPARAM>(TVI_ROOT));
    // The control's sort is followed by an explicit walk that sorts every root's subtree.
    for (TTreeNode* n = GetFirstNode(); n; n = n->GetNextSibling()) n->AlphaSort(true);
}
// A read-only tree turns off in-place label editing.
void TTreeView::SetReadOnly(bool on) { SetStyleBits(TVS_EDITLABELS, !on); }
void TTreeView::SetHideSelection(bool on) { SetStyleBits(TVS_SHOWSELALWAYS, !on); }
void TTreeView::BeginUpdate() {
    // The calls nest. Begin, Begin, End keeps redraw off; the second End turns it back on and
    // repaints. An End with no matching Begin is ignored.
    if (FUpdating++ == 0) SendMessageA(FHandle, WM_SETREDRAW, FALSE, 0);
}
void TTreeView::EndUpdate() {
    if (FUpdating > 0 && --FUpdating == 0) {
        SendMessageA(FHandle, WM_SETREDRAW, TRUE, 0);
        Invalidate();
    }
}
void TTreeView::FullExpand() {
    // Each root's subtree goes through Expand, so OnExpanding may veto any node and keep its
    // children closed.
    for (TTreeNode* n = GetFirstNode(); n; n = n->GetNextSibling()) n->Expand(true);
}

void TTreeView::ShowNodeHint(int x, int y) {
    TTreeNode* node = GetNodeAt(x, y);
    const String text = node ? node->Hint() : String();
    // The control's hint changes only when the node under the pointer does; off any node it is
    // empty.
    if (text != TControl::Hint()) TControl::SetHint(text);
}

// (windowsx.h would redefine the node methods' names.)
static POINT PointOf(LPARAM l) { return POINT{static_cast<short>(LOWORD(l)), static_cast<short>(HIWORD(l))}; }

void TTreeView::Dispatch(TMessage& msg) {
    switch (msg.Msg) {
        case WM_MOUSEMOVE:
            // The coordinates are taken as signed shorts, so positions left of or above the client
            // area come out negative.
            if (FNodeHints) ShowNodeHint(PointOf(msg.LParam).x, PointOf(msg.LParam).y);
            break;
        case WM_SETFOCUS:
            // The control selects its first node when it gets the focus with none selected;
            // a dialog that opens with the focus on its tree would then act on a node the user
            // never chose.
            if (!Selected()) {
                // FQuiet keeps OnChange from firing for the control's own selection and for its
                // undoing.
                FQuiet = true;
                TControl::Dispatch(msg);
                // Selecting a null item clears the caret selection the control just made.
                if (Selected()) Tv(this, TVM_SELECTITEM, TVGN_CARET, 0);
                FQuiet = false;
                return;
            }
            break;
        case WM_CONTEXTMENU:
            // (-1, -1) is a menu opened from the keyboard. It has no pointer position, so the
            // selection stays as it is.
            if (PopupMenu() && !(PointOf(msg.LParam).x == -1 && PointOf(msg.LParam).y == -1)) {
                POINT p = ScreenToClient(PointOf(msg.LParam));
                if (TTreeNode* node = GetNodeAt(p.x, p.y)) SetSelected(node);
            }
            break;
    }
    TControl::Dispatch(msg);
}

bool TTreeView::Notify(NMHDR* hdr, LRESULT& result) {
    switch (hdr->code) {
        case NM_RCLICK:
            // The tree takes the button's release itself; the menu opens here, at the pointer.
            if (PopupMenu()) {
                // NM_RCLICK carries no point, so the screen position of the last message is used
                // instead.
                DWORD pos = GetMessagePos();
                POINT screen{static_cast<short>(LOWORD(pos)), static_cast<short>(HIWORD(pos))};
                POINT p = ScreenToClient(screen);
                if (TTreeNode* node = GetNodeAt(p.x, p.y)) SetSelected(node);
                PopupMenu()->Popup(screen.x, screen.y);
                result = TRUE;  // no WM_CONTEXTMENU after it
                return true;
            }
            return false;
        case TVN_SELCHANGEDA:
        // Both codes are handled because the control may send either form; the fields read here
        // sit at the same place in both structures.
        case TVN_SELCHANGEDW: {
            auto* nm = reinterpret_cast<NMTREEVIEWA*>(hdr);
            // When the selection is cleared, itemNew.lParam is 0 and the event gets a null node.
            if (OnChange && !FQuiet) OnChange(this, reinterpret_cast<TTreeNode*>(nm->itemNew.lParam));
            result = 0;
            return true;
        }
        case TVN_ITEMEXPANDINGA:
        case TVN_ITEMEXPANDINGW: {
            auto* nm = reinterpret_cast<NMTREEVIEWA*>(hdr);
            bool allow = true;
            auto* node = reinterpret_cast<TTreeNode*>(nm->itemNew.lParam);
            // Only expansion can be vetoed. The node that Expand is already handling is skipped so
            // that OnExpanding is not asked twice.
            if ((nm->action & TVE_EXPAND) && node != FCodeExpanding) {
                if (OnExpanding) OnExpanding(this, reinterpret_cast<TTreeNode*>(nm->itemNew.lParam), allow);
            }
            // A nonzero result tells the control not to expand.
            result = allow ? FALSE : TRUE;
            return true;
        }
        case TVN_ITEMEXPANDEDA:
        case TVN_ITEMEXPANDEDW: {
            auto* nm = reinterpret_cast<NMTREEVIEWA*>(hdr);
            auto* node = reinterpret_cast<TTreeNode*>(nm->itemNew.lParam);
            if ((nm->action & TVE_EXPAND) && OnExpanded) OnExpanded(this, node);
            if ((nm->action & TVE_COLLAPSE) && OnCollapsed) OnCollapsed(this, node);
            result = 0;
            return true;
        }
        case TVN_GETDISPINFOA:
        case TVN_GETDISPINFOW: {
            // Both forms carry the item the same way up to its text, which is never asked here.
            auto* di = reinterpret_cast<NMTVDISPINFOA*>(hdr);
            if (di->item.mask & TVIF_CHILDREN) {
                auto* node = reinterpret_cast<TTreeNode*>(di->item.lParam);
                // With no handler, or no node, the answer is 0 and the node gets no expand button.
                di->item.cChildren = OnHasChildren && node && OnHasChildren(this, node) ? 1 : 0;
                di->item.mask |= TVIF_DI_SETITEM;  // kept: asked once
            }
            result = 0;
            return true;
        }
        case TVN_DELETEITEMA:
        case TVN_DELETEITEMW: {
            auto* nm = reinterpret_cast<NMTREEVIEWA*>(hdr);
            // Nodes are freed here and nowhere else; any pointer kept to this node dangles from
            // now on.
            delete reinterpret_cast<TTreeNode*>(nm->itemOld.lParam);
            result = 0;
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------- node

String TTreeNode::Text() const {
    // Text longer than 1023 bytes comes back cut short. The zeroed buffer makes a failed query
    // return "".
    char buf[1024] = {};
    TVITEMA it{};
    it.mask = TVIF_TEXT | TVIF_HANDLE;
    it.hItem = FItem;
    it.pszText = buf;
    it.cchTextMax = sizeof(buf);
    Tv(FTree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&it));
    return buf;
}
void TTreeNode::SetText(const String& s) {
    TVITEMA it{};
    it.mask = TVIF_TEXT | TVIF_HANDLE;
    it.hItem = FItem;
    it.pszText = const_cast<char*>(s.c_str());
    Tv(FTree, TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&it));
}
// The mask picks which of the three values the control takes and the rest are ignored, which is
// why callers pass 0 for them.
void TTreeNode::SetItemInt(UINT mask, int image, int selected, int children) {
    TVITEMA it{};
    it.mask = mask | TVIF_HANDLE;
    it.hItem = FItem;
    it.iImage = image;
    it.iSelectedImage = selected;
    it.cChildren = children;
    Tv(FTree, TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&it));
}
static TVITEMA GetItem(const TTreeView* t, HTREEITEM h, UINT mask) {
    TVITEMA it{};
    it.mask = mask | TVIF_HANDLE;
    it.hItem = h;
    Tv(t, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&it));
    return it;
}
int TTreeNode::ImageIndex() const { return GetItem(FTree, FItem, TVIF_IMAGE).iImage; }
void TTreeNode::SetImageIndex(int i) { SetItemInt(TVIF_IMAGE, i, 0, 0); }
int TTreeNode::SelectedIndex() const { return GetItem(FTree, FItem, TVIF_SELECTEDIMAGE).iSelectedImage; }
void TTreeNode::SetSelectedIndex(int i) { SetItemInt(TVIF_SELECTEDIMAGE, 0, i, 0); }
void TTreeNode::SetImages(int image, int selectedImage) {
    SetItemInt(TVIF_IMAGE | TVIF_SELECTEDIMAGE, image, selectedImage, 0);
}
bool TTreeNode::HasChildren() const { return GetItem(FTree, FItem, TVIF_CHILDREN).cChildren != 0; }
void TTreeNode::SetHasChildren(bool on) { SetItemInt(TVIF_CHILDREN, 0, 0, on ? 1 : 0); }
// The control then sends TVN_GETDISPINFO asking for TVIF_CHILDREN, and Notify answers through
// OnHasChildren.
void TTreeNode::AskHasChildren() { SetItemInt(TVIF_CHILDREN, 0, 0, I_CHILDRENCALLBACK); }
TTreeNode* TTreeNode::Parent() const {
    return FTree->NodeFromItem(
        reinterpret_cast<HTREEITEM>(Tv(FTree, TVM_GETNEXTITEM, TVGN_PARENT, reinterpret_cast<LPARAM>(FItem))));
}
TTreeNode* TTreeNode::GetFirstChild() const {
    return FTree->NodeFromItem(
        reinterpret_cast<HTREEITEM>(Tv(FTree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(FItem))));
}
TTreeNode* TTreeNode::GetNextSibling() const {
    return FTree->NodeFromItem(
        reinterpret_cast<HTREEITEM>(Tv(FTree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(FItem))));
}
// Walks in pre-order. After the last child of a leaf branch, it climbs to each ancestor in turn
// and takes the first next sibling it finds; at the last node it returns null.
TTreeNode* TTreeNode::GetNext() const {
    if (TTreeNode* c = GetFirstChild()) return c;
    for (const TTreeNode* n = this; n; n = n->Parent())
        if (TTreeNode* s = n->GetNextSibling()) return s;
    return nullptr;
}
int TTreeNode::Count() const {
    int n = 0;
    for (TTreeNode* c = GetFirstChild(); c; c = c->GetNextSibling()) ++n;
    return n;
}
TTreeNode* TTreeNode::Item(int i) const {
    TTreeNode* c = GetFirstChild();
    while (c && i-- > 0) c = c->GetNextSibling();
    return c;
}
int TTreeNode::Level() const {
    int l = 0;
    // Roots are at level 0, their children at level 1.
    for (TTreeNode* p = Parent(); p; p = p->Parent()) ++l;
    return l;
}
bool TTreeNode::Expanded() const { return (GetItem(FTree, FItem, TVIF_STATE).state & TVIS_EXPANDED) != 0; }
void TTreeNode::Expand(bool recurse) {
    // TVM_EXPAND does not notify; ask the same question a user's click asks.
    bool allow = true;
    // Only a collapsed node is asked, so re-expanding an open one cannot be vetoed.
    if (!Expanded() && FTree->OnExpanding) FTree->OnExpanding(FTree, this, allow);
    if (!allow) return;
    // FCodeExpanding marks this node so that a TVN_ITEMEXPANDING arriving during the call does not
    // ask OnExpanding again.
    FTree->FCodeExpanding = this;
    Tv(FTree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(FItem));
    FTree->FCodeExpanding = nullptr;
    // A vetoed node returns early, so nothing below it is expanded.
    if (recurse)
        for (TTreeNode* c = GetFirstChild(); c; c = c->GetNextSibling()) c->Expand(true);
}
void TTreeNode::Collapse(bool recurse) {
    // Children are collapsed before their parent.
    if (recurse)
        for (TTreeNode* c = GetFirstChild(); c; c = c->GetNextSibling()) c->Collapse(true);
    Tv(FTree, TVM_EXPAND, TVE_COLLAPSE, reinterpret_cast<LPARAM>(FItem));
}
void TTreeNode::MakeVisible() { Tv(FTree, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(FItem)); }
bool TTreeNode::Selected() const { return FTree->Selected() == this; }
void TTreeNode::SetSelected(bool on) { FTree->SetSelected(on ? this : nullptr); }
void TTreeNode::SetHint(const String& s) {
    FHint = s;
    // The first non-empty hint switches the tree to node hints for good. It clears the control's
    // own hint and turns hints on, and later empty hints do not switch it back.
    if (!s.empty() && !FTree->FNodeHints) {
        FTree->FNodeHints = true;
        FTree->SetHint("");
        FTree->SetShowHint(true);
    }
}
void TTreeNode::Delete() { Tv(FTree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(FItem)); }
void TTreeNode::DeleteChildren() {
    while (TTreeNode* c = GetFirstChild()) c->Delete();
}
void TTreeNode::AlphaSort(bool recurse) {
    Tv(FTree, TVM_SORTCHILDREN, FALSE, reinterpret_cast<LPARAM>(FItem));
    if (recurse)
        for (TTreeNode* c = GetFirstChild(); c; c = c->GetNextSibling()) c->AlphaSort(true);
}
