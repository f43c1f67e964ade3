// A notice belongs to its play: one posted for a play that a later command
// replaced (a new play, a continue, a close and the next open) is withdrawn
// from the queue, so the window never takes it for the end of the later one.
#include <sndfile.h>

#include <chrono>
#include <functional>
#include <thread>

#include "MciTestHarness.h"
#include "SoundFixture.h"
#include "support/WaitUntil.h"

namespace {

class WaveDeviceNotice : public MciTestHarness {
protected:
    // Plays the short tone to its end; its notice is then in the queue, unread.
    void PlayToTheEnd()
    {
        ASSERT_EQ(Send("play sample from 0 notify"), 0u);
        ASSERT_TRUE(WaitUntil([this] { return Status("sample", "mode") == "stopped"; }, kNoticeTimeoutMs, 2));
    }
};

TEST_F(WaveDeviceNotice, ANoticeLeftInTheQueueNeverEndsTheNextPlay)
{
    struct Case {
        const char* what;
        std::function<void()> next;   // after the first play's notice is queued
    };
    const Case cases[] = {
        {"play from the start again", [this] { EXPECT_EQ(Send("play sample from 0 notify"), 0u); }},
        {"continue after the end",
         [this] {
             EXPECT_EQ(Send("play sample from 0"), 0u);
             EXPECT_EQ(Send("stop sample"), 0u);
             EXPECT_EQ(Send("play sample notify"), 0u);
         }},
        {"close, open again and play",
         [this] {
             EXPECT_EQ(Send("close sample"), 0u);
             EXPECT_EQ(OpenSample("tone.wav"), 0u);
             EXPECT_EQ(Send("play sample from 0 notify"), 0u);
         }},
    };
    Tone tone;
    tone.frames = tone.rateHz / 5;   // 200 ms
    ASSERT_TRUE(WriteTone(m_tree.Path("tone.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, tone));
    // In real time, so that the later play is still running when a stale
    // notice would be read.
    UseNullOutput(1);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ASSERT_EQ(OpenSample("tone.wav"), 0u);
        PlayToTheEnd();
        const auto at = std::chrono::steady_clock::now();
        k.next();
        std::vector<MSG> notices = WaitNotices(1, 300);
        const double after = std::chrono::duration<double>(std::chrono::steady_clock::now() - at).count();
        ASSERT_EQ(notices.size(), 1u) << "a notice of the earlier play was left for the window";
        // The one notice is the later play's: it comes at its end, not at once.
        EXPECT_GE(after, tone.Seconds() - 0.05);
        EXPECT_EQ(notices[0].wParam, MCI_NOTIFY_SUCCESSFUL);
        EXPECT_EQ(Send("close sample"), 0u);
    }
}

// The device tells its plays apart by a tag that comes round again after
// 65535 of them (a user who jumps about a long sample gets there): the play
// that reuses the tag of one that ended long ago must not be taken for that
// one, which would end it at once, unheard.
TEST_F(WaveDeviceNotice, APlayWhoseTagCameRoundIsHeardToItsEnd)
{
    constexpr int kTagsBeforeItComesRound = 65535;
    Tone tone;
    tone.frames = tone.rateHz / 5;   // 200 ms
    ASSERT_TRUE(WriteTone(m_tree.Path("tone.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, tone));
    UseNullOutput(1);
    ASSERT_EQ(OpenSample("tone.wav"), 0u);
    PlayToTheEnd();
    ASSERT_EQ(WaitNotices(1).size(), 1u);
    // Jumps that never reach the end.
    for (int i = 1; i < kTagsBeforeItComesRound; ++i)
        ASSERT_EQ(Send("play sample from 0"), 0u);
    ClearRecording();
    const auto at = std::chrono::steady_clock::now();
    ASSERT_EQ(Send("play sample from 0 notify"), 0u);
    std::vector<MSG> notices = WaitNotices(1);
    const double after = std::chrono::duration<double>(std::chrono::steady_clock::now() - at).count();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].wParam, MCI_NOTIFY_SUCCESSFUL);
    EXPECT_GE(after, tone.Seconds() - 0.05) << "the play ended before its sound was heard";
    const SoundSpan span = FindSound(Recorded(), kOutChannels);
    ASSERT_TRUE(span.found) << "the play was silent";
    EXPECT_NEAR(static_cast<double>(span.Frames()) / kOutRateHz, tone.Seconds(), 0.02);
}

}   // namespace
