#include "platform/audio/SdlAudioOutput.h"

#include <SDL.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

// Used when the system does not tell its device's rate.
constexpr int kFallbackRateHz = 48000;

bool& AudioUp()
{
    static bool up = false;
    return up;
}

// Started once, it stays up until the process ends; a failed start is
// tried again on the next open, so a sound server that comes later is found.
bool AudioSubsystemUp()
{
    bool& up = AudioUp();
    if (!up)
        up = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    return up;
}

// SDL's sound-server driver (SDL 2.32's pulseaudio) connects once, when the
// subsystem starts, for all devices; a server that went away and came back
// is reached only by a new start. Only while no device is open.
void StopAudioSubsystem()
{
    if (AudioUp())
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    AudioUp() = false;
}

std::string EnvOrEmpty(const char* name)
{
    const char* v = std::getenv(name);
    return v ? v : "";
}

// What makes an opened device fit an Open: the settings asked for and the
// environment SDL reads when it opens a device.
struct DeviceKey {
    int rateHz = 0;
    int channels = 0;
    size_t bufferFrames = 0;
    std::string driver, diskFile, pulseServer;

    static DeviceKey For(const AudioOutputConfig& c)
    {
        return DeviceKey{c.rateHz,
                         c.channels,
                         c.bufferFrames,
                         EnvOrEmpty("SDL_AUDIODRIVER"),
                         EnvOrEmpty("SDL_DISKAUDIOFILE"),
                         EnvOrEmpty("PULSE_SERVER")};
    }
    bool operator==(const DeviceKey& o) const
    {
        return rateHz == o.rateHz && channels == o.channels && bufferFrames == o.bufferFrames && driver == o.driver &&
               diskFile == o.diskFile && pulseServer == o.pulseServer;
    }
};

// One opened SDL device. Its callback renders the attached source under
// `lock`, so detaching under the lock waits out a running Render. Closing
// the SDL device (in the destructor) stops its thread before the lock goes.
struct SharedDevice {
    // How many exist: the subsystem may restart only when none does.
    static std::atomic<int>& Live()
    {
        static std::atomic<int> live{0};
        return live;
    }
    SharedDevice() { ++Live(); }
    SharedDevice(const SharedDevice&) = delete;
    SharedDevice& operator=(const SharedDevice&) = delete;

    std::mutex lock;
    SDL_AudioDeviceID id = 0;
    DeviceKey key;
    AudioFormat format;
    size_t bufferFrames = 0;
    // Seconds the system holds after the callback handed a block on, before
    // that block's first frame is heard.
    double queuedSeconds = 0;
    AudioSource* source = nullptr;   // null: idle, plays silence
    AudioTap tap;

    ~SharedDevice()
    {
        if (id)
            SDL_CloseAudioDevice(id);
        --Live();
    }

    static void SDLCALL Callback(void* user, Uint8* stream, int len)
    {
        auto* d = static_cast<SharedDevice*>(user);
        std::lock_guard<std::mutex> g(d->lock);
        const size_t frameBytes = sizeof(float) * static_cast<size_t>(d->format.channels);
        const size_t frames = static_cast<size_t>(len) / frameBytes;
        float* out = reinterpret_cast<float*>(stream);
        if (!d->source) {
            std::memset(stream, 0, static_cast<size_t>(len));
            return;
        }
        d->source->Render(out, frames);
        if (d->tap)
            d->tap(out, frames, d->format.channels);
    }
};

// The device kept warm between outputs (UI thread only).
std::shared_ptr<SharedDevice>& Kept()
{
    static std::shared_ptr<SharedDevice> kept;
    return kept;
}

// How long a block waits in the system after the callback: the disk driver
// writes it at once and the dummy driver drops it; a sound server holds
// about one more buffer (SDL asks it for a target of one buffer).
double QueuedSeconds(size_t bufferFrames, int rateHz)
{
    const char* driver = SDL_GetCurrentAudioDriver();
    if (!driver || !std::strcmp(driver, "disk") || !std::strcmp(driver, "dummy"))
        return 0.0;
    return static_cast<double>(bufferFrames) / rateHz;
}

std::shared_ptr<SharedDevice> OpenDevice(const AudioOutputConfig& config, const DeviceKey& key, std::string* reason)
{
    auto d = std::make_shared<SharedDevice>();
    SDL_AudioSpec want;
    SDL_zero(want);
    int allowed = 0;
    if (config.rateHz > 0) {
        want.freq = config.rateHz;
    } else {
        // Play at the device's own rate so that only we resample.
        SDL_AudioSpec native;
        SDL_zero(native);
        want.freq =
            SDL_GetDefaultAudioInfo(nullptr, &native, 0) == 0 && native.freq > 0 ? native.freq : kFallbackRateHz;
        allowed = SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE;
    }
    want.format = AUDIO_F32SYS;
    want.channels = static_cast<Uint8>(config.channels > 0 ? config.channels : 2);
    want.samples = static_cast<Uint16>(config.bufferFrames > 0 ? config.bufferFrames : kSdlBufferFrames);
    want.callback = &SharedDevice::Callback;
    want.userdata = d.get();
    SDL_AudioSpec have;
    SDL_zero(have);
    SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, allowed);
    if (!id) {
        if (reason)
            *reason = SDL_GetError();
        return nullptr;
    }
    std::lock_guard<std::mutex> g(d->lock);
    d->id = id;
    d->key = key;
    d->format = AudioFormat{have.freq, have.channels};
    d->bufferFrames = have.samples;
    d->queuedSeconds = QueuedSeconds(have.samples, have.freq);
    return d;
}

}   // namespace

struct SdlAudioOutput::State {
    AudioOutputConfig config;
    std::shared_ptr<SharedDevice> device;   // set from Open to Close
    AudioSource* source = nullptr;
    std::atomic<bool> attached{false};   // the device pulls from source
};

SdlAudioOutput::SdlAudioOutput(const AudioOutputConfig& config) : m_state(new State) { m_state->config = config; }

SdlAudioOutput::~SdlAudioOutput() { Close(); }

bool SdlAudioOutput::Open(AudioSource* source, std::string* reason)
{
    State& s = *m_state;
    if (s.device)
        return true;
    // We own no window or signals: SDL is here only to reach the sound system.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "Brisola");
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_STREAM_NAME, "Sample");
    if (!AudioSubsystemUp()) {
        if (reason)
            *reason = SDL_GetError();
        return false;
    }
    const DeviceKey key = DeviceKey::For(s.config);
    std::shared_ptr<SharedDevice>& kept = Kept();
    // A device whose sound server went away stays dead: SDL reports it
    // stopped, and a new one reaches the server once it is back.
    if (kept && SDL_GetAudioDeviceStatus(kept->id) == SDL_AUDIO_STOPPED)
        kept.reset();
    if (!kept || !(kept->key == key)) {
        // The old device closes once no output holds it any more.
        kept.reset();
        kept = OpenDevice(s.config, key, reason);
        if (!kept && SharedDevice::Live() == 0) {
            StopAudioSubsystem();
            if (AudioSubsystemUp())
                kept = OpenDevice(s.config, key, reason);
        }
        if (!kept)
            return false;
    }
    s.device = kept;
    s.source = source;
    return true;
}

void SdlAudioOutput::Close()
{
    State& s = *m_state;
    if (!s.device)
        return;
    if (s.attached) {
        SDL_PauseAudioDevice(s.device->id, 1);
        // Waits for a running Render; none follows for this source.
        std::lock_guard<std::mutex> g(s.device->lock);
        if (s.device->source == s.source) {
            s.device->source = nullptr;
            s.device->tap = nullptr;
        }
        s.attached = false;
    }
    s.source = nullptr;
    s.device.reset();
}

void SdlAudioOutput::SetPaused(bool paused)
{
    State& s = *m_state;
    if (!s.device)
        return;
    if (!paused && !s.attached) {
        std::lock_guard<std::mutex> g(s.device->lock);
        s.device->source = s.source;
        s.device->tap = s.config.tap;
        s.attached = true;
    }
    if (s.attached)
        SDL_PauseAudioDevice(s.device->id, paused ? 1 : 0);
}

bool SdlAudioOutput::Lost() const
{
    // SDL stops a device whose sound server or card went away.
    const SharedDevice* d = m_state->device.get();
    return d && SDL_GetAudioDeviceStatus(d->id) == SDL_AUDIO_STOPPED;
}

AudioFormat SdlAudioOutput::Format() const { return m_state->device ? m_state->device->format : AudioFormat{}; }

size_t SdlAudioOutput::BufferFrames() const { return m_state->device ? m_state->device->bufferFrames : 0; }

double SdlAudioOutput::SecondsToPlay(size_t frames) const
{
    const SharedDevice* d = m_state->device.get();
    return d ? d->queuedSeconds + static_cast<double>(frames) / d->format.rateHz : 0.0;
}
