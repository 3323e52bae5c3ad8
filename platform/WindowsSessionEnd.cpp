#include "platform/WindowsSessionEnd.h"

#include <atomic>

namespace {
// Asked of any window, it holds for all of them: Windows tells them one after the other.
std::atomic<bool> gAgreed{false};
}  // namespace

namespace WindowsSessionEnd {

LRESULT Agree() {
    gAgreed = true;
    return TRUE;
}

bool Ends(WPARAM endsSession) {
    if (!endsSession) {
        gAgreed = false;
        return false;
    }
    return gAgreed;
}

}  // namespace WindowsSessionEnd
