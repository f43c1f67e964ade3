#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <memory>
#include <string>

#include "platform/winapi/DriveMap.h"
#include "sample/WaveSample.h"
#include "support/RecordingMci.h"
#include "support/ScopedDriveMap.h"
#include "support/TempTree.h"

namespace {

class ProbeTest : public ::testing::Test {
protected:
    // Drive c is the temporary tree's root, so c:\name.wav reaches the file written as name.wav.
    void SetUp() override { drives.Install({{'c', tree.Root()}}); }

    // The probe alone: the destructor's device commands go to a recorder.
    std::unique_ptr<CWaveSample> Probe(const std::string& drivePath)
    {
        return std::make_unique<CWaveSample>(CString(drivePath));
    }

    TempTree tree;
    ScopedDriveMap drives;
    RecordingMci mci;
    RecordingMessageBoxes boxes;
};

struct Chunk {
    std::string tag;
    std::vector<uint8_t> body;
};

// Appends x little-endian, low byte first, as RIFF sizes are stored: 0x00012345 gives 45 23 01 00.
void Put32(std::vector<uint8_t>& v, uint32_t x)
{
    for (int i = 0; i < 4; ++i)
        v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}

// A format chunk's body: PCM, the channels, the rate, the bits.
std::vector<uint8_t> FormatBody(uint32_t rate, uint16_t bits, uint16_t channels = 2)
{
    // The canonical file is a 12-byte RIFF header, an 8-byte fmt chunk header and a 16-byte fmt
    // body, so bytes 20 to 35 are exactly that body; a data length of 0 keeps the file to its
    // header.
    std::vector<uint8_t> canonical = CanonicalWav(rate, bits, channels, 0);
    return std::vector<uint8_t>(canonical.begin() + 20, canonical.begin() + 36);
}

// A RIFF file of the given form and chunks, each padded to an even length.
std::vector<uint8_t> Riff(const char* magic, const char* form, const std::vector<Chunk>& chunks)
{
    std::vector<uint8_t> v(magic, magic + 4);
    // The RIFF size is unknown until all chunks are in, so a zero goes here and is patched below.
    Put32(v, 0);
    v.insert(v.end(), form, form + 4);
    for (const Chunk& c : chunks) {
        v.insert(v.end(), c.tag.begin(), c.tag.end());
        Put32(v, static_cast<uint32_t>(c.body.size()));
        v.insert(v.end(), c.body.begin(), c.body.end());
        // An odd body gets one pad byte, which the chunk's size leaves out but the RIFF size
        // counts.
        if (c.body.size() % 2)
            v.push_back(0);
    }
    // The RIFF size counts everything after the magic and the size field: one Fmt chunk alone
    // makes 12 + 8 + 16 = 36 bytes and a size of 28.
    const uint32_t riffBytes = static_cast<uint32_t>(v.size() - 8);
    for (int i = 0; i < 4; ++i)
        v[4 + i] = static_cast<uint8_t>(riffBytes >> (8 * i));
    return v;
}

std::vector<uint8_t> Wav(const std::vector<Chunk>& chunks) { return Riff("RIFF", "WAVE", chunks); }
Chunk Fmt(uint32_t rate, uint16_t bits) { return {"fmt ", FormatBody(rate, bits)}; }
Chunk Data(size_t bytes) { return {"data", std::vector<uint8_t>(bytes, 0x5A)}; }
Chunk Filler(const char* tag, size_t bytes) { return {tag, std::vector<uint8_t>(bytes, 0x66)}; }

}   // namespace

TEST_F(ProbeTest, ReadsTheFormatChunkWhereverItStandsAndTheLength)
{
    std::vector<uint8_t> cutFormat = Wav({Fmt(44100, 16)});
    // Keeps 12 header bytes, 8 chunk header bytes and 10 of the 16 body bytes, so the chunk
    // promises more than the file holds.
    cutFormat.resize(12 + 8 + 10);
    std::vector<uint8_t> body = FormatBody(44100, 16);
    body.resize(14);   // ends before the bits
    // The chunk's declared size is 14, so the chunk is whole as written but its body lacks the
    // bits field.
    std::vector<uint8_t> shortFormat = Wav({{"fmt ", body}});
    const std::string text = "Plain text, no sound at all.\n";
    // In nearbound.wav the 65492-byte filler puts the fmt header at 12 + 8 + 65492 = 65512, so its
    // 16-byte body ends exactly at 65536; the 70000-byte filler of beyondbound.wav pushes it past
    // that.
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        DWORD rate;
        WORD bits;
    } cases[] = {
        {"canonical.wav", CanonicalWav(44100, 16, 2, 400), 44100, 16},
        {"eight.wav", CanonicalWav(8000, 8, 1, 10), 8000, 8},
        // the rate is read whole, all 32 bits of it
        {"hirate.wav", CanonicalWav(96000, 24, 2, 60), 96000, 24},
        {"ultra.wav", CanonicalWav(384000, 32, 2, 60), 384000, 32},
        // other chunks ahead of the format, odd lengths padded
        {"listfirst.wav", Wav({Filler("LIST", 26), Fmt(48000, 24), Data(12)}), 48000, 24},
        {"oddfirst.wav", Wav({Filler("junk", 7), Filler("bext", 1), Fmt(22050, 8), Data(5)}), 22050, 8},
        // beyond the first read, and just within the search bound
        {"farformat.wav", Wav({Filler("LIST", 9000), Fmt(88200, 16), Data(4)}), 88200, 16},
        {"nearbound.wav", Wav({Filler("JUNK", 65536 - 12 - 8 - 24), Fmt(32000, 16)}), 32000, 16},
        {"rf64.wav", Riff("RF64", "WAVE", {Filler("ds64", 28), Fmt(192000, 24), Data(6)}), 192000, 24},
        // no format to read: 0 and 0
        {"beyondbound.wav", Wav({Filler("JUNK", 70000), Fmt(44100, 16)}), 0, 0},
        {"noformat.wav", Wav({Data(100)}), 0, 0},
        {"cutformat.wav", cutFormat, 0, 0},
        {"shortformat.wav", shortFormat, 0, 0},
        {"avi.wav", Riff("RIFF", "AVI ", {Fmt(44100, 16)}), 0, 0},
        {"bigendian.wav", Riff("RIFX", "WAVE", {Fmt(44100, 16)}), 0, 0},
        {"text.wav", std::vector<uint8_t>(text.begin(), text.end()), 0, 0},
        {"ten.wav", std::vector<uint8_t>(10, 0x55), 0, 0},
        {"twentyfive.wav", std::vector<uint8_t>(25, 0x11), 0, 0},
        {"thirty.wav", std::vector<uint8_t>(30, 0x22), 0, 0},
        {"empty.wav", {}, 0, 0},
    };
    for (const Case& c : cases) {
        tree.WriteFile(c.name, c.bytes);
        auto s = Probe(std::string("c:\\") + c.name);
        EXPECT_EQ(s->GetSamplesPerSec(), c.rate) << c.name;
        EXPECT_EQ(s->GetBitsPerSample(), c.bits) << c.name;
        // The length is the file's size whether or not a format was found; in this table it is 0
        // only for the empty file.
        EXPECT_EQ(s->GetLength(), c.bytes.size()) << c.name;
        EXPECT_EQ(s->m_strPath, std::string("c:\\") + c.name);
        // Probing leaves the device closed, not playing and without a copy buffer.
        EXPECT_FALSE(s->m_bOpen);
        EXPECT_FALSE(s->m_bPlaying);
        EXPECT_EQ(s->m_hCopyBuffer, nullptr);
    }
    // Only the destructors spoke to the device: each opens and closes its file.
    std::vector<std::string> expected;
    // Each sample is destroyed at the end of its loop pass, so the pairs follow the case order,
    // and files with no readable format are opened all the same.
    for (const Case& c : cases) {
        expected.push_back(std::string("open waveaudio!c:\\") + c.name + " alias sample");
        expected.push_back("close sample");
    }
    EXPECT_EQ(mci.Commands(), expected);
}

TEST_F(ProbeTest, AnythingThatIsNotAReadableFileKeepsItsPathAndGivesZeros)
{
    // A directory and a FIFO both carry .wav names; opening a FIFO for reading blocks while it has
    // no writer, which is why each probe runs on its own thread.
    tree.MakeDir("dir.wav");
    ASSERT_EQ(mkfifo(tree.Path("fifo.wav").c_str(), 0600), 0);
    for (const char* path : {"c:\\missing.wav", "c:\\dir.wav", "c:\\fifo.wav", "c:\\", "q:\\nodrive.wav"}) {
        auto probed = std::async(std::launch::async, [&] {
            CWaveSample s{CString(path)};
            return std::make_tuple(s.m_strPath.str(), s.GetSamplesPerSec(), s.GetBitsPerSample(), s.GetLength());
        });
        // Bounds how long each probe may take before the test reports it by its path.
        ASSERT_EQ(probed.wait_for(std::chrono::seconds(5)), std::future_status::ready) << path << " hung";
        auto [p, rate, bits, len] = probed.get();
        EXPECT_EQ(p, path) << "kept, so that the device's open can say why it fails";
        EXPECT_EQ(rate, 0u) << path;
        EXPECT_EQ(bits, 0) << path;
        EXPECT_EQ(len, 0u) << path;
    }
}

TEST_F(ProbeTest, InfoTextsArePlainDecimal)
{
    struct Case {
        std::vector<uint8_t> bytes;
        uint64_t sparseBytes;   // grown to this length with a hole, when not 0
        const char *freq, *len, *res;
    } cases[] = {
        {CanonicalWav(44100, 16, 2, 1000), 0, "44100 Hz", "1044", "16 Bit"},
        {CanonicalWav(96000, 32, 1, 0), 0, "96000 Hz", "44", "32 Bit"},
        // the longest texts there are
        {CanonicalWav(0xFFFFFFFF, 0xFFFF, 1, 0), 0xFFFFFFFF, "4294967295 Hz", "4294967295", "65535 Bit"},
        {{}, 0, "0 Hz", "0", "0 Bit"},
    };
    for (const Case& c : cases) {
        // Each case overwrites the same file.
        tree.WriteFile("s.wav", c.bytes);
        // truncate grows the file to 0xFFFFFFFF bytes with a hole, reaching the largest 32-bit
        // length without writing that much data.
        if (c.sparseBytes) {
            ASSERT_EQ(truncate(tree.Path("s.wav").c_str(), static_cast<off_t>(c.sparseBytes)), 0);
        }
        auto s = Probe("c:\\s.wav");
        CString freq, len, res;
        FormatSampleInfo(*s, freq, len, res);
        EXPECT_EQ(freq, c.freq);
        EXPECT_EQ(len, c.len);
        EXPECT_EQ(res, c.res);
    }
}

TEST_F(ProbeTest, ARealSoundFileAgreesWithSoxi)
{
    const std::string real = "/usr/share/sounds/alsa/Front_Center.wav";
    if (access(real.c_str(), R_OK) != 0 || system("command -v soxi >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "needs alsa-utils' sounds and sox";
    drives.Install({{'c', ""}});
    auto s = Probe("c:\\usr\\share\\sounds\\alsa\\Front_Center.wav");
    auto soxi = [&](const char* flag) {
        std::string cmd = std::string("soxi ") + flag + " " + real;
        FILE* p = popen(cmd.c_str(), "r");
        char buf[64] = "";
        if (p) {
            if (!fgets(buf, sizeof buf, p))
                buf[0] = '\0';
            pclose(p);
        }
        // An empty or non-numeric reply makes std::stoul throw, which the test reports as an
        // error.
        return std::stoul(buf);
    };
    EXPECT_EQ(s->GetSamplesPerSec(), soxi("-r"));
    EXPECT_EQ(s->GetBitsPerSample(), soxi("-b"));
    struct stat st;
    ASSERT_EQ(stat(real.c_str(), &st), 0);
    // The length is the file's size, compared after narrowing it to DWORD.
    EXPECT_EQ(s->GetLength(), static_cast<DWORD>(st.st_size));
}
