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
//
// The end of a sound is told by the server's clock, read afresh: after the
// sound's last frame the stream goes on with silence until the notice, so
// that it never runs dry (a dry stream's clock stops, and what the sink
// still holds can no longer be told from it). Nor does it come sooner than
// the sound's length after the server began to play it: an idle sink with a
// long buffer may take in a stream's start faster than it plays it, and its
// clock then tells an end that has not been heard yet.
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
    void EndOfSound(size_t frames) override;

private:
    struct State;
    std::unique_ptr<State> m_state;
};
