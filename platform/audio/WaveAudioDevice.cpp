#include "platform/audio/WaveAudioDevice.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <initializer_list>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/audio/ChannelMixer.h"
#include "platform/audio/FrameRing.h"
#include "platform/audio/RateConverter.h"
#include "platform/audio/WaveFileDecoder.h"

namespace {

using Clock = std::chrono::steady_clock;

// Frames decoded per read: small enough that a jump is heard soon, large
// enough that reading costs few calls.
constexpr size_t kDecodeFrames = 1024;
// The highest rate sound hardware plays. A header claiming more (a damaged
// file) would need a rate filter too wide to build or to run in real time.
constexpr int kMaxFileRateHz = 768000;
// Below this a header is damaged: the converter would make tens of
// thousands of output frames of each one (found by fuzzing: 1 Hz).
constexpr int kMinFileRateHz = 1000;
// How far the reader keeps ahead of the output: rides out a slow read of
// this long without a gap.
constexpr int kReadAheadMs = 500;
// Close waits this long for an idle reader to end before leaving it to end
// by itself (it may be stuck in a read of a slow medium).
constexpr int kReaderExitWaitMs = 3;
// While playing, the reader looks for work at least this often.
constexpr int kReaderPollMs = 10;
// How long the end of a sound may wait for an output that says it still
// holds sound (see State::SoundHeard): an idle sink of a sound server may
// hold 2 s of its own besides our queue.
constexpr int kEndRecheckMs = 3000;

std::mutex& FactoryLock()
{
    static std::mutex lock;
    return lock;
}

WaveAudioDevice::DecoderFactory& Factory()
{
    static WaveAudioDevice::DecoderFactory factory;
    return factory;
}

std::unique_ptr<WaveFileDecoder> MakeDecoder()
{
    std::lock_guard<std::mutex> g(FactoryLock());
    return Factory() ? Factory()() : std::make_unique<WaveFileDecoder>();
}

// A run tag and a ring position (or frame count) in one word, so that Render
// reads both at once without a lock.
constexpr int kPosBits = 48;
constexpr uint64_t kPosMask = (uint64_t{1} << kPosBits) - 1;
constexpr uint64_t Pack(uint64_t tag, uint64_t pos) { return (tag & 0xFFFF) << kPosBits | (pos & kPosMask); }
constexpr uint64_t RunOf(uint64_t packed) { return packed >> kPosBits; }
constexpr uint64_t PosOf(uint64_t packed) { return packed & kPosMask; }

int64_t NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// A run: the sound of one play from where it began (a Play, or a jump)
// until it halts. The UI thread begins one under the lock; the reader and
// Render know it by its tag alone, and what they record of it carries the
// tag, so that each can tell without a lock whether a record is already the
// current run's.
struct Run {
    // Set under the lock (Begin), read by all: the low 16 bits of a count,
    // never 0.
    std::atomic<uint64_t> tag{0};
    // Under lock. File frame where the run's sound begins; once the play
    // halts, where it stopped (a continue begins the next run there).
    int64_t startFrame = 0;

    // The reader's, Pack(tag, ring position): where the run's sound begins
    // in the ring, and where it ends once the file is read to its end.
    std::atomic<uint64_t> begins{0};
    std::atomic<uint64_t> ends{0};
    // Under lock, the reader's: when the sound was all in the ring, and the
    // estimate of its end once the output was asked again (0: not yet).
    int64_t allReadAtNs = 0;
    int64_t recheckedEndNs = 0;

    // Render's, Pack(tag, output frames of sound handed on).
    std::atomic<uint64_t> handed{0};
    // Render's: the last frame was handed on at lastHandedAtNs, and the
    // output said then it would take delayNs to be heard. `ended` is
    // Pack(tag, 0) once these two are written.
    std::atomic<int64_t> lastHandedAtNs{0};
    std::atomic<int64_t> delayNs{0};
    std::atomic<uint64_t> ended{0};

    // Under lock (the UI thread), Render halted. A new run from file frame
    // `frame`. The records of the runs before go: the tag comes round again
    // after 65535 runs, and a record of a run that ended that long ago would
    // pass for the new one's (ended before it began).
    void Begin(int64_t frame)
    {
        tag.store(tag.load() % 0xFFFF + 1);
        startFrame = frame;
        for (std::atomic<uint64_t>* record : {&begins, &ends, &handed, &ended})
            record->store(0);
    }
    // Whether a record is this run's.
    bool Mine(const std::atomic<uint64_t>& record) const
    {
        return RunOf(record.load(std::memory_order_acquire)) == tag.load();
    }
    // Under lock (the reader): the sound ends at ring position `at`.
    void AllRead(uint64_t at, int64_t now)
    {
        allReadAtNs = now;
        recheckedEndNs = 0;
        ends.store(Pack(tag.load(), at), std::memory_order_release);
    }
    // Render: the run's last frame is handed on now, to be heard in `seconds`.
    void LastHandedOn(int64_t now, double seconds)
    {
        lastHandedAtNs.store(now, std::memory_order_relaxed);
        delayNs.store(static_cast<int64_t>(seconds * 1e9), std::memory_order_relaxed);
        ended.store(Pack(tag.load(), 0), std::memory_order_release);
    }
};

}   // namespace

struct WaveAudioDevice::State {
    DWORD id = 0;
    AudioHost host{};
    mutable std::mutex lock;          // the UI thread and the reader; never Render
    std::condition_variable wake;     // the reader waits here for work
    std::condition_variable exited;   // Close waits here for the reader

    // Fixed at Open.
    int fileRateHz = 0;
    int fileChannels = 0;
    std::vector<Speaker> layout;
    // Under lock. The output's, set when a play makes one (a later output
    // may differ: a server that restarted, or SDL in its place).
    AudioFormat format;
    uint64_t formatGen = 0;

    // The reader's own once it runs.
    std::unique_ptr<WaveFileDecoder> decoder;

    // The ring: the reader writes, Render reads, neither waits for the other
    // (a reader preempted in the middle must not stall the output's thread).
    // Positions count frames since the device was opened.
    FrameRing ring;   // sized at the first play
    Run run;          // the play there is, or was last

    // Set by the UI thread (and Finish), read by Render.
    std::atomic<bool> playing{false};
    std::atomic<int> rendering{0};               // Render is between its check of playing and its return
    std::atomic<AudioOutput*> output{nullptr};   // set at Open, cleared before the output closes

    // Under lock.
    int64_t fileFrames = 0;   // may shrink when the file proves shorter
    bool seekPending = false;
    int64_t seekTo = 0;
    bool quit = false;
    bool readerRunning = false;
    Mode mode = Mode::Stopped;
    HWND notifyWindow = nullptr;

    // Under lock. File frame reached by what Render handed on in this run,
    // less the output frames not yet heard.
    int64_t HandedFrames(size_t unheard = 0) const
    {
        const uint64_t h = run.handed.load();
        if (RunOf(h) != run.tag.load())
            return std::min(run.startFrame, fileFrames);
        const uint64_t out = PosOf(h) > unheard ? PosOf(h) - unheard : 0;
        int64_t done = static_cast<int64_t>(static_cast<double>(out) * fileRateHz / format.rateHz + 0.5);
        return std::min(run.startFrame + done, fileFrames);
    }
    // Under lock. Where the listener is: what was handed on less what the
    // output still holds (a deep server queue holds a good part of a second).
    int64_t PositionFrames() const
    {
        if (!playing.load())
            return std::min(run.startFrame, fileFrames);
        AudioOutput* out = output.load();
        return HandedFrames(out ? out->UnplayedFrames() : 0);
    }

    // Under lock. Stops Render from handing on more; once this returns, the
    // count of what it handed on is final.
    void Halt()
    {
        playing.store(false);
        while (rendering.load())
            std::this_thread::yield();
    }

    // Under lock, halted. A new run from `frame`; the ring's older sound is dropped.
    void Jump(int64_t frame)
    {
        run.Begin(frame);
        seekPending = true;
        seekTo = frame;
    }

    // How a play ends by itself.
    enum class Ending {
        Heard,        // its last frame has left the output
        FileFailed,   // the file could not be read on
        OutputLost,   // the output can no longer play (the next play makes a new one)
    };

    // Under lock (the reader), the run read to its end. Whether its last
    // frame has been heard by `now`; if not, *askAgainAt is when to ask again
    // (0: when Render has handed that frame on).
    //
    // The one place that decides when a play's sound has ended. Render
    // notes when it handed the last frame on and how long the output said
    // that frame would take to leave it (what the system still holds, plus
    // the block): that is the first estimate. When it has passed, the output
    // is asked how much of the sound it still holds unheard, and the end
    // moves out by that, as often as it says so: a sound card whose buffer
    // grew since (another program came or went) holds more than it said,
    // and a sound server's idle sink may take a stream in faster than it
    // plays it (the output's own count allows for that). Asking gives up
    // kEndRecheckMs after the ring's length past the moment the sound was
    // all in the ring (about when a running output has taken its last
    // frame), so that an output that stalls or keeps saying it holds sound
    // cannot hold the notice back for ever. Ending then cuts nothing even
    // if the estimate was short: Finish drains the output, which lets what
    // it holds play out.
    bool SoundHeard(int64_t now, int64_t* askAgainAt)
    {
        *askAgainAt = 0;
        if (!run.Mine(run.ended))
            return false;
        int64_t due = run.recheckedEndNs;
        if (due == 0)
            due = run.lastHandedAtNs.load(std::memory_order_relaxed) + run.delayNs.load(std::memory_order_relaxed);
        if (now < due) {
            *askAgainAt = due;
            return false;
        }
        const int64_t giveUpAt = run.allReadAtNs + (kReadAheadMs + kEndRecheckMs) * 1000000LL;
        AudioOutput* const out = output.load();
        const size_t unheard = out && now < giveUpAt ? out->UnplayedFrames() : 0;
        if (unheard == 0)
            return true;
        run.recheckedEndNs = now + static_cast<int64_t>(1e9 * static_cast<double>(unheard) / format.rateHz);
        *askAgainAt = run.recheckedEndNs;
        return false;
    }

    // Under lock (the reader). Stops, lets the output rest (no stream runs
    // while nothing plays) and tells. Only a play that was heard to its end
    // is told as a success.
    void Finish(Ending ending)
    {
        Halt();
        AudioOutput* out = output.load();
        if (out && ending != Ending::OutputLost)
            out->Drain();
        run.startFrame = ending == Ending::Heard ? fileFrames : HandedFrames();
        mode = ending == Ending::FileFailed ? Mode::NotReady : Mode::Stopped;
        if (notifyWindow)
            host.postNotice(notifyWindow, ending == Ending::Heard ? MCI_NOTIFY_SUCCESSFUL : MCI_NOTIFY_FAILURE,
                            static_cast<LPARAM>(id));
        notifyWindow = nullptr;
    }

    static void Reader(std::shared_ptr<State> s);
};

// The reader thread: seeks, decodes, mixes and resamples into the ring, and
// posts the end notice when the last frame has been heard. Owns the decoder
// and does every file access with the lock released.
void WaveAudioDevice::State::Reader(std::shared_ptr<State> s)
{
    // Built for the output's format, anew when a play brings another output.
    size_t outCh = 0;
    uint64_t builtGen = 0;
    std::unique_ptr<ChannelMixer> mixer;
    std::unique_ptr<RateConverter> converter;
    std::vector<float> decoded(kDecodeFrames * static_cast<size_t>(s->fileChannels));
    std::vector<float> mixed;
    std::vector<float> pending;   // converted frames not yet in the ring
    size_t pendingAt = 0;         // frames of pending already pushed
    bool reading = false;         // it has more of the run's file to read
    bool failed = false;
    Run& run = s->run;

    std::unique_lock<std::mutex> g(s->lock);
    s->readerRunning = true;
    for (;;) {
        if (s->quit)
            break;
        if (s->seekPending) {
            const int64_t to = s->seekTo;
            s->seekPending = false;
            const uint64_t gen = s->formatGen;
            const AudioFormat format = s->format;
            g.unlock();
            if (!converter || gen != builtGen) {
                outCh = static_cast<size_t>(format.channels);
                mixer = std::make_unique<ChannelMixer>(s->layout, format.channels);
                converter = std::make_unique<RateConverter>(format.channels, s->fileRateHz, format.rateHz);
                mixed.assign(kDecodeFrames * outCh, 0.0f);
                builtGen = gen;
            }
            const bool ok = s->decoder->Seek(to);
            converter->Clear();
            pending.clear();
            pendingAt = 0;
            g.lock();
            if (s->seekPending)
                continue;   // another jump meanwhile
            reading = ok;
            failed = !ok;
            run.begins.store(Pack(run.tag.load(), s->ring.WritePosition()), std::memory_order_release);
            continue;
        }
        // The reader has begun the current run and not read it all yet.
        const bool current = converter && run.tag.load() != 0 && run.Mine(run.begins) && !run.Mine(run.ends);
        const uint64_t runStart = PosOf(run.begins.load(std::memory_order_relaxed));
        const size_t pendingFrames = outCh ? pending.size() / outCh - pendingAt : 0;
        // What sits in the ring before runStart is an older run's, which
        // Render no longer reads (a jump halts it first): that room is free
        // at once, before Render has even seen the new run.
        if (current && pendingFrames > 0 && s->ring.Room(runStart) > 0) {
            pendingAt += s->ring.Write(pending.data() + pendingAt * outCh, pendingFrames, runStart);
            continue;
        }
        if (current && pendingFrames == 0 && reading) {
            pending.clear();
            pendingAt = 0;
            g.unlock();
            size_t got = 0;
            const WaveFileDecoder::ReadResult r = s->decoder->Read(decoded.data(), kDecodeFrames, &got);
            if (got > 0) {
                mixer->Mix(decoded.data(), got, mixed.data());
                converter->Process(mixed.data(), got, &pending);
            }
            if (r != WaveFileDecoder::ReadResult::Data) {
                converter->Flush(&pending);
                reading = false;
                failed = r == WaveFileDecoder::ReadResult::Failed;
            }
            const int64_t frames = s->decoder->Frames();
            g.lock();
            s->fileFrames = frames;
            continue;
        }
        if (current && pendingFrames == 0 && !reading) {
            run.AllRead(s->ring.WritePosition(), NowNs());
            continue;
        }
        const bool playing = s->playing.load();
        AudioOutput* const out = s->output.load();
        if (playing && out && out->Lost()) {
            s->Finish(Ending::OutputLost);
            continue;
        }
        if (playing && run.Mine(run.ends)) {
            int64_t askAgainAt = 0;
            if (s->SoundHeard(NowNs(), &askAgainAt)) {
                s->Finish(failed ? Ending::FileFailed : Ending::Heard);
                continue;
            }
            if (askAgainAt != 0) {
                // Looking again soon all the same: an output lost meanwhile
                // (a server that hung with the end still to come) ends the
                // play now, not once the end was due.
                const int64_t soon = NowNs() + kReaderPollMs * 1000000LL;
                s->wake.wait_until(g, Clock::time_point(std::chrono::nanoseconds(std::min(askAgainAt, soon))));
                continue;
            }
        }
        // Render wakes us without the lock, so a wake can slip by between
        // the checks above and this wait: while playing, look again soon.
        if (playing)
            s->wake.wait_for(g, std::chrono::milliseconds(kReaderPollMs));
        else
            s->wake.wait(g);
    }
    s->readerRunning = false;
    s->exited.notify_all();
}

WaveAudioDevice::WaveAudioDevice(DWORD deviceId, const AudioHost& host)
    : m_id(deviceId), m_state(std::make_shared<State>())
{
    m_state->id = deviceId;
    m_state->host = host;
}

WaveAudioDevice::~WaveAudioDevice() { Close(); }

void WaveAudioDevice::SetDecoderFactory(DecoderFactory factory)
{
    std::lock_guard<std::mutex> g(FactoryLock());
    Factory() = std::move(factory);
}

MCIERROR WaveAudioDevice::Open(const std::string& posixPath, std::string* why)
{
    State& s = *m_state;
    s.decoder = MakeDecoder();
    switch (s.decoder->Open(posixPath, why)) {
    case WaveFileDecoder::OpenResult::Ok: break;
    case WaveFileDecoder::OpenResult::NotFound: return MCIERR_FILE_NOT_FOUND;
    case WaveFileDecoder::OpenResult::NotReadable: return MCIERR_FILE_READ;
    case WaveFileDecoder::OpenResult::NotPlayable: return MCIERR_INVALID_FILE;
    case WaveFileDecoder::OpenResult::UnknownEncoding: return MCIERR_WAVE_OUTPUTSUNSUITABLE;
    }
    if (s.decoder->RateHz() > kMaxFileRateHz || s.decoder->RateHz() < kMinFileRateHz)
        return MCIERR_WAVE_OUTPUTSUNSUITABLE;

    // The output is found by the first play: a sample that is selected and
    // left unplayed costs the sound server nothing.
    std::lock_guard<std::mutex> g(s.lock);
    s.fileRateHz = s.decoder->RateHz();
    s.fileChannels = s.decoder->Channels();
    s.layout = s.decoder->Layout();
    s.fileFrames = s.decoder->Frames();
    s.mode = Mode::Stopped;
    return 0;
}

MCIERROR WaveAudioDevice::FindOutput(std::string* why)
{
    State& s = *m_state;
    if (m_output) {
        {
            // The reader and Render let go of the old output first.
            std::lock_guard<std::mutex> g(s.lock);
            s.output.store(nullptr);
            s.Halt();
        }
        m_output->Close();
        m_output.reset();
    }
    std::unique_ptr<AudioOutput> output = CreateAudioOutput();
    std::string reason;
    if (!output->Open(this, &reason)) {
        if (why)
            *why = reason;
        return MCIERR_DEVICE_NOT_INSTALLED;
    }
    const AudioFormat format = output->Format();
    if (format.rateHz <= 0 || format.channels <= 0) {
        output->Close();
        return MCIERR_DEVICE_NOT_INSTALLED;
    }
    std::lock_guard<std::mutex> g(s.lock);
    if (format.channels != s.format.channels)
        s.ring.Reset(0, format.channels);   // made anew by the play
    s.format = format;
    ++s.formatGen;
    s.output.store(output.get());
    m_output = std::move(output);
    return 0;
}

MCIERROR WaveAudioDevice::Play(bool hasFrom, uint64_t fromMs, HWND notifyWindow, std::string* why)
{
    State& s = *m_state;
    {
        std::lock_guard<std::mutex> g(s.lock);
        if (s.fileRateHz <= 0)
            return MCIERR_DEVICE_NOT_READY;
        if (hasFrom && fromMs > static_cast<uint64_t>(s.fileFrames) * 1000 / static_cast<uint64_t>(s.fileRateHz))
            return MCIERR_OUTOFRANGE;
    }
    // The first play finds the output; a play after the output was lost
    // (its sound server restarted) finds a new one, so it is heard again.
    if (!m_output || m_output->Lost()) {
        const MCIERROR err = FindOutput(why);
        if (err)
            return err;
    }
    {
        std::lock_guard<std::mutex> g(s.lock);
        if (s.ring.CapacityFrames() == 0)
            s.ring.Reset(std::max<size_t>(static_cast<size_t>(s.format.rateHz) * kReadAheadMs / 1000,
                                          4 * std::max<size_t>(m_output->BufferFrames(), kDecodeFrames)),
                         s.format.channels);
        // An earlier play's notice still queued would be taken for this
        // play's end. The reader posts under this lock, so what is queued now
        // is all earlier, and this play's own notice cannot come yet.
        if (s.host.withdrawNotices)
            s.host.withdrawNotices(static_cast<LPARAM>(s.id));
        // Going on while playing only takes the new window: no jump.
        if (hasFrom || !s.playing.load()) {
            const int64_t from = hasFrom ? static_cast<int64_t>(fromMs * static_cast<uint64_t>(s.fileRateHz) / 1000)
                                         : s.PositionFrames();
            s.Halt();
            // The old run's sound still queued in the output must not delay the new one.
            m_output->Flush();
            s.Jump(from);
            s.playing.store(true);
        }
        s.mode = Mode::Playing;
        s.notifyWindow = notifyWindow;
        if (!s.readerRunning && !s.quit) {
            s.readerRunning = true;
            std::thread(&State::Reader, m_state).detach();
        }
    }
    s.wake.notify_one();
    m_output->SetPaused(false);
    return 0;
}

MCIERROR WaveAudioDevice::Stop(bool pause)
{
    State& s = *m_state;
    {
        std::lock_guard<std::mutex> g(s.lock);
        if (s.fileRateHz <= 0)
            return MCIERR_DEVICE_NOT_READY;
        if (s.playing.load()) {
            // Halted first, so that nothing is handed on after the count is
            // read; what the output held unheard is played again on continue.
            s.Halt();
            s.run.startFrame = s.HandedFrames(m_output->PauseCountingUnheard());
        }
        s.notifyWindow = nullptr;
        if (s.mode != Mode::NotReady)
            s.mode = pause ? Mode::Paused : Mode::Stopped;
        // Under the lock, so that a reader finishing meanwhile cannot pause
        // the output after a play that follows. Without an output (nothing
        // played yet) a stop costs nothing.
        if (m_output)
            m_output->SetPaused(true);
    }
    return 0;
}

void WaveAudioDevice::Close()
{
    State& s = *m_state;
    {
        // The reader lets go of the output before it closes.
        std::lock_guard<std::mutex> g(s.lock);
        s.output.store(nullptr);
        s.playing.store(false);
        s.notifyWindow = nullptr;
        s.quit = true;
    }
    if (m_output) {
        m_output->Close();
        m_output.reset();
    }
    std::unique_lock<std::mutex> g(s.lock);
    s.wake.notify_one();
    // An idle reader ends at once and closes the file with it; one stuck in
    // a slow read ends by itself later (it holds the state it needs).
    s.exited.wait_for(g, std::chrono::milliseconds(kReaderExitWaitMs), [&s] { return !s.readerRunning; });
}

WaveAudioDevice::Mode WaveAudioDevice::CurrentMode() const
{
    std::lock_guard<std::mutex> g(m_state->lock);
    return m_state->mode;
}

uint64_t WaveAudioDevice::PositionMs() const
{
    std::lock_guard<std::mutex> g(m_state->lock);
    return static_cast<uint64_t>(m_state->PositionFrames()) * 1000 / static_cast<uint64_t>(m_state->fileRateHz);
}

uint64_t WaveAudioDevice::LengthMs() const
{
    std::lock_guard<std::mutex> g(m_state->lock);
    return static_cast<uint64_t>(m_state->fileFrames) * 1000 / static_cast<uint64_t>(m_state->fileRateHz);
}

size_t WaveAudioDevice::Render(float* out, size_t frames)
{
    State& s = *m_state;
    const size_t ch = static_cast<size_t>(s.format.channels);
    size_t done = 0;
    size_t ready = frames;
    bool wake = false;
    s.rendering.store(1);
    if (!s.playing.load())
        ready = 0;   // halted: nothing of ours to play
    else {
        Run& run = s.run;
        const uint64_t tag = run.tag.load();
        uint64_t handed = run.handed.load(std::memory_order_relaxed);   // Render's own
        const uint64_t begins = run.begins.load(std::memory_order_acquire);
        if (RunOf(handed) != tag && RunOf(begins) == tag) {
            s.ring.SkipTo(PosOf(begins));
            handed = Pack(tag, 0);
            run.handed.store(handed);
        }
        if (RunOf(handed) != tag) {
            ready = 0;   // the reader has not begun the run yet
            wake = true;
        } else if (!run.Mine(run.ended)) {
            // The ring before the marks: sound it shows was marked before it was written.
            size_t n = std::min(frames, s.ring.Available());
            // A run starts with a whole block (unless it is shorter): a
            // first sliver followed by silence would be a gap.
            if (PosOf(handed) == 0 && n < frames && !run.Mine(run.ends))
                n = 0;
            n = s.ring.Read(out, n);
            done = n;
            handed = Pack(tag, PosOf(handed) + n);
            run.handed.store(handed);
            const uint64_t end = run.ends.load(std::memory_order_acquire);
            if (RunOf(end) == tag && PosOf(end) == (s.ring.ReadPosition() & kPosMask)) {
                // The last frame is handed on; the reader tells once it is heard.
                AudioOutput* output = s.output.load();
                if (output)
                    output->EndOfSound(n);
                run.LastHandedOn(NowNs(), output ? output->SecondsToPlay(n) : 0.0);
                wake = true;
            } else if (n < frames) {
                ready = n;   // the reader is behind
                wake = true;
            }
            wake = wake || s.ring.Available() < s.ring.CapacityFrames() / 2;
        } else {
            ready = 0;   // all of the run is handed on: an output that can wait need not fill on
        }
    }
    s.rendering.store(0);
    if (done < frames)
        std::memset(out + done * ch, 0, (frames - done) * ch * sizeof(float));
    if (wake)
        s.wake.notify_one();
    return ready;
}
