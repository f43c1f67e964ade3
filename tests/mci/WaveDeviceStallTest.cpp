// A file on a slow medium: every seek and read of the decoder stalls for
// two seconds. The commands the UI thread sends meanwhile must not wait for
// it (the window would freeze), and the process must exit cleanly with a
// device still open and playing.
#include <sndfile.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <map>
#include <thread>

#include "MciTestHarness.h"
#include "SoundFixture.h"
#include "platform/audio/WaveAudioDevice.h"
#include "platform/audio/WaveFileDecoder.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kStall = std::chrono::seconds(2);
constexpr double kCommandBoundMs = 10;
constexpr int kRounds = 5;

class StallingDecoder : public WaveFileDecoder {
public:
    bool Seek(int64_t frame) override
    {
        std::this_thread::sleep_for(kStall);
        return WaveFileDecoder::Seek(frame);
    }
    ReadResult Read(float* out, size_t maxFrames, size_t* got) override
    {
        std::this_thread::sleep_for(kStall);
        return WaveFileDecoder::Read(out, maxFrames, got);
    }
};

class WaveDeviceStall : public MciTestHarness {
protected:
    void SetUp() override
    {
        MciTestHarness::SetUp();
        Tone tone;
        tone.frames = 48000;
        ASSERT_TRUE(WriteTone(m_tree.Path("slow.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, tone));
        WaveAudioDevice::SetDecoderFactory([] { return std::make_unique<StallingDecoder>(); });
    }
    void TearDown() override
    {
        WaveAudioDevice::SetDecoderFactory(nullptr);
        MciTestHarness::TearDown();
    }

    // Milliseconds the command took on this thread.
    double TimeMs(const std::string& command, MCIERROR* err = nullptr)
    {
        char answer[64];
        const Clock::time_point t0 = Clock::now();
        MCIERROR e = mciSendStringA(command.c_str(), answer, sizeof answer, Window());
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        if (err)
            *err = e;
        return ms;
    }
};

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

TEST_F(WaveDeviceStall, CommandsDoNotWaitForAStalledRead)
{
    UseNullOutput(1);
    const char* const kCommands[] = {"play sample from 0 notify",
                                     "status sample mode",
                                     "status sample position",
                                     "pause sample",
                                     "resume sample notify",
                                     "status sample length",
                                     "stop sample",
                                     "play sample notify",
                                     "close sample"};
    std::map<std::string, std::vector<double>> times;
    for (int round = 0; round < kRounds; ++round) {
        ASSERT_EQ(OpenSample("slow.wav"), 0u);
        // The first play sets the reader off into its stalled seek.
        MCIERROR err = 0;
        times["play sample from 0 notify"].push_back(TimeMs("play sample from 0 notify", &err));
        ASSERT_EQ(err, 0u);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        for (const char* command : kCommands) {
            if (std::string(command) == "play sample from 0 notify" &&
                times[command].size() > static_cast<size_t>(round))
                continue;
            times[command].push_back(TimeMs(command, &err));
            EXPECT_EQ(err, 0u) << command;
        }
    }
    for (const auto& [command, ms] : times) {
        std::printf("  %-28s median %.3f ms, worst %.3f ms\n", command.c_str(), Median(ms),
                    *std::max_element(ms.begin(), ms.end()));
        EXPECT_LT(Median(ms), kCommandBoundMs) << command;
    }
    // Nothing was played while the file stalled, so nothing was reported.
    EXPECT_TRUE(WaitNotices(0, 0).empty());
}

// Run only as a child of the test below: leaves a device playing on SDL's
// dummy driver, with a tap whose state lives on the heap, and exits.
TEST_F(WaveDeviceStall, DISABLED_ExitWhilePlaying)
{
    WaveAudioDevice::SetDecoderFactory(nullptr);
    AudioOutputConfig config;
    auto heard = std::make_shared<std::atomic<size_t>>(0);
    config.tap = [heard](const float*, size_t frames, int) { *heard += frames; };
    SetAudioOutputConfig(config);
    ASSERT_EQ(OpenSample("slow.wav"), 0u);
    ASSERT_EQ(Send("play sample from 0 notify"), 0u);
    while (heard->load() == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::exit(0);
}

TEST(WaveDeviceExit, TheProcessExitsCleanlyWithADevicePlaying)
{
    for (int round = 0; round < 3; ++round) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            execl("/proc/self/exe", "mci_tests", "--gtest_filter=WaveDeviceStall.DISABLED_ExitWhilePlaying",
                  "--gtest_also_run_disabled_tests", static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status)) << "the child died of signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
}

}   // namespace
