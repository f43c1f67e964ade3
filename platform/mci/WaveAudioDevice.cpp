#include "platform/mci/WaveAudioDevice.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/audio/ChannelMixer.h"
#include "platform/audio/RateConverter.h"
#include "platform/mci/WaveFileDecoder.h"
#include "platform/winapi/PostedQueue.h"

namespace {

using Clock = std::chrono::steady_clock;

// Frames decoded per read: small enough that a jump is heard soon, large
// enough that reading costs few calls.
constexpr size_t kDecodeFrames = 1024;
// How far the reader keeps ahead of the output: rides out a slow read of
// this long without a gap.
constexpr int kReadAheadMs = 500;
// Close waits this long for an idle reader to end before leaving it to end
// by itself (it may be stuck in a read of a slow medium).
constexpr int kReaderExitWaitMs = 3;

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

} // namespace

struct WaveAudioDevice::State {
    DWORD id = 0;
    mutable std::mutex lock;
    std::condition_variable wake;     // the reader waits here for work
    std::condition_variable exited;   // Close waits here for the reader

    // Fixed at Open.
    int fileRateHz = 0;
    int fileChannels = 0;
    std::vector<Speaker> layout;
    AudioFormat format;
    AudioOutput* output = nullptr;     // for SecondsToPlay, from Render only

    // The reader's own once it runs.
    std::unique_ptr<WaveFileDecoder> decoder;

    // Under lock from here on.
    int64_t fileFrames = 0;           // may shrink when the file proves shorter
    std::vector<float> ring;          // ringFrames * output channels
    size_t ringFrames = 0;
    size_t ringHead = 0;              // first frame to hand on
    size_t ringCount = 0;
    uint64_t run = 0;                 // counts jumps; the reader drops blocks of older runs
    bool seekPending = false;
    int64_t seekTo = 0;
    bool readerEnd = false;           // this run's last frame is in the ring
    bool readFailed = false;
    bool quit = false;
    bool readerRunning = false;

    Mode mode = Mode::Stopped;
    bool playing = false;             // Render takes sound from the ring
    int64_t startFrame = 0;           // file frame where the current run began
    int64_t handedOut = 0;            // output frames of sound handed on since then
    bool ending = false;              // all handed on; it is heard by endsAt
    Clock::time_point endsAt;
    HWND notifyWindow = nullptr;

    // File frame reached by what has been handed to the output.
    int64_t PositionFrames() const
    {
        if (!playing)
            return std::min(startFrame, fileFrames);
        int64_t done = static_cast<int64_t>(static_cast<double>(handedOut) * fileRateHz / format.rateHz + 0.5);
        return std::min(startFrame + done, fileFrames);
    }

    // A new run from `frame`: what the ring holds is of the old one.
    void Jump(int64_t frame)
    {
        ++run;
        seekPending = true;
        seekTo = frame;
        ringHead = ringCount = 0;
        readerEnd = readFailed = ending = false;
        startFrame = frame;
        handedOut = 0;
    }

    size_t Push(const float* frames, size_t count)
    {
        const size_t ch = static_cast<size_t>(format.channels);
        const size_t n = std::min(count, ringFrames - ringCount);
        size_t tail = (ringHead + ringCount) % ringFrames;
        for (size_t done = 0; done < n;) {
            const size_t part = std::min(n - done, ringFrames - tail);
            std::memcpy(ring.data() + tail * ch, frames + done * ch, part * ch * sizeof(float));
            done += part;
            tail = (tail + part) % ringFrames;
        }
        ringCount += n;
        return n;
    }

    size_t Take(float* out, size_t count)
    {
        const size_t ch = static_cast<size_t>(format.channels);
        const size_t n = std::min(count, ringCount);
        for (size_t done = 0; done < n;) {
            const size_t part = std::min(n - done, ringFrames - ringHead);
            std::memcpy(out + done * ch, ring.data() + ringHead * ch, part * ch * sizeof(float));
            done += part;
            ringHead = (ringHead + part) % ringFrames;
        }
        ringCount -= n;
        return n;
    }

    // The run's sound has been heard: stop and tell.
    void Finish()
    {
        startFrame = readFailed ? PositionFrames() : fileFrames;
        handedOut = 0;
        playing = false;
        ending = false;
        mode = readFailed ? Mode::NotReady : Mode::Stopped;
        if (notifyWindow)
            PostMessageA(notifyWindow, MM_MCINOTIFY, readFailed ? MCI_NOTIFY_FAILURE : MCI_NOTIFY_SUCCESSFUL,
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
    const size_t outCh = static_cast<size_t>(s->format.channels);
    ChannelMixer mixer(s->layout, s->format.channels);
    RateConverter converter(s->format.channels, s->fileRateHz, s->format.rateHz);
    std::vector<float> decoded(kDecodeFrames * static_cast<size_t>(s->fileChannels));
    std::vector<float> mixed(kDecodeFrames * outCh);
    std::vector<float> pending;       // converted frames not yet in the ring
    size_t pendingAt = 0;             // frames of pending already pushed
    uint64_t run = 0;
    bool reading = false;             // the run has more of the file to read
    bool failed = false;

    std::unique_lock<std::mutex> g(s->lock);
    s->readerRunning = true;
    for (;;) {
        if (s->quit)
            break;
        if (s->seekPending) {
            run = s->run;
            const int64_t to = s->seekTo;
            s->seekPending = false;
            g.unlock();
            const bool ok = s->decoder->Seek(to);
            converter.Clear();
            pending.clear();
            pendingAt = 0;
            g.lock();
            reading = ok;
            failed = !ok;
            continue;
        }
        const bool current = run == s->run && !s->readerEnd;
        const size_t pendingFrames = pending.size() / outCh - pendingAt;
        if (current && pendingFrames > 0 && s->ringCount < s->ringFrames) {
            pendingAt += s->Push(pending.data() + pendingAt * outCh, pendingFrames);
            continue;
        }
        if (current && pendingFrames == 0 && reading) {
            pending.clear();
            pendingAt = 0;
            g.unlock();
            size_t got = 0;
            const WaveFileDecoder::ReadResult r = s->decoder->Read(decoded.data(), kDecodeFrames, &got);
            if (got > 0) {
                mixer.Mix(decoded.data(), got, mixed.data());
                converter.Process(mixed.data(), got, &pending);
            }
            if (r != WaveFileDecoder::ReadResult::Data) {
                converter.Flush(&pending);
                reading = false;
                failed = r == WaveFileDecoder::ReadResult::Failed;
            }
            const int64_t frames = s->decoder->Frames();
            g.lock();
            s->fileFrames = frames;
            continue;
        }
        if (current && pendingFrames == 0 && !reading) {
            s->readerEnd = true;
            s->readFailed = failed;
            continue;
        }
        if (s->ending && s->playing) {
            if (Clock::now() >= s->endsAt) {
                s->Finish();
                continue;
            }
            s->wake.wait_until(g, s->endsAt);
            continue;
        }
        s->wake.wait(g);
    }
    s->readerRunning = false;
    s->exited.notify_all();
}

WaveAudioDevice::WaveAudioDevice(DWORD deviceId) : m_id(deviceId), m_state(std::make_shared<State>())
{
    m_state->id = deviceId;
}

WaveAudioDevice::~WaveAudioDevice()
{
    Close();
}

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
    }

    m_output = CreateAudioOutput();
    std::string reason;
    if (!m_output->Open(this, &reason)) {
        m_output.reset();
        return MCIERR_DEVICE_NOT_INSTALLED;
    }
    const AudioFormat format = m_output->Format();
    if (format.rateHz <= 0 || format.channels <= 0) {
        Close();
        return MCIERR_DEVICE_NOT_INSTALLED;
    }

    std::lock_guard<std::mutex> g(s.lock);
    s.fileRateHz = s.decoder->RateHz();
    s.fileChannels = s.decoder->Channels();
    s.layout = s.decoder->Layout();
    s.fileFrames = s.decoder->Frames();
    s.format = format;
    s.output = m_output.get();
    s.mode = Mode::Stopped;
    return 0;
}

MCIERROR WaveAudioDevice::Play(bool hasFrom, uint64_t fromMs, HWND notifyWindow)
{
    State& s = *m_state;
    {
        std::lock_guard<std::mutex> g(s.lock);
        if (!m_output)
            return MCIERR_DEVICE_NOT_READY;
        if (hasFrom && fromMs > static_cast<uint64_t>(s.fileFrames) * 1000 / static_cast<uint64_t>(s.fileRateHz))
            return MCIERR_OUTOFRANGE;
        if (s.ring.empty()) {
            s.ringFrames = std::max<size_t>(static_cast<size_t>(s.format.rateHz) * kReadAheadMs / 1000,
                                            4 * std::max<size_t>(m_output->BufferFrames(), kDecodeFrames));
            s.ring.assign(s.ringFrames * static_cast<size_t>(s.format.channels), 0.0f);
        }
        // Going on while playing only takes the new window: no jump, and the
        // earlier play's notice is withdrawn.
        if (hasFrom || !s.playing) {
            s.Jump(hasFrom ? static_cast<int64_t>(fromMs * static_cast<uint64_t>(s.fileRateHz) / 1000) : s.PositionFrames());
            s.playing = true;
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
        if (!m_output)
            return MCIERR_DEVICE_NOT_READY;
        if (s.playing) {
            s.startFrame = s.PositionFrames();
            s.handedOut = 0;
        }
        s.playing = false;
        s.ending = false;
        s.notifyWindow = nullptr;
        if (s.mode != Mode::NotReady)
            s.mode = pause ? Mode::Paused : Mode::Stopped;
    }
    m_output->SetPaused(true);
    return 0;
}

void WaveAudioDevice::Close()
{
    if (m_output) {
        m_output->Close();
        m_output.reset();
    }
    State& s = *m_state;
    std::unique_lock<std::mutex> g(s.lock);
    s.output = nullptr;
    s.playing = false;
    s.notifyWindow = nullptr;
    s.quit = true;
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
    const size_t channels = static_cast<size_t>(s.format.channels);
    size_t done = 0;
    size_t ready = frames;
    bool refill = false;
    {
        std::lock_guard<std::mutex> g(s.lock);
        if (s.playing && !s.ending) {
            done = s.Take(out, frames);
            s.handedOut += static_cast<int64_t>(done);
            refill = !s.readerEnd && s.ringCount < s.ringFrames / 2;
            if (s.readerEnd && s.ringCount == 0) {
                // The last frame is handed on; the reader tells once it is heard.
                s.ending = true;
                const double seconds = s.output ? s.output->SecondsToPlay(done) : 0.0;
                s.endsAt = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
                refill = true;
            } else if (done < frames) {
                ready = done;   // the reader is behind
                refill = true;
            }
        }
    }
    if (done < frames)
        std::memset(out + done * channels, 0, (frames - done) * channels * sizeof(float));
    if (refill)
        s.wake.notify_one();
    return ready;
}
