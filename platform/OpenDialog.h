// The system's file-open dialog, through the message hook.
#pragma once
#include "platform/Component.h"

class TOpenDialog : public TComponent {
public:
    explicit TOpenDialog(TComponent* owner) : TComponent(owner) {}
    String Title;
    String Filter;      // "Description|*.ext|Other|*.*"
    String DefaultExt;  // without the dot
    String InitialDir;
    String FileName;    // in: the proposed name; out: the chosen file
    DWORD Options = 0;  // extra OFN_ flags
    // True when the user chose a file (FileName then holds it).
    bool Execute();
};
