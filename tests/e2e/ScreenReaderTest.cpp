// The program read by a real screen reader, as a blind user runs it: Orca
// on a private session bus with the accessibility bus (at-spi-bus-launcher),
// on the X server CTest starts, the keys typed through XTEST (xdotool). What
// Orca says is what its debug file holds as "SPEECH OUTPUT" lines; what the
// accessibility bus holds is read with pyatspi, as Orca reads it.
//
// No speech server runs here (none answers in CI): Orca then says every
// line into its debug file and to nobody, which is what is checked. The
// session bus and the accessibility bus are private to each test, as a
// desktop session's are to it.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "HostState.h"
#include "support/HeadlessSway.h"
#include "support/Shell.h"
#include "support/TempTree.h"
#include "support/WaitUntil.h"

#ifndef SR_HOST
#error "SR_HOST must name the test host executable"
#endif
#ifndef SR_PROBE
#error "SR_PROBE must name the accessibility probe script"
#endif
#ifndef SR_FLTK_WAYLAND
#error "SR_FLTK_WAYLAND must tell (0 or 1) whether the build's FLTK has its Wayland backend"
#endif

namespace {

constexpr const char* kPython = "/usr/bin/python3";
constexpr const char* kLauncher = "/usr/libexec/at-spi-bus-launcher";
constexpr const char* kApp = "brisola_e2e_host";
// Orca's time to hear an event and speak; it runs beside the program.
constexpr auto kOrcaPause = std::chrono::milliseconds(900);

bool Found(const std::string& command)
{
    int status = -1;
    Shell(command + " >/dev/null 2>&1", &status);
    return status == 0;
}

// Orca's utterances in its debug file, in order; one may run over lines.
std::vector<std::string> Utterances(const std::string& log)
{
    std::vector<std::string> said;
    const std::string mark = "SPEECH OUTPUT: '";
    for (size_t at = log.find(mark); at != std::string::npos; at = log.find(mark, at)) {
        at += mark.size();
        const size_t stop = std::min(log.find("'{", at), log.find("' {", at));
        if (stop == std::string::npos)
            break;
        std::string u = log.substr(at, stop - at);
        while (!u.empty() && (u.back() == ' ' || u.back() == '.'))
            u.pop_back();
        said.push_back(u);
        at = stop;
    }
    return said;
}

std::string Joined(const std::vector<std::string>& said)
{
    std::string all;
    for (const std::string& u : said)
        all += "[" + u + "] ";
    return all;
}

// Whether said holds each part, in this order (one utterance may hold more).
bool SaidInOrder(const std::vector<std::string>& said, const std::vector<std::string>& parts)
{
    size_t i = 0;
    for (const std::string& u : said)
        for (size_t from = 0; i < parts.size();) {
            const size_t at = u.find(parts[i], from);
            if (at == std::string::npos)
                break;
            from = at + parts[i++].size();
        }
    return i == parts.size();
}

class ScreenReaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "needs the X server CTest starts";
        for (const std::string tool : {"orca", "dbus-daemon", "xdotool"})
            if (!Found("command -v " + tool))
                GTEST_SKIP() << tool << " is not installed (tools/install-deps installs it)";
        if (access(kLauncher, X_OK) != 0)
            GTEST_SKIP() << kLauncher << " is not installed (at-spi2-core)";
        if (!Found(std::string(kPython) + " -c 'import pyatspi'"))
            GTEST_SKIP() << "pyatspi is not installed (python3-pyatspi)";
        home = tree.Path("home");
        runtime = tree.Path("runtime");
        tree.MakeDir("home");
        tree.MakeDir("runtime");
        chmod(runtime.c_str(), 0700);
        tree.MakeDir("c/sub");
        // Long enough (3 s) that a play pressed through the bus is still
        // playing when the tree is read after it.
        tree.WriteFile("c/a.wav", CanonicalWav(44100, 16, 1, 264600));
        tree.WriteFile("c/b.wav", CanonicalWav(22050, 8, 1, 100));
        tree.WriteFile("c/text.wav", std::string("not a wave"));
        // The program reads its Information text from where it runs.
        tree.MakeDir("data");
        tree.WriteFile("data/Info.tnv", std::string("Sampling made simple.\r\nSecond line of help.\r\n"));
        orcaLog = tree.Path("orca.log");
        state = tree.Path("state.txt");
        programErrors = tree.Path("program.err");
        // The session's buses: a session bus, and the accessibility bus its
        // launcher starts at once, as a desktop's session starts them.
        setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + runtime + "/bus").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        // What the desktop portal and its GTK dialog need, when the bus
        // starts them: a desktop that backend serves (portals.conf from
        // portal 1.18), no settings of the machine's.
        tree.MakeDir("config/xdg-desktop-portal");
        tree.WriteFile("config/xdg-desktop-portal/portals.conf", std::string("[preferred]\ndefault=gtk\n"));
        bus = Spawn({"dbus-daemon", "--session", "--nofork", "--address=unix:path=" + runtime + "/bus"},
                    {{"XDG_CURRENT_DESKTOP", "GNOME"},
                     {"XDG_CONFIG_HOME", tree.Path("config")},
                     {"GSETTINGS_BACKEND", "memory"}});
        ASSERT_TRUE(WaitUntil([&] { return access((runtime + "/bus").c_str(), F_OK) == 0; }, 10000, 20))
            << "no session bus";
        launcher = Spawn({kLauncher, "--launch-immediately"});
        ASSERT_EQ(Probe("wait-bus 10"), 0) << "the accessibility bus did not start";
    }

    void TearDown() override
    {
        // Every process the test started, with what it started (its group).
        for (pid_t* p : {&program, &orca, &launcher, &bus})
            if (*p > 0) {
                kill(-*p, SIGTERM);
                if (!WaitUntil([&] { return waitpid(*p, nullptr, WNOHANG) == *p; }, 3000, 20)) {
                    kill(-*p, SIGKILL);
                    waitpid(*p, nullptr, 0);
                }
                *p = -1;
            }
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
        unsetenv("XDG_RUNTIME_DIR");
    }

    // Starts argv in a process group of its own, with HOME the test's.
    pid_t Spawn(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env = {},
                const std::string& errors = "/dev/null", const std::string& folder = "")
    {
        const pid_t pid = fork();
        if (pid == 0) {
            setpgid(0, 0);
            if (!folder.empty() && chdir(folder.c_str()) != 0)
                _exit(126);
            setenv("HOME", home.c_str(), 1);
            for (const auto& [k, v] : env)
                setenv(k.c_str(), v.c_str(), 1);
            if (!freopen(errors.c_str(), "w", stderr) || !freopen("/dev/null", "w", stdout))
                _exit(126);
            std::vector<char*> args;
            for (const std::string& a : argv)
                args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            execvp(args[0], args.data());
            _exit(127);
        }
        return pid;
    }

    int Probe(const std::string& args)
    {
        int status = -1;
        Shell(std::string(kPython) + " " SR_PROBE " " + args + " 2>/dev/null", &status);
        return status;
    }
    std::string ProbeOutput(const std::string& args)
    {
        return Shell(std::string(kPython) + " " SR_PROBE " " + args + " 2>/dev/null");
    }

    // Orca as a user starts it, speech on, its own empty settings; no
    // speech server answers, so it speaks into its debug file only.
    // Orca needs an X display even on a Wayland desktop: xDisplay names it
    // there.
    void StartOrca(const std::string& xDisplay = "")
    {
        std::map<std::string, std::string> env{{"SPEECHD_ADDRESS", "unix_socket:" + runtime + "/no-speech-server"}};
        if (!xDisplay.empty())
            env["DISPLAY"] = xDisplay;
        orca = Spawn(
            {"orca", "--replace", "-e", "speech", "-d", "braille", "-d", "braille-monitor", "--debug-file=" + orcaLog},
            env);
        ASSERT_EQ(Probe("wait-reader 30"), 0) << "Orca did not come on the accessibility bus";
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }

    // Stops Orca, which then writes out its debug file, and reads what it said.
    std::vector<std::string> Said() { return Utterances(OrcaLog()); }

    // Stops Orca, which then writes out its debug file, and reads it.
    std::string OrcaLog()
    {
        if (orca > 0) {
            kill(orca, SIGTERM);
            if (!WaitUntil([&] { return waitpid(orca, nullptr, WNOHANG) == orca; }, 10000, 20)) {
                kill(-orca, SIGKILL);
                waitpid(orca, nullptr, 0);
            }
            orca = -1;
        }
        std::ifstream in(orcaLog);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    // On the X server, or on the compositor of HeadlessSway when wayland.
    // desktopSaveDialog: Save To shows the portal's dialog, not the program's.
    void StartProgram(bool wayland = false, bool desktopSaveDialog = false)
    {
        program = Spawn({SR_HOST},
                        {{"BRISOLA_E2E_C", tree.Path("c")},
                         {"BRISOLA_E2E_STATE", state},
                         {"SDL_AUDIODRIVER", "dummy"},
                         {"PULSE_SERVER", "unix:/nonexistent/brisola-test"},
                         {"FLTK_BACKEND", wayland ? "wayland" : "x11"},
                         // What Orca tells of the program's own Save dialog.
                         {"BRISOLA_SAVE_DIALOG", desktopSaveDialog ? "" : "own"}},
                        programErrors, tree.Path("data"));
        if (!wayland) {
            window = Shell("timeout 10 xdotool search --sync --name \"^Tornevik's Brisola$\" | head -1");
            ASSERT_FALSE(window.empty()) << "the window did not appear";
        }
        ASSERT_TRUE(WaitUntil([&] { return !Get("path").empty(); }, 10000, 20)) << "no snapshot";
    }

    std::string Get(const std::string& key) const { return HostStateValue(state, key, ""); }

    // Each key, with Orca's time to speak after it.
    void Keys(const std::vector<std::string>& keys)
    {
        for (const std::string& k : keys) {
            if (k.rfind("type:", 0) == 0)
                Shell("xdotool type --delay 60 '" + k.substr(5) + "'");
            else
                Shell("xdotool key " + k);
            std::this_thread::sleep_for(kOrcaPause);
        }
    }

    std::string ProgramErrors() const
    {
        std::ifstream in(programErrors);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    TempTree tree;
    std::string home, runtime, orcaLog, state, programErrors, window;
    pid_t bus = -1, launcher = -1, orca = -1, program = -1;
};

TEST_F(ScreenReaderTest, TheWindowItsFocusAndEveryEntryAreSpokenAsTheArrowsWalkTheList)
{
    StartOrca();
    StartProgram();
    ASSERT_EQ(Probe(std::string("wait-app ") + kApp + " 20"), 0) << "the program is not on the bus";
    std::this_thread::sleep_for(kOrcaPause);
    // The focus stays on Exit: the arrows move the list's selection all
    // the same, and each entry is spoken.
    Keys({"Down", "Down", "Down", "Down", "Up"});
    const std::vector<std::string> said = Said();
    EXPECT_TRUE(SaidInOrder(said, {"Tornevik's Brisola", "Exit", "[-c-]", "[sub]", "a.wav", "b.wav", "a.wav"}))
        << Joined(said);
}

TEST_F(ScreenReaderTest, EachDialogSaysItsTitleAndFocusAndEachBoxItsText)
{
    StartOrca();
    StartProgram();
    ASSERT_EQ(Probe(std::string("wait-app ") + kApp + " 20"), 0);
    std::this_thread::sleep_for(kOrcaPause);
    Keys({"a", "Return",                             // About
          "i", "Tab", "Down", "Escape",              // Information, its text read line by line
          "c", "Return", "Return", "Escape",         // Create Directory; c:\ exists: a box
          "Down", "Down", "Down", "t", "Escape"});   // Save To a.wav
    const std::vector<std::string> said = Said();
    // About whole, in the screen's order: its description, which both
    // Orcas read as the dialog comes.
    EXPECT_TRUE(SaidInOrder(said, {"About Tornevik's Brisola", "Brisola Version 1.0", "Tornevik Software",
                                   "Bruksgatan 14", "123 45 Skogsby, Sweden", "Mail: brisola@example.com",
                                   "Tel.: +46 555 012 345", "Fax: +46 555 012 346", "OK"}))
        << Joined(said);
    EXPECT_TRUE(SaidInOrder(said, {"Information", "OK", "Sampling made simple", "Second line of help"}))
        << Joined(said);
    EXPECT_TRUE(SaidInOrder(said, {"Create Directory", "SubDirectory Name", "Can't create directory", "OK"}))
        << Joined(said);
    EXPECT_TRUE(SaidInOrder(said, {"Save As", "File name", "a.wav"})) << Joined(said);
}

// Save To with the desktop portal on the session bus: Orca speaks the
// desktop's dialog (GTK's, on the accessibility bus of its own), and a copy
// is made with keys alone.
TEST_F(ScreenReaderTest, SaveToIsSpokenAsTheDesktopsDialogAndCopiesWithKeysAlone)
{
    for (const char* service : {"/usr/libexec/xdg-desktop-portal", "/usr/libexec/xdg-desktop-portal-gtk"})
        if (access(service, X_OK) != 0)
            GTEST_SKIP() << service << " is not installed (xdg-desktop-portal, xdg-desktop-portal-gtk)";
    StartOrca();
    StartProgram(false, true);
    ASSERT_EQ(Probe(std::string("wait-app ") + kApp + " 20"), 0);
    std::this_thread::sleep_for(kOrcaPause);
    Keys({"Down", "Down", "Down", "t"});
    std::string dialog;
    ASSERT_TRUE(WaitUntil(
        [&] {
            dialog.clear();
            for (const std::string w : {Shell("xdotool search --onlyvisible --name '^Save As$' 2>/dev/null | head -1")})
                if (!w.empty() &&
                    Shell("xprop -id " + w + " WM_CLASS").find("xdg-desktop-portal-gtk") != std::string::npos)
                    dialog = w;
            return !dialog.empty();
        },
        10000, 50))
        << "the desktop's Save dialog did not show";
    // No window manager gives it the keyboard here.
    Shell("xdotool windowfocus --sync " + dialog);
    std::this_thread::sleep_for(kOrcaPause);
    // Delete takes away what GTK's completion added.
    Keys({"ctrl+a", "type:" + tree.Path("c/sub") + "/spoken", "Delete", "Return"});
    EXPECT_TRUE(WaitUntil([&] { return tree.ReadFile("c/sub/spoken.wav") == tree.ReadFile("c/a.wav"); }, 5000, 20));
    const std::vector<std::string> said = Said();
    EXPECT_TRUE(SaidInOrder(said, {"Save As", "Name", "a.wav"})) << Joined(said);
    RecordProperty("said", Joined(said));
}

TEST_F(ScreenReaderTest, AReaderStartedAfterTheProgramFindsItAndNothingWasPrintedBefore)
{
    StartProgram();
    // No reader yet: the program is not on the accessibility bus, and has
    // said nothing.
    EXPECT_NE(Probe(std::string("wait-app ") + kApp + " 2"), 0) << "on the bus with no reader";
    EXPECT_EQ(ProgramErrors(), "");
    StartOrca();
    ASSERT_EQ(Probe(std::string("wait-app ") + kApp + " 20"), 0) << "the reader did not find the program";
    std::this_thread::sleep_for(kOrcaPause);
    Keys({"Down"});
    const std::vector<std::string> said = Said();
    EXPECT_TRUE(SaidInOrder(said, {"Tornevik's Brisola", "Exit", "[-c-]"})) << Joined(said);
}

TEST_F(ScreenReaderTest, AFilesValuesAreReadWithTheirLabelsAndButtonsArePressedThroughTheBus)
{
    StartProgram();
    ASSERT_EQ(Probe("enable"), 0);   // as a desktop's accessibility switch
    ASSERT_EQ(Probe(std::string("wait-app ") + kApp + " 20"), 0);
    Keys({"Down", "Down", "Down"});
    ASSERT_EQ(Get("selected"), "a.wav");
    const std::string labels = ProbeOutput(std::string("labels ") + kApp);
    for (const char* line : {"Current Sample:=a.wav", "Resolution:=16 Bit", "Frequency:=44100 Hz", "Length:=264644"})
        EXPECT_NE(labels.find(line), std::string::npos) << line << " in\n" << labels;
    // Continue has no key: pressed through the bus it plays, as a click does.
    ASSERT_EQ(Probe(std::string("press ") + kApp + " Continue"), 0);
    ASSERT_TRUE(WaitUntil([&] { return Get("looks") == "sPc"; }, 5000, 20)) << Get("looks");
    // (AT-SPI 2.46 calls the role "push button", 2.56 "button".)
    const std::string tree = ProbeOutput(std::string("tree ") + kApp);
    const size_t play = tree.find("toggle button|Play|");
    ASSERT_NE(play, std::string::npos) << tree;
    EXPECT_NE(tree.substr(play, tree.find('\n', play) - play).find("pressed"), std::string::npos) << tree;
    ASSERT_EQ(Probe(std::string("press ") + kApp + " Stop"), 0);
    EXPECT_TRUE(WaitUntil([&] { return Get("looks") == "spc"; }, 5000, 20)) << Get("looks");
    // A box's button too: Play on a file that is no wave, then its OK.
    Keys({"Down", "Down"});
    ASSERT_EQ(Get("selected"), "text.wav");
    ASSERT_EQ(Probe(std::string("press ") + kApp + " Play"), 0);
    ASSERT_TRUE(WaitUntil([&] { return ProbeOutput(std::string("tree ") + kApp).find("alert|") != std::string::npos; },
                          5000, 50))
        << ProbeOutput(std::string("tree ") + kApp);
    ASSERT_EQ(Probe(std::string("press ") + kApp + " OK"), 0);
    EXPECT_TRUE(WaitUntil([&] { return ProbeOutput(std::string("tree ") + kApp).find("alert|") == std::string::npos; },
                          5000, 50))
        << "the box stayed";
    EXPECT_EQ(ProgramErrors(), "");
}

// Orca's commands of two presses work: a key's press and release carry the
// same keysym and text (KP_Add, "+"), so that Orca hears KP_Add twice as
// its "speak the entire window". (With no speech server, Orca's reading of
// the window goes no further than its start: the command is what is checked.)
TEST_F(ScreenReaderTest, KpAddPressedTwiceReadsTheWholeWindow)
{
    StartOrca();
    StartProgram();
    ASSERT_EQ(Probe(std::string("wait-app ") + kApp + " 20"), 0);
    std::this_thread::sleep_for(kOrcaPause);
    Keys({"Down", "--delay 150 KP_Add KP_Add"});
    const std::string log = OrcaLog();
    EXPECT_NE(log.find("Speak entire window"), std::string::npos) << Joined(Utterances(log));
}

// A relist is one reset of the list to a reader: after each, of whatever
// size, "where am I" (KP_Enter) gives the entry's place in the new list (the
// reader kept the first folder's count before), and an Orca that hears
// announcements is told the path line and the count as the folder opens.
TEST_F(ScreenReaderTest, EnteringAFolderSpeaksItsPathAndCountAfterEachRelist)
{
    struct Folder {
        const char* name;
        int files;
    };
    // Each holds [-c-] and [..] besides its files.
    const Folder folders[] = {{"d1", 1}, {"d2", 10}, {"d3", 4}};
    for (const Folder& f : folders) {
        tree.MakeDir(std::string("c/") + f.name);
        for (int i = 0; i < f.files; ++i)
            tree.WriteFile(std::string("c/") + f.name + "/" + std::to_string(i) + ".wav", CanonicalWav(8000, 8, 1, 10));
    }
    StartOrca();
    StartProgram();
    ASSERT_EQ(Probe(std::string("wait-app ") + kApp + " 20"), 0);
    std::this_thread::sleep_for(kOrcaPause);
    // c:\ lists [-c-], [d1], [d2], [d3], [sub] and three files.
    std::vector<std::string> expected;
    for (size_t i = 0; i < std::size(folders); ++i) {
        std::vector<std::string> walk(i + 2, "Down");   // from no selection to [d1], [d2], [d3]
        walk.insert(walk.end(), {"space", "Down", "KP_Enter", "Down", "space"});
        Keys(walk);
        const int count = folders[i].files + 2;
        expected.push_back(std::string("c:\\") + folders[i].name + "\\*.wav, " + std::to_string(count) + " items");
        expected.push_back("1 of " + std::to_string(count));
        // Back up through [..]; the new list has no selection.
        expected.push_back("c:\\*.wav, 8 items");
    }
    const std::vector<std::string> said = Said();
    EXPECT_TRUE(SaidInOrder(said, expected)) << Joined(said);
}

// A held arrow passes many entries: the values of the one it stops on are
// said once, after the key-up, with their labels, as the window shows them.
TEST_F(ScreenReaderTest, ASelectedSamplesValuesAreSpokenOnceAfterTheKeyUp)
{
    for (int i = 10; i < 60; ++i)
        tree.WriteFile("c/w" + std::to_string(i) + ".wav", CanonicalWav(11025 * (1 + i % 4), 8 * (1 + i % 2), 1, i));
    StartOrca();
    StartProgram();
    ASSERT_EQ(Probe(std::string("wait-app ") + kApp + " 20"), 0);
    std::this_thread::sleep_for(kOrcaPause);
    Shell("xdotool keydown Down sleep 1.5 keyup Down");
    std::this_thread::sleep_for(kOrcaPause);
    const std::string selected = Get("selected");
    ASSERT_EQ(selected.rfind("w", 0), 0u) << selected;   // among the waves, many entries on
    const std::string values =
        "Resolution: " + Get("resolution") + ", Frequency: " + Get("frequency") + ", Length: " + Get("length");
    const std::vector<std::string> said = Said();
    EXPECT_EQ(std::count_if(said.begin(), said.end(),
                            [](const std::string& u) { return u.find("Resolution") != std::string::npos; }),
              1)
        << Joined(said);
    EXPECT_TRUE(SaidInOrder(said, {"List with 55 items", values})) << values << " in " << Joined(said);
}

// What the transport keys show is said as it changes, whatever changed it:
// Space, a press through the bus, the sample's end.
TEST_F(ScreenReaderTest, PlayingPausedContinuedStoppedAndEndedAreSpoken)
{
    tree.WriteFile("c/long.wav", CanonicalWav(8000, 8, 1, 8000 * 3));
    StartOrca();
    StartProgram();
    ASSERT_EQ(Probe(std::string("wait-app ") + kApp + " 20"), 0);
    std::this_thread::sleep_for(kOrcaPause);
    Keys({"Down", "Down", "Down", "Down", "Down", "space"});   // long.wav plays
    ASSERT_EQ(Get("selected"), "long.wav");
    ASSERT_EQ(Probe(std::string("press ") + kApp + " Continue"), 0);   // paused
    std::this_thread::sleep_for(kOrcaPause);
    ASSERT_EQ(Probe(std::string("press ") + kApp + " Continue"), 0);   // on again
    std::this_thread::sleep_for(kOrcaPause);
    Keys({"space"});   // stopped
    Keys({"space"});   // plays to its end
    EXPECT_TRUE(WaitUntil([&] { return Get("looks") == "spc"; }, 8000, 50)) << Get("looks");
    std::this_thread::sleep_for(kOrcaPause);
    const std::vector<std::string> said = Said();
    EXPECT_TRUE(SaidInOrder(said, {"long.wav", "Play pressed", "Continue pressed", "Continue not pressed",
                                   "Play not pressed", "Play pressed", "Play not pressed"}))
        << Joined(said);
}

// The program's own Save As: its labels read as they show (no "&"), and
// every row it shows is showing.
TEST_F(ScreenReaderTest, TheSaveDialogsLabelsReadAsShownAndEveryShownRowIsShowing)
{
    StartProgram();
    ASSERT_EQ(Probe("enable"), 0);
    ASSERT_EQ(Probe(std::string("wait-app ") + kApp + " 20"), 0);
    Keys({"Down", "Down", "Down", "t"});
    ASSERT_TRUE(
        WaitUntil([&] { return ProbeOutput(std::string("tree ") + kApp).find("dialog|Save As|") != std::string::npos; },
                  5000, 50));
    const std::string tree = ProbeOutput(std::string("tree ") + kApp);
    for (const char* text : {"text=Save in:", "text=File name:", "text=Save as type:"})
        EXPECT_NE(tree.find(text), std::string::npos) << text << " in\n" << tree;
    EXPECT_EQ(tree.find('&'), std::string::npos) << tree;
    // c:\ shows [-c-], [sub] and three files in the list, all at once.
    const size_t list = tree.find("list|", tree.find("dialog|Save As|"));
    ASSERT_NE(list, std::string::npos) << tree;
    // "Save in:" and the folder name the list, as the path line names the
    // main list.
    const std::string named = "list|Save in: c:\\|";
    EXPECT_EQ(tree.compare(list, named.size(), named), 0) << tree;
    int showing = 0;
    for (size_t at = tree.find("list item|", list); at != std::string::npos; at = tree.find("list item|", at + 1))
        showing += tree.substr(at, tree.find('\n', at) - at).find(",showing") != std::string::npos;
    EXPECT_GE(showing, 3) << tree;
    Keys({"Escape"});
}

// The program's own Save As says the folder it saves in as it opens, and
// each new one as Return enters a folder or goes up through "[..]".
TEST_F(ScreenReaderTest, TheSaveDialogSpeaksItsFolderAsItOpensAndAsItChanges)
{
    tree.WriteFile("c/sub/x.wav", CanonicalWav(8000, 8, 1, 10));
    StartOrca();
    StartProgram();
    ASSERT_EQ(Probe(std::string("wait-app ") + kApp + " 20"), 0);
    std::this_thread::sleep_for(kOrcaPause);
    Keys({"Down", "Down", "space", "Down", "Down", "Down", "t"});
    ASSERT_EQ(Get("selected"), "x.wav");
    // From the name back to the list, then into [sub] and up through [..].
    Keys({"shift+Tab", "Down", "Down", "Return", "Down", "Down", "Return", "Escape"});
    const std::vector<std::string> said = Said();
    EXPECT_TRUE(SaidInOrder(said, {"c:\\sub\\*.wav, 3 items", "x.wav", "Save As", "Save in: c:\\, 5 items",
                                   "Save in: c:\\sub\\, 3 items", "Save in: c:\\, 5 items"}))
        << Joined(said);
    // A folder has no values to tell, and a window read already is not told
    // again when the keyboard comes back to it.
    EXPECT_EQ(std::count(said.begin(), said.end(), "c:\\sub\\*.wav, 3 items"), 1) << Joined(said);
    for (const std::string& u : said)
        EXPECT_EQ(u.find("Resolution: ,"), std::string::npos) << Joined(said);
}

// AT-SPI runs over D-Bus, not over the display: on Wayland the tree is the
// same (the screen positions stay the compositor's).
TEST_F(ScreenReaderTest, OnWaylandTheTreeIsTheSameAndFollowsTheKeys)
{
    if (!SR_FLTK_WAYLAND)
        GTEST_SKIP() << "the build's FLTK has no Wayland backend";
    std::string why;
    if (!HeadlessSway::Available(&why))
        GTEST_SKIP() << why;
    HeadlessSway sway;
    ASSERT_TRUE(sway.Start(runtime, &why)) << why;
    StartProgram(true);
    EXPECT_NE(Probe(std::string("wait-app ") + kApp + " 2"), 0) << "on the bus with no reader";
    ASSERT_EQ(Probe("enable"), 0);
    ASSERT_EQ(Probe(std::string("wait-app ") + kApp + " 20"), 0);
    // One wtype per key: each run is a keyboard of its own.
    for (int i = 0; i < 3; ++i) {
        Shell("wtype -s 150 -k Down");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    ASSERT_TRUE(WaitUntil([&] { return Get("selected") == "a.wav"; }, 5000, 20)) << Get("selected");
    const std::string tree = ProbeOutput(std::string("tree ") + kApp);
    for (const char* line : {"dialog|Tornevik's Brisola|active", "|Exit|enabled,focusable,focused", "|a.wav|"})
        EXPECT_NE(tree.find(line), std::string::npos) << line << " in\n" << tree;
    const size_t a = tree.find("|a.wav|");
    ASSERT_NE(a, std::string::npos);
    EXPECT_NE(tree.substr(a, tree.find('\n', a) - a).find("selected"), std::string::npos) << tree;
    EXPECT_NE(ProbeOutput(std::string("labels ") + kApp).find("Resolution:=16 Bit"), std::string::npos);
    // Stopped before the compositor goes. (Its error output is libdecor's
    // here: a root without libdecor's plugins says it draws no frame.)
    kill(-program, SIGTERM);
    waitpid(program, nullptr, 0);
    program = -1;
    sway.Stop();
}

}   // namespace

namespace {

// Orca on a Wayland desktop hears the keys through the accessibility bus
// alone, and answers for each whether it took it: every key it did not take
// for a command of its own still reaches the program.
TEST_F(ScreenReaderTest, OnWaylandWithOrcaRunningEveryKeyReachesTheProgramAndIsSpoken)
{
    if (!SR_FLTK_WAYLAND)
        GTEST_SKIP() << "the build's FLTK has no Wayland backend";
    std::string why;
    if (!HeadlessSway::Available(&why))
        GTEST_SKIP() << why;
    const std::string xDisplay = std::getenv("DISPLAY");
    HeadlessSway sway;
    ASSERT_TRUE(sway.Start(runtime, &why)) << why;
    StartOrca(xDisplay);
    StartProgram(true);
    ASSERT_EQ(Probe(std::string("wait-app ") + kApp + " 20"), 0);
    std::this_thread::sleep_for(kOrcaPause);
    const auto type = [&](const std::string& key) {
        Shell("wtype -s 150 -k " + key);
        std::this_thread::sleep_for(kOrcaPause);
    };
    for (int i = 0; i < 3; ++i)
        type("Down");
    EXPECT_EQ(Get("selected"), "a.wav");
    type("a");
    const bool aboutShown =
        ProbeOutput(std::string("tree ") + kApp).find("About Tornevik's Brisola") != std::string::npos;
    type("Escape");
    const bool aboutClosed =
        ProbeOutput(std::string("tree ") + kApp).find("About Tornevik's Brisola") == std::string::npos;
    kill(-program, SIGTERM);
    waitpid(program, nullptr, 0);
    program = -1;
    const std::vector<std::string> said = Said();
    sway.Stop();
    EXPECT_TRUE(aboutShown) << Joined(said);
    EXPECT_TRUE(aboutClosed) << Joined(said);
    EXPECT_TRUE(SaidInOrder(said, {"[-c-]", "[sub]", "a.wav", "About Tornevik's Brisola", "Exit"})) << Joined(said);
}

}   // namespace
