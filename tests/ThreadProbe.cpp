// Tells whether the machine that runs the test programs can run two threads of
// one process at once: the 32-bit run's emulation cannot, and a program that
// tries dies at random. Prints "threads: ok" only when every round ended.
#include <windows.h>

#include <cstdio>

namespace {
DWORD WINAPI Spin(void*) {
    volatile int sum = 0;
    for (int i = 0; i < 100000; ++i) sum += i;
    return 0;
}
}  // namespace

int main() {
    for (int round = 0; round < 20; ++round) {
        HANDLE threads[2];
        for (HANDLE& t : threads) {
            t = CreateThread(nullptr, 0, Spin, nullptr, 0, nullptr);
            if (!t) return 1;
        }
        WaitForMultipleObjects(2, threads, TRUE, INFINITE);
        for (HANDLE t : threads) CloseHandle(t);
    }
    std::printf("threads: ok\n");
    return 0;
}
