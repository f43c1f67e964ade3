// A single-line edit control: a sunken white field showing the model's
// text. Typing (unless ES_READONLY) writes the text back into the model, so
// WM_GETTEXT sees what the user typed; the typing and the moves of the
// caret are noticed (EVENT_OBJECT_VALUECHANGE, the caret's LOCATIONCHANGE). Private to platform/fltk. UI thread.
#pragma once

#include "platform/fltk/FltkControlView.h"
#include "platform/fltk/FltkText.h"

class FltkEditView : public FltkControlView<FltkTextInput> {
public:
    explicit FltkEditView(HWND model);

    void Changed() override;
    int handle(int event) override;
    bool Selection(size_t* anchor, size_t* caret) override;

private:
    static void EditedTrampoline(Fl_Widget* widget, void* self);
    void OnEdited();

    int lastCursor_ = 0, lastMark_ = 0;   // as the caret notice last told
};
