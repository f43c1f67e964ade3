#include "platform/audio/PulseAudioOutput.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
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
// A server that does not answer within this hangs, and is given up in the
// loop's thread: a connection not up by then, or a stream it neither makes
// nor tells of its timing (the window waits PulseAudioOutput::kAnswerWaitMs
// at most).
constexpr pa_usec_t kNoAnswerUs = 2000000;
// While a stream is wanted, the server is asked this often whether it still
// answers (a question on a server that runs takes a millisecond or two).
constexpr pa_usec_t kAskEveryUs = 500000;
constexpr pa_usec_t kAnswerWaitUs = PulseAudioOutput::kAnswerWaitMs * 1000;
constexpr int kFallbackRateHz = 48000;

std::atomic<uint64_t>& UnderflowCount()
{
    static std::atomic<uint64_t> count{0};
    return count;
}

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
    bool pipeWire = false;             // the server is PipeWire's pulse server
    bool infoPending = false;          // the server's rate is being asked
    pa_time_event* giveUp = nullptr;   // ends a connection that does not come up
    // On PipeWire: a stream made and linked ahead, corked, that the next play
    // takes (making one there costs about two of the graph's cycles), with
    // what it was made for.
    pa_stream* spare = nullptr;
    std::string spareKey;
    std::vector<PulseAudioOutput::State*> outputs;   // the open ones, told when the connection comes or goes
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
bool WaitFor(Done done, pa_usec_t timeoutUs)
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

void OnServerInfo(pa_context*, const pa_server_info* info, void*)
{
    Link& l = TheLink();
    if (info) {
        l.serverRateHz = static_cast<int>(info->sample_spec.rate);
        // "PulseAudio (on PipeWire 1.4.2)"
        l.pipeWire = info->server_name && std::strstr(info->server_name, "PipeWire");
    }
    l.infoPending = false;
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

bool ContextComing()
{
    Link& l = TheLink();
    return l.context && PA_CONTEXT_IS_GOOD(pa_context_get_state(l.context)) && !ContextUp();
}

void TellOutputs(bool up);

// A stream let go of before the server made it (it may hang): ended once
// it is made, and let go of then.
void OnAbandonedState(pa_stream* st, void*)
{
    const pa_stream_state_t state = pa_stream_get_state(st);
    if (state == PA_STREAM_READY) {
        pa_stream_disconnect(st);
    } else if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) {
        pa_stream_set_state_callback(st, nullptr, nullptr);
        pa_stream_unref(st);
    }
}

// Lock held. Ends a stream and lets go of it; the server drops what it held.
void EndAndRelease(pa_stream* st)
{
    if (pa_stream_get_state(st) == PA_STREAM_CREATING) {
        pa_stream_set_state_callback(st, &OnAbandonedState, nullptr);
        return;
    }
    pa_stream_set_state_callback(st, nullptr, nullptr);
    if (PA_STREAM_IS_GOOD(pa_stream_get_state(st)))
        pa_stream_disconnect(st);
    pa_stream_unref(st);
}

// Lock held. Lets go of the spare stream.
void DropSpare()
{
    Link& l = TheLink();
    if (l.spare)
        EndAndRelease(l.spare);
    l.spare = nullptr;
    l.spareKey.clear();
}

void OnContextState(pa_context* c, void*)
{
    Link& l = TheLink();
    if (c != l.context)
        return;
    const pa_context_state_t st = pa_context_get_state(c);
    if (st == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(st))
        Free(&l.giveUp);
    if (st == PA_CONTEXT_READY) {
        l.infoPending = true;
        if (pa_operation* op = pa_context_get_server_info(c, &OnServerInfo, nullptr))
            pa_operation_unref(op);
        else
            l.infoPending = false;
        TellOutputs(true);
    } else if (!PA_CONTEXT_IS_GOOD(st)) {
        DropSpare();
        TellOutputs(false);
    }
    Signal();
}

// Lock held. Drops the connection; the outputs on it are lost.
void Disconnect()
{
    Link& l = TheLink();
    Free(&l.giveUp);
    DropSpare();
    if (l.context) {
        pa_context_set_state_callback(l.context, nullptr, nullptr);
        if (PA_CONTEXT_IS_GOOD(pa_context_get_state(l.context)))
            pa_context_disconnect(l.context);
        pa_context_unref(l.context);
        l.context = nullptr;
        TellOutputs(false);
    }
    l.infoPending = false;
}

enum class Answer { Up, Coming, None };

// Connects, or finds the connection up or coming, to the server the
// environment names. Only a new attempt is waited for, and budgetUs at
// most: a server that answers is up by then (its rate known too), one that
// hangs is left to come later or to be given up in the loop's thread.
Answer Connect(pa_usec_t budgetUs, std::string* reason)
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
                return Answer::None;
            }
            l.loop = loop;
        }
    }
    LoopLock lock;
    const std::string server = EnvOrEmpty("PULSE_SERVER");
    if (l.server == server && ContextUp())
        return Answer::Up;
    if (l.server == server && ContextComing())
        return Answer::Coming;
    Disconnect();
    pa_proplist* props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Brisola");
    pa_proplist_sets(props, PA_PROP_APPLICATION_ID, "brisola");
    l.context = pa_context_new_with_proplist(Api(), "Brisola", props);
    pa_proplist_free(props);
    if (!l.context) {
        if (reason)
            *reason = "no connection to the sound server can be made";
        return Answer::None;
    }
    l.server = server;
    pa_context_set_state_callback(l.context, &OnContextState, nullptr);
    // Never start a server of our own: where none runs, SDL takes over.
    if (pa_context_connect(l.context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        if (reason)
            *reason = ContextError();
        Disconnect();
        return Answer::None;
    }
    Arm(
        &l.giveUp, kNoAnswerUs,
        [](pa_mainloop_api*, pa_time_event*, const timeval*, void*) {
            Link& link = TheLink();
            if (ContextComing())
                pa_context_disconnect(link.context);   // its state callback tells the outputs
        },
        nullptr);
    WaitFor(
        [&l] {
            const pa_context_state_t st = pa_context_get_state(l.context);
            return (st == PA_CONTEXT_READY && !l.infoPending) || !PA_CONTEXT_IS_GOOD(st);
        },
        budgetUs);
    if (ContextUp() || ContextComing())
        return ContextUp() ? Answer::Up : Answer::Coming;
    if (reason)
        *reason = ContextError();
    return Answer::None;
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
    size_t prebufBytes = 0;
    bool open = false;
    AudioSource* source = nullptr;
    std::atomic<bool> lost{false};   // the server went away or the stream failed: never plays again

    pa_stream* stream = nullptr;   // only while playing
    bool corked = false;           // the spare, until its first request is written
    bool paused = true;
    bool gathering = true;         // the stream's first request is being gathered, nothing written yet
    std::vector<float> gathered;   // that first request, as far as the source had it
    size_t gatheredFrames = 0;
    size_t queuedFrames = 0;   // handed on since the stream began
    double aheadSeconds = 0;   // Render: until the next frame written is heard
    pa_time_event* retry = nullptr;
    pa_usec_t retryUs = kRetryUs;    // grows while the source has nothing (its end)
    bool ranDry = false;             // the server played all it was given (its clock stops then)
    bool endInBlock = false;         // Render: the block being filled ends the sound,
    size_t endFrames = 0;            // after this many frames
    bool soundEnded = false;         // the sound's last frame is written; silence follows
    size_t tailFrames = 0;           // the silence written after it
    size_t soundFrames = 0;          // the sound's frames handed on since the stream began
    bool started = false;            // the server began to play them,
    pa_usec_t startedAt = 0;         // then
    pa_operation* drain = nullptr;   // a drain under way; cancelled with its stream
    // Whether the server still answers while a stream is wanted: the stream's
    // making, then a question about its timing now and then, must each be
    // answered within kNoAnswerUs.
    pa_time_event* watch = nullptr;
    pa_operation* question = nullptr;   // a timing question not answered yet
    bool awaiting = false;              // the making of the stream or the question,
    pa_usec_t askedAt = 0;              // asked then
    // Whether the server still plays: its read index, as last told, and when
    // it last moved (or the stream last had too little to play).
    int64_t lastRead = -1;
    pa_usec_t movedAt = 0;

    size_t FramesOf(pa_usec_t us) const
    {
        return static_cast<size_t>(us * static_cast<uint64_t>(format.rateHz) / 1000000);
    }
    size_t FramesOfMs(int ms) const { return static_cast<size_t>(format.rateHz) * static_cast<size_t>(ms) / 1000; }
    bool Ready() const { return stream && pa_stream_get_state(stream) == PA_STREAM_READY; }

    // What a stream of this output is made with: the spare is taken only
    // by an output that would have made it the same.
    struct Making {
        pa_sample_spec spec;
        pa_channel_map map;
        pa_buffer_attr attr;
        pa_stream_flags_t flags;
        std::string Key() const
        {
            return std::to_string(spec.rate) + "/" + std::to_string(spec.channels) + "/" +
                   std::to_string(attr.tlength) + "/" + std::to_string(attr.prebuf) + "/" +
                   std::to_string(attr.minreq) + "/" + std::to_string(flags);
        }
    };
    Making HowToMake() const
    {
        Making m;
        m.spec.format = PA_SAMPLE_FLOAT32NE;
        m.spec.rate = static_cast<uint32_t>(format.rateHz);
        m.spec.channels = static_cast<uint8_t>(format.channels);
        pa_channel_map_init_auto(&m.map, m.spec.channels, PA_CHANNEL_MAP_DEFAULT);
        pa_buffer_attr& attr = m.attr;
        attr.maxlength = static_cast<uint32_t>(-1);
        attr.tlength = static_cast<uint32_t>(FramesOfMs(kQueueMs) * frameBytes);
        attr.prebuf = static_cast<uint32_t>(FramesOfMs(kStartMs) * frameBytes);
        attr.minreq = static_cast<uint32_t>(FramesOfMs(kRequestMs) * frameBytes);
        attr.fragsize = static_cast<uint32_t>(-1);
        if (TheLink().pipeWire) {
            // pipewire-pulse makes minreq of an EARLY_REQUESTS stream the
            // latency of its node, and the graph's quantum follows the
            // smallest asked for; the queue stays as deep. (With
            // ADJUST_LATENCY it takes (tlength - 2 minreq) / 2: a small one
            // left the server asking for half the queue at a time, and the
            // stream ran dry now and then under load on 1.4.)
            const size_t asked = config.pipeWireQuantumFrames ? config.pipeWireQuantumFrames : kPipeWireQuantumFrames;
            const int serverRateHz = TheLink().serverRateHz > 0 ? TheLink().serverRateHz : format.rateHz;
            const size_t quantum =
                std::max<size_t>(asked * static_cast<size_t>(format.rateHz) / static_cast<size_t>(serverRateHz), 1);
            attr.minreq = static_cast<uint32_t>(std::min(quantum, FramesOfMs(kQueueMs) / 4) * frameBytes);
        }
        // ADJUST_LATENCY: the queue counts the sound card's buffer too, so an
        // idle sink's seconds-long buffer does not stand between us and it.
        // No timing asked for by libpulse on PipeWire: it asks on and on, also
        // of the corked spare while the program idles; the stream asks with
        // every request and the watch every half second anyway.
        m.flags = static_cast<pa_stream_flags_t>(
            PA_STREAM_INTERPOLATE_TIMING |
            (TheLink().pipeWire ? PA_STREAM_EARLY_REQUESTS : PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_ADJUST_LATENCY));
        return m;
    }

    // Lock held. Makes the spare stream for the next play on PipeWire, where
    // a corked stream that is already linked starts within a cycle of its
    // uncorking. (On PulseAudio a corked stream starts only after what the
    // sink had mixed ahead, and a new stream starts at once anyway.)
    void MakeSpare()
    {
        Link& l = TheLink();
        if (lost || !open || !l.pipeWire || !ContextUp() || l.spare)
            return;
        Making m = HowToMake();
        pa_stream* st = pa_stream_new(l.context, "Sample", &m.spec, &m.map);
        if (!st)
            return;
        pa_stream_set_state_callback(
            st,
            [](pa_stream* s, void*) {
                Link& link = TheLink();
                if (s == link.spare && !PA_STREAM_IS_GOOD(pa_stream_get_state(s)))
                    DropSpare();
            },
            nullptr);
        if (pa_stream_connect_playback(st, nullptr, &m.attr,
                                       static_cast<pa_stream_flags_t>(m.flags | PA_STREAM_START_CORKED), nullptr,
                                       nullptr) < 0) {
            pa_stream_set_state_callback(st, nullptr, nullptr);
            pa_stream_unref(st);
            return;
        }
        l.spare = st;
        l.spareKey = m.Key();
    }

    // Lock held. The spare stream when it was made as this output would make
    // its own, else null.
    pa_stream* TakeSpare(const Making& m)
    {
        Link& l = TheLink();
        if (!l.spare || l.spareKey != m.Key() || !PA_STREAM_IS_GOOD(pa_stream_get_state(l.spare)))
            return nullptr;
        pa_stream* st = l.spare;
        l.spare = nullptr;
        l.spareKey.clear();
        return st;
    }

    // A new stream: it plays once Fill has handed it its first request, in
    // one write. Where the connection is still coming, it starts when that
    // is up (ConnectionChanged).
    void StartStream()
    {
        EndStream();
        if (lost || paused || !ContextUp())
            return;
        const Making m = HowToMake();
        stream = TakeSpare(m);
        corked = stream != nullptr;
        if (!stream)
            stream = pa_stream_new(TheLink().context, "Sample", &m.spec, &m.map);
        if (!stream) {
            GoLost();
            return;
        }
        pa_stream_set_state_callback(stream, &State::OnState, this);
        pa_stream_set_write_callback(stream, &State::OnWrite, this);
        pa_stream_set_underflow_callback(stream, &State::OnUnderflow, this);
        pa_stream_set_started_callback(stream, &State::OnStarted, this);
        prebufBytes = m.attr.prebuf;
        gathering = true;
        gatheredFrames = 0;
        queuedFrames = 0;
        retryUs = kRetryUs;
        ranDry = false;
        soundEnded = false;
        tailFrames = 0;
        soundFrames = 0;
        started = false;
        lastRead = -1;
        movedAt = pa_rtclock_now();
        if (corked) {
            // Made ahead: its first request is in, or comes with its making.
            awaiting = pa_stream_get_state(stream) != PA_STREAM_READY;
            if (!awaiting)
                Arm(&retry, 0, &State::OnRetry, this);
        } else {
            if (pa_stream_connect_playback(stream, nullptr, &m.attr, m.flags, nullptr, nullptr) < 0) {
                GoLost();
                return;
            }
            awaiting = true;
        }
        askedAt = pa_rtclock_now();
        Arm(&watch, kAskEveryUs, &State::OnWatch, this);
    }

    // Silences at once: the server drops the stream and all it holds.
    void EndStream()
    {
        // Their answers would come after the stream (and maybe this output) is gone.
        for (pa_operation** op : {&drain, &question}) {
            if (*op) {
                pa_operation_cancel(*op);
                pa_operation_unref(*op);
                *op = nullptr;
            }
        }
        awaiting = false;
        Disarm(watch);
        if (stream) {
            pa_stream_set_write_callback(stream, nullptr, nullptr);
            pa_stream_set_underflow_callback(stream, nullptr, nullptr);
            pa_stream_set_started_callback(stream, nullptr, nullptr);
            EndAndRelease(stream);
            stream = nullptr;
        }
        queuedFrames = 0;
        soundEnded = false;
        tailFrames = 0;
        Disarm(retry);
        MakeSpare();
    }

    // Lost for good: no stream again; the device sees Lost() and ends its play.
    void GoLost()
    {
        lost = true;
        EndStream();
    }

    // Fills `frames` at block from the source, or with silence after its end;
    // how many frames are to be handed on.
    size_t Pull(float* block, size_t n)
    {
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
            queuedFrames += ready;
            retryUs = kRetryUs;
            ranDry = false;
            aheadSeconds += static_cast<double>(ready) / format.rateHz;
        } else {
            // The source has no more yet: ask again soon, and less often
            // while it stays so.
            retryUs = std::min<pa_usec_t>(2 * retryUs, kRequestMs * 1000);
        }
        return ready;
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
        const size_t ch = static_cast<size_t>(format.channels);
        if (gathering) {
            // The first request at once, in blocks sent back to back: the
            // sink takes the stream in with one rewind and plays it at once.
            // (Corked until then, or sent as one block much longer than the
            // start threshold, an idle null sink starts it only after much
            // of what it had mixed ahead.)
            if (gatheredFrames == 0)
                gathered.assign(want * ch, 0.0f);
            const size_t target = gathered.size() / ch;
            while (gatheredFrames < target) {
                const size_t n = std::min(chunk, target - gatheredFrames);
                const size_t ready = Pull(gathered.data() + gatheredFrames * ch, n);
                gatheredFrames += ready;
                if (ready < n) {
                    // A source that keeps having nothing for a while has ended
                    // early (or stalls): play what there is.
                    if (!(ready == 0 && retryUs >= kShortSoundUs && gatheredFrames > 0)) {
                        Arm(&retry, retryUs, &State::OnRetry, this);
                        return;
                    }
                    break;
                }
            }
            if (gatheredFrames == 0)
                return;
            for (size_t at = 0; at < gatheredFrames; at += chunk)
                pa_stream_write(stream, gathered.data() + at * ch, std::min(chunk, gatheredFrames - at) * frameBytes,
                                nullptr, 0, PA_SEEK_RELATIVE);
            if (corked) {
                Run(pa_stream_cork(stream, 0, nullptr, nullptr));
                corked = false;
            }
            // Less than the start threshold (the source stalled): play it all the same.
            if (gatheredFrames < FramesOfMs(kStartMs))
                Run(pa_stream_trigger(stream, nullptr, nullptr));
            gathering = false;
            gatheredFrames = 0;
            return;
        }
        while (want > 0) {
            size_t n = std::min(want, chunk);
            void* data = nullptr;
            size_t bytes = n * frameBytes;
            if (pa_stream_begin_write(stream, &data, &bytes) < 0 || !data || bytes < frameBytes)
                break;
            n = std::min(n, bytes / frameBytes);
            const size_t ready = Pull(static_cast<float*>(data), n);
            if (ready > 0)
                pa_stream_write(stream, data, ready * frameBytes, nullptr, 0, PA_SEEK_RELATIVE);
            else
                pa_stream_cancel_write(stream);
            want -= ready;
            if (ready < n) {
                Arm(&retry, retryUs, &State::OnRetry, this);
                return;
            }
        }
    }

    // Lock held, the sound's end written. Frames of the sound not heard yet,
    // by the latest reading of the server's clock (libpulse counts our
    // writes into it; each request of the stream and each asking here
    // orders a new one, and nobody waits for it): what the stream and the
    // sink still hold, less the silence after it.
    size_t UnheardOfSound()
    {
        if (!Ready())
            return 0;
        Run(pa_stream_update_timing_info(stream, nullptr, nullptr));
        size_t unheard = 0;
        const pa_timing_info* t = pa_stream_get_timing_info(stream);
        pa_usec_t playedUs = 0;
        // The played position as libpulse carries it on from the last
        // report: a server that asks for sound seldom (PipeWire, half the
        // queue at a time) reports seldom too.
        if (t && !t->read_index_corrupt && !t->write_index_corrupt && pa_stream_get_time(stream, &playedUs) == 0) {
            const size_t written = static_cast<size_t>(std::max<int64_t>(t->write_index, 0)) / frameBytes;
            const size_t played = FramesOf(playedUs);
            unheard = written > played ? written - played : 0;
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
        // A server that has not said so yet (PipeWire answers "no data"
        // until its first timing update) has heard none of it.
        if (!started)
            return std::max(unheard, soundFrames);
        const pa_usec_t endsAt =
            startedAt + static_cast<pa_usec_t>(soundFrames) * 1000000 / static_cast<pa_usec_t>(format.rateHz);
        const pa_usec_t now = pa_rtclock_now();
        return std::max(unheard, endsAt > now ? FramesOf(endsAt - now) : 0);
    }

    // Lock held, paused, the source halted. Stops the server taking more of
    // the stream and asks it how much it took: all of that is heard (a sink
    // plays out what it has mixed, and PulseAudio takes back by a rewind what
    // it had mixed ahead), none of the rest. How much of the written sound is
    // not heard. The window waits kAnswerWaitUs at most: a server that does
    // not answer by then is taken at its latency as last told.
    //
    // Asked twice, the second time once the first answer is in: pipewire-pulse
    // may answer the first before it has counted the cycle its graph ran as
    // the stream was corked (seen on 1.4: a quantum repeated).
    size_t UnheardAtStop()
    {
        if (gathering || !Ready())
            return gathering ? queuedFrames : 0;
        const size_t written = soundEnded ? soundFrames : queuedFrames;
        Run(pa_stream_cork(stream, 1, nullptr, nullptr));
        const pa_usec_t until = pa_rtclock_now() + kAnswerWaitUs;
        bool answered = false;
        for (int ask = 0; ask < 2 && Ready(); ++ask) {
            answered = false;
            pa_operation* op = pa_stream_update_timing_info(stream, &State::OnCounted, &answered);
            if (!op)
                break;
            pa_stream* asked = stream;
            const pa_usec_t now = pa_rtclock_now();
            WaitFor([&] { return answered || stream != asked; }, until > now ? until - now : 0);
            if (!answered)
                pa_operation_cancel(op);
            pa_operation_unref(op);
            if (!answered)
                break;
        }
        if (!Ready())
            return 0;
        const pa_timing_info* t = pa_stream_get_timing_info(stream);
        if (answered && t && !t->read_index_corrupt) {
            const size_t taken = t->read_index > 0 ? static_cast<size_t>(t->read_index) / frameBytes : 0;
            return written > taken ? written - taken : 0;
        }
        pa_usec_t latency = 0;
        int negative = 0;
        if (pa_stream_get_latency(stream, &latency, &negative) != 0)
            return written;
        return negative ? 0 : std::min(FramesOf(latency), written);
    }

    // Lock held, a timing answer in. A graph that stops (PipeWire's daemon
    // hung while its pulse server still answers) takes nothing more of a
    // stream that holds enough to play: after kNoAnswerUs of that the play
    // is given up, as on a server that does not answer.
    void CheckPlaying()
    {
        const pa_timing_info* t = pa_stream_get_timing_info(stream);
        if (!t || t->read_index_corrupt || t->write_index_corrupt)
            return;
        const pa_usec_t now = pa_rtclock_now();
        const bool enough = t->write_index - t->read_index >= static_cast<int64_t>(prebufBytes);
        if (t->read_index != lastRead || !enough) {
            lastRead = t->read_index;
            movedAt = now;
        } else if (now - movedAt >= kNoAnswerUs) {
            GoLost();
        }
    }

    // The connection came up (start the stream asked for meanwhile) or went.
    void ConnectionChanged(bool up)
    {
        if (!up)
            GoLost();
        else if (!paused && !stream)
            StartStream();
    }

    static void OnRetry(pa_mainloop_api*, pa_time_event*, const timeval*, void* user)
    {
        static_cast<State*>(user)->Fill();
    }
    // The server hangs when what was asked of it last is not answered within
    // kNoAnswerUs: the play is given up (Lost), and the next one makes a new
    // stream, which a server that went on meanwhile answers as before.
    static void OnWatch(pa_mainloop_api*, pa_time_event*, const timeval*, void* user)
    {
        auto* s = static_cast<State*>(user);
        if (!s->stream || s->paused || s->lost)
            return;
        const pa_usec_t now = pa_rtclock_now();
        if (s->awaiting && now - s->askedAt >= kNoAnswerUs) {
            s->GoLost();
            return;
        }
        if (!s->awaiting && s->Ready()) {
            s->question = pa_stream_update_timing_info(s->stream, &State::OnAnswer, s);
            s->awaiting = s->question != nullptr;
            s->askedAt = now;
        }
        Arm(&s->watch, kAskEveryUs, &State::OnWatch, s);
    }
    static void OnAnswer(pa_stream*, int, void* user)
    {
        auto* s = static_cast<State*>(user);
        if (s->question) {
            pa_operation_unref(s->question);
            s->question = nullptr;
        }
        s->awaiting = false;
        if (s->stream && !s->paused && s->Ready())
            s->CheckPlaying();
    }
    static void OnCounted(pa_stream*, int, void* user)
    {
        *static_cast<bool*>(user) = true;
        Signal();
    }
    static void OnWrite(pa_stream*, size_t, void* user) { static_cast<State*>(user)->Fill(); }
    static void OnDrained(pa_stream* st, int, void* user)
    {
        auto* s = static_cast<State*>(user);
        if (s->drain) {
            pa_operation_unref(s->drain);
            s->drain = nullptr;
        }
        if (st == s->stream && s->paused)
            s->EndStream();
    }
    static void OnStarted(pa_stream*, void* user)
    {
        // Only the first start counts: a later one follows a gap.
        auto* s = static_cast<State*>(user);
        if (!s->started) {
            s->started = true;
            s->startedAt = pa_rtclock_now();
        }
    }
    static void OnUnderflow(pa_stream*, void* user)
    {
        auto* s = static_cast<State*>(user);
        s->ranDry = true;
        // After the sound only its trailing silence runs dry, as it should.
        if (!s->soundEnded && !s->paused)
            UnderflowCount().fetch_add(1);
    }
    static void OnState(pa_stream* st, void* user)
    {
        auto* s = static_cast<State*>(user);
        const pa_stream_state_t state = pa_stream_get_state(st);
        if (state == PA_STREAM_READY)
            s->awaiting = false;   // the server made it
        if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED)
            s->GoLost();
        Signal();
    }
};

namespace {

void TellOutputs(bool up)
{
    // A copy: an output may end its stream and so nothing else, but keep it plain.
    const std::vector<PulseAudioOutput::State*> outputs = TheLink().outputs;
    for (PulseAudioOutput::State* s : outputs)
        s->ConnectionChanged(up);
}

}   // namespace

PulseAudioOutput::PulseAudioOutput(const AudioOutputConfig& config) : m_state(new State) { m_state->config = config; }

PulseAudioOutput::~PulseAudioOutput() { Close(); }

uint64_t PulseAudioOutput::Underflows() { return UnderflowCount().load(); }

bool PulseAudioOutput::ServerAnswers() { return Connect(kAnswerWaitUs, nullptr) != Answer::None; }

bool PulseAudioOutput::Open(AudioSource* source, std::string* reason)
{
    State& s = *m_state;
    if (s.open)
        return true;
    if (!source || Connect(kAnswerWaitUs, reason) == Answer::None)
        return false;
    LoopLock lock;
    Link& l = TheLink();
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
    // A connection that went in the meantime tells nobody again.
    s.lost = !ContextUp() && !ContextComing();
    s.open = true;
    l.outputs.push_back(&s);
    s.MakeSpare();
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
    Free(&s.watch);
    std::vector<State*>& outputs = TheLink().outputs;
    outputs.erase(std::remove(outputs.begin(), outputs.end(), &s), outputs.end());
    s.source = nullptr;
    s.open = false;
}

void PulseAudioOutput::SetPaused(bool paused)
{
    State& s = *m_state;
    if (!s.open)
        return;
    LoopLock lock;
    if (paused) {
        // Also after a Drain: what the stream still plays out stops now.
        s.paused = true;
        s.EndStream();
        return;
    }
    if (!s.paused)
        return;   // playing, or waiting for the connection to play
    s.paused = false;
    s.StartStream();
}

size_t PulseAudioOutput::PauseCountingUnheard()
{
    State& s = *m_state;
    if (!s.open)
        return 0;
    LoopLock lock;
    size_t unheard = 0;
    if (!s.paused) {
        s.paused = true;
        Disarm(s.retry);
        unheard = s.UnheardAtStop();
    }
    s.EndStream();
    return unheard;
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
    // Only silence left, or nothing written yet (the drain of a stream that
    // does not play never ends on some servers): nothing to wait for.
    if (!s.Ready() || s.gathering || (s.soundEnded && s.UnheardOfSound() == 0)) {
        s.EndStream();
        return;
    }
    // What the server holds plays out; the stream ends then.
    s.drain = pa_stream_drain(s.stream, &State::OnDrained, &s);
}

void PulseAudioOutput::Flush()
{
    State& s = *m_state;
    if (!s.open)
        return;
    LoopLock lock;
    // A new stream: a flushed one that had run ahead would start the new
    // sound in a sink that mixes ahead, rewinding it for every write.
    if (!s.paused)
        s.StartStream();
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
    if (s.gathering)
        return s.queuedFrames;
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

bool PulseAudioOutput::Lost() const { return m_state->lost.load(); }
