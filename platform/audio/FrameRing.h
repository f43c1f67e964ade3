// A ring of interleaved float frames between one writer thread and one
// reader thread, neither of which ever waits for the other. Positions count
// frames since Reset and never wrap; the frame at position p sits in slot
// p % capacity.
//
// The writer may be told that what lies before a position is no longer
// wanted (the reader will skip past it): that room is free at once, before
// the reader has moved.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

class FrameRing {
public:
    // Before either side runs. Empties the ring; positions start at 0.
    void Reset(size_t capacityFrames, int channels);
    size_t CapacityFrames() const { return m_capacityFrames; }

    // Writer. Frames that fit now, counting what lies before keepFrom as free.
    size_t Room(uint64_t keepFrom = 0) const;
    // Writer. Copies as many of count frames as fit; returns how many.
    size_t Write(const float* frames, size_t count, uint64_t keepFrom = 0);

    // Either side. Position after the last frame written; a reader that
    // sees it also sees the frames before it.
    uint64_t WritePosition() const { return m_writeAt.load(std::memory_order_acquire); }
    uint64_t ReadPosition() const { return m_readAt.load(std::memory_order_acquire); }

    // Reader. Frames written and not yet read.
    size_t Available() const;
    // Reader. Copies up to count frames into out and moves past them;
    // returns how many.
    size_t Read(float* out, size_t count);
    // Reader. Moves the read position (forward, to where a new run begins).
    void SkipTo(uint64_t position) { m_readAt.store(position, std::memory_order_release); }

private:
    // The one copy across the end of the buffer, either way.
    void Copy(uint64_t position, float* flat, size_t frames, bool intoRing);

    std::vector<float> m_samples;
    size_t m_capacityFrames = 0;
    size_t m_channels = 0;
    std::atomic<uint64_t> m_writeAt{0};
    std::atomic<uint64_t> m_readAt{0};
};
