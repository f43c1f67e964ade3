// The waveaudio device against a bare SDL program with the same buffer, both
// run as whole processes on the same files:
//  - CPU time (user + system, from wait4) to play a 4 s file of 44.1, 48
//    and 96 kHz in real time on SDL's dummy driver;
//  - play -> first non-silent frame handed to the output, with random
//    pauses between the commands (so that they do not lock onto the
//    driver's period), on the dummy driver and on a private PulseAudio
//    daemon with a null sink, started here.
// Prints medians, spreads and ratios; never fails.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchProcess.h"
#include "BenchWavFile.h"
#include "tests/mci/PulseServer.h"

namespace {

constexpr int kCpuRuns = 5;
constexpr double kFileSeconds = 4.0;
constexpr const char* kBufferFrames = "512";
constexpr int kFirstSoundCount = 60;
const char* const kSeed = "7";

std::string HelperDir() { return std::filesystem::read_symlink("/proc/self/exe").parent_path().string() + "/helpers/"; }

// Runs a helper with extra environment; its CPU seconds, and its stdout.
bool RunHelper(const std::vector<std::string>& args, const std::vector<std::string>& env, double* cpuSeconds,
               std::string* out)
{
    const ProcessRun run = RunProcess(args, env, out);
    if (!run.Ok())
        return false;
    *cpuSeconds = run.cpuSeconds;
    return true;
}

void CompareCpu(const std::string& folder)
{
    std::printf("--- CPU to play a %.0f s file in real time (SDL dummy driver, %s-frame buffer), whole processes ---\n",
                kFileSeconds, kBufferFrames);
    std::printf("%-8s %28s %28s %8s\n", "file", "device ms (p10-p90)", "bare SDL ms (p10-p90)", "ratio");
    for (unsigned rate : {44100u, 48000u, 96000u}) {
        const std::string file = folder + "/tone" + std::to_string(rate) + ".wav";
        WriteToneWav(file, rate, kFileSeconds);
        std::vector<double> device, bare;
        for (int run = 0; run < kCpuRuns; ++run) {
            for (bool isDevice : {true, false}) {
                double cpu = 0;
                std::string out;
                const std::string helper = HelperDir() + (isDevice ? "bench_device_player" : "bench_bare_sdl_player");
                if (RunHelper({helper, "play", file, kBufferFrames}, {"SDL_AUDIODRIVER=dummy"}, &cpu, &out))
                    (isDevice ? device : bare).push_back(cpu * 1000);
            }
        }
        const Percentiles d = PercentilesOf(device), b = PercentilesOf(bare);
        std::printf("%-8s %10.1f (%6.1f-%6.1f)      %10.1f (%6.1f-%6.1f)      %6.2f\n",
                    (std::to_string(rate / 1000.0).substr(0, 4) + " kHz").c_str(), d.median, d.p10, d.p90, b.median,
                    b.p10, b.p90, b.median > 0 ? d.median / b.median : 0.0);
    }
}

void CompareFirstSound(const std::string& folder, const char* label, const std::vector<std::string>& env)
{
    const std::string file = folder + "/tone44100.wav";
    std::vector<double> values[2];
    for (int who = 0; who < 2; ++who) {
        const std::string helper = HelperDir() + (who == 0 ? "bench_device_player" : "bench_bare_sdl_player");
        double cpu = 0;
        std::string out;
        if (!RunHelper({helper, "first-sound", file, kBufferFrames, std::to_string(kFirstSoundCount), kSeed}, env, &cpu,
                       &out))
            continue;
        size_t at = 0;
        while (at < out.size()) {
            size_t end = out.find('\n', at);
            if (end == std::string::npos)
                break;
            values[who].push_back(std::stod(out.substr(at, end - at)));
            at = end + 1;
        }
    }
    const Percentiles d = PercentilesOf(values[0]), b = PercentilesOf(values[1]);
    if (values[0].empty() || values[1].empty()) {
        std::printf("%-22s could not run (device %zu, bare %zu values)\n", label, values[0].size(), values[1].size());
        return;
    }
    std::printf("%-22s device %7.2f ms (%5.2f-%5.2f), bare SDL %7.2f ms (%5.2f-%5.2f), ratio %.2f\n", label, d.median,
                d.p10, d.p90, b.median, b.p10, b.p90, b.median > 0 ? d.median / b.median : 0.0);
}

}   // namespace

int main()
{
    const std::string folder = MakeBenchFolder();
    if (folder.empty()) {
        std::printf("no temporary folder\n");
        return 0;
    }
    CompareCpu(folder);
    std::printf("\n--- play -> first non-silent frame, %d plays of a 44.1 kHz file, random 5-60 ms pauses, %s-frame "
                "buffer ---\n",
                kFirstSoundCount, kBufferFrames);
    CompareFirstSound(folder, "SDL dummy driver:", {"SDL_AUDIODRIVER=dummy"});
    PulseServer server;
    std::string why;
    if (server.Start(&why))
        CompareFirstSound(folder,
                          "PulseAudio null sink:", {"SDL_AUDIODRIVER=pulseaudio", "PULSE_SERVER=" + server.Address()});
    else
        std::printf("PulseAudio null sink:  not measured: %s\n", why.c_str());
    server.Stop();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return 0;
}
