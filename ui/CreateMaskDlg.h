// Asks for a new mask.
#pragma once
#include "ui/NameEntryDlg.h"

// Differs from the filter-name dialog only in its texts.
class TCreateMaskDlg : public TNameEntryDlg {
public:
    // The fourth argument is "*.*" where the filter-name dialog passes an empty one.
    explicit TCreateMaskDlg(TComponent* owner)
        : TNameEntryDlg(owner, "Create a new mask", "Enter the new mask here :", "*.*") {}
};

extern TCreateMaskDlg* CreateMaskDlg;
