// Every sample format libsndfile reads from a WAV file plays, every
// encoding a decoder here knows plays its whole sound and no more, and every
// channel count from one to eight lands on the right side.
#include <sndfile.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "MciTestHarness.h"
#include "SoundFixture.h"
#include "Spectrum.h"
#include "platform/winapi/DriveMap.h"
#include "support/EncodedTones.h"
#include "support/LittleEndian.h"

namespace {

struct Variant {
    const char* name;
    int format;
    double maxRmsError;   // lossy codings are allowed their noise
};

const Variant kVariants[] = {
    {"unsigned 8-bit", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 0.01},
    {"16-bit", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 0.01},
    {"24-bit", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 0.01},
    {"32-bit", SF_FORMAT_WAV | SF_FORMAT_PCM_32, 0.01},
    {"32-bit float", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 0.01},
    {"64-bit float", SF_FORMAT_WAV | SF_FORMAT_DOUBLE, 0.01},
    {"extensible 16-bit", SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, 0.01},
    {"extensible 24-bit", SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, 0.01},
    {"extensible float", SF_FORMAT_WAVEX | SF_FORMAT_FLOAT, 0.01},
    {"A-law", SF_FORMAT_WAV | SF_FORMAT_ALAW, 0.02},
    {"mu-law", SF_FORMAT_WAV | SF_FORMAT_ULAW, 0.02},
    {"IMA ADPCM", SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, 0.05},
    {"MS ADPCM", SF_FORMAT_WAV | SF_FORMAT_MS_ADPCM, 0.05},
    {"RF64 16-bit", SF_FORMAT_RF64 | SF_FORMAT_PCM_16, 0.01},
};

class WaveFormats : public MciTestHarness {
protected:
    // Plays the whole file on the instant null output; the recording.
    std::vector<float> PlayToTheEnd(const std::string& relative)
    {
        ClearRecording();
        EXPECT_EQ(Send("open waveaudio!" + DrivePath(relative) + " alias fmt"), 0u);
        EXPECT_EQ(Send("play fmt from 0 notify"), 0u);
        std::vector<MSG> notices = WaitNotices(1);
        EXPECT_EQ(notices.size(), 1u);
        if (!notices.empty()) {
            EXPECT_EQ(notices[0].wParam, MCI_NOTIFY_SUCCESSFUL);
        }
        EXPECT_EQ(Send("close fmt"), 0u);
        return Recorded();
    }
};

TEST_F(WaveFormats, EverySampleFormatPlaysAtItsSpeed)
{
    Tone tone;
    tone.rateHz = 22050;
    tone.channels = 1;
    tone.frames = 22050 / 5;   // 200 ms
    for (const Variant& v : kVariants) {
        SCOPED_TRACE(v.name);
        ASSERT_TRUE(WriteTone(m_tree.Path("v.wav"), v.format, tone));
        std::vector<float> rec = PlayToTheEnd("v.wav");
        SoundSpan span = FindSound(rec, kOutChannels, 0.02f);
        EXPECT_NEAR(static_cast<double>(span.Frames()), 0.2 * kOutRateHz, 512);
        EXPECT_LT(RmsError(rec, kOutChannels, 0, span, kOutRateHz, [&](double t) { return tone.Value(0, t); }),
                  v.maxRmsError);
    }
}

// Every WAV encoding sox writes, and FFmpeg's WAV encoders for what
// libsndfile cannot decode, each from the same half second of a 1 kHz tone
// at 8 kHz (the rate GSM 6.10 needs). Each must play its decoded length, the
// reference being what FFmpeg's command-line tool decodes, cut to the fact
// chunk's count for coders whose last block is padding; and the tone must
// sound as long as it does in that decode (an encoder may lose some itself).
TEST_F(WaveFormats, EveryEncodingMadeHerePlaysItsDecodedLengthAtItsPitch)
{
    if (!RunQuiet("sox --version >/dev/null") || !RunQuiet("ffmpeg -version >/dev/null"))
        GTEST_SKIP() << "sox or ffmpeg is not installed (tools/install-deps installs them)";
    constexpr double kToneHz = 1000;
    const std::string source = m_tree.Path("source.wav");
    const std::string encoded = m_tree.Path("enc.wav");
    ASSERT_TRUE(RunQuiet("sox -n -r 8000 -c 1 -b 16 '" + source + "' synth 0.5 sine 1000 vol 0.5"));
    for (const Encoding& e : EncodingsMadeHere()) {
        SCOPED_TRACE(e.name);
        const std::string make = EncodeCommand(e, source, encoded);
        if (!RunQuiet(make)) {
            ADD_FAILURE() << "could not make the file: " << make;
            continue;
        }
        const WavFacts facts = ReadWavFacts(encoded);
        std::vector<float> decoded;
        ASSERT_TRUE(FfmpegDecode(encoded, &decoded));
        ASSERT_GT(facts.rateHz, 0u);
        int64_t reference = static_cast<int64_t>(decoded.size());
        if (e.factIsLength && facts.fact > 0)
            reference = std::min(reference, facts.fact);
        decoded.resize(static_cast<size_t>(reference));
        const SoundSpan tone = FindSound(decoded, 1, 0.05f);
        ASSERT_TRUE(tone.found);
        const auto ms = [&facts](int64_t frames) { return static_cast<double>(frames) * 1000.0 / facts.rateHz; };

        ClearRecording();
        ASSERT_EQ(Send("open waveaudio!" + DrivePath("enc.wav") + " alias fmt"), 0u);
        // Before playing the length may be an estimate, but not by more than a block.
        EXPECT_NEAR(std::stod(Status("fmt", "length")), ms(reference), ms(e.blockFrames) + 1);
        ASSERT_EQ(Send("play fmt from 0 notify"), 0u);
        std::vector<MSG> notices = WaitNotices(1);
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(notices[0].wParam, MCI_NOTIFY_SUCCESSFUL);
        // Played to the end, the length is what was played: to the frame.
        EXPECT_NEAR(std::stod(Status("fmt", "length")), ms(reference), 1.0);
        EXPECT_EQ(Status("fmt", "position"), Status("fmt", "length"));
        EXPECT_EQ(Send("close fmt"), 0u);

        std::vector<float> rec = Recorded();
        SoundSpan span = FindSound(rec, kOutChannels, 0.05f);
        ASSERT_TRUE(span.found) << "only silence was played";
        EXPECT_NEAR(static_cast<double>(span.Frames()) / kOutRateHz, ms(static_cast<int64_t>(tone.Frames())) / 1000,
                    0.005);
        std::vector<float> left = Channel(rec, kOutChannels, 0);
        const size_t window = kOutRateHz / 10;   // 10 Hz bins
        ASSERT_GT(span.Frames(), window);
        const double peak =
            PeakFrequencyHz(left.data() + span.first + (span.Frames() - window) / 2, window, kOutRateHz, 100, 3900);
        EXPECT_NEAR(peak, kToneHz, 10.0);
    }
}

// Sets the count of the file's fact chunk: after its header, 8 bytes in
// RIFF, 24 in Wave64 (whose chunk names begin with the RIFF names).
bool SetFactCount(const std::string& path, uint32_t count)
{
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    std::string d((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    const size_t at = d.find("fact", 12);
    const size_t countAt = at + (d.compare(0, 4, "riff") == 0 ? 24 : 8);
    if (at == std::string::npos || countAt + 4 > d.size())
        return false;
    std::vector<uint8_t> le;
    Put32(le, count);
    f.clear();
    f.seekp(static_cast<std::streamoff>(countAt));
    f.write(reinterpret_cast<const char*>(le.data()), 4);
    return static_cast<bool>(f);
}

// Puts a junk chunk of `bytes` (a multiple of 8) right after the WAVE tag of
// a RIFF or Wave64 file, so that the chunks after it begin that much later.
bool InsertJunk(const std::string& path, uint32_t bytes)
{
    std::ifstream in(path, std::ios::binary);
    std::string d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    const bool w64 = d.compare(0, 4, "riff") == 0;
    if (d.size() < 40 || (!w64 && d.compare(0, 4, "RIFF") != 0))
        return false;
    std::vector<uint8_t> junk;
    if (w64) {
        static const uint8_t kJunkGuid[16] = {'j',  'u',  'n',  'k',  0xf3, 0xac, 0xd3, 0x11,
                                              0x8c, 0xd1, 0x00, 0xc0, 0x4f, 0x8e, 0xdb, 0x8a};
        junk.assign(kJunkGuid, kJunkGuid + 16);
        Put32(junk, bytes + 24);   // Wave64 sizes count their header, in 64 bits
        Put32(junk, 0);
    } else {
        PutTag(junk, "JUNK");
        Put32(junk, bytes);
    }
    junk.resize(junk.size() + bytes, 0);
    const size_t at = w64 ? 40 : 12;
    d.insert(at, reinterpret_cast<const char*>(junk.data()), junk.size());
    std::vector<uint8_t> size;
    if (w64) {
        Put32(size, static_cast<uint32_t>(d.size()));
        Put32(size, 0);
    } else {
        Put32(size, static_cast<uint32_t>(d.size() - 8));
    }
    d.replace(w64 ? 16 : 4, size.size(), reinterpret_cast<const char*>(size.data()), size.size());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(d.data(), static_cast<std::streamsize>(d.size()));
    return static_cast<bool>(out);
}

// A block coder's fact chunk counts the frames that are sound, the rest of
// the last block being padding; whichever decoder reads the file, in either
// container, it sets the length, also where it counts less than the data
// holds (a writer that counts only the sound, or a cut), and where other
// chunks put it beyond the part of the header read at open.
TEST_F(WaveFormats, TheFactChunkOfABlockCoderSetsTheLengthInEitherContainer)
{
    if (!RunQuiet("sox --version >/dev/null") || !RunQuiet("ffmpeg -version >/dev/null"))
        GTEST_SKIP() << "sox or ffmpeg is not installed (tools/install-deps installs them)";
    struct Case {
        const char* name;
        const char* options;
        uint32_t junkBytes;   // ahead of the format chunk
    };
    const Case cases[] = {
        {"IMA ADPCM, read by libsndfile", "-c:a adpcm_ima_wav -f wav", 0},
        {"IMA ADPCM in Wave64, read by libsndfile", "-c:a adpcm_ima_wav -f w64", 0},
        {"Yamaha ADPCM, read by FFmpeg", "-c:a adpcm_yamaha -f wav", 0},
        {"G.722 in Wave64, read by FFmpeg", "-c:a g722 -f w64", 0},
        {"IMA ADPCM behind 6 KB of junk", "-c:a adpcm_ima_wav -f wav", 6000},
        {"IMA ADPCM in Wave64 behind 6 KB of junk", "-c:a adpcm_ima_wav -f w64", 6000},
        {"G.722 in Wave64 behind 6 KB of junk", "-c:a g722 -f w64", 6000},
    };
    constexpr uint32_t kFact = 3000;   // of the 4000 frames of the tone
    const std::string source = m_tree.Path("source.wav");
    const std::string encoded = m_tree.Path("enc.wav");
    ASSERT_TRUE(RunQuiet("sox -n -r 8000 -c 1 -b 16 '" + source + "' synth 0.5 sine 1000 vol 0.5"));
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ASSERT_TRUE(RunQuiet("ffmpeg -nostdin -v error -y -i '" + source + "' " + k.options + " '" + encoded + "'"));
        ASSERT_TRUE(SetFactCount(encoded, kFact));
        if (k.junkBytes) {
            ASSERT_TRUE(InsertJunk(encoded, k.junkBytes));
        }
        ClearRecording();
        ASSERT_EQ(Send("open waveaudio!" + DrivePath("enc.wav") + " alias fmt"), 0u);
        EXPECT_EQ(Status("fmt", "length"), "375");
        ASSERT_EQ(Send("play fmt from 0 notify"), 0u);
        std::vector<MSG> notices = WaitNotices(1);
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(notices[0].wParam, MCI_NOTIFY_SUCCESSFUL);
        EXPECT_EQ(Status("fmt", "length"), "375");
        EXPECT_EQ(Send("close fmt"), 0u);
        const SoundSpan span = FindSound(Recorded(), kOutChannels, 0.05f);
        ASSERT_TRUE(span.found);
        EXPECT_NEAR(static_cast<double>(span.Frames()) / kOutRateHz, 0.375, 0.005);
    }
}

// A mono WAV of one encoding, from its parts; factFrames < 0 writes no fact chunk.
std::vector<uint8_t> CodedWav(uint16_t tag, uint32_t rateHz, uint32_t byteRate, uint16_t blockAlign, uint16_t bits,
                              const std::vector<uint8_t>& fmtExtra, int64_t factFrames,
                              const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> fmt;
    Put16(fmt, tag);
    Put16(fmt, 1);
    Put32(fmt, rateHz);
    Put32(fmt, byteRate);
    Put16(fmt, blockAlign);
    Put16(fmt, bits);
    Put16(fmt, static_cast<uint16_t>(fmtExtra.size()));
    fmt.insert(fmt.end(), fmtExtra.begin(), fmtExtra.end());
    std::vector<uint8_t> body;
    PutTag(body, "WAVE");
    PutTag(body, "fmt ");
    Put32(body, static_cast<uint32_t>(fmt.size()));
    body.insert(body.end(), fmt.begin(), fmt.end());
    if (factFrames >= 0) {
        PutTag(body, "fact");
        Put32(body, 4);
        Put32(body, static_cast<uint32_t>(factFrames));
    }
    PutTag(body, "data");
    Put32(body, static_cast<uint32_t>(data.size()));
    body.insert(body.end(), data.begin(), data.end());
    std::vector<uint8_t> wav;
    PutTag(wav, "RIFF");
    Put32(wav, static_cast<uint32_t>(body.size()));
    wav.insert(wav.end(), body.begin(), body.end());
    return wav;
}

std::vector<uint8_t> Noise(size_t bytes)
{
    std::vector<uint8_t> v(bytes);
    uint32_t x = 12345;
    for (uint8_t& b : v) {
        x = x * 1103515245u + 12345u;
        b = static_cast<uint8_t>(x >> 16);
    }
    return v;
}

// FFmpeg cannot seek to the frame in every coder, so the decoder decodes
// its way there: forward from where it is, backward from the start again.
// Each play from a position must sound the rest of the reference decode.
TEST_F(WaveFormats, AFileFfmpegDecodesPlaysFromAnyPositionToTheFrame)
{
    if (!RunQuiet("sox --version >/dev/null") || !RunQuiet("ffmpeg -version >/dev/null"))
        GTEST_SKIP() << "sox or ffmpeg is not installed (tools/install-deps installs them)";
    const std::string source = m_tree.Path("source.wav");
    const std::string encoded = m_tree.Path("enc.wav");
    ASSERT_TRUE(RunQuiet("sox -n -r 8000 -c 1 -b 16 '" + source + "' synth 0.5 sine 1000 vol 0.5"));
    for (const char* options : {"-c:a adpcm_g726", "-c:a libmp3lame"}) {
        SCOPED_TRACE(options);
        ASSERT_TRUE(
            RunQuiet("ffmpeg -nostdin -v error -y -i '" + source + "' " + options + " -f wav '" + encoded + "'"));
        std::vector<float> decoded;
        ASSERT_TRUE(FfmpegDecode(encoded, &decoded));
        ASSERT_EQ(Send("open waveaudio!" + DrivePath("enc.wav") + " alias fmt"), 0u);
        // Forward from the open, back, forward again, and back to the start.
        for (int fromMs : {300, 100, 250, 0}) {
            SCOPED_TRACE(fromMs);
            ClearRecording();
            ASSERT_EQ(Send("play fmt from " + std::to_string(fromMs) + " notify"), 0u);
            std::vector<MSG> notices = WaitNotices(1);
            ASSERT_EQ(notices.size(), 1u);
            EXPECT_EQ(notices[0].wParam, MCI_NOTIFY_SUCCESSFUL);
            const std::vector<float> rest(decoded.begin() + fromMs * 8, decoded.end());
            const SoundSpan expected = FindSound(rest, 1, 0.05f);
            const SoundSpan played = FindSound(Recorded(), kOutChannels, 0.05f);
            ASSERT_EQ(played.found, expected.found);
            EXPECT_NEAR(static_cast<double>(played.Frames()) / kOutRateHz,
                        static_cast<double>(expected.Frames()) / 8000, 0.005);
        }
        EXPECT_EQ(Send("close fmt"), 0u);
    }
}

// No TrueSpeech encoder exists here, so its file is made by hand: the
// header the old system's codec wrote around frames of made-up bytes. What
// it shows is that the decoder runs and the fact chunk, not the last
// frame's padding, sets the length.
TEST_F(WaveFormats, TrueSpeechPlaysTheLengthItsHeaderCounts)
{
    std::vector<uint8_t> extra;
    Put16(extra, 1);     // revision
    Put16(extra, 240);   // frames per 32-byte block
    extra.resize(32, 0);
    constexpr int kBlocks = 10;
    constexpr int64_t kFact = 9 * 240 + 100;   // the last block only partly sound
    m_tree.WriteFile("speech.wav", CodedWav(0x0022, 8000, 1067, 32, 1, extra, kFact, Noise(kBlocks * 32)));
    ASSERT_EQ(OpenSample("speech.wav"), 0u);
    EXPECT_EQ(Status("sample", "length"), std::to_string(kFact * 1000 / 8000));
    ASSERT_EQ(Send("play sample from 0 notify"), 0u);
    std::vector<MSG> notices = WaitNotices(1);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].wParam, MCI_NOTIFY_SUCCESSFUL);
    EXPECT_EQ(Status("sample", "length"), std::to_string(kFact * 1000 / 8000));
    EXPECT_EQ(Status("sample", "position"), Status("sample", "length"));
    // The decoder made sound of it, at the file's speed.
    SoundSpan span = FindSound(Recorded(), kOutChannels, 1e-3f);
    ASSERT_TRUE(span.found);
    EXPECT_LE(span.Frames(), static_cast<size_t>(kFact * kOutRateHz / 8000 + 64));
    EXPECT_EQ(Send("close sample"), 0u);
}

// The user learns which encoding it is, not that the file is no WAV.
TEST_F(WaveFormats, AnEncodingNoDecoderKnowsIsNamedByItsFormatTag)
{
    struct Case {
        uint16_t tag;
        const char* named;
    };
    const Case cases[] = {
        {0x1234, "0x1234"},   // no coder has it
        {0x2FFF, "0x2FFF"},
        {0x0070, "0x0070"},   // FFmpeg takes it for MPEG audio, which these bytes are not
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.named);
        m_tree.WriteFile("odd.wav", CodedWav(k.tag, 8000, 4000, 4, 4, {}, 8000, Noise(4000)));
        const MCIERROR err = OpenSample("odd.wav");
        EXPECT_EQ(err, MCIERR_WAVE_OUTPUTSUNSUITABLE);
        char text[256];
        mciGetErrorStringA(err, text, sizeof text);
        EXPECT_EQ(std::string(text),
                  std::string("The device cannot play sound in this format: the sound uses an encoding "
                              "no decoder here can play (format tag ") +
                      k.named + ").");
        EXPECT_EQ(Send("close sample"), MCIERR_INVALID_DEVICE_NAME);
    }
    // A known encoding whose header is damaged is still no playable WAV.
    m_tree.WriteFile("odd.wav", CodedWav(0x0045, 8000, 1000, 1, 1, {}, 240, Noise(64)));   // G.726 of 1 bit
    EXPECT_EQ(OpenSample("odd.wav"), MCIERR_INVALID_FILE);
}

TEST_F(WaveFormats, EachChannelCountFoldsDownToTheRightSide)
{
    for (int channels = 1; channels <= 8; ++channels) {
        for (int hot = 0; hot < std::min(channels, 2); ++hot) {
            SCOPED_TRACE("channels " + std::to_string(channels) + ", tone on channel " + std::to_string(hot));
            Tone tone;
            tone.rateHz = 44100;
            tone.channels = channels;
            tone.frames = 4410;
            tone.onlyChannel = hot;
            ASSERT_TRUE(WriteTone(m_tree.Path("c.wav"), SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, tone));
            std::vector<float> rec = PlayToTheEnd("c.wav");
            SoundSpan span = FindSound(rec, kOutChannels, 0.02f);
            ASSERT_TRUE(span.found);
            double level[kOutChannels] = {0, 0};
            for (size_t f = span.first; f <= span.last; ++f)
                for (int c = 0; c < kOutChannels; ++c)
                    level[c] = std::max(level[c],
                                        static_cast<double>(std::fabs(rec[f * kOutChannels + static_cast<size_t>(c)])));
            if (channels == 1) {
                EXPECT_GT(level[0], 0.45);
                EXPECT_GT(level[1], 0.45);
            } else {
                EXPECT_GT(level[hot], 0.1);
                EXPECT_LT(level[1 - hot], 1e-4);
            }
        }
    }
}

TEST_F(WaveFormats, ASoundFileOfTheSystemPlays)
{
    const std::string folder = "/usr/share/sounds/alsa";
    if (access((folder + "/Front_Center.wav").c_str(), R_OK) != 0)
        GTEST_SKIP() << "no " << folder << "/Front_Center.wav here";
    m_drives.Install({{'c', m_tree.Root()}, {'d', folder}});
    ASSERT_EQ(Send("open waveaudio!d:\\Front_Center.wav alias sys"), 0u);
    const long lengthMs = std::stol(Status("sys", "length"));
    EXPECT_GT(lengthMs, 100);
    ASSERT_EQ(Send("play sys from 0 notify"), 0u);
    std::vector<MSG> notices = WaitNotices(1);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].wParam, MCI_NOTIFY_SUCCESSFUL);
    SoundSpan span = FindSound(Recorded(), kOutChannels, 0.01f);
    ASSERT_TRUE(span.found);
    EXPECT_LE(span.Frames(), static_cast<size_t>(lengthMs + 1) * kOutRateHz / 1000 + 512);
}

}   // namespace
