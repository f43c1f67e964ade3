// The listing a user waits for, as whole processes on the same folders in
// one run: list_dir (the program's listing into its sorted list box), the
// same with the FLTK list view drawn under a private Xvfb, `ls -f | sort`
// and Python's sorted(os.scandir()). An empty folder, and folders of 10k,
// 100k and 1M WAV files plus 1% subfolders, named like sample packs
// (shared prefixes, mixed case, created in shuffled order), on tmpfs and
// on the disk the build is on.
// Every command runs through /bin/sh -c, timed from fork to reaped exit,
// several times interleaved; prints median (min .. max), ratios and peak
// RSS. The folders are left untouched for a few seconds before the runs,
// as a user finds them (a folder changed within the last 2 s is read twice).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchProcess.h"

namespace {

constexpr int kRuns = 7;
constexpr int kSettleSeconds = 3;
// An empty folder first: the fixed cost of each command (process start,
// libraries, for the view the X connection and a mapped window).
const int kSizes[] = {0, 10000, 100000, 1000000};

bool MakeSet(const std::string& dir, int files)
{
    if (mkdir(dir.c_str(), 0755) != 0)
        return false;
    for (int i = 0; i < files; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "/%s_%07d.%s", (i % 3) ? "kick" : "Snare", (i * 7919) % files,
                      (i % 5) ? "wav" : "WAV");
        int fd = open((dir + name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (fd < 0)
            return false;
        close(fd);
    }
    for (int i = 0; i < files / 100; ++i)
        mkdir((dir + "/Folder " + std::to_string(i)).c_str(), 0755);
    return true;
}

std::string Quote(const std::string& s) { return "'" + s + "'"; }

struct Series {
    std::vector<double> seconds;
    long peakKiB = 0;
    bool failed = false;
    void Add(const ProcessRun& r)
    {
        seconds.push_back(r.seconds);
        peakKiB = std::max(peakKiB, r.peakRssKiB);
        failed = failed || !r.Ok();
    }
};

void BenchFileSystem(const std::string& label, const std::string& base, const std::string& listDir,
                     const PrivateXvfb& xvfb)
{
    std::string root = base + "/brisola-listing-XXXXXX";
    if (!mkdtemp(root.data())) {
        std::printf("  %s: cannot make a folder under %s\n", label.c_str(), base.c_str());
        return;
    }
    std::vector<std::string> sets;
    for (int n : kSizes) {
        sets.push_back(root + "/set" + std::to_string(n));
        if (!MakeSet(sets.back(), n)) {
            std::printf("  %s: could not create %d files (%s)\n", label.c_str(), n, std::strerror(errno));
            sets.pop_back();
            break;
        }
    }
    sleep(kSettleSeconds);

    std::printf("\n%s (%s), %d runs each, median (min .. max):\n", label.c_str(), base.c_str(), kRuns);
    std::printf("  %-9s %-28s %-28s %-28s %-7s %-7s %s\n", "files", "list_dir", "list_dir --view", "ls -f | sort",
                "ratio", "view", "peak RSS MiB: ours, view, python");
    for (size_t k = 0; k < sets.size(); ++k) {
        const std::string& dir = sets[k];
        const std::string ours = listDir + " " + Quote(dir) + " >/dev/null";
        const std::string view = listDir + " " + Quote(dir) + " --view >/dev/null";
        const std::string peer = "ls -f " + Quote(dir) + " | LC_ALL=C sort >/dev/null";
        const std::string python =
            "/usr/bin/python3 -c 'import os,sys; n=sorted(e.name for e in os.scandir(sys.argv[1]))' " + Quote(dir);
        Series a, v, p, py;
        for (int run = 0; run < kRuns; ++run) {
            a.Add(RunProcess({"/bin/sh", "-c", ours}));
            p.Add(RunProcess({"/bin/sh", "-c", peer}));
            py.Add(RunProcess({"/bin/sh", "-c", python}));
            if (xvfb.Ok())
                v.Add(RunProcess({"/bin/sh", "-c", view}, {"DISPLAY=" + xvfb.Display(), "SDL_AUDIODRIVER=dummy"}));
        }
        Spread sa = SpreadOf(a.seconds), sv = SpreadOf(v.seconds), sp = SpreadOf(p.seconds);
        char ratioView[16] = "-";
        if (!v.seconds.empty())
            std::snprintf(ratioView, sizeof ratioView, "%.2f", sv.median / sp.median);
        std::printf("  %-9d %-28s %-28s %-28s %-7.2f %-7s %.1f, %.1f, %.1f%s\n", kSizes[k], FormatMs(sa).c_str(),
                    v.seconds.empty() ? "(no Xvfb)" : FormatMs(sv).c_str(), FormatMs(sp).c_str(), sa.median / sp.median,
                    ratioView, a.peakKiB / 1024.0, v.peakKiB / 1024.0, py.peakKiB / 1024.0,
                    (a.failed || v.failed || p.failed || py.failed) ? "  (a run failed)" : "");
        std::fflush(stdout);
    }
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
}

}   // namespace

int main()
{
    const std::string bench = ExecutableFolder();
    const std::string listDir = bench + "/tools/list_dir";
    if (access(listDir.c_str(), X_OK) != 0) {
        std::printf("listing: %s is missing\n", listDir.c_str());
        return 0;
    }
    PrivateXvfb xvfb;
    std::printf("listing: whole processes through /bin/sh -c; goals: ratio <= 1.30, <= 120 MiB at 1M\n");
    if (!xvfb.Ok())
        std::printf("  (Xvfb did not start: no view figures)\n");
    BenchFileSystem("tmpfs", "/dev/shm", listDir, xvfb);
    // The build folder's parent: the disk the build is on.
    BenchFileSystem("disk", std::filesystem::path(bench).parent_path().string(), listDir, xvfb);
    return 0;
}
