// Pop-up menus (the tray menu, context menus).
#pragma once
#include "platform/Control.h"

class TMenuItem : public TComponent {
public:
    TMenuItem(TComponent* owner, const String& caption = "");
    ~TMenuItem() override;
    String Caption;  // "-" is a separator
    bool Enabled = true;
    bool Checked = false;
    bool Visible = true;
    TNotifyEvent OnClick;
    void Click();
    WORD Command() const { return FCommand; }

private:
    WORD FCommand;
};

class TPopupMenu : public TComponent {
public:
    explicit TPopupMenu(TComponent* owner) : TComponent(owner) {}
    TMenuItem* Add(const String& caption, TNotifyEvent onClick = {});
    int Count() const { return static_cast<int>(FItems.size()); }
    TMenuItem* Items(int i) const { return FItems.at(static_cast<size_t>(i)); }
    // The control whose window owns the menu while it is open (else the application window).
    TControl* PopupComponent = nullptr;
    // Shows the menu at a screen position and returns when it has closed; the chosen item's
    // OnClick then runs from the message loop, as a posted command.
    void Popup(int x, int y);
    TNotifyEvent OnPopup;

private:
    std::vector<TMenuItem*> FItems;
};

// Runs the OnClick of the menu item with this command; false when there is none.
bool DispatchMenuCommand(WORD command);
