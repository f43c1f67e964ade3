// The audio output the waveaudio device plays into. Pull model: once the
// output runs it asks its source for blocks of frames on its own thread
// (the output thread). Samples are always 32-bit float, interleaved, at the
// output's rate and channel count; the source converts to that.
//
// Threads: Open, Close, Flush and Format are called on the UI thread (the
// thread that sends the media-control commands); SetPaused and
// UnplayedFrames on the UI thread or the device's reader; Render and the tap run on the output
// thread. Close returns only after the last Render has.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

struct AudioFormat {
    int rateHz = 0;
    int channels = 0;
};

class AudioSource {
public:
    virtual ~AudioSource() = default;
    // Output thread. Fills frames * channels floats; silence when there is
    // nothing to play. Must not wait on the UI thread or on a file. Returns
    // how many leading frames are the source's (sound, or the silence it
    // means); the rest is silence only because the sound is not ready yet,
    // or because the source is halted (0): a real output plays it as a gap,
    // an output that can wait may drop it.
    virtual size_t Render(float* out, size_t frames) = 0;
};

class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    // UI thread. Makes the output ready to pull from source (the system's
    // device is opened, or found already open) but attaches nothing and
    // pulls nothing: that begins with the first SetPaused(false). On failure
    // returns false and says why in *reason.
    virtual bool Open(AudioSource* source, std::string* reason) = 0;
    // UI thread. Stops pulling from the source and returns after the last
    // Render has (a backend may keep its device for the next Open); safe to
    // call twice.
    virtual void Close() {}
    // UI thread or the device's reader. A paused output does not pull; it
    // plays silence, and what it held is dropped, so pausing is heard at once.
    virtual void SetPaused(bool paused) { (void)paused; }
    // The device's reader, when the source's sound has all been handed on
    // and should have been heard. Stops pulling like a pause, but what the
    // output still holds plays out (an estimate of the output's delay that
    // came out short must not cut the sound's end); a pause or a play
    // afterwards ends that at once.
    virtual void Drain() { SetPaused(true); }
    // UI thread, the source halted. Drops what the output holds and has not
    // played, so that the sound of a jump comes at once.
    virtual void Flush() {}
    // UI thread or the device's reader, the source halted or at its end.
    // Frames handed on that have not been heard yet (a pause now drops
    // them). 0 for an output that holds little.
    virtual size_t UnplayedFrames() const { return 0; }
    // UI thread, the source halted. Pauses (as SetPaused(true)) and returns
    // how many of the frames handed on were not heard and never will be, so
    // that a continue plays them: an output that can tell what the system
    // really played counts that once it has stopped.
    virtual size_t PauseCountingUnheard()
    {
        const size_t unheard = UnplayedFrames();
        SetPaused(true);
        return unheard;
    }
    // The format Render fills; valid after a successful Open.
    virtual AudioFormat Format() const { return AudioFormat{}; }
    // Frames asked for per pull. 0 when unknown.
    virtual size_t BufferFrames() const { return 0; }
    // Output thread, inside Render: seconds from now until the first
    // `frames` frames of the block being filled have left the output (what
    // the system still holds of earlier blocks, plus those frames). 0 for an
    // output where a handed-on frame counts as played at once.
    virtual double SecondsToPlay(size_t frames) const
    {
        (void)frames;
        return 0.0;
    }
    // Output thread, inside Render: the block being filled ends the source's
    // sound after its first `frames` frames. An output whose clock stops
    // when it runs dry may go on with silence from there, so that
    // UnplayedFrames can still tell when that sound has been heard.
    virtual void EndOfSound(size_t frames) { (void)frames; }
    // Any thread. The output can no longer play (its sound server went
    // away, or its device was unplugged) and never will again: a play needs
    // a new output. Set by the output itself, at once.
    virtual bool Lost() const { return false; }
};

// Sees every block the output hands on (output thread), e.g. to record it.
using AudioTap = std::function<void(const float* samples, size_t frames, int channels)>;

// How CreateAudioOutput chooses. The program keeps the defaults; tests and
// benchmarks pick a backend, a rate or a tap.
struct AudioOutputConfig {
    // System: the sound server when one answers, else SDL (ALSA directly,
    // or the driver SDL_AUDIODRIVER names).
    enum class Backend { System, Pulse, Sdl, Null };
    Backend backend = Backend::System;
    int rateHz = 0;   // 0: the system device's own rate (null: kNullDefaultRateHz)
    int channels = 2;
    size_t bufferFrames = 0;   // SDL and null; 0: kSdlBufferFrames, kNullBufferFrames
    // The sound server, on PipeWire: the graph's quantum asked for while a
    // sound plays (frames at the server's rate); 0: kPipeWireQuantumFrames.
    size_t pipeWireQuantumFrames = 0;
    double nullSpeed = 1.0;   // null only: 1 real time, k k-times faster, 0 as fast as pulled
    AudioTap tap;
};

constexpr int kNullDefaultRateHz = 48000;
// SDL refills a small buffer from a callback: large enough not to drop out
// on a busy machine (512 frames did, 2048 did not), at about 43 ms of start
// and stop delay at 48 kHz.
constexpr size_t kSdlBufferFrames = 2048;
constexpr size_t kNullBufferFrames = 512;
// PipeWire runs its whole graph at the smallest quantum a stream asks for:
// a stream that asked for its deep queue as latency pushed it to its largest
// (2048 frames, 43 ms a cycle), and a play began 80 ms late. A play starts
// about two cycles after Play, and a stop is silent within one: 512 frames
// start in 22 ms and stop in 8. 256 would start in 14, but without real-time
// scheduling the graph then misses cycles under load, in every 10 s play
// under three busy loops, where paplay's 2048 miss none (mci_server_bench).
constexpr size_t kPipeWireQuantumFrames = 512;

// UI thread. Replaces the configuration for outputs created afterwards.
void SetAudioOutputConfig(const AudioOutputConfig& config);
AudioOutputConfig GetAudioOutputConfig();

// UI thread. The one place that chooses a backend.
std::unique_ptr<AudioOutput> CreateAudioOutput();
