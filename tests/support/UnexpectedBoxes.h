// Test programs start refusing every message box that no test expects: nobody answers a box
// in a driven run, so it would otherwise wait until the driver's time-out.
#pragma once
#include "platform/Dialogs.h"

namespace guitest {

// Makes every message box and file dialog that no test's hook answers fail the running test at
// once, naming its text, and end the program. Modal forms still run.
void RefuseUnexpectedBoxes();

// Shows real message boxes while it lives, for a test that answers them as a user does (keys,
// clicks); the refusal is back afterwards.
class RealBoxes {
public:
    RealBoxes() : FOld(SetMessageHook(TMessageHook())) {}
    ~RealBoxes() { SetMessageHook(std::move(FOld)); }
    RealBoxes(const RealBoxes&) = delete;
    RealBoxes& operator=(const RealBoxes&) = delete;

private:
    TMessageHook FOld;
};

}  // namespace guitest
