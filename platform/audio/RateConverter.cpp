/*
 * Converts interleaved float frames between two sample rates with libsoxr, or copies them
 * unchanged when the rates match. Resamplers live in a process-wide pool keyed by channel count
 * and both rates: the constructor takes a matching one or builds one, and the destructor clears it
 * and gives it back. Process and Flush both go through Drain, which runs soxr until the input is
 * used up and the output space was not filled.
 */
#include "platform/audio/RateConverter.h"

#include <soxr.h>

#include <algorithm>
#include <mutex>
#include <tuple>
#include <vector>

namespace {

// Idle resamplers kept for reuse: enough for the few rates a user's folders
// hold, small enough that a pooled filter's memory (tens of KiB) stays low.
constexpr size_t kPoolSize = 4;

struct Pooled {
    int channels, inRateHz, outRateHz;
    soxr_t soxr;
};

struct Pool {
    std::mutex lock;
    std::vector<Pooled> idle;

    // Lives for the whole process: a converter may be released during exit.
    static Pool& Instance()
    {
        static Pool* pool = new Pool;
        return *pool;
    }

    soxr_t Take(int channels, int inRateHz, int outRateHz)
    {
        {
            std::lock_guard<std::mutex> g(lock);
            for (auto it = idle.begin(); it != idle.end(); ++it) {
                // Only an exact match of channels and both rates is reused, since a filter is
                // built for those three.
                if (std::tie(it->channels, it->inRateHz, it->outRateHz) == std::tie(channels, inRateHz, outRateHz)) {
                    soxr_t s = it->soxr;
                    idle.erase(it);
                    return s;
                }
            }
        }
        // Built outside the lock, so other converters can take or give meanwhile.
        soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
        soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ, 0);
        soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
        soxr_error_t err = nullptr;
        soxr_t s = soxr_create(inRateHz, outRateHz, static_cast<unsigned>(channels), &err, &io, &quality, &runtime);
        // On failure the constructor sees null and leaves m_ok false.
        return err ? nullptr : s;
    }

    void Give(int channels, int inRateHz, int outRateHz, soxr_t s)
    {
        // Cleared first, so the next taker starts with no sound held from this one.
        soxr_clear(s);
        std::lock_guard<std::mutex> g(lock);
        // Newest at the front; past kPoolSize, the one given longest ago is deleted.
        idle.insert(idle.begin(), Pooled{channels, inRateHz, outRateHz, s});
        if (idle.size() > kPoolSize) {
            soxr_delete(idle.back().soxr);
            idle.pop_back();
        }
    }
};

}   // namespace

RateConverter::RateConverter(int channels, int inRateHz, int outRateHz)
    : m_channels(channels), m_inRateHz(inRateHz), m_outRateHz(outRateHz)
{
    // Invalid values leave m_ok false, so Process and Flush do nothing.
    if (channels <= 0 || inRateHz <= 0 || outRateHz <= 0)
        return;
    if (inRateHz != outRateHz) {
        m_soxr = Pool::Instance().Take(channels, inRateHz, outRateHz);
        if (!m_soxr)
            return;
    }
    m_ok = true;
}

RateConverter::~RateConverter()
{
    if (m_soxr)
        Pool::Instance().Give(m_channels, m_inRateHz, m_outRateHz, static_cast<soxr_t>(m_soxr));
}

void RateConverter::Drain(const float* in, size_t count, std::vector<float>* out)
{
    const size_t ch = static_cast<size_t>(m_channels);
    soxr_t s = static_cast<soxr_t>(m_soxr);
    // Room for what this input makes, plus slack for what the filter held.
    const size_t room = count * static_cast<size_t>(m_outRateHz) / static_cast<size_t>(m_inRateHz) + 256;
    for (;;) {
        const size_t at = out->size();
        out->resize(at + room * ch);
        size_t used = 0, made = 0;
        soxr_process(s, in, count, &used, out->data() + at, room, &made);
        out->resize(at + made * ch);
        // Flush passes null with count 0, asking soxr for what it held.
        if (in) {
            in += used * ch;
            count -= used;
        }
        // Done when the input is used up and the output was not the limit.
        if (count == 0 && made < room)
            return;
    }
}

void RateConverter::Process(const float* frames, size_t count, std::vector<float>* out)
{
    if (!m_ok || count == 0)
        return;
    if (!m_soxr) {
        out->insert(out->end(), frames, frames + count * static_cast<size_t>(m_channels));
        return;
    }
    Drain(frames, count, out);
}

void RateConverter::Flush(std::vector<float>* out)
{
    if (m_ok && m_soxr)
        Drain(nullptr, 0, out);
}

void RateConverter::Clear()
{
    if (m_soxr)
        soxr_clear(static_cast<soxr_t>(m_soxr));
}
