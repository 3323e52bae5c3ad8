// The end of the Windows session as the program's windows meet it. Windows first asks every
// top-level window whether the session may end (WM_QUERYENDSESSION), then tells each one the
// outcome (WM_ENDSESSION), in an order of its own. The program acts on the end only once one of
// its windows was asked and agreed: a WM_ENDSESSION that comes alone, or one saying the end was
// called off, changes nothing. One rule for every window of the process.
#pragma once
#include <windows.h>

namespace WindowsSessionEnd {

// WM_QUERYENDSESSION to a window of the program: the program agrees. The message's result.
LRESULT Agree();

// WM_ENDSESSION with its wParam: true when the session ends now, after the program agreed. An end
// called off (wParam FALSE) withdraws the agreement.
bool Ends(WPARAM endsSession);

}  // namespace WindowsSessionEnd
