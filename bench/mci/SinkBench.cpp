// The waveaudio device through a private PulseAudio daemon (null sink,
// recorded from its monitor with parec), before and after: SDL's pulseaudio
// driver with the old 512-frame buffer against the libpulse output. Both
// sides run in the same harness, in alternation, on the same files:
//  - dropouts in plays of a 10 s 1 kHz tone while three busy loops spin on
//    the two cores (child processes this program starts and stops);
//  - play -> first non-silent frame at the sink, and stop -> silence;
//  - CPU and wake-ups of the idle player process 5 s after a play ended
//    (a whole process, bench_device_player, measured for 5 s from /proc).
// BRISOLA_BENCH_PLAYS sets the number of 10 s plays per side (20).
// Prints medians, spreads and counts; never fails.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchProcess.h"
#include "BenchWavFile.h"
#include "platform/audio/AudioOutput.h"
#include "platform/mci/Mci.h"
#include "platform/mci/MciDeviceTable.h"
#include "platform/winapi/DriveMap.h"
#include "platform/winapi/PostedQueue.h"
#include "support/WaitUntil.h"
#include "tests/mci/PulseServer.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kToneSeconds = 10.0;
constexpr int kBusyLoops = 3;
constexpr int kLatencyTrials = 30;
constexpr float kLoud = 0.01f;
constexpr float kQuiet = kLoud / 4;
constexpr size_t kDropoutFrames = PulseServer::kRateHz / 1000;   // 1 ms of quiet inside the sound
constexpr const char* kBeforeBufferFrames = "512";

struct Side {
    const char* name;
    AudioOutputConfig::Backend backend;
    size_t bufferFrames;
    const char* playerOutput;   // BRISOLA_BENCH_OUTPUT for the player process
};

const Side kSides[] = {
    {"before: SDL, 512 frames", AudioOutputConfig::Backend::Sdl, 512, "sdl"},
    {"after: libpulse", AudioOutputConfig::Backend::Pulse, 0, "pulse"},
};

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

bool Loud(const std::vector<float>& s, size_t frame, float level)
{
    return std::fabs(s[2 * frame]) >= level || std::fabs(s[2 * frame + 1]) >= level;
}

// Spinning child processes, stopped by their pids.
class BusyLoops {
public:
    explicit BusyLoops(int count)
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
    ~BusyLoops()
    {
        for (pid_t pid : m_pids) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }

private:
    std::vector<pid_t> m_pids;
};

void Use(const Side& side)
{
    AudioOutputConfig config;
    config.backend = side.backend;
    config.bufferFrames = side.bufferFrames;
    SetAudioOutputConfig(config);
}

std::string DrivePath(const std::string& posix)
{
    std::string d = "c:" + posix;
    std::replace(d.begin(), d.end(), '/', '\\');
    return d;
}

void Send(const std::string& command, HWND window = nullptr) { mciSendStringA(command.c_str(), nullptr, 0, window); }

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

void Listen(MonitorRecorder& rec, const PulseServer& server)
{
    std::string why;
    rec.Start(server, &why);
    WaitUntil([&] { return !rec.Samples().empty(); }, 5000);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

// One play of the tone under load: the longest quiet run inside the sound.
double LongestGapMs(const PulseServer& server, const std::string& file)
{
    MonitorRecorder rec;
    Listen(rec, server);
    Send("open waveaudio!" + DrivePath(file) + " alias t");
    {
        BusyLoops busy(kBusyLoops);
        Send("play t from 0 notify", HWND::FromValue(1));
        WaitNotice(kToneSeconds + 10);
    }
    Send("close t");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    rec.Stop();
    const std::vector<float> s = rec.Samples();
    const size_t frames = s.size() / 2;
    size_t first = frames, last = 0;
    for (size_t f = 0; f < frames; ++f)
        if (Loud(s, f, kLoud)) {
            first = std::min(first, f);
            last = f;
        }
    size_t longest = 0, run = 0, longestEnd = 0;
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
    return first < frames ? 1000.0 * static_cast<double>(longest) / PulseServer::kRateHz : -1;
}

// Play -> first sound and stop -> silence, kLatencyTrials times, random pauses.
void Latencies(const PulseServer& server, const std::string& file, std::vector<double>* start,
               std::vector<double>* stop)
{
    std::mt19937 random(7);
    std::uniform_int_distribution<int> pauseMs(150, 350);
    MonitorRecorder rec;
    Listen(rec, server);
    Send("open waveaudio!" + DrivePath(file) + " alias t");
    struct Trial {
        size_t from;   // frames recorded before the play: all silence
        Clock::time_point playAt, stopAt;
    };
    std::vector<Trial> trials;
    for (int i = 0; i < kLatencyTrials; ++i) {
        Trial t;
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
        size_t first = end, last = 0;
        for (size_t f = trials[i].from; f < end && f < frames; ++f)
            if (Loud(s, f, kLoud)) {
                first = std::min(first, f);
                last = f;
            }
        if (first >= end)
            continue;
        start->push_back(std::chrono::duration<double, std::milli>(rec.TimeOf(first) - trials[i].playAt).count());
        stop->push_back(std::chrono::duration<double, std::milli>(rec.TimeOf(last) - trials[i].stopAt).count());
    }
}

struct ProcessLoad {
    double cpuTicks = 0;
    long switches = 0;
};

ProcessLoad LoadOf(pid_t pid)
{
    ProcessLoad l;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    if (close != std::string::npos) {
        std::istringstream in(text.substr(close + 2));
        std::string field;
        for (int i = 3; i <= 15 && in >> field; ++i)
            if (i == 14 || i == 15)
                l.cpuTicks += std::stod(field);
    }
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::ifstream status(task.path() / "status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
                l.switches += std::stol(line.substr(line.find(':') + 1));
    }
    return l;
}

// The player plays a short file to its end, stops, says "ended" and idles.
bool IdleLoad(const PulseServer& server, const Side& side, const std::string& file, double* cpuPercent,
              double* wakeupsPerS)
{
    const std::string helper =
        std::filesystem::read_symlink("/proc/self/exe").parent_path().string() + "/helpers/bench_device_player";
    int out = -1;
    const pid_t pid =
        StartProcess({helper, "idle", file, side.bufferFrames ? kBeforeBufferFrames : "0"},
                     {std::string("BRISOLA_BENCH_OUTPUT=") + side.playerOutput, "PULSE_SERVER=" + server.Address(),
                      "PULSE_CLIENTCONFIG=" + server.ClientConfig(), "SDL_AUDIODRIVER=pulseaudio"},
                     &out);
    if (pid < 0)
        return false;
    char buf[64];
    const bool ended = read(out, buf, sizeof buf) > 0;
    bool ok = false;
    if (ended) {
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
    close(out);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return ok;
}

}   // namespace

int main()
{
    PulseServer server;
    std::string why;
    if (!server.Start(&why)) {
        std::printf("sink bench not run: no private PulseAudio daemon: %s\n", why.c_str());
        return 0;
    }
    server.UseFromHere();
    const std::string folder = MakeBenchFolder();
    const std::string ten = folder + "/tone10.wav", one = folder + "/tone1.wav";
    if (folder.empty() || !WriteTone(ten, kToneSeconds) || !WriteTone(one, 1.0)) {
        std::printf("no temporary folder\n");
        return 0;
    }
    DriveMap::Install({{'c', "/"}});
    const char* playsText = std::getenv("BRISOLA_BENCH_PLAYS");
    const int plays = playsText ? std::max(1, std::atoi(playsText)) : 20;

    std::printf(
        "--- waveaudio device through a private PulseAudio daemon (null sink, parec), %d busy loops on %u cores ---\n",
        kBusyLoops, std::thread::hardware_concurrency());
    std::vector<double> gaps[2];
    const char* only = std::getenv("BRISOLA_BENCH_SIDE");   // "before" or "after": that side's dropouts only
    for (int i = 0; i < plays; ++i)
        for (int side = 0; side < 2; ++side) {
            if (only && std::string(kSides[side].name).rfind(only, 0) != 0)
                continue;
            Use(kSides[side]);
            gaps[side].push_back(LongestGapMs(server, ten));
        }
    std::printf("%-26s %28s %22s\n", "", "plays of 10 s with a dropout", "longest gap ms (p90)");
    for (int side = 0; side < 2; ++side) {
        const auto dropped = std::count_if(gaps[side].begin(), gaps[side].end(), [](double g) {
            return g < 0 || g >= 1000.0 * static_cast<double>(kDropoutFrames) / PulseServer::kRateHz;
        });
        if (gaps[side].empty())
            continue;
        const Percentiles g = PercentilesOf(gaps[side]);
        std::printf("%-26s %22ld of %-3zu %14.1f (%.1f)\n", kSides[side].name, static_cast<long>(dropped),
                    gaps[side].size(), *std::max_element(gaps[side].begin(), gaps[side].end()), g.p90);
    }

    if (only)
        return 0;
    std::printf("\n%-26s %30s %30s\n", "", "play -> first sound ms", "stop -> silence ms");
    std::printf("%-26s %30s %30s\n", "", "median (p10-p90)", "median (p10-p90)");
    for (int side = 0; side < 2; ++side) {
        Use(kSides[side]);
        std::vector<double> start, stop;
        Latencies(server, one, &start, &stop);
        const Percentiles a = PercentilesOf(start), b = PercentilesOf(stop);
        std::printf("%-26s %12.1f (%5.1f-%5.1f) n=%-3zu %12.1f (%5.1f-%5.1f) n=%zu\n", kSides[side].name, a.median,
                    a.p10, a.p90, start.size(), b.median, b.p10, b.p90, stop.size());
    }
    MciDeviceTable::Instance().CloseAll();

    std::printf("\n%-26s %30s\n", "", "idle player, 5-10 s after a play");
    for (const Side& side : kSides) {
        std::vector<double> cpu, wakeups;
        for (int run = 0; run < 3; ++run) {
            double c = 0, w = 0;
            if (IdleLoad(server, side, one, &c, &w)) {
                cpu.push_back(c);
                wakeups.push_back(w);
            }
        }
        const Percentiles c = PercentilesOf(cpu), w = PercentilesOf(wakeups);
        std::printf("%-26s CPU %5.2f %% (%.2f-%.2f), %7.1f wake-ups/s (%.1f-%.1f), %zu runs\n", side.name, c.median,
                    c.p10, c.p90, w.median, w.p10, w.p90, cpu.size());
    }
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return 0;
}
