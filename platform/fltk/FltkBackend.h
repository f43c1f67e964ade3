// What differs between FLTK 1.3 and 1.4, and between FLTK 1.4's X11 and
// Wayland backends, lives behind these functions (FltkBackend.cpp); the
// rest of platform/fltk is the same on all of them. Private to
// platform/fltk, and free of X11's headers (X11's Display type would clash
// with ours). UI thread.
#pragma once

#include <string>
#include <vector>

class Fl_Browser_;
class Fl_Input_;
class Fl_Window;

// Connects FLTK to the screen without ever ending the process: false with
// *error set when there is nothing to connect to. FLTK 1.4 takes a Wayland
// compositor where one answers (unless FLTK_BACKEND=x11), else the X server
// named by DISPLAY; FLTK 1.3 the X server. On X11 it turns on detectable
// auto-repeat, so a held key gives repeated presses and one release;
// *detectableRepeat tells whether the server agreed (a Wayland compositor
// sends repeats as presses of their own: true).
bool OpenScreenConnection(std::string* error, bool* detectableRepeat);
// After a top-level window was shown: what the connection held back while
// the toolkit's helpers started (GTK, for libdecor on Wayland) is let go.
void WindowShown();

// True when FLTK draws through an X server (always with FLTK 1.3).
bool OnX11();

// One scaling: the dialog units grow with the screen's dpi (what this
// returns), and FLTK 1.4's own screen scale stays at 1, so that nothing is
// scaled twice. On X11 the dpi is the desktop's Xft.dpi where it sets one,
// else the screen's; on Wayland 96, as the compositor's output scale
// enlarges the window (FLTK draws it at the output's resolution).
double ScreenDpiForDialogs();

// FLTK reads its options from its preferences files; this keeps it from
// ever writing one (FLTK 1.3 makes ~/.fltk/fltk.org/fltk.prefs on the
// first read). Before anything reads an option.
void ReadFltkOptionsWithoutWriting();

// The server's time of the button press being handled, in milliseconds,
// where the server gives one.
bool ButtonPressTime(unsigned long* ms);
// The hardware code of the key being handled: the X server's on X11; on
// Wayland, where FLTK keeps the compositor's codes to itself, the code of
// the key that types keysym on the default keymap (evdev codes, as X
// servers and GTK report them). False, *code untouched, when none is known.
bool KeyHardwareCode(unsigned keysym, unsigned* code);
// The X name of a keysym ("Down", "KP_Insert"), or "" for none.
std::string KeysymName(unsigned keysym);

// Gives a shown top-level window the keyboard, as the old system activated
// a window when it was shown: on X11 the server's input focus, once the
// window is viewable (harmless before: false); on Wayland the compositor
// gives it to a new window itself. True when it was done.
bool ActivateWindow(Fl_Window* window);
// Before the first show of a window that has an owner: on Wayland, where a
// program cannot place its windows, FLTK then names the owner (its active
// window) as the window's parent, so that the compositor keeps it over the
// owner. X11 places the window itself (CreateViews): nothing to do.
void MarkOwnedWindow(Fl_Window* window);
// From now on a dialog window becomes the active window when it is mapped.
void ActivateDialogsWhenMapped();
// On Wayland, brings boxes back in front with the keyboard: boxes[0] is
// owned by owner, each further box by the one before. A Wayland program can
// neither raise a window nor give it the keyboard, but the compositor gives
// both to a window the program shows anew: each box is hidden and shown
// again in turn, named to the compositor as its owner's. The widget that had
// the keyboard in it gets it back with the window. (The xdg-dialog
// protocol's modal flag would keep a box in front, but FLTK 1.4.3 gives no
// window's xdg_toplevel to set it on, and sway 1.10 lacks that protocol;
// sway answers xdg-activation, by default, by marking the window urgent.)
// Nothing on X11.
void ShowAgainInFront(Fl_Window* owner, const std::vector<Fl_Window*>& boxes);

// How another program names a shown top-level window as its parent (the
// XDG desktop portal's parent_window): "x11:<XID in hex>" on X11; "" on
// Wayland, where the window would have to be exported through
// xdg-foreign, which FLTK 1.4 gives no surface for.
std::string ExportedWindowHandle(Fl_Window* window);

// A file handed to other programs, as a file manager hands it: as
// text/uri-list (its file:// URI), x-special/gnome-copied-files (the
// clipboard's "copy" and the URI) and plain text (its path). FLTK offers
// only text: on X11 the formats are offered by a window of our own
// (X11DataOffer: CLIPBOARD, and the source side of XDND); on Wayland by a
// data device of our own (WaylandDataOffer), and where the compositor has
// none, FLTK's own text offer carries the URI.
// The drag is driven by the press that started it, in screen pixels: Begin
// once the pointer went past the drag threshold, Move on each further
// motion, End on the release. Begin returns false when the drag is already
// over (FLTK's text drag ran to its end). On Wayland the compositor drives
// the drag and the window hears no more of that press: Move and End do
// nothing there.
bool BeginFileDrag(const std::string& posixPath, int xRoot, int yRoot);
void MoveFileDrag(int xRoot, int yRoot);
void EndFileDrag();
// While a drag of ours is under way.
bool DraggingFileOut();
// Ctrl+Insert or the Copy key on a file.
bool CopyFileToClipboard(const std::string& posixPath);
// How far the pointer moves, in pixels, before a press becomes a drag: the
// desktop's (GTK's and Qt's default).
constexpr int kDragThresholdPixels = 8;

// Fl_Browser_'s vertical scroll position in pixels and Fl_Input_'s cursor
// with its mark, under the names of the FLTK in use (1.4 renamed them).
int VerticalPosition(const Fl_Browser_& browser);
void SetVerticalPosition(Fl_Browser_& browser, int pixels);
void SetCursorAndMark(Fl_Input_& input, int cursor, int mark);
int CursorOf(const Fl_Input_& input);

// FLTK 1.4 draws through cairo on X11 and on Wayland alike: the context of
// the current drawing, clipped as FLTK clips. Null on FLTK 1.3, which draws
// with Xlib.
typedef struct _cairo cairo_t;
cairo_t* CurrentCairoContext();
