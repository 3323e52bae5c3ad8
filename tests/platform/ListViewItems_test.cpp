// List view items find their place without searching the list, also after the list changed
// around them; image lists have one owner, whichever of the two goes first.
#include <gtest/gtest.h>

#include "model/DialogHelpers.h"
#include "platform/Forms.h"
#include "platform/ImageList.h"
#include "platform/ListView.h"
#include "platform/TreeView.h"
#include "tests/support/GuiTest.h"

namespace {

// Shown reads each caption straight from the control with LVM_GETITEMTEXTA. The tests can then
// compare the component's items against the order the control really holds, each caption read into
// a 256-byte buffer.
class ListViewItems : public guitest::ShownFormTest {
protected:
    // The captions in the order the control itself holds them.
    static std::vector<String> Shown(const TListView* view) {
        std::vector<String> v;
        char buf[256];
        for (int i = 0, n = view->Count(); i < n; ++i) {
            LVITEMA it{};
            it.pszText = buf;
            it.cchTextMax = sizeof buf;
            SendMessageA(view->Handle(), LVM_GETITEMTEXTA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&it));
            v.push_back(buf);
        }
        return v;
    }
};

TEST_F(ListViewItems, ItemsKeepTheirIndexAndCaptionWhileTheListChangesAroundThem) {
    // The same steps run once unsorted and once with lvSortByText, so indexes shift differently in
    // each run.
    for (bool sorted : {false, true}) {
        SCOPED_TRACE(sorted ? "sorted list" : "list in the order of addition");
        auto* view = new TListView(Form, lvCheckBoxes | lvNoHeader | lvRowSelect | (sorted ? lvSortByText : 0u));
        view->SetBounds(0, 0, 300, 200);
        // The map keeps each item pointer as returned by Add, so later checks can tell whether old
        // pointers still answer correctly after the list changes.
        std::map<String, TListItem*> items;
        String changedAway;
        auto add = [&](const char* s) { items[s] = view->Add(s); };
        // The entry is found by pointer, not by caption, because the item is picked by its index
        // at the moment of removal.
        auto remove = [&](int index) {
            TListItem* item = view->Item(index);
            for (auto it = items.begin(); it != items.end(); ++it)
                if (it->second == item) {
                    items.erase(it);
                    break;
                }
            item->Delete();
        };
        struct Step {
            const char* what;
            std::function<void()> act;
        };
        // Trace of the sorted run: c,m,x, then c,f,m,x, then f,m,x, then a,f,m,x, then a,f,x, and
        // finally a,b,x. The unsorted run goes m,c,x, then m,c,x,f, then c,x,f, then c,x,f,a, then
        // c,x,a, and finally c,b,a.
        const Step steps[] = {
            {"three added", [&] { add("m.txt"); add("c.txt"); add("x.txt"); }},
            {"one added between", [&] { add("f.txt"); }},
            {"the first one deleted", [&] { remove(0); }},
            {"one added (first by name)", [&] { add("a.txt"); }},
            {"a middle one deleted", [&] { remove(2); }},
            {"a caption changed",
             [&] {
                 // The map entry is moved to the new caption before SetCaption. changedAway keeps
                 // the old caption: f.txt in the sorted run, x.txt in the other.
                 changedAway = view->Item(1)->Caption();
                 items.erase(changedAway);
                 items["b.txt"] = view->Item(1);
                 view->Item(1)->SetCaption("b.txt");
             }},
        };
        for (const Step& s : steps) {
            SCOPED_TRACE(s.what);
            s.act();
            std::vector<String> shown = Shown(view);
            // At every position, Item, FindCaption and FindListItem must all agree with the
            // control's own order.
            for (int i = 0; i < static_cast<int>(shown.size()); ++i) {
                TListItem* item = view->Item(i);
                ASSERT_NE(item, nullptr);
                EXPECT_EQ(item->Caption(), shown[static_cast<size_t>(i)]);
                EXPECT_EQ(view->FindCaption(shown[static_cast<size_t>(i)]), item);
                EXPECT_EQ(FindListItem(*view, shown[static_cast<size_t>(i)]), i);
            }
            // Items held since they were added answer for themselves at their new place.
            ASSERT_EQ(items.size(), shown.size());
            // Every held item must report its current index, and its check box must go on and off
            // through the held pointer.
            for (auto& [caption, item] : items) {
                auto at = std::find(shown.begin(), shown.end(), item->Caption());
                ASSERT_NE(at, shown.end()) << caption;
                EXPECT_EQ(item->Index(), at - shown.begin()) << caption;
                item->SetChecked(true);
                EXPECT_TRUE(item->Checked());
                item->SetChecked(false);
            }
            if (sorted) {
                EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
            }
        }
        // m.txt was deleted in both runs, and b.txt ends at index 1 in both.
        EXPECT_EQ(view->FindCaption("m.txt"), nullptr) << "deleted items are not found";
        EXPECT_EQ(FindListItem(*view, "b.txt"), 1);
        EXPECT_EQ(view->FindCaption(changedAway), nullptr) << "a caption changed away is not found";
        view->Clear();
        EXPECT_EQ(view->FindCaption("a.txt"), nullptr);
        view->Free();
    }
}

// With equal captions, FindCaption returns the earliest added item. Once that one is deleted, the
// remaining order is other, same, so the second "same" is at index 1.
TEST_F(ListViewItems, TheFirstOfEqualCaptionsIsFound) {
    auto* view = new TListView(Form);
    TListItem* first = view->Add("same");
    view->Add("other");
    view->Add("same");
    EXPECT_EQ(view->FindCaption("same"), first);
    first->Delete();
    EXPECT_EQ(FindListItem(*view, "same"), 1);
}

// Both kinds of image list users, each freed before and after its image list.
TEST_F(ListViewItems, ImageListsAndTheirControlsFreeInEitherOrder) {
    struct Case {
        const char* what;
        bool listViewControl;
        bool controlFirst;
    };
    const Case cases[] = {
        {"list view freed first", true, true},
        {"image list freed under a list view", true, false},
        {"tree view freed first", false, true},
        {"image list freed under a tree view", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* images = new TImageList(Form);
        for (COLORREF col : {RGB(0, 128, 0), RGB(0, 0, 255), RGB(128, 128, 128)}) images->AddColor(col);
        // The raw handle is kept so the image list can still be examined directly after the
        // control has been freed.
        HIMAGELIST handle = images->Handle();
        TControl* control;
        if (c.listViewControl) {
            auto* view = new TListView(Form);
            view->SetStateImages(images);
            view->SetSmallImages(images);
            // Using image 1 makes the control actually draw from the list on Repaint, so freeing
            // in either order happens after real use.
            view->Add("one")->SetStateIndex(1);
            control = view;
        } else {
            auto* tree = new TTreeView(Form);
            tree->SetImages(images);
            tree->AddChild(nullptr, "one")->SetImageIndex(1);
            control = tree;
        }
        control->SetBounds(0, 0, 200, 100);
        control->Repaint();
        if (c.controlFirst) {
            control->Free();
            // With the control gone, the list must still hold all three images.
            EXPECT_EQ(ImageList_GetImageCount(handle), 3) << "the control left the image list alone";
            images->Free();
        } else {
            images->Free();
            // After the image list is freed, the control must report no list in the slot that was
            // set: state images for the list view, normal images for the tree view.
            UINT get = c.listViewControl ? LVM_GETIMAGELIST : TVM_GETIMAGELIST;
            EXPECT_EQ(SendMessageA(control->Handle(), get, c.listViewControl ? LVSIL_STATE : TVSIL_NORMAL, 0), 0)
                << "the control no longer shows the freed list";
            control->Repaint();  // draws without it
            control->Free();
        }
    }
}

}  // namespace
