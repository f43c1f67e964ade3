// The user's side of the README's "What happens when…" table: the main
// dialog on the window models, the real waveaudio device playing into the
// null output, message boxes recorded. Each row checks what stays true
// whatever the boxes say: nothing crashes or hangs, the program goes on,
// and no file is changed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "app/BrowserApp.h"
#include "platform/audio/AudioOutput.h"
#include "platform/framework/MessageLoop.h"
#include "platform/framework/NullDisplay.h"
#include "platform/mci/MciDeviceTable.h"
#include "platform/winapi/DialogUnits.h"
#include "platform/winapi/DriveMap.h"
#include "platform/winapi/PostedQueue.h"
#include "res/BrisolaResources.h"
#include "res/resource.h"
#include "sample/WaveSample.h"
#include "support/ChildReport.h"
#include "support/HeadlessProgram.h"
#include "support/RecordingMci.h"
#include "support/WaitUntil.h"
#include "ui/BrowserDlg.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPlayEndBoundMs = 5000;
constexpr int kHangBoundMs = 5000;
constexpr size_t kLongNameBytes = 255;
constexpr size_t kPathMaxBytes = 4096;

class BadInputTableUi : public HeadlessProgram {
public:
    void SetUp() override
    {
        HeadlessProgram::SetUp();
        AudioOutputConfig out;
        out.backend = AudioOutputConfig::Backend::Null;
        out.nullSpeed = 0;   // as fast as the device renders
        SetAudioOutputConfig(out);
        drives.Install({{'c', tree.Root()}});
    }
    void TearDown() override
    {
        CloseDialog();
        MciDeviceTable::Instance().CloseAll();
        SetAudioOutputConfig(AudioOutputConfig{});
        HeadlessProgram::TearDown();
        if (socketFd >= 0)
            close(socketFd);
    }

    // Runs body in a forked child as an ordinary user (root reads every
    // file and folder) and returns its exit code: 10 when the child could
    // not become one, 0 when body passed. Fails the test on a signal.
    int AsOrdinaryUser(const std::function<int()>& body)
    {
        const ChildReport child = RunAsOrdinaryUser([&] { return std::to_string(body()); });
        if (!child.exited) {
            ADD_FAILURE() << "the child died by signal " << child.signal;
            return -1;
        }
        if (child.text == kNotAnOrdinaryUser)
            return 10;
        if (child.text.empty()) {
            ADD_FAILURE() << "no child";
            return -1;
        }
        return std::stoi(child.text);
    }

    std::string Text(int id) const { return Item(id)->text; }
    std::vector<std::string> Entries() const
    {
        std::vector<std::string> v;
        for (const auto& it : Item(IDC_FILE_LIST)->list->items)
            v.push_back(it.text);
        return v;
    }
    bool Listed(const std::string& shown) const
    {
        auto e = Entries();
        return std::find(e.begin(), e.end(), shown) != e.end();
    }
    void Click(const std::string& shown, bool dbl = false)
    {
        auto e = Entries();
        auto it = std::find(e.begin(), e.end(), shown);
        ASSERT_NE(it, e.end()) << shown << " not listed";
        ListBoxClick(Item(IDC_FILE_LIST), static_cast<int>(it - e.begin()), dbl);
    }
    void Play() { Deliver(Item(IDC_PLAY), WM_LBUTTONDOWN, 0); }
    bool PlayPushed() const { return Item(IDC_PLAY)->buttonState != 0; }
    // Hands the device's notices to the dialog until Play pops back up.
    bool WaitPlayReleased()
    {
        return WaitUntil(
            [&] {
                AfxDrainPostedMessages(true);
                return !PlayPushed();
            },
            kPlayEndBoundMs);
    }

    void MakeSocket(const std::string& relative)
    {
        socketFd = socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(socketFd, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        const std::string path = tree.Path(relative);
        ASSERT_LT(path.size(), sizeof addr.sun_path);
        std::strcpy(addr.sun_path, path.c_str());
        ASSERT_EQ(bind(socketFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    }

    RecordingMessageBoxes boxes;
    int socketFd = -1;
};

// The probe on its own thread: a path that blocks would hang the test, not
// the process. Returns false when it did not come back in time.
bool ProbeWithin(const std::string& drivePath, std::string* path, DWORD* length)
{
    auto probed = std::async(std::launch::async, [drivePath] {
        RecordingMci quiet;   // the sample's deletion talks to a recorder
        CWaveSample s{CString(drivePath)};
        return std::make_pair(s.m_strPath.str(), s.GetLength());
    });
    if (probed.wait_for(std::chrono::milliseconds(kHangBoundMs)) != std::future_status::ready)
        return false;
    std::tie(*path, *length) = probed.get();
    return true;
}

std::string LongName() { return std::string(kLongNameBytes - 4, 'n') + ".wav"; }

}   // namespace

// Each file is listed or not; a listed one is selected and played. A sound
// plays and Play pops back up; anything else shows a box and the program
// goes on. No file is changed, whatever happens.
TEST_F(BadInputTableUi, EveryBadFileIsListedOrLeftOutAndTheProgramGoesOn)
{
    std::vector<uint8_t> sound = CanonicalWav(8000, 16, 1, 1600);   // 0.1 s
    std::vector<uint8_t> promisesMore = CanonicalWav(8000, 16, 1, 16000);
    promisesMore.resize(44 + 800);   // the header says 1 s, 0.05 s follow
    struct Case {
        std::string name;   // as the list shows it; empty for no entry
        std::string file;
        std::function<void(BadInputTableUi&, const std::string&)> make;
        bool plays;
    };
    auto bytes = [](std::vector<uint8_t> b) {
        return [b](BadInputTableUi& t, const std::string& f) { t.tree.WriteFile(f, b); };
    };
    auto text = [](BadInputTableUi& t, const std::string& f) { t.tree.WriteFile(f, std::string("Shopping list\n")); };
    const Case cases[] = {
        {"notes.wav", "notes.wav", text, false},
        {"header.wav", "header.wav", bytes(std::vector<uint8_t>(sound.begin(), sound.begin() + 20)), false},
        {"empty.wav", "empty.wav", bytes({}), false},
        {"short.wav", "short.wav", bytes(promisesMore), true},
        {"bad\xFF\xFE.wav", "bad\xFF\xFE.wav", bytes(sound), true},
        {LongName(), LongName(), bytes(sound), true},
        {"", "back\\slash.wav", bytes(sound), false},
        {"", "fifo.wav", [](BadInputTableUi& t, const std::string& f) { mkfifo(t.tree.Path(f).c_str(), 0644); }, false},
        {"", "socket.wav", [](BadInputTableUi& t, const std::string& f) { t.MakeSocket(f); }, false},
        {"", "loop.wav", [](BadInputTableUi& t, const std::string& f) { symlink(f.c_str(), t.tree.Path(f).c_str()); },
         false},
        {"", "zero.wav", [](BadInputTableUi& t, const std::string& f) { symlink("/dev/zero", t.tree.Path(f).c_str()); },
         false},
    };
    for (const Case& k : cases)
        k.make(*this, k.file);
    tree.MakeDir("take:");   // a folder name ending in a colon
    tree.WriteFile("take:/inside.wav", sound);
    tree.WriteFile("good.wav", sound);
    OpenDialog();
    EXPECT_FALSE(Listed("[take:]"));

    for (const Case& k : cases) {
        SCOPED_TRACE(k.file);
        struct stat before;
        const bool regular = lstat(tree.Path(k.file).c_str(), &before) == 0 && S_ISREG(before.st_mode);
        const std::string bytesBefore = regular ? tree.ReadFile(k.file) : "";
        if (k.name.empty()) {
            EXPECT_FALSE(Listed(k.file));
            // Left out of the list, and harmless when reached all the same.
            std::string path;
            DWORD length = 1;
            ASSERT_TRUE(ProbeWithin("c:\\" + k.file, &path, &length)) << "the probe hung";
            EXPECT_EQ(path, "c:\\" + k.file);
            EXPECT_EQ(length, 0u);
        } else {
            ASSERT_TRUE(Listed(k.name));
            Click(k.name);
            boxes.shown.clear();   // the previous sample's deletion may have spoken
            EXPECT_EQ(Text(IDC_SAMPLE_NAME), k.name);
            ASSERT_NE(dlg->m_pSample, nullptr);
            EXPECT_EQ(Text(IDC_LENGTH), std::to_string(bytesBefore.size()));
            Play();
            if (k.plays) {
                EXPECT_TRUE(WaitPlayReleased()) << "Play stayed pushed";
                EXPECT_TRUE(boxes.shown.empty()) << boxes.shown.front();
            } else {
                ASSERT_FALSE(boxes.shown.empty()) << "a file that cannot play said nothing";
                // The first box names the file, as the user picked it.
                EXPECT_EQ(boxes.shown.front().rfind("c:\\" + k.name + "\n\r", 0), 0u) << boxes.shown.front();
            }
        }
        ASSERT_TRUE(Alive());
        if (regular) {
            EXPECT_EQ(tree.ReadFile(k.file), bytesBefore) << "the file changed";
        }
    }

    // Still at work: the next good file is selected and plays.
    Click("good.wav");
    boxes.shown.clear();
    EXPECT_EQ(Text(IDC_FREQUENCY), "8000 Hz");
    Play();
    EXPECT_TRUE(WaitPlayReleased());
    EXPECT_TRUE(boxes.shown.empty());
}

// Folders deeper than the system's 4096-byte path limit. A file whose path
// passes the limit is still listed but gives zero values; a folder whose
// own path passes it lists no entry of its own. The program goes on and
// the drive entry leads back.
TEST_F(BadInputTableUi, APathLongerThanTheSystemTakesGivesZerosOrNoEntryAndGoesOn)
{
    // Built and removed through descriptors: no path this long can be used.
    // The folder names make one folder end 3 bytes short of the limit, so
    // that "/x.wav" inside it passes the limit, and one folder beyond it.
    std::vector<std::string> names;
    std::vector<int> fds{open(tree.Root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    ASSERT_GE(fds.back(), 0);
    size_t posixBytes = tree.Root().size();
    const size_t kShortOfLimit = kPathMaxBytes - 3;
    while (posixBytes < kPathMaxBytes) {
        size_t len = 250;
        if (posixBytes + 1 + len > kShortOfLimit && posixBytes + 1 < kShortOfLimit)
            len = kShortOfLimit - posixBytes - 1;
        names.push_back(std::string(len, static_cast<char>('a' + names.size() % 26)));
        ASSERT_EQ(mkdirat(fds.back(), names.back().c_str(), 0755), 0);
        int fd = openat(fds.back(), names.back().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        fds.push_back(fd);
        posixBytes += 1 + len;
        int wav = openat(fd, "x.wav", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(wav, 0);
        std::vector<uint8_t> b = CanonicalWav(8000, 16, 1, 16);
        ASSERT_EQ(write(wav, b.data(), b.size()), static_cast<ssize_t>(b.size()));
        close(wav);
    }
    ASSERT_TRUE(tree.Root().size() + 1 < kShortOfLimit) << "temporary folder too deep";
    struct RemoveDeep {
        std::vector<int>& fds;
        const std::vector<std::string>& names;
        ~RemoveDeep()
        {
            for (size_t i = fds.size(); i-- > 1;) {
                unlinkat(fds[i], "x.wav", 0);
                close(fds[i]);
                unlinkat(fds[i - 1], names[i - 1].c_str(), AT_REMOVEDIR);
            }
            close(fds[0]);
        }
    } removeDeep{fds, names};

    OpenDialog();
    size_t pathBytes = tree.Root().size();
    std::string folder = "c:\\";
    bool sawZeros = false, sawNoEntry = false;
    for (const std::string& name : names) {
        ASSERT_TRUE(Listed("[" + name + "]")) << folder;
        Click("[" + name + "]", true);
        ASSERT_TRUE(Alive());
        pathBytes += 1 + name.size();
        folder += name + "\\";
        SCOPED_TRACE(std::to_string(pathBytes) + " bytes");
        EXPECT_TRUE(Listed("[-c-]"));
        if (pathBytes >= kPathMaxBytes) {
            EXPECT_FALSE(Listed("x.wav"));
            sawNoEntry = true;
        } else if (pathBytes + std::strlen("/x.wav") >= kPathMaxBytes) {
            ASSERT_TRUE(Listed("x.wav"));
            Click("x.wav");
            EXPECT_EQ(Text(IDC_FREQUENCY), "0 Hz");
            EXPECT_EQ(Text(IDC_LENGTH), "0");
            sawZeros = true;
        } else {
            EXPECT_TRUE(Listed("x.wav"));
        }
    }
    EXPECT_TRUE(sawZeros);
    EXPECT_TRUE(sawNoEntry);

    // Probed directly, beyond the limit: zeros, no hang.
    std::string path;
    DWORD length = 1;
    ASSERT_TRUE(ProbeWithin(folder + "x.wav", &path, &length));
    EXPECT_EQ(path, folder + "x.wav");
    EXPECT_EQ(length, 0u);

    Click("[-c-]", true);
    EXPECT_EQ(Text(IDC_PATH), "c:\\*.wav");
    EXPECT_TRUE(Listed("[" + names[0] + "]"));
    CloseDialog();
}

// As an ordinary user: a folder without read permission does not stop the
// program; the drive entry leads back.
TEST_F(BadInputTableUi, AFolderTheUserCannotReadLeavesTheProgramGoingOn)
{
    tree.MakeDir("locked/sub");
    tree.WriteFile("locked/x.wav", CanonicalWav(8000, 16, 1, 16));
    tree.WriteFile("a.wav", CanonicalWav(8000, 16, 1, 16));
    ASSERT_EQ(chmod(tree.Root().c_str(), 0755), 0);
    ASSERT_EQ(chmod(tree.Path("locked").c_str(), 0), 0);
    if (geteuid() != 0 && access(tree.Path("locked").c_str(), R_OK) == 0)
        GTEST_SKIP() << "this user reads folders without read permission";

    const int code = AsOrdinaryUser([&] {
        OpenDialog();
        Click("[locked]", true);
        if (!Alive())
            return 11;
        if (Text(IDC_PATH) != "c:\\locked\\*.wav" || Listed("x.wav") || Listed("[sub]") || !Listed("[-c-]"))
            return 12;
        Click("[-c-]", true);
        if (!Alive() || !Listed("a.wav"))
            return 13;
        Click("a.wav");
        return Text(IDC_FREQUENCY) == "8000 Hz" ? 0 : 14;
    });
    EXPECT_EQ(code, 0) << "10: could not become nobody, 11: dialog gone, 12: wrong listing, "
                          "13: no way back, 14: next file not probed";
}

// A file the user may not read: Play's one box names it and says why.
TEST_F(BadInputTableUi, AFileTheUserCannotReadSaysWhyOnPlay)
{
    tree.WriteFile("locked.wav", CanonicalWav(8000, 16, 1, 16));
    ASSERT_EQ(chmod(tree.Root().c_str(), 0755), 0);
    ASSERT_EQ(chmod(tree.Path("locked.wav").c_str(), 0), 0);
    if (geteuid() != 0 && access(tree.Path("locked.wav").c_str(), R_OK) == 0)
        GTEST_SKIP() << "this user reads files without read permission";

    const int code = AsOrdinaryUser([&] {
        OpenDialog();
        Click("locked.wav");
        if (!Alive() || Text(IDC_LENGTH) != "0" || !boxes.shown.empty())
            return 11;
        Play();
        if (boxes.shown !=
            std::vector<std::string>{"c:\\locked.wav\n\rThe sound file cannot be read: Permission denied."}) {
            for (const std::string& b : boxes.shown)
                std::fprintf(stderr, "box: %s\n", b.c_str());
            return 12;
        }
        return Alive() ? 0 : 13;
    });
    EXPECT_EQ(code, 0) << "10: could not become nobody, 11: not selected quietly, "
                          "12: Play's box does not name the file and the cause, 13: dialog gone";
}

// 100,000 files in one folder: all listed in order, and the last one is
// selected and probed like any other.
TEST_F(BadInputTableUi, AFolderOfAHundredThousandFilesListsThemAll)
{
    constexpr int kFiles = 100000;
    tree.MakeDir("many");
    const std::vector<uint8_t> b = CanonicalWav(22050, 16, 1, 4);
    int dir = open(tree.Path("many").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(dir, 0);
    for (int i = 0; i < kFiles; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "s%06d.wav", i);
        int fd = openat(dir, name, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, b.data(), b.size()), static_cast<ssize_t>(b.size()));
        close(fd);
    }
    close(dir);

    OpenDialog();
    Click("[many]", true);
    const std::vector<std::string> e = Entries();
    // [-c-], [..], then the files in order.
    ASSERT_EQ(e.size(), static_cast<size_t>(kFiles) + 2);
    EXPECT_EQ(e[2], "s000000.wav");
    EXPECT_EQ(e.back(), "s099999.wav");
    EXPECT_TRUE(std::is_sorted(e.begin() + 2, e.end()));
    Click("s099999.wav");
    EXPECT_EQ(Text(IDC_FREQUENCY), "22050 Hz");
    EXPECT_EQ(Text(IDC_LENGTH), "48");
}
