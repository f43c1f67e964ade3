// The ring between the device's reader and the output: what goes in comes
// out in order across the end of the buffer, room counts what the reader
// still needs, and a reader and a writer on two threads never see a torn or
// stale frame.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/audio/FrameRing.h"

namespace {

// Frame f of a stereo stream: (f, -f), so that any frame out of place shows.
std::vector<float> Frames(uint64_t first, size_t count)
{
    std::vector<float> v;
    for (size_t i = 0; i < count; ++i) {
        v.push_back(static_cast<float>(first + i));
        v.push_back(-static_cast<float>(first + i));
    }
    return v;
}

TEST(FrameRing, FramesComeOutInOrderAcrossTheEndOfTheBuffer)
{
    FrameRing ring;
    ring.Reset(7, 2);
    uint64_t written = 0, read = 0;
    // Block sizes that put the wrap at every place within a block.
    for (size_t block : {3u, 5u, 1u, 7u, 4u, 6u, 2u, 7u, 5u}) {
        const std::vector<float> in = Frames(written, block);
        ASSERT_EQ(ring.Write(in.data(), block), block);
        written += block;
        ASSERT_EQ(ring.Available(), block);
        std::vector<float> out(2 * block, 99.0f);
        ASSERT_EQ(ring.Read(out.data(), block + 3), block) << "read more than was written";
        EXPECT_EQ(out, Frames(read, block));
        read += block;
        EXPECT_EQ(ring.ReadPosition(), read);
        EXPECT_EQ(ring.WritePosition(), written);
    }
}

TEST(FrameRing, RoomIsWhatTheReaderNoLongerNeeds)
{
    struct Case {
        const char* what;
        size_t written, read;
        uint64_t keepFrom;
        size_t room;
    };
    const Case cases[] = {
        {"empty", 0, 0, 0, 8},
        {"full", 8, 0, 0, 0},
        {"part read", 8, 3, 0, 3},
        {"all read", 8, 8, 0, 8},
        {"an older run before keepFrom is free at once", 8, 2, 6, 6},
        {"keepFrom behind the reader changes nothing", 8, 5, 3, 5},
        {"keepFrom at the write position frees everything", 8, 0, 8, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FrameRing ring;
        ring.Reset(8, 2);
        const std::vector<float> in = Frames(0, c.written);
        ASSERT_EQ(ring.Write(in.data(), c.written), c.written);
        std::vector<float> out(16);
        ASSERT_EQ(ring.Read(out.data(), c.read), c.read);
        EXPECT_EQ(ring.Room(c.keepFrom), c.room);
        // Write takes exactly the room, no more.
        const std::vector<float> more = Frames(100, 20);
        EXPECT_EQ(ring.Write(more.data(), 20, c.keepFrom), c.room);
    }
}

TEST(FrameRing, AReaderThatSkipsToANewRunReadsOnlyIt)
{
    FrameRing ring;
    ring.Reset(8, 2);
    const std::vector<float> old = Frames(0, 6);
    ASSERT_EQ(ring.Write(old.data(), 6), 6u);
    // A new run begins at 6; its frames overwrite the old run's unread ones.
    const std::vector<float> next = Frames(1000, 7);
    ASSERT_EQ(ring.Write(next.data(), 7, 6), 7u);
    ring.SkipTo(6);
    std::vector<float> out(2 * 7);
    ASSERT_EQ(ring.Read(out.data(), 10), 7u);
    EXPECT_EQ(out, next);
}

TEST(FrameRing, AWriterAndAReaderOnTwoThreadsPassEveryFrameIntact)
{
    constexpr uint64_t kFrames = 200000;
    FrameRing ring;
    ring.Reset(37, 2);
    std::thread writer([&ring] {
        for (uint64_t at = 0; at < kFrames;) {
            const size_t n = static_cast<size_t>(std::min<uint64_t>(11, kFrames - at));
            const std::vector<float> in = Frames(at, n);
            at += ring.Write(in.data(), n);
            if (at < kFrames && ring.Room() == 0)
                std::this_thread::yield();
        }
    });
    uint64_t read = 0;
    size_t wrong = 0;
    std::vector<float> out(2 * 13);
    while (read < kFrames) {
        const size_t n = ring.Read(out.data(), 13);
        for (size_t i = 0; i < n; ++i)
            wrong += out[2 * i] != static_cast<float>(read + i) || out[2 * i + 1] != -static_cast<float>(read + i);
        read += n;
        if (n == 0)
            std::this_thread::yield();
    }
    writer.join();
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(ring.Available(), 0u);
}

}   // namespace
