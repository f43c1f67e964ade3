// The device on the real SDL output: the dummy driver for timing of the
// notice, the disk driver to record what was played, and a driver that does
// not exist for "no audio output".
#include <sndfile.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "MciTestHarness.h"
#include "SoundFixture.h"

namespace {

// The disk driver writes each block after this many milliseconds instead of
// in real time: the test runs about ten times faster than the sound.
constexpr const char* kDiskDelayMs = "1";
constexpr size_t kSdlBufferFrames = 512;

class WaveDeviceSdl : public MciTestHarness {
protected:
    void SetUp() override
    {
        MciTestHarness::SetUp();
        const char* driver = std::getenv("SDL_AUDIODRIVER");
        m_driver = driver ? driver : "";
        m_hadDriver = driver != nullptr;
    }
    void TearDown() override
    {
        MciTestHarness::TearDown();
        if (m_hadDriver)
            setenv("SDL_AUDIODRIVER", m_driver.c_str(), 1);
        else
            unsetenv("SDL_AUDIODRIVER");
        unsetenv("SDL_DISKAUDIOFILE");
        unsetenv("SDL_DISKAUDIODELAY");
    }

    // The device is kept open and goes on writing silence while we read:
    // read what is there now, in one piece, or a slow reader (sanitizers,
    // sdl2-compat's disk driver) never reaches the end.
    std::vector<float> ReadRecording(const std::string& path)
    {
        std::error_code ec;
        const auto size = std::filesystem::file_size(path, ec);
        std::vector<float> samples(ec ? 0 : size / sizeof(float));
        std::ifstream in(path, std::ios::binary);
        in.read(reinterpret_cast<char*>(samples.data()), static_cast<std::streamsize>(samples.size() * sizeof(float)));
        samples.resize(static_cast<size_t>(in.gcount()) / sizeof(float));
        return samples;
    }

    std::string m_driver;
    bool m_hadDriver = false;
};

TEST_F(WaveDeviceSdl, TheDummyDriverPlaysInRealTimeAndNotifiesOnce)
{
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    UseSdlOutput(0);
    Tone tone;
    tone.rateHz = 44100;
    tone.frames = 4410;   // 100 ms
    ASSERT_TRUE(WriteTone(m_tree.Path("t.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, tone));
    ASSERT_EQ(OpenSample("t.wav"), 0u);
    ASSERT_EQ(Send("play sample from 0 notify"), 0u);
    EXPECT_EQ(Status("sample", "mode"), "playing");
    std::vector<MSG> notices = WaitNotices(1, 200);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].wParam, MCI_NOTIFY_SUCCESSFUL);
    EXPECT_EQ(Status("sample", "position"), "100");
    EXPECT_EQ(Send("stop sample"), 0u);
    EXPECT_EQ(Send("close sample"), 0u);
}

struct DiskCase {
    const char* name;
    int format;
    int rateHz;
    int channels;
    int outRateHz;
};

const DiskCase kDiskCases[] = {
    {"16-bit 22.05 kHz stereo to 48 kHz", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 22050, 2, 48000},
    {"24-bit 96 kHz mono to 44.1 kHz", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 96000, 1, 44100},
    {"float 8 kHz stereo to 48 kHz", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 8000, 2, 48000},
};

TEST_F(WaveDeviceSdl, TheDiskDriverRecordsTheFileAtTheOutputRate)
{
    for (const DiskCase& r : kDiskCases) {
        SCOPED_TRACE(r.name);
        const std::string out = m_tree.Path("played.raw");
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
        setenv("SDL_DISKAUDIODELAY", kDiskDelayMs, 1);
        UseSdlOutput(r.outRateHz);
        // The disk driver writes a buffer every SDL_DISKAUDIODELAY ms for as
        // long as the device is open, sound or not: with a small buffer the
        // file stays small enough to read back.
        AudioOutputConfig config = GetAudioOutputConfig();
        config.bufferFrames = kSdlBufferFrames;
        SetAudioOutputConfig(config);
        Tone tone;
        tone.rateHz = r.rateHz;
        tone.channels = r.channels;
        tone.frames = r.rateHz / 5;   // 200 ms
        ASSERT_TRUE(WriteTone(m_tree.Path("t.wav"), r.format, tone));

        ASSERT_EQ(OpenSample("t.wav"), 0u);
        ASSERT_EQ(Send("play sample from 0 notify"), 0u);
        ASSERT_EQ(WaitNotices(1, 20).size(), 1u);
        ASSERT_EQ(Send("close sample"), 0u);

        // SDL pulls in real time: a reader that falls behind (sanitizers, a
        // busy machine) costs a block of exact silence and skips nothing.
        // Gaps are the sound-server tests' business; here the silence goes,
        // and a skipped frame would still show as a jump in the waveform.
        std::vector<float> rec = WithoutSilentRuns(ReadRecording(out), 2, 64);
        SoundSpan span = FindSound(rec, 2);
        ASSERT_TRUE(span.found) << "the disk driver recorded silence";
        EXPECT_NEAR(static_cast<double>(span.Frames()), 0.2 * r.outRateHz, kSdlBufferFrames);
        for (int c = 0; c < 2; ++c) {
            const int source = r.channels == 1 ? 0 : c;
            EXPECT_LT(RmsError(rec, 2, c, span, r.outRateHz, [&](double t) { return tone.Value(source, t); }), 0.01)
                << "channel " << c;
        }
    }
}

// The output is found by the play, not the open: selecting a sample costs
// the sound system nothing. A play that reaches no output says so.
TEST_F(WaveDeviceSdl, WithoutAnyAudioOutputPlayFailsAndSaysSo)
{
    setenv("SDL_AUDIODRIVER", "no-such-sound-system", 1);
    UseSdlOutput(0);
    m_tree.WriteFile("t.wav", CanonicalWav(22050, 16, 1, 4000));
    ASSERT_EQ(OpenSample("t.wav"), 0u);
    EXPECT_EQ(Send("stop sample"), 0u);
    EXPECT_EQ(Send("play sample from 0 notify"), MCIERR_DEVICE_NOT_INSTALLED);
    char text[256];
    mciGetErrorStringA(MCIERR_DEVICE_NOT_INSTALLED, text, sizeof text);
    EXPECT_NE(std::string(text).find("No audio output"), std::string::npos) << text;
    EXPECT_EQ(Status("sample", "mode"), "stopped");
    EXPECT_EQ(WaitNotices(1, 0).size(), 0u) << "a play that never began was told as ended";
    // The next play with a working output plays, on the same open device.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    EXPECT_EQ(Send("play sample from 0 notify"), 0u);
    EXPECT_EQ(WaitNotices(1).size(), 1u);
}

}   // namespace
