/*
 * Shared FLTK drawing and window helpers for the dialog views: the dialog font, mnemonic lines,
 * bitmaps, a gray bevelled button face, placing windows on screen, and RunOwnedModal, which
 * disables the owner, shows a box modally and spins the host's loop until its predicate holds. One
 * Boxes record keeps the running boxes, innermost last, and the window that last got the keyboard.
 * NoteKeyboardFocus feeds it off X11; when a disabled owner gets the keyboard, BringBackBoxes runs
 * from a zero timeout and hands the chain of boxes that block it to ShowAgainInFront.
 */
#include "platform/fltk/FltkSupport.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "platform/fltk/FltkDialogWindow.h"
#include "platform/framework/DisplayHost.h"
#include "platform/winapi/Bitmap.h"
#include "platform/winapi/DialogUnits.h"

void UseDialogFont() { fl_font(FL_HELVETICA, DialogFontPixels()); }

void DrawMnemonicLine(const MnemonicText& text, int x, int y)
{
    FltkTextLayout layout(text.shown);
    layout.Draw(x, y);
    // A negative or out-of-range mark draws no underline.
    if (text.underline < 0 || text.underline >= static_cast<int>(text.shown.size()))
        return;
    // Under the whole letter the mark stands before.
    size_t next = static_cast<size_t>(text.underline) + 1;
    while (next < text.shown.size() && (static_cast<unsigned char>(text.shown[next]) & 0xC0) == 0x80)
        ++next;
    const int a = layout.CursorX(static_cast<size_t>(text.underline)), b = layout.CursorX(next);
    fl_xyline(x + std::min(a, b), y + 1, x + std::max(a, b) - 1);
}

void DrawBitmap(const Bitmap& bitmap, int x, int y)
{
    // Needs at least width * height * 3 RGB bytes, 3072 for 32 by 32; otherwise nothing is drawn.
    if (bitmap.width <= 0 || bitmap.height <= 0 ||
        bitmap.rgb.size() < static_cast<size_t>(bitmap.width) * bitmap.height * 3)
        return;
    fl_draw_image(bitmap.rgb.data(), x, y, bitmap.width, bitmap.height, 3);
}

Fl_Color FaceColor() { return fl_rgb_color(192, 192, 192); }

void DrawButtonFace(int x, int y, int w, int h, bool pushed, bool isDefault)
{
    const Fl_Color white = FL_WHITE, light = fl_rgb_color(223, 223, 223), dark = fl_rgb_color(128, 128, 128),
                   black = FL_BLACK;
    fl_color(FaceColor());
    fl_rectf(x, y, w, h);
    // The default button gets an outer black frame, and the bevel moves one pixel in on each side.
    if (isDefault) {
        fl_color(black);
        fl_rect(x, y, w, h);
        ++x, ++y, w -= 2, h -= 2;
    }
    if (w < 2 || h < 2)
        return;
    // Pushed: a black frame with a dark line inside its top and left, the sunken look.
    if (pushed) {
        fl_color(black);
        fl_rect(x, y, w, h);
        fl_color(dark);
        fl_xyline(x + 1, y + 1, x + w - 2);
        fl_yxline(x + 1, y + 1, y + h - 2);
        return;
    }
    // Raised: white top and left, black bottom and right, with light and dark lines just inside.
    fl_color(white);
    fl_xyline(x, y, x + w - 2);
    fl_yxline(x, y, y + h - 2);
    fl_color(black);
    fl_xyline(x, y + h - 1, x + w - 1);
    fl_yxline(x + w - 1, y, y + h - 1);
    fl_color(light);
    fl_xyline(x + 1, y + 1, x + w - 3);
    fl_yxline(x + 1, y + 1, y + h - 3);
    fl_color(dark);
    fl_xyline(x + 1, y + h - 2, x + w - 2);
    fl_yxline(x + w - 2, y + 1, y + h - 2);
}

void DrawFocusRect(int x, int y, int w, int h)
{
    if (w <= 0 || h <= 0)
        return;
    fl_color(FL_BLACK);
    fl_line_style(FL_DOT);
    fl_rect(x, y, w, h);
    // Resets the style so later lines are solid.
    fl_line_style(0);
}

void CentreOverOwner(Fl_Window* window, HWND owner)
{
    // Only a shown owner dialog gives a centre; an owner 400 wide at x 100 puts a 200-wide box at
    // x 200.
    auto* ownerWindow = owner && IsWindow(owner) ? dynamic_cast<FltkDialogWindow*>(owner->view) : nullptr;
    if (ownerWindow && ownerWindow->shown())
        PlaceOnScreen(window, ownerWindow->x() + (ownerWindow->w() - window->w()) / 2,
                      ownerWindow->y() + (ownerWindow->h() - window->h()) / 2);
    else
        PlaceOnScreen(window, (Fl::w() - window->w()) / 2, (Fl::h() - window->h()) / 2);
}

void ClampToScreen(int* x, int* y, int w, int h)
{
    int sx = 0, sy = 0, sw = Fl::w(), sh = Fl::h();
    // The work area of the screen under the window's centre.
    Fl::screen_work_area(sx, sy, sw, sh, *x + w / 2, *y + h / 2);
    *x = std::max(sx, std::min(*x, sx + sw - w));
    *y = std::max(sy, std::min(*y, sy + sh - h));
}

void PlaceOnScreen(Fl_Window* window, int x, int y)
{
    ClampToScreen(&x, &y, window->w(), window->h());
    window->position(x, y);
}

namespace {
constexpr double kActivateRetrySeconds = 0.05;

// The boxes RunOwnedModal runs, and where the keyboard is.
struct Boxes {
    struct Running {
        Fl_Window* window;
        HWND owner;
    };
    std::vector<Running> running;         // the innermost last
    Fl_Window* keyboard = nullptr;        // as the compositor last said
    Fl_Window* ownerToAnswer = nullptr;   // a disabled owner that got the keyboard
};

Boxes& TheBoxes()
{
    static Boxes boxes;
    return boxes;
}

// The dialog window, when it is still shown (it may have gone since).
FltkDialogWindow* ShownDialogWindow(const Fl_Window* window)
{
    // Compared against the shown windows, never dereferenced, as the window may be gone.
    for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w))
        if (w == window)
            return dynamic_cast<FltkDialogWindow*>(w);
    return nullptr;
}

// The box or dialog window shown for owner.
Fl_Window* OwnedBoxOf(HWND owner)
{
    const std::vector<Boxes::Running>& running = TheBoxes().running;
    // The innermost shown box first, then any shown dialog whose model names owner.
    for (auto b = running.rbegin(); b != running.rend(); ++b)
        if (b->owner == owner && b->window->shown())
            return b->window;
    for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w))
        if (auto* dialog = dynamic_cast<FltkDialogWindow*>(w))
            if (dialog->model() && dialog->model()->owner == owner)
                return dialog;
    return nullptr;
}

void BringBackBoxes(void*)
{
    Boxes& b = TheBoxes();
    FltkDialogWindow* owner = ShownDialogWindow(b.ownerToAnswer);
    // Each request is answered once.
    b.ownerToAnswer = nullptr;
    // A box that has got the keyboard since is in front: showing it anew
    // would hand the keyboard back to the owner, and so on.
    if (!owner || owner != b.keyboard || !owner->model() || owner->model()->enabled)
        return;
    std::vector<Fl_Window*> boxes;
    // Follows the chain: the owner's box, that box's box while it too is disabled, and so on; it
    // stops at an enabled model, a missing box or a repeat, so a cycle cannot loop.
    for (HWND waiting = owner->model(); waiting && !waiting->enabled;) {
        Fl_Window* box = OwnedBoxOf(waiting);
        if (!box || std::find(boxes.begin(), boxes.end(), box) != boxes.end())
            break;
        boxes.push_back(box);
        auto* dialog = dynamic_cast<FltkDialogWindow*>(box);
        waiting = dialog ? dialog->model() : nullptr;
    }
    if (!boxes.empty())
        ShowAgainInFront(owner, boxes);
}

struct Activation {
    Fl_Window* window;
    bool done;
};

// Nothing of ours may arrive when the window becomes viewable, and the loop
// may wait with no timeout: the timer tries itself, and again until it
// succeeds.
void RetryActivate(void* data)
{
    auto* a = static_cast<Activation*>(data);
    // Retried every 0.05 seconds until ActivateWindow succeeds.
    a->done = ActivateWindow(a->window);
    if (!a->done)
        Fl::repeat_timeout(kActivateRetrySeconds, RetryActivate, data);
}
}   // namespace

void RunOwnedModal(Fl_Window* window, HWND owner, Fl_Widget* focus, DisplayHost& host,
                   const std::function<bool()>& done, const std::function<void()>& focused)
{
    auto* ownerWindow = owner && IsWindow(owner) ? dynamic_cast<FltkDialogWindow*>(owner->view) : nullptr;
    // Only an owner this call disabled is enabled again, so nested boxes leave each other's owners
    // alone.
    const bool disableOwner = owner && IsWindow(owner) && owner->enabled;
    if (disableOwner)
        EnableWindow(owner, FALSE);
    window->set_modal();
    window->show();
    WindowShown();
    if (focus)
        focus->take_focus();
    if (focused)
        focused();
    Activation activation{window, false};
    // Unlist pops the entry on any exit from this scope, keeping running in step with the boxes.
    TheBoxes().running.push_back({window, owner});
    struct Unlist {
        ~Unlist() { TheBoxes().running.pop_back(); }
    } unlist;
    host.RunModal([&] {
        // Each pass tries once unless a retry timer is pending, and stops after success.
        if (!activation.done && !Fl::has_timeout(RetryActivate, &activation)) {
            activation.done = ActivateWindow(window);
            if (!activation.done)
                Fl::add_timeout(kActivateRetrySeconds, RetryActivate, &activation);
        }
        return done();
    });
    // Removed before activation, whose address the timer holds, goes out of scope.
    Fl::remove_timeout(RetryActivate, &activation);
    window->hide();
    if (disableOwner && IsWindow(owner))
        EnableWindow(owner, TRUE);
    // The owner may have gone, or got another view, while the box ran.
    if (ownerWindow && IsWindow(owner) && owner->view == static_cast<WindowView*>(ownerWindow))
        ActivateWindow(ownerWindow);
}

void NoteKeyboardFocus(Fl_Window* window, bool has)
{
    // On X11 nothing is recorded.
    if (OnX11())
        return;
    Boxes& b = TheBoxes();
    if (!has) {
        if (b.keyboard == window)
            b.keyboard = nullptr;
        return;
    }
    b.keyboard = window;
    auto* dialog = dynamic_cast<FltkDialogWindow*>(window);
    // Only a dialog whose model is disabled, an owner waiting on a box, needs answering.
    if (!dialog || !dialog->model() || dialog->model()->enabled)
        return;
    // Not inside the compositor's event.
    b.ownerToAnswer = dialog;
    // At most one timeout is pending; ownerToAnswer holds the latest dialog.
    if (!Fl::has_timeout(BringBackBoxes))
        Fl::add_timeout(0.0, BringBackBoxes);
}

// The largest Helvetica whose average letter is no wider than the dialog
// font's, measured as the old system measured it: over A-Z and a-z.
void FitDialogFont()
{
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    const double widest = DialogFontAverageWidth();
    int best = 6;
    // Tries 6 up to four times the dialog size and stops at the first too wide; best stays 6 if
    // even 6 is too wide.
    for (int size = 6; size <= 4 * DialogFontPixels(); ++size) {
        fl_font(FL_HELVETICA, size);
        // 52 letters in kLetters.
        if (fl_width(kLetters) / 52.0 > widest)
            break;
        best = size;
    }
    SetDialogFontPixels(best);
}
