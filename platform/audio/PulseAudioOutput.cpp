#include "platform/audio/PulseAudioOutput.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace {

// Kept queued on the server, the sound card's buffer included: what a busy
// machine may take from us without a gap. (With 300 ms, of which the server
// gives the card a part, a loaded machine still starved it now and then.)
constexpr int kQueueMs = 500;
// The server asks for more once this much has played.
constexpr int kRequestMs = 20;
// Playback starts once this much is queued: enough that the reader, just
// woken, is surely ahead when the sound begins (a stream that runs dry skips
// what comes late). Decoding it takes a few milliseconds of an idle machine;
// a busy one starts later rather than with a gap.
constexpr int kStartMs = 100;
// Frames asked of the source per Render.
constexpr int kChunkMs = 10;
// A source that had nothing ready is asked again this soon.
constexpr pa_usec_t kRetryUs = 1000;
// A source that has had nothing for this long (asked again and again) has
// ended: what is queued plays even when it is less than kStartMs.
constexpr pa_usec_t kShortSoundUs = 8000;
// A stream whose server died is pulled this often, in real time.
constexpr pa_usec_t kDeadPullUs = 10000;
// Connecting waits this long at most.
constexpr pa_usec_t kConnectTimeoutUs = 2000000;
// A fresh reading of the stream's clock waits this long at most.
constexpr pa_usec_t kTimingTimeoutUs = 200000;
constexpr int kFallbackRateHz = 48000;

std::string EnvOrEmpty(const char* name)
{
    const char* v = std::getenv(name);
    return v ? v : "";
}

// The process's one link to the server. Once the loop runs, everything here
// and in each output's state is touched only with the loop's lock held
// (callbacks run with it held).
struct Link {
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    std::string server;   // PULSE_SERVER when it connected
    int serverRateHz = 0;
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

// Rearms (or makes) a one-shot timer `after` from now (lock held).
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

void Free(pa_time_event** event)
{
    if (*event)
        Api()->time_free(*event);
    *event = nullptr;
}

// Waits (lock held) until done() or the timeout; false on the timeout.
template <typename Done>
bool WaitFor(Done done, pa_usec_t timeoutUs = kConnectTimeoutUs)
{
    bool timedOut = false;
    pa_time_event* timer = nullptr;
    Arm(
        &timer, timeoutUs,
        [](pa_mainloop_api*, pa_time_event*, const timeval*, void* user) {
            *static_cast<bool*>(user) = true;
            Signal();
        },
        &timedOut);
    while (!done() && !timedOut)
        pa_threaded_mainloop_wait(TheLink().loop);
    Free(&timer);
    return done();
}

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

bool ContextUp()
{
    Link& l = TheLink();
    return l.context && pa_context_get_state(l.context) == PA_CONTEXT_READY;
}

// Lock held. Drops the connection (streams on it fail with it).
void Disconnect()
{
    Link& l = TheLink();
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
            // Named before it starts: named after, libpulse renames the
            // calling thread (the program's UI thread) instead.
            if (loop)
                pa_threaded_mainloop_set_name(loop, "brisola-pulse");
            if (!loop || pa_threaded_mainloop_start(loop) < 0) {
                if (loop)
                    pa_threaded_mainloop_free(loop);
                if (reason)
                    *reason = "the sound server's main loop cannot start";
                return false;
            }
            l.loop = loop;
        }
    }
    LoopLock lock;
    const std::string server = EnvOrEmpty("PULSE_SERVER");
    if (ContextUp() && l.server == server)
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
                    }) &&
                    ContextUp();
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

void Run(pa_operation* op)
{
    if (op)
        pa_operation_unref(op);
}

}   // namespace

// Everything below the config is touched with the loop's lock held, once Open
// has succeeded; the stream's callbacks run with it held.
struct PulseAudioOutput::State {
    AudioOutputConfig config;
    AudioFormat format;
    size_t frameBytes = 0;
    bool open = false;
    AudioSource* source = nullptr;

    pa_stream* stream = nullptr;   // only while playing
    bool paused = true;
    bool dead = false;         // the stream failed, or its server went away
    size_t queuedFrames = 0;   // written since the stream began or was flushed
    double aheadSeconds = 0;   // Render: until the next frame written is heard
    pa_time_event* retry = nullptr;
    pa_usec_t retryUs = kRetryUs;   // grows while the source has nothing (its end)
    bool triggered = false;         // started before the threshold was reached
    bool ranDry = false;            // the server played all it was given (its clock stops then)
    bool endInBlock = false;        // Render: the block being filled ends the sound,
    size_t endFrames = 0;           // after this many frames
    bool soundEnded = false;        // the sound's last frame is written; silence follows
    size_t tailFrames = 0;          // the silence written after it
    size_t soundFrames = 0;         // the sound's frames written since the stream began or was flushed
    bool started = false;           // the server began to play them,
    bool restartSeen = false;       // (a flush: its next start counts)
    pa_usec_t startedAt = 0;        // then
    pa_time_event* deadPull = nullptr;
    pa_usec_t deadPulledAt = 0;
    std::vector<float> scratch;

    size_t FramesOf(pa_usec_t us) const
    {
        return static_cast<size_t>(us * static_cast<uint64_t>(format.rateHz) / 1000000);
    }
    size_t FramesOfMs(int ms) const { return static_cast<size_t>(format.rateHz) * static_cast<size_t>(ms) / 1000; }
    bool Ready() const { return stream && !dead && pa_stream_get_state(stream) == PA_STREAM_READY; }

    // A new stream, started by the server once its first block is in. A
    // stream that begins with the play wakes the sound card at once, where
    // one uncorked after a long rest may wait for the card's next period.
    void StartStream()
    {
        pa_sample_spec spec;
        spec.format = PA_SAMPLE_FLOAT32NE;
        spec.rate = static_cast<uint32_t>(format.rateHz);
        spec.channels = static_cast<uint8_t>(format.channels);
        pa_channel_map map;
        pa_channel_map_init_auto(&map, spec.channels, PA_CHANNEL_MAP_DEFAULT);
        stream = ContextUp() ? pa_stream_new(TheLink().context, "Sample", &spec, &map) : nullptr;
        if (!stream) {
            GoDead();
            return;
        }
        pa_stream_set_state_callback(stream, &State::OnState, this);
        pa_stream_set_write_callback(stream, &State::OnWrite, this);
        pa_stream_set_underflow_callback(stream, &State::OnUnderflow, this);
        pa_stream_set_started_callback(stream, &State::OnStarted, this);
        pa_buffer_attr attr;
        attr.maxlength = static_cast<uint32_t>(-1);
        attr.tlength = static_cast<uint32_t>(FramesOfMs(kQueueMs) * frameBytes);
        attr.prebuf = static_cast<uint32_t>(FramesOfMs(kStartMs) * frameBytes);
        attr.minreq = static_cast<uint32_t>(FramesOfMs(kRequestMs) * frameBytes);
        attr.fragsize = static_cast<uint32_t>(-1);
        // ADJUST_LATENCY: the queue counts the sound card's buffer too, so an
        // idle sink's seconds-long buffer does not stand between us and it.
        const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE |
                                                          PA_STREAM_ADJUST_LATENCY);
        queuedFrames = 0;
        retryUs = kRetryUs;
        triggered = false;
        ranDry = false;
        soundEnded = false;
        tailFrames = 0;
        started = false;
        restartSeen = true;
        if (pa_stream_connect_playback(stream, nullptr, &attr, flags, nullptr, nullptr) < 0)
            GoDead();
    }

    // Silences at once: the server drops the stream and all it holds.
    void EndStream()
    {
        if (stream) {
            pa_stream_set_state_callback(stream, nullptr, nullptr);
            pa_stream_set_write_callback(stream, nullptr, nullptr);
            pa_stream_set_underflow_callback(stream, nullptr, nullptr);
            pa_stream_set_started_callback(stream, nullptr, nullptr);
            if (PA_STREAM_IS_GOOD(pa_stream_get_state(stream)))
                pa_stream_disconnect(stream);
            pa_stream_unref(stream);
            stream = nullptr;
        }
        queuedFrames = 0;
        soundEnded = false;
        tailFrames = 0;
        Disarm(retry);
    }

    // Hands the server what it asked for, as far as the source has it ready.
    void Fill()
    {
        if (paused || !source || !Ready())
            return;
        const size_t writable = pa_stream_writable_size(stream);
        if (writable == static_cast<size_t>(-1))
            return;
        size_t want = writable / frameBytes;
        // Fresh timing with every request, for the end notice's time.
        Run(pa_stream_update_timing_info(stream, nullptr, nullptr));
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
            size_t ready = 0;
            if (soundEnded) {
                // Past the sound: silence keeps the stream's clock running.
                std::fill(block, block + n * static_cast<size_t>(format.channels), 0.0f);
                ready = n;
                tailFrames += n;
            } else {
                endInBlock = false;
                ready = std::min(source->Render(block, n), n);
                if (endInBlock) {
                    // Render silenced the block after the sound's end.
                    soundEnded = true;
                    ready = n;
                    tailFrames = n - std::min(endFrames, n);
                    soundFrames = queuedFrames + n - tailFrames;
                }
                if (ready > 0 && config.tap)
                    config.tap(block, ready, format.channels);
            }
            if (ready > 0) {
                pa_stream_write(stream, block, ready * frameBytes, nullptr, 0, PA_SEEK_RELATIVE);
                queuedFrames += ready;
                retryUs = kRetryUs;
                ranDry = false;
                aheadSeconds += static_cast<double>(ready) / format.rateHz;
                want -= ready;
            } else {
                pa_stream_cancel_write(stream);
            }
            if (ready < n) {
                // The source has no more yet: ask again soon, and less often
                // while it stays so (its sound has ended).
                if (ready == 0)
                    retryUs = std::min<pa_usec_t>(2 * retryUs, kRequestMs * 1000);
                // A sound shorter than the start threshold: play what there is.
                if (ready == 0 && retryUs >= kShortSoundUs && queuedFrames > 0 && !triggered) {
                    Run(pa_stream_trigger(stream, nullptr, nullptr));
                    triggered = true;
                }
                Arm(&retry, retryUs, &State::OnRetry, this);
                return;
            }
        }
    }

    // Lock held, not on the loop's thread, the sound's end written. Frames
    // of the sound not heard yet, by a fresh reading of the server's clock:
    // what the stream and the sink still hold, less the silence after it.
    size_t UnheardOfSound()
    {
        pa_operation* op = pa_stream_update_timing_info(
            stream, [](pa_stream*, int, void*) { Signal(); }, nullptr);
        if (op) {
            WaitFor([op] { return pa_operation_get_state(op) != PA_OPERATION_RUNNING; }, kTimingTimeoutUs);
            pa_operation_unref(op);
        }
        if (!Ready())
            return 0;
        size_t unheard = 0;
        const pa_timing_info* t = pa_stream_get_timing_info(stream);
        if (t && !t->read_index_corrupt && !t->write_index_corrupt) {
            const int64_t queued = std::max<int64_t>(t->write_index - t->read_index, 0);
            const pa_usec_t since = pa_timeval_age(&t->timestamp);
            const pa_usec_t sinkUs = t->sink_usec > since ? t->sink_usec - since : 0;
            unheard = static_cast<size_t>(queued) / frameBytes + FramesOf(sinkUs);
        } else {
            pa_usec_t latency = 0;
            int negative = 0;
            if (pa_stream_get_latency(stream, &latency, &negative) == 0 && !negative)
                unheard = FramesOf(latency);
        }
        unheard = unheard > tailFrames ? unheard - tailFrames : 0;
        // Nor sooner than its length after the server began to play it: an
        // idle sink with a long buffer may take in the start of a stream
        // faster than it plays, and its clock then tells an end too early.
        if (!started)
            return std::max(unheard, soundFrames);
        const pa_usec_t endsAt =
            startedAt + static_cast<pa_usec_t>(soundFrames) * 1000000 / static_cast<pa_usec_t>(format.rateHz);
        const pa_usec_t now = pa_rtclock_now();
        return std::max(unheard, endsAt > now ? FramesOf(endsAt - now) : 0);
    }

    // The server is gone: pull the source in real time into nothing, so that
    // its sound runs out as if heard.
    void GoDead()
    {
        dead = true;
        EndStream();
        deadPulledAt = pa_rtclock_now();
        if (!paused)
            Arm(&deadPull, kDeadPullUs, &State::OnDeadPull, this);
    }

    void PullDead()
    {
        if (paused || !source)
            return;
        const pa_usec_t now = pa_rtclock_now();
        const size_t frames = std::min(FramesOf(now - deadPulledAt), FramesOfMs(100));
        deadPulledAt = now;
        scratch.resize(std::max<size_t>(frames, 1) * static_cast<size_t>(format.channels));
        aheadSeconds = 0;
        if (frames > 0)
            source->Render(scratch.data(), frames);
        Arm(&deadPull, kDeadPullUs, &State::OnDeadPull, this);
    }

    static void OnRetry(pa_mainloop_api*, pa_time_event*, const timeval*, void* user)
    {
        static_cast<State*>(user)->Fill();
    }
    static void OnDeadPull(pa_mainloop_api*, pa_time_event*, const timeval*, void* user)
    {
        static_cast<State*>(user)->PullDead();
    }
    static void OnWrite(pa_stream*, size_t, void* user) { static_cast<State*>(user)->Fill(); }
    static void OnDrained(pa_stream* st, int, void* user)
    {
        auto* s = static_cast<State*>(user);
        if (st == s->stream && s->paused)
            s->EndStream();
    }
    static void OnStarted(pa_stream*, void* user)
    {
        // Only the first start counts: a later one follows a gap.
        auto* s = static_cast<State*>(user);
        if (s->restartSeen) {
            s->started = true;
            s->restartSeen = false;
            s->startedAt = pa_rtclock_now();
        }
    }
    static void OnUnderflow(pa_stream*, void* user) { static_cast<State*>(user)->ranDry = true; }
    static void OnState(pa_stream* st, void* user)
    {
        auto* s = static_cast<State*>(user);
        const pa_stream_state_t state = pa_stream_get_state(st);
        if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED)
            s->GoDead();
        Signal();
    }
};

PulseAudioOutput::PulseAudioOutput(const AudioOutputConfig& config) : m_state(new State) { m_state->config = config; }

PulseAudioOutput::~PulseAudioOutput() { Close(); }

bool PulseAudioOutput::ServerAnswers() { return Connect(nullptr); }

bool PulseAudioOutput::Open(AudioSource* source, std::string* reason)
{
    State& s = *m_state;
    if (s.open)
        return true;
    if (!source || !Connect(reason))
        return false;
    LoopLock lock;
    const Link& l = TheLink();
    s.format.rateHz = s.config.rateHz > 0 ? s.config.rateHz : l.serverRateHz > 0 ? l.serverRateHz : kFallbackRateHz;
    s.format.channels = s.config.channels > 0 ? s.config.channels : 2;
    s.frameBytes = sizeof(float) * static_cast<size_t>(s.format.channels);
    pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, static_cast<uint32_t>(s.format.rateHz),
                        static_cast<uint8_t>(s.format.channels)};
    if (!pa_sample_spec_valid(&spec) || !pa_channels_valid(spec.channels)) {
        if (reason)
            *reason = "the sound server cannot play this format";
        return false;
    }
    s.source = source;
    s.paused = true;
    s.dead = false;
    s.open = true;
    return true;
}

void PulseAudioOutput::Close()
{
    State& s = *m_state;
    if (!s.open)
        return;
    LoopLock lock;
    s.paused = true;
    s.EndStream();
    Free(&s.retry);
    Free(&s.deadPull);
    s.source = nullptr;
    s.open = false;
}

void PulseAudioOutput::SetPaused(bool paused)
{
    State& s = *m_state;
    if (!s.open)
        return;
    LoopLock lock;
    if (s.paused == paused && (paused || s.stream || s.dead))
        return;
    s.paused = paused;
    if (paused) {
        s.EndStream();
        Disarm(s.deadPull);
    } else if (s.dead) {
        s.GoDead();
    } else {
        s.EndStream();   // one still playing out the last sound
        s.StartStream();
    }
}

void PulseAudioOutput::Drain()
{
    State& s = *m_state;
    if (!s.open)
        return;
    LoopLock lock;
    if (s.paused)
        return;
    s.paused = true;
    Disarm(s.retry);
    Disarm(s.deadPull);
    // Only silence left: nothing to wait for.
    if (s.Ready() && s.soundEnded && s.UnheardOfSound() == 0) {
        s.EndStream();
        return;
    }
    // What the server holds plays out; the stream ends then.
    if (s.Ready())
        Run(pa_stream_drain(s.stream, &State::OnDrained, &s));
    else
        s.EndStream();
}

void PulseAudioOutput::Flush()
{
    State& s = *m_state;
    if (!s.open)
        return;
    LoopLock lock;
    if (s.paused || !s.Ready())
        return;
    Run(pa_stream_flush(s.stream, nullptr, nullptr));
    s.queuedFrames = 0;
    s.soundEnded = false;
    s.tailFrames = 0;
    // What follows plays as soon as it is in; a start the server reports counts instead.
    s.started = true;
    s.restartSeen = true;
    s.startedAt = pa_rtclock_now();
    s.retryUs = kRetryUs;
    s.triggered = false;
    Arm(&s.retry, kRetryUs, &State::OnRetry, &s);
}

AudioFormat PulseAudioOutput::Format() const { return m_state->open ? m_state->format : AudioFormat{}; }

size_t PulseAudioOutput::BufferFrames() const { return m_state->open ? m_state->FramesOfMs(kChunkMs) : 0; }

double PulseAudioOutput::SecondsToPlay(size_t frames) const
{
    // Output thread, inside Fill: the lock is held and aheadSeconds is current.
    const State& s = *m_state;
    return s.aheadSeconds + static_cast<double>(frames) / s.format.rateHz;
}

size_t PulseAudioOutput::UnplayedFrames() const
{
    State& s = *m_state;
    if (!s.open)
        return 0;
    LoopLock lock;
    if (s.paused || !s.Ready())
        return 0;
    if (s.soundEnded)
        return s.UnheardOfSound();
    if (s.ranDry)
        return 0;
    pa_usec_t latency = 0;
    int negative = 0;
    if (pa_stream_get_latency(s.stream, &latency, &negative) != 0)
        return s.queuedFrames;
    return negative ? 0 : std::min(s.FramesOf(latency), s.queuedFrames);
}

void PulseAudioOutput::EndOfSound(size_t frames)
{
    // Output thread, inside Fill: the lock is held.
    m_state->endInBlock = true;
    m_state->endFrames = frames;
}
