// The waveaudio device on each sound server a desktop runs (a private
// PulseAudio with its default configuration, and PipeWire with its pulse
// server, each with a 16-bit null sink recorded from its monitor with parec),
// through the output the program chooses, beside the servers' own players
// (paplay; on PipeWire also pw-play), each as a user starts it. Per server,
// and on PipeWire per quantum the stream asks for:
//  - the graph's quantum each play ran at (PipeWire: the forced one, else the
//    smallest a node asks for, within its limits);
//  - plays of a 10 s 1 kHz tone with a dropout while three busy loops spin,
//    ours, paplay's and pw-play's in turn, and those in which the server said
//    our stream ran dry;
//  - play -> first non-silent frame at the sink, idle and under the loops
//    (ours from the command, the peers' from their start as processes), a
//    bare libpulse client's, and stop -> silence (medians);
//  - CPU per second of play, ours and the server's, under the loops;
//  - sink rewinds per play start (PulseAudio's debug log, recorder joined
//    seconds before);
//  - CPU and wake-ups of the idle player process 5 s after a play ended;
//  - the longest command of the UI thread while the server is stopped
//    (SIGSTOP) before the first connection, between plays, during a play
//    and as a play ends.
// Each goal is printed beside its figure.
// PipeWire runs its graph at the smallest latency a node asks for, and a
// recorder of 5 ms would set that to 256 frames for every player; one that
// asks for 100 ms, as pw-record does, leaves it to the players, but hears
// everything that much late. So the PipeWire rows are of two kinds: a
// quantum forced for all (pw-metadata's clock.force-quantum), with the 5 ms
// recorder, which gives the curve of quantum against start, stop, dropouts
// and CPU, each player at the same quantum; and the quantum left to the
// players (0), with the 100 ms recorder, which shows the quantum each
// player's plays ran at and their dropouts, but no start or stop figures.
// BRISOLA_BENCH_PLAYS sets the number of 10 s plays per player (20);
// BRISOLA_BENCH_SERVER=PulseAudio|PipeWire runs one;
// BRISOLA_BENCH_QUANTA=0,256,2048 the PipeWire rows (those);
// BRISOLA_BENCH_ASK=N the quantum our stream asks for (the program's own).
// Never fails.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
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
#include <functional>
#include <map>
#include <sstream>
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
// Peers start as processes: fewer trials, each takes longer.
constexpr int kPeerTrials = 10;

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
        pa_simple* s =
            pa_simple_new(nullptr, "bench", PA_STREAM_PLAYBACK, nullptr, "tone", &spec, nullptr, &attr, &err);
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

// A server's processes' CPU time so far, ms.
double ServerCpuMs(const PulseServer& server)
{
    double ms = 0;
    for (pid_t pid : server.Pids()) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        const size_t close = text.rfind(')');
        if (close == std::string::npos)
            continue;
        // Fields from the state on: state ppid pgrp session tty tpgid flags minflt cminflt majflt cmajflt utime stime.
        std::istringstream fields(text.substr(close + 2));
        std::string field;
        double utime = 0, stime = 0;
        for (int i = 0; i < 13 && fields >> field; ++i) {
            if (i == 11)
                utime = std::atof(field.c_str());
            if (i == 12)
                stime = std::atof(field.c_str());
        }
        ms += 1000.0 * (utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
    }
    return ms;
}

double OwnCpuMs()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return 1000.0 * static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000.0;
}

// Runs a peer player on `file` to its end, as a user starts it.
void RunPeer(const PulseServer& server, const std::string& peer, const std::string& file)
{
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        if (peer == "pw-play") {
            setenv("XDG_RUNTIME_DIR", server.RuntimeDir().c_str(), 1);
            execlp("pw-play", "pw-play", file.c_str(), static_cast<char*>(nullptr));
        } else {
            // The same half second queued on the server as our output keeps.
            execlp("paplay", "paplay", "--latency-msec=500", file.c_str(), static_cast<char*>(nullptr));
        }
        _exit(127);
    }
    if (pid > 0)
        waitpid(pid, nullptr, 0);
}

// Start -> first sound of a peer player, `count` times, under `busyLoops` loops.
void PeerStarts(const PulseServer& server, const std::string& peer, const std::string& file, int count, int busyLoops,
                std::vector<double>* start)
{
    MonitorRecorder rec;
    Listen(rec, server);
    BusyLoops busy(busyLoops);
    std::vector<std::pair<size_t, Clock::time_point>> trials;
    for (int i = 0; i < count; ++i) {
        const size_t from = rec.Samples().size() / 2;
        const Clock::time_point at = Clock::now();
        RunPeer(server, peer, file);
        trials.emplace_back(from, at);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    rec.Stop();
    const std::vector<float> samples = rec.Samples();
    for (size_t i = 0; i < trials.size(); ++i) {
        const size_t end = i + 1 < trials.size() ? trials[i + 1].first : samples.size() / 2;
        size_t first = 0, last = 0;
        if (LoudSpan(samples, trials[i].first, end, &first, &last))
            start->push_back(std::chrono::duration<double, std::milli>(rec.TimeOf(first) - trials[i].second).count());
    }
}

// The graph's quantum a second into what `play` plays (0 on PulseAudio).
int QuantumDuring(const PulseServer& server, const std::function<void()>& play)
{
    int quantum = 0;
    std::thread probe([&] {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        quantum = server.GraphQuantum();
    });
    play();
    probe.join();
    return quantum;
}

// "256 x19, 1024 x1"
std::string Tally(const std::vector<int>& quanta)
{
    std::map<int, int> count;
    for (int q : quanta)
        if (q > 0)   // PulseAudio has none
            ++count[q];
    std::string text;
    for (const auto& [q, n] : count)
        text += (text.empty() ? "" : ", ") + std::to_string(q) + " x" + std::to_string(n);
    return text.empty() ? "-" : text;
}

std::string Figure(const std::vector<double>& values)
{
    if (values.empty())
        return "-";
    const Percentiles p = PercentilesOf(values);
    char text[64];
    std::snprintf(text, sizeof text, "%.1f (%.1f-%.1f)", p.median, p.p10, p.p90);
    return text;
}

double Median(const std::vector<double>& values) { return values.empty() ? 1e9 : PercentilesOf(values).median; }

const char* Met(bool met) { return met ? "met" : "NOT met"; }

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
    std::vector<size_t> quanta;
    if (const char* text = std::getenv("BRISOLA_BENCH_QUANTA")) {
        std::istringstream list(text);
        std::string item;
        while (std::getline(list, item, ','))
            if (!item.empty() && std::atoi(item.c_str()) >= 0)
                quanta.push_back(static_cast<size_t>(std::atoi(item.c_str())));
    }
    if (quanta.empty())
        quanta = {0, 256, 2048};
    // The quantum our stream asks for on PipeWire (0: the program's own).
    const char* askedText = std::getenv("BRISOLA_BENCH_ASK");
    const size_t asked = askedText ? static_cast<size_t>(std::max(0, std::atoi(askedText))) : 0;
    const bool hasPwPlay = std::system("command -v pw-play >/dev/null 2>&1") == 0;
    std::printf("--- waveaudio device on each sound server (16-bit null sink, parec), %d busy loops on %u cores, "
                "%d plays of 10 s per player ---\n",
                kBusyLoops, std::thread::hardware_concurrency(), plays);
    struct Row {
        PulseServer::Kind kind;
        size_t quantum;   // forced on PipeWire; 0: left to the players
    };
    std::vector<Row> rows;
    for (const PulseServer::Kind kind : {PulseServer::Kind::PulseAudio, PulseServer::Kind::PipeWire}) {
        if (only && std::string(only) != PulseServer::Name(kind))
            continue;
        if (kind == PulseServer::Kind::PulseAudio)
            rows.push_back({kind, 0});
        else
            for (size_t q : quanta)
                rows.push_back({kind, q});
    }
    for (const Row& row : rows) {
        const PulseServer::Kind kind = row.kind;
        const bool pipeWire = kind == PulseServer::Kind::PipeWire;
        PulseServer server(kind);
        char log[] = "/tmp/brisola-bench-log-XXXXXX";
        const int fd = mkstemp(log);
        if (fd >= 0)
            close(fd);
        if (!pipeWire)
            server.LogTo(log);
        std::string why;
        if (!server.Start(&why)) {
            std::printf("%-11s not run: %s\n", PulseServer::Name(kind), why.c_str());
            unlink(log);
            continue;
        }
        server.UseFromHere();
        const bool leftToPlayers = pipeWire && row.quantum == 0;
        SetRecorderLatencyMs(leftToPlayers ? 100 : 5);
        if (pipeWire && row.quantum > 0)
            server.ForceQuantum(static_cast<int>(row.quantum));
        AudioOutputConfig config;
        config.pipeWireQuantumFrames = asked;
        SetAudioOutputConfig(config);
        if (leftToPlayers)
            std::printf("\n%s, the quantum left to the players (ours asks for %zu), the recorder at 100 ms:\n",
                        PulseServer::Name(kind), asked ? asked : kPipeWireQuantumFrames);
        else if (pipeWire)
            std::printf("\n%s, the quantum forced to %zu frames (%.1f ms) for all:\n", PulseServer::Name(kind),
                        row.quantum, 1000.0 * static_cast<double>(row.quantum) / PulseServer::kRateHz);
        else
            std::printf("\n%s:\n", PulseServer::Name(kind));
        // Ours and the servers' own players in turn, so that all meet the
        // same moments of the machine; "ran dry": plays in which the server
        // said our stream had run out (a dropout of ours, not the server's).
        const auto dropout = [](double g) {
            return g < 0 || g >= 1000.0 * static_cast<double>(kDropoutFrames) / PulseServer::kRateHz;
        };
        int dropped = 0, ranDry = 0, paplayDropped = 0, pwPlayDropped = 0;
        std::vector<int> ourQuanta, paplayQuanta, pwPlayQuanta;
        double ourCpuMs = 0, serverCpuMs = 0;
        for (int i = 0; i < plays; ++i) {
            const uint64_t underflows = PulseAudioOutput::Underflows();
            const double ownBefore = OwnCpuMs(), serverBefore = ServerCpuMs(server);
            double gap = 0;
            ourQuanta.push_back(
                QuantumDuring(server, [&] { gap = LongestGapMs(server, ten, kToneSeconds, kBusyLoops); }));
            ourCpuMs += OwnCpuMs() - ownBefore;
            serverCpuMs += ServerCpuMs(server) - serverBefore;
            dropped += dropout(gap);
            ranDry += PulseAudioOutput::Underflows() != underflows;
            paplayQuanta.push_back(QuantumDuring(
                server, [&] { gap = LongestGapMsOf(server, kBusyLoops, [&] { RunPeer(server, "paplay", ten); }); }));
            paplayDropped += dropout(gap);
            if (pipeWire && hasPwPlay) {
                pwPlayQuanta.push_back(QuantumDuring(server, [&] {
                    gap = LongestGapMsOf(server, kBusyLoops, [&] { RunPeer(server, "pw-play", ten); });
                }));
                pwPlayDropped += dropout(gap);
            }
        }
        std::vector<double> start, stop, busyStart, busyStop, bareStart;
        std::vector<double> paplayStart, paplayBusyStart, pwPlayStart, pwPlayBusyStart;
        if (!leftToPlayers) {
            Latencies(server, one, kLatencyTrials, &start, &stop);
            Latencies(server, one, kLatencyTrials, &busyStart, &busyStop, kBusyLoops);
            BareClientStarts(server, kLatencyTrials, &bareStart);
            PeerStarts(server, "paplay", one, kPeerTrials, 0, &paplayStart);
            PeerStarts(server, "paplay", one, kPeerTrials, kBusyLoops, &paplayBusyStart);
        }
        if (pipeWire && hasPwPlay && !leftToPlayers) {
            PeerStarts(server, "pw-play", one, kPeerTrials, 0, &pwPlayStart);
            PeerStarts(server, "pw-play", one, kPeerTrials, kBusyLoops, &pwPlayBusyStart);
        }
        std::vector<double> rewinds;
        if (!pipeWire)
            rewinds = RewindsPerStart(server, log, one);
        // The idle program after a play (on PipeWire it keeps a corked stream
        // ready for the next): a whole player process, as the program is.
        std::vector<double> idleCpu, idleWakeups;
        for (int run = 0; run < 2 && !leftToPlayers; ++run) {
            double c = 0, w = 0;
            if (IdleLoad(server, "pulse", "0", one, &c, &w)) {
                idleCpu.push_back(c);
                idleWakeups.push_back(w);
            }
        }
        MciDeviceTable::Instance().CloseAll();
        server.Stop();
        unlink(log);
        const double wait = leftToPlayers ? -1 : LongestWaitBoundedMs(kind, three, 40);
        MciDeviceTable::Instance().CloseAll();

        const bool peerPw = pipeWire && hasPwPlay;
        std::printf("  quantum each play ran at: ours %s; paplay %s%s%s\n", Tally(ourQuanta).c_str(),
                    Tally(paplayQuanta).c_str(), peerPw ? "; pw-play " : "", peerPw ? Tally(pwPlayQuanta).c_str() : "");
        std::printf(
            "  10 s plays with a dropout, %d busy loops: ours %d of %d (our stream ran dry in %d); paplay %d of "
            "%d%s",
            kBusyLoops, dropped, plays, ranDry, paplayDropped, plays, peerPw ? "; pw-play " : "");
        if (peerPw)
            std::printf("%d of %d", pwPlayDropped, plays);
        std::printf("   goal 0 where paplay has 0: %s\n", Met(dropped == 0 || paplayDropped > 0));
        const double playedS = kToneSeconds * plays;
        std::printf("  CPU per second of play, %d busy loops: ours %.1f ms, the server's %.1f ms\n", kBusyLoops,
                    ourCpuMs / playedS, serverCpuMs / playedS);
        if (leftToPlayers) {
            std::fflush(stdout);
            continue;
        }
        std::printf("  play -> sound ms, idle, median (p10-p90): ours %s; paplay %s%s%s; bare libpulse client %s   "
                    "goal <= 10: %s\n",
                    Figure(start).c_str(), Figure(paplayStart).c_str(), peerPw ? "; pw-play " : "",
                    peerPw ? Figure(pwPlayStart).c_str() : "", Figure(bareStart).c_str(), Met(Median(start) <= 10));
        const double betterPeer = std::min(Median(paplayBusyStart), Median(pwPlayBusyStart));
        std::printf("  play -> sound ms, %d busy loops: ours %s; paplay %s%s%s   goal <= the better peer's: %s\n",
                    kBusyLoops, Figure(busyStart).c_str(), Figure(paplayBusyStart).c_str(), peerPw ? "; pw-play " : "",
                    peerPw ? Figure(pwPlayBusyStart).c_str() : "", Met(Median(busyStart) <= betterPeer));
        std::printf("  stop -> silence ms: idle %s, busy %s   goal <= 10: %s\n", Figure(stop).c_str(),
                    Figure(busyStop).c_str(), Met(Median(stop) <= 10 && Median(busyStop) <= 10));
        if (!rewinds.empty())
            std::printf("  sink rewinds per play start: median %.0f (max %.0f)   goal 1 (as before): %s\n",
                        PercentilesOf(rewinds).median, *std::max_element(rewinds.begin(), rewinds.end()),
                        Met(PercentilesOf(rewinds).median <= 1));
        if (!idleWakeups.empty())
            std::printf("  idle player 5-10 s after a play: CPU %.2f %%, %.1f wake-ups/s (max of %zu runs)   goal 0: "
                        "%s\n",
                        *std::max_element(idleCpu.begin(), idleCpu.end()),
                        *std::max_element(idleWakeups.begin(), idleWakeups.end()), idleWakeups.size(),
                        Met(*std::max_element(idleWakeups.begin(), idleWakeups.end()) == 0));
        std::printf("  longest UI command, server stopped: %.1f ms\n", wait);
        std::fflush(stdout);
    }
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return 0;
}
