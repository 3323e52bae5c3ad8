/*
 * Accept begins with Forget, so an empty list leaves no choice standing; Spend empties the copy
 * but keeps FChosen.
 */
#include "ui/RecoveryChoice.h"

void TRecoveryChoice::Accept(const CBuFileList& versions, const String& profile) {
    Forget();
    if (versions.GetCount() == 0) return;
    FVersions.CopyFrom(versions);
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
