/*
 * Turns FLTK key events and left-button events on a dialog window into the old system's MSG
 * records. Translate stamps the time and the screen point, maps keys through VirtualKey, and
 * tracks held keys in keysDown_ to set the repeat bit. It sends key messages to the focused child
 * and hit-tests mouse events with ControlAt. IsDoubleClick keeps the last press's target, time and
 * position between calls. Events it does not translate return false and are left to FLTK.
 */
#include "platform/fltk/FltkEventHook.h"

#include <chrono>
#include <cstdlib>

#include <FL/Fl.H>
#include <FL/Enumerations.H>

#include "platform/fltk/FltkBackend.h"

namespace {

constexpr UINT kVkInsert = 0x2D;
constexpr UINT kVkNumpad0 = 0x60;
constexpr UINT kVkF1 = 0x70;
// Button and modifier bits of a mouse message's wParam.
constexpr WPARAM kMkLButton = 0x0001;
constexpr WPARAM kMkShift = 0x0004;
constexpr WPARAM kMkControl = 0x0008;
// Set in a key message's lParam when the key was already down before this message.
constexpr LPARAM kPreviousKeyDownBit = LPARAM(1) << 30;
// A second press is a double-click only within 500 ms of the first and within kDoubleClickPixels /
// 2, that is 2 pixels, on each axis.
constexpr unsigned long kDoubleClickMs = 500;
constexpr int kDoubleClickPixels = 4;

// Packs the low 16 bits of each coordinate, x in the low word and y in the high word. A negative x
// keeps its two's-complement low word, so -1 gives 0xFFFF.
LPARAM MakePoint(int x, int y) { return static_cast<LPARAM>((x & 0xFFFF) | ((y & 0xFFFF) << 16)); }

// Steady-clock milliseconds cut to a DWORD, so only the difference between two readings means
// anything.
DWORD NowMs()
{
    using namespace std::chrono;
    return static_cast<DWORD>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Half-open: the right and bottom edges lie outside, so two controls that touch never both claim a
// point.
bool Contains(const RECT& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

}   // namespace

// Maps an FLTK key to the old system's virtual-key code, or 0 when it has none. Letters of either
// case give the uppercase code, so 'q' gives 'Q'.
UINT FltkEventHook::VirtualKey(int k)
{
    if (k >= 'a' && k <= 'z')
        return static_cast<UINT>(k - 'a' + 'A');
    if (k >= 'A' && k <= 'Z')
        return static_cast<UINT>(k);
    if (k >= '0' && k <= '9')
        return static_cast<UINT>(k);
    // FL_F + n is function key n, so FL_F + 1 gives kVkF1 and FL_F + 24 gives kVkF1 + 23.
    if (k > FL_F && k <= FL_F + 24)
        return kVkF1 + static_cast<UINT>(k - FL_F - 1);
    // Keypad digits count up from kVkNumpad0, so FL_KP + '7' gives kVkNumpad0 + 7.
    if (k >= FL_KP + '0' && k <= FL_KP + '9')
        return kVkNumpad0 + static_cast<UINT>(k - FL_KP - '0');
    switch (k) {
    case ' ': return VK_SPACE;
    case FL_BackSpace: return VK_BACK;
    case FL_Tab: return VK_TAB;
    case FL_Enter:
    case FL_KP_Enter: return VK_RETURN;
    case FL_Escape: return VK_ESCAPE;
    case FL_Page_Up: return VK_PRIOR;
    case FL_Page_Down: return VK_NEXT;
    case FL_End: return VK_END;
    case FL_Home: return VK_HOME;
    case FL_Left: return VK_LEFT;
    case FL_Up: return VK_UP;
    case FL_Right: return VK_RIGHT;
    case FL_Down: return VK_DOWN;
    case FL_Insert: return kVkInsert;
    case FL_Delete: return VK_DELETE;
    case FL_Shift_L:
    case FL_Shift_R: return VK_SHIFT;
    case FL_Control_L:
    case FL_Control_R: return VK_CONTROL;
    case FL_Alt_L:
    case FL_Alt_R: return VK_MENU;
    case FL_Caps_Lock: return VK_CAPITAL;
    case FL_KP + '*': return 0x6A;
    case FL_KP + '+': return 0x6B;
    case FL_KP + '-': return 0x6D;
    case FL_KP + '.': return 0x6E;
    case FL_KP + '/': return 0x6F;
    case ';': return 0xBA;
    case '=': return 0xBB;
    case ',': return 0xBC;
    case '-': return 0xBD;
    case '.': return 0xBE;
    case '/': return 0xBF;
    case '`': return 0xC0;
    case '[': return 0xDB;
    case '\\': return 0xDC;
    case ']': return 0xDD;
    case '\'': return 0xDE;
    // An unmapped key gives 0, and Translate then leaves the event to FLTK.
    default: return 0;
    }
}

// Returns the first child under a point given in dialog coordinates, skipping hidden, disabled,
// static and nested dialog children. When none matches it returns the dialog itself.
HWND FltkEventHook::ControlAt(HWND dialog, int x, int y)
{
    // Template order is z-order, first on top.
    for (HWND c : dialog->children) {
        if (!c->visible || !c->enabled || c->className == "static" || c->className == "dialog")
            continue;
        if (Contains(c->rect, x, y))
            return c;
    }
    return dialog;
}

// Uses the press time from ButtonPressTime, or the steady clock when that reports none.
bool FltkEventHook::IsDoubleClick(HWND target, int x, int y)
{
    unsigned long now = 0;
    if (!ButtonPressTime(&now))
        now = NowMs();
    // Example: presses at (100,50) and then (102,51) on the same control 300 ms apart make a
    // double-click; (103,50) would not, since 3 exceeds 2. Because of lastWasDouble_, a third
    // quick press is a plain press again.
    bool dbl = !lastWasDouble_ && target == lastPressTarget_ && now - lastPressTime_ < kDoubleClickMs &&
               std::abs(x - lastPressX_) <= kDoubleClickPixels / 2 &&
               std::abs(y - lastPressY_) <= kDoubleClickPixels / 2;
    // Every press is recorded, double or not, so the next press is measured against this one.
    lastPressTarget_ = target;
    lastPressTime_ = now;
    lastPressX_ = x;
    lastPressY_ = y;
    lastWasDouble_ = dbl;
    return dbl;
}

// Returns true with *msg filled when the event maps to a message. Otherwise it returns false, and
// *msg holds only the dialog, the time and the root point.
bool FltkEventHook::Translate(int event, HWND dialog, MSG* msg)
{
    *msg = MSG{dialog, 0, 0, 0, NowMs(), {Fl::event_x_root(), Fl::event_y_root()}};
    const int state = Fl::event_state();
    switch (event) {
    case FL_KEYDOWN:
    case FL_KEYUP: {
        const int key = Fl::event_key();
        const UINT vk = VirtualKey(key);
        if (vk == 0)
            return false;
        const bool down = event == FL_KEYDOWN;
        // Any key pressed while Alt is held, and Alt itself, become system keys.
        const bool sys = (state & FL_ALT) || vk == VK_MENU;
        msg->message = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
        msg->wParam = vk;
        // Bit 0 tells Shift (Shift+Tab); bit 30 that the key was down already
        // (an auto-repeat), as the old system's key data did.
        LPARAM lParam = (state & FL_SHIFT) ? 1 : 0;
        // A second down with no up between (an auto-repeat) finds the key already in keysDown_ and
        // sets bit 30. An up always sets bit 30 and forgets the key.
        if (down) {
            if (!keysDown_.insert(key).second)
                lParam |= kPreviousKeyDownBit;
        } else {
            keysDown_.erase(key);
            lParam |= kPreviousKeyDownBit;
        }
        msg->lParam = lParam;
        HWND focus = GetFocus();
        // The key goes to the focused control when that control is a direct child of this dialog;
        // otherwise it goes to the dialog.
        msg->hwnd = focus && focus->parent == dialog ? focus : dialog;
        return true;
    }
    case FL_PUSH:
    case FL_RELEASE: {
        // Only the left button is translated; the other buttons stay with FLTK.
        if (Fl::event_button() != FL_LEFT_MOUSE)
            return false;
        const int x = Fl::event_x(), y = Fl::event_y();
        HWND target = ControlAt(dialog, x, y);
        if (event == FL_PUSH) {
            const bool dbl = IsDoubleClick(target, Fl::event_x_root(), Fl::event_y_root());
            // Setting FLTK's click count lets widgets read the same double-click decision through
            // Fl::event_clicks.
            Fl::event_clicks(dbl ? 1 : 0);
            msg->message = dbl ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN;
        } else
            msg->message = WM_LBUTTONUP;
        msg->hwnd = target;
        WPARAM keys = event == FL_PUSH ? kMkLButton : 0;
        if (state & FL_SHIFT)
            keys |= kMkShift;
        if (state & FL_CTRL)
            keys |= kMkControl;
        msg->wParam = keys;
        int cx = x, cy = y;
        // The point is made relative to the target control. For example, a click at (60,40) on a
        // control whose rect starts at (50,30) sends (10,10); a click on the dialog itself keeps
        // dialog coordinates.
        if (target != dialog) {
            cx -= target->rect.left;
            cy -= target->rect.top;
        }
        msg->lParam = MakePoint(cx, cy);
        return true;
    }
    default: return false;
    }
}
