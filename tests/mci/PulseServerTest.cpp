// The device through a real sound server, each kind a desktop runs (a
// private PulseAudio daemon, or PipeWire with its pulse server) with a null
// sink, reached by the libpulse output, recorded from the sink's monitor
// with parec. Checks pitch, length, gaps (also on a busy machine),
// that play and pause are heard at once, that the end notice comes when the
// last sound leaves the sink and that no stream runs after it. Skipped, with
// the reason, where the daemon cannot start.
#include <sndfile.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <thread>

#include "MciTestHarness.h"
#include "PulseServer.h"
#include "SoundFixture.h"
#include "Spectrum.h"
#include "platform/audio/PulseAudioOutput.h"
#include "platform/audio/WaveAudioDevice.h"
#include "platform/audio/WaveFileDecoder.h"
#include "platform/winapi/PostedQueue.h"
#include "support/WaitUntil.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kLengthToleranceS = 0.020;
constexpr double kMaxGapS = 0.005;
constexpr double kNoticeWithinS = 0.050;
// Three busy loops on two cores delay the reader and the test's own thread
// a little (PipeWire 1.4: +5 to +7 ms mostly, 55 and 66 ms seen); still far
// below the server's half-second queue.
constexpr double kBusyNoticeWithinS = 0.100;
// With no recorder the sink's own start is not seen: the notice is timed
// from the play command, which the sound follows by up to a prebuffer.
constexpr double kIdleNoticeLateS = 0.250;
constexpr float kSoundThreshold = 0.01f;

// A busy machine: threads that spin until stopped, or for maxSeconds at most.
class BusyLoops {
public:
    BusyLoops(int count, double maxSeconds)
    {
        const Clock::time_point until =
            Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(maxSeconds));
        for (int i = 0; i < count; ++i)
            m_threads.emplace_back([this, until] {
                volatile uint64_t x = 0;
                while (!m_stop.load(std::memory_order_relaxed) && Clock::now() < until)
                    for (int k = 0; k < 100000; ++k)
                        x = x + static_cast<uint64_t>(k);
            });
    }
    ~BusyLoops()
    {
        m_stop = true;
        for (std::thread& t : m_threads)
            t.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_threads;
};

// One server of each kind for the whole suite, started by its first test;
// why it could not start, when it could not.
struct SuiteServer {
    PulseServer* server = nullptr;
    std::string noServer;
    std::string log;   // PulseAudio's debug log
};
std::map<PulseServer::Kind, SuiteServer> g_servers;
PulseServer* g_server = nullptr;   // the current test's
std::string g_serverLog;

class PulseServerPlayback : public MciTestHarness, public ::testing::WithParamInterface<PulseServer::Kind> {
protected:
    static void TearDownTestSuite()
    {
        for (auto& [kind, s] : g_servers) {
            delete s.server;
            if (!s.log.empty())
                unlink(s.log.c_str());
        }
        g_servers.clear();
        g_server = nullptr;
    }

    static SuiteServer StartServer(PulseServer::Kind kind)
    {
        SuiteServer s;
        const char* daemon = kind == PulseServer::Kind::PulseAudio ? "pulseaudio" : "pipewire-pulse";
        for (const char* tool : {daemon, "parec", "pactl"})
            if (std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) != 0) {
                s.noServer = std::string(tool) + " is not installed (tools/install-deps installs it)";
                return s;
            }
        s.server = new PulseServer(kind);
        if (kind == PulseServer::Kind::PulseAudio) {
            char log[] = "/tmp/brisola-pulse-log-XXXXXX";
            const int fd = mkstemp(log);
            if (fd >= 0) {
                close(fd);
                s.log = log;
                s.server->LogTo(s.log);
            }
        }
        if (!s.server->Start(&s.noServer)) {
            delete s.server;
            s.server = nullptr;
        }
        return s;
    }

    void SetUp() override
    {
        MciTestHarness::SetUp();
        if (!g_servers.count(GetParam()))
            g_servers[GetParam()] = StartServer(GetParam());
        const SuiteServer& s = g_servers[GetParam()];
        g_server = s.server;
        g_serverLog = s.log;
        if (!g_server) {
            std::printf("  skipped: no sound server: %s\n", s.noServer.c_str());
            GTEST_SKIP() << "no sound server: " << s.noServer;
        }
        g_server->UseFromHere();
        // What the program takes where a sound server answers.
        AudioOutputConfig config;
        config.backend = AudioOutputConfig::Backend::Pulse;
        SetAudioOutputConfig(config);
    }

    struct Played {
        std::vector<float> samples;   // the monitor's, stereo at PulseServer::kRateHz
        SoundSpan span;
        double noticeLateS = 0;   // notice time less the time the last sound left
        double startS = 0;        // from the play command to the first sound at the sink
        bool notified = false;
        int streamsAfterNotice = -1;   // our streams on the server just after the notice
        uint64_t underflows = 0;       // times the server said our stream ran dry
    };

    // A 16-bit 44.1 kHz tone of `seconds` in the test's folder.
    bool WriteCdTone(const std::string& name, double seconds, int channels = 2)
    {
        Tone tone;
        tone.rateHz = 44100;
        tone.channels = channels;
        tone.frames = static_cast<int64_t>(seconds * tone.rateHz);
        return WriteTone(m_tree.Path(name), SF_FORMAT_WAV | SF_FORMAT_PCM_16, tone);
    }

    // Starts recording the sink and waits until the recorder hears it: from
    // its first block on it hears everything.
    static void Listen(MonitorRecorder& rec)
    {
        std::string why;
        EXPECT_TRUE(rec.Start(*g_server, &why)) << why;
        WaitUntil([&] { return !rec.Samples().empty(); }, 5000);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }

    // Playback streams that run on the server (the recorder's is a record
    // stream; a corked one made ahead for the next play does not run).
    static int PlaybackStreams()
    {
        const std::string cmd = "LC_ALL=C PULSE_SERVER='" + g_server->Address() +
                                "' pactl list sink-inputs 2>/dev/null | grep -c 'Corked: no'";
        FILE* f = popen(cmd.c_str(), "r");
        if (!f)
            return -1;
        int n = -1;
        if (std::fscanf(f, "%d", &n) != 1)
            n = -1;
        pclose(f);
        return n;
    }

    // Waits for a notice while the test's time runs; when it came.
    static bool WaitNotice(double seconds, Clock::time_point* at)
    {
        const Clock::time_point deadline =
            Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
        while (Clock::now() < deadline) {
            MSG msg;
            while (PeekPostedMessage(&msg))
                if (msg.message == MM_MCINOTIFY) {
                    *at = Clock::now();
                    EXPECT_EQ(msg.wParam, MCI_NOTIFY_SUCCESSFUL);
                    return true;
                }
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        return false;
    }

    // Plays the file to its end with a notice, recording the sink meanwhile.
    Played Play(const std::string& relative, double seconds)
    {
        Played p;
        MonitorRecorder rec;
        Listen(rec);
        EXPECT_EQ(OpenSample(relative), 0u);
        const uint64_t underflows = PulseAudioOutput::Underflows();
        const Clock::time_point playAt = Clock::now();
        EXPECT_EQ(Send("play sample from 0 notify"), 0u);
        Clock::time_point noticeAt{};
        p.notified = WaitNotice(seconds + 5, &noticeAt);
        p.underflows = PulseAudioOutput::Underflows() - underflows;
        // Nothing plays now, so nothing may run on the server (no "stop" yet).
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        p.streamsAfterNotice = PlaybackStreams();
        // What the sink still plays after the notice would show as late sound.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_EQ(Send("close sample"), 0u);
        rec.Stop();
        p.samples = rec.Samples();
        p.span = FindSound(p.samples, PulseServer::kChannels, kSoundThreshold);
        if (p.notified && p.span.found)
            p.noticeLateS = std::chrono::duration<double>(noticeAt - rec.TimeOf(p.span.last)).count();
        if (p.span.found)
            p.startS = std::chrono::duration<double>(rec.TimeOf(p.span.first) - playAt).count();
        return p;
    }

    struct Gap {
        double seconds = 0;   // the longest run of near-silence inside the sound
        double atS = 0;       // where it begins, from the first sound
        double totalS = 0;    // all runs of near-silence inside it of 1 ms or more
    };
    static Gap LongestGap(const Played& p)
    {
        // A sine passes near zero twice a cycle; only longer quiet counts.
        const float quiet = kSoundThreshold / 4;
        size_t longest = 0, longestEnd = 0, run = 0, total = 0;
        for (size_t f = p.span.first; f <= p.span.last; ++f) {
            const float l = std::fabs(p.samples[f * PulseServer::kChannels]);
            const float r = std::fabs(p.samples[f * PulseServer::kChannels + 1]);
            if (std::max(l, r) < quiet) {
                ++run;
            } else {
                total += run >= PulseServer::kRateHz / 1000 ? run : 0;
                run = 0;
            }
            if (run > longest) {
                longest = run;
                longestEnd = f;
            }
        }
        Gap g;
        g.totalS = static_cast<double>(total) / PulseServer::kRateHz;
        g.seconds = static_cast<double>(longest) / PulseServer::kRateHz;
        g.atS = longest ? static_cast<double>(longestEnd + 1 - longest - p.span.first) / PulseServer::kRateHz : 0;
        return g;
    }

    // No gap of ours, and the sound as long as the file: the server never
    // said our stream ran dry (it does when we fall behind:
    // AReaderThatFallsBehindIsSeenAsAGapOfOurs), and the sink played it
    // whole. On PipeWire the sink's record also holds what its graph drops
    // by itself, now and then, on a loaded or virtual machine: a cycle or
    // several of 256 frames lost or played late, with no stream run dry and
    // for any client (paplay with half a second queued as often as we:
    // mci_server_bench, up to 53 ms under three busy loops). There the
    // quiet inside the sound is printed, not held against us, and the length
    // may grow by it.
    void ExpectWholeAndNoGapOfOurs(const Played& p, const Gap& gap, double seconds) const
    {
        const double length = static_cast<double>(p.span.Frames()) / PulseServer::kRateHz;
        EXPECT_EQ(p.underflows, 0u) << "the server ran out of our sound";
        if (GetParam() == PulseServer::Kind::PipeWire && p.underflows == 0) {
            if (gap.seconds > kMaxGapS)
                std::printf(
                    "  (PipeWire's graph dropped %.1f ms in all, at most %.1f ms at %.3f s; no stream ran dry)\n",
                    gap.totalS * 1000, gap.seconds * 1000, gap.atS);
            EXPECT_GE(length, seconds - kLengthToleranceS);
            EXPECT_LE(length, seconds + kLengthToleranceS + gap.totalS);
            return;
        }
        EXPECT_NEAR(length, seconds, kLengthToleranceS);
        EXPECT_LE(gap.seconds, kMaxGapS) << "at " << gap.atS << " s into the sound";
    }
};

struct Sample {
    const char* name;
    int format;
    int rateHz;
    int channels;
    double toneHz;
    double seconds;
};

const Sample kSamples[] = {
    {"16-bit 44.1 kHz stereo, 440 Hz", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 440, 1.0},
    {"24-bit 22.05 kHz mono, 1 kHz", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 22050, 1, 1000, 0.7},
    {"24-bit 96 kHz stereo, 3 kHz", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 96000, 2, 3000, 0.5},
    {"float 48 kHz mono, 2 kHz", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000, 1, 2000, 0.6},
};

TEST_P(PulseServerPlayback, RealFilesPlayAtTheirPitchAndLengthWithoutGaps)
{
    for (const Sample& s : kSamples) {
        SCOPED_TRACE(s.name);
        Tone tone;
        tone.rateHz = s.rateHz;
        tone.channels = s.channels;
        tone.freqHz = s.toneHz;
        tone.frames = static_cast<int64_t>(s.seconds * s.rateHz);
        ASSERT_TRUE(WriteTone(m_tree.Path("t.wav"), s.format, tone));
        Played p = Play("t.wav", s.seconds);
        ASSERT_TRUE(p.notified) << "no end notice";
        ASSERT_TRUE(p.span.found) << "the sink played only silence";
        const double length = static_cast<double>(p.span.Frames()) / PulseServer::kRateHz;
        const Gap gap = LongestGap(p);
        std::vector<float> left = Channel(p.samples, PulseServer::kChannels, 0);
        const size_t window = PulseServer::kRateHz / 10;
        const double peak = PeakFrequencyHz(left.data() + p.span.first + (p.span.Frames() - window) / 2, window,
                                            PulseServer::kRateHz, 100, 8000);
        std::printf(
            "  %-34s length %.4f s, pitch %.0f Hz, longest gap %.1f ms (at %.3f s), first sound %.1f ms after play,"
            " notice %+.1f ms after the last sound\n",
            s.name, length, peak, gap.seconds * 1000, gap.atS, p.startS * 1000, p.noticeLateS * 1000);
        EXPECT_NEAR(peak, s.toneHz, 10.0);
        ExpectWholeAndNoGapOfOurs(p, gap, s.seconds);
        // Channel 1 of a stereo tone is an octave up.
        if (s.channels == 2) {
            std::vector<float> right = Channel(p.samples, PulseServer::kChannels, 1);
            EXPECT_NEAR(PeakFrequencyHz(right.data() + p.span.first + (p.span.Frames() - window) / 2, window,
                                        PulseServer::kRateHz, 100, 8000),
                        2 * s.toneHz, 10.0);
        }
    }
}

TEST_P(PulseServerPlayback, TheEndNoticeComesAsTheLastSoundLeaves)
{
    ASSERT_TRUE(WriteCdTone("ten.wav", 10));
    Played p = Play("ten.wav", 10);
    ASSERT_TRUE(p.notified);
    ASSERT_TRUE(p.span.found);
    const double length = static_cast<double>(p.span.Frames()) / PulseServer::kRateHz;
    const Gap gap = LongestGap(p);
    std::printf("  10 s file: length %.4f s, longest gap %.1f ms (at %.3f s), notice %+.1f ms after the last sound\n",
                length, gap.seconds * 1000, gap.atS, p.noticeLateS * 1000);
    ExpectWholeAndNoGapOfOurs(p, gap, 10.0);
    EXPECT_LE(std::fabs(p.noticeLateS), kNoticeWithinS);
    EXPECT_EQ(p.streamsAfterNotice, 0) << "a stream still runs on the server after the sound has ended";
}

// A medium that stalls once, 1.5 s into the file, for longer than the
// reader and the server hold between them, and longer than a server that
// answers nothing is given.
class StallOnceDecoder : public WaveFileDecoder {
public:
    ReadResult Read(float* out, size_t maxFrames, size_t* got) override
    {
        if (!m_stalled && m_read > 3 * RateHz() / 2) {
            m_stalled = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(3500));
        }
        const ReadResult r = WaveFileDecoder::Read(out, maxFrames, got);
        m_read += static_cast<int64_t>(*got);
        return r;
    }

private:
    int64_t m_read = 0;
    bool m_stalled = false;
};

// The gap checks above would see a gap of ours: the server says our stream
// ran dry, and the gap is as long as the stall less what was queued. A slow
// medium is no hung server: the rest of the sound follows the gap.
TEST_P(PulseServerPlayback, AReaderThatFallsBehindIsSeenAsAGapOfOurs)
{
    ASSERT_TRUE(WriteCdTone("three.wav", 3));
    WaveAudioDevice::SetDecoderFactory([] { return std::make_unique<StallOnceDecoder>(); });
    Played p = Play("three.wav", 5);
    WaveAudioDevice::SetDecoderFactory(nullptr);
    ASSERT_TRUE(p.notified);
    ASSERT_TRUE(p.span.found);
    const Gap gap = LongestGap(p);
    std::printf("  stalled reader: longest gap %.1f ms (at %.3f s), the server said it ran dry %u times\n",
                gap.seconds * 1000, gap.atS, static_cast<unsigned>(p.underflows));
    EXPECT_GE(p.underflows, 1u);
    EXPECT_GT(gap.seconds, 0.3);
    EXPECT_GT(static_cast<double>(p.span.Frames()) / PulseServer::kRateHz, 3.0 + gap.seconds - 0.1)
        << "the sound after the stall was not played";
}

std::string ThisThreadsName()
{
    std::string name;
    if (FILE* f = std::fopen("/proc/thread-self/comm", "r")) {
        char buf[32] = {};
        if (std::fgets(buf, sizeof buf, f))
            name = buf;
        std::fclose(f);
    }
    return name;
}

// The sound server's thread is named for it; the thread that plays (the
// program's UI thread) keeps its own name.
TEST_P(PulseServerPlayback, TheThreadThatPlaysKeepsItsName)
{
    const std::string before = ThisThreadsName();
    ASSERT_TRUE(WriteCdTone("half.wav", 0.5, 1));
    Played p = Play("half.wav", 1);
    ASSERT_TRUE(p.notified);
    EXPECT_EQ(ThisThreadsName(), before);
}

// No recorder during the play: an idle null sink keeps a buffer of seconds,
// and a stream that starts into it must still be told to end only when its
// last sound has left the sink, a tone's length after the play.
TEST_P(PulseServerPlayback, TheEndNoticeIsNotEarlyOnAnIdleSinkWithALongBuffer)
{
    constexpr double kToneS = 3;
    ASSERT_TRUE(WriteCdTone("three.wav", kToneS));
    constexpr int kPlays = 6;
    std::string figures;
    int early = 0, late = 0;
    for (int i = 0; i < kPlays; ++i) {
        // The sink falls back to its long buffer once nothing is connected.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ASSERT_EQ(OpenSample("three.wav"), 0u);
        const Clock::time_point playAt = Clock::now();
        ASSERT_EQ(Send("play sample from 0 notify"), 0u);
        Clock::time_point noticeAt{};
        const bool notified = WaitNotice(kToneS + 5, &noticeAt);
        EXPECT_EQ(Send("close sample"), 0u);
        ASSERT_TRUE(notified) << "no end notice";
        const double lateS = std::chrono::duration<double>(noticeAt - playAt).count() - kToneS;
        char buf[32];
        std::snprintf(buf, sizeof buf, " %+.0f", lateS * 1000);
        figures += buf;
        early += lateS < -kNoticeWithinS;
        // A play starts within tens of milliseconds; a notice that waited
        // for the whole of the sink's buffer would come seconds late.
        late += lateS > kIdleNoticeLateS;
    }
    std::printf("  idle sink, notice after play less the tone's 3 s, ms:%s\n", figures.c_str());
    EXPECT_EQ(early, 0) << "notices before the sound's end:" << figures << " ms";
    EXPECT_EQ(late, 0) << "notices long after the sound's end:" << figures << " ms";
}

TEST_P(PulseServerPlayback, ABusyMachineCausesNoGap)
{
    ASSERT_TRUE(WriteCdTone("five.wav", 5));
    Played p;
    {
        // Three spinning threads on two cores, besides whatever else runs.
        BusyLoops busy(3, 20);
        p = Play("five.wav", 5);
    }
    ASSERT_TRUE(p.notified);
    ASSERT_TRUE(p.span.found);
    const double length = static_cast<double>(p.span.Frames()) / PulseServer::kRateHz;
    const Gap gap = LongestGap(p);
    std::printf(
        "  busy: length %.4f s, longest gap %.1f ms (at %.3f s), first sound %.1f ms after play, notice %+.1f ms\n",
        length, gap.seconds * 1000, gap.atS, p.startS * 1000, p.noticeLateS * 1000);
    ExpectWholeAndNoGapOfOurs(p, gap, 5.0);
    EXPECT_LE(std::fabs(p.noticeLateS), kBusyNoticeWithinS);
}

// The deep queue on the server must not be heard as delay: a play sounds
// at once, a pause silences at once, and continuing goes on where the
// listener was (not where the queue had got to).
TEST_P(PulseServerPlayback, PlayPauseAndContinueAreHeardAtOnceAndNothingIsSkippedOrRepeated)
{
    ASSERT_TRUE(WriteCdTone("two.wav", 2));
    MonitorRecorder rec;
    Listen(rec);
    ASSERT_EQ(OpenSample("two.wav"), 0u);
    const Clock::time_point playAt = Clock::now();
    ASSERT_EQ(Send("play sample from 0 notify"), 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    const Clock::time_point pauseAt = Clock::now();
    ASSERT_EQ(Send("stop sample"), 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    const Clock::time_point continueAt = Clock::now();
    ASSERT_EQ(Send("play sample notify"), 0u);
    Clock::time_point noticeAt{};
    EXPECT_TRUE(WaitNotice(5, &noticeAt));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(Send("close sample"), 0u);
    rec.Stop();

    // Two runs of sound with the pause between them.
    Played p;
    p.samples = rec.Samples();
    p.span = FindSound(p.samples, PulseServer::kChannels, kSoundThreshold);
    ASSERT_TRUE(p.span.found);
    const Gap pause = LongestGap(p);
    const size_t pauseFrames = static_cast<size_t>(pause.seconds * PulseServer::kRateHz + 0.5);
    const size_t firstEnd = p.span.first + static_cast<size_t>(pause.atS * PulseServer::kRateHz + 0.5);
    const size_t secondStart = firstEnd + pauseFrames;
    const auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    const double startMs = ms(rec.TimeOf(p.span.first) - playAt);
    const double silenceMs = ms(rec.TimeOf(firstEnd) - pauseAt);
    const double resumeMs = ms(rec.TimeOf(secondStart) - continueAt);
    const double heardS = static_cast<double>(p.span.Frames() - pauseFrames) / PulseServer::kRateHz;
    std::printf("  play -> sound %.1f ms, pause -> silence %.1f ms, continue -> sound %.1f ms, heard %.4f s of 2 s\n",
                startMs, silenceMs, resumeMs, heardS);
    // Bounds far above what it takes, far below the server's queue.
    EXPECT_LT(startMs, 60.0);
    EXPECT_LT(silenceMs, 60.0) << "the queued sound played on after the pause";
    EXPECT_LT(resumeMs, 60.0);
    EXPECT_NEAR(heardS, 2.0, 0.030) << "continuing skipped or repeated sound";
}

// A sweep from 200 Hz to 12 kHz in `seconds`, 16-bit 48 kHz stereo: each
// stretch of it sounds unlike any other, so a piece of a recording is found
// in it by cross-correlation.
std::vector<float> Sweep(double seconds)
{
    const size_t frames = static_cast<size_t>(seconds * PulseServer::kRateHz);
    const double k = std::log(12000.0 / 200.0) / seconds;
    std::vector<float> out(frames);
    for (size_t f = 0; f < frames; ++f) {
        const double t = static_cast<double>(f) / PulseServer::kRateHz;
        out[f] = static_cast<float>(0.5 * std::sin(2 * M_PI * 200.0 * (std::exp(k * t) - 1) / k));
    }
    return out;
}

// Where in `sweep` the `length` frames of channel 0 of the recording from
// frame `at` on lie, searched within `within` frames of `near`.
size_t Locate(const std::vector<float>& rec, size_t at, size_t length, const std::vector<float>& sweep, size_t near,
              size_t within)
{
    const size_t from = near > within ? near - within : 0;
    const size_t to = std::min(near + within, sweep.size() - length);
    size_t best = from;
    double bestScore = -2;
    for (size_t m = from; m <= to; ++m) {
        double xy = 0, yy = 0;
        for (size_t i = 0; i < length; ++i) {
            xy += static_cast<double>(rec[(at + i) * PulseServer::kChannels]) * sweep[m + i];
            yy += static_cast<double>(sweep[m + i]) * sweep[m + i];
        }
        const double score = yy > 0 ? xy / std::sqrt(yy) : -1;
        if (score > bestScore) {
            bestScore = score;
            best = m;
        }
    }
    return best;
}

// The runs of sound in a recording, split by 50 ms of quiet or more: first
// and last frame of each.
std::vector<std::pair<size_t, size_t>> SoundRuns(const std::vector<float>& rec)
{
    std::vector<std::pair<size_t, size_t>> runs;
    const size_t frames = rec.size() / PulseServer::kChannels, split = PulseServer::kRateHz / 20;
    size_t quiet = split;
    for (size_t f = 0; f < frames; ++f) {
        if (std::fabs(rec[f * PulseServer::kChannels]) < kSoundThreshold) {
            ++quiet;
            continue;
        }
        if (quiet >= split)
            runs.emplace_back(f, f);
        runs.back().second = f;
        quiet = 0;
    }
    return runs;
}

// A pause and a continue go on from the very frame the listener last heard,
// by the server's own count of what it played, whatever quantum its graph
// runs at (the largest ones held the most in the server when it was
// paused). A sweep paused five times is found again in the recording, piece
// by piece, by cross-correlation: each pause skips or repeats 5 ms at most.
TEST_P(PulseServerPlayback, APauseAndContinueSkipAndRepeatNothingAtAnyQuantum)
{
    constexpr double kSweepS = 4.0, kWithinMs = 5.0;
    const std::vector<float> sweep = Sweep(kSweepS);
    {
        SF_INFO info{};
        info.samplerate = PulseServer::kRateHz;
        info.channels = 2;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* f = sf_open(m_tree.Path("sweep.wav").c_str(), SFM_WRITE, &info);
        ASSERT_NE(f, nullptr);
        std::vector<float> stereo(sweep.size() * 2);
        for (size_t i = 0; i < sweep.size(); ++i)
            stereo[2 * i] = stereo[2 * i + 1] = sweep[i];
        sf_writef_float(f, stereo.data(), static_cast<sf_count_t>(sweep.size()));
        ASSERT_EQ(sf_close(f), 0);
    }
    // PulseAudio has no quantum (0: as it runs).
    const std::vector<int> quanta =
        GetParam() == PulseServer::Kind::PipeWire ? std::vector<int>{1024, 2048} : std::vector<int>{0};
    for (const int quantum : quanta) {
        SCOPED_TRACE("quantum " + std::to_string(quantum));
        if (quantum > 0) {
            ASSERT_TRUE(g_server->ForceQuantum(quantum));
        }
        MonitorRecorder rec;
        Listen(rec);
        ASSERT_EQ(OpenSample("sweep.wav"), 0u);
        ASSERT_EQ(Send("play sample from 0 notify"), 0u);
        constexpr int kPauses = 5;
        for (int i = 0; i < kPauses; ++i) {
            // At every phase of a cycle of the graph.
            std::this_thread::sleep_for(std::chrono::milliseconds(430 + 37 * i));
            ASSERT_EQ(Send("stop sample"), 0u);
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
            ASSERT_EQ(Send("play sample notify"), 0u);
        }
        Clock::time_point noticeAt{};
        EXPECT_TRUE(WaitNotice(10, &noticeAt));
        EXPECT_EQ(Send("close sample"), 0u);
        rec.Stop();
        if (quantum > 0)
            g_server->ForceQuantum(0);
        const std::vector<float> samples = rec.Samples();
        const std::vector<std::pair<size_t, size_t>> runs = SoundRuns(samples);
        ASSERT_EQ(runs.size(), static_cast<size_t>(kPauses + 1)) << "the sound did not break at each pause";
        // Each run's first and last frame as frames of the sweep, from 40 ms
        // pieces just inside it.
        const size_t piece = PulseServer::kRateHz / 25, inset = PulseServer::kRateHz / 500;
        const size_t within = PulseServer::kRateHz / 4;
        size_t expected = 0;
        std::vector<std::pair<int64_t, int64_t>> inSweep;
        for (const auto& [first, last] : runs) {
            ASSERT_GT(last - first, 2 * (piece + inset)) << "a run of sound too short to be found";
            const size_t head = Locate(samples, first + inset, piece, sweep, expected, within);
            const int64_t begins = static_cast<int64_t>(head) - static_cast<int64_t>(inset);
            const size_t tailAt = last - inset - piece;
            const size_t tail =
                Locate(samples, tailAt, piece, sweep, static_cast<size_t>(begins) + (tailAt - first), within);
            const int64_t ends = static_cast<int64_t>(tail) + static_cast<int64_t>(last - tailAt);
            inSweep.emplace_back(begins, ends);
            expected = static_cast<size_t>(std::max<int64_t>(ends, 0));
        }
        std::string jumps;
        double worst = 0;
        for (size_t k = 0; k + 1 < inSweep.size(); ++k) {
            const double ms =
                1000.0 * static_cast<double>(inSweep[k + 1].first - inSweep[k].second - 1) / PulseServer::kRateHz;
            char text[32];
            std::snprintf(text, sizeof text, " %+.1f", ms);
            jumps += text;
            worst = std::max(worst, std::fabs(ms));
        }
        std::printf(
            "  quantum %d: the play began %.1f ms into the sweep; each pause skipped (+) or repeated (-), ms:%s\n",
            quantum, 1000.0 * static_cast<double>(inSweep.front().first) / PulseServer::kRateHz, jumps.c_str());
        EXPECT_LE(worst, kWithinMs) << jumps;
        ResetPostedQueue();
    }
}

// A tone without end, for the output alone.
class EndlessTone : public AudioSource {
public:
    size_t Render(float* out, size_t frames) override
    {
        for (size_t f = 0; f < frames; ++f, ++m_frame) {
            const float v =
                0.5f * static_cast<float>(std::sin(2 * M_PI * 440.0 * static_cast<double>(m_frame) / 48000));
            out[2 * f] = out[2 * f + 1] = v;
        }
        return frames;
    }

private:
    uint64_t m_frame = 0;
};

// A drain (what the output still holds plays out) is ended at once by a
// stop or a close that follows it: a stop that took the drained output for
// paused already left its sound playing on, and the drain's answer reached
// an output already freed (use after free, seen under ASan).
TEST_P(PulseServerPlayback, AStopOrCloseAfterADrainSilencesAtOnce)
{
    for (const bool close : {false, true}) {
        SCOPED_TRACE(close ? "close" : "stop");
        MonitorRecorder rec;
        Listen(rec);
        AudioOutputConfig config;
        config.rateHz = 48000;
        config.channels = 2;
        EndlessTone tone;
        auto out = std::make_unique<PulseAudioOutput>(config);
        std::string why;
        ASSERT_TRUE(out->Open(&tone, &why)) << why;
        out->SetPaused(false);
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        out->Drain();   // the server holds a good part of a second
        const Clock::time_point at = Clock::now();
        if (close) {
            out->Close();
            out.reset();
        } else {
            out->SetPaused(true);
        }
        // The drain's answer comes meanwhile.
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        EXPECT_EQ(PlaybackStreams(), 0);
        rec.Stop();
        const SoundSpan span = FindSound(rec.Samples(), PulseServer::kChannels, kSoundThreshold);
        ASSERT_TRUE(span.found);
        const double lateMs = std::chrono::duration<double, std::milli>(rec.TimeOf(span.last) - at).count();
        std::printf("  %s after a drain: the sound went on %.1f ms\n", close ? "close" : "stop", lateMs);
        EXPECT_LT(lateMs, 60.0) << "what the output held played on";
        if (out)
            out->Close();
    }
}

// Rewinds of the sink the daemon logged from byte `from` on.
int RewindsLogged(std::streamoff from, std::streamoff* end)
{
    std::ifstream log(g_serverLog);
    log.seekg(from);
    int n = 0;
    std::string line;
    while (std::getline(log, line))
        n += line.find("sink.c: Processing rewind") != std::string::npos;
    log.clear();
    log.seekg(0, std::ios::end);
    *end = log.tellg();
    return n;
}

// Each play start hands the server its first request at once: the sink
// takes the stream in with one rewind or two, not one for every block that
// came after it began (each a chance of a glitch on a card that rewinds
// badly). That the first sound still comes at once is checked above.
TEST_P(PulseServerPlayback, APlayStartMakesTheSinkRewindOnceOrTwice)
{
    if (GetParam() != PulseServer::Kind::PulseAudio)
        GTEST_SKIP() << "the sink's rewinds are read from PulseAudio's debug log";
    ASSERT_FALSE(g_serverLog.empty());
    ASSERT_TRUE(WriteCdTone("one.wav", 1));
    // Recorded from seconds before, as a sink with a card's short period.
    // (Without a recorder this null sink mixes a stream's whole latency
    // ahead and runs it dry over and over, rewinding hundreds of times a
    // second whatever the client does: no measure of a play's start.)
    MonitorRecorder rec;
    Listen(rec);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    std::streamoff at = 0;
    RewindsLogged(0, &at);
    std::string figures;
    int most = 0;
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(OpenSample("one.wav"), 0u);
        ASSERT_EQ(Send("play sample from 0 notify"), 0u);
        // The start is over long before the end.
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        const int rewinds = RewindsLogged(at, &at);
        Clock::time_point noticeAt{};
        EXPECT_TRUE(WaitNotice(5, &noticeAt));
        EXPECT_EQ(Send("close sample"), 0u);
        RewindsLogged(at, &at);
        figures += " " + std::to_string(rewinds);
        most = std::max(most, rewinds);
    }
    std::printf("  rewinds logged per play start:%s\n", figures.c_str());
    EXPECT_LE(most, 2) << figures;
}

INSTANTIATE_TEST_SUITE_P(Servers, PulseServerPlayback,
                         ::testing::Values(PulseServer::Kind::PulseAudio, PulseServer::Kind::PipeWire),
                         [](const ::testing::TestParamInfo<PulseServer::Kind>& info) {
                             return std::string(PulseServer::Name(info.param));
                         });

}   // namespace
