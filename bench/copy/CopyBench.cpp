// The sample copy against the library's file copy on WAV files of the
// sizes a sample collection holds, all in this process on the same folder:
// CopyTo (128000-byte block, temporary file, fsync, rename), std::filesystem
// ::copy_file (what cp does: copy_file_range, no fsync) and copy_file with
// an fsync, which promises what CopyTo promises. Runs interleaved, median
// and spread of 7 each.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "BenchProcess.h"
#include "platform/winapi/DriveMap.h"
#include "sample/WaveSample.h"
#include "support/RecordingMci.h"
#include "support/ScopedDriveMap.h"
#include "support/TempTree.h"

namespace {

constexpr int kRuns = 7;

double Seconds(const std::function<void()>& f)
{
    auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void Fsync(const std::string& path)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

}   // namespace

int main()
{
    TempTree tree;
    ScopedDriveMap drives({{'c', tree.Root()}});
    RecordingMci mci;   // the device is not what is measured
    std::printf("folder %s\n", tree.Root().c_str());
    std::printf("%-8s %-28s %-28s %-28s %s\n", "size", "CopyTo ms (min-max)", "copy_file ms", "copy_file+fsync ms",
                "CopyTo / copy_file+fsync");
    for (uint32_t megabytes : {1u, 10u, 50u}) {
        tree.WriteFile("src.wav", CanonicalWav(44100, 16, 2, megabytes << 20));
        CWaveSample sample("c:\\src.wav");
        std::vector<double> copyTo, copyFile, copyFileSync;
        const std::string src = tree.Path("src.wav"), dst = tree.Path("dst.wav");
        for (int i = 0; i < kRuns; ++i) {
            copyTo.push_back(Seconds([&] { sample.CopyTo("c:\\dst.wav"); }));
            copyFile.push_back(Seconds(
                [&] { std::filesystem::copy_file(src, dst, std::filesystem::copy_options::overwrite_existing); }));
            copyFileSync.push_back(Seconds([&] {
                std::filesystem::copy_file(src, dst, std::filesystem::copy_options::overwrite_existing);
                Fsync(dst);
            }));
        }
        const Spread a = SpreadOf(copyTo), b = SpreadOf(copyFile), c = SpreadOf(copyFileSync);
        char ca[64], cb[64], cc[64];
        std::snprintf(ca, sizeof ca, "%.2f (%.2f-%.2f)", a.median * 1e3, a.min * 1e3, a.max * 1e3);
        std::snprintf(cb, sizeof cb, "%.2f (%.2f-%.2f)", b.median * 1e3, b.min * 1e3, b.max * 1e3);
        std::snprintf(cc, sizeof cc, "%.2f (%.2f-%.2f)", c.median * 1e3, c.min * 1e3, c.max * 1e3);
        std::printf("%3u MiB  %-28s %-28s %-28s %.2f\n", megabytes, ca, cb, cc, a.median / c.median);
    }
    return 0;
}
