// The high-resolution clock of the benchmarks.
#pragma once
#include <windows.h>

namespace bench {
inline LARGE_INTEGER Tick() {
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return t;
}
inline double Seconds(LARGE_INTEGER from, LARGE_INTEGER to) {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return static_cast<double>(to.QuadPart - from.QuadPart) / static_cast<double>(f.QuadPart);
}
}  // namespace bench
