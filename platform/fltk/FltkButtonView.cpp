/*
 * Draws a button's window model in FLTK and turns the mouse and Space into the model's tracking
 * calls. draw reads the model's style, state, text and enabled flag on every paint. handle starts
 * tracking on a left press or a Space press, updates it while dragging, and ends it through
 * Release.
 */
#include "platform/fltk/FltkButtonView.h"

#include <FL/fl_draw.H>

#include "platform/fltk/FltkSupport.h"
#include "platform/winapi/Bitmap.h"

FltkButtonView::FltkButtonView(HWND model) : FltkControlView<Fl_Widget>(model)
{
    // Our own focus rectangle, and no FLTK label or shortcut processing.
    visible_focus(1);
    box(FL_NO_BOX);
}

// Only the type bits are compared, so other style flags don't hide BS_OWNERDRAW.
bool FltkButtonView::OwnerDrawn() const { return model() && (model()->style & BS_TYPEMASK) == BS_OWNERDRAW; }

void FltkButtonView::draw()
{
    HWND m = model();
    if (!m)
        return;
    if (OwnerDrawn()) {
        // A buttonState of 1 is pushed; a bitmap button without a down image keeps its up image
        // while pushed.
        const Bitmap* image = m->buttonState == 1 && m->imageDown ? m->imageDown : m->imageUp;
        fl_push_clip(x(), y(), w(), h());
        fl_color(FaceColor());
        fl_rectf(x(), y(), w(), h());
        if (image)
            DrawBitmap(*image, x(), y());
        fl_pop_clip();
        return;
    }
    const bool pushed = m->buttonState == 1;
    const bool focused = Fl::focus() == this;
    // A focused button is given the default-button look too.
    DrawButtonFace(x(), y(), w(), h(), pushed, focused || (m->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON);
    MnemonicText text = ParseMnemonic(m->text);
    const int shift = pushed ? 1 : 0;
    // The text is centred, and shifted one pixel right and down while pushed: width 80 and text 40
    // wide give x + 20, or x + 21 when pushed.
    const int tx = x() + (w() - TextWidth(text.shown)) / 2 + shift;
    const int ty = y() + (h() - TextLineHeight()) / 2 + TextAscent() + shift;
    fl_push_clip(x() + 2, y() + 2, w() - 4, h() - 4);
    if (m->enabled) {
        fl_color(FL_BLACK);
        DrawMnemonicLine(text, tx, ty);
    } else {
        // Disabled text is embossed: a white copy one pixel down and right, gray on top.
        fl_color(FL_WHITE);
        DrawMnemonicLine(text, tx + 1, ty + 1);
        fl_color(fl_rgb_color(128, 128, 128));
        DrawMnemonicLine(text, tx, ty);
    }
    fl_pop_clip();
    if (focused)
        DrawFocusRect(x() + 4, y() + 4, w() - 8, h() - 8);
}

void FltkButtonView::Release(bool click)
{
    tracking_ = false;
    spaceHeld_ = false;
    // The parent's handler may destroy this button: nothing of ours after it.
    ButtonTrackEnd(model(), click);
}

int FltkButtonView::handle(int event)
{
    if (!model())
        return 0;
    switch (event) {
    case FL_PUSH:
        // Other mouse buttons are swallowed without tracking.
        if (Fl::event_button() != FL_LEFT_MOUSE)
            return 1;
        if (Fl::focus() != this)
            take_focus();
        tracking_ = true;
        ButtonTrack(model(), true);
        return 1;
    case FL_DRAG:
        // Dragging off the button unpushes it, and dragging back on pushes it again.
        if (tracking_)
            ButtonTrack(model(), Fl::event_inside(this) != 0);
        return 1;
    case FL_RELEASE:
        if (tracking_ && Fl::event_button() == FL_LEFT_MOUSE)
            Release(Fl::event_inside(this) != 0);
        return 1;
    case FL_KEYBOARD:
        // Space is the button's own key; Tab, Enter and Esc are the dialog's.
        if (Fl::event_key() == ' ' && !(Fl::event_state() & FL_ALT)) {
            // Key auto-repeat sends further FL_KEYBOARD events; spaceHeld_ lets only the first one
            // push.
            if (!spaceHeld_) {
                spaceHeld_ = true;
                ButtonTrack(model(), true);
            }
            return 1;
        }
        return 0;
    case FL_KEYUP:
        if (Fl::event_key() == ' ' && spaceHeld_) {
            Release(true);
            return 1;
        }
        return 0;
    case FL_FOCUS:
        NoteFocused();
        redraw();
        return 1;
    case FL_UNFOCUS:
        // Losing focus with Space held unpushes without a click, so the later key release does
        // nothing.
        if (spaceHeld_) {
            spaceHeld_ = false;
            ButtonTrack(model(), false);
        }
        redraw();
        return 1;
    case FL_ENTER:
    case FL_LEAVE: return 1;
    default: return 0;
    }
}
