/*
 * Binds an FLTK text input to an edit-control model. The constructor copies the model's style and
 * text into the widget, edits go back into model()->text through the change callback, and Changed
 * pushes the model's text into the widget. handle compares caret and mark after each event and
 * sends a caret notice only when either moved.
 */
#include "platform/fltk/FltkEditView.h"

#include <algorithm>

#include "platform/fltk/FltkBackend.h"
#include "platform/winapi/DialogUnits.h"
#include "platform/winapi/WinEvent.h"

FltkEditView::FltkEditView(HWND model) : FltkControlView<FltkTextInput>(model)
{
    box(FL_DOWN_BOX);
    color(FL_WHITE);
    textfont(FL_HELVETICA);
    textsize(static_cast<Fl_Fontsize>(DialogFontPixels()));
    readonly((model->style & ES_READONLY) ? 1 : 0);
    // FL_WHEN_CHANGED runs the callback on every change, so the model's text never lags behind the
    // field.
    when(FL_WHEN_CHANGED);
    callback(EditedTrampoline, this);
    value(model->text.c_str());
}

void FltkEditView::Changed()
{
    // Comparing first leaves the widget untouched when the change came from the widget itself
    // through OnEdited.
    if (model() && model()->text != value())
        value(model()->text.c_str());
    redraw();
}

void FltkEditView::EditedTrampoline(Fl_Widget*, void* self) { static_cast<FltkEditView*>(self)->OnEdited(); }

void FltkEditView::OnEdited()
{
    if (!model())
        return;
    model()->text = value();
    NotifyWinEvent(EVENT_OBJECT_VALUECHANGE, model(), OBJID_CLIENT, CHILDID_SELF);
}

int FltkEditView::handle(int event)
{
    if (!model())
        return 0;
    if (event == FL_FOCUS)
        NoteFocused();
    const int handled = FltkTextInput::handle(event);
    // The model may have gone with the event.
    if (model() && (CursorOf(*this) != lastCursor_ || mark() != lastMark_)) {
        lastCursor_ = CursorOf(*this);
        lastMark_ = mark();
        NotifyWinEvent(EVENT_OBJECT_LOCATIONCHANGE, model(), OBJID_CARET, CHILDID_SELF);
    }
    return handled;
}

bool FltkEditView::Selection(size_t* anchor, size_t* caret)
{
    *anchor = static_cast<size_t>(std::max(0, mark()));
    *caret = static_cast<size_t>(std::max(0, CursorOf(*this)));
    return true;
}
