// What the recovery guide has chosen: the main window's own copy of the versions accepted in
// the version-choice dialog, the profile they belong to, and whether a choice stands. The
// dialog is shared with other front ends, so a later use of it never changes this copy.
#pragma once
#include "model/backup.h"

class TRecoveryChoice {
public:
    // An accepted choice of the profile's versions; an empty one counts as none.
    void Accept(const CBuFileList& versions, const String& profile);
    // Nothing chosen (a Cancel, a profile that did not load, another profile in the guide).
    void Forget();
    // A run used the versions up; the guide's last step stays open.
    void Spend();

    const CBuFileList& Versions() const { return FVersions; }
    // A choice stands for another profile than the one named.
    bool IsForAnotherProfile(const String& profile) const { return !FProfile.empty() && FProfile != profile; }
    // The guide's gate of its last step.
    bool FilesChosen() const { return FChosen; }
    // "Recover Now!" has versions to restore.
    bool CanRecover() const { return FVersions.GetCount() > 0; }

private:
    CBuFileList FVersions;
    String FProfile;  // empty once spent
    bool FChosen = false;
};
