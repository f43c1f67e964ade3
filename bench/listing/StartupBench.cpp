// Start to window mapped, and memory, of the program against the least
// FLTK program with a window, both whole processes on a private Xvfb: the
// time runs from fork until the X server reports the top-level window
// mapped (MapNotify on the root window); the RSS is read from /proc once
// the window has been up for a moment. Several runs, interleaved.
#include <X11/Xlib.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "BenchProcess.h"

namespace {

constexpr int kRuns = 7;
constexpr int kMapTimeoutMs = 10000;
constexpr int kSettleMs = 300;

// "VmRSS:    1234 kB" -> 1234
long StatusKiB(pid_t pid, const std::string& field)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.compare(0, field.size() + 1, field + ":") == 0)
            return std::stol(line.substr(field.size() + 1));
    return 0;
}

bool WaitForMap(Display* x, int timeoutMs)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        while (XPending(x)) {
            XEvent e;
            XNextEvent(x, &e);
            // FLTK's own 1x1 helper windows are not the program's window.
            XWindowAttributes a;
            if (e.type == MapNotify && XGetWindowAttributes(x, e.xmap.window, &a) && a.width > 1 && a.height > 1)
                return true;
        }
        int left = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
        if (left <= 0)
            return false;
        pollfd p{ConnectionNumber(x), POLLIN, 0};
        poll(&p, 1, left);
    }
}

struct Program {
    const char* label;
    std::string path;
    std::vector<double> mapped;
    std::vector<double> rssMiB;
    std::vector<double> peakMiB;
    int failures = 0;
};

}   // namespace

int main()
{
    const std::string bench = ExecutableFolder();
    const std::string build = bench.substr(0, bench.rfind('/'));
    PrivateXvfb xvfb;
    if (!xvfb.Ok()) {
        std::printf("startup: Xvfb did not start; nothing measured\n");
        return 0;
    }
    Display* x = XOpenDisplay(xvfb.Display().c_str());
    if (!x) {
        std::printf("startup: cannot open %s\n", xvfb.Display().c_str());
        return 0;
    }
    XSelectInput(x, DefaultRootWindow(x), SubstructureNotifyMask);
    XSync(x, False);
    // The program finds Info.tnv beside itself when started from its folder.
    if (chdir(build.c_str()) != 0)
        return 0;

    std::vector<Program> programs = {{"brisola", build + "/brisola", {}, {}, {}, 0},
                                     {"hello_fltk", bench + "/tools/hello_fltk", {}, {}, {}, 0}};
    for (int run = 0; run < kRuns; ++run) {
        for (Program& p : programs) {
            XSync(x, True);   // drop what came before
            auto t0 = std::chrono::steady_clock::now();
            pid_t pid = StartProcess({p.path}, {"DISPLAY=" + xvfb.Display(), "SDL_AUDIODRIVER=dummy"});
            if (pid <= 0 || !WaitForMap(x, kMapTimeoutMs)) {
                ++p.failures;
            } else {
                p.mapped.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
                usleep(kSettleMs * 1000);
                p.rssMiB.push_back(StatusKiB(pid, "VmRSS") / 1024.0);
                p.peakMiB.push_back(StatusKiB(pid, "VmHWM") / 1024.0);
            }
            if (pid > 0) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
        }
    }
    XCloseDisplay(x);

    std::printf("startup to window mapped, whole processes on Xvfb, %d runs each, median (min .. max):\n", kRuns);
    for (const Program& p : programs) {
        Spread rss = SpreadOf(p.rssMiB), peak = SpreadOf(p.peakMiB);
        std::printf("  %-11s %s   RSS %.1f MiB, peak %.1f MiB%s\n", p.label, FormatMs(SpreadOf(p.mapped)).c_str(),
                    rss.median, peak.median, p.failures ? "  (some runs mapped no window)" : "");
    }
    if (!programs[0].mapped.empty() && !programs[1].mapped.empty())
        std::printf("  ratio brisola / hello_fltk: time %.2f, RSS %.2f\n",
                    SpreadOf(programs[0].mapped).median / SpreadOf(programs[1].mapped).median,
                    SpreadOf(programs[0].rssMiB).median / SpreadOf(programs[1].rssMiB).median);
    return 0;
}
