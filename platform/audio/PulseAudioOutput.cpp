#include "platform/audio/PulseAudioOutput.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace {

// Kept queued on the server ahead of the sound card: what a busy machine
// may take from us without a gap.
constexpr int kQueueMs = 300;
// The server asks for more once this much has played.
constexpr int kRequestMs = 20;
// Playback starts once this much is queued (or at once, when the source has
// no more ready).
constexpr int kStartMs = 10;
// Frames asked of the source per Render.
constexpr int kChunkMs = 10;
// A source that had nothing ready is asked again this soon.
constexpr pa_usec_t kRetryUs = 1000;
// A stream whose server died is pulled this often, in real time.
constexpr pa_usec_t kDeadPullUs = 10000;
// Connecting, and making the stream, wait this long at most.
constexpr pa_usec_t kConnectTimeoutUs = 2000000;
constexpr int kFallbackRateHz = 48000;

std::string EnvOrEmpty(const char* name)
{
    const char* v = std::getenv(name);
    return v ? v : "";
}

struct Stream;

// The process's one link to the server. Once the loop runs, everything here
// and in the stream is touched only with the loop's lock held (callbacks run
// with it held).
struct Link {
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    std::string server;                 // PULSE_SERVER when it connected
    int serverRateHz = 0;
    std::shared_ptr<Stream> stream;     // kept between outputs
};

// Never freed: the loop's thread may still run while the process exits.
Link& TheLink()
{
    static Link* link = new Link;
    return *link;
}

class LoopLock {
public:
    LoopLock() { pa_threaded_mainloop_lock(TheLink().loop); }
    ~LoopLock() { pa_threaded_mainloop_unlock(TheLink().loop); }
    LoopLock(const LoopLock&) = delete;
    LoopLock& operator=(const LoopLock&) = delete;
};

pa_mainloop_api* Api() { return pa_threaded_mainloop_get_api(TheLink().loop); }

void Signal() { pa_threaded_mainloop_signal(TheLink().loop, 0); }

// Rearms (or makes) a one-shot timer `after` from now.
void Arm(pa_time_event** event, pa_usec_t after, pa_time_event_cb_t callback, void* user)
{
    timeval tv;
    pa_timeval_add(pa_gettimeofday(&tv), after);
    if (*event)
        Api()->time_restart(*event, &tv);
    else
        *event = Api()->time_new(Api(), &tv, callback, user);
}

void Disarm(pa_time_event* event)
{
    if (event)
        Api()->time_restart(event, nullptr);
}

// Waits (lock held) until done() or the timeout; false on the timeout.
template <typename Done>
bool WaitFor(Done done)
{
    bool timedOut = false;
    pa_time_event* timer = nullptr;
    Arm(&timer, kConnectTimeoutUs, [](pa_mainloop_api*, pa_time_event*, const timeval*, void* user) {
        *static_cast<bool*>(user) = true;
        Signal();
    }, &timedOut);
    while (!done() && !timedOut)
        pa_threaded_mainloop_wait(TheLink().loop);
    Api()->time_free(timer);
    return done();
}

// The stream to the server. The output whose source it pulls is attached;
// none is attached while nothing plays, and then it is corked.
struct Stream {
    pa_stream* stream = nullptr;
    AudioFormat format;
    size_t frameBytes = 0;
    std::string key;                    // rate, channels and server it was made for
    bool ready = false;
    bool dead = false;                  // failed, or its server went away

    AudioSource* source = nullptr;      // the attached output's
    AudioTap tap;
    bool paused = true;
    size_t queuedFrames = 0;            // written since the last flush
    bool started = false;               // playback asked for since the last flush
    double aheadSeconds = 0;            // Render: until the next frame written is heard

    pa_time_event* retry = nullptr;
    pa_time_event* deadPull = nullptr;
    pa_usec_t deadPulledAt = 0;
    std::vector<float> scratch;

    ~Stream()
    {
        if (retry)
            Api()->time_free(retry);
        if (deadPull)
            Api()->time_free(deadPull);
        if (stream) {
            pa_stream_set_state_callback(stream, nullptr, nullptr);
            pa_stream_set_write_callback(stream, nullptr, nullptr);
            if (pa_stream_get_state(stream) == PA_STREAM_READY)
                pa_stream_disconnect(stream);
            pa_stream_unref(stream);
        }
    }

    size_t FramesOf(pa_usec_t us) const { return static_cast<size_t>(us * static_cast<uint64_t>(format.rateHz) / 1000000); }
    size_t FramesOfMs(int ms) const { return static_cast<size_t>(format.rateHz) * static_cast<size_t>(ms) / 1000; }
    bool Running() const { return source && !paused; }

    static void Run(pa_operation* op)
    {
        if (op)
            pa_operation_unref(op);
    }

    // Silences at once: corks, then drops what the server holds.
    void Drop()
    {
        if (!dead && ready) {
            Run(pa_stream_cork(stream, 1, nullptr, nullptr));
            Run(pa_stream_flush(stream, nullptr, nullptr));
        }
        queuedFrames = 0;
        started = false;
        Disarm(retry);
        Disarm(deadPull);
    }

    // Hands the server what it asked for, as far as the source has it ready.
    void Fill()
    {
        if (!Running() || dead || !ready)
            return;
        const size_t writable = pa_stream_writable_size(stream);
        if (writable == static_cast<size_t>(-1))
            return;
        size_t want = writable / frameBytes;
        pa_usec_t latency = 0;
        int negative = 0;
        aheadSeconds = pa_stream_get_latency(stream, &latency, &negative) == 0
                           ? (negative ? 0.0 : static_cast<double>(latency) / 1e6)
                           : static_cast<double>(queuedFrames) / format.rateHz;
        const size_t chunk = FramesOfMs(kChunkMs);
        while (want > 0) {
            size_t n = std::min(want, chunk);
            void* data = nullptr;
            size_t bytes = n * frameBytes;
            if (pa_stream_begin_write(stream, &data, &bytes) < 0 || !data || bytes < frameBytes)
                break;
            n = std::min(n, bytes / frameBytes);
            auto* block = static_cast<float*>(data);
            const size_t ready = std::min(source->Render(block, n), n);
            if (ready > 0) {
                if (tap)
                    tap(block, ready, format.channels);
                pa_stream_write(stream, block, ready * frameBytes, nullptr, 0, PA_SEEK_RELATIVE);
                queuedFrames += ready;
                aheadSeconds += static_cast<double>(ready) / format.rateHz;
                want -= ready;
            } else {
                pa_stream_cancel_write(stream);
            }
            if (ready < n) {
                // The source has no more yet: play what is queued, ask again soon.
                if (!started && queuedFrames > 0)
                    Run(pa_stream_trigger(stream, nullptr, nullptr));
                started = started || queuedFrames > 0;
                Arm(&retry, kRetryUs, &Stream::OnRetry, this);
                return;
            }
        }
        started = started || queuedFrames >= FramesOfMs(kStartMs);
    }

    // The server is gone: pull the source in real time into nothing, so that
    // its sound runs out as if heard.
    void PullDead()
    {
        if (!Running())
            return;
        const pa_usec_t now = pa_rtclock_now();
        const size_t frames = std::min(FramesOf(now - deadPulledAt), FramesOfMs(100));
        deadPulledAt = now;
        scratch.resize(std::max<size_t>(frames, 1) * static_cast<size_t>(format.channels));
        aheadSeconds = 0;
        if (frames > 0)
            source->Render(scratch.data(), frames);
        Arm(&deadPull, kDeadPullUs, &Stream::OnDeadPull, this);
    }

    void StartDeadPull()
    {
        deadPulledAt = pa_rtclock_now();
        Arm(&deadPull, kDeadPullUs, &Stream::OnDeadPull, this);
    }

    static void OnRetry(pa_mainloop_api*, pa_time_event*, const timeval*, void* user) { static_cast<Stream*>(user)->Fill(); }
    static void OnDeadPull(pa_mainloop_api*, pa_time_event*, const timeval*, void* user) { static_cast<Stream*>(user)->PullDead(); }
    static void OnWrite(pa_stream*, size_t, void* user) { static_cast<Stream*>(user)->Fill(); }
    static void OnState(pa_stream* st, void* user)
    {
        auto* s = static_cast<Stream*>(user);
        const pa_stream_state_t state = pa_stream_get_state(st);
        s->ready = state == PA_STREAM_READY;
        if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) {
            s->dead = true;
            Disarm(s->retry);
            if (s->Running())
                s->StartDeadPull();
        }
        Signal();
    }
};

void OnContextState(pa_context*, void*) { Signal(); }

void OnServerInfo(pa_context*, const pa_server_info* info, void*)
{
    if (info)
        TheLink().serverRateHz = static_cast<int>(info->sample_spec.rate);
    Signal();
}

std::string ContextError()
{
    Link& l = TheLink();
    return l.context ? pa_strerror(pa_context_errno(l.context)) : "no connection";
}

// Lock held. Drops the connection and the kept stream.
void Disconnect()
{
    Link& l = TheLink();
    l.stream.reset();
    if (l.context) {
        pa_context_set_state_callback(l.context, nullptr, nullptr);
        pa_context_disconnect(l.context);
        pa_context_unref(l.context);
        l.context = nullptr;
    }
}

// Connects, or finds the connection up to the server the environment names.
bool Connect(std::string* reason)
{
    static std::mutex startLock;
    Link& l = TheLink();
    {
        std::lock_guard<std::mutex> g(startLock);
        if (!l.loop) {
            pa_threaded_mainloop* loop = pa_threaded_mainloop_new();
            if (!loop || pa_threaded_mainloop_start(loop) < 0) {
                if (loop)
                    pa_threaded_mainloop_free(loop);
                if (reason)
                    *reason = "the sound server's main loop cannot start";
                return false;
            }
            pa_threaded_mainloop_set_name(loop, "brisola-pulse");
            l.loop = loop;
        }
    }
    LoopLock lock;
    const std::string server = EnvOrEmpty("PULSE_SERVER");
    if (l.context && pa_context_get_state(l.context) == PA_CONTEXT_READY && l.server == server)
        return true;
    Disconnect();
    pa_proplist* props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Brisola");
    pa_proplist_sets(props, PA_PROP_APPLICATION_ID, "brisola");
    l.context = pa_context_new_with_proplist(Api(), "Brisola", props);
    pa_proplist_free(props);
    if (!l.context) {
        if (reason)
            *reason = "no connection to the sound server can be made";
        return false;
    }
    pa_context_set_state_callback(l.context, &OnContextState, nullptr);
    // Never start a server of our own: where none runs, SDL takes over.
    if (pa_context_connect(l.context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        if (reason)
            *reason = ContextError();
        Disconnect();
        return false;
    }
    const bool up = WaitFor([&l] {
        const pa_context_state_t st = pa_context_get_state(l.context);
        return st == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(st);
    }) && pa_context_get_state(l.context) == PA_CONTEXT_READY;
    if (!up) {
        if (reason)
            *reason = ContextError();
        Disconnect();
        return false;
    }
    l.server = server;
    l.serverRateHz = 0;
    if (pa_operation* op = pa_context_get_server_info(l.context, &OnServerInfo, nullptr)) {
        WaitFor([op] { return pa_operation_get_state(op) != PA_OPERATION_RUNNING; });
        pa_operation_unref(op);
    }
    return true;
}

// Lock held. A new stream of this format, ready and corked; null on failure.
std::shared_ptr<Stream> MakeStream(const AudioFormat& format, const std::string& key, std::string* reason)
{
    Link& l = TheLink();
    auto s = std::make_shared<Stream>();
    s->format = format;
    s->frameBytes = sizeof(float) * static_cast<size_t>(format.channels);
    s->key = key;
    pa_sample_spec spec;
    spec.format = PA_SAMPLE_FLOAT32NE;
    spec.rate = static_cast<uint32_t>(format.rateHz);
    spec.channels = static_cast<uint8_t>(format.channels);
    pa_channel_map map;
    if (!pa_sample_spec_valid(&spec) || !pa_channel_map_init_auto(&map, spec.channels, PA_CHANNEL_MAP_DEFAULT)) {
        if (reason)
            *reason = "the sound server cannot play this format";
        return nullptr;
    }
    s->stream = pa_stream_new(l.context, "Sample", &spec, &map);
    if (!s->stream) {
        if (reason)
            *reason = ContextError();
        return nullptr;
    }
    pa_stream_set_state_callback(s->stream, &Stream::OnState, s.get());
    pa_stream_set_write_callback(s->stream, &Stream::OnWrite, s.get());
    pa_buffer_attr attr;
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.tlength = static_cast<uint32_t>(s->FramesOfMs(kQueueMs) * s->frameBytes);
    attr.prebuf = static_cast<uint32_t>(s->FramesOfMs(kStartMs) * s->frameBytes);
    attr.minreq = static_cast<uint32_t>(s->FramesOfMs(kRequestMs) * s->frameBytes);
    attr.fragsize = static_cast<uint32_t>(-1);
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_START_CORKED | PA_STREAM_INTERPOLATE_TIMING |
                                                      PA_STREAM_AUTO_TIMING_UPDATE);
    if (pa_stream_connect_playback(s->stream, nullptr, &attr, flags, nullptr, nullptr) < 0 ||
        !WaitFor([&s] {
            const pa_stream_state_t st = pa_stream_get_state(s->stream);
            return st == PA_STREAM_READY || !PA_STREAM_IS_GOOD(st);
        }) ||
        !s->ready) {
        if (reason)
            *reason = ContextError();
        return nullptr;
    }
    return s;
}

} // namespace

struct PulseAudioOutput::State {
    AudioOutputConfig config;
    std::shared_ptr<Stream> stream;     // set from Open to Close
    AudioSource* source = nullptr;
    bool attached = false;              // the stream pulls from source (under the loop lock)

    // Lock held. The stream, while this output is the one it pulls from.
    Stream* Mine() const { return attached && stream && stream->source == source ? stream.get() : nullptr; }
};

PulseAudioOutput::PulseAudioOutput(const AudioOutputConfig& config) : m_state(new State)
{
    m_state->config = config;
}

PulseAudioOutput::~PulseAudioOutput() { Close(); }

bool PulseAudioOutput::ServerAnswers()
{
    return Connect(nullptr);
}

bool PulseAudioOutput::Open(AudioSource* source, std::string* reason)
{
    State& s = *m_state;
    if (s.stream)
        return true;
    if (!source || !Connect(reason))
        return false;
    LoopLock lock;
    Link& l = TheLink();
    AudioFormat format;
    format.rateHz = s.config.rateHz > 0 ? s.config.rateHz : l.serverRateHz > 0 ? l.serverRateHz : kFallbackRateHz;
    format.channels = s.config.channels > 0 ? s.config.channels : 2;
    const std::string key = std::to_string(format.rateHz) + "/" + std::to_string(format.channels) + "/" + l.server;
    if (!l.stream || l.stream->dead || l.stream->key != key) {
        // An output still attached to the old stream keeps it until it closes.
        l.stream.reset();
        l.stream = MakeStream(format, key, reason);
        if (!l.stream)
            return false;
    }
    s.stream = l.stream;
    s.source = source;
    return true;
}

void PulseAudioOutput::Close()
{
    State& s = *m_state;
    if (!s.stream)
        return;
    LoopLock lock;
    if (Stream* st = s.Mine()) {
        st->Drop();
        st->source = nullptr;
        st->tap = nullptr;
        st->paused = true;
    }
    s.attached = false;
    s.source = nullptr;
    s.stream.reset();
}

void PulseAudioOutput::SetPaused(bool paused)
{
    State& s = *m_state;
    if (!s.stream)
        return;
    LoopLock lock;
    if (!paused && !s.attached) {
        // Taken over from whatever output had it last (that one has closed).
        s.stream->Drop();
        s.stream->source = s.source;
        s.stream->tap = s.config.tap;
        s.stream->paused = true;
        s.attached = true;
    }
    Stream* st = s.Mine();
    if (!st || st->paused == paused)
        return;
    st->paused = paused;
    if (paused) {
        st->Drop();
    } else if (st->dead) {
        st->StartDeadPull();
    } else {
        Stream::Run(pa_stream_cork(st->stream, 0, nullptr, nullptr));
        st->Fill();
    }
}

void PulseAudioOutput::Flush()
{
    State& s = *m_state;
    if (!s.stream)
        return;
    LoopLock lock;
    Stream* st = s.Mine();
    if (!st || !st->Running() || st->dead)
        return;
    Stream::Run(pa_stream_flush(st->stream, nullptr, nullptr));
    st->queuedFrames = 0;
    st->started = false;
    Arm(&st->retry, kRetryUs, &Stream::OnRetry, st);
}

AudioFormat PulseAudioOutput::Format() const
{
    return m_state->stream ? m_state->stream->format : AudioFormat{};
}

size_t PulseAudioOutput::BufferFrames() const
{
    return m_state->stream ? m_state->stream->FramesOfMs(kChunkMs) : 0;
}

double PulseAudioOutput::SecondsToPlay(size_t frames) const
{
    // Output thread, inside Fill: the lock is held and aheadSeconds is current.
    const Stream* st = m_state->stream.get();
    return st ? st->aheadSeconds + static_cast<double>(frames) / st->format.rateHz : 0.0;
}

size_t PulseAudioOutput::UnplayedFrames() const
{
    const State& s = *m_state;
    if (!s.stream)
        return 0;
    LoopLock lock;
    Stream* st = s.Mine();
    if (!st || !st->Running() || st->dead)
        return 0;
    pa_usec_t latency = 0;
    int negative = 0;
    if (pa_stream_get_latency(st->stream, &latency, &negative) != 0)
        return st->queuedFrames;
    return negative ? 0 : std::min(st->FramesOf(latency), st->queuedFrames);
}
