// Standard controls: label, button, edits, memo, check box, radio button, group box, combo box,
// list box.
#pragma once
#include "platform/Control.h"

// Items of a list box or combo box: the messages differ, the operations do not.
class TItemsControl : public TControl {
public:
    int Add(const String& s);  // sorted boxes insert at the sorted place
    void Insert(int index, const String& s);
    void Delete(int index);
    void Clear();
    int Count() const;
    String Item(int index) const;
    int IndexOf(const String& s) const;  // ignores case; -1 when absent
    std::vector<String> Items() const;
    void SetItems(const std::vector<String>& items);
    int ItemIndex() const;
    void SetItemIndex(int index);  // from code: no OnChange / OnClick
    bool Sorted() const { return FSorted; }
    void SetSorted(bool on);

    struct Messages {
        UINT add, insert, del, reset, count, getText, getTextLen, getCur, setCur;
        LRESULT err;
    };

protected:
    TItemsControl(TControl* parent, const Messages& m) : TControl(parent), FMsg(m) {}
    const Messages& FMsg;
    bool FSorted = false;
};

class TLabel : public TControl {
public:
    explicit TLabel(TControl* parent);
    void SetCaption(const String& s) override;
    void SetAutoSize(bool on);
    void SetWordWrap(bool on);
    void SetAlignment(TAlignment a);
    void SetTransparent(bool on) { FTransparent = on; Invalidate(); }
    // False shows "&" as it stands (paths, filter names) instead of underlining the next letter.
    bool ShowAccelChar() const { return FShowAccelChar; }
    void SetShowAccelChar(bool on);

protected:
    bool CommandNotify(WORD code) override;
    HBRUSH CtlColor(HDC dc) override;
    void FontChanged() override { AdjustSize(); }

private:
    void AdjustSize();
    bool FShowAccelChar = true;
    bool FAutoSize = true;
    bool FWordWrap = false;
    bool FTransparent = true;
};

class TButton : public TControl {
public:
    explicit TButton(TControl* parent);
    bool Default() const { return FDefault; }
    void SetDefault(bool on);  // Enter anywhere on the form clicks it
    bool Cancel() const { return FCancel; }
    void SetCancel(bool on);   // Escape clicks it
    int ModalResult() const { return FModalResult; }
    void SetModalResult(int r) { FModalResult = r; }
    // Sets the form's ModalResult (when it has one), then fires OnClick.
    void Click() override;

protected:
    TButton(TControl* parent, DWORD style);
    bool CommandNotify(WORD code) override;

private:
    bool FDefault = false;
    bool FCancel = false;
    int FModalResult = 0;
};

class TCustomEdit : public TControl {
public:
    // Sets the text; fires OnChange when it differs from what the control showed.
    void SetCaption(const String& s) override;
    bool ReadOnly() const;
    void SetReadOnly(bool on);
    void SetMaxLength(int n);
    void SelectAll();
    TNotifyEvent OnChange;

protected:
    TCustomEdit(TControl* parent, DWORD style);
    bool CommandNotify(WORD code) override;
    virtual void Change();
    // Fires OnChange when the shown text differs from the last one seen.
    void CheckTextChanged();
    String FLastText;
    bool FSettingText = false;
    friend class TUpDown;
};

class TEdit : public TCustomEdit {
public:
    explicit TEdit(TControl* parent);
    // Any non-zero character makes this a password edit (ES_PASSWORD); 0 shows the text.
    void SetPasswordChar(char c);
    char PasswordChar() const;
};

class TMemo : public TCustomEdit {
public:
    explicit TMemo(TControl* parent);
    void SetCaption(const String& s) override;  // line ends "\n" or "\r\n"
    int LineCount() const;
    String Line(int index) const;
    std::vector<String> Lines() const;
    void SetLines(const std::vector<String>& lines);
    void AddLine(const String& s);
    void Clear() { SetCaption(""); }
    bool LoadFromFile(const String& path);  // false when the file cannot be read
    // Enter makes a new line; Escape and Tab are the dialog's, as in a one-line edit.
    void Dispatch(TMessage& msg) override;
};

// A rich edit of this program only ever holds plain text.
class TRichEdit : public TMemo {
public:
    explicit TRichEdit(TControl* parent) : TMemo(parent) {}
};

class TCheckBox : public TControl {
public:
    explicit TCheckBox(TControl* parent);
    bool Checked() const;
    // Fires OnClick when the state changes, also when set from code.
    void SetChecked(bool on);
    // Shows a stored state: no OnClick.
    void SetCheckedSilently(bool on);

protected:
    bool CommandNotify(WORD code) override;
};

class TRadioButton : public TControl {
public:
    explicit TRadioButton(TControl* parent);
    bool Checked() const;
    // Checking unchecks every radio button of the same parent, hidden ones included, and fires
    // OnClick, also when set from code. Unchecking fires nothing.
    void SetChecked(bool on);
    // The same without OnClick: shows a stored choice.
    void SetCheckedSilently(bool on);

protected:
    bool CommandNotify(WORD code) override;
};

class TGroupBox : public TControl {
public:
    explicit TGroupBox(TControl* parent);

protected:
    void Dispatch(TMessage& msg) override;
};

enum TComboBoxStyle { csDropDown, csDropDownList };

class TComboBox : public TItemsControl {
public:
    explicit TComboBox(TControl* parent, TComboBoxStyle style = csDropDownList);
    void SetBounds(int left, int top, int width, int height) override;
    int Height() const;
    TNotifyEvent OnChange;  // the user picked another item or typed

protected:
    bool CommandNotify(WORD code) override;
};

class TListBox : public TItemsControl {
public:
    explicit TListBox(TControl* parent, bool multiSelect = false);
    bool Selected(int index) const;
    void SetSelected(int index, bool on);
    int TopIndex() const;
    void SetTopIndex(int index);
    int ItemAtPos(int x, int y) const;  // -1 when no item is there
    // Adds a line and scrolls so that it is visible (trace lists).
    void AddAndShow(const String& s);

protected:
    TListBox(TControl* parent, DWORD extraStyle, bool multiSelect);
    bool CommandNotify(WORD code) override;
    bool FMultiSelect;
};

// Builds a control in one line of a form's control table.
template <class T, class... A>
T* Make(TControl* parent, int left, int top, int width, int height, const String& caption = "", A&&... args) {
    T* c = new T(parent, std::forward<A>(args)...);
    c->SetBounds(left, top, width, height);
    if (!caption.empty()) c->SetCaption(caption);
    return c;
}
