// The waveaudio device as a whole process, for the playback benchmark:
//   bench_device_player play FILE BUFFER_FRAMES
//       plays FILE to its end on the system output (SDL, as configured by the
//       environment) and exits;
//   bench_device_player first-sound FILE BUFFER_FRAMES COUNT SEED
//       COUNT times: a random pause, "play from 0", the time until the output
//       is handed its first non-silent frame (one line, in ms), "stop";
//   bench_device_player idle FILE BUFFER_FRAMES
//       plays FILE to its end, stops, prints "ended" and idles until killed.
// BRISOLA_BENCH_OUTPUT=sdl or pulse picks the output (default: as the
// program does; BUFFER_FRAMES is SDL's).
// bench_bare_sdl_player does the same with SDL alone.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>

#include <unistd.h>

#include "platform/audio/AudioOutput.h"
#include "platform/mci/Mci.h"
#include "platform/winapi/DriveMap.h"
#include "platform/winapi/PostedQueue.h"

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<bool> g_armed{false};
std::atomic<int64_t> g_soundNs{0};

int64_t NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

}   // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s play|first-sound FILE BUFFER_FRAMES [COUNT SEED]\n", argv[0]);
        return 2;
    }
    const std::string mode = argv[1];
    const std::string file = argv[2];
    DriveMap::Install({{'c', "/"}});
    AudioOutputConfig config;
    config.bufferFrames = static_cast<size_t>(std::atoi(argv[3]));
    if (const char* output = std::getenv("BRISOLA_BENCH_OUTPUT"))
        config.backend = std::string(output) == "sdl"     ? AudioOutputConfig::Backend::Sdl
                         : std::string(output) == "pulse" ? AudioOutputConfig::Backend::Pulse
                                                          : AudioOutputConfig::Backend::System;
    config.tap = [](const float* s, size_t frames, int channels) {
        if (!g_armed.load(std::memory_order_acquire))
            return;
        for (size_t i = 0; i < frames * static_cast<size_t>(channels); ++i)
            if (s[i] != 0.0f) {
                g_soundNs.store(NowNs());
                g_armed.store(false, std::memory_order_release);
                return;
            }
    };
    SetAudioOutputConfig(config);
    std::string drive = "c:" + file;
    for (char& c : drive)
        if (c == '/')
            c = '\\';
    if (mciSendStringA(("open waveaudio!" + drive + " alias s").c_str(), nullptr, 0, nullptr) != 0) {
        std::fprintf(stderr, "cannot open %s\n", file.c_str());
        return 1;
    }
    const HWND window = HWND::FromValue(1);
    if (mode == "idle") {
        mciSendStringA("play s from 0 notify", nullptr, 0, window);
        for (bool done = false; !done;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            MSG msg;
            while (PeekPostedMessage(&msg))
                done = done || msg.message == MM_MCINOTIFY;
        }
        // As the program does on the notice.
        mciSendStringA("stop s", nullptr, 0, nullptr);
        std::printf("ended\n");
        std::fflush(stdout);
        for (;;)
            pause();
    }
    if (mode == "play") {
        mciSendStringA("play s from 0 notify", nullptr, 0, window);
        for (bool done = false; !done;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            MSG msg;
            while (PeekPostedMessage(&msg))
                done = done || msg.message == MM_MCINOTIFY;
        }
    } else if (mode == "first-sound" && argc >= 6) {
        std::mt19937 random(static_cast<unsigned>(std::atoi(argv[5])));
        std::uniform_int_distribution<int> gapUs(5000, 60000);
        for (int i = 0, n = std::atoi(argv[4]); i < n; ++i) {
            std::this_thread::sleep_for(std::chrono::microseconds(gapUs(random)));
            g_armed = true;
            const int64_t start = NowNs();
            mciSendStringA("play s from 0", nullptr, 0, nullptr);
            while (g_armed.load() && NowNs() - start < 1000000000)
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            std::printf("%.4f\n", g_armed ? 1000.0 : (g_soundNs - start) / 1e6);
            g_armed = false;
            mciSendStringA("stop s", nullptr, 0, nullptr);
        }
    }
    mciSendStringA("close s", nullptr, 0, nullptr);
    return 0;
}
