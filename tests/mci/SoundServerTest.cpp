// The device on a real sound server that comes and goes under it: a private
// PulseAudio daemon with a null sink, killed, restarted or stopped (SIGSTOP,
// a hung server) by its pid between and during plays on one open device.
// Every command must come back at once, a play after the server is back is
// heard, and a play that reaches no output says so.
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
#include <tuple>

#include "MciTestHarness.h"
#include "PulseServer.h"
#include "SoundFixture.h"
#include "platform/winapi/PostedQueue.h"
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
void Listen(const PulseServer& server, MonitorRecorder& rec, const std::string& sink = "rec")
{
    std::string why;
    if (!rec.Start(server, &why, sink))
        return;
    // parec takes a moment to connect; it hears from its first block on.
    WaitUntil([&] { return !rec.Samples().empty(); }, kCommandBoundMs, 10);
}

// The loudest sample recorded (from sample `from` on), 0 to 1; -1 when
// nothing was recorded.
double PeakHeard(MonitorRecorder& rec, size_t from = 0)
{
    rec.Stop();
    const std::vector<float> samples = rec.Samples();
    if (samples.size() <= from)
        return -1;
    float peak = 0;
    for (size_t i = from; i < samples.size(); ++i)
        peak = std::max(peak, std::fabs(samples[i]));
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

// One table of cases on each server.
class SoundServerOn : public SoundServer, public ::testing::WithParamInterface<PulseServer::Kind> {};

// Plays a tone that lasts longer than any of the steps below, through the
// sound-server output and through SDL's pulseaudio driver, on each server.
class SoundServerPlay
    : public SoundServer,
      public ::testing::WithParamInterface<std::tuple<PulseServer::Kind, AudioOutputConfig::Backend>> {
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
        config.backend = std::get<1>(GetParam());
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
    PulseServer server(std::get<0>(GetParam()));
    MonitorRecorder rec;
    if (!StartPlaying(server, rec))
        GTEST_SKIP() << "the private sound server is not available here (see the output)";
    EXPECT_EQ(Status("sample", "mode"), "playing");
    EXPECT_GT(PeakHeard(rec), kHeardPeak) << "the sample did not reach the server";

    server.Kill();

    // The play ends at once with a failure notice (not a success after
    // the sound's length in silence), so Play pops back up.
    const Clock::time_point killedAt = Clock::now();
    std::vector<MSG> notices = WaitNotices(1);
    ASSERT_EQ(notices.size(), 1u) << "no notice after the server died: Play would stay pushed";
    EXPECT_EQ(notices[0].wParam, MCI_NOTIFY_FAILURE);
    EXPECT_LT(Clock::now() - killedAt, std::chrono::seconds(1)) << "the notice waited out the sound in silence";
    EXPECT_NE(PromptMode(), "playing");

    // A play now reaches no output and says so; the user can still stop,
    // close and pick the next sample.
    EXPECT_EQ(Prompt("play sample from 0 notify"), MCIERR_DEVICE_NOT_INSTALLED);
    EXPECT_EQ(WaitNotices(1, 0).size(), 0u);
    EXPECT_EQ(Prompt("stop sample"), 0u);
    EXPECT_EQ(Prompt("close sample"), 0u);
    EXPECT_EQ(Prompt("open waveaudio!c:\\long.wav alias sample"), 0u);
    EXPECT_EQ(Prompt("close sample"), 0u);
}

// The server restarts between two plays, or during one, while the device
// stays open (the user presses Play again on the same sample): the next play
// reaches the new server and is heard.
TEST_P(SoundServerPlay, AfterTheServerRestartsThePlayOnTheSameOpenDeviceIsHeard)
{
    for (const bool duringPlay : {false, true}) {
        SCOPED_TRACE(duringPlay ? "restarted during a play" : "restarted between plays");
        PulseServer server(std::get<0>(GetParam()));
        MonitorRecorder first;
        if (!StartPlaying(server, first))
            GTEST_SKIP() << "the private sound server is not available here (see the output)";
        if (!duringPlay) {
            EXPECT_EQ(Prompt("stop sample"), 0u);
            server.Kill();
        } else {
            server.Kill();
            WaitNotices(1);
        }
        std::string why;
        ASSERT_TRUE(server.Start(&why)) << why;
        MonitorRecorder rec;
        Listen(server, rec);
        ASSERT_EQ(Prompt("play sample from 0 notify"), 0u);
        std::this_thread::sleep_for(std::chrono::milliseconds(kPlayBeforeKillMs));
        EXPECT_EQ(PromptMode(), "playing");
        EXPECT_GT(PeakHeard(rec), kHeardPeak) << "play said success, but nothing reached the restarted server";
        Prompt("close sample");
    }
}

// The user picks another output in the desktop's sound settings: the next
// play on the same open device is heard there.
TEST_P(SoundServerPlay, APlayAfterTheDefaultSinkChangedIsHeardOnTheNewOne)
{
    if (std::get<1>(GetParam()) != AudioOutputConfig::Backend::Pulse)
        GTEST_SKIP() << "SDL keeps its stream on the sink it opened; the program plays through SDL only where no "
                        "sound server answers";
    PulseServer server(std::get<0>(GetParam()));
    MonitorRecorder first;
    if (!StartPlaying(server, first))
        GTEST_SKIP() << "the private sound server is not available here (see the output)";
    EXPECT_GT(PeakHeard(first), kHeardPeak) << "the sample did not reach the first sink";
    EXPECT_EQ(Prompt("stop sample"), 0u);
    const std::string pactl = "PULSE_SERVER='" + server.Address() + "' pactl ";
    ASSERT_EQ(std::system((pactl + "load-module module-null-sink sink_name=other >/dev/null").c_str()), 0);
    ASSERT_EQ(std::system((pactl + "set-default-sink other").c_str()), 0);
    ASSERT_TRUE(WaitUntil([&] { return std::system((pactl + "info | grep -q '^Default Sink: other$'").c_str()) == 0; },
                          5000, 20));
    MonitorRecorder old, rec;
    Listen(server, old);
    Listen(server, rec, "other");
    ASSERT_EQ(Prompt("play sample from 0 notify"), 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(kPlayBeforeKillMs));
    EXPECT_GT(PeakHeard(rec), kHeardPeak) << "the play did not reach the sink that is now the default";
    EXPECT_LT(PeakHeard(old), kHeardPeak) << "the play went to the sink that was the default before";
    Prompt("close sample");
}

TEST_P(SoundServerPlay, WhenTheServerComesBackTheNextSampleIsHeardAgain)
{
    PulseServer server(std::get<0>(GetParam()));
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

// A hung server (its process stopped) holds up no command for longer than
// the short wait for a server that answers: not before the first
// connection, not between plays, not during one. Once it goes on, the play
// that was asked for is heard.
TEST_P(SoundServerOn, AStoppedServerHoldsUpNoCommand)
{
    constexpr auto kBound = std::chrono::milliseconds(150);   // the old waits: 200 ms and 2 s
    Tone tone;
    tone.rateHz = 44100;
    tone.frames = 3 * 44100;
    ASSERT_TRUE(WriteTone(m_tree.Path("long.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, tone));
    // The 3 s tone's last frame is handed on half a second before it has
    // been heard: 2.7 s in, the end is being waited for.
    struct Case {
        const char* when;
        int playMs;     // of a play on the running server before it stops; -1: none, and no open either
        bool stopped;   // that play stopped before the server stops
    };
    const Case cases[] = {
        {"before the first connection", -1, false},
        {"between plays", 300, true},
        {"during a play", 300, false},
        {"as a play ends", 2700, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.when);
        PulseServer server(GetParam());
        std::string why;
        if (!server.Start(&why))
            GTEST_SKIP() << "no private sound server: " << why;
        server.UseFromHere();
        MonitorRecorder rec;
        Listen(server, rec);
        // What the program takes: the server when it answers, else SDL.
        SetAudioOutputConfig(AudioOutputConfig{});
        if (k.playMs < 0)
            server.Pause();
        ASSERT_EQ(Prompt("open waveaudio!c:\\long.wav alias sample"), 0u);
        if (k.playMs >= 0) {
            ASSERT_EQ(Prompt("play sample from 0 notify"), 0u);
            std::this_thread::sleep_for(std::chrono::milliseconds(k.playMs));
            if (k.stopped) {
                ASSERT_EQ(Prompt("stop sample"), 0u);
            }
            server.Pause();
        }
        Clock::duration longest{};
        const Clock::time_point pausedAt = Clock::now();
        for (const char* command :
             {"status sample position", "status sample mode", "stop sample", "play sample from 0 notify",
              "status sample position", "stop sample", "play sample notify", "close sample",
              "open waveaudio!c:\\long.wav alias sample", "play sample from 0 notify"}) {
            SCOPED_TRACE(command);
            const Clock::time_point at = Clock::now();
            char answer[64];
            const MCIERROR code = mciSendStringA(command, answer, sizeof answer, Window());
            longest = std::max(longest, Clock::now() - at);
            EXPECT_EQ(code, 0u);
        }
        std::printf("  %s: longest command %.1f ms\n", k.when,
                    std::chrono::duration<double, std::milli>(longest).count());
        EXPECT_LT(longest, kBound);
        // What the sink held before it stopped plays out first.
        std::this_thread::sleep_until(pausedAt + std::chrono::milliseconds(600));
        const size_t resumedAt = rec.Samples().size();
        server.Resume();
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        EXPECT_GT(PeakHeard(rec, resumedAt), kHeardPeak)
            << "the play asked for while the server hung was not heard after it";
        EXPECT_EQ(Prompt("close sample"), 0u);
        ResetPostedQueue();
    }
}

// A server that hangs (its process stopped) answers nothing, also once it
// is connected: a play on it ends by itself with a failure notice when the
// server has not answered within its bound, so Play pops back up; every
// command stays prompt meanwhile. Once the server goes on, the next play is
// heard.
TEST_P(SoundServerOn, APlayOnAHungServerEndsWithAFailureAndTheNextIsHeardOnceItGoesOn)
{
    // The server's 2 s, and a margin for a loaded machine.
    constexpr auto kGivenUpWithin = std::chrono::milliseconds(4000);
    Tone tone;
    tone.rateHz = 44100;
    tone.frames = 3 * 44100;
    ASSERT_TRUE(WriteTone(m_tree.Path("long.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, tone));
    struct Case {
        const char* when;
        bool connected;   // a play reached the server before it hung
        bool playing;     // and still plays as it hangs
    };
    const Case cases[] = {
        {"before the first connection", false, false},
        {"between plays", true, false},
        {"during a play", true, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.when);
        PulseServer server(GetParam());
        std::string why;
        if (!server.Start(&why))
            GTEST_SKIP() << "no private sound server: " << why;
        server.UseFromHere();
        SetAudioOutputConfig(AudioOutputConfig{});
        if (!k.connected)
            server.Pause();
        ASSERT_EQ(Prompt("open waveaudio!c:\\long.wav alias sample"), 0u);
        if (k.connected) {
            ASSERT_EQ(Prompt("play sample from 0 notify"), 0u);
            std::this_thread::sleep_for(std::chrono::milliseconds(kPlayBeforeKillMs));
            if (!k.playing) {
                ASSERT_EQ(Prompt("stop sample"), 0u);
            }
            server.Pause();
        }
        const Clock::time_point hungAt = Clock::now();
        if (!k.playing) {
            ASSERT_EQ(Prompt("play sample from 0 notify"), 0u);
        }
        const std::vector<MSG> notices = WaitNotices(1);
        const Clock::duration took = Clock::now() - hungAt;
        ASSERT_EQ(notices.size(), 1u) << "the play on the hung server never ended: Play would stay pushed";
        EXPECT_EQ(notices[0].wParam, MCI_NOTIFY_FAILURE);
        EXPECT_LT(took, kGivenUpWithin);
        std::printf("  %s: the play ended %.0f ms after the server hung\n", k.when,
                    std::chrono::duration<double, std::milli>(took).count());
        EXPECT_NE(PromptMode(), "playing");

        server.Resume();
        MonitorRecorder rec;
        Listen(server, rec);
        ASSERT_EQ(Prompt("play sample from 0 notify"), 0u);
        std::this_thread::sleep_for(std::chrono::milliseconds(kPlayBeforeKillMs));
        EXPECT_EQ(PromptMode(), "playing");
        EXPECT_GT(PeakHeard(rec), kHeardPeak) << "the server went on, but the next play was not heard";
        EXPECT_EQ(Prompt("close sample"), 0u);
        ResetPostedQueue();
    }
}

// A play given up (stopped, or closed) while pipewire-pulse hangs, its
// graph running on, is not heard once pipewire-pulse goes on, but for a
// cycle or two of the graph at most: its graph thread may run them, with
// what the stream held, before its main thread reads the stop: 11 to 21 ms
// at the quantum the stream asks for (it was 21 to 24 ms, a cycle of the 1024
// of a graph left to itself).
TEST_P(SoundServerOn, APlayGivenUpWhileThePulseServerHungIsHeardForTwoCyclesAtMostOnceItGoesOn)
{
    if (GetParam() == PulseServer::Kind::PulseAudio)
        GTEST_SKIP() << "PulseAudio's null sink, stopped with its daemon, renders all the time it missed at once when "
                        "it goes on, with whatever the stream still held: a card would not";
    const size_t kTwoCycles = 2 * kPipeWireQuantumFrames + kPipeWireQuantumFrames / 10;
    Tone tone;
    tone.rateHz = 44100;
    tone.frames = 3 * 44100;
    ASSERT_TRUE(WriteTone(m_tree.Path("long.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, tone));
    for (const char* command : {"stop sample", "close sample"}) {
        SCOPED_TRACE(command);
        PulseServer server(GetParam());
        std::string why;
        if (!server.Start(&why))
            GTEST_SKIP() << "no private sound server: " << why;
        server.UseFromHere();
        SetAudioOutputConfig(AudioOutputConfig{});
        MonitorRecorder rec;
        Listen(server, rec);
        ASSERT_EQ(Prompt("open waveaudio!c:\\long.wav alias sample"), 0u);
        ASSERT_EQ(Prompt("play sample from 0 notify"), 0u);
        std::this_thread::sleep_for(std::chrono::milliseconds(kPlayBeforeKillMs));
        server.Pause(PulseServer::Part::PulseServer);
        EXPECT_EQ(Prompt(command), 0u);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // The recorder goes through the same server: what it gets from here
        // on is what the sink played after it went on.
        const size_t resumedAt = rec.Samples().size();
        server.Resume(PulseServer::Part::PulseServer);
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        rec.Stop();
        const std::vector<float> samples = rec.Samples();
        size_t loud = 0;
        for (size_t i = resumedAt; i < samples.size(); i += PulseServer::kChannels)
            loud += std::fabs(samples[i]) > kHeardPeak;
        std::printf("  %s: %.1f ms of the play given up heard after the server went on\n", command,
                    1000.0 * static_cast<double>(loud) / PulseServer::kRateHz);
        EXPECT_LE(loud, kTwoCycles) << "the play given up was heard once the server went on";
        Prompt("close sample");
        ResetPostedQueue();
    }
}

// A graph that stops moving while its pulse server still answers (PipeWire's
// own daemon hung; on PulseAudio, the one daemon) ends the play with a
// failure notice after about 2 s of no progress, so Play pops back up; once
// the graph goes on, the next play is heard.
TEST_P(SoundServerOn, APlayOnAStalledGraphEndsWithAFailureAndTheNextIsHeardOnceItGoesOn)
{
    Tone tone;
    tone.rateHz = 44100;
    tone.frames = 6 * 44100;
    ASSERT_TRUE(WriteTone(m_tree.Path("long.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, tone));
    PulseServer server(GetParam());
    std::string why;
    if (!server.Start(&why))
        GTEST_SKIP() << "no private sound server: " << why;
    server.UseFromHere();
    SetAudioOutputConfig(AudioOutputConfig{});
    ASSERT_EQ(Prompt("open waveaudio!c:\\long.wav alias sample"), 0u);
    ASSERT_EQ(Prompt("play sample from 0 notify"), 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(kPlayBeforeKillMs));
    server.Pause(PulseServer::Part::GraphDaemon);
    const Clock::time_point stalledAt = Clock::now();
    const std::vector<MSG> notices = WaitNotices(1);
    const double tookS = std::chrono::duration<double>(Clock::now() - stalledAt).count();
    ASSERT_EQ(notices.size(), 1u) << "the play on the stalled graph never ended: Play would stay pushed";
    EXPECT_EQ(notices[0].wParam, MCI_NOTIFY_FAILURE);
    std::printf("  the play ended %.2f s after the graph stalled\n", tookS);
    // 2 s of no progress, seen by a question every half second; a loaded
    // machine may answer late.
    EXPECT_GE(tookS, 1.5);
    EXPECT_LT(tookS, 4.0);
    EXPECT_NE(PromptMode(), "playing");

    server.Resume(PulseServer::Part::GraphDaemon);
    MonitorRecorder rec;
    Listen(server, rec);
    ASSERT_EQ(Prompt("play sample from 0 notify"), 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(kPlayBeforeKillMs));
    EXPECT_EQ(PromptMode(), "playing");
    EXPECT_GT(PeakHeard(rec), kHeardPeak) << "the graph went on, but the next play was not heard";
    EXPECT_EQ(Prompt("close sample"), 0u);
}

// A play that can reach no output never passes for one that played: with
// the server gone and SDL unable to play either, the play says so; where
// SDL can play (here its disk driver), it does.
TEST_P(SoundServerOn, WithTheServerGoneAPlayIsHeardThroughSdlOrSaysWhyNot)
{
    Tone tone;
    tone.rateHz = 44100;
    tone.frames = 44100 / 5;
    ASSERT_TRUE(WriteTone(m_tree.Path("short.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, tone));
    PulseServer server(GetParam());
    std::string why;
    if (!server.Start(&why))
        GTEST_SKIP() << "no private sound server: " << why;
    server.UseFromHere();
    SetAudioOutputConfig(AudioOutputConfig{});
    ASSERT_EQ(Prompt("open waveaudio!c:\\short.wav alias sample"), 0u);
    ASSERT_EQ(Prompt("play sample from 0 notify"), 0u);
    EXPECT_EQ(WaitNotices(1).size(), 1u);
    server.Kill();
    // A user's next Play comes long after libpulse's thread saw the
    // connection close; one sent at once can still find it up (3 of 5 runs
    // on Debian 13, idle or loaded) and end with a failure notice instead.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // SDL's own try of the server fails too.
    EXPECT_EQ(Prompt("play sample from 0 notify"), MCIERR_DEVICE_NOT_INSTALLED);
    char text[256];
    mciGetErrorStringA(MCIERR_DEVICE_NOT_INSTALLED, text, sizeof text);
    std::printf("  the box says: %s\n", text);
    EXPECT_NE(std::string(text).find("No audio output"), std::string::npos) << text;
    EXPECT_EQ(WaitNotices(1, 0).size(), 0u) << "a play that never began was told as ended";
    EXPECT_EQ(PromptMode(), "stopped");
    EXPECT_EQ(Prompt("close sample"), 0u);
}

const auto kServers = ::testing::Values(PulseServer::Kind::PulseAudio, PulseServer::Kind::PipeWire);

INSTANTIATE_TEST_SUITE_P(Servers, SoundServerOn, kServers, [](const ::testing::TestParamInfo<PulseServer::Kind>& info) {
    return std::string(PulseServer::Name(info.param));
});

INSTANTIATE_TEST_SUITE_P(Outputs, SoundServerPlay,
                         ::testing::Combine(kServers, ::testing::Values(AudioOutputConfig::Backend::Pulse,
                                                                        AudioOutputConfig::Backend::Sdl)),
                         [](const auto& info) {
                             return std::string(PulseServer::Name(std::get<0>(info.param))) + "_" +
                                    (std::get<1>(info.param) == AudioOutputConfig::Backend::Pulse ? "libpulse" : "SDL");
                         });

}   // namespace
