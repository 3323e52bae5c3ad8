#include "sessions/UpThreadMain.h"

TUpThreadForm::TUpThreadForm(TComponent* owner) : TSessionForm(owner, "File Backup") {}
