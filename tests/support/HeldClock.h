// The clock Now reads (SetClock), held at a time the test chooses for the life of the object;
// the system clock again after it.
#pragma once
#include "platform/DateUtils.h"

class HeldClock {
public:
    explicit HeldClock(TDateTime t) {
        Time() = t;
        SetClock(&Read);
    }
    ~HeldClock() { SetClock(nullptr); }
    HeldClock(const HeldClock&) = delete;
    HeldClock& operator=(const HeldClock&) = delete;

    // The time the clock shows; a test moves it on by assigning to it.
    static TDateTime& Time() {
        static TDateTime time = 0;
        return time;
    }
    static TDateTime Read() { return Time(); }
};
