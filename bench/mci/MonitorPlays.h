// What the sound-server benchmarks share: a tone file, busy loops, and plays
// through the device measured on a recorder of the sink's monitor.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "platform/winapi/WinTypes.h"
#include "tests/mci/PulseServer.h"

using Clock = std::chrono::steady_clock;

constexpr float kLoud = 0.01f;
constexpr float kQuiet = kLoud / 4;
constexpr size_t kDropoutFrames = PulseServer::kRateHz / 1000;   // 1 ms of quiet inside the sound

// A 1 kHz stereo tone, 16-bit 44.1 kHz.
bool WriteTone(const std::string& path, double seconds);
bool Loud(const std::vector<float>& s, size_t frame, float level);
// The first and last frame in [from, end) of a stereo recording louder than
// kLoud; false when there is none.
bool LoudSpan(const std::vector<float>& s, size_t from, size_t end, size_t* first, size_t* last);

// Spinning child processes, stopped by their pids.
class BusyLoops {
public:
    explicit BusyLoops(int count);
    ~BusyLoops();

private:
    std::vector<pid_t> m_pids;
};

std::string DrivePath(const std::string& posix);
void Send(const std::string& command, HWND window = nullptr);
bool WaitNotice(double seconds);
// Starts the recorder and waits until it hears the (idle) sink.
void Listen(MonitorRecorder& rec, const PulseServer& server);
// The latency the recorders of Listen ask for from now on (5 ms at first).
void SetRecorderLatencyMs(int ms);
// One play of the tone under `busyLoops` loops: the longest quiet run inside
// the sound in ms, -1 when nothing was heard.
double LongestGapMs(const PulseServer& server, const std::string& file, double toneSeconds, int busyLoops);
// The same for the server's own player, paplay, with as much queued.
double LongestGapMsOfPaplay(const PulseServer& server, const std::string& file, int busyLoops);
double LongestGapMsOf(const PulseServer& server, int busyLoops, const std::function<void()>& play);
// Play -> first sound and stop -> silence in ms, `count` times.
// Under `busyLoops` loops, none unless told.
void Latencies(const PulseServer& server, const std::string& file, int count, std::vector<double>* start,
               std::vector<double>* stop, int busyLoops = 0);
// A whole player process (bench_device_player, the output BRISOLA_BENCH_OUTPUT
// names) plays a short file to its end and stops; its CPU and wake-ups (all
// its threads' context switches) 5 to 10 s after that.
bool IdleLoad(const PulseServer& server, const std::string& output, const std::string& bufferFrames,
              const std::string& file, double* cpuPercent, double* wakeupsPerS);
