/*
 * Implements a ring shared by one writer and one reader. Write and Read first work out from the
 * two atomic positions how many frames fit or are waiting. They then copy through Copy and publish
 * the new position with a release store, so the other side's acquire load also sees the copied
 * samples. Reset must run before either side starts.
 */
#include "platform/audio/FrameRing.h"

#include <algorithm>
#include <cstring>

void FrameRing::Reset(size_t capacityFrames, int channels)
{
    m_capacityFrames = capacityFrames;
    m_channels = static_cast<size_t>(channels);
    m_samples.assign(m_capacityFrames * m_channels, 0.0f);
    m_writeAt.store(0);
    m_readAt.store(0);
}

size_t FrameRing::Room(uint64_t keepFrom) const
{
    const uint64_t w = m_writeAt.load(std::memory_order_relaxed);
    // If keepFrom lies past w, it is clamped to w. Example: capacity 8, w=10, read 4, keepFrom 6
    // gives oldest 6, so the room is 8-4=4.
    const uint64_t oldest = std::min(w, std::max(m_readAt.load(std::memory_order_acquire), keepFrom));
    return m_capacityFrames - static_cast<size_t>(w - oldest);
}

size_t FrameRing::Write(const float* frames, size_t count, uint64_t keepFrom)
{
    const uint64_t w = m_writeAt.load(std::memory_order_relaxed);
    const size_t n = std::min(count, Room(keepFrom));
    Copy(w, const_cast<float*>(frames), n, true);
    // This store comes after the copy, so a reader that sees the new position also sees the
    // samples.
    m_writeAt.store(w + n, std::memory_order_release);
    return n;
}

size_t FrameRing::Available() const
{
    const uint64_t w = m_writeAt.load(std::memory_order_acquire);
    const uint64_t r = m_readAt.load(std::memory_order_relaxed);
    // SkipTo may move the read position past the write position, and this then returns 0 instead
    // of wrapping.
    return w > r ? static_cast<size_t>(w - r) : 0;
}

size_t FrameRing::Read(float* out, size_t count)
{
    const uint64_t r = m_readAt.load(std::memory_order_relaxed);
    const size_t n = std::min(count, Available());
    Copy(r, out, n, false);
    m_readAt.store(r + n, std::memory_order_release);
    return n;
}

void FrameRing::Copy(uint64_t position, float* flat, size_t frames, bool intoRing)
{
    for (size_t done = 0; done < frames;) {
        const size_t slot = static_cast<size_t>((position + done) % m_capacityFrames);
        // This splits the copy at the buffer's end. Example: capacity 8, position 6, 5 frames
        // gives slots 6-7, then 0-2.
        const size_t part = std::min(frames - done, m_capacityFrames - slot);
        float* ring = m_samples.data() + slot * m_channels;
        float* other = flat + done * m_channels;
        const size_t bytes = part * m_channels * sizeof(float);
        if (intoRing)
            std::memcpy(ring, other, bytes);
        else
            std::memcpy(other, ring, bytes);
        done += part;
    }
}
