/*
 * Gives the display tests real input and screen reads. It runs xdotool and ImageMagick's import
 * through system and popen, and speaks Xlib directly for close requests and for a window manager
 * of its own. Screen reads come back as raw 8-bit RGB bytes, which HasInk and LookAlike compare.
 * LateFrameManager starts its Run thread only when the server lets it redirect the root's maps.
 * Finish and the destructor join that thread before they read or free the shared State.
 */
#include "display/XInput.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <X11/Xlib.h>

namespace {
// These tests drive an X server: FLTK 1.4 must not take the Wayland session
// a developer may run them in. (CTest's test properties hold one variable.)
const int kX11Backend = setenv("FLTK_BACKEND", "x11", 1);
}

bool Xdo(const std::string& args)
{
    std::string cmd = "xdotool " + args + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

unsigned long FindWindowByTitle(const std::string& title)
{
    std::string cmd = "xdotool search --onlyvisible --name '^" + title + "$' 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p)
        return 0;
    unsigned long id = 0;
    // Only the first id is read when several windows match; no output at all leaves 0.
    if (std::fscanf(p, "%lu", &id) != 1)
        id = 0;
    pclose(p);
    return id;
}

void SendCloseRequest(unsigned long window)
{
    ::Display* d = XOpenDisplay(nullptr);
    if (!d)
        return;
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    // A ClientMessage of WM_PROTOCOLS with WM_DELETE_WINDOW in data.l[0] is the ICCCM close
    // request; format 32 makes data.l hold longs.
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, window, False, NoEventMask, &e);
    XCloseDisplay(d);
}

Rgb ScreenPixel(int x, int y)
{
    std::string cmd =
        "import -window root -crop 1x1+" + std::to_string(x) + "+" + std::to_string(y) + " -depth 8 rgb:- 2>/dev/null";
    // Rgb's channels start at -1, so a failed read returns a colour no real pixel equals.
    Rgb px;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p)
        return px;
    unsigned char buf[3];
    if (std::fread(buf, 1, 3, p) == 3)
        px = Rgb{buf[0], buf[1], buf[2]};
    pclose(p);
    return px;
}

std::string ScreenArea(int x, int y, int w, int h)
{
    std::string cmd = "import -window root -crop " + std::to_string(w) + "x" + std::to_string(h) + "+" +
                      std::to_string(x) + "+" + std::to_string(y) + " -depth 8 rgb:- 2>/dev/null";
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p)
        return out;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    pclose(p);
    // The byte count must be w*h*3: a 10x4 area must give 120 bytes. A short or long read empties
    // the result, which callers take as unreadable.
    if (out.size() != static_cast<size_t>(w) * h * 3)
        out.clear();
    return out;
}

bool HasInk(const std::string& pixels)
{
    // Each channel byte is checked on its own: one channel below 96 is enough.
    for (char c : pixels)
        if (static_cast<unsigned char>(c) < 96)
            return true;
    return false;
}

bool LookAlike(const std::string& a, const std::string& b)
{
    // Two empty reads never look alike, so two failed captures cannot pass as equal.
    if (a.size() != b.size() || a.empty())
        return false;
    size_t differing = 0;
    for (size_t i = 0; i < a.size(); ++i)
        differing += std::abs(static_cast<unsigned char>(a[i]) - static_cast<unsigned char>(b[i])) > 96;
    // At most one byte in 20 may differ: of 1200 bytes, 60 differing pass and 61 fail.
    return differing * 20 <= a.size();
}

struct LateFrameManager::State {
    ::Display* d = nullptr;
    int delayMs = 0, watchMs = 0;
    std::thread thread;
    Window framed = 0, frame = 0;
    bool focused = false;
};

LateFrameManager::LateFrameManager(int delayMs, int watchMs) : s_(new State)
{
    s_->delayMs = delayMs;
    s_->watchMs = watchMs;
    s_->d = XOpenDisplay(nullptr);
    if (!s_->d)
        return;
    // Only one client may redirect the root's maps: a manager that is
    // already there makes this fail.
    static bool refused;
    refused = false;
    auto previous = XSetErrorHandler([](::Display*, XErrorEvent*) {
        refused = true;
        return 0;
    });
    XSelectInput(s_->d, DefaultRootWindow(s_->d), SubstructureRedirectMask);
    XSync(s_->d, False);
    XSetErrorHandler(previous);
    if (refused)
        return;
    // running_ is set, and the thread started, only after the redirect was granted.
    running_ = true;
    s_->thread = std::thread([this] { Run(); });
}

LateFrameManager::~LateFrameManager()
{
    // The thread uses the display, so it must end before the display closes.
    if (s_->thread.joinable())
        s_->thread.join();
    if (s_->d) {
        // The client is in the save set, so closing the display gives it back to the root.
        if (s_->frame)
            XDestroyWindow(s_->d, s_->frame);
        XCloseDisplay(s_->d);
    }
    delete s_;
}

unsigned long LateFrameManager::Finish(bool* focused)
{
    // framed and focused are only read after the join, so the thread no longer writes them.
    if (s_->thread.joinable())
        s_->thread.join();
    *focused = s_->focused;
    return s_->framed;
}

void LateFrameManager::Run()
{
    ::Display* d = s_->d;
    const Window root = DefaultRootWindow(d);
    using Clock = std::chrono::steady_clock;
    const auto giveUp = Clock::now() + std::chrono::seconds(5);
    XEvent e{};
    while (Clock::now() < giveUp) {
        // Polling XPending instead of blocking in XNextEvent lets the 5 s deadline end the wait
        // when no window maps.
        if (!XPending(d)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        XNextEvent(d, &e);
        if (e.type == MapRequest)
            break;
        // Only position and size of a request are granted; stacking and border bits are dropped.
        if (e.type == ConfigureRequest) {   // granted as asked
            XWindowChanges c{};
            c.x = e.xconfigurerequest.x;
            c.y = e.xconfigurerequest.y;
            c.width = e.xconfigurerequest.width;
            c.height = e.xconfigurerequest.height;
            XConfigureWindow(d, e.xconfigurerequest.window,
                             static_cast<unsigned>(e.xconfigurerequest.value_mask) &
                                 (CWX | CWY | CWWidth | CWHeight),
                             &c);
        }
    }
    // The loop can also end on the deadline, with no MapRequest taken.
    if (e.type != MapRequest)
        return;
    const Window client = e.xmaprequest.window;
    XWindowAttributes a{};
    XGetWindowAttributes(d, client, &a);
    XSetWindowAttributes cover{};
    cover.override_redirect = True;
    cover.background_pixel = BlackPixel(d, DefaultScreen(d));
    // The cover reaches 5 px past each side, and override_redirect keeps its own map from coming
    // back to this manager as a MapRequest.
    const Window coverWindow = XCreateWindow(d, root, a.x - 5, a.y - 5, a.width + 10, a.height + 10, 0,
                                             CopyFromParent, InputOutput, CopyFromParent,
                                             CWOverrideRedirect | CWBackPixel, &cover);
    XMapRaised(d, coverWindow);
    s_->frame = XCreateSimpleWindow(d, root, a.x, a.y, a.width, a.height, 0, 0, 0);
    XAddToSaveSet(d, client);
    XReparentWindow(d, client, s_->frame, 0, 0);
    XMapWindow(d, client);   // mapped, not viewable: its frame is not
    XRaiseWindow(d, coverWindow);
    XSync(d, False);
    s_->framed = client;
    // framed is already set here, so Finish names the client even during the delay.
    std::this_thread::sleep_for(std::chrono::milliseconds(s_->delayMs));
    XMapWindow(d, s_->frame);   // viewable now, and wholly covered: no Expose
    XRaiseWindow(d, coverWindow);
    XSync(d, False);
    const auto until = Clock::now() + std::chrono::milliseconds(s_->watchMs);
    while (Clock::now() < until && !s_->focused) {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(d, &focus, &revert);
        s_->focused = focus == client;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Destroying the cover is what finally lays the client open on screen.
    XDestroyWindow(d, coverWindow);
    XSync(d, False);
}
