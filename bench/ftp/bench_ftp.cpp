// Upload and download one file through TNetFTP and print the seconds each
// took: bench_ftp HOST USER PASSWORD LOCAL REMOTE DOWNLOADED PASSIVE(0/1)
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "platform/net/NetFTP.h"

static double Seconds(LARGE_INTEGER a, LARGE_INTEGER b, LARGE_INTEGER f) {
    return static_cast<double>(b.QuadPart - a.QuadPart) / static_cast<double>(f.QuadPart);
}

int main(int argc, char** argv) {
    if (argc < 8) {
        std::fprintf(stderr, "usage: bench_ftp HOST USER PASSWORD LOCAL REMOTE DOWNLOADED PASSIVE\n");
        return 2;
    }
    try {
        TNetFTP ftp;
        ftp.SetWinsockLoaded(true);
        ftp.RemoteHost = argv[1];
        ftp.User = argv[2];
        ftp.Password = argv[3];
        ftp.Passive = std::atoi(argv[7]) != 0;
        ftp.SetAction(ftpLogon);
        LARGE_INTEGER f, t0, t1, t2;
        QueryPerformanceFrequency(&f);
        ftp.LocalFile = argv[4];
        ftp.RemoteFile = argv[5];
        QueryPerformanceCounter(&t0);
        ftp.SetAction(ftpUpload);
        QueryPerformanceCounter(&t1);
        // curl downloads in a session of its own, so does this: the server
        // may still be busy with the upload on the old one for a while
        // (about 0.1 s after 256 MiB), which is not the client's time.
        ftp.SetAction(ftpLogoff);
        ftp.SetAction(ftpLogon);
        ftp.LocalFile = argv[6];
        LARGE_INTEGER t1b;
        QueryPerformanceCounter(&t1b);
        ftp.SetAction(ftpDownload);
        QueryPerformanceCounter(&t2);
        ftp.SetAction(ftpLogoff);
        std::printf("upload_s=%.3f download_s=%.3f\n", Seconds(t0, t1, f), Seconds(t1b, t2, f));
    } catch (const ENetCore& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
