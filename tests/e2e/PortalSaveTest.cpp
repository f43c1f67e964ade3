// Save To through the desktop's Save dialog: the real xdg-desktop-portal and
// its GTK backend on a private session bus, under the Xvfb CTest starts,
// the GTK dialog driven with real keys (xdotool: XTest); the same portal
// under a headless sway, the GTK dialog a Wayland window; and each case
// where no portal answers, which opens the program's own dialog.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "HostState.h"
#include "support/HeadlessSway.h"
#include "support/Shell.h"
#include "support/TempTree.h"
#include "support/WaitUntil.h"

#ifndef PORTAL_HOST
#error "PORTAL_HOST must name the test host executable"
#endif
#ifndef PORTAL_FLTK_WAYLAND
#error "PORTAL_FLTK_WAYLAND must tell (0 or 1) whether that FLTK has its Wayland backend"
#endif
#ifndef PORTAL_WAYLAND_POINTER
#error "PORTAL_WAYLAND_POINTER must name the virtual pointer for sway, or be empty"
#endif

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kPortal = "/usr/libexec/xdg-desktop-portal";
constexpr const char* kPortalGtk = "/usr/libexec/xdg-desktop-portal-gtk";
// The GTK dialog's X class, which tells it from the program's own "Save As".
constexpr const char* kGtkClass = "xdg-desktop-portal-gtk";

bool Found(const std::string& cmd)
{
    int status = -1;
    Shell(cmd + " >/dev/null 2>&1", &status);
    return status == 0;
}

// A session bus of the test's own, as a desktop's session starts it: the
// services it starts (the portal, its GTK backend) get its environment.
// services: a folder of .service files instead of the system's, or "";
// folder: the working folder of the bus and what it starts, or "".
class SessionBus {
public:
    SessionBus(const TempTree& tree, const std::string& name, const std::map<std::string, std::string>& env,
               const std::string& services = "", const std::string& folder = "")
    {
        const std::string runtime = tree.Path(name);
        tree.MakeDir(name);
        chmod(runtime.c_str(), 0700);
        address = "unix:path=" + runtime + "/bus";
        std::vector<std::string> argv = {"dbus-daemon", "--session", "--nofork", "--address=" + address};
        if (!services.empty()) {
            const std::string config = runtime + "/bus.conf";
            std::ofstream(config)
                << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\""
                   " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                   "<busconfig><type>session</type><listen>"
                << address << "</listen><servicedir>" << services
                << "</servicedir><policy context=\"default\"><allow send_destination=\"*\"/>"
                   "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
            argv = {"dbus-daemon", "--config-file=" + config, "--nofork"};
        }
        pid = fork();
        if (pid == 0) {
            setpgid(0, 0);
            if (!folder.empty() && chdir(folder.c_str()) != 0)
                _exit(126);
            setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
            for (const auto& [k, v] : env)
                setenv(k.c_str(), v.c_str(), 1);
            if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr))
                _exit(126);
            std::vector<char*> args;
            for (const std::string& a : argv)
                args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            execvp(args[0], args.data());
            _exit(127);
        }
        up = WaitUntil([&] { return access((runtime + "/bus").c_str(), F_OK) == 0; }, 10000, 20);
    }
    ~SessionBus()
    {
        // The bus and what it started (its process group).
        if (pid > 0) {
            kill(-pid, SIGTERM);
            if (!WaitUntil([&] { return waitpid(pid, nullptr, WNOHANG) == pid; }, 3000, 20)) {
                kill(-pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
        }
    }
    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;

    std::string address;
    pid_t pid = -1;
    bool up = false;
};

class PortalSaveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "needs the X server CTest starts";
        for (const std::string tool : {"dbus-daemon", "xdotool", "xprop"})
            if (!Found("command -v " + tool))
                GTEST_SKIP() << tool << " is not installed (tools/install-deps installs it)";
        std::string why;
        if (!PortalInstalled(&why))
            GTEST_SKIP() << why;
        MakeTrees();
    }

    static bool PortalInstalled(std::string* why)
    {
        for (const char* service : {kPortal, kPortalGtk})
            if (access(service, X_OK) != 0) {
                *why = std::string(service) + " is not installed (xdg-desktop-portal, xdg-desktop-portal-gtk)";
                return false;
            }
        return true;
    }

    void MakeTrees()
    {
        tree.MakeDir("c/sub");
        tree.MakeDir("d");
        tree.MakeDir("home");
        tree.MakeDir("empty");
        // 3 s: long enough to open the dialog while it plays.
        tree.WriteFile("c/a.wav", CanonicalWav(8000, 16, 1, 48000));
        // The portal picks its GTK backend: by the desktop's name on 1.16
        // (UseIn=gnome), by portals.conf from 1.18.
        tree.MakeDir("config/xdg-desktop-portal");
        tree.WriteFile("config/xdg-desktop-portal/portals.conf", std::string("[preferred]\ndefault=gtk\n"));
        state = tree.Path("state.txt");
    }

    void TearDown() override { Stop(); }

    void Stop()
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            pid = -1;
        }
    }

    // What the portal and its backend need: the X server, a desktop its
    // GTK backend serves, no settings or accessibility bus of the machine's.
    std::map<std::string, std::string> PortalEnvironment() const
    {
        std::map<std::string, std::string> env = {
            {"HOME", tree.Path("home")},      {"XDG_CONFIG_HOME", tree.Path("config")},
            {"XDG_CURRENT_DESKTOP", "GNOME"}, {"GSETTINGS_BACKEND", "memory"},
            {"GDK_BACKEND", "x11"},           {"NO_AT_BRIDGE", "1"}};
        if (const char* display = std::getenv("DISPLAY"))
            env["DISPLAY"] = display;
        return env;
    }

    // The program, with the session bus at busAddress ("" for none).
    void Start(const std::string& busAddress, const std::map<std::string, std::string>& env = {})
    {
        Launch(busAddress, env);
        window = Shell("timeout 10 xdotool search --sync --name \"^Tornevik's Brisola$\" | head -1");
        ASSERT_FALSE(window.empty()) << "the window did not appear";
        ASSERT_TRUE(WaitFor([&] { return !State().empty(); })) << "no snapshot";
        // [-c-] [-d-] [sub] a.wav
        Focus(window);
        Key("Down Down Down Down");
        ASSERT_TRUE(WaitFor([&] { return Get("name") == "a.wav"; }));
    }
    void Launch(const std::string& busAddress, const std::map<std::string, std::string>& env)
    {
        Stop();
        pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            unsetenv("BRISOLA_SAVE_DIALOG");
            unsetenv("XDG_RUNTIME_DIR");
            if (busAddress.empty())
                unsetenv("DBUS_SESSION_BUS_ADDRESS");
            else
                setenv("DBUS_SESSION_BUS_ADDRESS", busAddress.c_str(), 1);
            setenv("HOME", tree.Path("home").c_str(), 1);
            setenv("BRISOLA_E2E_C", tree.Path("c").c_str(), 1);
            setenv("BRISOLA_E2E_D", tree.Path("d").c_str(), 1);
            setenv("BRISOLA_E2E_STATE", state.c_str(), 1);
            setenv("SDL_AUDIODRIVER", "disk", 1);
            setenv("SDL_DISKAUDIOFILE", tree.Path("out.raw").c_str(), 1);
            setenv("PULSE_SERVER", "unix:/nonexistent/brisola-test", 1);
            setenv("NO_AT_BRIDGE", "1", 1);
            for (const auto& [k, v] : env)
                setenv(k.c_str(), v.c_str(), 1);
            execl(PORTAL_HOST, PORTAL_HOST, static_cast<char*>(nullptr));
            _exit(127);
        }
    }

    std::map<std::string, std::string> State() const { return ReadHostState(state); }
    std::string Get(const std::string& key) const { return HostStateValue(state, key, "<none>"); }

    bool WaitFor(const std::function<bool()>& ok, int ms = 5000) const { return WaitUntil(ok, ms, 30); }
    void Key(const std::string& keys) { Shell("xdotool key --delay 60 " + keys); }
    void Type(const std::string& text) { Shell("xdotool type --delay 30 '" + text + "'"); }
    // No window manager here: the test gives a window the keyboard.
    void Focus(const std::string& w) { Shell("xdotool windowfocus --sync " + w + " 2>/dev/null"); }

    // The shown window titled title whose X class is (gtk) or is not the
    // GTK dialog's, or "".
    std::string Shown(const std::string& title, bool gtk) const
    {
        for (const std::string& w : Lines(Shell("xdotool search --onlyvisible --name '^" + title + "$' 2>/dev/null")))
            if ((Shell("xprop -id " + w + " WM_CLASS 2>/dev/null").find(kGtkClass) != std::string::npos) == gtk)
                return w;
        return "";
    }
    static std::vector<std::string> Lines(const std::string& s)
    {
        std::vector<std::string> out;
        size_t start = 0;
        while (start < s.size()) {
            size_t end = s.find('\n', start);
            if (end == std::string::npos)
                end = s.size();
            if (end > start)
                out.push_back(s.substr(start, end - start));
            start = end + 1;
        }
        return out;
    }

    // Save To, and the GTK dialog with the keyboard.
    std::string OpenPortalDialog()
    {
        Focus(window);
        Key("t");
        std::string dialog;
        EXPECT_TRUE(WaitFor([&] { return !(dialog = Shown("Save As", true)).empty(); }, 10000))
            << "the desktop's Save dialog did not show";
        if (!dialog.empty())
            Focus(dialog);
        return dialog;
    }
    // A name in the dialog's name field, replacing what it held, then Enter.
    // Delete takes away what GTK's completion put after the typed name (a
    // file's name that begins so), as a user would.
    void Choose(const std::string& name)
    {
        Key("ctrl+a");
        Type(name);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        Key("Delete Return");
    }
    bool PortalDialogGone() const
    {
        return WaitFor([&] { return Shown("Save As", true).empty(); });
    }
    std::string Inventory() const { return Shell("cd " + tree.Path("c") + " && find . -printf '%p %s\\n' | sort"); }

    TempTree tree;
    std::string state, window;
    pid_t pid = -1;
};

// Every case of the desktop's dialog on one portal: the name it proposes,
// a typed name in another folder, ".wav" added, the question about an
// existing file, Cancel, a play ending while it is open, the main window's
// keys while it is open.
TEST_F(PortalSaveTest, TheDesktopsDialogSavesAsTheSystemsDialogDid)
{
    SessionBus bus(tree, "runtime", PortalEnvironment());
    ASSERT_TRUE(bus.up) << "no session bus";
    Start(bus.address);
    const std::string sample = tree.ReadFile("c/a.wav");
    const std::string sub = tree.Path("c/sub");
    {
        SCOPED_TRACE("the proposed name, saved where the dialog was told to go");
        ASSERT_FALSE(OpenPortalDialog().empty());
        // The name field holds the proposed name with its stem selected:
        // typing a folder before it keeps "a.wav".
        Key("Home");
        Type(sub + "/");
        Key("Return");
        ASSERT_TRUE(WaitFor([&] { return tree.ReadFile("c/sub/a.wav").size() == sample.size(); }));
        EXPECT_EQ(tree.ReadFile("c/sub/a.wav"), sample);
        EXPECT_TRUE(PortalDialogGone());
    }
    {
        SCOPED_TRACE("a typed name without an extension, in another folder: .wav added, the bytes copied");
        ASSERT_FALSE(OpenPortalDialog().empty());
        Choose(sub + "/copy");
        ASSERT_TRUE(WaitFor([&] { return tree.ReadFile("c/sub/copy.wav").size() == sample.size(); }));
        EXPECT_EQ(tree.ReadFile("c/sub/copy.wav"), sample);
        EXPECT_TRUE(PortalDialogGone());
    }
    {
        SCOPED_TRACE("the name with .wav names a file the desktop's dialog did not ask about: asked once, No");
        tree.WriteFile("c/sub/copy.wav", std::string("keep me"));
        ASSERT_FALSE(OpenPortalDialog().empty());
        Choose(sub + "/copy");
        std::string question;
        ASSERT_TRUE(WaitFor([&] { return !(question = Shown("Save As", false)).empty(); }))
            << "the program did not ask";
        // The backend answers before its window is withdrawn, so the
        // question may come a moment before the dialog is gone.
        EXPECT_TRUE(WaitFor([&] { return Shown("Save As", true).empty(); }, 2000))
            << "the desktop's dialog is still open beside the question";
        Focus(question);
        Key("n");
        // No: the desktop's dialog opens again where the user was.
        std::string again;
        ASSERT_TRUE(WaitFor([&] { return !(again = Shown("Save As", true)).empty(); }));
        EXPECT_TRUE(Shown("Save As", false).empty()) << "asked more than once";
        Focus(again);
        Key("Escape");
        EXPECT_TRUE(PortalDialogGone());
        EXPECT_EQ(tree.ReadFile("c/sub/copy.wav"), "keep me");
    }
    {
        SCOPED_TRACE("Cancel copies nothing and shows nothing");
        const std::string before = Inventory();
        ASSERT_FALSE(OpenPortalDialog().empty());
        Key("Escape");
        EXPECT_TRUE(PortalDialogGone());
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(Inventory(), before);
        EXPECT_TRUE(Shown("Save As", false).empty());
    }
    {
        SCOPED_TRACE("the backend ends while its dialog is open: a box says so, the next Save To tries again");
        const std::string before = Inventory();
        ASSERT_FALSE(OpenPortalDialog().empty());
        const std::string backend = Shell("pgrep -g " + std::to_string(bus.pid) + " -f xdg-desktop-portal-gtk");
        ASSERT_FALSE(backend.empty());
        kill(std::stoi(backend), SIGKILL);
        std::string box;
        ASSERT_TRUE(WaitFor([&] { return !(box = Shown("brisola_e2e_host.*", false)).empty(); }));
        EXPECT_NE(Shell("xdotool getwindowname " + box), "");
        Focus(box);
        Key("Return");
        EXPECT_TRUE(WaitFor([&] { return Shown("brisola_e2e_host.*", false).empty(); }));
        EXPECT_EQ(Inventory(), before);
        // The bus starts the backend anew.
        ASSERT_FALSE(OpenPortalDialog().empty());
        Key("Escape");
        EXPECT_TRUE(PortalDialogGone());
    }
    {
        SCOPED_TRACE("while it is open: a play's end releases Play, the main window's keys do nothing");
        Focus(window);
        // Play, by a click (the main window takes no key for it).
        const int x = (249 * 6 + 2) / 4 + 15, y = (80 * 13 + 4) / 8 + 11;
        Shell("xdotool mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y) + " click 1");
        ASSERT_TRUE(WaitFor([&] { return Get("looks") == "sPc"; }, 3000));
        const std::string dialog = OpenPortalDialog();
        ASSERT_FALSE(dialog.empty());
        EXPECT_EQ(Get("looks"), "sPc") << "the sample ended before the dialog showed";
        // The 3 s sample ends while the dialog is open.
        EXPECT_TRUE(WaitFor([&] { return Get("looks") == "spc"; }, 5000));
        EXPECT_FALSE(Shown("Save As", true).empty());
        Focus(window);
        Key("Up Up t x");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(Get("name"), "a.wav");
        EXPECT_EQ(Get("cursel"), "3");
        EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << "x ended the program under the dialog";
        Focus(dialog);
        Key("Escape");
        EXPECT_TRUE(PortalDialogGone());
    }
}

// Where no portal answers, Save To opens the program's own dialog at once,
// and it saves. At once: within 3 s of the key. That is well above what it
// takes (80 ms where the bus or the portal says no, 0.8 s for a portal that
// does not answer, which is given PortalSaveDialog::kOpenBoundMs), so that a
// loaded machine does not fail it, and far below the 25 s a D-Bus
// activation may take, so that a program that waits on the bus fails it.
TEST_F(PortalSaveTest, WhereNoPortalAnswersTheProgramsOwnDialogOpensAtOnce)
{
    // A portal that never answers: the bus starts it and waits for it.
    tree.MakeDir("hung");
    tree.WriteFile("hung/org.freedesktop.portal.Desktop.service",
                   std::string("[D-BUS Service]\nName=org.freedesktop.portal.Desktop\nExec=/bin/sleep 60\n"));
    struct Case {
        const char* name;
        const char* busName;    // nullptr: no session bus
        std::string services;   // "" for the system's
        std::map<std::string, std::string> busEnv, programEnv;
    };
    auto portalEnv = PortalEnvironment();
    auto noBackend = portalEnv;
    noBackend["XDG_DESKTOP_PORTAL_DIR"] = tree.Path("empty");   // no backend: no FileChooser
    const std::vector<Case> cases = {
        {"no session bus", nullptr, "", {}, {}},
        {"no portal on the bus", "bus-empty", tree.Path("empty"), portalEnv, {}},
        {"a portal without FileChooser", "bus-nobackend", "", noBackend, {}},
        {"a portal that does not answer", "bus-hung", tree.Path("hung"), portalEnv, {}},
        {"BRISOLA_SAVE_DIALOG=own", "bus-own", "", portalEnv, {{"BRISOLA_SAVE_DIALOG", "own"}}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<SessionBus> bus;
        if (c.busName) {
            bus = std::make_unique<SessionBus>(tree, c.busName, c.busEnv, c.services);
            ASSERT_TRUE(bus->up);
        }
        Start(bus ? bus->address : "", c.programEnv);
        const auto pressed = Clock::now();
        Key("t");
        std::string own;
        ASSERT_TRUE(WaitFor([&] { return !(own = Shown("Save As", false)).empty(); }, 3000));
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - pressed).count();
        RecordProperty(std::string("ms_") + std::to_string(n), std::to_string(ms));
        EXPECT_TRUE(Shown("Save As", true).empty());
        // The existing dialog, as it always was: a drive path, the extension added.
        Focus(own);
        const std::string name = "own" + std::to_string(++n);
        Type("c:\\sub\\" + name);
        Key("Return");
        EXPECT_TRUE(WaitFor([&] { return tree.ReadFile("c/sub/" + name + ".wav") == tree.ReadFile("c/a.wav"); }));
        Stop();
    }
}

// Save To on Wayland: the program and the portal's GTK backend are both
// clients of a headless sway of the test's own. wtype's text and Ctrl+A
// reach the GTK dialog's name field, but neither its Return, Tab, space or
// Alt+S nor a click through sway's seat pressed Save (keys do on X), so Save
// is pressed with the test's virtual pointer.
class WaylandPortalSaveTest : public PortalSaveTest {
protected:
    void SetUp() override
    {
        if (!PORTAL_FLTK_WAYLAND)
            GTEST_SKIP() << "the build's FLTK has no Wayland backend";
        std::string why;
        if (!HeadlessSway::Available(&why))
            GTEST_SKIP() << why;
        if (!*PORTAL_WAYLAND_POINTER)
            GTEST_SKIP() << "the test's virtual pointer was not built (no Wayland client library)";
        for (const std::string tool : {"dbus-daemon", "python3"})
            if (!Found("command -v " + tool))
                GTEST_SKIP() << tool << " is not installed";
        if (!PortalInstalled(&why))
            GTEST_SKIP() << why;
        MakeTrees();
        ASSERT_TRUE(sway.Start(runtime.Root(), &why)) << why;
    }

    void TearDown() override
    {
        Stop();
        sway.Stop();
    }

    // The portal and its backend on sway: no X server to fall back on.
    std::map<std::string, std::string> WaylandPortalEnvironment() const
    {
        auto env = PortalEnvironment();
        env["GDK_BACKEND"] = "wayland";
        env["WAYLAND_DISPLAY"] = std::getenv("WAYLAND_DISPLAY");
        env["XDG_RUNTIME_DIR"] = sway.Runtime();
        return env;
    }

    // The rectangle ("x y w h") of the shown window whose key (app_id,
    // name) is value, or "".
    static std::string Rect(const std::string& key, const std::string& value)
    {
        return Shell("swaymsg -t get_tree | python3 -c '"
                     "import json, sys\n"
                     "def walk(n):\n"
                     "    yield n\n"
                     "    for c in n.get(\"nodes\", []) + n.get(\"floating_nodes\", []):\n"
                     "        yield from walk(c)\n"
                     "for n in walk(json.load(sys.stdin)):\n"
                     "    if n.get(sys.argv[1]) == sys.argv[2] and n.get(\"pid\"):\n"
                     "        r = n[\"rect\"]\n"
                     "        print(r[\"x\"], r[\"y\"], r[\"width\"], r[\"height\"])\n"
                     "        break\n"
                     "' " +
                     key + " \"" + value + "\" 2>/dev/null");
    }
    static std::string GtkDialog() { return Rect("app_id", kGtkClass); }

    // One wtype per key, as the Wayland end-to-end tests press keys.
    void Press(const std::string& keys)
    {
        std::stringstream names(keys);
        std::string name;
        while (names >> name)
            Shell("wtype -s 150 -k " + name);
    }

    // Save To; the GTK dialog tiled, so that it fills the output, with the
    // keyboard.
    void OpenPortalDialogOnSway()
    {
        Press("t");
        ASSERT_TRUE(WaitFor([&] { return !GtkDialog().empty(); }, 10000)) << "the desktop's Save dialog did not show";
        Shell("swaymsg '[app_id=\"" + std::string(kGtkClass) + "\"]' floating disable, focus >/dev/null");
        ASSERT_TRUE(WaitFor([&] { return GtkDialog() == "0 0 1280 1024"; })) << GtkDialog();
    }
    // Its Save button, at the right of its header bar (Adwaita, 1280 wide).
    void PressSave()
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));   // let it draw
        int status = 0;
        const std::string said =
            Shell(std::string("timeout 20 ") + PORTAL_WAYLAND_POINTER + " click 1234 22 2>&1", &status);
        ASSERT_EQ(status, 0) << said;
        EXPECT_TRUE(WaitFor([&] { return GtkDialog().empty(); })) << "the desktop's Save dialog is still open";
    }

    TempTree runtime;
    HeadlessSway sway;
};

// The dialog proposes the sample's name; a name typed with another folder
// gets a copy there, byte for byte.
TEST_F(WaylandPortalSaveTest, OnSwayTheDesktopsDialogOpensAndTheCopyLands)
{
    // The GTK dialog, given no folder, starts in its working folder: d.
    SessionBus bus(tree, "bus", WaylandPortalEnvironment(), "", tree.Path("d"));
    ASSERT_TRUE(bus.up) << "no session bus";
    Launch(bus.address, {{"XDG_RUNTIME_DIR", sway.Runtime()}});
    ASSERT_TRUE(WaitFor([&] { return !Rect("name", "Tornevik's Brisola").empty() && !State().empty(); }, 10000))
        << "the window did not appear";
    // [-c-] [-d-] [sub] a.wav
    Press("Down Down Down Down");
    ASSERT_TRUE(WaitFor([&] { return Get("name") == "a.wav"; }));
    const std::string sample = tree.ReadFile("c/a.wav");
    {
        SCOPED_TRACE("the proposed name, saved as it is");
        OpenPortalDialogOnSway();
        PressSave();
        ASSERT_TRUE(WaitFor([&] { return tree.ReadFile("d/a.wav").size() == sample.size(); }));
        EXPECT_EQ(tree.ReadFile("d/a.wav"), sample);
    }
    {
        SCOPED_TRACE("a typed name in another folder");
        OpenPortalDialogOnSway();
        // The dialog takes the keyboard a moment after wtype's appears.
        Shell("wtype -s 1000 -M ctrl a -m ctrl -s 300 '" + tree.Path("c/sub/copy.wav") + "'");
        PressSave();
        ASSERT_TRUE(WaitFor([&] { return tree.ReadFile("c/sub/copy.wav").size() == sample.size(); }));
        EXPECT_EQ(tree.ReadFile("c/sub/copy.wav"), sample);
    }
}

}   // namespace
