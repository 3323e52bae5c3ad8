// A list view in report style with one column, as the program's dialogs use it: no header,
// whole-row selection, check boxes or state images.
#pragma once
#include "platform/Control.h"
#include "platform/ImageList.h"
#include <commctrl.h>

#include <unordered_map>

class TListView;

class TListItem {
public:
    int Index() const;
    String Caption() const;
    void SetCaption(const String& s);
    bool Checked() const;
    void SetChecked(bool on);  // from code: fires OnChange like any change of the item
    int StateIndex() const;    // state image, -1 for none
    void SetStateIndex(int i);
    int ImageIndex() const;
    void SetImageIndex(int i);
    bool Selected() const;
    void SetSelected(bool on);
    void MakeVisible();
    void Delete();
    void* Data = nullptr;

private:
    friend class TListView;
    explicit TListItem(TListView* view) : FView(view) {}
    TListView* FView;
    mutable int FIndex = -1;  // where the item was last seen; checked before each use
};

using TLVChangeEvent = std::function<void(TObject* Sender, TListItem* Item)>;

enum TListViewOption : unsigned {
    lvCheckBoxes = 1,    // a check box before each item
    lvNoHeader = 2,      // no column header
    lvRowSelect = 4,     // whole-row selection
    lvSortByText = 8,    // items sorted by their caption
    lvShowSelAlways = 16 // selection stays visible without the focus
};

class TListView : public TControl, private TImageListUser {
public:
    explicit TListView(TControl* parent, unsigned options = lvNoHeader | lvRowSelect | lvShowSelAlways);
    ~TListView() override;
    TListItem* Add(const String& caption);
    void Clear();
    int Count() const;
    TListItem* Item(int i) const;
    TListItem* Selected() const;  // the first selected item
    TListItem* GetItemAt(int x, int y) const;
    // The first item with exactly this caption; nullptr when absent. Looked up in an index that
    // is built once after the list changed, so a fill that looks up each file stays linear.
    TListItem* FindCaption(const String& caption) const;
    void SetStateImages(TImageList* images);
    void SetSmallImages(TImageList* images);
    // The one column follows the longest caption (or fills the view when set false).
    void SetColumnAutoSize(bool toText);
    void BeginUpdate();
    void EndUpdate();

    TLVChangeEvent OnChange;  // an item's state (selection, check) changed

protected:
    bool Notify(NMHDR* hdr, LRESULT& result) override;

private:
    friend class TListItem;
    void ImageListGone(TImageList* list) override;
    void UseImages(int which, TImageList*& slot, TImageList* images);
    TImageList* FStateImages = nullptr;
    TImageList* FSmallImages = nullptr;
    int IndexOf(const TListItem* item) const;
    void Renumber() const;
    void FitColumn();
    void WidenColumnFor(const String& caption);
    void CaptionsChanged() const { FCaptionsValid = false; }
    bool FAutoSizeToText = true;
    int FUpdating = 0;
    mutable std::unordered_map<String, TListItem*> FCaptions;
    mutable bool FCaptionsValid = false;
};
