/*
 * Gives every menu item a command ID and keeps an ID-to-item map, so a command arriving through
 * the message loop reaches the item's OnClick. Items enter the map in their constructor and leave
 * it in their destructor. TPopupMenu creates its items with itself as owner, builds a native
 * pop-up menu from the visible items on each Popup call, and destroys that menu after
 * TrackPopupMenu returns.
 */
#include "platform/Menus.h"

#include <map>

#include "platform/Forms.h"

// A function-local static exists before the first item registers, whatever order static objects
// are initialized in.
static std::map<WORD, TMenuItem*>& MenuCommands() {
    static std::map<WORD, TMenuItem*> items;
    return items;
}

TMenuItem::TMenuItem(TComponent* owner, const String& caption) : TComponent(owner), Caption(caption) {
    // IDs run from 0x9000 up to 0xEFFF and then start again at 0x9000.
    static WORD next = 0x9000;
    FCommand = next++;
    if (next == 0xF000) next = 0x9000;
    MenuCommands()[FCommand] = this;
}

TMenuItem::~TMenuItem() { MenuCommands().erase(FCommand); }

void TMenuItem::Click() {
    // A disabled item ignores the click, even when its command is dispatched.
    if (Enabled && OnClick) OnClick(this);
}

bool DispatchMenuCommand(WORD command) {
    auto it = MenuCommands().find(command);
    if (it == MenuCommands().end()) return false;
    // The map holds the item pointer itself, so the item must still exist; its destructor removes
    // it.
    it->second->Click();
    return true;
}

TMenuItem* TPopupMenu::Add(const String& caption, TNotifyEvent onClick) {
    auto* item = new TMenuItem(this, caption);
    item->OnClick = std::move(onClick);
    FItems.push_back(item);
    return item;
}

void TPopupMenu::Popup(int x, int y) {
    if (OnPopup) OnPopup(this);
    HMENU menu = CreatePopupMenu();
    for (TMenuItem* item : FItems) {
        if (!item->Visible) continue;
        // A caption of exactly "-" becomes a separator, and Enabled and Checked are not applied to
        // it.
        if (item->Caption == "-") {
            AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
            continue;
        }
        UINT flags = MF_STRING | (item->Enabled ? 0 : MF_GRAYED) | (item->Checked ? MF_CHECKED : 0);
        AppendMenuA(menu, flags, item->Command(), item->Caption.c_str());
    }
    // The owner is the pop-up component's window when it has one; otherwise it is the application
    // window.
    HWND owner = PopupComponent && PopupComponent->Handle() ? PopupComponent->Handle() : Application->Handle();
    TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_RIGHTBUTTON, x, y, 0, owner, nullptr);
    // Lets the menu close properly when it was opened from the notification area.
    PostMessageA(owner, WM_NULL, 0, 0);
    DestroyMenu(menu);
}
