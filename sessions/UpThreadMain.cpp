/*
 * The backup window: the shared session shell titled "File Backup".
 */
#include "sessions/UpThreadMain.h"

TUpThreadForm* UpThreadForm = nullptr;

TUpThreadForm::TUpThreadForm(TComponent* owner) : TSessionForm(owner, "File Backup") {}
