// The desktop's sound server through libpulse's asynchronous API (PulseAudio,
// and PipeWire through pipewire-pulse), on a threaded main loop: the output
// thread is that loop's thread.
//
// While it plays, its stream is kept far ahead of the sound card on the
// server (kQueueMs), so a busy CPU cannot starve it; a stream starts with the
// play and sounds as soon as its first block is in. Pausing ends the stream,
// and the server drops what it held, so the sound stops at once; while
// nothing plays no stream runs, and the idle program costs the server and
// itself nothing. On PipeWire one corked stream is kept made for the next
// play, since making one there takes the graph about two cycles.
//
// One connection serves the whole process. The window never waits on the
// server for more than a few tens of milliseconds: connecting goes on in
// the loop's thread, and a stream asked for before the connection is up
// starts when it is (a server that hangs delays the sound, not the window).
// When the server goes away (it crashed or restarted) or the stream fails,
// the output is lost for good: Lost() says so at once, the device stops the
// play it was in with a failure notice, and its next play makes a new output,
// which connects anew (and so reaches a restarted server, or the sink that is
// now the default). A server that hangs (it takes no connection, or makes no
// stream, or tells nothing of a stream's timing for 2 s, asked every half
// second while a stream is wanted) is given up the same way; the connection
// stays, so that a server that went on meanwhile hears the next play.
//
// A stream is handed the server's whole first request at once, before it
// plays: one that began with a sliver would run dry at once inside a sink
// that mixes ahead, and every later write would make the sink rewind.
//
#pragma once

#include <cstdint>
#include <memory>

#include "platform/audio/AudioOutput.h"

class PulseAudioOutput : public AudioOutput {
public:
    explicit PulseAudioOutput(const AudioOutputConfig& config);
    ~PulseAudioOutput() override;

    // UI thread. False when no sound server takes a connection (none runs
    // at the address, or it refused); true when it does or is still being
    // asked (a server that is slow to answer). Waits kAnswerWaitMs at most.
    static bool ServerAnswers();
    static constexpr int kAnswerWaitMs = 30;
    // Any thread. How often, in this process, the server said a stream ran
    // dry while its sound played (what it had was not enough: a gap we
    // caused). A server can also drop sound with no stream run dry, when its
    // own graph misses a cycle; that does not count here.
    static uint64_t Underflows();

    bool Open(AudioSource* source, std::string* reason) override;
    void Close() override;
    void SetPaused(bool paused) override;
    void Drain() override;
    void Flush() override;
    AudioFormat Format() const override;
    size_t BufferFrames() const override;
    double SecondsToPlay(size_t frames) const override;
    size_t UnplayedFrames() const override;
    size_t PauseCountingUnheard() override;
    void EndOfSound(size_t frames) override;
    bool Lost() const override;

    struct State;   // public for the connection's list of outputs

private:
    std::unique_ptr<State> m_state;
};
