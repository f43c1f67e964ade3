// The waveaudio device on each sound server a desktop runs (a private
// PulseAudio with its default configuration, and PipeWire with its pulse
// server, each with a 16-bit null sink recorded from its monitor with parec),
// through the output the program chooses. Per server:
//  - plays of a 10 s 1 kHz tone with a dropout while three busy loops spin,
//    those in which the server said our stream ran dry, and, in turn with
//    ours, paplay's plays of it with as much queued (what the server itself
//    drops on this machine);
//  - play -> first non-silent frame at the sink, stop -> silence (medians),
//    and a bare libpulse client's play -> sound with a new stream each time;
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

#include <pulse/simple.h>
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
#include "MonitorPlays.h"
#include "platform/audio/AudioOutput.h"
#include "platform/audio/PulseAudioOutput.h"
#include "platform/mci/Mci.h"
#include "platform/mci/MciDeviceTable.h"
#include "platform/winapi/DriveMap.h"
#include "platform/winapi/PostedQueue.h"
#include "support/WaitUntil.h"
#include "tests/mci/PulseServer.h"

namespace {

constexpr double kToneSeconds = 10.0;
constexpr int kBusyLoops = 3;
constexpr int kLatencyTrials = 20;
constexpr int kRewindPlays = 5;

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

// Play -> first sound of a bare libpulse client, as any player makes one: a
// new connection and a new stream for each play, the same queue and start
// threshold as our output, and 300 ms of a 1 kHz tone written at once. What
// the server itself takes to start a new stream.
void BareClientStarts(const PulseServer& server, int count, std::vector<double>* start)
{
    constexpr int kRate = PulseServer::kRateHz;
    std::vector<float> tone(static_cast<size_t>(kRate) * 3 / 10 * 2);
    for (size_t f = 0; f < tone.size() / 2; ++f)
        tone[2 * f] = tone[2 * f + 1] = 0.5f * static_cast<float>(std::sin(2 * M_PI * 1000.0 * f / kRate));
    const auto bytesOfMs = [](int ms) { return static_cast<uint32_t>(kRate / 1000 * ms * 2 * sizeof(float)); };
    MonitorRecorder rec;
    Listen(rec, server);
    std::vector<std::pair<size_t, Clock::time_point>> trials;
    for (int i = 0; i < count; ++i) {
        const size_t from = rec.Samples().size() / 2;
        const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, static_cast<uint32_t>(kRate), 2};
        pa_buffer_attr attr;
        attr.maxlength = static_cast<uint32_t>(-1);
        attr.tlength = bytesOfMs(500);
        attr.prebuf = bytesOfMs(100);
        attr.minreq = bytesOfMs(20);
        attr.fragsize = static_cast<uint32_t>(-1);
        const Clock::time_point at = Clock::now();
        int err = 0;
        pa_simple* s = pa_simple_new(nullptr, "bench", PA_STREAM_PLAYBACK, nullptr, "tone", &spec, nullptr, &attr, &err);
        if (!s)
            continue;
        pa_simple_write(s, tone.data(), tone.size() * sizeof(float), &err);
        pa_simple_drain(s, &err);
        pa_simple_free(s);
        trials.emplace_back(from, at);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    rec.Stop();
    const std::vector<float> samples = rec.Samples();
    const size_t frames = samples.size() / 2;
    for (size_t i = 0; i < trials.size(); ++i) {
        const size_t end = i + 1 < trials.size() ? trials[i + 1].first : frames;
        size_t first = 0, last = 0;
        if (LoudSpan(samples, trials[i].first, end, &first, &last))
            start->push_back(std::chrono::duration<double, std::milli>(rec.TimeOf(first) - trials[i].second).count());
    }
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
    std::printf("%-11s %16s %10s %14s %22s %22s %22s %18s %16s\n", "server", "10 s plays with", "ran dry",
                "paplay's plays", "play -> sound ms", "bare client's", "stop -> silence ms", "rewinds per start",
                "longest UI wait");
    std::printf("%-11s %16s %10s %14s %22s %22s %22s %18s %16s\n", "", "a dropout", "", "with a dropout",
                "median (p10-p90)", "play -> sound ms", "median (p10-p90)", "median (max)", "server stopped ms");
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
        // Ours and the server's own player in turn, so that both meet the
        // same moments of the machine; "ran dry": plays in which the server
        // said our stream had run out (a dropout of ours, not the server's).
        const auto dropout = [](double g) {
            return g < 0 || g >= 1000.0 * static_cast<double>(kDropoutFrames) / PulseServer::kRateHz;
        };
        int dropped = 0, ranDry = 0, paplayDropped = 0;
        for (int i = 0; i < plays; ++i) {
            const uint64_t underflows = PulseAudioOutput::Underflows();
            dropped += dropout(LongestGapMs(server, ten, kToneSeconds, kBusyLoops));
            ranDry += PulseAudioOutput::Underflows() != underflows;
            paplayDropped += dropout(LongestGapMsOfPaplay(server, ten, kBusyLoops));
        }
        std::vector<double> start, stop;
        Latencies(server, one, kLatencyTrials, &start, &stop);
        std::vector<double> bareStart;
        BareClientStarts(server, kLatencyTrials, &bareStart);
        std::vector<double> rewinds;
        if (kind == PulseServer::Kind::PulseAudio)
            rewinds = RewindsPerStart(server, log, one);
        MciDeviceTable::Instance().CloseAll();
        server.Stop();
        unlink(log);
        const double wait = LongestWaitBoundedMs(kind, three, 40);
        MciDeviceTable::Instance().CloseAll();
        const Percentiles a = PercentilesOf(start), b = PercentilesOf(stop), c = PercentilesOf(bareStart);
        char rw[32] = "-";
        if (!rewinds.empty())
            std::snprintf(rw, sizeof rw, "%.0f (%.0f)", PercentilesOf(rewinds).median,
                          *std::max_element(rewinds.begin(), rewinds.end()));
        std::printf(
            "%-11s %9d of %-4d %10d %8d of %-3d %8.1f (%5.1f-%5.1f) %8.1f (%5.1f-%5.1f) %8.1f (%5.1f-%5.1f) %18s %16.1f\n",
            PulseServer::Name(kind), dropped, plays, ranDry, paplayDropped, plays, a.median, a.p10, a.p90, c.median,
            c.p10, c.p90, b.median, b.p10, b.p90, rw, wait);
    }
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return 0;
}
