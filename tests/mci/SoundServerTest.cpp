// The device on a real sound server that dies under it: a private
// PulseAudio daemon with a null sink, killed by its pid while a sample
// plays. Every command must come back at once and the device must go on.
#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <thread>

#include "MciTestHarness.h"
#include "PulseServer.h"
#include "SoundFixture.h"
#include "support/WaitUntil.h"

namespace {

using Clock = std::chrono::steady_clock;

// What "promptly" means for one command, generously: a hung command waits
// for ever, a working one takes milliseconds.
constexpr int kCommandBoundMs = 3000;
constexpr int kPlayBeforeKillMs = 400;
constexpr double kHeardPeak = 0.05;   // the tone's peak is 0.5

// Records the server's null sink from before the sample plays: a recorder
// that joins a sink while it plays may hear nothing for a while (the server
// shortens the sink's buffer for it and drops what the monitor held).
void Listen(const PulseServer& server, MonitorRecorder& rec)
{
    std::string why;
    if (!rec.Start(server, &why))
        return;
    // parec takes a moment to connect; it hears from its first block on.
    WaitUntil([&] { return !rec.Samples().empty(); }, kCommandBoundMs, 10);
}

// The loudest sample recorded so far, 0 to 1; -1 when nothing was recorded.
double PeakHeard(MonitorRecorder& rec)
{
    rec.Stop();
    const std::vector<float> samples = rec.Samples();
    if (samples.empty())
        return -1;
    float peak = 0;
    for (float v : samples)
        peak = std::max(peak, std::fabs(v));
    return peak;
}

class SoundServer : public MciTestHarness {
protected:
    // Runs fn on a thread of its own and waits the bound. A command stuck in
    // the device cannot be taken back, and nothing after it can be trusted:
    // the test process ends with a failure.
    static void Within(const std::string& what, std::function<void()> fn)
    {
        auto done = std::make_shared<std::promise<void>>();
        std::future<void> f = done->get_future();
        std::thread([fn, done] {
            fn();
            done->set_value();
        }).detach();
        if (f.wait_for(std::chrono::milliseconds(kCommandBoundMs)) != std::future_status::ready) {
            std::fprintf(stderr, "\"%s\" did not return within %d ms\n", what.c_str(), kCommandBoundMs);
            std::fflush(stderr);
            std::_Exit(1);
        }
    }

    MCIERROR Prompt(const std::string& command)
    {
        auto result = std::make_shared<MCIERROR>(0);
        Within(command, [this, command, result] { *result = Send(command); });
        return *result;
    }

    std::string PromptMode()
    {
        auto mode = std::make_shared<std::string>();
        Within("status sample mode", [this, mode] { *mode = Status("sample", "mode"); });
        return *mode;
    }
};

// Plays a tone that lasts longer than any of the steps below, through the
// sound-server output and through SDL's pulseaudio driver.
class SoundServerPlay : public SoundServer, public ::testing::WithParamInterface<AudioOutputConfig::Backend> {
protected:
    void SetUp() override
    {
        SoundServer::SetUp();
        Tone tone;
        tone.rateHz = 44100;
        tone.frames = 3 * 44100;
        ASSERT_TRUE(WriteTone(m_tree.Path("long.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, tone));
    }

    // Starts the server and a sample on it; false (and a skip) when this
    // machine cannot run the server or SDL cannot reach it.
    bool StartPlaying(PulseServer& server, MonitorRecorder& rec)
    {
        std::string why;
        if (!server.Start(&why)) {
            std::printf("no private sound server: %s\n", why.c_str());
            return false;
        }
        server.UseFromHere();
        Listen(server, rec);
        AudioOutputConfig config;
        config.backend = GetParam();
        SetAudioOutputConfig(config);
        MCIERROR code = Prompt("open waveaudio!c:\\long.wav alias sample");
        if (code == MCIERR_DEVICE_NOT_INSTALLED) {
            std::printf("the output cannot reach the private server (no pulseaudio driver?)\n");
            return false;
        }
        EXPECT_EQ(code, 0u);
        code = Prompt("play sample from 0 notify");
        EXPECT_EQ(code, 0u);
        std::this_thread::sleep_for(std::chrono::milliseconds(kPlayBeforeKillMs));
        return code == 0;
    }
};

TEST_P(SoundServerPlay, AServerThatDiesWhilePlayingLeavesEveryCommandPromptAndTheDeviceGoesOn)
{
    PulseServer server;
    MonitorRecorder rec;
    if (!StartPlaying(server, rec))
        GTEST_SKIP() << "the private sound server is not available here (see the output)";
    EXPECT_EQ(Status("sample", "mode"), "playing");
    EXPECT_GT(PeakHeard(rec), kHeardPeak) << "the sample did not reach the server";

    server.Kill();

    // The sample runs out silently and the notice comes, so Play pops back up.
    std::vector<MSG> notices = WaitNotices(1);
    ASSERT_EQ(notices.size(), 1u) << "no notice after the server died: Play would stay pushed";
    EXPECT_NE(PromptMode(), "playing");

    // The user can always play again, stop, close and pick the next sample.
    MCIERROR code = Prompt("play sample from 0 notify");
    EXPECT_TRUE(code == 0 || code == MCIERR_DEVICE_NOT_READY || code == MCIERR_HARDWARE) << code;
    EXPECT_EQ(Prompt("stop sample"), 0u);
    EXPECT_EQ(Prompt("close sample"), 0u);
    code = Prompt("open waveaudio!c:\\long.wav alias sample");
    EXPECT_TRUE(code == 0 || code == MCIERR_DEVICE_NOT_INSTALLED) << code;
    code = Prompt("close sample");
    EXPECT_TRUE(code == 0 || code == MCIERR_INVALID_DEVICE_NAME) << code;
}

TEST_P(SoundServerPlay, WhenTheServerComesBackTheNextSampleIsHeardAgain)
{
    PulseServer server;
    MonitorRecorder first;
    if (!StartPlaying(server, first))
        GTEST_SKIP() << "the private sound server is not available here (see the output)";
    server.Kill();
    WaitNotices(1);
    Prompt("close sample");

    // Back at the same address, as a restarted sound server is.
    std::string why;
    ASSERT_TRUE(server.Start(&why)) << why;
    MonitorRecorder rec;
    Listen(server, rec);
    ASSERT_EQ(Prompt("open waveaudio!c:\\long.wav alias sample"), 0u);
    ASSERT_EQ(Prompt("play sample from 0 notify"), 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(kPlayBeforeKillMs));
    EXPECT_GT(PeakHeard(rec), kHeardPeak) << "open and play said success, but nothing reached the server";
    Prompt("close sample");
}

INSTANTIATE_TEST_SUITE_P(Outputs, SoundServerPlay,
                         ::testing::Values(AudioOutputConfig::Backend::Pulse, AudioOutputConfig::Backend::Sdl),
                         [](const ::testing::TestParamInfo<AudioOutputConfig::Backend>& info) {
                             return info.param == AudioOutputConfig::Backend::Pulse ? "libpulse" : "SDL";
                         });

}   // namespace
