// The peer of bench_device_player: the same two jobs with SDL alone, as a
// small program would do them. libsndfile decodes in the audio callback,
// SDL's audio stream converts the rate and channels, and the device is
// opened like the waveaudio device opens it (the system's own rate, 32-bit
// float stereo, the given buffer), so only the work in between differs.
#include <SDL.h>
#include <sndfile.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Reads the monotonic steady clock in nanoseconds, so the start time and the sound time can be
// subtracted directly.
int64_t NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// Holds the state that main and SDL's audio callback thread share. fileDone is touched only inside
// the callback or while main holds the device lock. done, armed and soundNs are atomics that main
// polls without the lock.
struct Player {
    SNDFILE* file = nullptr;
    SF_INFO info{};
    SDL_AudioStream* stream = nullptr;
    int channels = 2;
    std::vector<float> block;
    bool fileDone = false;
    std::atomic<bool> done{false};
    std::atomic<bool> armed{false};
    std::atomic<int64_t> soundNs{0};

    // Fills all len bytes by draining the converter stream. When the stream is empty it reads the
    // next block of the file into the stream. At end of file it flushes the stream so the
    // converter's buffered tail comes out, and any shortfall is zero-filled.
    static void SDLCALL Callback(void* user, Uint8* out, int len)
    {
        auto* p = static_cast<Player*>(user);
        int got = 0;
        while (got < len) {
            int n = SDL_AudioStreamGet(p->stream, out + got, len - got);
            if (n > 0) {
                got += n;
                continue;
            }
            // Once the file has ended and the flushed stream yields nothing, the loop must stop
            // here, or it would spin forever.
            if (p->fileDone)
                break;
            sf_count_t frames = sf_readf_float(p->file, p->block.data(), 1024);
            if (frames > 0)
                SDL_AudioStreamPut(p->stream, p->block.data(),
                                   static_cast<int>(frames * p->info.channels * sizeof(float)));
            else {
                p->fileDone = true;
                SDL_AudioStreamFlush(p->stream);
            }
        }
        if (got < len) {
            SDL_memset(out + got, 0, static_cast<size_t>(len - got));
            // done is set only when the file has ended and the stream is empty, so play mode exits
            // after the last converted sample has been handed over.
            if (p->fileDone && SDL_AudioStreamAvailable(p->stream) == 0)
                p->done = true;
        }
        // The buffer is read as floats because the device was asked for 32-bit float, giving len /
        // 4 samples. The first nonzero sample stamps the time and disarms, so later buffers leave
        // soundNs alone.
        if (p->armed.load(std::memory_order_acquire)) {
            const float* s = reinterpret_cast<const float*>(out);
            for (int i = 0; i < len / static_cast<int>(sizeof(float)); ++i)
                if (s[i] != 0.0f) {
                    p->soundNs = NowNs();
                    p->armed.store(false, std::memory_order_release);
                    break;
                }
        }
    }
};

}   // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s play|first-sound FILE BUFFER_FRAMES [COUNT SEED]\n", argv[0]);
        return 2;
    }
    const std::string mode = argv[1];
    Player p;
    p.file = sf_open(argv[2], SFM_READ, &p.info);
    if (!p.file) {
        std::fprintf(stderr, "cannot open %s\n", argv[2]);
        return 1;
    }
    // Room for 1024 interleaved frames, which is the most each sf_readf_float call in the callback
    // asks for.
    p.block.resize(1024 * static_cast<size_t>(p.info.channels));
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return 1;
    SDL_AudioSpec want, have, native;
    SDL_zero(want);
    SDL_zero(native);
    // Uses the default device's own rate, or 48000 if that query fails or reports zero.
    want.freq = SDL_GetDefaultAudioInfo(nullptr, &native, 0) == 0 && native.freq > 0 ? native.freq : 48000;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = static_cast<Uint16>(std::atoi(argv[3]));
    want.callback = &Player::Callback;
    want.userdata = &p;
    // Frequency and buffer size may differ in have, but format and channels are held to want, so
    // the callback always gets float stereo.
    SDL_AudioDeviceID dev = SDL_OpenAudioDevice(nullptr, 0, &want, &have,
                                                SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
    if (!dev)
        return 1;
    // Converts from the file's channels and rate to what the device actually gave. sf_readf_float
    // yields floats whatever the file's sample format.
    p.stream = SDL_NewAudioStream(AUDIO_F32SYS, static_cast<Uint8>(p.info.channels), p.info.samplerate, AUDIO_F32SYS,
                                  have.channels, have.freq);
    if (mode == "play") {
        // Unpausing starts the callbacks, and main polls done every 10 ms.
        SDL_PauseAudioDevice(dev, 0);
        while (!p.done)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } else if (mode == "first-sound" && argc >= 6) {
        // Pauses of 5 to 60 ms come from a seeded generator, so the same SEED repeats the same
        // sequence.
        std::mt19937 random(static_cast<unsigned>(std::atoi(argv[5])));
        std::uniform_int_distribution<int> gapUs(5000, 60000);
        for (int i = 0, n = std::atoi(argv[4]); i < n; ++i) {
            std::this_thread::sleep_for(std::chrono::microseconds(gapUs(random)));
            // The rewind and the stream reset happen under the device lock, so the callback never
            // sees a half-reset file or stream.
            SDL_LockAudioDevice(dev);
            sf_seek(p.file, 0, SEEK_SET);
            SDL_AudioStreamClear(p.stream);
            p.fileDone = false;
            SDL_UnlockAudioDevice(dev);
            // Arming before taking the start time and unpausing means the first non-silent buffer
            // after play is the one that gets timed.
            p.armed = true;
            const int64_t start = NowNs();
            SDL_PauseAudioDevice(dev, 0);
            while (p.armed.load() && NowNs() - start < 1000000000)
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            // A timeout prints 1000.0. Otherwise the result is in ms: for example, 3,250,000 ns
            // prints 3.2500.
            std::printf("%.4f\n", p.armed ? 1000.0 : (p.soundNs - start) / 1e6);
            p.armed = false;
            // Pausing again makes the next round start from a stopped device.
            SDL_PauseAudioDevice(dev, 1);
        }
    }
    // The device is closed before the stream is freed, so the callback cannot touch a freed
    // stream.
    SDL_CloseAudioDevice(dev);
    SDL_FreeAudioStream(p.stream);
    sf_close(p.file);
    return 0;
}
