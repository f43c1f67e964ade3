// Start to window mapped, and memory, of the program against the least
// FLTK program with a window, both whole processes on a private Xvfb: the
// time runs from fork until the X server reports the top-level window
// mapped (MapNotify on the root window); the RSS is read from /proc once
// the window has been up for a moment. Several runs, interleaved. Three
// desktops, as a screen reader finds them: no session bus; a session bus
// with its accessibility bus and no reader; and Orca running (speaking to
// no speech server). In each, the program's idle wake-ups: the context
// switches of all its threads over a few seconds after the window is up.
#include <X11/Xlib.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchProcess.h"

namespace {

constexpr int kDefaultRuns = 7;
constexpr int kMapTimeoutMs = 10000;
constexpr int kSettleMs = 300;
constexpr int kIdleSeconds = 5;
// The goal: the program starts no slower than the least FLTK program, but
// for this share.
constexpr double kGoalRatio = 1.2;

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

// Voluntary and involuntary context switches of every thread of pid.
long ContextSwitches(pid_t pid)
{
    long total = 0;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* d = opendir(tasks.c_str());
    if (!d)
        return 0;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.')
            continue;
        std::ifstream in(tasks + "/" + e->d_name + "/status");
        std::string line;
        while (std::getline(in, line))
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
                total += std::stol(line.substr(line.find(':') + 1));
    }
    closedir(d);
    return total;
}

// A desktop's buses as a session starts them, and Orca when asked; each
// process is stopped by its id when this goes.
class Desktop {
public:
    enum Kind { kNoSessionBus, kBusWithoutReader, kOrca };
    explicit Desktop(Kind kind) : kind_(kind)
    {
        char folder[] = "/tmp/brisola-bench-XXXXXX";
        if (!mkdtemp(folder))
            return;
        runtime_ = folder;
        setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
        if (kind == kNoSessionBus) {
            ok_ = true;
            return;
        }
        const std::string address = "unix:path=" + runtime_ + "/bus";
        pids_.push_back(StartProcess({"dbus-daemon", "--session", "--nofork", "--address=" + address}));
        for (int i = 0; i < 200 && access((runtime_ + "/bus").c_str(), F_OK) != 0; ++i)
            usleep(20000);
        setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
        pids_.push_back(StartProcess({"/usr/libexec/at-spi-bus-launcher", "--launch-immediately"}));
        std::this_thread::sleep_for(std::chrono::seconds(1));
        if (kind == kOrca) {
            pids_.push_back(StartProcess({"orca", "--replace", "-e", "speech", "-d", "braille", "-d", "braille-monitor"},
                                         {"HOME=" + runtime_, "SPEECHD_ADDRESS=unix_socket:" + runtime_ + "/none"}));
            // Orca turns accessibility on as it starts.
            std::this_thread::sleep_for(std::chrono::seconds(6));
        }
        ok_ = true;
    }
    ~Desktop()
    {
        for (auto it = pids_.rbegin(); it != pids_.rend(); ++it)
            if (*it > 0) {
                kill(*it, SIGTERM);
                for (int i = 0; i < 100 && waitpid(*it, nullptr, WNOHANG) != *it; ++i)
                    usleep(20000);
                kill(*it, SIGKILL);
                waitpid(*it, nullptr, WNOHANG);
            }
        if (!runtime_.empty())
            RunProcess({"rm", "-rf", runtime_});
    }
    bool Ok() const { return ok_; }
    const char* Label() const
    {
        return kind_ == kNoSessionBus ? "no session bus" : kind_ == kBusWithoutReader ? "session bus, no reader" : "Orca running";
    }

private:
    Kind kind_;
    bool ok_ = false;
    std::string runtime_;
    std::vector<pid_t> pids_;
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

    const int kRuns = std::getenv("BRISOLA_BENCH_RUNS") ? std::max(1, std::atoi(std::getenv("BRISOLA_BENCH_RUNS")))
                                                        : kDefaultRuns;
    const bool orcaHere = RunProcess({"sh", "-c", "command -v orca && test -x /usr/libexec/at-spi-bus-launcher"}).Ok();
    for (Desktop::Kind kind : {Desktop::kNoSessionBus, Desktop::kBusWithoutReader, Desktop::kOrca}) {
    if (kind != Desktop::kNoSessionBus && !orcaHere) {
        std::printf("startup: orca or at-spi-bus-launcher missing; the desktops with a session bus are not measured\n");
        break;
    }
    Desktop desktop(kind);
    if (!desktop.Ok())
        continue;
    std::vector<Program> programs = {{"brisola", build + "/brisola", {}, {}, {}, 0},
                                     {"hello_fltk", bench + "/tools/hello_fltk", {}, {}, {}, 0}};
    // Another build of the program, timed in turn with this one (before and
    // after a change).
    if (const char* other = std::getenv("BRISOLA_BENCH_OTHER"))
        programs.push_back({"other", other, {}, {}, {}, 0});
    double wakeups = -1;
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
                // Once per desktop: the program left alone, its window up
                // (and read by the reader, where one runs).
                if (run == 0 && &p == &programs[0]) {
                    std::this_thread::sleep_for(std::chrono::seconds(2));
                    const long before = ContextSwitches(pid);
                    std::this_thread::sleep_for(std::chrono::seconds(kIdleSeconds));
                    wakeups = static_cast<double>(ContextSwitches(pid) - before) / kIdleSeconds;
                }
            }
            if (pid > 0) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
        }
    }
    std::printf("startup to window mapped (%s), whole processes on Xvfb, %d runs each, median (min .. max):\n",
                desktop.Label(), kRuns);
    for (const Program& p : programs) {
        Spread rss = SpreadOf(p.rssMiB), peak = SpreadOf(p.peakMiB);
        std::printf("  %-11s %s   RSS %.1f MiB, peak %.1f MiB%s\n", p.label, FormatMs(SpreadOf(p.mapped)).c_str(),
                    rss.median, peak.median, p.failures ? "  (some runs mapped no window)" : "");
    }
    if (!programs[0].mapped.empty() && !programs[1].mapped.empty())
        std::printf("  ratio brisola / hello_fltk: time %.2f (goal <= %.1f), RSS %.2f\n",
                    SpreadOf(programs[0].mapped).median / SpreadOf(programs[1].mapped).median, kGoalRatio,
                    SpreadOf(programs[0].rssMiB).median / SpreadOf(programs[1].rssMiB).median);
    if (programs.size() > 2 && !programs[2].mapped.empty() && !programs[1].mapped.empty())
        std::printf("  ratio other / hello_fltk: time %.2f\n",
                    SpreadOf(programs[2].mapped).median / SpreadOf(programs[1].mapped).median);
    if (wakeups >= 0)
        std::printf("  brisola idle, window up: %.1f wake-ups/s over %d s (goal 0)\n", wakeups, kIdleSeconds);
    }
    XCloseDisplay(x);
    return 0;
}
