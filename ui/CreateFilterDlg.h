// Asks for the name of a new filter.
#pragma once
#include "ui/NameEntryDlg.h"

class TCreateFilterDlg : public TNameEntryDlg {
public:
    explicit TCreateFilterDlg(TComponent* owner)
        : TNameEntryDlg(owner, "Create new filter", "Enter the new filter name here :", "") {}
};

extern TCreateFilterDlg* CreateFilterDlg;
