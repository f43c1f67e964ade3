// The system's audio output through SDL2 (PipeWire, PulseAudio, ALSA, ...).
// Only SDL's audio subsystem is ever started, on the first Open; it starts
// again when a device cannot open while none is open (a sound server that
// went away and came back).
//
// Every selection of a sample opens and closes the waveaudio device once,
// and closing an SDL device waits out its thread (about 20 ms). So the SDL
// device is shared and kept open, paused, between outputs with the same
// settings: Open only finds it, the source is attached at the first unpause
// and detached at Close. The device is held by every output that uses it and
// by the keeper of the warm device; it closes when the last of them lets go,
// so no order of exit can reach a device that is already gone.
#pragma once

#include <memory>

#include "platform/audio/AudioOutput.h"

class SdlAudioOutput : public AudioOutput {
public:
    explicit SdlAudioOutput(const AudioOutputConfig& config);
    ~SdlAudioOutput() override;

    bool Open(AudioSource* source, std::string* reason) override;
    void Close() override;
    void SetPaused(bool paused) override;
    bool Lost() const override;
    AudioFormat Format() const override;
    size_t BufferFrames() const override;
    double SecondsToPlay(size_t frames) const override;

private:
    struct State;
    std::unique_ptr<State> m_state;
};
