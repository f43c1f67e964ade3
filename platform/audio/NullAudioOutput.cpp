/*
 * Drives an AudioSource from a thread of its own, sharing State with it. The first unpause starts
 * the thread. paused and quit are guarded by lock and signalled through wake. Run hands each block
 * it renders to the tap. When nullSpeed is above 0, it paces the blocks against a deadline.
 * Otherwise it goes as fast as the source fills whole blocks. Close sets quit and joins the thread
 * before it clears source.
 */
#include "platform/audio/NullAudioOutput.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

struct NullAudioOutput::State {
    AudioOutputConfig config;
    AudioFormat format;
    size_t bufferFrames = kNullBufferFrames;
    AudioSource* source = nullptr;

    std::mutex lock;
    std::condition_variable wake;
    bool paused = true;
    bool quit = false;
    std::thread thread;

    void Run();
};

void NullAudioOutput::State::Run()
{
    std::vector<float> block(bufferFrames * static_cast<size_t>(format.channels));
    using Clock = std::chrono::steady_clock;
    // Example: 1024 frames at 48000 Hz is about 21.3 ms, so nullSpeed 2 moves due by about 10.7 ms
    // per block.
    const double blockSeconds = static_cast<double>(bufferFrames) / format.rateHz;
    Clock::time_point due = Clock::now();
    for (;;) {
        {
            std::unique_lock<std::mutex> g(lock);
            if (paused) {
                wake.wait(g, [this] { return quit || !paused; });
                // A device starts pulling at once when unpaused.
                due = Clock::now();
            }
            if (quit)
                return;
            if (config.nullSpeed > 0) {
                // A pause or quit ends the timed wait early; after a pause, the loop goes back to
                // wait for the unpause.
                wake.wait_until(g, due, [this] { return quit || paused; });
                if (quit)
                    return;
                if (paused)
                    continue;
            }
        }
        const size_t ready = source->Render(block.data(), bufferFrames);
        // When clocked, the whole block goes to the tap whatever Render returned, so the pace
        // holds.
        if (config.nullSpeed <= 0 && ready < bufferFrames) {
            // Not bound to a clock: wait for the sound instead of a gap.
            if (config.tap && ready > 0)
                config.tap(block.data(), ready, format.channels);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            continue;
        }
        if (config.tap)
            config.tap(block.data(), bufferFrames, format.channels);
        // due is advanced rather than reset to now, so a late wake-up shortens the next wait
        // instead of shifting the pace.
        if (config.nullSpeed > 0)
            due += std::chrono::duration_cast<Clock::duration>(
                std::chrono::duration<double>(blockSeconds / config.nullSpeed));
    }
}

NullAudioOutput::NullAudioOutput(const AudioOutputConfig& config) : m_state(new State)
{
    m_state->config = config;
    m_state->format.rateHz = config.rateHz > 0 ? config.rateHz : kNullDefaultRateHz;
    m_state->format.channels = config.channels > 0 ? config.channels : 2;
    if (config.bufferFrames > 0)
        m_state->bufferFrames = config.bufferFrames;
}

NullAudioOutput::~NullAudioOutput() { Close(); }

bool NullAudioOutput::Open(AudioSource* source, std::string* reason)
{
    if (!source) {
        if (reason)
            *reason = "no source to play";
        return false;
    }
    // The thread starts with the first unpause: an output that is opened
    // and closed without playing costs nothing more.
    m_state->source = source;
    // The thread's flags are reset, but it is not started here.
    m_state->paused = true;
    m_state->quit = false;
    return true;
}

void NullAudioOutput::Close()
{
    if (m_state->thread.joinable()) {
        {
            std::lock_guard<std::mutex> g(m_state->lock);
            // quit is set under the lock, so the wait's predicate cannot miss it between its check
            // and its sleep.
            m_state->quit = true;
        }
        m_state->wake.notify_all();
        m_state->thread.join();
    }
    // source is cleared only after the join, so Run never sees it null.
    m_state->source = nullptr;
}

void NullAudioOutput::SetPaused(bool paused)
{
    {
        std::lock_guard<std::mutex> g(m_state->lock);
        m_state->paused = paused;
    }
    // Later unpauses only wake the running thread. After a Close has joined it, the next unpause
    // starts a new one.
    if (!paused && m_state->source && !m_state->thread.joinable())
        m_state->thread = std::thread([s = m_state.get()] { s->Run(); });
    m_state->wake.notify_all();
}

double NullAudioOutput::SecondsToPlay(size_t frames) const
{
    // The tap is the listener: a block has been heard when it is handed on,
    // and its frames go by at the output's speed.
    if (m_state->config.nullSpeed <= 0)
        return 0.0;
    // Example: 4800 frames at 48000 Hz with nullSpeed 2 gives 0.05 s.
    return static_cast<double>(frames) / m_state->format.rateHz / m_state->config.nullSpeed;
}

AudioFormat NullAudioOutput::Format() const { return m_state->format; }

size_t NullAudioOutput::BufferFrames() const { return m_state->bufferFrames; }
