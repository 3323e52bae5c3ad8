// Puts a log of many lines into the log viewer's edit control: once in one step, then part by
// part as the viewer does. Prints the first, last, longest and mean time of a part (the
// longest time the window does not answer) against the one-step time. Arguments: lines
// (100000), part bytes (65536), any third one puts ANSI letters into each line.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "bench/BenchClock.h"
#include "platform/Forms.h"
#include "platform/StdCtrls.h"
#include "ui/ReadLogDlg.h"

using bench::Seconds;
using bench::Tick;

int main(int argc, char** argv) {
    const int lines = argc > 1 ? std::atoi(argv[1]) : 100000;
    const size_t part = argc > 2 ? static_cast<size_t>(std::atoi(argv[2])) : 65536;
    String text;
    for (int i = 0; i < lines; ++i) text += "09.12.2026 10:15:07 Backing up with Profile 'Docs' file " + std::to_string(i) + (argc > 3 ? " Gr\xfc\xdf" "e \xe9t\xe9 \xa7\r\n" : "\r\n");
    Application->Initialize();
    TReadLogDlg* d = CreateForm<TReadLogDlg>(nullptr);
    d->Show();
    Application->ProcessMessages();

    LARGE_INTEGER t0 = Tick();
    d->RichEdit1->SetText(text);
    Application->ProcessMessages();
    const double whole = Seconds(t0, Tick());
    d->RichEdit1->Clear();
    Application->ProcessMessages();

    double longest = 0, sum = 0, first = 0, last = 0;
    int parts = 0;
    t0 = Tick();
    for (size_t at = 0; at < text.size();) {
        const size_t cut = LogPartEnd(text, at, part);
        LARGE_INTEGER p0 = Tick();
        d->RichEdit1->AppendText(text.substr(at, cut - at));
        Application->ProcessMessages();
        const double s = Seconds(p0, Tick());
        longest = std::max(longest, s);
        if (!parts) first = s;
        last = s;
        sum += s;
        ++parts;
        at = cut;
    }
    const double total = Seconds(t0, Tick());
    std::printf("bytes %zu lines %d: one step %.2f s; %d parts: total %.2f s, part first %.3f last %.3f longest %.3f mean %.3f s\n",
                text.size(), lines, whole, parts, total, first, last, longest, parts ? sum / parts : 0.0);
    d->Free();
    return 0;
}
