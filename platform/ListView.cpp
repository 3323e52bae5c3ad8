/*
 * Wraps a report-style list view with a single column. Each row carries a heap TListItem in its
 * lParam; the item object is freed when the control reports the row deleted. Items cache their
 * last index and check it before each use. Captions are looked up in a map that any change marks
 * stale and FindCaption rebuilds. Image lists are held through TImageListUser, so a freed list is
 * detached from the control.
 */
#include "platform/ListView.h"

#include "platform/ImageList.h"

static LRESULT Lv(const TListView* v, UINT m, WPARAM w, LPARAM l) { return SendMessageA(v->Handle(), m, w, l); }

TListView::TListView(TControl* parent, unsigned options) : TControl(parent) {
    SetColor(clWindow);
    // The image lists belong to their TImageList objects, which free them.
    DWORD style = LVS_REPORT | LVS_SINGLESEL | LVS_SHAREIMAGELISTS | WS_TABSTOP;
    if (options & lvNoHeader) style |= LVS_NOCOLUMNHEADER;
    if (options & lvSortByText) style |= LVS_SORTASCENDING;
    if (options & lvShowSelAlways) style |= LVS_SHOWSELALWAYS;
    CreateHandle(WC_LISTVIEWA, style, WS_EX_CLIENTEDGE, 0, 0, 250, 150);
    DWORD ex = 0;
    if (options & lvCheckBoxes) ex |= LVS_EX_CHECKBOXES;
    if (options & lvRowSelect) ex |= LVS_EX_FULLROWSELECT;
    // Mask and value are both ex, so only the chosen extended bits are touched.
    Lv(this, LVM_SETEXTENDEDLISTVIEWSTYLE, ex, ex);
    LVCOLUMNA col{};
    col.mask = LVCF_WIDTH | LVCF_TEXT;
    col.cx = 100;
    col.pszText = const_cast<char*>("");
    // Report view shows nothing without a column; this one is sized again by FitColumn.
    Lv(this, LVM_INSERTCOLUMNA, 0, reinterpret_cast<LPARAM>(&col));
}

TListView::~TListView() {
    if (FStateImages) FStateImages->RemoveUser(this);
    // A list set in both slots is unregistered once.
    if (FSmallImages && FSmallImages != FStateImages) FSmallImages->RemoveUser(this);
    // Rows are removed while the handle exists; each row's item object is freed as its
    // LVN_DELETEITEM arrives in Notify.
    Clear();
}

static TListItem* ItemOfParam(LPARAM p) { return reinterpret_cast<TListItem*>(p); }

static LPARAM ParamAt(const TListView* v, int i) {
    LVITEMA it{};
    it.mask = LVIF_PARAM;
    it.iItem = i;
    // An index past the end yields 0, which ItemOfParam turns into nullptr.
    return Lv(v, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&it)) ? it.lParam : 0;
}


TListItem* TListView::Add(const String& caption) {
    // Made before the insert so its pointer can travel in lParam; freed again if the insert fails.
    auto* item = new TListItem(this);
    LVITEMA it{};
    it.mask = LVIF_TEXT | LVIF_PARAM;
    // Asks to append; with lvSortByText the control may place the row elsewhere, so the returned
    // index is used.
    it.iItem = Count();
    it.pszText = const_cast<char*>(caption.c_str());
    it.lParam = reinterpret_cast<LPARAM>(item);
    int at = static_cast<int>(Lv(this, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&it)));
    if (at < 0) {
        delete item;
        throw std::runtime_error("Cannot add a list item");
    }
    item->FIndex = at;
    // Only an item that landed last can join the map as is: if it landed earlier beside an equal
    // caption, it would become the first match, so the map is rebuilt later.
    if (FCaptionsValid && at == Count() - 1) FCaptions.emplace(caption, item);  // keeps an earlier one
    else CaptionsChanged();
    // While updating, the fit waits for EndUpdate.
    if (!FUpdating) WidenColumnFor(caption);
    return item;
}

void TListView::Clear() {
    if (FHandle) Lv(this, LVM_DELETEALLITEMS, 0, 0);
    CaptionsChanged();
}

int TListView::Count() const { return static_cast<int>(Lv(this, LVM_GETITEMCOUNT, 0, 0)); }

TListItem* TListView::Item(int i) const {
    TListItem* item = ItemOfParam(ParamAt(this, i));
    // Each lookup by index also refreshes the item's cached index.
    if (item) item->FIndex = i;
    return item;
}

// An item keeps the index it was last seen at; one look confirms it. Only when items before it
// came or went (a sorted insert, a delete) is the whole list walked once to renumber them all.
int TListView::IndexOf(const TListItem* item) const {
    // Example: an item seen at 5, after row 2 is deleted, sits at 4; the check at 5 fails and one
    // renumbering walk stores 4. An item no longer in the list stays at -1.
    if (item->FIndex >= 0 && ParamAt(this, item->FIndex) == reinterpret_cast<LPARAM>(item)) return item->FIndex;
    item->FIndex = -1;
    Renumber();
    return item->FIndex;
}

void TListView::Renumber() const {
    for (int i = 0, n = Count(); i < n; ++i)
        if (TListItem* item = ItemOfParam(ParamAt(this, i))) item->FIndex = i;
}

TListItem* TListView::Selected() const {
    int i = static_cast<int>(Lv(this, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
    return i < 0 ? nullptr : Item(i);
}

TListItem* TListView::GetItemAt(int x, int y) const {
    LVHITTESTINFO hit{};
    hit.pt = POINT{x, y};
    // LVHT_ONITEM rejects points on empty space below the rows.
    int i = static_cast<int>(Lv(this, LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
    if (i < 0 || !(hit.flags & LVHT_ONITEM)) return nullptr;
    return Item(i);
}

TListItem* TListView::FindCaption(const String& caption) const {
    if (!FCaptionsValid) {
        FCaptions.clear();
        for (int i = 0, n = Count(); i < n; ++i)
            if (TListItem* item = Item(i)) FCaptions.emplace(item->Caption(), item);
        FCaptionsValid = true;
    }
    auto it = FCaptions.find(caption);
    return it == FCaptions.end() ? nullptr : it->second;
}

void TListView::UseImages(int which, TImageList*& slot, TImageList* images) {
    TImageList* old = slot;
    slot = images;
    // The slot is already updated, so the old list is unregistered only when neither slot still
    // holds it.
    if (old && old != FStateImages && old != FSmallImages) old->RemoveUser(this);
    if (images) images->AddUser(this);
    Lv(this, LVM_SETIMAGELIST, static_cast<WPARAM>(which),
       reinterpret_cast<LPARAM>(images ? images->Handle() : nullptr));
}
void TListView::SetStateImages(TImageList* images) { UseImages(LVSIL_STATE, FStateImages, images); }
void TListView::SetSmallImages(TImageList* images) { UseImages(LVSIL_SMALL, FSmallImages, images); }

void TListView::ImageListGone(TImageList* list) {
    // Both slots are checked, since one list may fill both.
    if (list == FStateImages) {
        FStateImages = nullptr;
        Lv(this, LVM_SETIMAGELIST, LVSIL_STATE, 0);
    }
    if (list == FSmallImages) {
        FSmallImages = nullptr;
        Lv(this, LVM_SETIMAGELIST, LVSIL_SMALL, 0);
    }
}

void TListView::SetColumnAutoSize(bool toText) {
    FAutoSizeToText = toText;
    FitColumn();
}

// A column that follows its text only ever needs to grow for a new caption; measuring every
// item again on each add would make filling a list quadratic.
void TListView::WidenColumnFor(const String& caption) {
    // A column that fills the view is simply refit.
    if (!FAutoSizeToText) return FitColumn();
    int text = static_cast<int>(Lv(this, LVM_GETSTRINGWIDTHA, 0, reinterpret_cast<LPARAM>(caption.c_str())));
    int width = static_cast<int>(Lv(this, LVM_GETCOLUMNWIDTH, 0, 0));
    // Example: text 80 wide, small icons 16: 80 + 32 + 12 = 124 exceeds a column of 100, so it is
    // refit.
    if (text + 2 * GetSystemMetrics(SM_CXSMICON) + 12 > width) FitColumn();
}

void TListView::FitColumn() {
    if (FAutoSizeToText) {
        Lv(this, LVM_SETCOLUMNWIDTH, 0, LVSCW_AUTOSIZE);
    } else {
        Lv(this, LVM_SETCOLUMNWIDTH, 0, ClientWidth());
    }
}

void TListView::BeginUpdate() {
    // Nested calls count up; redraw stops only at the outermost.
    if (FUpdating++ == 0) SendMessageA(FHandle, WM_SETREDRAW, FALSE, 0);
}
void TListView::EndUpdate() {
    // An unmatched EndUpdate is ignored; the outermost one fits the column once for all the adds
    // it covered.
    if (FUpdating > 0 && --FUpdating == 0) {
        FitColumn();
        SendMessageA(FHandle, WM_SETREDRAW, TRUE, 0);
        Invalidate();
    }
}

bool TListView::Notify(NMHDR* hdr, LRESULT& result) {
    switch (hdr->code) {
        case LVN_ITEMCHANGED: {
            auto* nm = reinterpret_cast<NMLISTVIEW*>(hdr);
            // nm->lParam is the row's item pointer; iItem -1 stands for all items and is skipped.
            if ((nm->uChanged & LVIF_STATE) && nm->iItem >= 0 && OnChange) OnChange(this, ItemOfParam(nm->lParam));
            result = 0;
            return true;
        }
        case LVN_DELETEITEM: {
            auto* nm = reinterpret_cast<NMLISTVIEW*>(hdr);
            // The row is gone, so its captions in the map are stale too.
            delete ItemOfParam(nm->lParam);  // the items after it move up: their indexes are checked on use
            CaptionsChanged();
            result = 0;
            return true;
        }
        case LVN_DELETEALLITEMS:
            result = FALSE;  // ask for LVN_DELETEITEM per item, so every item object is freed
            return true;
    }
    return false;
}

// ---------------------------------------------------------------- item

int TListItem::Index() const { return FView->IndexOf(this); }

String TListItem::Caption() const {
    // Captions longer than the buffer come back cut short.
    char buf[1024] = {};
    LVITEMA it{};
    it.iSubItem = 0;
    it.pszText = buf;
    it.cchTextMax = sizeof(buf);
    Lv(FView, LVM_GETITEMTEXTA, static_cast<WPARAM>(Index()), reinterpret_cast<LPARAM>(&it));
    return buf;
}
void TListItem::SetCaption(const String& s) {
    LVITEMA it{};
    it.iSubItem = 0;
    it.pszText = const_cast<char*>(s.c_str());
    Lv(FView, LVM_SETITEMTEXTA, static_cast<WPARAM>(Index()), reinterpret_cast<LPARAM>(&it));
    // An edited caption makes the caption map stale.
    FView->CaptionsChanged();
}
static UINT ItemState(const TListView* v, int index, UINT mask) {
    return static_cast<UINT>(Lv(v, LVM_GETITEMSTATE, static_cast<WPARAM>(index), mask));
}
static void SetItemState(const TListView* v, int index, UINT state, UINT mask) {
    LVITEMA it{};
    it.stateMask = mask;
    it.state = state;
    Lv(v, LVM_SETITEMSTATE, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&it));
}
// With check boxes, state image 1 is "unchecked" and 2 is "checked".
bool TListItem::Checked() const { return (ItemState(FView, Index(), LVIS_STATEIMAGEMASK) >> 12) == 2; }
void TListItem::SetChecked(bool on) {
    SetItemState(FView, Index(), INDEXTOSTATEIMAGEMASK(on ? 2 : 1), LVIS_STATEIMAGEMASK);
}
int TListItem::StateIndex() const {
    // State image bits start at bit 12; no state image (0) gives -1.
    return static_cast<int>(ItemState(FView, Index(), LVIS_STATEIMAGEMASK) >> 12) - 1;
}
void TListItem::SetStateIndex(int i) {
    // -1 maps to 0, which removes the state image.
    SetItemState(FView, Index(), INDEXTOSTATEIMAGEMASK(static_cast<UINT>(i + 1)), LVIS_STATEIMAGEMASK);
}
int TListItem::ImageIndex() const {
    LVITEMA it{};
    it.mask = LVIF_IMAGE;
    it.iItem = Index();
    Lv(FView, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&it));
    return it.iImage;
}
void TListItem::SetImageIndex(int i) {
    LVITEMA it{};
    it.mask = LVIF_IMAGE;
    it.iItem = Index();
    it.iImage = i;
    Lv(FView, LVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&it));
}
bool TListItem::Selected() const { return ItemState(FView, Index(), LVIS_SELECTED) != 0; }
void TListItem::SetSelected(bool on) {
    // Selecting also focuses the row; deselecting clears both.
    SetItemState(FView, Index(), on ? (LVIS_SELECTED | LVIS_FOCUSED) : 0, LVIS_SELECTED | LVIS_FOCUSED);
}
void TListItem::MakeVisible() { Lv(FView, LVM_ENSUREVISIBLE, static_cast<WPARAM>(Index()), FALSE); }
// Fires LVN_DELETEITEM, which frees this item object, so it must not be used afterwards.
void TListItem::Delete() { Lv(FView, LVM_DELETEITEM, static_cast<WPARAM>(Index()), 0); }
