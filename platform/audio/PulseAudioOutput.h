// The desktop's sound server through libpulse's asynchronous API (PulseAudio,
// and PipeWire through pipewire-pulse), on a threaded main loop: the output
// thread is that loop's thread.
//
// While it plays, its stream is kept far ahead of the sound card on the
// server (kQueueMs), so a busy CPU cannot starve it; a stream starts with the
// play and sounds as soon as its first block is in. Pausing ends the stream,
// and the server drops what it held, so the sound stops at once; while
// nothing plays there is no stream at all, and the idle program costs the
// server and itself nothing.
//
// One connection serves the whole process; a connection whose server went
// away is made anew by the next Open. An output whose server dies while it
// plays goes on pulling its source in real time into nothing, so the sound
// runs out and the end notice comes.
#pragma once

#include <memory>

#include "platform/audio/AudioOutput.h"

class PulseAudioOutput : public AudioOutput {
public:
    explicit PulseAudioOutput(const AudioOutputConfig& config);
    ~PulseAudioOutput() override;

    // UI thread. Whether a sound server takes a connection (connects, or
    // finds the connection up); waits a short while at most.
    static bool ServerAnswers();

    bool Open(AudioSource* source, std::string* reason) override;
    void Close() override;
    void SetPaused(bool paused) override;
    void Drain() override;
    void Flush() override;
    AudioFormat Format() const override;
    size_t BufferFrames() const override;
    double SecondsToPlay(size_t frames) const override;
    size_t UnplayedFrames() const override;

private:
    struct State;
    std::unique_ptr<State> m_state;
};
