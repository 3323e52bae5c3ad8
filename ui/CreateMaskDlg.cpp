/*
 * Defines the global mask dialog pointer, which starts out null.
 */
#include "ui/CreateMaskDlg.h"

TCreateMaskDlg* CreateMaskDlg = nullptr;
