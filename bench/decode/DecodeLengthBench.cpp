// Played length against the reference decode, for every encoding sox and
// FFmpeg write here, each from the same half second of a 1 kHz tone at
// 8 kHz:
//  - reference: what the ffmpeg tool decodes, cut to the fact chunk's count
//    for coders whose last block is padding (as the device test has it);
//  - before: what libsndfile alone decodes (the device played exactly that,
//    or refused the file);
//  - after: the device's length once it has played the file to its end into
//    the null output, and how long the tone sounds in what it handed on
//    against how long it sounds in the reference;
//  - goal: within one coded block.
// Lengths do not vary from run to run; the first open of a file that needs
// FFmpeg (which loads its libraries) is timed in fresh processes, with spread.
// Prints; never fails.
#include <sndfile.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "BenchProcess.h"
#include "platform/audio/AudioOutput.h"
#include "platform/mci/Mci.h"
#include "platform/winapi/DriveMap.h"
#include "platform/winapi/PostedQueue.h"
#include "support/EncodedTones.h"
#include "support/WaitUntil.h"

namespace {

constexpr int kOutRateHz = 48000;
constexpr int kOpenRuns = 9;
constexpr int kNoticeTimeoutMs = 10000;

// Frames libsndfile decodes, or -1 when it refuses the file.
int64_t SndfileFrames(const std::string& path)
{
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f)
        return -1;
    std::vector<float> buf(4096 * static_cast<size_t>(std::max(info.channels, 1)));
    int64_t total = 0;
    sf_count_t n;
    while (total < info.frames && (n = sf_readf_float(f, buf.data(), 4096)) > 0)
        total += n;
    sf_close(f);
    return std::min<int64_t>(total, info.frames);
}

// Frames from the first to the last sample above threshold (0: none).
int64_t ToneFrames(const std::vector<float>& x, int channels, float threshold)
{
    int64_t first = -1, last = -1;
    const int64_t frames = static_cast<int64_t>(x.size()) / channels;
    for (int64_t f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            if (std::fabs(x[static_cast<size_t>(f * channels + c)]) > threshold) {
                if (first < 0)
                    first = f;
                last = f;
            }
    return first < 0 ? 0 : last - first + 1;
}

std::mutex g_lock;
std::vector<float> g_recorded;

std::string DrivePath(const std::string& posix)
{
    std::string p = "c:" + posix;
    for (char& c : p)
        if (c == '/')
            c = '\\';
    return p;
}

// Plays the file to its end on the null output: the device's length in ms
// afterwards (-1 when it refused or did not end), and what it handed on.
double PlayToTheEnd(const std::string& path, std::vector<float>* recorded)
{
    {
        std::lock_guard<std::mutex> g(g_lock);
        g_recorded.clear();
    }
    ResetPostedQueue();
    if (mciSendStringA(("open waveaudio!" + DrivePath(path) + " alias s").c_str(), nullptr, 0, nullptr) != 0)
        return -1;
    const HWND window = HWND::FromValue(0x5A3);
    double lengthMs = -1;
    if (mciSendStringA("play s from 0 notify", nullptr, 0, window) == 0) {
        const bool ended = WaitUntil(
            [] {
                MSG msg;
                bool notice = false;
                while (PeekPostedMessage(&msg))
                    notice = notice || msg.message == MM_MCINOTIFY;
                return notice;
            },
            kNoticeTimeoutMs, 1);
        char answer[64] = "";
        if (ended && mciSendStringA("status s length", answer, sizeof answer, nullptr) == 0)
            lengthMs = std::atof(answer);
    }
    mciSendStringA("close s", nullptr, 0, nullptr);
    std::lock_guard<std::mutex> g(g_lock);
    *recorded = g_recorded;
    return lengthMs;
}

void LengthTable(const std::string& folder)
{
    std::printf(
        "--- played length vs the reference decode (ffmpeg tool, cut to the fact count for padded block coders) ---\n");
    std::printf("%-22s %8s %8s %16s %16s %14s %12s\n", "encoding", "ref ms", "block ms", "before (sndfile)",
                "after (device)", "tone heard", "goal met");
    const std::string source = folder + "/source.wav";
    if (!RunQuiet("sox -n -r 8000 -c 1 -b 16 '" + source + "' synth 0.5 sine 1000 vol 0.5")) {
        std::printf("not measured: sox is missing\n");
        return;
    }
    for (const Encoding& e : EncodingsMadeHere()) {
        const std::string file = folder + "/enc.wav";
        std::filesystem::remove(file);
        const std::string make = EncodeCommand(e, source, file);
        std::vector<float> reference;
        if (!RunQuiet(make) || !FfmpegDecode(file, &reference)) {
            std::printf("%-22s not measured: could not make or decode it with %s\n", e.name,
                        e.byFfmpeg ? "ffmpeg" : "sox/ffmpeg");
            continue;
        }
        const WavFacts facts = ReadWavFacts(file);
        int64_t refFrames = static_cast<int64_t>(reference.size());
        if (e.factIsLength && facts.fact > 0)
            refFrames = std::min(refFrames, facts.fact);
        reference.resize(static_cast<size_t>(refFrames));
        const double rate = facts.rateHz;
        const double refMs = refFrames * 1000.0 / rate;
        const double blockMs = e.blockFrames * 1000.0 / rate;

        char before[32];
        const int64_t sf = SndfileFrames(file);
        if (sf < 0)
            std::snprintf(before, sizeof before, "refused");
        else
            std::snprintf(before, sizeof before, "%+.1f ms", sf * 1000.0 / rate - refMs);

        std::vector<float> recorded;
        const double afterMs = PlayToTheEnd(file, &recorded);
        char after[32], heard[32];
        bool met = false;
        if (afterMs < 0) {
            std::snprintf(after, sizeof after, "refused");
            std::snprintf(heard, sizeof heard, "-");
        } else {
            // status length is in whole ms: compare with the reference's whole ms.
            const double diff = afterMs - std::floor(refMs);
            std::snprintf(after, sizeof after, "%+.1f ms", diff);
            const double toneRef = ToneFrames(reference, 1, 0.05f) * 1000.0 / rate;
            const double toneOut = ToneFrames(recorded, 2, 0.05f) * 1000.0 / kOutRateHz;
            std::snprintf(heard, sizeof heard, "%+.1f ms", toneOut - toneRef);
            met = std::fabs(diff) <= blockMs + 1 && std::fabs(toneOut - toneRef) <= blockMs + 1;
        }
        std::printf("%-22s %8.1f %8.1f %16s %16s %14s %12s\n", e.name, refMs, blockMs, before, after, heard,
                    met ? "yes" : "NO");
    }
}

// One open in this process: prints its ms.
int TimeOneOpen(const std::string& path)
{
    AudioOutputConfig config;
    config.backend = AudioOutputConfig::Backend::Null;
    SetAudioOutputConfig(config);
    DriveMap::Install({{'c', "/"}});
    const auto t0 = std::chrono::steady_clock::now();
    const MCIERROR err =
        mciSendStringA(("open waveaudio!" + DrivePath(path) + " alias s").c_str(), nullptr, 0, nullptr);
    const auto t1 = std::chrono::steady_clock::now();
    mciSendStringA("close s", nullptr, 0, nullptr);
    if (err)
        return 1;
    std::printf("%.3f\n", std::chrono::duration<double, std::milli>(t1 - t0).count());
    return 0;
}

void FirstOpenTable(const std::string& folder, const std::string& self)
{
    std::printf("\n--- the first open in a fresh process, %d runs: libsndfile's file vs one that loads FFmpeg ---\n",
                kOpenRuns);
    const std::string pcm = folder + "/pcm.wav", mp3 = folder + "/mp3.wav";
    if (!RunQuiet("sox -n -r 44100 -c 2 -b 16 '" + pcm + "' synth 1 sine 1000") ||
        !RunQuiet("ffmpeg -nostdin -v error -y -i '" + pcm + "' -c:a libmp3lame -f wav '" + mp3 + "'")) {
        std::printf("not measured: sox or ffmpeg is missing\n");
        return;
    }
    for (const auto& [label, file] :
         {std::pair<const char*, std::string>{"16-bit PCM (libsndfile)", pcm}, {"MPEG layer 3 (FFmpeg)", mp3}}) {
        std::vector<double> seconds;
        for (int i = 0; i < kOpenRuns; ++i) {
            std::string line;
            if (RunProcess({self, "--open", file}, {}, &line).Ok() && !line.empty())
                seconds.push_back(std::atof(line.c_str()) / 1000);
        }
        std::printf("%-26s %s\n", label, seconds.empty() ? "not measured" : FormatMs(SpreadOf(seconds)).c_str());
    }
}

}   // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "--open")
        return TimeOneOpen(argv[2]);
    char tmpl[] = "/tmp/brisola-decode-bench-XXXXXX";
    const char* dir = mkdtemp(tmpl);
    if (!dir) {
        std::printf("no temporary folder\n");
        return 0;
    }
    const std::string folder = dir;
    if (!RunQuiet("ffmpeg -version")) {
        std::printf("not measured: the ffmpeg tool (the reference decoder) is missing\n");
        return 0;
    }
    DriveMap::Install({{'c', "/"}});
    AudioOutputConfig config;
    config.backend = AudioOutputConfig::Backend::Null;
    config.rateHz = kOutRateHz;
    config.channels = 2;
    config.nullSpeed = 0;
    config.tap = [](const float* s, size_t frames, int channels) {
        std::lock_guard<std::mutex> g(g_lock);
        g_recorded.insert(g_recorded.end(), s, s + frames * static_cast<size_t>(channels));
    };
    SetAudioOutputConfig(config);
    LengthTable(folder);
    FirstOpenTable(folder, std::filesystem::read_symlink("/proc/self/exe").string());
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return 0;
}
