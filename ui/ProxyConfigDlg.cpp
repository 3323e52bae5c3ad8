/*
 * Builds the fixed-size proxy and firewall dialog and checks it on OK. ReadPortText sorts a typed
 * port into a port, no number, or a refused number. OKBtnClick tests the proxy address, then the
 * port, then the password. It focuses the first field that fails and keeps the dialog open, and
 * sets the OK result only when all three pass.
 */
#include "ui/ProxyConfigDlg.h"

#include <algorithm>

#include "model/Gvariables.h"
#include "platform/DialogLayout.h"
#include "platform/FixedLabel.h"
#include "ui/ModemConfigDlg.h"

TProxyConfigDlg* ProxyConfigDlg = nullptr;

TPortText ReadPortText(const String& text, int32_t& port) {
    const String t = Trim(text);
    // 1 after a leading sign, else 0: the index where the digits begin.
    const size_t digits = !t.empty() && (t[0] == '-' || t[0] == '+') ? 1 : 0;
    // The text is read as decimal only when at least one character follows the sign and all of
    // those characters are digits.
    if (digits < t.size() && t.find_first_not_of("0123456789", digits) == String::npos) {
        // For "+0080" first is 3, which leaves two significant digits; a text of only zeros gives
        // the end of the text.
        const size_t first = std::min(t.find_first_not_of('0', digits), t.size());
        // More than five digits past the leading zeros are no port, whatever their value.
        if (t[0] == '-' || t.size() - first > 5) return TPortText::Refused;
        // A text of only zeros gives 0, which the range test refuses.
        const int32_t value = first == t.size() ? 0 : StrToInt(t.substr(first));
        if (value < 1 || value > 65535) return TPortText::Refused;
        // port is written only on success.
        port = value;
        return TPortText::Port;
    }
    // The integer conversion also reads "$"-hexadecimal: a number, but not one a user types.
    int32_t any = 0;
    return TryStrToInt(t, any) ? TPortText::Refused : TPortText::NoNumber;
}

TProxyConfigDlg::TProxyConfigDlg(TComponent* owner) : TForm(owner) {
    SetFixedDialogFrame(this, "Proxy/Firewall Configuration", 420, 330);
    Label1 = MakeFixedLabel(this, 12, 12, 396, 16, "If you are behind a firewall and cannot connect to ");
    Label8 = MakeFixedLabel(this, 12, 28, 396, 16);
    PassiveBox = Make<TCheckBox>(this, 24, 50, 300, 20, "Passive Connection Mode");
    Label2 = MakeFixedLabel(this, 12, 84, 396, 16, "If you connect to the internet through a proxy ");
    Label3 = MakeFixedLabel(this, 12, 100, 396, 16, "server, enter the proxy settings below.");
    UseProxyBox = Make<TCheckBox>(this, 24, 122, 150, 20, "Use Proxy");
    ProxyDirectModeBox = Make<TCheckBox>(this, 200, 122, 180, 20, "Direct Proxy Mode");
    Label4 = MakeFixedLabel(this, 24, 154, 90, 16, "IP Address");
    Address = Make<TEdit>(this, 120, 152, 180, 21);
    Address->SetHint("Proxy IP Address");
    Label5 = MakeFixedLabel(this, 310, 154, 34, 16, "Port");
    Port = Make<TEdit>(this, 346, 152, 60, 21);
    Label6 = MakeFixedLabel(this, 24, 184, 90, 16, "Username");
    UserName = Make<TEdit>(this, 120, 182, 180, 21);
    UserName->SetHint("Proxy User Name");
    Label7 = MakeFixedLabel(this, 24, 214, 90, 16, "Password");
    Password = Make<TEdit>(this, 120, 212, 180, 21);
    Password->SetHint("Proxy User Password");
    Password->SetPasswordChar('*');
    Label9 = MakeFixedLabel(this, 24, 244, 90, 16, "Type");
    Type = Make<TComboBox>(this, 120, 242, 180, 120);
    for (const char* t : {"None", "Tunnel", "Socks 4", "Socks 5"}) Type->Add(t);
    Type->SetItemIndex(0);
    for (TEdit* e : {Address, UserName, Password}) e->SetShowHint(true);
    OKBtn = MakeOKButton(this, 124, 290);
    OKBtn->OnClick = Bind(this, &TProxyConfigDlg::OKBtnClick);
    CancelBtn = MakeCancelButton(this, 220, 290);
}

void TProxyConfigDlg::OKBtnClick(TObject*) {
    // When FSettings is unset, the message boxes get an empty caption.
    const String caption = FSettings ? FSettings->ProductName : String();
    // Only an empty text fails, so spaces pass; without Use Proxy no address is needed.
    if (UseProxyBox->Checked() && Address->Text().empty()) {
        ShowMessageBox("Please enter an IP address for the proxy server.", caption, MB_OK);
        Address->SetFocus();
        return;
    }
    int32_t port = 0;
    // The port is checked even with the proxy off, and NoNumber passes; the value read here is not
    // kept.
    if (ReadPortText(Port->Text(), port) == TPortText::Refused) {
        ShowMessageBox("Please enter a port number from 1 to 65535.", caption, MB_OK);
        Port->SetFocus();
        return;
    }
    // Any non-empty text returned here is the message shown.
    const String problem = StoredPasswordProblem(Password->Text());
    if (!problem.empty()) {
        ShowMessageBox(problem, caption, MB_OK);
        Password->SetFocus();
        return;
    }
    SetModalResult(mrOk);
}
