#include "ui/RecoveryChoice.h"

void TRecoveryChoice::Accept(const CBuFileList& versions, const String& profile) {
    Forget();
    if (versions.GetCount() == 0) return;
    for (int32_t i = 0; i < versions.GetCount(); ++i) FVersions.AddCopy(*versions.GetAt(i), false);
    FProfile = profile;
    FChosen = true;
}

void TRecoveryChoice::Forget() {
    Spend();
    FChosen = false;
}

void TRecoveryChoice::Spend() {
    FVersions.Clear();
    FProfile.clear();
}
