#include "platform/fltk/FltkBackend.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>

#include <FL/Fl.H>
#include <FL/Fl_Browser_.H>
#include <FL/Fl_Input_.H>
#include <FL/Fl_Preferences.H>
#include <FL/Fl_Window.H>
#if FL_MAJOR_VERSION == 1 && FL_MINOR_VERSION < 4
#include <FL/x.H>
#else
#define BRISOLA_FLTK_1_4 1
#include <FL/platform.H>
#endif
#include <X11/XKBlib.h>
#ifdef BRISOLA_XKBCOMMON
#include <xkbcommon/xkbcommon.h>
#endif

#include "platform/fltk/FltkDialogWindow.h"
#include "platform/fltk/FltkSupport.h"
#include "platform/fltk/X11DataOffer.h"
#ifdef BRISOLA_WAYLAND_OFFER
#include "platform/fltk/WaylandDataOffer.h"
#endif
#include "platform/winapi/DropFiles.h"

// Everything here that talks to the X server directly is X11-only on
// purpose: FLTK has no call for it (the keyboard focus of another window,
// Xkb's auto-repeat, the X error handler, the desktop's Xft.dpi), and a
// Wayland compositor leaves none of it to its clients.
namespace {

::Display* XDisplay()
{
#ifdef BRISOLA_FLTK_1_4
    return fl_x11_display();
#else
    return fl_display;
#endif
}

Window XWindowOf(const Fl_Window* window)
{
#ifdef BRISOLA_FLTK_1_4
    return fl_x11_xid(window);
#else
    return fl_xid(window);
#endif
}

Fl_Window* FindXWindow(Window xid)
{
#ifdef BRISOLA_FLTK_1_4
    return fl_x11_find(xid);
#else
    return fl_find(xid);
#endif
}

// A failed request is a bug to report, not a reason to end the program
// (Xlib's default handler exits).
int OnXError(::Display* display, XErrorEvent* e)
{
    char text[128] = "";
    XGetErrorText(display, e->error_code, text, sizeof text);
    Fl::warning("X error: %s (request %d.%d, resource 0x%lx)", text, e->request_code, e->minor_code, e->resourceid);
    return 0;
}

bool g_opened = false;
bool g_detectableRepeat = false;
bool g_holdingBridge = false;   // NO_AT_BRIDGE is ours until a window shows

#ifdef BRISOLA_FLTK_1_4
// Whether a Wayland compositor answers where libwayland would look:
// WAYLAND_DISPLAY (default "wayland-0"), relative to XDG_RUNTIME_DIR.
bool WaylandAnswers(std::string* where)
{
    const char* name = std::getenv("WAYLAND_DISPLAY");
    if (!name || !*name)
        name = "wayland-0";
    std::string path = name;
    if (name[0] != '/') {
        const char* dir = std::getenv("XDG_RUNTIME_DIR");
        if (!dir || !*dir)
            return false;
        path = std::string(dir) + "/" + name;
    }
    *where = path;
    sockaddr_un address{};
    if (path.size() >= sizeof address.sun_path)
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size());
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool answered = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return answered;
}
#endif

bool OpenX11(std::string* error)
{
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name) {
        *error = "DISPLAY is not set";
        return false;
    }
    // Try first: FLTK would end the process on failure.
    ::Display* x = XOpenDisplay(nullptr);
    if (!x) {
        *error = std::string("cannot connect to the X server at ") + name;
        return false;
    }
#ifdef BRISOLA_FLTK_1_4
    fl_x11_use_display(x);
    fl_open_display();
#else
    fl_open_display(x);
#endif
    return true;
}

}   // namespace

bool OnX11() { return XDisplay() != nullptr; }

std::string ExportedWindowHandle(Fl_Window* window)
{
    if (!OnX11() || !window || !window->shown())
        return std::string();
    char handle[32];
    std::snprintf(handle, sizeof handle, "x11:%lx", static_cast<unsigned long>(XWindowOf(window)));
    return handle;
}

void WindowShown()
{
    if (g_holdingBridge) {
        unsetenv("NO_AT_BRIDGE");
        g_holdingBridge = false;
    }
}

bool OpenScreenConnection(std::string* error, bool* detectableRepeat)
{
    // FLTK has one connection per process: a second display object reuses it.
    if (g_opened) {
        *detectableRepeat = g_detectableRepeat;
        return true;
    }
    *detectableRepeat = false;
#ifdef BRISOLA_FLTK_1_4
    // FLTK's own choice, made here first so that a failure is an error to
    // report rather than the end of the process.
    const char* backend = std::getenv("FLTK_BACKEND");
    const bool anyBackend = !backend || !*backend;
    if (!anyBackend && std::strcmp(backend, "x11") != 0 && std::strcmp(backend, "wayland") != 0) {
        *error = std::string("FLTK_BACKEND is \"") + backend + "\", not x11 or wayland";
        return false;
    }
    std::string where;
    const bool wayland = (anyBackend || std::strcmp(backend, "wayland") == 0) && WaylandAnswers(&where);
    if (!anyBackend && std::strcmp(backend, "wayland") == 0 && !wayland) {
        *error = "no Wayland compositor answers" + (where.empty() ? std::string() : " at " + where);
        return false;
    }
    if (wayland) {
        // libdecor draws the window's frame with GTK where the compositor
        // wants it drawn by the program, and starts GTK with the first
        // window; GTK would then put an application of its own, holding
        // none of our windows, on the accessibility bus at once, reader or
        // not, in place of ours. Not while it starts (WindowShown puts the
        // environment back).
        if (!std::getenv("NO_AT_BRIDGE")) {
            setenv("NO_AT_BRIDGE", "1", 1);
            g_holdingBridge = true;
        }
        fl_open_display();
        if (!OnX11()) {
            g_opened = true;
#ifdef BRISOLA_WAYLAND_OFFER
            WaylandWatchInput(fl_wl_display());
#endif
            // The compositor sends no releases for repeats: each is a press.
            g_detectableRepeat = *detectableRepeat = true;
            return true;
        }
    } else if (!OpenX11(error)) {
        return false;
    }
#else
    if (!OpenX11(error))
        return false;
#endif
    g_opened = true;
    XSetErrorHandler(OnXError);
    Bool supported = False;
    XkbSetDetectableAutoRepeat(XDisplay(), True, &supported);
    g_detectableRepeat = *detectableRepeat = supported == True;
    return true;
}

double ScreenDpiForDialogs()
{
#ifdef BRISOLA_FLTK_1_4
    // FLTK 1.4 would scale by the desktop's setting too (and by Ctrl+/-).
    Fl::keyboard_screen_scaling(0);
    for (int n = 0; n < Fl::screen_count(); ++n)
        Fl::screen_scale(n, 1.0f);
#endif
    if (!OnX11())
        return 96;
    // The desktop's choice of text size (what GNOME, KDE and xrdb set)
    // before the screen's size in millimetres.
    if (const char* xft = XGetDefault(XDisplay(), "Xft", "dpi")) {
        const double dpi = std::atof(xft);
        if (dpi > 0)
            return dpi;
    }
    float hdpi = 0, vdpi = 0;
    Fl::screen_dpi(hdpi, vdpi, 0);
    return hdpi > 0 ? hdpi : 96;
}

#ifndef BRISOLA_FLTK_1_4
namespace {
// FLTK 1.3 writes the preferences files it reads the options from, when
// they are missing: the user's (under HOME) and, for root, the system's.
// The user's is kept from being made by reading without a HOME; what
// appears of the system's is taken away again.
constexpr const char* kSystemPrefsDir = "/etc/fltk";
constexpr const char* kSystemPrefsFolder = "/etc/fltk/fltk.org";
constexpr const char* kSystemPrefsFile = "/etc/fltk/fltk.org/fltk.prefs";

bool Exists(const char* path)
{
    struct stat st;
    return stat(path, &st) == 0;
}
}   // namespace
#endif

void ReadFltkOptionsWithoutWriting()
{
#ifdef BRISOLA_FLTK_1_4
    Fl_Preferences::file_access(Fl_Preferences::ALL_READ_OK);
    Fl::option(Fl::OPTION_VISIBLE_FOCUS);
#else
    static bool read = false;
    if (read)
        return;
    read = true;
    const bool hadDir = Exists(kSystemPrefsDir), hadFolder = Exists(kSystemPrefsFolder),
               hadFile = Exists(kSystemPrefsFile);
    const char* home = std::getenv("HOME");
    const std::string savedHome = home ? home : "";
    // At start, before any other thread that could read the environment.
    unsetenv("HOME");
    Fl::option(Fl::OPTION_VISIBLE_FOCUS);   // reads them all, once
    if (home)
        setenv("HOME", savedHome.c_str(), 1);
    if (!hadFile)
        unlink(kSystemPrefsFile);
    if (!hadFolder)
        rmdir(kSystemPrefsFolder);
    if (!hadDir)
        rmdir(kSystemPrefsDir);
#endif
}

bool ButtonPressTime(unsigned long* ms)
{
    if (!OnX11() || !fl_xevent || fl_xevent->type != ButtonPress)
        return false;
    *ms = fl_xevent->xbutton.time;
    return true;
}

bool KeyHardwareCode(unsigned keysym, unsigned* code)
{
    if (OnX11()) {
        if (!fl_xevent || (fl_xevent->type != KeyPress && fl_xevent->type != KeyRelease))
            return false;
        *code = fl_xevent->xkey.keycode;
        return true;
    }
#ifdef BRISOLA_XKBCOMMON
    // A screen reader matches its own keys by this code: without one, a
    // reader's command whose key it could not place (code 0) would take
    // every key.
    static xkb_keymap* keymap = [] {
        xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
        xkb_keymap* map = context ? xkb_keymap_new_from_names(context, nullptr, XKB_KEYMAP_COMPILE_NO_FLAGS) : nullptr;
        if (context)
            xkb_context_unref(context);
        return map;
    }();
    static std::unordered_map<unsigned, unsigned> found;
    if (!keymap || keysym == 0)
        return false;
    auto it = found.find(keysym);
    if (it == found.end()) {
        unsigned kc = 0;
        for (xkb_keycode_t k = xkb_keymap_min_keycode(keymap); k <= xkb_keymap_max_keycode(keymap) && !kc; ++k) {
            const xkb_level_index_t levels = xkb_keymap_num_levels_for_key(keymap, k, 0);
            for (xkb_level_index_t level = 0; level < levels && !kc; ++level) {
                const xkb_keysym_t* syms = nullptr;
                const int n = xkb_keymap_key_get_syms_by_level(keymap, k, 0, level, &syms);
                for (int i = 0; i < n && !kc; ++i)
                    if (syms[i] == keysym)
                        kc = k;
            }
        }
        it = found.emplace(keysym, kc).first;
    }
    if (!it->second)
        return false;
    *code = it->second;
    return true;
#else
    (void)keysym;
    return false;
#endif
}

std::string KeysymName(unsigned keysym)
{
    // Xlib's table of names serves FLTK's keys on X11 and on Wayland alike.
    const char* name = XKeysymToString(static_cast<KeySym>(keysym));
    return name ? name : "";
}

bool ActivateWindow(Fl_Window* window)
{
    if (!window || !window->shown() || window->parent())
        return false;
    if (!OnX11())
        return window->visible() != 0;   // the compositor gives a new window the keyboard
    Window xid = XWindowOf(window);
    XWindowAttributes attrs;
    if (!xid || !XGetWindowAttributes(XDisplay(), xid, &attrs) || attrs.map_state != IsViewable)
        return false;
    XSetInputFocus(XDisplay(), xid, RevertToParent, CurrentTime);
    return true;
}

void MarkOwnedWindow(Fl_Window* window)
{
    if (!OnX11() && !window->modal())
        window->set_non_modal();   // FLTK gives a parent to its non-modal and modal windows
}

namespace {
int OnSystemEvent(void* event, void*)
{
    const XEvent* e = static_cast<const XEvent*>(event);
    if (e->type == MapNotify) {
        Fl_Window* w = FindXWindow(e->xmap.window);
        if (auto* dialog = dynamic_cast<FltkDialogWindow*>(w))
            if (dialog->model() && dialog->model()->enabled)
                ActivateWindow(dialog);
    }
    return 0;   // FLTK handles the event as usual
}
}   // namespace

void ActivateDialogsWhenMapped()
{
    static bool installed = false;
    if (!installed && OnX11()) {
        installed = true;
        Fl::add_system_handler(OnSystemEvent, nullptr);
    }
}

void ShowAgainInFront(Fl_Window* owner, const std::vector<Fl_Window*>& boxes)
{
    if (OnX11())
        return;
    for (auto box = boxes.rbegin(); box != boxes.rend(); ++box)
        (*box)->hide();
    for (Fl_Window* box : boxes) {
        // FLTK names its first window as the parent of a modal or
        // non-modal one; it keeps their order while a modal box is shown,
        // but all are hidden now.
        if (owner && owner->shown())
            Fl::first_window(owner);
        box->show();
        // The whole box on its new surface, not only what changed last.
        box->redraw();
        owner = box;
    }
}

#ifdef BRISOLA_FLTK_1_4
int VerticalPosition(const Fl_Browser_& browser) { return browser.vposition(); }
void SetVerticalPosition(Fl_Browser_& browser, int pixels) { browser.vposition(pixels); }
void SetCursorAndMark(Fl_Input_& input, int cursor, int mark) { input.insert_position(cursor, mark); }
int CursorOf(const Fl_Input_& input) { return input.insert_position(); }
cairo_t* CurrentCairoContext() { return OnX11() ? fl_cairo_gc() : fl_wl_gc(); }
#else
int VerticalPosition(const Fl_Browser_& browser) { return browser.position(); }
void SetVerticalPosition(Fl_Browser_& browser, int pixels) { browser.position(pixels); }
void SetCursorAndMark(Fl_Input_& input, int cursor, int mark) { input.position(cursor, mark); }
int CursorOf(const Fl_Input_& input) { return input.position(); }
cairo_t* CurrentCairoContext() { return nullptr; }
#endif

namespace {

X11Formats FileFormats(const std::string& posixPath, bool clipboard)
{
    const std::string uri = FileUri(posixPath);
    X11Formats formats{{"text/uri-list", uri + "\r\n"}};
    if (clipboard)
        formats.push_back({"x-special/gnome-copied-files", "copy\n" + uri});
    for (const char* text : {"text/plain;charset=utf-8", "UTF8_STRING", "text/plain", "STRING"})
        formats.push_back({text, posixPath});
    return formats;
}

// The time of the X event being handled, as FLTK keeps it (fl_xevent may
// point at an event that is gone by the time a widget acts on it).
Time EventTime() { return fl_event_time ? static_cast<Time>(fl_event_time) : CurrentTime; }

}   // namespace

bool BeginFileDrag(const std::string& posixPath, int xRoot, int yRoot)
{
    if (OnX11()) {
        X11BeginDrag(XDisplay(), FileFormats(posixPath, false), xRoot, yRoot, EventTime());
        return X11Dragging();
    }
#ifdef BRISOLA_WAYLAND_OFFER
    if (WaylandBeginDrag(FileFormats(posixPath, false)))
        return true;
#endif
    // No data device of ours: FLTK's drag offers text; a file manager or a
    // sequencer takes a file:// URI from it.
    const std::string uri = FileUri(posixPath) + "\r\n";
    Fl::copy(uri.c_str(), static_cast<int>(uri.size()), 0);
    Fl::dnd();
    return false;
}

void MoveFileDrag(int xRoot, int yRoot)
{
    if (OnX11())
        X11MoveDrag(xRoot, yRoot, EventTime());
}

void EndFileDrag()
{
    if (OnX11())
        X11EndDrag(EventTime());
}

bool DraggingFileOut()
{
    if (OnX11())
        return X11Dragging();
#ifdef BRISOLA_WAYLAND_OFFER
    return WaylandDragging();
#else
    return false;
#endif
}

bool CopyFileToClipboard(const std::string& posixPath)
{
    if (OnX11())
        return X11OfferClipboard(XDisplay(), FileFormats(posixPath, true), EventTime());
#ifdef BRISOLA_WAYLAND_OFFER
    if (WaylandOfferClipboard(FileFormats(posixPath, true)))
        return true;
#endif
    const std::string uri = FileUri(posixPath);
    Fl::copy(uri.c_str(), static_cast<int>(uri.size()), 1);
    return true;
}
