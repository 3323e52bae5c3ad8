// Passive mode, the proxy or firewall and its log-in. The opener fills every control and reads
// them back after OK.
#pragma once
#include "platform/Forms.h"
#include "platform/StdCtrls.h"

class GlobalVariables;

class TProxyConfigDlg : public TForm {
public:
    explicit TProxyConfigDlg(TComponent* owner);

    void OKBtnClick(TObject* Sender);

    TLabel* Label1;
    TLabel* Label8;
    TCheckBox* PassiveBox;
    TLabel *Label2, *Label3;
    TCheckBox* UseProxyBox;
    TCheckBox* ProxyDirectModeBox;
    TLabel *Label4, *Label5, *Label6, *Label7, *Label9;
    TEdit* Address;
    TEdit* Port;
    TEdit* UserName;
    TEdit* Password;
    TComboBox* Type;
    TButton* OKBtn;
    TButton* CancelBtn;
    GlobalVariables* FSettings = nullptr;
};

extern TProxyConfigDlg* ProxyConfigDlg;

// How a port text is taken: a decimal number from 1 to 65535 is the port; a text that is no
// number at all leaves the port to the opener's default; any other number (out of range,
// negative, hexadecimal) is refused.
enum class TPortText { Port, NoNumber, Refused };
TPortText ReadPortText(const String& text, int32_t& port);
