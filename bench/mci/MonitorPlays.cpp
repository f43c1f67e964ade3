/*
 * Writes a test tone, spins busy child processes and plays files on the waveaudio device through
 * MCI command strings, while a MonitorRecorder captures the sink's monitor as interleaved stereo
 * floats that Loud and LoudSpan then scan. LongestGapMs and LongestGapMsOfPaplay both go through
 * LongestGapMsOf, which starts the recorder with Listen, runs the play under BusyLoops, then
 * measures quiet between the first and last loud frame. Latencies runs many play/stop trials in
 * one recording and splits it by the frame count at each trial's start. SetRecorderLatencyMs only
 * affects recorders started by later Listen calls. IdleLoad samples a helper player's /proc
 * counters twice, 5 s apart.
 */
#include "MonitorPlays.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "BenchProcess.h"
#include "platform/mci/Mci.h"
#include "platform/winapi/PostedQueue.h"
#include "support/WaitUntil.h"

// Writes in blocks of 4410 frames, the last one shorter: 1.05 s gives 46305 frames, so ten full
// blocks and one of 2205. The phase of pi/4 makes the first sample about 0.354, well above kLoud,
// so the onset frame already counts as loud.
bool WriteTone(const std::string& path, double seconds)
{
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f)
        return false;
    const int64_t frames = static_cast<int64_t>(seconds * info.samplerate);
    // Holds interleaved stereo; both channels get the same value.
    std::vector<float> block(2 * 4410);
    for (int64_t at = 0; at < frames; at += 4410) {
        const int64_t n = std::min<int64_t>(4410, frames - at);
        for (int64_t i = 0; i < n; ++i)
            block[2 * i] = block[2 * i + 1] =
                0.5f * static_cast<float>(
                           std::sin(2 * M_PI * 1000.0 * static_cast<double>(at + i) / info.samplerate + M_PI / 4));
        sf_writef_float(f, block.data(), n);
    }
    return sf_close(f) == 0;
}

// Frame indexes interleaved pairs, so it must be below s.size() / 2; callers keep that.
bool Loud(const std::vector<float>& s, size_t frame, float level)
{
    return std::fabs(s[2 * frame]) >= level || std::fabs(s[2 * frame + 1]) >= level;
}

bool LoudSpan(const std::vector<float>& s, size_t from, size_t end, size_t* first, size_t* last)
{
    // Clamping to the recorded frames keeps Loud in range; starting first at end lets an empty or
    // silent span (including from >= end) return false.
    end = std::min(end, s.size() / 2);
    *first = end;
    *last = 0;
    for (size_t f = from; f < end; ++f)
        if (Loud(s, f, kLoud)) {
            *first = std::min(*first, f);
            *last = f;
        }
    return *first < end;
}

// Children exist only for successful forks; a failed fork just yields fewer loops.
BusyLoops::BusyLoops(int count)
{
    for (int i = 0; i < count; ++i) {
        const pid_t pid = fork();
        if (pid == 0) {
            alarm(120);   // bounded even if this program dies
            volatile uint64_t x = 0;
            for (;;)
                x = x + 1;
        }
        if (pid > 0)
            m_pids.push_back(pid);
    }
}

BusyLoops::~BusyLoops()
{
    for (pid_t pid : m_pids) {
        // Each child is killed before waitpid, which would otherwise block on a loop that never
        // ends; reaping leaves no zombies.
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
}

// "/tmp/a.wav" becomes "c:\tmp\a.wav", which assumes c: maps to the root.
std::string DrivePath(const std::string& posix)
{
    std::string d = "c:" + posix;
    std::replace(d.begin(), d.end(), '/', '\\');
    return d;
}

void Send(const std::string& command, HWND window) { mciSendStringA(command.c_str(), nullptr, 0, window); }

// Drains every posted message, discarding all but the first MM_MCINOTIFY, and polls every 2 ms
// until the deadline.
bool WaitNotice(double seconds)
{
    const Clock::time_point until =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    while (Clock::now() < until) {
        MSG msg;
        while (PeekPostedMessage(&msg))
            if (msg.message == MM_MCINOTIFY)
                return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

namespace {
int g_recorderLatencyMs = 5;
}

void SetRecorderLatencyMs(int ms) { g_recorderLatencyMs = ms; }

void Listen(MonitorRecorder& rec, const PulseServer& server)
{
    std::string why;
    rec.AskLatencyMs(g_recorderLatencyMs);
    rec.Start(server, &why);
    // Waits up to 5 s for the first samples, then 100 ms more so the recording holds idle frames
    // before any play.
    WaitUntil([&] { return !rec.Samples().empty(); }, 5000);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

// One play of the tone under load: the longest quiet run inside the sound.
double LongestGapMs(const PulseServer& server, const std::string& file, double toneSeconds, int busyLoops)
{
    return LongestGapMsOf(server, busyLoops, [&] {
        Send("open waveaudio!" + DrivePath(file) + " alias t");
        // The notify flag with window value 1 posts the MM_MCINOTIFY that WaitNotice waits for
        // when the play ends, bounded by the tone length plus 10 s.
        Send("play t from 0 notify", HWND::FromValue(1));
        WaitNotice(toneSeconds + 10);
        Send("close t");
    });
}

double LongestGapMsOfPaplay(const PulseServer& server, const std::string& file, int busyLoops)
{
    return LongestGapMsOf(server, busyLoops, [&] {
        // The same half second queued on the server as our output keeps.
        const pid_t pid = fork();
        if (pid == 0) {
            execlp("paplay", "paplay", "--latency-msec=500", file.c_str(), static_cast<char*>(nullptr));
            // Reached only if exec fails.
            _exit(127);
        }
        if (pid > 0)
            waitpid(pid, nullptr, 0);
    });
}

double LongestGapMsOf(const PulseServer& server, int busyLoops, const std::function<void()>& play)
{
    MonitorRecorder rec;
    Listen(rec, server);
    {
        // The loops are killed as soon as play returns, before the 100 ms tail is recorded.
        BusyLoops busy(busyLoops);
        play();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    rec.Stop();
    const std::vector<float> s = rec.Samples();
    size_t first = 0, last = 0;
    const bool heard = LoudSpan(s, 0, s.size() / 2, &first, &last);
    size_t longest = 0, run = 0, longestEnd = 0;
    // Only frames between the first and last loud frame are scanned, so lead-in and trailing
    // silence never count; run counts consecutive frames below kQuiet, a quarter of kLoud. With
    // nothing heard, first equals the frame count and last is 0, so the loop is skipped and -1 is
    // returned.
    for (size_t f = first; f < last; ++f) {
        run = Loud(s, f, kQuiet) ? 0 : run + 1;
        if (run > longest) {
            longest = run;
            longestEnd = f;
        }
    }
    if (std::getenv("BRISOLA_BENCH_VERBOSE") && longest >= kDropoutFrames)
        std::printf("  gap of %.1f ms at %.3f s\n", 1000.0 * static_cast<double>(longest) / PulseServer::kRateHz,
                    static_cast<double>(longestEnd - longest - first) / PulseServer::kRateHz);
    return heard ? 1000.0 * static_cast<double>(longest) / PulseServer::kRateHz : -1;
}

// Play -> first sound and stop -> silence, `trials` times, random pauses.
void Latencies(const PulseServer& server, const std::string& file, int count, std::vector<double>* start,
               std::vector<double>* stop, int busyLoops)
{
    // Fixed seed: the same 150 to 350 ms pauses on every run.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> pauseMs(150, 350);
    MonitorRecorder rec;
    Listen(rec, server);
    Send("open waveaudio!" + DrivePath(file) + " alias t");
    BusyLoops busy(busyLoops);
    struct Trial {
        size_t from;   // frames recorded before the play: all silence
        Clock::time_point playAt, stopAt;
    };
    std::vector<Trial> trials;
    for (int i = 0; i < count; ++i) {
        Trial t;
        // Trial i owns frames [from of i, from of i + 1), the last one up to the end of the
        // recording.
        t.from = rec.Samples().size() / 2;
        t.playAt = Clock::now();
        Send("play t from 0");
        std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs(random)));
        t.stopAt = Clock::now();
        Send("stop t");
        std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs(random)));
        trials.push_back(t);
    }
    Send("close t");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    rec.Stop();
    const std::vector<float> s = rec.Samples();
    const size_t frames = s.size() / 2;
    for (size_t i = 0; i < trials.size(); ++i) {
        const size_t end = i + 1 < trials.size() ? trials[i + 1].from : frames;
        size_t first = 0, last = 0;
        // Trials with no loud frame are skipped in both vectors, so start and stop stay paired.
        if (!LoudSpan(s, trials[i].from, end, &first, &last))
            continue;
        // Start is the recorder time of the first loud frame minus the time just before the play
        // command; stop is the last loud frame minus the time just before the stop.
        start->push_back(std::chrono::duration<double, std::milli>(rec.TimeOf(first) - trials[i].playAt).count());
        stop->push_back(std::chrono::duration<double, std::milli>(rec.TimeOf(last) - trials[i].stopAt).count());
    }
}

namespace {

struct ProcessLoad {
    double cpuTicks = 0;
    long switches = 0;
};

ProcessLoad LoadOf(pid_t pid)
{
    ProcessLoad l;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // Parsing after the last ')' copes with a process name holding spaces or parentheses; close +
    // 2 lands on field 3, the state, and fields 14 and 15 are user and system ticks.
    const size_t close = text.rfind(')');
    if (close != std::string::npos) {
        std::istringstream in(text.substr(close + 2));
        std::string field;
        for (int i = 3; i <= 15 && in >> field; ++i)
            if (i == 14 || i == 15)
                l.cpuTicks += std::stod(field);
    }
    std::error_code ec;
    // Switches are summed over every thread; the error code turns a vanished process into zero
    // instead of an exception.
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::ifstream status(task.path() / "status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
                l.switches += std::stol(line.substr(line.find(':') + 1));
    }
    return l;
}

}   // namespace

bool IdleLoad(const PulseServer& server, const std::string& output, const std::string& bufferFrames,
              const std::string& file, double* cpuPercent, double* wakeupsPerS)
{
    const std::string helper =
        std::filesystem::read_symlink("/proc/self/exe").parent_path().string() + "/helpers/bench_device_player";
    int out = -1;
    const pid_t pid = StartProcess({helper, "idle", file, bufferFrames},
                                   {"BRISOLA_BENCH_OUTPUT=" + output, "PULSE_SERVER=" + server.Address(),
                                    "PULSE_CLIENTCONFIG=" + server.ClientConfig(), "SDL_AUDIODRIVER=pulseaudio"},
                                   &out);
    if (pid < 0)
        return false;
    char buf[64];
    // Blocks until the helper writes its first output; EOF or an error means no play ended and the
    // result is false.
    const bool ended = read(out, buf, sizeof buf) > 0;
    bool ok = false;
    if (ended) {
        // The first 5 s are skipped, then a 5 s window: 10 ticks at 100 ticks per second over 5 s
        // is 0.1 / 5, or 2 %.
        std::this_thread::sleep_for(std::chrono::seconds(5));
        const ProcessLoad a = LoadOf(pid);
        const Clock::time_point from = Clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(5));
        const ProcessLoad b = LoadOf(pid);
        const double seconds = std::chrono::duration<double>(Clock::now() - from).count();
        *cpuPercent = 100.0 * (b.cpuTicks - a.cpuTicks) / static_cast<double>(sysconf(_SC_CLK_TCK)) / seconds;
        *wakeupsPerS = static_cast<double>(b.switches - a.switches) / seconds;
        ok = true;
    }
    // The helper is killed and reaped on every path once started.
    close(out);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return ok;
}
