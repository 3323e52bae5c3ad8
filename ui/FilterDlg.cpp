/*
 * Edits working copies of the master mask and filter lists. Each show reloads both, adds to the
 * mask list every mask some filter uses, and refills the two controls. Selecting a filter checks
 * the masks it holds; any click in the check list rewrites that filter's masks from the checked
 * rows. The create and delete buttons change a control and its working list together, and Save
 * Changes writes both lists, keeping the dialog open when a list is empty or the write fails.
 */
#include "ui/FilterDlg.h"

#include "model/Miscunit.h"
#include "platform/DialogLayout.h"
#include "platform/FixedLabel.h"
#include "ui/CreateFilterDlg.h"
#include "ui/CreateMaskDlg.h"

TFilterDlg* FilterDlg = nullptr;

namespace {
// A light bulb, drawn: the tips' picture.
HICON BulbIcon() {
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP color = CreateCompatibleBitmap(screen, 32, 32);
    // The mask is filled black below, so every pixel shows the colour bitmap and no part of the
    // icon is transparent.
    HBITMAP mask = CreateBitmap(32, 32, 1, 1, nullptr);
    HGDIOBJ old = SelectObject(dc, color);
    RECT all{0, 0, 32, 32};
    FillRect(dc, &all, GetSysColorBrush(COLOR_BTNFACE));
    HBRUSH glow = CreateSolidBrush(RGB(255, 230, 80));
    HGDIOBJ oldBrush = SelectObject(dc, glow);
    Ellipse(dc, 6, 2, 26, 22);
    SelectObject(dc, oldBrush);
    DeleteObject(glow);
    RECT base{12, 22, 20, 29};
    HBRUSH grey = CreateSolidBrush(RGB(120, 120, 120));
    FillRect(dc, &base, grey);
    DeleteObject(grey);
    // Painting is done; the same DC now takes the mask bitmap so it can be blackened.
    SelectObject(dc, mask);
    PatBlt(dc, 0, 0, 32, 32, BLACKNESS);
    SelectObject(dc, old);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    // TRUE makes this an icon rather than a cursor; the two bitmaps can be deleted next because
    // the icon is built from copies of them.
    ICONINFO info{TRUE, 0, 0, mask, color};
    HICON icon = CreateIconIndirect(&info);
    DeleteObject(color);
    DeleteObject(mask);
    return icon;
}

// Gives row i's text whatever its check state; the caller makes the check test.
String CheckedMask(const TCheckListBox& box, int i) { return box.Item(i); }
}  // namespace

// Scans in index order, so with several rows selected the lowest one wins; an empty box gives -1.
int FirstSelectedIndex(const TListBox& box) {
    for (int i = 0; i < box.Count(); ++i)
        if (box.Selected(i)) return i;
    return -1;
}

TFilterDlg::TFilterDlg(TComponent* owner) : TForm(owner) {
    SetFixedDialogFrame(this, "Apply Filters to Directory", 600, 400);
    Label1 = MakeFixedLabel(this, 16, 12, 200, 16, "Filter List");
    Label1->SetFontStyle(fsBold | fsUnderline);
    mMaskLabel = MakeFixedLabel(this, 240, 12, 244, 16, "Mask List");
    mMaskLabel->SetFontStyle(fsBold | fsUnderline);
    mMaskLabel->SetShowAccelChar(false);  // a filter's name is shown as typed
    // The list sorts itself by text, so its row order differs from FFilterList's and rows are
    // matched to filters by caption.
    mFiltListBox = new TListView(this, lvNoHeader | lvRowSelect | lvShowSelAlways | lvSortByText);
    mFiltListBox->SetBounds(16, 32, 208, 196);
    mFiltListBox->OnChange = [this](TObject* s, TListItem* item) { mFiltListBoxChange(s, item); };
    mMaskListBox = new TCheckListBox(this);
    mMaskListBox->SetBounds(240, 32, 244, 196);
    // Sorted as well; masks are found in it by text through IndexOf, not by their place in
    // FMaskList.
    mMaskListBox->SetSorted(true);
    mMaskListBox->OnClick = Bind(this, &TFilterDlg::mMaskListBoxClick);
    mDeleteFilterButton = Make<TButton>(this, 16, 236, 100, 25, "Delete Filter");
    mCreateFilterButton = Make<TButton>(this, 124, 236, 100, 25, "Create Filter ...");
    mDeleteMaskButton = Make<TButton>(this, 240, 236, 100, 25, "Delete Mask");
    mCreateMaskButton = Make<TButton>(this, 384, 236, 100, 25, "Create Mask ...");
    mDeleteFilterButton->OnClick = Bind(this, &TFilterDlg::mDeleteFilterButtonClick);
    mCreateFilterButton->OnClick = Bind(this, &TFilterDlg::mCreateFilterButtonClick);
    mDeleteMaskButton->OnClick = Bind(this, &TFilterDlg::mDeleteMaskButtonClick);
    mCreateMaskButton->OnClick = Bind(this, &TFilterDlg::mCreateMaskButtonClick);
    Label35 = MakeFixedLabel(this, 16, 274, 60, 16, "Tips:");
    Label35->SetFontStyle(fsBold);
    Image5 = Make<TImage>(this, 16, 294, 32, 32);
    HICON bulb = BulbIcon();
    Image5->SetIcon(bulb);
    DestroyIcon(bulb);
    Label2 = MakeFixedLabel(this, 56, 294, 536, 16, "- Select a filter to view the masks included in the filter.");
    Label3 = MakeFixedLabel(this, 56, 312, 536, 16,
                            "- Add or remove a mask from a selected filter by left-clicking on the mask's check-box.");
    Label5 = MakeFixedLabel(this, 56, 330, 536, 16,
                            "- Selecting a mask will include all files with the same extension as the mask.");
    mApplyButton = Make<TButton>(this, 184, 362, 110, 25, "Save Changes");
    mApplyButton->SetDefault(true);
    mApplyButton->SetModalResult(mrOk);
    mApplyButton->OnClick = Bind(this, &TFilterDlg::mApplyButtonClick);
    mCancelButton = Make<TButton>(this, 306, 362, 110, 25, "Cancel Changes");
    mCancelButton->SetCancel(true);
    mCancelButton->SetModalResult(mrCancel);
    OnShow = Bind(this, &TFilterDlg::FormShow);
}

TFilterDlg::~TFilterDlg() = default;

void TFilterDlg::FormShow(TObject*) {
    // The filter list must be loaded before AddMasksOfFilters reads it; every mask a filter names
    // then has a row to check. Reloading here drops any edits left unsaved from an earlier show.
    FMaskList.LoadMasterList();
    FFilterList.LoadMasterList();
    FMaskList.AddMasksOfFilters(FFilterList);
    FillFilterList();
    FillMaskList();
}

void TFilterDlg::FillFilterList() {
    // The update bracket keeps the list from redrawing once per added name.
    mFiltListBox->BeginUpdate();
    mFiltListBox->Clear();
    for (int32_t i = 0; i < FFilterList.GetCount(); ++i) mFiltListBox->Add(FFilterList.GetAt(i)->GetName());
    mFiltListBox->EndUpdate();
}

void TFilterDlg::FillMaskList() {
    mMaskListBox->Clear();
    for (int32_t i = 0; i < FMaskList.GetCount(); ++i) mMaskListBox->Add(FMaskList.GetAt(i)->GetMask());
}

// Goes back from the selected row to the filter by caption, which works because AddFilter refuses
// duplicate names; null when no row is selected or the name is unknown.
CBuFilt* TFilterDlg::SelectedFilter() const {
    TListItem* item = mFiltListBox->Selected();
    return item ? FFilterList.Find(item->Caption()) : nullptr;
}

void TFilterDlg::mFiltListBoxChange(TObject*, TListItem* item) {
    // The change event also fires when a row loses its selection; those calls are ignored, so the
    // checks keep showing the filter that was last selected.
    if (!item || !item->Selected()) return;
    const String caption = item->Caption();
    mMaskLabel->SetCaption("Masks associated with " + caption);
    CBuFilt* f = FFilterList.Find(caption);
    if (!f) {
        LogInternalError("Could not find the filter associated with " + caption);
        return;
    }
    // All checks are cleared first, then each mask of the filter is checked by text; a mask with
    // no row in the box is skipped.
    for (int i = 0; i < mMaskListBox->Count(); ++i) mMaskListBox->SetChecked(i, false);
    const CBuMaskList& masks = f->GetMaskList();
    for (int32_t m = 0; m < masks.GetCount(); ++m) {
        const int at = mMaskListBox->IndexOf(masks.GetAt(m)->GetMask());
        if (at >= 0) mMaskListBox->SetChecked(at, true);
    }
}

void TFilterDlg::mMaskListBoxClick(TObject*) {
    CBuFilt* f = SelectedFilter();
    if (!f) return;
    CBuMaskList& masks = f->GetMaskList();
    // The filter's masks are rebuilt from scratch on every click, so a click that only moves the
    // selection rewrites them unchanged. Each checked row is kept only if FMaskList holds its
    // text.
    masks.Clear();
    for (int i = 0; i < mMaskListBox->Count(); ++i) {
        if (!mMaskListBox->Checked(i)) continue;
        if (const CBuMask* m = FMaskList.Find(CheckedMask(*mMaskListBox, i))) masks.Add(m->GetMask());
    }
}

TListItem* TFilterDlg::AddFilter(const String& name) {
    if (FFilterList.Find(name)) {
        ShowMsg(name + " already exists");
        return nullptr;
    }
    // The filter must exist in FFilterList before the row is selected: selecting fires
    // mFiltListBoxChange, which looks the name up and would otherwise log an internal error.
    TListItem* item = mFiltListBox->Add(name);
    FFilterList.FindOrAdd(name);
    item->SetSelected(true);
    return item;
}

void TFilterDlg::AddMask(const String& text) {
    if (FMaskList.Find(text)) {
        ShowMsg(text + " already exists");
        return;
    }
    // The new mask starts unchecked for the selected filter until its box is clicked.
    mMaskListBox->Add(text);
    FMaskList.Add(text);
}

// The text a name dialog returned with OK, when it can be stored; "" otherwise.
static String AskNewName(TNameEntryDlg* dialog, const String& refusal) {
    // An empty result stands for both Cancel and a refused name, and callers only test for empty.
    if (dialog->ShowModal() != mrOk) return String();
    const String text = dialog->Edit1->Text();
    if (IsAcceptableEntryName(text)) return text;
    ShowMsg(refusal);
    return String();
}

void TFilterDlg::mCreateFilterButtonClick(TObject*) {
    const String name =
        AskNewName(StartUpInstance(CreateFilterDlg), "Invalid filter name!  A filter name cannot be empty or hold \\, /, : or ..");
    // The added row, or null for a duplicate, is not needed here.
    if (!name.empty()) AddFilter(name);
}

void TFilterDlg::mCreateMaskButtonClick(TObject*) {
    const String text = AskNewName(StartUpInstance(CreateMaskDlg), "Invalid mask!  A mask cannot be empty or hold \\, /, : or ..");
    if (!text.empty()) AddMask(text);
}

void TFilterDlg::mDeleteFilterButtonClick(TObject*) {
    // This test comes before the selection test, so the only remaining filter cannot be deleted
    // even when it is selected.
    if (mFiltListBox->Count() <= 1) {
        ShowMsg("There has to be at least one filter");
        return;
    }
    TListItem* item = mFiltListBox->Selected();
    if (!item) {
        ShowMsg("You have to select a filter to delete first");
        return;
    }
    const String caption = item->Caption();
    if (!AskYesNo("Are you sure you want to delete filter " + caption + "?")) return;
    // The model entry goes first, by caption, while the row still holds that caption.
    FFilterList.Remove(caption);
    item->Delete();
}

void TFilterDlg::mDeleteMaskButtonClick(TObject*) {
    // Same rule as for filters: the last mask row cannot be deleted.
    if (mMaskListBox->Count() <= 1) {
        ShowMsg("There has to be at least one mask");
        return;
    }
    const int i = FirstSelectedIndex(*mMaskListBox);
    if (i < 0) {
        ShowMsg("You have to select a mask to delete first");
        return;
    }
    const String text = mMaskListBox->Item(i);
    if (!FMaskList.Find(text)) {
        LogInternalError("Couldn't find mask " + text);
        return;
    }
    if (!AskYesNo("Are you sure you want to delete mask " + text + "?")) return;
    // The mask is taken out of every filter before leaving the master list, so no filter keeps a
    // mask that has no row to check.
    mMaskListBox->Delete(i);
    FFilterList.RemoveMask(text);
    FMaskList.Remove(text);
}

// A save that fails or is refused keeps the dialog open, so that nothing typed is lost and
// Cancel is still there.
void TFilterDlg::mApplyButtonClick(TObject*) {
    if (FFilterList.GetCount() == 0) {
        ShowMsg("You have to have at least one filter");
        // Resetting the form's result to mrNone keeps it from closing on the mrOk this button
        // carries.
        SetModalResult(mrNone);
        return;
    }
    if (FMaskList.GetCount() == 0) {
        ShowMsg("You have to have at least one mask");
        SetModalResult(mrNone);
        return;
    }
    // The same reset happens when SaveMasterLists reports failure.
    if (!SaveMasterLists(FMaskList, FFilterList)) SetModalResult(mrNone);
}
