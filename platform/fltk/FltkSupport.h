// Drawing and window helpers shared by the FLTK views. Private to
// platform/fltk: only its .cpp files include this. UI thread.
#pragma once

#include "platform/fltk/FltkBackend.h"
#include "platform/fltk/FltkText.h"
#include "platform/winapi/DialogKeys.h"

#include <functional>
#include <string>

#include <FL/Fl_Window.H>

struct Bitmap;
class DisplayHost;

// Selects the dialog font (FL_HELVETICA at the dialog font's pixel size)
// for what FLTK draws itself.
void UseDialogFont();
// Draws one line through the text layer with its baseline at y,
// underlining the marked letter.
void DrawMnemonicLine(const MnemonicText& text, int x, int y);

// Draws a decoded bitmap at its own size with its top left corner at x, y.
void DrawBitmap(const Bitmap& bitmap, int x, int y);

// The 3-D push button frame and face of the old system; pushed is sunken.
void DrawButtonFace(int x, int y, int w, int h, bool pushed, bool isDefault);
// The dotted focus rectangle.
void DrawFocusRect(int x, int y, int w, int h);
// The old system's gray face colour.
Fl_Color FaceColor();

// Places window centred over the owner's window, or on the screen.
void CentreOverOwner(Fl_Window* window, HWND owner);
// Moves window (its client area at x, y) so that it lies on the screen
// under its centre, as far as it fits; ClampToScreen does the sums.
void PlaceOnScreen(Fl_Window* window, int x, int y);
void ClampToScreen(int* x, int* y, int w, int h);
// Runs a shown-to-be top-level window as a modal box of owner: the owner
// is disabled meanwhile, focus goes to the given widget (then focused()
// runs, if given), the host's modal loop runs until done(), and the owner
// gets the keyboard back after.
void RunOwnedModal(Fl_Window* window, HWND owner, Fl_Widget* focus, DisplayHost& host,
                   const std::function<bool()>& done, const std::function<void()>& focused = {});
// Called for each window that gets (has) or loses the keyboard, as the
// compositor says. Where the compositor stacks the windows (Wayland), a
// click on an owner that is disabled while its box runs puts the owner in
// front with the keyboard: soon after, from FLTK's loop, the box comes back
// in front of it with the keyboard (above it any box the box waits for), as
// the old system brought an owner's box back. Nothing on X11.
void NoteKeyboardFocus(Fl_Window* window, bool has);
