/*
 * Keeps one process-wide output configuration behind a mutex and builds outputs from it:
 * SetAudioOutputConfig replaces it, and CreateAudioOutput reads a copy on each call and makes the
 * backend it names.
 */
#include "platform/audio/AudioOutput.h"

#include <mutex>

#include "platform/audio/NullAudioOutput.h"
#include "platform/audio/PulseAudioOutput.h"
#include "platform/audio/SdlAudioOutput.h"

namespace {

struct ConfigSlot {
    std::mutex lock;
    AudioOutputConfig config;
};

ConfigSlot& Slot()
{
    // A function-local static is built on first use, and its initialization is thread-safe.
    static ConfigSlot slot;
    return slot;
}

}   // namespace

void SetAudioOutputConfig(const AudioOutputConfig& config)
{
    ConfigSlot& s = Slot();
    std::lock_guard<std::mutex> g(s.lock);
    s.config = config;
}

AudioOutputConfig GetAudioOutputConfig()
{
    ConfigSlot& s = Slot();
    std::lock_guard<std::mutex> g(s.lock);
    return s.config;
}

std::unique_ptr<AudioOutput> CreateAudioOutput()
{
    // A copy taken under the lock, so a later SetAudioOutputConfig leaves this output's settings
    // unchanged.
    AudioOutputConfig config = GetAudioOutputConfig();
    switch (config.backend) {
    case AudioOutputConfig::Backend::Null: return std::make_unique<NullAudioOutput>(config);
    case AudioOutputConfig::Backend::Pulse: return std::make_unique<PulseAudioOutput>(config);
    case AudioOutputConfig::Backend::Sdl: return std::make_unique<SdlAudioOutput>(config);
    // System leaves the switch for the sound-server probe below.
    case AudioOutputConfig::Backend::System: break;
    }
    // The desktop's sound server when one answers (asked on every open, so
    // that a server started or restarted later is found); SDL otherwise.
    if (PulseAudioOutput::ServerAnswers())
        return std::make_unique<PulseAudioOutput>(config);
    return std::make_unique<SdlAudioOutput>(config);
}
