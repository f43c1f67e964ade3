// The waveaudio device on each sound server a desktop runs (a private
// PulseAudio with its default configuration, and PipeWire with its pulse
// server, each with a 16-bit null sink recorded from its monitor with parec),
// through the output the program chooses. Per server:
//  - plays of a 10 s 1 kHz tone with a dropout while three busy loops spin;
//  - play -> first non-silent frame at the sink, stop -> silence (medians);
//  - sink rewinds per play start (PulseAudio's debug log, recorder joined
//    seconds before);
//  - the longest command of the UI thread while the server is stopped
//    (SIGSTOP) before the first connection, between plays, during a play
//    and as a play ends.
// Run it on two builds to compare before and after.
// BRISOLA_BENCH_PLAYS sets the number of 10 s plays per server (20);
// BRISOLA_BENCH_SERVER=PulseAudio|PipeWire runs one. Never fails.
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
constexpr int kLatencyTrials = 20;
constexpr int kRewindPlays = 5;
constexpr float kLoud = 0.01f;
constexpr float kQuiet = kLoud / 4;
constexpr size_t kDropoutFrames = PulseServer::kRateHz / 1000;   // 1 ms of quiet inside the sound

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

// Sink rewinds in the log from `from` on.
int Rewinds(const std::string& log, std::streamoff from, std::streamoff* end)
{
    std::ifstream in(log);
    in.seekg(from);
    int n = 0;
    std::string line;
    while (std::getline(in, line))
        n += line.find("sink.c: Processing rewind") != std::string::npos;
    in.clear();
    in.seekg(0, std::ios::end);
    *end = in.tellg();
    return n;
}

std::vector<double> RewindsPerStart(const PulseServer& server, const std::string& log, const std::string& file)
{
    std::vector<double> counts;
    MonitorRecorder rec;
    Listen(rec, server);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    std::streamoff at = 0;
    Rewinds(log, 0, &at);
    for (int i = 0; i < kRewindPlays; ++i) {
        Send("open waveaudio!" + DrivePath(file) + " alias t");
        Send("play t from 0 notify", HWND::FromValue(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        counts.push_back(Rewinds(log, at, &at));
        WaitNotice(5);
        Send("close t");
        Rewinds(log, at, &at);
    }
    return counts;
}

// The longest command on a stopped server, over the four moments.
double LongestWaitMs(PulseServer::Kind kind, const std::string& file)
{
    double longest = 0;
    struct Moment {
        int playMs;   // -1: stopped before the open
        bool stopFirst;
    };
    for (const Moment m : {Moment{-1, false}, Moment{300, true}, Moment{300, false}, Moment{2700, false}}) {
        PulseServer server(kind);
        std::string why;
        if (!server.Start(&why))
            return -1;
        server.UseFromHere();
        if (m.playMs < 0)
            server.Pause();
        const auto timed = [&](const std::string& command) {
            const Clock::time_point at = Clock::now();
            Send(command, HWND::FromValue(1));
            longest = std::max(longest, std::chrono::duration<double, std::milli>(Clock::now() - at).count());
        };
        timed("open waveaudio!" + DrivePath(file) + " alias t");
        if (m.playMs >= 0) {
            Send("play t from 0 notify", HWND::FromValue(1));
            std::this_thread::sleep_for(std::chrono::milliseconds(m.playMs));
            if (m.stopFirst)
                Send("stop t");
            server.Pause();
        }
        for (const char* command : {"status t position", "status t mode", "stop t", "play t from 0 notify",
                                    "status t position", "stop t", "play t notify", "close t"})
            timed(command);
        timed("open waveaudio!" + DrivePath(file) + " alias t");
        timed("play t from 0 notify");
        timed("close t");
        server.Resume();
        ResetPostedQueue();
    }
    return longest;
}

// LongestWaitMs in a fresh process of its own (this program again: a
// forked copy would inherit a connection whose thread is gone), bounded: a
// command that hangs (a device that waits for the server for ever) counts as
// the bound.
double LongestWaitBoundedMs(PulseServer::Kind kind, const std::string& file, int boundS)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        close(fds[0]);
        execl("/proc/self/exe", "mci_server_bench", "--longest-wait", PulseServer::Name(kind), file.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    const Clock::time_point until = Clock::now() + std::chrono::seconds(boundS);
    bool done = false;
    while (!done && Clock::now() < until) {
        done = waitpid(pid, nullptr, WNOHANG) == pid;
        if (!done)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    double ms = 1000.0 * boundS;
    if (done) {
        char text[64] = {};
        if (read(fds[0], text, sizeof text - 1) > 0)
            ms = std::atof(text);
    } else {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    close(fds[0]);
    return ms;
}

}   // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::string(argv[1]) == "--longest-wait") {
        DriveMap::Install({{'c', "/"}});
        const PulseServer::Kind kind =
            std::string(argv[2]) == "PipeWire" ? PulseServer::Kind::PipeWire : PulseServer::Kind::PulseAudio;
        const double ms = LongestWaitMs(kind, argv[3]);
        std::printf("%.1f\n", ms);
        std::fflush(stdout);
        std::_Exit(0);   // a device stuck in a hung server is not waited for
    }
    const std::string folder = MakeBenchFolder();
    const std::string ten = folder + "/tone10.wav", one = folder + "/tone1.wav", three = folder + "/tone3.wav";
    if (folder.empty() || !WriteTone(ten, kToneSeconds) || !WriteTone(one, 1.0) || !WriteTone(three, 3.0)) {
        std::printf("no temporary folder\n");
        return 0;
    }
    DriveMap::Install({{'c', "/"}});
    const char* playsText = std::getenv("BRISOLA_BENCH_PLAYS");
    const int plays = playsText ? std::max(1, std::atoi(playsText)) : 20;
    const char* only = std::getenv("BRISOLA_BENCH_SERVER");
    std::printf("--- waveaudio device on each sound server (16-bit null sink, parec), %d busy loops on %u cores ---\n",
                kBusyLoops, std::thread::hardware_concurrency());
    std::printf("%-11s %16s %22s %22s %18s %16s\n", "server", "10 s plays with", "play -> sound ms",
                "stop -> silence ms", "rewinds per start", "longest UI wait");
    std::printf("%-11s %16s %22s %22s %18s %16s\n", "", "a dropout", "median (p10-p90)", "median (p10-p90)",
                "median (max)", "server stopped ms");
    for (const PulseServer::Kind kind : {PulseServer::Kind::PulseAudio, PulseServer::Kind::PipeWire}) {
        if (only && std::string(only) != PulseServer::Name(kind))
            continue;
        PulseServer server(kind);
        char log[] = "/tmp/brisola-bench-log-XXXXXX";
        const int fd = mkstemp(log);
        if (fd >= 0)
            close(fd);
        if (kind == PulseServer::Kind::PulseAudio)
            server.LogTo(log);
        std::string why;
        if (!server.Start(&why)) {
            std::printf("%-11s not run: %s\n", PulseServer::Name(kind), why.c_str());
            unlink(log);
            continue;
        }
        server.UseFromHere();
        SetAudioOutputConfig(AudioOutputConfig{});
        int dropped = 0;
        for (int i = 0; i < plays; ++i) {
            const double g = LongestGapMs(server, ten);
            dropped += g < 0 || g >= 1000.0 * static_cast<double>(kDropoutFrames) / PulseServer::kRateHz;
        }
        std::vector<double> start, stop;
        Latencies(server, one, &start, &stop);
        std::vector<double> rewinds;
        if (kind == PulseServer::Kind::PulseAudio)
            rewinds = RewindsPerStart(server, log, one);
        MciDeviceTable::Instance().CloseAll();
        server.Stop();
        unlink(log);
        const double wait = LongestWaitBoundedMs(kind, three, 40);
        MciDeviceTable::Instance().CloseAll();
        const Percentiles a = PercentilesOf(start), b = PercentilesOf(stop);
        char rw[32] = "-";
        if (!rewinds.empty())
            std::snprintf(rw, sizeof rw, "%.0f (%.0f)", PercentilesOf(rewinds).median,
                          *std::max_element(rewinds.begin(), rewinds.end()));
        std::printf("%-11s %9d of %-4d %8.1f (%5.1f-%5.1f) %8.1f (%5.1f-%5.1f) %18s %16.1f\n", PulseServer::Name(kind),
                    dropped, plays, a.median, a.p10, a.p90, b.median, b.p10, b.p90, rw, wait);
    }
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return 0;
}
