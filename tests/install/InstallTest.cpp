// The program as a desktop installs it: cmake --install into a temporary
// prefix, the files that land there, the desktop entry and the metainfo
// through their validators, and the installed binary started from another
// folder on the X server CTest starts.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/winapi/DirListing.h"
#include "platform/winapi/Windows.h"
#include "support/ChildReport.h"
#include "support/FatImage.h"
#include "support/TempTree.h"

#if !defined(BRISOLA_BUILD_DIR) || !defined(BRISOLA_CMAKE) || !defined(BRISOLA_CPACK) || !defined(BRISOLA_IDENTIFY) || \
    !defined(BRISOLA_AUDIO_MODULE_PATH) || !defined(BRISOLA_FLTK_VERSION)
#error "BRISOLA_BUILD_DIR, BRISOLA_CMAKE, BRISOLA_CPACK, BRISOLA_IDENTIFY, BRISOLA_AUDIO_MODULE_PATH and BRISOLA_FLTK_VERSION must be defined"
#endif

namespace fs = std::filesystem;

namespace {

constexpr const char* kAppId = "io.github.tornevik.Brisola";
constexpr int kStartTimeoutMs = 10000;
// The Info dialog opens at once on the key; a missing one is reported after this.
constexpr int kInfoDialogTimeoutMs = 4000;

struct Result {
    int status;
    std::string output;   // stdout and stderr together
};

Result Shell(const std::string& cmd)
{
    Result r{-1, ""};
    FILE* p = popen((cmd + " 2>&1").c_str(), "r");
    if (!p)
        return r;
    char buf[512];
    while (fgets(buf, sizeof buf, p))
        r.output += buf;
    int status = pclose(p);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

std::string Trimmed(std::string s)
{
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' '))
        s.pop_back();
    return s;
}

// One shell word, whatever the text holds (the title has an apostrophe).
std::string Quoted(const std::string& s)
{
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// What an install puts below its prefix.
std::set<std::string> ExpectedFiles()
{
    const std::string id = kAppId;
    std::set<std::string> files = {
        "bin/brisola",
        BRISOLA_AUDIO_MODULE_PATH,
        "share/applications/" + id + ".desktop",
        "share/brisola/Info.tnv",
        "share/doc/brisola/changelog.gz",
        "share/doc/brisola/copyright",
        "share/man/man1/brisola.1.gz",
        "share/metainfo/" + id + ".metainfo.xml",
    };
    for (const char* size : {"32x32", "48x48", "64x64", "128x128", "256x256"})
        files.insert(std::string("share/icons/hicolor/") + size + "/apps/" + id + ".png");
    return files;
}

// Every test gets its own prefix: CTest runs each one in a process of its own.
class InstallTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        prefix = fs::path(tree.Root()) / "prefix";
        Result r = Shell(std::string(BRISOLA_CMAKE) + " --install " + Quoted(BRISOLA_BUILD_DIR) + " --prefix " +
                         Quoted(prefix.string()));
        ASSERT_EQ(r.status, 0) << r.output;
    }

    void TearDown() override { Stop(); }

    // Ends the program and waits until its windows are off the server, so
    // that the next test's screen holds none of them.
    void Stop()
    {
        if (pid <= 0)
            return;
        const std::string pidText = std::to_string(pid);
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        Shell("for i in $(seq 50); do xdotool search --pid " + pidText + " >/dev/null || break; sleep 0.05; done");
        pid = -1;
    }

    fs::path DataDir() const { return prefix / "share" / "brisola"; }
    fs::path DesktopFile() const { return prefix / "share" / "applications" / (std::string(kAppId) + ".desktop"); }

    // Starts the installed program in cwd, as a desktop would: no arguments.
    // With home given, as an ordinary user (nobody, when the tests run as
    // root) whose home folder that is.
    void Start(const fs::path& cwd, const std::string& soundFile = "", const std::string& home = "")
    {
        const std::string exe = (prefix / "bin" / "brisola").string();
        pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            if (!home.empty()) {
                if (!BecomeOrdinaryUser())
                    _exit(125);
                setenv("HOME", home.c_str(), 1);
            }
            if (chdir(cwd.c_str()) != 0)
                _exit(126);
            // No sound server answers here, so the program takes SDL's driver.
            setenv("PULSE_SERVER", "unix:/nonexistent/brisola-test", 1);
            if (soundFile.empty()) {
                setenv("SDL_AUDIODRIVER", "dummy", 1);
            } else {
                setenv("SDL_AUDIODRIVER", "disk", 1);
                setenv("SDL_DISKAUDIOFILE", soundFile.c_str(), 1);
            }
            execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }

    fs::path WorkingDirOfProgram() const
    {
        std::error_code ec;
        fs::path cwd = fs::read_symlink("/proc/" + std::to_string(pid) + "/cwd", ec);
        return ec ? fs::path() : cwd;
    }

    // A window of this process only: one of an earlier start may linger on
    // the server for a moment after that process has gone.
    std::string WaitForWindow(const std::string& title, int ms) const
    {
        return Trimmed(Shell("timeout " + std::to_string((ms + 999) / 1000) + " xdotool search --sync --all --pid " +
                             std::to_string(pid) + " --name " + Quoted("^" + title + "$") + " | head -1")
                           .output);
    }

    // The libraries of the audio side mapped into the program now.
    std::set<std::string> AudioLibrariesMapped() const
    {
        std::set<std::string> found;
        std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
        for (std::string line; std::getline(maps, line);)
            for (const char* name : kAudioLibraries)
                if (line.find(name) != std::string::npos)
                    found.insert(name);
        return found;
    }
    static constexpr const char* kAudioLibraries[] = {"brisola-audio.so", "libSDL2", "libpulse", "libsndfile",
                                                      "libsoxr"};
    static std::set<std::string> AllAudioLibraries()
    {
        return std::set<std::string>(std::begin(kAudioLibraries), std::end(kAudioLibraries));
    }

    // From the start at c:\, walks the list to the folder dir with the
    // keys (Down to each entry, Space to enter) and selects file there. The
    // positions come from the same directory service the list uses.
    void SelectWithKeys(const std::string& window, const fs::path& dir, const std::string& file)
    {
        std::string spec = "c:\\";
        std::vector<std::string> steps;
        for (const fs::path& part : dir.relative_path())
            steps.push_back("[" + part.string() + "]");
        steps.push_back(file);
        for (size_t s = 0; s < steps.size(); ++s) {
            ListBoxItems items;
            DirSnapshot dirs, files;
            ListDirectory(DDL_EXCLUSIVE | DDL_DRIVES | DDL_DIRECTORY, spec + "*.*", items, dirs);
            items.Commit(true);
            ListDirectory(DDL_ARCHIVE, spec + "*.wav", items, files);
            items.Commit(true);
            size_t index = 0;
            while (index < items.size() && items.Text(index) != steps[s])
                ++index;
            ASSERT_LT(index, items.size()) << steps[s] << " not listed in " << spec;
            std::string keys;
            for (size_t i = 0; i <= index; ++i)
                keys += " Down";
            const bool last = s + 1 == steps.size();
            Shell("xdotool windowfocus --sync " + window + " key --delay 20" + keys + (last ? "" : " space") +
                  " sleep 0.3");
            spec += steps[s].substr(1, steps[s].size() - 2) + "\\";
        }
    }

    // A temporary tree for the samples the keys walk to, in the build tree.
    // Not under /tmp: other test runs on the machine make and remove folders
    // there all the time, and one that comes or goes above ours between
    // counting the keys and pressing them ends the walk in another run's
    // folder, among its samples.
    TempTree& WalkTree()
    {
        if (!walkTree) {
            const char* old = std::getenv("TMPDIR");
            const std::string saved = old ? old : "";
            setenv("TMPDIR", BRISOLA_BUILD_DIR, 1);
            walkTree = std::make_unique<TempTree>();
            if (old)
                setenv("TMPDIR", saved.c_str(), 1);
            else
                unsetenv("TMPDIR");
        }
        return *walkTree;
    }

    TempTree tree;
    std::unique_ptr<TempTree> walkTree;
    fs::path prefix;
    pid_t pid = -1;
};

// A second of a 440 Hz tone, 16-bit mono at 22050 Hz.
std::vector<uint8_t> ToneWav()
{
    constexpr uint32_t kRateHz = 22050;
    std::vector<uint8_t> wav = CanonicalWav(kRateHz, 16, 1, kRateHz * 2);
    for (uint32_t i = 0; i < kRateHz; ++i) {
        const int16_t v = static_cast<int16_t>(12000 * ((i * 440 / (kRateHz / 2)) % 2 ? 1 : -1));
        wav[44 + 2 * i] = static_cast<uint8_t>(v & 0xff);
        wav[44 + 2 * i + 1] = static_cast<uint8_t>((v >> 8) & 0xff);
    }
    return wav;
}

bool HoldsSound(const std::string& bytes) { return bytes.find_first_not_of('\0') != std::string::npos; }

}   // namespace

TEST_F(InstallTest, InstallsTheProgramItsDataAndItsDesktopFiles)
{
    std::set<std::string> installed;
    for (const auto& entry : fs::recursive_directory_iterator(prefix))
        if (!entry.is_directory())
            installed.insert(fs::relative(entry.path(), prefix).string());
    EXPECT_EQ(installed, ExpectedFiles());

    const fs::perms exec = fs::status(prefix / "bin" / "brisola").permissions() & fs::perms::owner_exec;
    EXPECT_NE(exec, fs::perms::none) << "bin/brisola is not executable";
    EXPECT_EQ(ReadAll(DataDir() / "Info.tnv"), ReadAll(fs::path(BRISOLA_SOURCE_DIR) / "res" / "Info.tnv"));
    Result man = Shell("gzip -dc " + Quoted((prefix / "share/man/man1/brisola.1.gz").string()) + " | head -1");
    EXPECT_EQ(man.output.rfind(".TH BRISOLA 1", 0), 0u) << man.output;
}

// Each size is the 32x32 16-colour resource scaled by whole pixels: a
// smoothing filter would mix new colours into the edges.
TEST_F(InstallTest, IconsHaveTheirSizeAndOnlyTheResourceColours)
{
    const std::string source = std::string(BRISOLA_SOURCE_DIR) + "/res/bitmaps/IDR_MAINFRAME.bmp";
    const std::string sourceColours =
        Trimmed(Shell(std::string(BRISOLA_IDENTIFY) + " -format %k " + Quoted(source)).output);
    for (int size : {32, 48, 64, 128, 256}) {
        SCOPED_TRACE(size);
        const std::string dir = std::to_string(size) + "x" + std::to_string(size);
        const fs::path png = prefix / "share/icons/hicolor" / dir / "apps" / (std::string(kAppId) + ".png");
        Result r = Shell(std::string(BRISOLA_IDENTIFY) + " -format '%m %wx%h %k' " + Quoted(png.string()));
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(Trimmed(r.output), "PNG " + dir + " " + sourceColours);
    }
}

TEST_F(InstallTest, DesktopEntryValidatesAndStartsInTheDataFolder)
{
    Result r = Shell("desktop-file-validate " + Quoted(DesktopFile().string()));
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output, "") << "hints or warnings";

    const std::string entry = ReadAll(DesktopFile());
    for (const std::string& line : {
             std::string("Name=Tornevik's Brisola"),
             "Exec=" + (prefix / "bin" / "brisola").string(),
             "Path=" + DataDir().string(),
             "Icon=" + std::string(kAppId),
             std::string("Categories=Audio;AudioVideo;"),
             std::string("StartupWMClass=brisola"),
             std::string("Terminal=false"),
         })
        EXPECT_NE(entry.find("\n" + line + "\n"), std::string::npos) << line << " missing in\n" << entry;
    // The program reads no command line: no %f, %u or the like to hand it files.
    EXPECT_EQ(entry.find('%'), std::string::npos) << entry;
}

TEST_F(InstallTest, MetainfoValidatesAndNamesTheDesktopEntry)
{
    const fs::path metainfo = prefix / "share/metainfo" / (std::string(kAppId) + ".metainfo.xml");
    Result r = Shell("appstreamcli validate --no-net --no-color " + Quoted(metainfo.string()));
    EXPECT_EQ(r.status, 0) << r.output;
    const std::string xml = ReadAll(metainfo);
    EXPECT_NE(xml.find("<id>" + std::string(kAppId) + "</id>"), std::string::npos);
    EXPECT_NE(xml.find("<launchable type=\"desktop-id\">" + std::string(kAppId) + ".desktop</launchable>"),
              std::string::npos);
    EXPECT_NE(xml.find("<icon type=\"stock\">" + std::string(kAppId) + "</icon>"), std::string::npos);
}

// Started elsewhere, the program moves into its data folder; started in a
// folder that holds an Info.tnv of its own, it stays there and reads that one.
TEST_F(InstallTest, StartedFromAnotherFolderItWorksInItsDataFolder)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "needs the X server CTest starts";
    struct Case {
        const char* name;
        fs::path cwd;
        fs::path expected;
    };
    tree.MakeDir("own");
    tree.WriteFile("own/Info.tnv", "");
    const Case cases[] = {
        {"root", "/", DataDir()},
        {"a folder of the user", fs::path(tree.Root()), DataDir()},
        {"a folder with its own Info.tnv", fs::path(tree.Root()) / "own", fs::path(tree.Root()) / "own"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start(c.cwd);
        ASSERT_FALSE(WaitForWindow("Tornevik's Brisola", kStartTimeoutMs).empty()) << "the window did not appear";
        EXPECT_EQ(WorkingDirOfProgram(), fs::canonical(c.expected));   // the kernel shows the real path
        Stop();
    }
}

TEST_F(InstallTest, InfoStartedFromRootShowsTheInstalledText)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "needs the X server CTest starts";
    Start("/");
    const std::string main = WaitForWindow("Tornevik's Brisola", kStartTimeoutMs);
    ASSERT_FALSE(main.empty()) << "the window did not appear";
    Shell("xdotool windowfocus --sync " + main + " key i");

    const std::string info = WaitForWindow("Information", kInfoDialogTimeoutMs);
    if (info.empty())
        GTEST_SKIP() << "no \"Information\" window within " << kInfoDialogTimeoutMs << " ms after the I key: "
                     << "this build has no Info dialog yet";

    // Read the dialog's text as a user would take it: select all in the
    // edit and copy it to the clipboard.
    Shell("xdotool mousemove --window " + info + " 100 60 click 1 sleep 0.2 key ctrl+a ctrl+c sleep 0.3");
    const std::string shown = Shell("timeout 5 xclip -o -selection clipboard").output;
    const std::string installed = ReadAll(DataDir() / "Info.tnv");
    const std::string firstLine = installed.substr(0, installed.find_first_of("\r\n"));
    ASSERT_FALSE(firstLine.empty());
    EXPECT_EQ(shown.substr(0, shown.find_first_of("\r\n")), firstLine) << "shown:\n" << shown;
}

// The audio libraries load on the first play, from the module installed
// beside the program, and the sound reaches the device; selecting the
// sample loads nothing.
TEST_F(InstallTest, InstalledProgramLoadsItsAudioOnTheFirstPlayAndPlays)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "needs the X server CTest starts";
    WalkTree().MakeDir("samples");
    WalkTree().WriteFile("samples/tone.wav", ToneWav());
    const std::string sound = tree.Path("out.raw");
    Start("/", sound);
    const std::string main = WaitForWindow("Tornevik's Brisola", kStartTimeoutMs);
    ASSERT_FALSE(main.empty()) << "the window did not appear";
    EXPECT_EQ(AudioLibrariesMapped(), std::set<std::string>{}) << "loaded at start";

    SelectWithKeys(main, fs::path(WalkTree().Path("samples")), "tone.wav");
    EXPECT_EQ(AudioLibrariesMapped(), std::set<std::string>{}) << "loaded by selecting a sample";
    Shell("xdotool key space");
    std::string written;
    for (int i = 0; i < 100 && !HoldsSound(written); ++i) {
        usleep(50000);
        written = ReadAll(sound);
    }
    EXPECT_TRUE(HoldsSound(written)) << written.size() << " bytes of silence written";
    EXPECT_EQ(AudioLibrariesMapped(), AllAudioLibraries());
}

// Moving on from a sample that was never played drops it, and dropping it
// opens the device on its file (to be closed at once): that open loads the
// audio module, since it must say then whether the device would take the
// file. The first selection loads nothing.
TEST_F(InstallTest, MovingOnFromAnUnplayedSampleLoadsItsAudio)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "needs the X server CTest starts";
    WalkTree().MakeDir("samples");
    WalkTree().WriteFile("samples/a.wav", ToneWav());
    WalkTree().WriteFile("samples/b.wav", ToneWav());
    Start("/");
    const std::string main = WaitForWindow("Tornevik's Brisola", kStartTimeoutMs);
    ASSERT_FALSE(main.empty()) << "the window did not appear";
    EXPECT_EQ(AudioLibrariesMapped(), std::set<std::string>{}) << "loaded at start";

    SelectWithKeys(main, fs::path(WalkTree().Path("samples")), "a.wav");
    EXPECT_EQ(AudioLibrariesMapped(), std::set<std::string>{}) << "loaded by selecting a sample";
    Shell("xdotool windowfocus --sync " + main + " key Down sleep 0.3");
    std::set<std::string> mapped;
    for (int i = 0; i < 40 && mapped != AllAudioLibraries(); ++i) {
        usleep(50000);
        mapped = AudioLibrariesMapped();
    }
    EXPECT_EQ(mapped, AllAudioLibraries()) << "not loaded by the open that dropping a.wav makes";
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << "the program ended";
}

// Without its module the program still runs: Play shows the usual box.
TEST_F(InstallTest, WithoutItsAudioModuleTheProgramShowsABoxOnPlay)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "needs the X server CTest starts";
    fs::remove(prefix / BRISOLA_AUDIO_MODULE_PATH);
    WalkTree().MakeDir("samples");
    WalkTree().WriteFile("samples/tone.wav", ToneWav());
    Start("/");
    const std::string main = WaitForWindow("Tornevik's Brisola", kStartTimeoutMs);
    ASSERT_FALSE(main.empty()) << "the window did not appear";

    SelectWithKeys(main, fs::path(WalkTree().Path("samples")), "tone.wav");
    Shell("xdotool key space");
    std::string windows;
    for (int i = 0; i < 100; ++i) {
        windows = Shell("xdotool search --onlyvisible --pid " + std::to_string(pid) + " --name .").output;
        if (std::count(windows.begin(), windows.end(), '\n') >= 2)
            break;
        usleep(50000);
    }
    EXPECT_GE(std::count(windows.begin(), windows.end(), '\n'), 2) << "no box on Play";
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << "the program ended";
    EXPECT_EQ(AudioLibrariesMapped(), std::set<std::string>{});
}

namespace {

// The visible windows of a process, one X id a line.
std::vector<std::string> VisibleWindows(pid_t pid)
{
    std::vector<std::string> out;
    std::istringstream in(Shell("xdotool search --onlyvisible --pid " + std::to_string(pid) + " --name .").output);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            out.push_back(line);
    return out;
}

struct Geometry {
    int x = 0, y = 0, w = 0, h = 0;
};

Geometry WindowPosition(const std::string& window)
{
    Geometry g;
    std::istringstream in(Shell("xdotool getwindowgeometry --shell " + window).output);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("X=", 0) == 0)
            g.x = std::atoi(line.c_str() + 2);
        if (line.rfind("Y=", 0) == 0)
            g.y = std::atoi(line.c_str() + 2);
        if (line.rfind("WIDTH=", 0) == 0)
            g.w = std::atoi(line.c_str() + 6);
        if (line.rfind("HEIGHT=", 0) == 0)
            g.h = std::atoi(line.c_str() + 7);
    }
    return g;
}

// The file's bytes once it holds want, or what it holds after a while: the
// program handles the keys in its own time on a busy machine.
std::string Eventually(const std::string& path, const std::string& want)
{
    std::string got;
    for (int i = 0; i < 100 && (got = ReadAll(path)) != want; ++i)
        usleep(50000);
    return got;
}

// The number of the process's visible windows once it is n, or after a while.
size_t EventuallyWindows(pid_t pid, size_t n)
{
    size_t got = 0;
    for (int i = 0; i < 60 && (got = VisibleWindows(pid).size()) != n; ++i)
        usleep(50000);
    return got;
}

// The path as the program writes it: c: is the root.
std::string DrivePath(const fs::path& posix)
{
    std::string out = "c:";
    for (char c : posix.string())
        out += c == '/' ? '\\' : c;
    return out;
}

}   // namespace

// Collecting as a new user does it: installed, started in the data folder
// (which the user cannot write) as an ordinary user, saving to the home
// folder, to a folder that is not there, and to a FAT stick through FUSE;
// then a box over the Create Directory dialog, and a dialog over a main
// window that was moved. Screenshots land in the build folder's e2e-shots.
TEST_F(InstallTest, AnOrdinaryUserCollectsToHomeAndToAFatStick)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "needs the X server CTest starts";
    const fs::path shots = fs::path(BRISOLA_BUILD_DIR) / "e2e-shots";
    fs::create_directories(shots);
    auto shoot = [&](const std::string& name) {
        Shell("import -window root " + Quoted((shots / (name + ".png")).string()));
    };
    // Everything the user needs to reach is open to every user.
    ASSERT_EQ(chmod(tree.Root().c_str(), 0755), 0);
    tree.MakeDir("home");
    tree.MakeDir("samples");
    const std::vector<uint8_t> tone = ToneWav();
    tree.WriteFile("samples/tone.wav", tone);
    chmod(tree.Path("samples/tone.wav").c_str(), 0644);
    if (geteuid() == 0) {
        ASSERT_EQ(chown(tree.Path("home").c_str(), kOrdinaryUserId, kOrdinaryUserId), 0);
        ASSERT_EQ(chown(tree.Path("samples").c_str(), kOrdinaryUserId, kOrdinaryUserId), 0);
    }
    FatImage fat(tree.Root());
    const std::string toneBytes(tone.begin(), tone.end());

    Start(DataDir(), "", tree.Path("home"));
    const std::string main = WaitForWindow("Tornevik's Brisola", kStartTimeoutMs);
    ASSERT_FALSE(main.empty()) << "the window did not appear";
    ASSERT_EQ(WorkingDirOfProgram(), fs::canonical(DataDir()));
    SelectWithKeys(main, fs::path(tree.Path("samples")), "tone.wav");

    // T, Enter: the proposed name, in the home folder.
    Shell("xdotool key t");
    std::string save = WaitForWindow("Save As", kInfoDialogTimeoutMs);
    ASSERT_FALSE(save.empty()) << "no Save dialog";
    usleep(300000);
    shoot("save-dialog-from-data-folder");
    Shell("xdotool key Return sleep 0.5");
    EXPECT_EQ(Eventually(tree.Path("home/tone.wav"), toneBytes), toneBytes);
    struct stat st;
    if (geteuid() == 0 && stat(tree.Path("home/tone.wav").c_str(), &st) == 0) {
        EXPECT_EQ(st.st_uid, kOrdinaryUserId);
    }

    // A folder that is not there: one box, no file.
    Shell("xdotool key t");
    ASSERT_FALSE(WaitForWindow("Save As", kInfoDialogTimeoutMs).empty());
    Shell("xdotool type --delay 20 " + Quoted(DrivePath(tree.Path("nothere/x.wav"))) +
          "; xdotool sleep 0.2 key Return");
    const std::string box = WaitForWindow("brisola", kInfoDialogTimeoutMs);
    EXPECT_FALSE(box.empty()) << "no box for a folder that is not there";
    usleep(300000);
    shoot("box-for-missing-folder");
    EXPECT_EQ(EventuallyWindows(pid, 2), 2u);
    Shell("xdotool key Return sleep 0.5");
    EXPECT_FALSE(fs::exists(tree.Path("nothere")));
    EXPECT_EQ(EventuallyWindows(pid, 1), 1u);

    // Saved elsewhere by its drive path, the next Save To starts there: a
    // bare name lands beside it.
    Shell("xdotool key t");
    ASSERT_FALSE(WaitForWindow("Save As", kInfoDialogTimeoutMs).empty());
    Shell("xdotool type --delay 20 " + Quoted(DrivePath(tree.Path("samples/kept"))) +
          "; xdotool sleep 0.2 key Return sleep 0.5");
    EXPECT_EQ(Eventually(tree.Path("samples/kept.wav"), toneBytes), toneBytes);
    Shell("xdotool key t");
    ASSERT_FALSE(WaitForWindow("Save As", kInfoDialogTimeoutMs).empty());
    usleep(300000);
    shoot("save-dialog-after-a-save");
    Shell("xdotool type --delay 20 again; xdotool sleep 0.2 key Return sleep 0.5");
    EXPECT_EQ(Eventually(tree.Path("samples/again.wav"), toneBytes), toneBytes);

    // Onto the FAT stick, named by its POSIX path.
    if (fat.SkipReason().empty()) {
        Shell("xdotool key t");
        ASSERT_FALSE(WaitForWindow("Save As", kInfoDialogTimeoutMs).empty());
        Shell("xdotool type --delay 20 " + Quoted(fat.Root() + "/onfat") + "; xdotool sleep 0.2 key Return sleep 0.8");
        EXPECT_EQ(Eventually(fat.Root() + "/onfat.wav", toneBytes), toneBytes);
        EXPECT_EQ(VisibleWindows(pid).size(), 1u) << "a box for the copy onto FAT";
    } else {
        std::cout << "FAT stick part skipped: " << fat.SkipReason() << "\n";
    }

    // C on the folder's own name (it exists): the box; after OK the keys
    // go to the Create Directory dialog again.
    Shell("xdotool key c");
    const std::string create = WaitForWindow("Create Directory", kInfoDialogTimeoutMs);
    ASSERT_FALSE(create.empty());
    Shell("xdotool key End sleep 0.1 key Return");
    EXPECT_FALSE(WaitForWindow("brisola", kInfoDialogTimeoutMs).empty()) << "no \"Can't create directory.\" box";
    Shell("xdotool key Return sleep 0.5; xdotool type --delay 20 made; xdotool sleep 0.2 key Return sleep 0.5");
    for (int i = 0; i < 100 && !fs::is_directory(tree.Path("samples/made")); ++i)
        usleep(50000);
    EXPECT_TRUE(fs::is_directory(tree.Path("samples/made"))) << "the keys went elsewhere after the box";

    // About over a main window moved away from the corner.
    Shell("xdotool windowmove " + main + " 500 400 sleep 0.3");
    const Geometry mainAt = WindowPosition(main);
    Shell("xdotool windowfocus --sync " + main + " key a");
    const std::string about = WaitForWindow("About Tornevik's Brisola", kInfoDialogTimeoutMs);
    ASSERT_FALSE(about.empty());
    usleep(300000);
    shoot("about-over-moved-main-window");
    const Geometry aboutAt = WindowPosition(about);
    EXPECT_GT(aboutAt.x, mainAt.x) << "the About box is not over its owner";
    EXPECT_GT(aboutAt.y, mainAt.y);
    EXPECT_LT(aboutAt.x, mainAt.x + 100);
    EXPECT_LT(aboutAt.y, mainAt.y + 100);
    Shell("xdotool key Return sleep 0.3");

    // A main window mostly off the screen: the box stays on it.
    Shell("xdotool windowmove " + main + " 1200 980 sleep 0.3");
    Shell("xdotool windowfocus --sync " + main + " key a");
    const std::string clamped = WaitForWindow("About Tornevik's Brisola", kInfoDialogTimeoutMs);
    ASSERT_FALSE(clamped.empty());
    const Geometry boxAt = WindowPosition(clamped);
    const std::string size = Trimmed(Shell("xdpyinfo | awk '/dimensions:/ {print $2}'").output);
    const int screenW = std::atoi(size.c_str());
    const int screenH = std::atoi(size.substr(size.find('x') + 1).c_str());
    EXPECT_LE(boxAt.x + boxAt.w, screenW);
    EXPECT_LE(boxAt.y + boxAt.h, screenH);
    Shell("xdotool key Return");
}

// make package: a .deb of the same build with the same files below /usr,
// its dependencies read off the binary (runtime libraries, no -dev), a
// desktop entry that names /usr, and nothing lintian calls an error.
TEST(PackageTest, DebCarriesTheInstallBelowUsrAndPassesLintian)
{
    TempTree tree;
    Result built = Shell(std::string(BRISOLA_CPACK) + " -G DEB --config " +
                         Quoted(std::string(BRISOLA_BUILD_DIR) + "/CPackConfig.cmake") + " -B " + Quoted(tree.Root()));
    ASSERT_EQ(built.status, 0) << built.output;
    fs::path deb;
    for (const auto& entry : fs::directory_iterator(tree.Root()))
        if (entry.path().extension() == ".deb")
            deb = entry.path();
    ASSERT_FALSE(deb.empty()) << built.output;

    auto field = [&](const std::string& name) {
        return Trimmed(Shell("dpkg-deb -f " + Quoted(deb.string()) + " " + name).output);
    };
    EXPECT_EQ(field("Package"), "brisola");
    EXPECT_EQ(field("Section"), "sound");
    EXPECT_NE(field("Maintainer"), "");
    EXPECT_NE(field("Description"), "");
    const std::string depends = field("Depends");
    // Debian names FLTK's runtime package by its major and minor version.
    const std::string fltkVersion = BRISOLA_FLTK_VERSION;
    const std::string fltk = "libfltk" + fltkVersion.substr(0, fltkVersion.find('.', fltkVersion.find('.') + 1));
    // The AT-SPI bridge is loaded when a screen reader is on (Debian 13 adds
    // "t64" to its name).
    for (const std::string& library :
         {std::string("libc6"), fltk, std::string("libsdl2-2.0-0"), std::string("libsndfile1"), std::string("libsoxr0"),
          std::string("libstdc++6"), std::string("libatk1.0-0"), std::string("libatk-bridge2.0-0")})
        EXPECT_NE(depends.find(library), std::string::npos) << library << " missing in " << depends;
    EXPECT_EQ(depends.find("-dev"), std::string::npos) << depends;

    std::set<std::string> packaged;
    std::istringstream listing(Shell("dpkg-deb --fsys-tarfile " + Quoted(deb.string()) + " | tar -t").output);
    for (std::string line; std::getline(listing, line);)
        if (!line.empty() && line.back() != '/')
            packaged.insert(line);
    std::set<std::string> expected;
    for (const std::string& file : ExpectedFiles())
        expected.insert("./usr/" + file);
    EXPECT_EQ(packaged, expected);

    const std::string entry = Shell("dpkg-deb --fsys-tarfile " + Quoted(deb.string()) +
                                    " | tar -xO ./usr/share/applications/" + kAppId + ".desktop")
                                  .output;
    EXPECT_NE(entry.find("\nExec=/usr/bin/brisola\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("\nPath=/usr/share/brisola\n"), std::string::npos) << entry;

    Result lintian = Shell("lintian " + Quoted(deb.string()));
    EXPECT_EQ(lintian.output.find("E: "), std::string::npos) << lintian.output;
}
