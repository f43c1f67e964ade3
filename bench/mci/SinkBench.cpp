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
#include "MonitorPlays.h"
#include "platform/audio/AudioOutput.h"
#include "platform/mci/Mci.h"
#include "platform/mci/MciDeviceTable.h"
#include "platform/winapi/DriveMap.h"
#include "platform/winapi/PostedQueue.h"
#include "support/WaitUntil.h"
#include "tests/mci/PulseServer.h"

namespace {

constexpr double kToneSeconds = 10.0;
constexpr int kBusyLoops = 3;
constexpr int kLatencyTrials = 30;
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

void Use(const Side& side)
{
    AudioOutputConfig config;
    config.backend = side.backend;
    config.bufferFrames = side.bufferFrames;
    SetAudioOutputConfig(config);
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
            gaps[side].push_back(LongestGapMs(server, ten, kToneSeconds, kBusyLoops));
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
        Latencies(server, one, kLatencyTrials, &start, &stop);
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
            if (IdleLoad(server, side.playerOutput, side.bufferFrames ? kBeforeBufferFrames : "0", one, &c, &w)) {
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
