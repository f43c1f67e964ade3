/*
 * Builds and runs a modal message box sized from its wrapped text, with a drawn warning icon, the
 * text and a hand-drawn OK button in a double-buffered window, mirrored in an FltkBoxModel. Every
 * way of ending it (OK released inside, Enter, Escape, a Space released after its press, the close
 * box, or the OK callback) sets one local flag, done, which RunOwnedModal polls through the host's
 * loop. Run returns IDOK whichever way the box ends.
 */
#include "platform/fltk/FltkMessageBox.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Widget.H>
#include <FL/fl_draw.H>

#include "platform/fltk/FltkBoxModel.h"
#include "platform/fltk/FltkDialogWindow.h"
#include "platform/fltk/FltkSupport.h"
#include "platform/winapi/DialogUnits.h"

namespace {

constexpr int kMarginPixels = 11;
constexpr int kIconPixels = 32;
constexpr int kButtonWidthPixels = 75;
constexpr int kButtonHeightPixels = 23;

// The yellow warning triangle with its "!".
class ExclamationIcon : public Fl_Widget {
public:
    ExclamationIcon(int x, int y) : Fl_Widget(x, y, kIconPixels, kIconPixels) {}
    void draw() override
    {
        // cx is the centre; top and bottom leave one pixel above and two below so the outline
        // fits. At 32 pixels the apex is at x+16, y+1 and the base runs along y+30.
        const int cx = x() + w() / 2, top = y() + 1, bottom = y() + h() - 2;
        fl_color(fl_rgb_color(255, 255, 0));
        fl_polygon(cx, top, x() + w() - 1, bottom, x(), bottom);
        fl_color(FL_BLACK);
        fl_loop(cx, top, x() + w() - 1, bottom, x(), bottom);
        // The bar runs from 10 to 22 pixels down and the dot from 24 to 27, both 3 wide around cx,
        // fitted to the 32-pixel icon.
        fl_rectf(cx - 1, y() + 10, 3, 12);
        fl_rectf(cx - 1, y() + 24, 3, 3);
    }
};

class OkButton : public Fl_Widget {
public:
    OkButton(int x, int y, bool* done) : Fl_Widget(x, y, kButtonWidthPixels, kButtonHeightPixels), done_(done) {}
    void draw() override
    {
        // It is always drawn as the default button, with its focus rectangle.
        DrawButtonFace(x(), y(), w(), h(), pushed_, true);
        MnemonicText t = ParseMnemonic("OK");
        // While pushed, the caption moves one pixel right and down.
        const int s = pushed_ ? 1 : 0;
        fl_color(FL_BLACK);
        DrawMnemonicLine(t, x() + (w() - TextWidth(t.shown)) / 2 + s,
                         y() + (h() - TextLineHeight()) / 2 + TextAscent() + s);
        DrawFocusRect(x() + 4, y() + 4, w() - 8, h() - 8);
    }
    int handle(int event) override
    {
        switch (event) {
        case FL_PUSH:
            // tracking_ marks a press that began here, so drags and releases count only for it.
            tracking_ = pushed_ = true;
            redraw();
            return 1;
        case FL_DRAG:
            // While the mouse is held, pushed_ follows whether the pointer is inside, redrawing
            // only on a change.
            if (tracking_ && pushed_ != (Fl::event_inside(this) != 0)) {
                pushed_ = !pushed_;
                redraw();
            }
            return 1;
        case FL_RELEASE:
            // Only a release inside, after a press here, ends the box; a release outside just
            // restores the face.
            if (tracking_ && Fl::event_inside(this))
                *done_ = true;
            tracking_ = pushed_ = false;
            redraw();
            return 1;
        case FL_FOCUS:
        // Accepting focus events lets the button hold the keyboard focus.
        case FL_UNFOCUS: return 1;
        default: return 0;
        }
    }

private:
    bool* done_;
    bool tracking_ = false;
    bool pushed_ = false;
};

class BoxWindow : public Fl_Double_Window {
public:
    BoxWindow(int w, int h, bool* done) : Fl_Double_Window(w, h), done_(done) {}
    int handle(int event) override
    {
        if (event == FL_KEYBOARD || event == FL_SHORTCUT) {
            const int k = Fl::event_key();
            if (k == FL_Enter || k == FL_KP_Enter || k == FL_Escape) {
                *done_ = true;
                return 1;
            }
            if (k == ' ') {
                // Space only arms here; the box ends on its release below.
                spaceHeld_ = true;
                return 1;
            }
            // Other keys stop here when they come as FL_KEYBOARD; as FL_SHORTCUT they are left
            // unhandled.
            return event == FL_KEYBOARD ? 1 : 0;
        }
        // Space works like the button's own key: it clicks on release.
        if (event == FL_KEYUP && Fl::event_key() == ' ' && spaceHeld_) {
            *done_ = true;
            return 1;
        }
        return Fl_Double_Window::handle(event);
    }

private:
    bool* done_;
    bool spaceHeld_ = false;
};

// Used by the close box and the OK button's callback alike.
void CloseTrampoline(Fl_Widget*, void* done) { *static_cast<bool*>(done) = true; }

}   // namespace

int FltkMessageBox::Run(HWND owner, const std::string& caption, const std::string& text, DisplayHost& host)
{
    // 11 + 32 + 11 = 54 pixels from the left.
    const int textX = kMarginPixels + kIconPixels + kMarginPixels;
    // As wide as five eighths of the screen at most; longer lines wrap.
    const int maxTextW = std::max(200, Fl::w() * 5 / 8 - textX - kMarginPixels);
    // On a screen 1280 pixels wide, maxTextW is 800 - 54 - 11 = 735.
    const BoxLines shown(text, maxTextW);
    int textW = shown.Width(), textH = shown.Height();
    // Capped to leave four margins, the button and 40 pixels on screen, but never below one line:
    // 768 high gives 768 - 44 - 23 - 40 = 661.
    textH = std::min(textH, std::max(TextLineHeight(), Fl::h() - 4 * kMarginPixels - kButtonHeightPixels - 40));
    const int bodyH = std::max(kIconPixels, textH);
    // Never narrower than the button with its margins, 97 pixels.
    const int width = std::max(textX + textW + kMarginPixels, kButtonWidthPixels + 2 * kMarginPixels);
    const int height = kMarginPixels + bodyH + kMarginPixels + kButtonHeightPixels + kMarginPixels;

    bool done = false;
    BoxWindow win(width, height, &done);
    win.copy_label(caption.c_str());
    win.color(FaceColor());
    win.callback(CloseTrampoline, &done);
    // Widgets made before end() join win, which deletes them when Run returns.
    new ExclamationIcon(kMarginPixels, kMarginPixels);
    new FltkTextBox(textX, kMarginPixels + (bodyH - textH) / 2, textW, textH, shown);
    OkButton* ok = new OkButton((width - kButtonWidthPixels) / 2, height - kMarginPixels - kButtonHeightPixels, &done);
    // A press that does not come through the mouse (a screen reader's).
    ok->callback(CloseTrampoline, &done);
    win.end();
    // Equal minimum and maximum keep the box from being resized.
    win.size_range(width, height, width, height);

    CentreOverOwner(&win, owner);
    FltkBoxModel model(&win, "messagebox", owner);
    // Its text as the program gave it: a reader drops the carriage returns.
    model.AddLabel(textX, kMarginPixels + (bodyH - textH) / 2, textW, textH, text, SS_NOPREFIX);
    model.Add(ok, "button", BS_DEFPUSHBUTTON, "OK");
    // The keyboard starts on OK; model.Shown runs once focus is given.
    RunOwnedModal(&win, owner, ok, host, [&] { return done; }, [&] { model.Shown(); });
    return IDOK;
}
