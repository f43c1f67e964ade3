#include "platform/fltk/FltkTextView.h"

#include <algorithm>

#include "platform/winapi/DialogUnits.h"

FltkTextView::FltkTextView(HWND model)
    : FltkControlView<Fl_Text_Display>(model), buffer_(std::make_unique<Fl_Text_Buffer>())
{
    box(FL_DOWN_BOX);
    color(FL_WHITE);
    textfont(FL_HELVETICA);
    textsize(static_cast<Fl_Fontsize>(DialogFontPixels()));
    buffer(buffer_.get());
    // A horizontal scroll bar (or automatic horizontal scrolling) means long
    // lines run on; without either they wrap at the right edge.
    if (!(model->style & (ES_AUTOHSCROLL | WS_HSCROLL)))
        wrap_mode(WRAP_AT_BOUNDS, 0);
    Load();
}

FltkTextView::~FltkTextView() { buffer(nullptr); }

void FltkTextView::Load()
{
    // Only a new text reaches here (WM_SETTEXT); no copy of it is kept, as
    // it may run to many megabytes. One pass, no per-byte growth.
    if (!model())
        return;
    const std::string& shown = model()->text;
    std::string text(shown.size(), '\0');
    text.resize(static_cast<size_t>(std::remove_copy(shown.begin(), shown.end(), text.begin(), '\r') - text.begin()));
    buffer_->text(text.c_str());
}

void FltkTextView::Changed()
{
    Load();
    redraw();
}

int FltkTextView::handle(int event)
{
    if (!model())
        return 0;
    if (event == FL_FOCUS) {
        NoteFocused();
        Fl_Text_Display::handle(event);
        return 1;
    }
    return Fl_Text_Display::handle(event);
}
