// The device's side of the README's "What happens when…" table: things that
// are no sound file behind a .wav name, and files that change or fail to
// read while they play.
#include <fcntl.h>
#include <sndfile.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <thread>

#include "MciTestHarness.h"
#include "SoundFixture.h"
#include "support/ChildReport.h"

namespace {

constexpr int kHangBoundMs = 5000;

class BadInputTable : public MciTestHarness {
protected:
    // A listening Unix socket at path; its descriptor, closed by the fixture.
    void BindSocket(const std::string& path)
    {
        int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        ASSERT_LT(path.size(), sizeof addr.sun_path) << "temporary folder too deep for a socket";
        std::strcpy(addr.sun_path, path.c_str());
        ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << std::strerror(errno);
        ASSERT_EQ(listen(fd, 1), 0);
        m_socket = fd;
    }
    void TearDown() override
    {
        if (m_socket >= 0)
            close(m_socket);
        MciTestHarness::TearDown();
    }

    // The descriptor this process holds on path, or -1.
    static int DescriptorOf(const std::string& path)
    {
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
            std::error_code rc;
            if (std::filesystem::read_symlink(e.path(), rc) == path)
                return std::atoi(e.path().filename().c_str());
        }
        return -1;
    }

    int m_socket = -1;
};

// Each of these sits behind a .wav name; the open is refused at once with a
// code of its own and leaves nothing open under the alias.
TEST_F(BadInputTable, NoSoundFileBehindTheNameIsRefusedAtOnce)
{
    BindSocket(m_tree.Path("socket.wav"));
    ASSERT_EQ(symlink("self.wav", m_tree.Path("self.wav").c_str()), 0);
    ASSERT_EQ(symlink("pong.wav", m_tree.Path("ping.wav").c_str()), 0);
    ASSERT_EQ(symlink("ping.wav", m_tree.Path("pong.wav").c_str()), 0);
    ASSERT_EQ(symlink("/dev/zero", m_tree.Path("zero.wav").c_str()), 0);
    ASSERT_EQ(symlink("/dev/tty", m_tree.Path("tty.wav").c_str()), 0);
    // Sound files of other kinds that libsndfile would play: behind a .wav
    // name the device plays WAVE files only (RIFF, RF64, Wave64).
    Tone tone;
    ASSERT_TRUE(WriteTone(m_tree.Path("aiff.wav"), SF_FORMAT_AIFF | SF_FORMAT_PCM_16, tone));
    ASSERT_TRUE(WriteTone(m_tree.Path("au.wav"), SF_FORMAT_AU | SF_FORMAT_PCM_16, tone));
    ASSERT_TRUE(WriteTone(m_tree.Path("flac.wav"), SF_FORMAT_FLAC | SF_FORMAT_PCM_16, tone));

    struct Case {
        const char* name;
        MCIERROR code;
    };
    const Case cases[] = {
        {"socket.wav", MCIERR_FILE_READ},      // a socket cannot be opened as a file
        {"self.wav", MCIERR_FILE_NOT_FOUND},   // a link to itself
        {"ping.wav", MCIERR_FILE_NOT_FOUND},   // two links to each other
        {"zero.wav", MCIERR_INVALID_FILE},     // an endless device: never read
        {"tty.wav", MCIERR_INVALID_FILE},      // a terminal (or none: then not readable)
        {"aiff.wav", MCIERR_INVALID_FILE},     // AIFF (drum kits ship such files)
        {"au.wav", MCIERR_INVALID_FILE},     {"flac.wav", MCIERR_INVALID_FILE},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto opened = std::async(std::launch::async, [&] { return OpenSample(k.name); });
        ASSERT_EQ(opened.wait_for(std::chrono::milliseconds(kHangBoundMs)), std::future_status::ready) << "hung";
        const MCIERROR code = opened.get();
        if (std::string(k.name) == "tty.wav" && code != MCIERR_INVALID_FILE)
            EXPECT_TRUE(code == MCIERR_FILE_READ || code == MCIERR_FILE_NOT_FOUND) << code;
        else
            EXPECT_EQ(code, k.code);
        EXPECT_EQ(Send("close sample"), MCIERR_INVALID_DEVICE_NAME);
    }
}

// While a sample plays in real time its file is deleted, cut short, or its
// reads start failing. Deleted: it plays to the end (the open file stays).
// Cut or failing: it ends where the data ends with a failure notice, and
// the device still stops, closes and opens the next file.
TEST_F(BadInputTable, AFileThatChangesOrFailsWhilePlayingEndsWithANotice)
{
    struct Case {
        const char* what;
        std::function<void(BadInputTable&, const std::string&)> change;
        UINT notice;
        double minSeconds, maxSeconds;   // of sound the output got
    };
    // What the reader had read ahead (half a second) before the change still
    // plays; nothing read after it does.
    const Case cases[] = {
        {"deleted", [](BadInputTable&, const std::string& p) { ASSERT_EQ(unlink(p.c_str()), 0); },
         MCI_NOTIFY_SUCCESSFUL, 0.95, 1.05},
        {"cut to a tenth of a second",
         [](BadInputTable&, const std::string& p) { ASSERT_EQ(truncate(p.c_str(), 44 + 2 * 1600), 0); },
         MCI_NOTIFY_FAILURE, 0.1, 0.8},
        {"reads fail with EIO",
         [](BadInputTable&, const std::string& p) {
             // The device's own descriptor now reads from memory that is not
             // mapped at the file's offsets: every read fails with EIO.
             int fd = DescriptorOf(p);
             ASSERT_GE(fd, 0) << "the device holds no descriptor on the file";
             int mem = open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
             ASSERT_GE(mem, 0);
             ASSERT_GE(dup2(mem, fd), 0);
             close(mem);
         },
         MCI_NOTIFY_FAILURE, 0.1, 0.8},
    };
    UseNullOutput(1);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ClearRecording();
        Tone tone;
        tone.rateHz = 16000;
        tone.frames = 16000;   // 1 s
        const std::string path = m_tree.Path("changing.wav");
        ASSERT_TRUE(WriteTone(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, tone));
        ASSERT_EQ(OpenSample("changing.wav"), 0u);
        ASSERT_EQ(Send("play sample from 0 notify"), 0u);
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        k.change(*this, path);

        std::vector<MSG> notices = WaitNotices(1);
        ASSERT_EQ(notices.size(), 1u) << "no notice: Play would stay pushed";
        EXPECT_EQ(notices[0].wParam, k.notice);
        const double played = static_cast<double>(FindSound(Recorded(), kOutChannels).Frames()) / kOutRateHz;
        EXPECT_GE(played, k.minSeconds);
        EXPECT_LE(played, k.maxSeconds);
        EXPECT_EQ(Send("stop sample"), 0u);
        EXPECT_EQ(Send("close sample"), 0u);

        // The device goes on with the next file.
        m_tree.WriteFile("next.wav", CanonicalWav(8000, 16, 1, 800));
        ASSERT_EQ(OpenSample("next.wav"), 0u);
        ASSERT_EQ(Send("play sample from 0 notify"), 0u);
        EXPECT_EQ(WaitNotices(1).size(), 1u);
        EXPECT_EQ(Send("close sample"), 0u);
    }
}

// A header's claim about a chunk's size is not an amount to allocate: an
// ADPCM file whose fact chunk claims nearly 4 GiB opens (on the UI thread,
// also when the selection merely moves off it) without taking that memory.
TEST_F(BadInputTable, AChunkThatClaimsGigabytesIsNotAllocated)
{
    Tone tone;
    tone.rateHz = 8000;
    tone.frames = 8000;
    const std::string path = m_tree.Path("claim.wav");
    ASSERT_TRUE(WriteTone(path, SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, tone));
    ASSERT_EQ(OpenSample("claim.wav"), 0u);
    const std::string length = Status("sample", "length");
    ASSERT_EQ(Send("close sample"), 0u);
    // The fact chunk moves behind the sound and claims 0xFFFFFFF0 bytes; its
    // first four still count the frames.
    std::string bytes = m_tree.ReadFile("claim.wav");
    const size_t fact = bytes.find("fact");
    ASSERT_NE(fact, std::string::npos);
    const uint32_t factSize = static_cast<uint8_t>(bytes[fact + 4]) | static_cast<uint8_t>(bytes[fact + 5]) << 8;
    std::string chunk = bytes.substr(fact, 8 + factSize);
    bytes.erase(fact, 8 + factSize);
    const char claim[4] = {'\xF0', '\xFF', '\xFF', '\xFF'};
    chunk.replace(4, 4, claim, 4);
    bytes += chunk;
    const uint32_t riff = static_cast<uint32_t>(bytes.size() - 8);
    for (int i = 0; i < 4; ++i)
        bytes[4 + i] = static_cast<char>(riff >> (8 * i));
    m_tree.WriteFile("claim.wav", bytes);

    // In a child whose address space has room for the file and the
    // libraries, far from for 4 GiB.
    const ChildReport r = RunInChild([this] {
#if !defined(__SANITIZE_ADDRESS__)
        rlimit limit{};
        getrlimit(RLIMIT_AS, &limit);
        limit.rlim_cur = rlim_t{1} << 31;
        if (setrlimit(RLIMIT_AS, &limit) != 0)
            return std::string("no limit");
#endif
        const MCIERROR code = OpenSample("claim.wav");
        return std::to_string(code) + " " + Status("sample", "length");
    });
    EXPECT_TRUE(r.exited) << "signal " << r.signal;
    EXPECT_EQ(r.text, "0 " + length) << "264 is \"out of memory\"";
}

}   // namespace
