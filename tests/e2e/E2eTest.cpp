// The real program on a real X server (the Xvfb that CTest starts), driven
// with real input events through xdotool (XTest), its state read from the
// snapshot the test host writes, its device commands from the host's log.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "HostState.h"
#include "support/ChildReport.h"
#include "support/FileOpenWatch.h"
#include "support/HeadlessSway.h"
#include "support/Shell.h"
#include "support/TempTree.h"
#include "support/WaitUntil.h"
#include "platform/winapi/DropFiles.h"

#ifndef E2E_REFERENCE_DIR
#error "E2E_REFERENCE_DIR must name the folder of the reference screenshots"
#endif
#ifndef E2E_HOST
#error "E2E_HOST must name the test host executable"
#endif
#ifndef E2E_FLTK_VERSION
#error "E2E_FLTK_VERSION must name the FLTK version the program was built with"
#endif
#ifndef E2E_FLTK_WAYLAND
#error "E2E_FLTK_WAYLAND must tell (0 or 1) whether that FLTK has its Wayland backend"
#endif
#ifndef E2E_LSAN_SUPPRESSIONS
#error "E2E_LSAN_SUPPRESSIONS must name the leak suppressions for the sanitizer build"
#endif
#ifndef E2E_FONTCONFIG
#error "E2E_FONTCONFIG must name the display tests' font configuration"
#endif
#ifndef E2E_XDND_PEER
#error "E2E_XDND_PEER must name the test's XDND client"
#endif

namespace {

using Clock = std::chrono::steady_clock;

class E2eTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "needs the X server CTest starts";
        MakeTrees();
    }

    void MakeTrees()
    {
        tree.MakeDir("sub/inner");
        tree.MakeDir("my.dir");
        tree.WriteFile("a.wav", CanonicalWav(44100, 16, 1, 8820));      // 0.1 s
        tree.WriteFile("sub/s.wav", CanonicalWav(8000, 16, 1, 3200));   // 0.2 s
        other.WriteFile("d.wav", CanonicalWav(22050, 16, 1, 100));
        state = tree.Path("state.txt");
        log = tree.Path("mci.log");
        sound = tree.Path("out.raw");
    }

    void TearDown() override
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            pid = -1;
        }
    }

    // home: when given, the program runs with it as HOME, as an ordinary user.
    void Start(const std::string& driveC, const char* audioDriver = "disk", const std::string& home = "",
               bool findWindow = true)
    {
        E2eTest::TearDown();   // a program that did not end before
        pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            if (!home.empty()) {
                setenv("HOME", home.c_str(), 1);
                if (!BecomeOrdinaryUser())
                    _exit(126);
            }
            setenv("BRISOLA_E2E_C", driveC.c_str(), 1);
            setenv("BRISOLA_E2E_D", other.Root().c_str(), 1);
            setenv("BRISOLA_E2E_MCI_LOG", log.c_str(), 1);
            setenv("BRISOLA_E2E_STATE", state.c_str(), 1);
            setenv("LSAN_OPTIONS", "suppressions=" E2E_LSAN_SUPPRESSIONS, 0);
            setenv("SDL_AUDIODRIVER", audioDriver, 1);
            // No sound server answers here, so the program takes SDL's driver.
            setenv("PULSE_SERVER", "unix:/nonexistent/brisola-test", 1);
            setenv("SDL_DISKAUDIOFILE", sound.c_str(), 1);
            // The display tests' fonts: the reference screenshot's face
            // whatever fonts the machine has (tests/display/fonts.conf.in).
            setenv("FONTCONFIG_FILE", E2E_FONTCONFIG, 1);
            // The program's own Save dialog, whatever desktop portal the
            // machine's session bus has (portal_tests test the portal's).
            setenv("BRISOLA_SAVE_DIALOG", "own", 1);
            execl(E2E_HOST, E2E_HOST, static_cast<char*>(nullptr));
            _exit(127);
        }
        if (!findWindow)
            return;
        window = Shell("timeout 10 xdotool search --sync --name \"^Tornevik's Brisola$\" | head -1");
        ASSERT_FALSE(window.empty()) << "the window did not appear";
        Shell("xdotool windowfocus --sync " + window + " 2>/dev/null");
        ASSERT_TRUE(WaitFor([&] { return !State().empty(); })) << "no snapshot";
    }

    std::map<std::string, std::string> State() const { return ReadHostState(state); }

    std::string Get(const std::string& key) const { return HostStateValue(state, key, "<none>"); }

    bool WaitFor(const std::function<bool()>& ok, int ms = 5000) const { return WaitUntil(ok, ms, 30); }

    bool WaitState(const std::string& key, const std::string& want, int ms = 5000) const
    {
        return WaitFor([&] { return Get(key) == want; }, ms);
    }

    void Key(const std::string& keys) { Shell("xdotool key --delay 60 " + keys); }

    void ClickAt(int x, int y, int clicks = 1)
    {
        Shell("xdotool mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y) +
              " click --repeat " + std::to_string(clicks) + " --delay 80 1");
    }

    std::string Log() const
    {
        std::ifstream in(log);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    int WaitExit(int ms = 5000)
    {
        int status = 0;
        if (!WaitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, ms, 30))
            return -1;
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    TempTree tree, other;
    std::string state, log, sound, window;
    pid_t pid = -1;
};

// Centre of a transport button: template position in dialog units through
// the 6 x 13 base units at 96 dpi, plus half the 31 x 23 small bitmap.
int TransportX(int dluX) { return (dluX * 6 + 2) / 4 + 15; }
int TransportY() { return (80 * 13 + 4) / 8 + 11; }

}   // namespace

TEST_F(E2eTest, OpensAtTheRootWithTheTemplateSizeAndExitsWithX)
{
    Start(tree.Root());
    EXPECT_EQ(Get("path"), "c:\\*.wav");
    EXPECT_EQ(Get("cursel"), "-1");
    EXPECT_EQ(Get("looks"), "spc");
    std::string geometry = Shell("xdotool getwindowgeometry " + window + " | grep Geometry");
    EXPECT_NE(geometry.find("474x284"), std::string::npos) << geometry;
    Key("alt+x");   // Alt combinations are not commands
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(WaitExit(100), -1);
    Key("Tab Return Escape");   // no dialog keys in the main window
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(WaitExit(100), -1);
    Key("shift+x");
    EXPECT_EQ(WaitExit(), 0);
    EXPECT_EQ(Log(), "");   // nothing was selected: nothing sent
}

TEST_F(E2eTest, WalksTheTreeAndPlaysASampleWithKeysAndMouse)
{
    Start(tree.Root());
    // [-c-] [-d-] [my.dir] [sub] a.wav
    Key("Down Down Down Down");
    ASSERT_TRUE(WaitState("selected", "[sub]"));
    Key("space");
    ASSERT_TRUE(WaitState("path", "c:\\sub\\*.wav"));
    EXPECT_EQ(Get("cursel"), "-1");
    // [-c-] [-d-] [..] [inner] s.wav
    Key("Down Down Down Down Down");
    ASSERT_TRUE(WaitState("name", "s.wav"));
    EXPECT_EQ(Get("frequency"), "8000 Hz");
    EXPECT_EQ(Get("resolution"), "16 Bit");
    EXPECT_EQ(Get("length"), "3244");

    ClickAt(TransportX(249), TransportY());   // Play
    EXPECT_TRUE(WaitState("looks", "sPc", 2000));
    // The notice at the end of the 0.2 s sample releases the buttons.
    EXPECT_TRUE(WaitState("looks", "spc", 5000));
    std::string log = Log();
    EXPECT_NE(log.find("open waveaudio!c:\\sub\\s.wav alias sample -> 0"), std::string::npos) << log;
    EXPECT_NE(log.find("play sample from 0 notify -> 0"), std::string::npos) << log;
    EXPECT_NE(log.find("stop sample -> 0"), std::string::npos) << log;

    // Up to the parent and over to d:.
    Key("Up Up");   // from s.wav to [..]
    ASSERT_TRUE(WaitState("selected", "[..]"));
    Key("space");
    ASSERT_TRUE(WaitState("path", "c:\\*.wav"));
    Key("Down Down");
    ASSERT_TRUE(WaitState("selected", "[-d-]"));
    Key("space");
    ASSERT_TRUE(WaitState("path", "d:\\*.wav"));
    Key("x");
    EXPECT_EQ(WaitExit(), 0);
}

TEST_F(E2eTest, ARealSoundIsWrittenToTheAudioDevice)
{
    const std::string dir = "/usr/share/sounds/alsa";
    if (access((dir + "/Front_Center.wav").c_str(), R_OK) != 0)
        GTEST_SKIP() << "needs alsa-utils' sounds";
    Start(dir);
    // Select Front_Center.wav with the list's own keys: Home, then Down to it.
    Key("Down");
    ASSERT_TRUE(WaitFor([&] { return Get("cursel") == "0"; }));
    for (int i = 0; i < 40 && Get("selected") != "Front_Center.wav"; ++i) {
        Key("Down");
        WaitFor([&] { return false; }, 80);
    }
    ASSERT_EQ(Get("selected"), "Front_Center.wav");
    ASSERT_TRUE(WaitState("name", "Front_Center.wav"));
    Key("space");
    EXPECT_TRUE(WaitState("looks", "sPc", 2000));
    EXPECT_TRUE(WaitState("looks", "spc", 8000));
    Key("x");
    EXPECT_EQ(WaitExit(), 0);
    std::string peak =
        Shell("sox -t raw -r 44100 -e signed -b 16 -c 2 " + sound + " -n stat 2>&1 | grep 'Maximum amplitude'");
    ASSERT_FALSE(peak.empty()) << "no sound written";
    double amplitude = std::stod(peak.substr(peak.find(':') + 1));
    EXPECT_GT(amplitude, 0.05) << "the recorded output is silence";
}

namespace {

// The windows of the program by their X class, the main one included.
std::vector<std::string> ProgramWindows()
{
    std::vector<std::string> v;
    std::stringstream ss(Shell("xdotool search --onlyvisible --class '^brisola$' 2>/dev/null"));
    std::string id;
    while (ss >> id)
        v.push_back(id);
    return v;
}

// A header that claims the largest rate and bits there are, in a sparse file
// of the largest length a value can show: the longest texts of all three.
void WriteLongestSample(const std::string& path)
{
    std::vector<uint8_t> header = CanonicalWav(0xFFFFFFFF, 0xFFFF, 1, 0);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(header.data()), header.size());
    ASSERT_EQ(truncate(path.c_str(), 0xFFFFFFFF), 0);
}

// Whether a value static shows its text whole: there is text, and the two
// columns at its right edge, where a clipped text would be cut, are clear.
std::string ClippedOrMissing(const std::string& shot, const std::string& rect)
{
    int l = 0, t = 0, r = 0, b = 0;
    if (std::sscanf(rect.c_str(), "%d %d %d %d", &l, &t, &r, &b) != 4)
        return "no rectangle: " + rect;
    auto darkest = [&](int x, int w) {
        // 1 where every pixel is background, lower where text is drawn.
        std::string crop =
            std::to_string(w) + "x" + std::to_string(b - t) + "+" + std::to_string(x) + "+" + std::to_string(t);
        return std::stod(
            Shell("convert " + shot + " -crop " + crop + " -colorspace gray -format '%[fx:minima]' info:"));
    };
    if (darkest(l, r - l) > 0.3)
        return "no text in " + rect;
    if (darkest(r - 2, 2) < 0.6)
        return "text reaches the right edge of " + rect;
    return "";
}

// An X server at the given dpi on the first free display from :180 on,
// made the DISPLAY of this process; its pid, or -1.
pid_t StartXvfb(int dpi)
{
    for (int n = 180; n < 200; ++n) {
        const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
        if (access(lock.c_str(), F_OK) == 0)
            continue;
        const std::string display = ":" + std::to_string(n), dpiText = std::to_string(dpi);
        pid_t server = fork();
        if (server == 0) {
            // -noreset: what a client sets on the root window (Xft.dpi) stays
            // after it leaves.
            execlp("Xvfb", "Xvfb", display.c_str(), "-screen", "0", "1024x768x24", "-dpi", dpiText.c_str(), "-nolisten",
                   "tcp", "-noreset", static_cast<char*>(nullptr));
            _exit(127);
        }
        const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
        for (int i = 0; i < 100; ++i) {
            if (waitpid(server, nullptr, WNOHANG) == server)
                break;   // lost the display to another server: try the next
            if (access(socket.c_str(), F_OK) == 0 &&
                Shell("xdpyinfo -display " + display + " >/dev/null 2>&1 && echo up") == "up") {
                setenv("DISPLAY", display.c_str(), 1);
                return server;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        kill(server, SIGTERM);
        waitpid(server, nullptr, 0);
    }
    return -1;
}

// Ends a server of the test's own and gives the DISPLAY back.
struct OwnXServer {
    OwnXServer(pid_t p, std::string display) : pid(p), previous(std::move(display)) {}
    ~OwnXServer()
    {
        if (pid <= 0)
            return;
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        setenv("DISPLAY", previous.c_str(), 1);
    }
    pid_t pid;
    std::string previous;
};

}   // namespace

TEST_F(E2eTest, EveryWindowOfTheProgramCarriesItsOwnXClass)
{
    tree.WriteFile("text.wav", std::string("not a sound at all"));
    Start(tree.Root(), "nonexistent");   // no audio output: every open fails
    EXPECT_EQ(Shell("xprop -id " + window + " WM_CLASS"), "WM_CLASS(STRING) = \"brisola\", \"Brisola\"");
    // [-c-] [-d-] [my.dir] [sub] a.wav text.wav: arrowing through the files
    // drops samples that were never played, and shows nothing.
    Key("Down Down Down Down Down Down Down Down");
    ASSERT_TRUE(WaitState("name", "text.wav"));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(ProgramWindows().size(), 1u) << "a box for an open nobody asked for";
    ClickAt(TransportX(249), TransportY());   // Play: one box, naming the file
    ASSERT_TRUE(WaitFor([&] { return ProgramWindows().size() == 2; })) << "no box for Play";
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(ProgramWindows().size(), 2u);
    Key("Return");
    ASSERT_TRUE(WaitFor([&] { return ProgramWindows().size() == 1; }));
    // The play command still went out after the box, and failed unseen.
    EXPECT_TRUE(WaitFor([&] { return Log().find("play sample from 0 notify -> ") != std::string::npos; })) << Log();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(ProgramWindows().size(), 1u);
    Shell("xdotool windowfocus --sync " + window + " 2>/dev/null");
    Key("x");
    EXPECT_EQ(WaitExit(), 0) << "held up at exit";
}

// The longest value texts show whole at 96 dpi (the X server CTest starts)
// and at 120 dpi (one of the test's own).
TEST_F(E2eTest, TheLongestValuesShowWholeAt96And120Dpi)
{
    if (Shell("command -v convert Xvfb >/dev/null && echo ok") != "ok")
        GTEST_SKIP() << "needs imagemagick and Xvfb";
    TempTree longest;
    WriteLongestSample(longest.Path("max.wav"));
    const std::string ownDisplay = std::getenv("DISPLAY");
    for (int dpi : {96, 120}) {
        SCOPED_TRACE(std::to_string(dpi) + " dpi");
        OwnXServer server(dpi == 96 ? -1 : StartXvfb(dpi), ownDisplay);
        if (dpi != 96) {
            ASSERT_GT(server.pid, 0) << "no Xvfb of our own";
        }
        Start(longest.Root());
        Key("Down Down Down");   // [-c-] [-d-] max.wav
        EXPECT_TRUE(WaitState("frequency", "4294967295 Hz"));
        EXPECT_EQ(Get("length"), "4294967295");
        EXPECT_EQ(Get("resolution"), "65535 Bit");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));   // let it draw
        const std::string shot = tree.Path("longest-" + std::to_string(dpi) + ".png");
        Shell("import -window " + window + " " + shot);
        for (const char* id : {"3007", "3008", "3009"})
            EXPECT_EQ(ClippedOrMissing(shot, Get(std::string("rect") + id)), "") << "control " << id << ", " << shot;
        Key("x");
        EXPECT_EQ(WaitExit(), 0);
    }
}

// On screen, at 96 and 192 dpi: the logo and Stop take the same share of the
// window within 10 %, and what is drawn there is the chosen set's image,
// enlarged by whole pixels (sampled back to the image's size it is the image).
TEST_F(E2eTest, TheBitmapsKeepTheirSizeAgainstTheWindowAt96And192Dpi)
{
    if (Shell("command -v convert compare import Xvfb >/dev/null && echo ok") != "ok")
        GTEST_SKIP() << "needs imagemagick and Xvfb";
    const std::string ownDisplay = std::getenv("DISPLAY");
    struct Shown {
        double share[4];   // logo width, height; Stop width, height: of the window's
    };
    std::vector<Shown> shown;
    for (int dpi : {96, 192}) {
        SCOPED_TRACE(std::to_string(dpi) + " dpi");
        OwnXServer server(dpi == 96 ? -1 : StartXvfb(dpi), ownDisplay);
        if (dpi != 96) {
            ASSERT_GT(server.pid, 0) << "no Xvfb of our own";
        }
        Start(tree.Root());
        std::this_thread::sleep_for(std::chrono::milliseconds(300));   // let it draw
        const std::string shot = tree.Path("bitmaps-" + std::to_string(dpi) + ".png");
        Shell("import -window " + window + " " + shot);
        int windowW = 0, windowH = 0;
        ASSERT_EQ(std::sscanf(Shell("identify -format '%w %h' " + shot).c_str(), "%d %d", &windowW, &windowH), 2);
        Shown s{};
        struct Image {
            const char* id;
            const char* small;
            const char* large;
            int index;
        } images[] = {{"3017", "IDB_LOGO_SMALL", "IDB_LOGO", 0}, {"3011", "IDB_STOP_UP_SMALL", "IDB_STOP_UP", 2}};
        for (const Image& image : images) {
            int l = 0, t = 0, r = 0, b = 0;
            ASSERT_EQ(std::sscanf(Get(std::string("rect") + image.id).c_str(), "%d %d %d %d", &l, &t, &r, &b), 4);
            s.share[image.index] = double(r - l) / windowW;
            s.share[image.index + 1] = double(b - t) / windowH;
            const std::string bmp =
                std::string(E2E_BITMAP_DIR) + "/" + (dpi == 96 ? image.small : image.large) + ".bmp";
            const std::string size = Shell("identify -format %wx%h " + bmp);
            const std::string crop =
                std::to_string(r - l) + "x" + std::to_string(b - t) + "+" + std::to_string(l) + "+" + std::to_string(t);
            const std::string back = tree.Path(std::string(image.id) + "-" + std::to_string(dpi) + ".png");
            Shell("convert " + shot + " -crop " + crop + " +repage -sample " + size + "! " + back);
            // Sampling back may pick a neighbour of a doubled pixel: a few differ.
            const std::string differing = Shell("compare -metric AE " + back + " " + bmp + " null: 2>&1");
            int w = 0, h = 0;
            ASSERT_EQ(std::sscanf(size.c_str(), "%dx%d", &w, &h), 2);
            EXPECT_LT(std::stod(differing), w * h * 0.02) << image.large << " in " << shot << " is not its image";
            EXPECT_LE(std::stoi(Shell("convert " + shot + " -crop " + crop + " +repage -format %k info:")),
                      std::stoi(Shell("identify -format %k " + bmp)))
                << "new colours in " << image.large;
        }
        shown.push_back(s);
        Key("x");
        EXPECT_EQ(WaitExit(), 0);
    }
    ASSERT_EQ(shown.size(), 2u);
    const char* what[] = {"logo width", "logo height", "Stop width", "Stop height"};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(shown[1].share[i] / shown[0].share[i], 1.0, 0.10) << what[i];
}

// One scaling at 100, 125, 150 and 200 %, set as a desktop sets it (Xft.dpi,
// here on a 96-dpi screen): the window and the list's scroll bar grow by the
// scale within 10 %, once (FLTK 1.4 would scale by the same setting itself).
TEST_F(E2eTest, TheWindowAndItsScrollBarGrowOnceWithTheDesktopsScale)
{
    if (Shell("command -v xprop Xvfb >/dev/null && echo ok") != "ok")
        GTEST_SKIP() << "needs xprop and Xvfb";
    const std::string ownDisplay = std::getenv("DISPLAY");
    for (int dpi : {96, 120, 144, 192}) {
        SCOPED_TRACE("Xft.dpi " + std::to_string(dpi));
        OwnXServer server(StartXvfb(96), ownDisplay);
        ASSERT_GT(server.pid, 0) << "no Xvfb of our own";
        Shell("xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER 'Xft.dpi: " + std::to_string(dpi) + "'");
        Start(tree.Root());
        int w = 0, h = 0;
        const std::string geometry = Shell("xdotool getwindowgeometry " + window + " | grep Geometry");
        ASSERT_EQ(std::sscanf(geometry.c_str(), " Geometry: %dx%d", &w, &h), 2) << geometry;
        const double scale = dpi / 96.0;
        EXPECT_NEAR(w / (474 * scale), 1.0, 0.10) << geometry;
        EXPECT_NEAR(h / (284 * scale), 1.0, 0.10) << geometry;
        const int scrollBar = std::atoi(Get("scrollbar").c_str());
        EXPECT_NEAR(scrollBar / (16 * scale), 1.0, 0.10) << scrollBar;
        std::printf("Xft.dpi %d: window %dx%d, scroll bar %d\n", dpi, w, h, scrollBar);
        Key("x");
        EXPECT_EQ(WaitExit(), 0);
    }
}

// A control that moved, vanished or changed its look shows up as pixels
// that differ from the reference. BRISOLA_UPDATE_REFERENCE=1 writes a new one.
TEST_F(E2eTest, TheWindowLooksLikeItsReferenceScreenshot)
{
    if (Shell("command -v compare import >/dev/null && echo ok") != "ok")
        GTEST_SKIP() << "needs imagemagick";
    Start(tree.Root());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));   // let it draw
    const std::string shot = tree.Path("shot.png");
    // Each FLTK its own reference: the same layouts stand at the same
    // pixels, but FLTK 1.4's cairo context renders glyphs darker and hinted
    // otherwise than 1.3's X drawable.
    const std::string version = E2E_FLTK_VERSION;
    const std::string minor = version.substr(0, version.find('.', version.find('.') + 1));
    const std::string reference =
        std::string(E2E_REFERENCE_DIR) + (minor == "1.3" ? "/main-window.png" : "/main-window-fltk-" + minor + ".png");
    Shell("import -window " + window + " " + shot);
    if (std::getenv("BRISOLA_UPDATE_REFERENCE")) {
        Shell("cp " + shot + " " + reference);
        GTEST_SKIP() << "reference written to " << reference;
    }
    ASSERT_EQ(access(reference.c_str(), R_OK), 0) << "no reference screenshot";
    EXPECT_EQ(Shell("identify -format %wx%h " + shot), "474x284");
    // Differing pixels, allowing for small shifts in colour from font smoothing.
    std::string differing = Shell("compare -metric AE -fuzz 15% " + shot + " " + reference + " null: 2>&1");
    const double kMaxDifferingPixels = 474 * 284 * 0.005;
    EXPECT_LT(std::stod(differing), kMaxDifferingPixels) << differing << " pixels differ from " << reference;
    Key("x");
    EXPECT_EQ(WaitExit(), 0);
}

// A read error of the probe, met while Down moves the selection, is shown in
// one message box titled with the program's name; the program goes on.
TEST_F(E2eTest, AFileErrorUnderTheArrowKeysShowsOneBoxAndTheProgramGoesOn)
{
    // Reading this file fails with EIO after it opened.
    ASSERT_EQ(symlink("/proc/self/mem", tree.Path("zz.wav").c_str()), 0);
    Start(tree.Root());
    // [-c-] [-d-] [my.dir] [sub] a.wav zz.wav
    Key("Down Down Down Down Down");
    ASSERT_TRUE(WaitState("name", "a.wav"));
    Key("Down");
    const std::string title = std::string(E2E_HOST).substr(std::string(E2E_HOST).rfind('/') + 1);
    const std::string findBoxes = "xdotool search --onlyvisible --name '^" + title + "$' 2>/dev/null";
    std::string boxes;
    ASSERT_TRUE(WaitFor([&] { return !(boxes = Shell(findBoxes)).empty(); })) << "no message box";
    std::this_thread::sleep_for(std::chrono::milliseconds(300));   // a second one would be up by now
    boxes = Shell(findBoxes);
    EXPECT_EQ(std::count(boxes.begin(), boxes.end(), '\n'), 0) << "more than one box: " << boxes;
    EXPECT_EQ(WaitExit(100), -1) << "the program ended";
    EXPECT_EQ(Get("selected"), "zz.wav");
    EXPECT_EQ(Get("playing"), "-1");   // the failed probe left no sample

    Shell("xdotool windowfocus --sync " + boxes + " key Return");
    ASSERT_TRUE(WaitFor([&] { return Shell(findBoxes).empty(); })) << "the box did not close";
    Shell("xdotool windowfocus --sync " + window + " 2>/dev/null");
    Key("Up");
    ASSERT_TRUE(WaitState("selected", "a.wav"));
    EXPECT_TRUE(WaitState("playing", "0"));   // probed anew
    Key("x");
    EXPECT_EQ(WaitExit(), 0);
}

// The X server's own auto-repeat: a held Down moves the selection on every
// repeat and probes only the file where it comes to rest.
TEST_F(E2eTest, HoldingDownProbesOnlyTheFileWhereTheSelectionRests)
{
    TempTree many;
    for (int i = 0; i < 300; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "f%03d.wav", i);
        many.WriteFile(name, CanonicalWav(44100, 16, 1, 4));
    }
    Start(many.Root());
    FileOpenWatch watch(many.Root());
    ASSERT_TRUE(watch.Ok());
    Shell("xdotool keydown Down; sleep 1.5; xdotool keyup Down");
    ASSERT_TRUE(WaitFor([&] { return Get("name").rfind("f", 0) == 0; })) << "no file selected";
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const int fileOpens = watch.TakeFileOpens();
    const int rest = std::stoi(Get("cursel"));
    EXPECT_GT(rest, 5) << "the key did not repeat";
    EXPECT_EQ(Get("selected"), Get("name"));
    EXPECT_EQ(fileOpens, 1) << "files opened while Down was held";
    Key("x");
    EXPECT_EQ(WaitExit(), 0);
}

// The letters open the three dialogs; the keyboard works in each of them;
// Create Directory makes the typed directory.
TEST_F(E2eTest, TheLettersOpenAboutInfoAndCreateDirectory)
{
    Start(tree.Root());
    auto search = [&](const std::string& title) {
        return Shell("xdotool search --name \"^" + title + "$\" 2>/dev/null | head -1");
    };
    struct Row {
        const char* key;
        const char* title;
        const char* close;
    } rows[] = {
        {"a", "About Tornevik's Brisola", "Escape"},
        {"i", "Information", "Return"},
        {"c", "Create Directory", "Escape"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.title);
        Key(r.key);
        ASSERT_TRUE(WaitFor([&] { return !search(r.title).empty(); })) << "did not open";
        Key("x");   // the main dialog's keys do not act meanwhile
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_EQ(WaitExit(50), -1);
        Key(r.close);
        EXPECT_TRUE(WaitFor([&] { return search(r.title).empty(); })) << "did not close";
    }
    Key("c");
    ASSERT_TRUE(WaitFor([&] { return !search("Create Directory").empty(); }));
    Shell("xdotool type --delay 40 'made'");
    Key("Return");
    EXPECT_TRUE(WaitFor([&] { return search("Create Directory").empty(); }));
    EXPECT_TRUE(WaitFor([&] { return access(tree.Path("made").c_str(), F_OK) == 0; }));
    Key("x");
    EXPECT_EQ(WaitExit(), 0);
}

// Another program's window that takes drops and writes down what it got,
// and the list's rows on the screen, for the drag-and-drop tests.
class DragDropE2eTest : public E2eTest {
protected:
    void TearDown() override
    {
        if (peer > 0) {
            kill(peer, SIGKILL);
            waitpid(peer, nullptr, 0);
            peer = -1;
        }
        E2eTest::TearDown();
    }

    // The window's client area on the screen (no window manager here).
    void Locate()
    {
        std::string geometry = Shell("xdotool getwindowgeometry " + window + " | grep Position");
        ASSERT_EQ(std::sscanf(geometry.c_str(), " Position: %d,%d", &windowX, &windowY), 2) << geometry;
        int right = 0, bottom = 0;
        ASSERT_EQ(std::sscanf(Get("rect3004").c_str(), "%d %d %d %d", &listX, &listY, &right, &bottom), 4);
        const int rows = std::atoi(Get("rows").c_str());
        ASSERT_GT(rows, 0);
        rowPixels = (bottom - listY - 4) / rows;
    }
    // Row i of the list, in the window's client pixels.
    int RowX() const { return listX + 30; }
    int RowY(int i) const { return listY + 2 + i * rowPixels + rowPixels / 2; }

    void StartTarget(int x, int y)
    {
        dropReport = tree.Path("drop.txt");
        peer = fork();
        ASSERT_GE(peer, 0);
        if (peer == 0) {
            execl(E2E_XDND_PEER, E2E_XDND_PEER, "target", std::to_string(x).c_str(), std::to_string(y).c_str(),
                  dropReport.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        ASSERT_TRUE(WaitFor([&] { return access((dropReport + ".ready").c_str(), F_OK) == 0; }));
    }

    // Press on a row, move past the threshold in steps to the screen point,
    // let go there.
    void DragRowTo(int row, int x, int y)
    {
        Shell("xdotool mousemove --window " + window + " " + std::to_string(RowX()) + " " + std::to_string(RowY(row)) +
              " mousedown 1");
        const int fromX = windowX + RowX(), fromY = windowY + RowY(row);
        for (int step = 1; step <= 6; ++step)
            Shell("xdotool mousemove --sync " + std::to_string(fromX + (x - fromX) * step / 6) + " " +
                  std::to_string(fromY + (y - fromY) * step / 6) + " sleep 0.05");
        Shell("xdotool sleep 0.1 mouseup 1");
    }

    std::string Dropped() const
    {
        std::ifstream in(dropReport);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    // The peer drops these paths (as URIs) on the middle of the window;
    // its exit code: 0 taken, 3 refused.
    int DropOnWindow(const std::vector<std::string>& paths)
    {
        std::string cmd = std::string("timeout 10 ") + E2E_XDND_PEER + " source " + std::to_string(windowX + 240) +
                          " " + std::to_string(windowY + 140);
        for (const auto& p : paths)
            cmd += " '" + FileUri(p) + "'";
        int status = 0;
        Shell(cmd, &status);
        return status;
    }

    std::string Clipboard(const std::string& type)
    {
        // The end marked, as Shell cuts line ends off.
        std::string bytes = Shell("timeout 5 xclip -o -selection clipboard -t " + type + " 2>/dev/null; printf .");
        return bytes.substr(0, bytes.size() - 1);
    }

    int windowX = 0, windowY = 0, listX = 0, listY = 0, rowPixels = 1;
    pid_t peer = -1;
    std::string dropReport;
};

TEST_F(DragDropE2eTest, AWavEntryDraggedOutReachesAnotherProgramAsItsFile)
{
    Start(tree.Root());
    Locate();
    StartTarget(windowX + 600, windowY + 40);
    // [-c-] [-d-] [my.dir] [sub] a.wav
    DragRowTo(3, windowX + 650, windowY + 80);   // a folder is not dragged
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(access(dropReport.c_str(), F_OK), -1) << Dropped();
    ClickAt(RowX(), RowY(4));
    ASSERT_TRUE(WaitState("selected", "a.wav")) << "the rows are not where they were computed";
    std::this_thread::sleep_for(std::chrono::milliseconds(600));   // the next press is no double-click

    DragRowTo(4, windowX + 650, windowY + 80);
    ASSERT_TRUE(WaitFor([&] { return access(dropReport.c_str(), F_OK) == 0; })) << "nothing was dropped";
    const std::string got = Dropped();
    EXPECT_NE(got.find("type=text/uri-list\n"), std::string::npos) << got;
    EXPECT_NE(got.find("type=text/plain\n"), std::string::npos) << got;
    EXPECT_NE(got.find("text/uri-list=" + FileUri(tree.Path("a.wav")) + "\r\n\n"), std::string::npos) << got;
    EXPECT_NE(got.find("text/plain=" + tree.Path("a.wav") + "\n"), std::string::npos) << got;
    // The press selected the file as a click does; nothing else changed.
    EXPECT_EQ(Get("path"), "c:\\*.wav");
    EXPECT_EQ(Get("selected"), "a.wav");
    EXPECT_EQ(Get("looks"), "spc");

    // Dragged back onto the window it came from, it is not taken.
    ClickAt(RowX(), RowY(3));
    ASSERT_TRUE(WaitState("selected", "[sub]"));
    DragRowTo(4, windowX + 240, windowY + 140);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(Get("path"), "c:\\*.wav");
    EXPECT_EQ(Get("selected"), "a.wav");
    Key("x");
    EXPECT_EQ(WaitExit(), 0);
}

TEST_F(DragDropE2eTest, AFolderOrWavFileDroppedFromAnotherProgramIsListed)
{
    tree.WriteFile("sub/notes.txt", "x");
    Start(tree.Root());
    Locate();
    EXPECT_EQ(DropOnWindow({tree.Path("sub")}), 0);
    EXPECT_TRUE(WaitState("path", "c:\\sub\\*.wav"));
    EXPECT_EQ(Get("cursel"), "-1");

    // The first WAV file of several, in its folder, selected with its values.
    EXPECT_EQ(DropOnWindow({tree.Path("sub/notes.txt"), other.Path("d.wav"), tree.Path("a.wav")}), 0);
    EXPECT_TRUE(WaitState("path", "d:\\*.wav"));
    EXPECT_TRUE(WaitState("selected", "d.wav"));
    EXPECT_EQ(Get("frequency"), "22050 Hz");
    EXPECT_EQ(Get("playing"), "0");

    // Neither a folder nor a WAV file: nothing changes, and no box.
    EXPECT_EQ(DropOnWindow({tree.Path("sub/notes.txt")}), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(Get("path"), "d:\\*.wav");
    EXPECT_EQ(Get("selected"), "d.wav");

    // Not while a dialog is open.
    Key("a");
    ASSERT_TRUE(WaitFor([&] { return !Shell("xdotool search --name \"^About Tornevik's Brisola$\"").empty(); }));
    EXPECT_EQ(DropOnWindow({tree.Path("sub")}), 3);
    Key("Escape");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(Get("path"), "d:\\*.wav");
    Key("x");
    EXPECT_EQ(WaitExit(), 0);
}

TEST_F(DragDropE2eTest, CtrlInsertAndTheCopyKeyPutTheSelectedFileOnTheClipboard)
{
    Start(tree.Root());
    Locate();
    ClickAt(RowX(), RowY(4));   // the list takes the focus
    ASSERT_TRUE(WaitState("selected", "a.wav"));
    Key("ctrl+Insert");
    const std::string uri = FileUri(tree.Path("a.wav"));
    EXPECT_TRUE(WaitFor([&] { return Clipboard("text/uri-list") == uri + "\r\n"; })) << Clipboard("text/uri-list");
    EXPECT_EQ(Clipboard("x-special/gnome-copied-files"), "copy\n" + uri);
    EXPECT_EQ(Clipboard("text/plain"), tree.Path("a.wav"));
    EXPECT_EQ(Clipboard("UTF8_STRING"), tree.Path("a.wav"));

    // A folder is not copied: what the clipboard held stays.
    Shell("printf held | xclip -i -selection clipboard >/dev/null 2>&1");
    ASSERT_TRUE(WaitFor([&] { return Clipboard("UTF8_STRING") == "held"; }));
    Key("Up");
    ASSERT_TRUE(WaitState("selected", "[sub]"));
    Key("ctrl+Insert");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(Clipboard("UTF8_STRING"), "held");
    Key("Down XF86Copy");
    EXPECT_TRUE(WaitFor([&] { return Clipboard("text/uri-list") == uri + "\r\n"; }));

    // Ctrl+C is still the letter C: Create Directory.
    Key("ctrl+c");
    EXPECT_TRUE(WaitFor([&] { return !Shell("xdotool search --name \"^Create Directory$\" 2>/dev/null").empty(); }));
    Key("Escape");
    Key("x");
    EXPECT_EQ(WaitExit(), 0);
}

// Save To with a drive path typed into the Save dialog's name field: the
// copy has the sample's bytes and the default extension.
TEST_F(E2eTest, SaveToCopiesTheSampleToATypedDrivePath)
{
    Start(tree.Root());
    // [-c-] [-d-] [my.dir] [sub] a.wav
    Key("Down Down Down Down Down");
    ASSERT_TRUE(WaitState("name", "a.wav"));
    Key("t");
    ASSERT_TRUE(WaitFor([&] { return !Shell("xdotool search --name '^Save As$' 2>/dev/null").empty(); }));
    Shell("xdotool type --delay 40 'c:\\sub\\copy'");
    Key("Return");
    ASSERT_TRUE(WaitFor([&] { return tree.ReadFile("sub/copy.wav").size() == tree.ReadFile("a.wav").size(); }));
    EXPECT_EQ(tree.ReadFile("sub/copy.wav"), tree.ReadFile("a.wav"));
    EXPECT_TRUE(WaitFor([&] { return Shell("xdotool search --name '^Save As$' 2>/dev/null").empty(); }));
    Key("x");
    EXPECT_EQ(WaitExit(), 0);
}

namespace {

// Every file and folder under root, with its size for files.
std::string Inventory(const std::string& root)
{
    return Shell("cd " + root + " && find . -mindepth 1 -printf '%p %y %s\\n' | sort");
}

}   // namespace

// The program writes no files of its own (FLTK's preferences among them):
// a session of every command, as an ordinary user with an empty home,
// leaves the home as it was (the copy goes to drive c:).
TEST_F(E2eTest, ASessionOfEveryCommandLeavesTheHomeAsItWas)
{
    // A build tree inside a folder only its owner may enter (root's home,
    // as in a fresh root's clone) cannot start as another user.
    const ChildReport reach =
        RunAsOrdinaryUser([] { return access(E2E_HOST, X_OK) == 0 ? std::string("yes") : std::strerror(errno); });
    if (reach.text != "yes")
        GTEST_SKIP() << "an ordinary user cannot start " << E2E_HOST << " (" << reach.text
                     << "): build in a folder others may enter";
    TempTree home;
    if (geteuid() == 0)   // the program runs as nobody: its files must be reachable
        for (const std::string& root : {tree.Root(), other.Root(), home.Root()})
            Shell("chown -R 65534:65534 " + root);
    const std::string before = Inventory(home.Root());
    Start(tree.Root(), "disk", home.Root());
    auto search = [&](const std::string& title) {
        return Shell("xdotool search --onlyvisible --name \"^" + title + "$\" 2>/dev/null | head -1");
    };
    auto openAndClose = [&](const char* key, const std::string& title, const char* close) {
        SCOPED_TRACE(title);
        Key(key);
        ASSERT_TRUE(WaitFor([&] { return !search(title).empty(); })) << "did not open";
        Key(close);
        ASSERT_TRUE(WaitFor([&] { return search(title).empty(); })) << "did not close";
    };
    // Into a folder, and play its sample.
    Key("Down Down Down Down");   // [-c-] [-d-] [my.dir] [sub]
    ASSERT_TRUE(WaitState("selected", "[sub]"));
    Key("space");
    ASSERT_TRUE(WaitState("path", "c:\\sub\\*.wav"));
    Key("Down Down Down Down Down");   // [-c-] [-d-] [..] [inner] s.wav
    ASSERT_TRUE(WaitState("name", "s.wav"));
    ClickAt(TransportX(249), TransportY());   // Play
    EXPECT_TRUE(WaitState("looks", "sPc", 2000));
    EXPECT_TRUE(WaitState("looks", "spc", 5000));
    openAndClose("a", "About Tornevik's Brisola", "Escape");
    openAndClose("i", "Information", "Return");
    // Save To, then once more over the copy: the question, Yes.
    for (int round = 0; round < 2; ++round) {
        Key("t");
        ASSERT_TRUE(WaitFor([&] { return !search("Save As").empty(); })) << "round " << round;
        Shell("xdotool type --delay 40 'c:\\sub\\copy'");
        Key("Return");
        if (round == 1) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            Key("y");
        }
        ASSERT_TRUE(WaitFor([&] { return search("Save As").empty(); })) << "round " << round;
    }
    EXPECT_EQ(tree.ReadFile("sub/s.wav"), tree.ReadFile("sub/copy.wav"));
    // Last: a new folder lists anew, and no file is selected after.
    // Create Directory: once made, once refused in a message box.
    const std::string boxTitle = std::string(E2E_HOST).substr(std::string(E2E_HOST).rfind('/') + 1);
    for (int round = 0; round < 2; ++round) {
        Key("c");
        ASSERT_TRUE(WaitFor([&] { return !search("Create Directory").empty(); }));
        Shell("xdotool type --delay 40 'made'");
        Key("Return");
        if (round == 1) {
            ASSERT_TRUE(WaitFor([&] { return !search(boxTitle).empty(); })) << "no box for a folder that exists";
            Key("Return");
            ASSERT_TRUE(WaitFor([&] { return search(boxTitle).empty(); }));
            if (!search("Create Directory").empty())
                Key("Escape");
        }
        ASSERT_TRUE(WaitFor([&] { return search("Create Directory").empty(); }));
    }
    EXPECT_EQ(access(tree.Path("sub/made").c_str(), F_OK), 0);
    Key("x");
    EXPECT_EQ(WaitExit(), 0);
    EXPECT_EQ(Inventory(home.Root()), before);
}

namespace {

// The program as a Wayland client of a headless sway of the test's own
// (its own runtime folder, no input devices: wtype's virtual keyboard and
// wlrctl's virtual pointer are the input), screenshots by grim.
class WaylandE2eTest : public E2eTest {
protected:
    void SetUp() override
    {
        if (!E2E_FLTK_WAYLAND)
            GTEST_SKIP() << "the build's FLTK " E2E_FLTK_VERSION " has no Wayland backend";
        std::string why;
        if (!HeadlessSway::Available(&why))
            GTEST_SKIP() << why;
        MakeTrees();
        ASSERT_TRUE(sway.Start(runtime.Root(), &why)) << why;
        output = sway.Output();
    }

    void TearDown() override
    {
        if (peer > 0) {
            kill(peer, SIGTERM);
            waitpid(peer, nullptr, 0);
            peer = -1;
        }
        E2eTest::TearDown();
        LetGoOfTheKeyboard();
        sway.Stop();
    }

    // The sway tree's window titled title: its rectangle (logical pixels), or
    // false when it is not shown.
    bool WindowRect(const std::string& title, int* x = nullptr, int* y = nullptr, int* w = nullptr,
                    int* h = nullptr) const
    {
        const std::string tree = Shell("swaymsg -t get_tree");
        const std::string key = "\"name\": \"" + title + "\"";
        const size_t at = tree.find(key);
        if (at == std::string::npos)
            return false;
        // The node's own rectangle comes before its name.
        const size_t rect = tree.rfind("\"rect\": {", at);
        int rx = 0, ry = 0, rw = 0, rh = 0;
        if (rect == std::string::npos ||
            std::sscanf(tree.c_str() + rect, "\"rect\": { \"x\": %d, \"y\": %d, \"width\": %d, \"height\": %d", &rx,
                        &ry, &rw, &rh) != 4)
            return false;
        if (x)
            *x = rx, *y = ry, *w = rw, *h = rh;
        return true;
    }

    bool Shown(const std::string& title) const { return WindowRect(title); }

    // What sway's tree says of the window titled title: whether it has the
    // keyboard, its place in the stack (windows listed later stand in front
    // of those listed earlier: all of the program's windows float on one
    // workspace) and its container id; false when it is not shown.
    struct Node {
        bool focused = false;
        size_t stackPlace = 0;
        std::string id;
    };
    bool TreeNode(const std::string& title, Node* node) const
    {
        const std::string tree = Shell("swaymsg -t get_tree");
        const size_t at = tree.find("\"name\": \"" + title + "\"");
        if (at == std::string::npos)
            return false;
        // A node's own keys come before its name, its children after it.
        const size_t focused = tree.rfind("\"focused\": ", at), id = tree.rfind("\"id\": ", at);
        if (focused == std::string::npos || id == std::string::npos)
            return false;
        node->focused = tree.compare(focused + 11, 4, "true") == 0;
        node->stackPlace = at;
        node->id = tree.substr(id + 6, tree.find(',', id) - id - 6);
        return true;
    }
    bool Focused(const std::string& title) const
    {
        Node n;
        return TreeNode(title, &n) && n.focused;
    }

    // A user's keyboard is there all along: the window a click puts in
    // front hears at once that it has the keyboard. A headless sway has none
    // but wtype's, there only while a wtype runs. This wtype holds one until
    // LetGoOfTheKeyboard, at most ms milliseconds (then it presses Shift,
    // which no window of the program acts on); never two at once: when one
    // of two goes, sway sends the program an empty keymap, and FLTK 1.4.3
    // aborts on it. With typeFirst, that wtype types it first and then
    // holds the keyboard as a user's stays after a key.
    void HoldAKeyboard(int ms, const char* typeFirst = nullptr)
    {
        keyboard = fork();
        ASSERT_GE(keyboard, 0);
        if (keyboard == 0) {
            const std::string hold = std::to_string(ms);
            if (typeFirst)
                execlp("wtype", "wtype", "-s", "150", typeFirst, "-s", hold.c_str(), static_cast<char*>(nullptr));
            else
                execlp("wtype", "wtype", "-s", hold.c_str(), "-k", "Shift_L", static_cast<char*>(nullptr));
            _exit(127);
        }
        const auto seatHasKeyboard = [&] {
            return Shell("swaymsg -t get_seats | grep -c '\"capabilities\": [23]'") == "1";
        };
        ASSERT_TRUE(WaitFor(seatHasKeyboard)) << "no keyboard";
    }
    void LetGoOfTheKeyboard()
    {
        if (keyboard > 0) {
            kill(keyboard, SIGTERM);
            waitpid(keyboard, nullptr, 0);
        }
        keyboard = -1;
    }

    // A click of the left button at x, y (logical pixels) through sway's own
    // seat: a headless sway has no pointer, and the seat command takes the
    // path of a mouse's button (the window under it gets the keyboard and
    // comes to the front).
    void ClickThroughSway(int x, int y)
    {
        Shell("swaymsg seat - cursor set " + std::to_string(x) + " " + std::to_string(y) +
              " >/dev/null && swaymsg seat - cursor press button1 >/dev/null && "
              "swaymsg seat - cursor release button1 >/dev/null");
    }

    // How many pixels of the rectangle differ by more than a tenth between
    // two screenshots.
    long DifferingPixels(const std::string& a, const std::string& b, int x, int y, int w, int h) const
    {
        const std::string crop =
            "[" + std::to_string(w) + "x" + std::to_string(h) + "+" + std::to_string(x) + "+" + std::to_string(y) + "]";
        const std::string n = Shell("compare -metric AE -fuzz 10% '" + a + crop + "' '" + b + crop + "' null: 2>&1");
        return n.empty() || !std::isdigit(static_cast<unsigned char>(n[0])) ? -1 : std::atol(n.c_str());
    }

    // How many pixels of the rectangle are of the colour (#rrggbb), give or
    // take a little.
    long PixelsOfColour(const std::string& shot, const std::string& colour, int x, int y, int w, int h) const
    {
        const std::string crop =
            "[" + std::to_string(w) + "x" + std::to_string(h) + "+" + std::to_string(x) + "+" + std::to_string(y) + "]";
        const std::string n =
            Shell("convert '" + shot + crop + "' -fuzz 8% -fill black +opaque '" + colour + "' -fill white -opaque '" +
                  colour + "' -format '%[fx:round(mean*w*h)]' info: 2>&1");
        return n.empty() || !std::isdigit(static_cast<unsigned char>(n[0])) ? -1 : std::atol(n.c_str());
    }

    // One wtype per key: wtype gives each key of a run a keycode of its own
    // in a keymap of its own, and FLTK takes some keys by their keycode (a
    // second key of a run arrives as another). The pause lets the program
    // take the new keymap before the key.
    void Type(const std::string& args) { Shell("wtype -s 150 " + args); }
    // Each of the blank-separated key names, pressed and released in turn.
    void Press(const std::string& keys)
    {
        std::stringstream names(keys);
        std::string name;
        while (names >> name)
            Type("-k " + name);
    }
    // Each letter of text, typed in turn.
    void TypeText(const std::string& text)
    {
        for (char c : text)
            Type(c == '\\' ? std::string("-k backslash") : std::string("'") + c + "'");
    }

    // A screenshot of the whole output, kept with the test's trees.
    std::string Screenshot(const std::string& name)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));   // let it draw
        const std::string path = shots.Path(name + ".png");
        Shell("grim -o " + output + " " + path);
        if (const char* keep = std::getenv("BRISOLA_KEEP_SCREENSHOTS"))
            Shell(std::string("mkdir -p ") + keep + " && cp " + path + " " + keep + "/");
        return path;
    }

    // Where row i of the main window's list is on the output (logical pixels).
    void RowOnOutput(int row, int* px, int* py) const
    {
        int x = 0, y = 0, w = 0, h = 0;
        ASSERT_TRUE(WindowRect("Tornevik's Brisola", &x, &y, &w, &h));
        int listX = 0, listY = 0, right = 0, bottom = 0;
        ASSERT_EQ(std::sscanf(Get("rect3004").c_str(), "%d %d %d %d", &listX, &listY, &right, &bottom), 4);
        const int rows = std::atoi(Get("rows").c_str());
        ASSERT_GT(rows, 0);
        const int rowPixels = (bottom - listY - 4) / rows;
        *px = x + listX + 30;
        *py = y + listY + 2 + row * rowPixels + rowPixels / 2;
    }

    // The test's virtual pointer, held for one click or drag (wlrctl's is
    // gone before a drag could start): "click X Y" or "drag X0 Y0 X1 Y1".
    void VirtualPointer(const std::string& args) const
    {
        int status = 0;
        const std::string said =
            Shell(std::string("timeout 20 ") + E2E_WAYLAND_POINTER + " " + args + " 2>&1", &status);
        ASSERT_EQ(status, 0) << said;
    }

    // Whether the drag tests can run: their pointer built, GTK 3 for Python
    // for the other program; else why not.
    static bool CanDrag(std::string* why)
    {
        if (!*E2E_WAYLAND_POINTER) {
            *why = "the test's virtual pointer was not built (no Wayland client library)";
            return false;
        }
        if (Shell("python3 -c \"import gi; gi.require_version('Gtk', '3.0'); from gi.repository import Gtk\" "
                  "2>/dev/null && echo ok") != "ok") {
            *why = "no GTK 3 for Python (python3-gi, gir1.2-gtk-3.0) for the other program";
            return false;
        }
        return true;
    }

    // The other program of the drag tests (tests/e2e/wayland_peer.py), until
    // its window titled title is shown.
    void StartPeer(const std::vector<std::string>& args, const std::string& title)
    {
        peer = fork();
        ASSERT_GE(peer, 0);
        if (peer == 0) {
            setenv("GDK_BACKEND", "wayland", 1);
            std::vector<const char*> argv{"python3", E2E_WAYLAND_PEER};
            for (const std::string& a : args)
                argv.push_back(a.c_str());
            argv.push_back(nullptr);
            execvp("python3", const_cast<char* const*>(argv.data()));
            _exit(127);
        }
        ASSERT_TRUE(WaitFor([&] { return Shown(title); }, 10000)) << title << " did not appear";
    }

    // A point of the window titled title that the main window does not cover.
    void UncoveredPoint(const std::string& title, int* px, int* py) const
    {
        int x = 0, y = 0, w = 0, h = 0, tx = 0, ty = 0, tw = 0, th = 0;
        ASSERT_TRUE(WindowRect("Tornevik's Brisola", &x, &y, &w, &h));
        ASSERT_TRUE(WindowRect(title, &tx, &ty, &tw, &th));
        const auto covered = [&](int cx, int cy) { return cx >= x && cx < x + w && cy >= y && cy < y + h; };
        *px = tx + 20, *py = ty + 20;
        if (covered(*px, *py))
            *px = tx + tw - 20, *py = ty + th - 20;
        ASSERT_FALSE(covered(*px, *py)) << "the main window covers " << title;
    }

    static std::string At(int x, int y) { return " " + std::to_string(x) + " " + std::to_string(y); }

    TempTree runtime, shots;
    HeadlessSway sway;
    pid_t keyboard = -1, peer = -1;
    std::string output;
};

}   // namespace

// Built with FLTK 1.4, under a Wayland compositor the program is a Wayland
// client: the window, the keyboard in the main window and in each dialog,
// the boxes, the mouse, Save To; it exits with X.
TEST_F(WaylandE2eTest, TheProgramRunsOnWaylandWithKeysMouseAndEveryDialog)
{
    Start(tree.Root(), "disk", "", false);
    ASSERT_TRUE(WaitFor([&] { return Shown("Tornevik's Brisola"); }, 10000))
        << "the window did not appear: " << Shell("tail -5 " + runtime.Path("sway.log"));
    ASSERT_TRUE(WaitFor([&] { return !State().empty(); })) << "no snapshot";
    int x = 0, y = 0, w = 0, h = 0;
    ASSERT_TRUE(WindowRect("Tornevik's Brisola", &x, &y, &w, &h));
    EXPECT_EQ(w, 474);
    EXPECT_EQ(h, 284);
    Screenshot("1-main");
    // Letters and arrows; Space walks into a folder.
    Press("Down Down Down Down");   // [-c-] [-d-] [my.dir] [sub]
    ASSERT_TRUE(WaitState("selected", "[sub]"));
    Press("space");
    ASSERT_TRUE(WaitState("path", "c:\\sub\\*.wav"));
    Press("Down Down Down Down Down");   // [-c-] [-d-] [..] [inner] s.wav
    ASSERT_TRUE(WaitState("name", "s.wav"));
    Type("-M alt x -m alt");   // Alt combinations are not commands
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(WaitExit(100), -1) << "Alt+X ended the program";
    // Play. A headless sway has no pointer of its own, and wlrctl's virtual
    // pointer lives only for one click, often too short for the program to
    // take it: the click is tried, then Space (the program's own key).
    if (Shell("command -v wlrctl >/dev/null && echo ok") == "ok") {
        Shell("swaymsg seat - cursor set " + std::to_string(x + TransportX(249)) + " " +
              std::to_string(y + TransportY()) + " >/dev/null; wlrctl pointer click left");
        if (!WaitState("looks", "sPc", 1000)) {
            std::printf("note: the virtual pointer's click did not reach the program\n");
            Press("space");
        }
    } else {
        Press("space");
    }
    EXPECT_TRUE(WaitState("looks", "sPc", 3000)) << "Play did not start";
    EXPECT_TRUE(WaitState("looks", "spc", 5000));
    EXPECT_NE(Log().find("play sample from 0 notify -> 0"), std::string::npos) << Log();
    Screenshot("2-played");

    struct Dialog {
        const char* key;
        const char* title;
        const char* close;
    } dialogs[] = {
        {"a", "About Tornevik's Brisola", "Tab Escape"},
        {"i", "Information", "Tab Return"},
        {"c", "Create Directory", "Escape"},
    };
    for (const Dialog& d : dialogs) {
        SCOPED_TRACE(d.title);
        Type(d.key);
        ASSERT_TRUE(WaitFor([&] { return Shown(d.title); })) << "did not open";
        int dx = 0, dy = 0, dw = 0, dh = 0;
        WindowRect(d.title, &dx, &dy, &dw, &dh);
        Screenshot(std::string("3-") + d.key);
        Type("x");   // the main window's keys do not act meanwhile
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_EQ(WaitExit(50), -1);
        Press(d.close);
        EXPECT_TRUE(WaitFor([&] { return !Shown(d.title); })) << "did not close";
    }
    // Create Directory: a name typed, Enter; the same again: the message box.
    const std::string boxTitle = std::string(E2E_HOST).substr(std::string(E2E_HOST).rfind('/') + 1);
    for (int round = 0; round < 2; ++round) {
        Type("c");
        ASSERT_TRUE(WaitFor([&] { return Shown("Create Directory"); }));
        TypeText("made");
        Press("Return");
        if (round == 1) {
            ASSERT_TRUE(WaitFor([&] { return Shown(boxTitle); })) << "no message box";
            Screenshot("4-message-box");
            Press("Return");
            ASSERT_TRUE(WaitFor([&] { return !Shown(boxTitle); }));
            if (Shown("Create Directory"))
                Press("Escape");
        }
        ASSERT_TRUE(WaitFor([&] { return !Shown("Create Directory"); }));
    }
    EXPECT_EQ(access(tree.Path("sub/made").c_str(), F_OK), 0);
    // Save To (the list lost its selection with the new folder: select again).
    Press("End");
    ASSERT_TRUE(WaitState("name", "s.wav"));
    for (int round = 0; round < 2; ++round) {
        Type("t");
        ASSERT_TRUE(WaitFor([&] { return Shown("Save As"); })) << "round " << round;
        // wtype's keyboard has gone with the key: the name's selection is
        // hidden here (see TheSaveDialogShowsItsSelectedNameWhileItHasTheKeyboard).
        if (round == 0)
            Screenshot("5-save-as");
        TypeText("c:\\sub\\copy");
        Press("Return");
        if (round == 1) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            Screenshot("6-question");
            Type("y");
        }
        ASSERT_TRUE(WaitFor([&] { return !Shown("Save As"); })) << "round " << round;
    }
    EXPECT_EQ(tree.ReadFile("sub/copy.wav"), tree.ReadFile("sub/s.wav"));
    Type("x");
    EXPECT_EQ(WaitExit(), 0);
}

// The own Save dialog opens with the proposed name selected, and the
// selection shows while the dialog has the keyboard. The keyboard stays
// after the key that opens it, as a user's does: a headless sway's only
// keyboard is wtype's, and when it goes the window loses the keyboard and
// the field hides its selection, as any edit field does.
TEST_F(WaylandE2eTest, TheSaveDialogShowsItsSelectedNameWhileItHasTheKeyboard)
{
    Start(tree.Root(), "disk", "", false);
    ASSERT_TRUE(WaitFor([&] { return Shown("Tornevik's Brisola"); }, 10000))
        << "the window did not appear: " << Shell("tail -5 " + runtime.Path("sway.log"));
    ASSERT_TRUE(WaitFor([&] { return !State().empty(); })) << "no snapshot";
    Press("Down Down Down Down Down");   // [-c-] [-d-] [my.dir] [sub] a.wav
    ASSERT_TRUE(WaitState("name", "a.wav"));
    HoldAKeyboard(5000, "t");
    ASSERT_TRUE(WaitFor([&] { return Shown("Save As"); })) << "Save As did not open";
    int x = 0, y = 0, w = 0, h = 0;
    ASSERT_TRUE(WindowRect("Save As", &x, &y, &w, &h));
    const std::string shot = Screenshot("save-as-with-the-keyboard");
    // The name field's row, left of Save: no list row is in it. The
    // selection is FLTK's selection colour, dark blue.
    EXPECT_GT(PixelsOfColour(shot, "#000080", x + 110, y + 236, 250, 30), 100)
        << "no selection shows in the name field (screenshot " << shot << ")";
    LetGoOfTheKeyboard();
}

// A click on the disabled main window, which sway then puts in front with
// the keyboard, brings every box the program waits for back in front of it,
// the box the user answers last with the keyboard: it looks as before the
// click, and its keys act. A box that stayed behind would leave the user
// with no key that acts until a compositor command.
TEST_F(WaylandE2eTest, AClickOnTheDisabledMainWindowBringsItsBoxesBackWithTheKeyboard)
{
    tree.WriteFile("bad.wav", std::string("not a sound"));
    const std::string main = "Tornevik's Brisola";
    const std::string boxTitle = std::string(E2E_HOST).substr(std::string(E2E_HOST).rfind('/') + 1);
    struct Case {
        const char* kind;
        std::string select, selected;     // keys in the main window first, and the sample they select
        std::string open;                 // the key that opens the first box
        std::string typed;                // then typed into it ('\n': Return), to open the next
        std::vector<std::string> boxes;   // the titles, the first opened first
        std::vector<std::string> close;   // the keys that close them, in turn
    } cases[] = {
        {"About", "", "", "a", "", {"About Tornevik's Brisola"}, {"Escape"}},
        {"Information", "", "", "i", "", {"Information"}, {"Escape"}},
        {"Create Directory", "", "", "c", "", {"Create Directory"}, {"Escape"}},
        // c:\sub is there already: the message box is owned by the dialog.
        {"Create Directory's message box", "", "", "c", "sub\n", {"Create Directory", boxTitle}, {"Return", "Escape"}},
        // [-c-] [-d-] [my.dir] [sub] a.wav bad.wav: Play on bad.wav.
        {"message box", "Down Down Down Down Down Down", "bad.wav", "space", "", {boxTitle}, {"Return"}},
        {"Save dialog", "Up", "a.wav", "t", "", {"Save As"}, {"Escape"}},
        // The name of a file that is there: the question (titled as the
        // dialog, which it replaces); yes copies.
        {"question box", "", "", "t", "c:\\bad.wav\n", {"Save As"}, {"y"}},
    };

    Start(tree.Root(), "disk", "", false);
    ASSERT_TRUE(WaitFor([&] { return Shown(main); }, 10000));
    ASSERT_TRUE(WaitFor([&] { return !State().empty(); })) << "no snapshot";
    int mx = 0, my = 0, mw = 0, mh = 0;
    ASSERT_TRUE(WindowRect(main, &mx, &my, &mw, &mh));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const std::string shot = "box-" + std::to_string(&c - cases);
        ASSERT_TRUE(WaitFor([&] { return Focused(main); })) << "the main window has not got the keyboard back";
        if (!c.select.empty()) {
            Press(c.select);
            ASSERT_TRUE(WaitState("name", c.selected)) << Get("selected") << " / " << Get("name");
        }
        // The screen before the last box opens: a box sway lists is drawn
        // a little later, and the shot of it waits until its place has
        // changed.
        std::string beforeLast;
        if (c.typed.empty())
            beforeLast = Screenshot(shot + "-before");
        Press(c.open);
        ASSERT_TRUE(WaitFor([&] { return Focused(c.boxes[0]); })) << "did not open with the keyboard";
        int ox = 0, oy = 0, ow = 0, oh = 0;
        WindowRect(c.boxes[0], &ox, &oy, &ow, &oh);
        for (size_t i = 0; i < c.typed.size(); ++i) {
            if (i + 1 == c.typed.size())
                beforeLast = Screenshot(shot + "-before");
            if (c.typed[i] == '\n')
                Press("Return");
            else
                TypeText(std::string(1, c.typed[i]));
        }
        const std::string& last = c.boxes.back();
        int bx = 0, by = 0, bw = 0, bh = 0;
        // A box titled as the one it replaced is told by its size.
        const auto opened = [&] {
            return WindowRect(last, &bx, &by, &bw, &bh) && Focused(last) &&
                   (c.typed.empty() || last != c.boxes[0] || bw != ow || bh != oh);
        };
        ASSERT_TRUE(WaitFor(opened)) << last << " did not open with the keyboard";
        HoldAKeyboard(10000);
        // Drawn: its place has changed since before it opened, and stays
        // so from one shot to the next.
        std::string before, previous = beforeLast;
        ASSERT_TRUE(WaitFor(
            [&] {
                before = Screenshot(shot + "-open");
                const bool settled = DifferingPixels(beforeLast, before, bx, by, bw, bh) > bw * bh / 10 &&
                                     DifferingPixels(previous, before, bx, by, bw, bh) < bw * bh / 100;
                Shell("cp " + before + " " + before + ".previous");
                previous = before + ".previous";
                return settled;
            },
            5000))
            << last << " was not drawn";

        // A corner of the main window that no box covers.
        int cx = mx + 4, cy = my + 4;
        for (const auto& corner : {std::pair{mx + 4, my + 4}, std::pair{mx + mw - 5, my + 4},
                                   std::pair{mx + 4, my + mh - 5}, std::pair{mx + mw - 5, my + mh - 5}}) {
            bool covered = false;
            for (const std::string& t : c.boxes) {
                int x = 0, y = 0, w = 0, h = 0;
                WindowRect(t, &x, &y, &w, &h);
                covered = covered ||
                          (corner.first >= x && corner.first < x + w && corner.second >= y && corner.second < y + h);
            }
            if (!covered) {
                std::tie(cx, cy) = corner;
                break;
            }
        }
        ClickThroughSway(cx, cy);
        const bool back = WaitFor([&] { return Focused(last); }, 3000);
        EXPECT_TRUE(back) << last << " did not get the keyboard back";
        Node mainNode;
        ASSERT_TRUE(TreeNode(main, &mainNode));
        size_t below = mainNode.stackPlace;
        for (const std::string& t : c.boxes) {
            Node n;
            ASSERT_TRUE(TreeNode(t, &n)) << t << " is gone";
            EXPECT_GT(n.stackPlace, below) << t << " stands behind the window it was opened over";
            below = n.stackPlace;
        }
        // Sway draws a window shown anew a few frames after it lists it.
        long differing = -1;
        const auto looksAsBefore = [&] {
            const std::string after = Screenshot(shot + "-clicked");
            differing = WindowRect(last, &bx, &by, &bw, &bh) ? DifferingPixels(before, after, bx, by, bw, bh) : -1;
            return differing >= 0 && differing < bw * bh / 100;
        };
        WaitFor(looksAsBefore, 2000);
        EXPECT_GE(differing, 0);
        EXPECT_LT(differing, bw * bh / 100) << "the box does not look as before the click";
        std::printf("%s: after a click on the main window %s has the keyboard: %s; %ld of %d pixels of it changed\n",
                    c.kind, last.c_str(), back ? "yes" : "no", differing, bw * bh);
        LetGoOfTheKeyboard();
        // What a stuck user has to do: a compositor command for each box.
        for (const std::string& t : c.boxes) {
            Node n;
            if (!back && TreeNode(t, &n))
                Shell("swaymsg '[con_id=" + n.id + "]' focus >/dev/null");
        }

        for (const std::string& key : c.close) {
            Press(key);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        for (const std::string& t : c.boxes)
            EXPECT_TRUE(WaitFor([&] { return !Shown(t); })) << t << " did not close";
    }
    EXPECT_EQ(tree.ReadFile("bad.wav"), tree.ReadFile("a.wav")) << "the question's yes did not copy";
    Type("x");
    EXPECT_EQ(WaitExit(), 0);
}

// One scaling on Wayland: at output scale 1, 2 and 1.5 the window keeps its
// size in the compositor's logical pixels (the compositor's scale enlarges
// it, FLTK draws at the output's resolution), never scaled twice.
TEST_F(WaylandE2eTest, TheWindowKeepsItsLogicalSizeAtEveryOutputScale)
{
    for (const char* scale : {"1", "2", "1.5"}) {
        SCOPED_TRACE(std::string("scale ") + scale);
        Shell(std::string("swaymsg output ") + output + " scale " + scale);
        Start(tree.Root(), "disk", "", false);
        ASSERT_TRUE(WaitFor([&] { return Shown("Tornevik's Brisola"); }, 10000));
        int x = 0, y = 0, w = 0, h = 0;
        ASSERT_TRUE(WindowRect("Tornevik's Brisola", &x, &y, &w, &h));
        EXPECT_NEAR(w / 474.0, 1.0, 0.10) << w << "x" << h;
        EXPECT_NEAR(h / 284.0, 1.0, 0.10) << w << "x" << h;
        const std::string shot = Screenshot(std::string("scale-") + scale);
        std::printf("output scale %s: window %dx%d logical, screenshot %s\n", scale, w, h,
                    Shell("identify -format %wx%h " + shot).c_str());
        Type("x");
        EXPECT_EQ(WaitExit(), 0);
    }
}

namespace {

std::string Hex(const std::string& bytes)
{
    std::string hex;
    char two[3];
    for (unsigned char c : bytes) {
        std::snprintf(two, sizeof two, "%02x", c);
        hex += two;
    }
    return hex;
}

}   // namespace

// Ctrl+Insert puts the selected file on the Wayland clipboard in a file
// manager's formats, not only as text.
TEST_F(WaylandE2eTest, CtrlInsertPutsTheSelectedFileOnTheClipboard)
{
    if (!*E2E_WAYLAND_POINTER)
        GTEST_SKIP() << "the test's virtual pointer was not built (no Wayland client library)";
    if (Shell("command -v wl-paste >/dev/null && echo ok") != "ok")
        GTEST_SKIP() << "wl-paste (wl-clipboard) is not installed";
    Start(tree.Root(), "disk", "", false);
    ASSERT_TRUE(WaitFor([&] { return Shown("Tornevik's Brisola"); }, 10000));
    // Keys first: FLTK 1.4.3 aborts on a click before it has had a keymap.
    Press("Down");
    ASSERT_TRUE(WaitState("selected", "[-c-]"));
    // The list takes the keyboard as it does from a click.
    int rowX = 0, rowY = 0;
    ASSERT_NO_FATAL_FAILURE(RowOnOutput(4, &rowX, &rowY));   // [-c-] [-d-] [my.dir] [sub] a.wav
    ASSERT_NO_FATAL_FAILURE(VirtualPointer("click" + At(rowX, rowY)));
    ASSERT_TRUE(WaitState("selected", "a.wav"));
    Type("-M ctrl -k Insert -m ctrl");
    const auto pasted = [&](const std::string& type) {
        // The end marked, as Shell cuts line ends off.
        const std::string bytes = Shell("timeout 5 wl-paste -n -t '" + type + "' 2>/dev/null; printf .");
        return bytes.substr(0, bytes.size() - 1);
    };
    const std::string uri = FileUri(tree.Path("a.wav"));
    EXPECT_TRUE(WaitFor([&] { return pasted("text/uri-list") == uri + "\r\n"; }))
        << pasted("text/uri-list") << "\ntypes: " << Shell("timeout 5 wl-paste -l");
    EXPECT_EQ(pasted("x-special/gnome-copied-files"), "copy\n" + uri);
    EXPECT_EQ(pasted("text/plain;charset=utf-8"), tree.Path("a.wav"));
    Type("x");
    EXPECT_EQ(WaitExit(), 0);
}

// A WAV entry dragged out of the list with a real pointer reaches another
// Wayland client (a GTK window) as text/uri-list and as the plain path.
TEST_F(WaylandE2eTest, AWavEntryDraggedOutReachesAnotherWaylandClientAsItsFile)
{
    std::string why;
    if (!CanDrag(&why))
        GTEST_SKIP() << why;
    Start(tree.Root(), "disk", "", false);
    ASSERT_TRUE(WaitFor([&] { return Shown("Tornevik's Brisola"); }, 10000));
    // Keys first: FLTK 1.4.3 aborts on a click before it has had a keymap.
    Press("Down Down Down Down");   // [-c-] [-d-] [my.dir] [sub]
    ASSERT_TRUE(WaitState("selected", "[sub]"));
    const std::string report = runtime.Path("drop.txt");
    ASSERT_NO_FATAL_FAILURE(StartPeer({"target", report}, "Drop Target"));
    int dropX = 0, dropY = 0, rowX = 0, rowY = 0;
    ASSERT_NO_FATAL_FAILURE(UncoveredPoint("Drop Target", &dropX, &dropY));
    ASSERT_NO_FATAL_FAILURE(RowOnOutput(4, &rowX, &rowY));   // [-c-] [-d-] [my.dir] [sub] a.wav
    ASSERT_NO_FATAL_FAILURE(VirtualPointer("drag" + At(rowX, rowY) + At(dropX, dropY)));
    ASSERT_TRUE(WaitFor([&] { return access(report.c_str(), F_OK) == 0; })) << "nothing was dropped";
    std::ifstream in(report);
    std::stringstream got;
    got << in.rdbuf();
    const std::string uri = FileUri(tree.Path("a.wav"));
    EXPECT_NE(got.str().find("offered=text/uri-list\n"), std::string::npos) << got.str();
    EXPECT_NE(got.str().find("offered=text/plain;charset=utf-8\n"), std::string::npos) << got.str();
    EXPECT_NE(got.str().find("text/uri-list=" + Hex(uri + "\r\n") + "\n"), std::string::npos) << got.str();
    EXPECT_NE(got.str().find("text/plain;charset=utf-8=" + Hex(tree.Path("a.wav")) + "\n"), std::string::npos)
        << got.str();
    // The press selected the file as a click does; nothing else changed.
    EXPECT_EQ(Get("path"), "c:\\*.wav");
    EXPECT_EQ(Get("selected"), "a.wav");
    EXPECT_EQ(Get("looks"), "spc");

    // Dropped on its own window, it is not taken, and the window does not
    // wait on itself for the data (FLTK would read it on the loop's thread).
    int x = 0, y = 0, w = 0, h = 0;
    ASSERT_TRUE(WindowRect("Tornevik's Brisola", &x, &y, &w, &h));
    for (const auto& to : {std::make_pair(rowX + 100, rowY), std::make_pair(x + w / 2, y + h / 2)}) {
        SCOPED_TRACE("to" + At(to.first, to.second));
        ASSERT_NO_FATAL_FAILURE(VirtualPointer("drag" + At(rowX, rowY) + At(to.first, to.second)));
        Press("Home");
        EXPECT_TRUE(WaitState("selected", "[-c-]")) << "the window does not answer";
        Press("End");
        ASSERT_TRUE(WaitState("selected", "a.wav")) << "the window does not answer";
    }
    EXPECT_EQ(Get("path"), "c:\\*.wav");
    Type("x");
    EXPECT_EQ(WaitExit(), 0);
}
