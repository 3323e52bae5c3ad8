/*
 * Defines the global filter-name dialog pointer, which starts out null.
 */
#include "ui/CreateFilterDlg.h"

TCreateFilterDlg* CreateFilterDlg = nullptr;
