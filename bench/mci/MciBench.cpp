// The waveaudio device's costs that a user feels: how long after "play" the
// first sound reaches the output, and whether opening a big file costs more
// than a small one. Prints figures and ratios; never fails.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <thread>

#include "BenchWavFile.h"
#include "platform/audio/AudioOutput.h"
#include "platform/mci/Mci.h"
#include "platform/winapi/DriveMap.h"

namespace {

using Clock = std::chrono::steady_clock;
// An iteration that hears nothing within this time is recorded as the full 1 s.
constexpr int kFirstSoundTimeoutMs = 1000;

// The constructor writes the sparse test files and maps drive c to their folder, so names like
// c:\small.wav resolve there. Write failures are not checked here and show up later as "open
// failed". The destructor removes the folder.
struct Files {
    std::string folder = MakeBenchFolder();
    Files()
    {
        WriteSparseWav(folder + "/small.wav", kMiB);
        WriteSparseWav(folder + "/big.wav", kGiB);
        for (unsigned rate : {44100u, 48000u, 96000u})
            WriteSparseWav(folder + "/r" + std::to_string(rate) + ".wav", 10 * kMiB, rate);
        DriveMap::Install({{'c', folder}});
    }
    ~Files()
    {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

Files& TheFiles()
{
    // The files are created on the first benchmark that calls this, and removed at program exit.
    static Files files;
    return files;
}

// Set when the output is handed its first non-silent block after `armed`.
struct FirstSound {
    // The benchmark thread sets this before each play. The tap clears it with release after
    // storing atNs, so a reader that sees false also sees the time.
    std::atomic<bool> armed{false};
    std::atomic<int64_t> atNs{0};
};

FirstSound& Watch()
{
    // One process-wide watch, since the capture-less tap lambda can only reach it through this
    // function.
    static FirstSound w;
    return w;
}

void UseOutput(AudioOutputConfig::Backend backend)
{
    AudioOutputConfig config;
    config.backend = backend;
    config.rateHz = 48000;
    config.nullSpeed = 1.0;
    // The tap scans frames × channels samples, for example 256 stereo frames are 512 floats. It
    // does nothing unless armed.
    config.tap = [](const float* s, size_t frames, int channels) {
        FirstSound& w = Watch();
        if (!w.armed.load(std::memory_order_acquire))
            return;
        for (size_t i = 0; i < frames * static_cast<size_t>(channels); ++i)
            if (s[i] != 0.0f) {
                w.atNs.store(
                    std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count());
                w.armed.store(false, std::memory_order_release);
                return;
            }
    };
    // Each call installs a fresh config, so the backend is chosen per benchmark before its open.
    SetAudioOutputConfig(config);
}

// Opens the file once, then each iteration times play-from-0 until the first non-silent output.
// The time is reported through manual timing rather than the loop's own clock.
void PlayToFirstSound(benchmark::State& state, AudioOutputConfig::Backend backend, const char* file)
{
    TheFiles();
    UseOutput(backend);
    const std::string open = std::string("open waveaudio!c:\\") + file + " alias bench";
    if (mciSendStringA(open.c_str(), nullptr, 0, nullptr) != 0) {
        // A failed open skips this benchmark and leaves the others to run.
        state.SkipWithError("open failed");
        return;
    }
    for (auto _ : state) {
        FirstSound& w = Watch();
        w.atNs = 0;
        w.armed = true;
        // The clock starts before play is sent, so the figure includes the whole play command.
        const Clock::time_point start = Clock::now();
        mciSendStringA("play bench from 0", nullptr, 0, nullptr);
        while (w.armed.load() && Clock::now() - start < std::chrono::milliseconds(kFirstSoundTimeoutMs))
            std::this_thread::yield();
        const int64_t startNs = std::chrono::duration_cast<std::chrono::nanoseconds>(start.time_since_epoch()).count();
        // For example, atNs − startNs = 2,500,000 ns gives 0.0025 s, shown as 2500 us.
        state.SetIterationTime(w.armed ? kFirstSoundTimeoutMs / 1000.0 : static_cast<double>(w.atNs - startNs) * 1e-9);
        // Disarming before stop keeps the tap from storing a time during the stop or the next
        // reset.
        w.armed = false;
        mciSendStringA("stop bench", nullptr, 0, nullptr);
        // Let the output settle into its paused state, like a user between clicks.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    mciSendStringA("close bench", nullptr, 0, nullptr);
}

// Times one open plus close per iteration. The Null backend is used unless a backend is given.
void OpenAndClose(benchmark::State& state, const char* file,
                  AudioOutputConfig::Backend backend = AudioOutputConfig::Backend::Null)
{
    TheFiles();
    UseOutput(backend);
    const std::string open = std::string("open waveaudio!c:\\") + file + " alias bench";
    for (auto _ : state) {
        if (mciSendStringA(open.c_str(), nullptr, 0, nullptr) != 0) {
            state.SkipWithError("open failed");
            return;
        }
        // Closing each time frees the alias bench, so the next iteration's open can reuse it.
        mciSendStringA("close bench", nullptr, 0, nullptr);
    }
}

void BM_PlayToFirstSound_Null_1MiB(benchmark::State& s)
{
    PlayToFirstSound(s, AudioOutputConfig::Backend::Null, "small.wav");
}
void BM_PlayToFirstSound_Null_1GiB(benchmark::State& s)
{
    PlayToFirstSound(s, AudioOutputConfig::Backend::Null, "big.wav");
}
void BM_PlayToFirstSound_SdlDummy_1MiB(benchmark::State& s)
{
    PlayToFirstSound(s, AudioOutputConfig::Backend::Sdl, "small.wav");
}
void BM_PlayToFirstSound_SdlDummy_1GiB(benchmark::State& s)
{
    PlayToFirstSound(s, AudioOutputConfig::Backend::Sdl, "big.wav");
}
void BM_Open_1MiB(benchmark::State& s) { OpenAndClose(s, "small.wav"); }
void BM_Open_1GiB(benchmark::State& s) { OpenAndClose(s, "big.wav"); }
// The device's output rate is 48 kHz: 44.1 and 96 kHz files need a resampler.
void BM_Open_44k_SdlDummy(benchmark::State& s) { OpenAndClose(s, "r44100.wav", AudioOutputConfig::Backend::Sdl); }
void BM_Open_48k_SdlDummy(benchmark::State& s) { OpenAndClose(s, "r48000.wav", AudioOutputConfig::Backend::Sdl); }
void BM_Open_96k_SdlDummy(benchmark::State& s) { OpenAndClose(s, "r96000.wav", AudioOutputConfig::Backend::Sdl); }

constexpr int kRepetitions = 5;

// Manual timing reports the SetIterationTime values. Iteration counts are fixed, and only the
// aggregates of the 5 repetitions are printed.
BENCHMARK(BM_PlayToFirstSound_Null_1MiB)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(100)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_PlayToFirstSound_Null_1GiB)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(100)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_PlayToFirstSound_SdlDummy_1MiB)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(40)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_PlayToFirstSound_SdlDummy_1GiB)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(40)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true);
// The open benchmarks use automatic timing and a chosen iteration count.
BENCHMARK(BM_Open_1MiB)->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_Open_1GiB)->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_Open_44k_SdlDummy)->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_Open_48k_SdlDummy)->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_Open_96k_SdlDummy)->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);

// Prints the usual table, then the figures the goals are about.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    // Prints the usual table, then keeps each benchmark's median in ms, keyed by function name,
    // for Summary.
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        // Medians of the repetitions: a busy machine spoils single runs.
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
                m_ms[r.run_name.function_name] = r.GetAdjustedRealTime() / 1000.0;   // reported in microseconds
    }
    void Summary() const
    {
        auto get = [this](const char* name) {
            auto it = m_ms.find(name);
            // A benchmark that did not run prints as -1.000.
            return it == m_ms.end() ? -1.0 : it->second;
        };
        std::printf("\n--- waveaudio device figures (medians) ---\n");
        std::printf("play -> first sound, null output:  1 MiB %.3f ms, 1 GiB %.3f ms (goal < 10 ms)\n",
                    get("BM_PlayToFirstSound_Null_1MiB"), get("BM_PlayToFirstSound_Null_1GiB"));
        std::printf("play -> first sound, SDL dummy:    1 MiB %.3f ms, 1 GiB %.3f ms (goal < 10 ms)\n",
                    get("BM_PlayToFirstSound_SdlDummy_1MiB"), get("BM_PlayToFirstSound_SdlDummy_1GiB"));
        const double small = get("BM_Open_1MiB"), big = get("BM_Open_1GiB");
        // The ratio prints 0 when the small figure is missing or not positive.
        std::printf("open + close: 1 MiB %.3f ms, 1 GiB %.3f ms, ratio 1 GiB / 1 MiB = %.2f (goal < 1.5)\n", small, big,
                    small > 0 ? big / small : 0.0);
        std::printf("open + close on SDL's output: 44.1 kHz %.3f ms, 48 kHz %.3f ms, 96 kHz %.3f ms (no work that "
                    "depends on the rates)\n",
                    get("BM_Open_44k_SdlDummy"), get("BM_Open_48k_SdlDummy"), get("BM_Open_96k_SdlDummy"));
    }

private:
    // Filled across the ReportRuns calls and read only in Summary.
    std::map<std::string, double> m_ms;
};

}   // namespace

int main(int argc, char** argv)
{
    // SDL defaults to its dummy driver, so the SDL benchmarks run without sound hardware. A driver
    // already set in the environment is kept.
    if (!std::getenv("SDL_AUDIODRIVER"))
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    benchmark::Initialize(&argc, argv);
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Summary must come after the runs, because the medians are collected while they report.
    reporter.Summary();
    benchmark::Shutdown();
    return 0;
}
