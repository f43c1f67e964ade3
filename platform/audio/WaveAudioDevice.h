// One open waveaudio device: a sound file streamed into an audio output.
//
// Threads. Commands (Open, Play, Stop, Close, the status queries) run on the
// UI thread and never wait for the file: a reader thread of the device
// (started by the first play) seeks, decodes, mixes and resamples ahead into
// a ring of about half a second, and Render, on the output's thread, only
// copies from the ring. The reader and the UI thread share the play state
// under a mutex that is never held across a file read; Render takes no lock
// at all (the ring's positions and the play flags are atomic), so neither a
// stalled file nor a preempted reader can hold up the output or the window.
// A file that stalls costs silence once the ring has run dry, nothing else.
// Each play, and each jump within one, is a run: the three threads know it
// by one tag, and what each records of it carries that tag, so that nothing
// an earlier run left behind is taken for the current one's.
//
// Open reads the file's header only: the output is found by the first play
// (and found anew by a play after it was lost), and no thread runs until
// then, so a sample that is opened and closed unplayed costs little and never
// waits on a sound server.
//
// The end notice: a play with a window posts MM_MCINOTIFY once, when the
// file's last frame has been handed to the output and has left it (the
// output tells how long that takes; State::SoundHeard alone decides when).
// The reader posts it, through the host table, with the state lock held, so
// a Stop or Play that returns has surely withdrawn it: an interrupted play
// posts nothing. At that moment the reader also drains the output (it stops
// pulling and plays out what it still holds), so nothing runs while nothing
// plays. A play whose output is lost (its sound server went away) ends at
// once with a failure notice, never as a success in silence.
//
// The output may hold a good part of a second (a sound server's queue): a
// jump flushes it, and a pause counts what it held unheard back into the
// position, so continuing goes on from what was heard.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/audio/AudioOutput.h"
#include "platform/mci/Mci.h"
#include "platform/mci/WaveDevice.h"

class WaveFileDecoder;

class WaveAudioDevice : public WaveDevice, public AudioSource {
public:
    WaveAudioDevice(DWORD deviceId, const AudioHost& host);
    ~WaveAudioDevice() override;
    WaveAudioDevice(const WaveAudioDevice&) = delete;
    WaveAudioDevice& operator=(const WaveAudioDevice&) = delete;

    MCIERROR Open(const std::string& posixPath, std::string* why = nullptr) override;
    MCIERROR Play(bool hasFrom, uint64_t fromMs, HWND notifyWindow, std::string* why = nullptr) override;
    MCIERROR Stop(bool pause) override;
    void Close() override;

    Mode CurrentMode() const override;
    uint64_t PositionMs() const override;
    uint64_t LengthMs() const override;
    DWORD Id() const override { return m_id; }

    size_t Render(float* out, size_t frames) override;

    // Tests: makes the decoders of devices opened afterwards (a stand-in for
    // a slow medium); an empty function restores the real one.
    using DecoderFactory = std::function<std::unique_ptr<WaveFileDecoder>()>;
    static void SetDecoderFactory(DecoderFactory factory);

private:
    // UI thread. A new output in place of the one there was (none, or lost).
    MCIERROR FindOutput(std::string* why);

    struct State;
    const DWORD m_id;
    std::shared_ptr<State> m_state;   // shared with the reader thread
    std::unique_ptr<AudioOutput> m_output;
};
