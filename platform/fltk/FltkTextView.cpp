/*
 * Shows a model's text read-only in a group that holds two scroll bars around a text area. Load
 * copies the text without carriage returns into text_ and records where each line starts. RowsOf
 * splits a line into rows on demand, and draw, OffsetAt and the keys all walk rows from top_, the
 * first line shown. Selection and caret are byte offsets into text_, and ModelOffset maps them
 * back to the model's bytes.
 */
#include "platform/fltk/FltkTextView.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include <FL/fl_draw.H>

#include "platform/fltk/FltkText.h"
#include "platform/winapi/WinEvent.h"

namespace {
// Pixels between each side of the text area and the text.
constexpr int kInsetPixels = 2;
// Lines scrolled per wheel step; sideways, this many line heights in pixels.
constexpr int kWheelLines = 3;

// A UTF-8 continuation byte, which never starts a character.
bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }
}   // namespace

FltkTextView::FltkTextView(HWND model) : FltkControlView<Fl_Group>(model)
{
    box(FL_DOWN_BOX);
    color(FL_WHITE);
    selection_color(fl_rgb_color(0, 0, 128));
    // A horizontal scroll bar (or automatic horizontal scrolling) means long
    // lines run on; without either they wrap at the right edge.
    wrap_ = !(model->style & (ES_AUTOHSCROLL | WS_HSCROLL));
    // The bars are children made before end(), so draw_children paints them and Fl_Group::handle
    // serves them; PlaceBars gives them their real size.
    vbar_ = new Fl_Scrollbar(0, 0, 1, 1);
    vbar_->type(FL_VERTICAL);
    vbar_->callback(ScrollTrampoline, this);
    hbar_ = new Fl_Scrollbar(0, 0, 1, 1);
    hbar_->type(FL_HORIZONTAL);
    hbar_->callback(ScrollTrampoline, this);
    end();
    if (wrap_)
        hbar_->hide();
    PlaceBars();
    Load();
}

FltkTextView::~FltkTextView() = default;

void FltkTextView::PlaceBars()
{
    const int bar = Fl::scrollbar_size();
    const int ix = x() + Fl::box_dx(box()), iy = y() + Fl::box_dy(box());
    const int iw = w() - Fl::box_dw(box()), ih = h() - Fl::box_dh(box());
    // The vertical bar is always there; it stops above the horizontal one when that is shown.
    const int barH = hbar_->visible() ? bar : 0;
    vbar_->resize(ix + iw - bar, iy, bar, ih - barH);
    if (hbar_->visible())
        hbar_->resize(ix, iy + ih - bar, iw - bar, bar);
    textX_ = ix, textY_ = iy, textW_ = std::max(0, iw - bar), textH_ = std::max(0, ih - barH);
}

void FltkTextView::resize(int x, int y, int w, int h)
{
    // Fl_Widget's resize moves only this widget, and PlaceBars then sets the bars itself instead
    // of Fl_Group's proportional resizing.
    Fl_Widget::resize(x, y, w, h);
    PlaceBars();
    UpdateBars();
}

void FltkTextView::Load()
{
    // Only a new text reaches here (WM_SETTEXT); it may run to many
    // megabytes: one pass, no per-byte growth.
    text_.clear();
    lineStarts_.assign(1, 0);
    top_ = left_ = widest_ = 0;
    selAnchor_ = selEnd_ = 0;
    caretAnchor_ = caret_ = 0;
    if (model()) {
        const std::string& shown = model()->text;
        // Sized once; remove_copy then writes the bytes without '\r', and the string is cut back
        // to where it stopped: "a\r\nb" becomes "a\nb".
        text_.resize(shown.size());
        text_.resize(
            static_cast<size_t>(std::remove_copy(shown.begin(), shown.end(), text_.begin(), '\r') - text_.begin()));
        // A line starts after each '\n': "a\nb" gives {0, 2}, and a final '\n' adds an empty last
        // line.
        for (const char* p = text_.data();
             (p = static_cast<const char*>(std::memchr(p, '\n', text_.data() + text_.size() - p))) != nullptr;)
            lineStarts_.push_back(static_cast<size_t>(++p - text_.data()));
    }
    UpdateBars();
}

void FltkTextView::Changed()
{
    Load();
    redraw();
}

size_t FltkTextView::LineEnd(int line) const
{
    if (line + 1 < Lines())
        return lineStarts_[static_cast<size_t>(line) + 1] - 1;   // before its '\n'
    return text_.size();
}

std::vector<FltkTextView::Row> FltkTextView::RowsOf(int line) const
{
    size_t start = lineStarts_[static_cast<size_t>(line)];
    const size_t end = LineEnd(line);
    std::vector<Row> rows;
    const int room = textW_ - 2 * kInsetPixels;
    // Each pass cuts one row off the line's head until the rest fits.
    while (wrap_ && start < end && TextWidth(std::string_view(text_).substr(start, end - start)) > room) {
        // The longest head that fits, by whole characters, cut at its last
        // blank when it has one.
        std::vector<size_t> ends;
        // The end of each whole character after start, so a cut never splits a UTF-8 sequence.
        for (size_t i = start + 1; i <= end; ++i)
            if (i == end || !IsContinuation(text_[i]))
                ends.push_back(i);
        // Binary search for lo, the number of those ends that give a head no wider than room.
        size_t lo = 0, hi = ends.size();
        while (lo < hi) {
            const size_t mid = (lo + hi + 1) / 2;
            if (TextWidth(std::string_view(text_).substr(start, ends[mid - 1] - start)) <= room)
                lo = mid;
            else
                hi = mid - 1;
        }
        // With lo 0 the row still takes one character, so start always moves on.
        size_t cut = ends[lo == 0 ? 0 : lo - 1];
        const size_t blank = text_.rfind(' ', cut);
        // A blank after the row's start moves the cut just past it: for "hello world" with room
        // for "hello wo", cut 8 becomes 6, giving rows "hello " and "world".
        if (blank != std::string::npos && blank > start && cut < end)
            cut = blank + 1;
        rows.push_back(Row{start, cut});
        start = cut;
    }
    rows.push_back(Row{start, end});
    return rows;
}

int FltkTextView::VisibleRows() const { return std::max(1, textH_ / std::max(1, TextLineHeight())); }

void FltkTextView::UpdateBars()
{
    // The vertical range counts lines, not wrapped rows, so with wrap a step moves a paragraph;
    // the horizontal one is in pixels, the widest line drawn plus its insets.
    vbar_->value(top_, VisibleRows(), 0, Lines());
    if (!wrap_)
        hbar_->value(left_, textW_, 0, std::max(textW_, widest_ + 2 * kInsetPixels));
}

void FltkTextView::ScrollTo(int top, int left)
{
    // min before max: with fewer lines than fit, the limit is negative and top becomes 0.
    top = std::max(0, std::min(top, Lines() - VisibleRows()));
    left = wrap_ ? 0 : std::max(0, std::min(left, widest_ + 2 * kInsetPixels - textW_));
    if (top == top_ && left == left_)
        return;
    top_ = top, left_ = left;
    UpdateBars();
    redraw();
}

void FltkTextView::MoveCaret(size_t anchor, size_t at)
{
    if (anchor == caretAnchor_ && at == caret_)
        return;
    caretAnchor_ = anchor, caret_ = at;
    if (model())
        NotifyWinEvent(EVENT_OBJECT_LOCATIONCHANGE, model(), OBJID_CARET, CHILDID_SELF);
}

size_t FltkTextView::ModelOffset(size_t at) const
{
    if (!model())
        return at;
    // text_ is the model's text without its carriage returns.
    const std::string& bytes = model()->text;
    size_t kept = 0, i = 0;
    // Passes model bytes until at of them other than '\r' are counted: in "a\r\nb", at 2 (the 'b')
    // gives 3, and at 1 (the '\n') gives 1, the '\r', so a line end lands before "\r\n".
    for (; i < bytes.size() && kept < at; ++i)
        if (bytes[i] != '\r')
            ++kept;
    return i;
}

bool FltkTextView::Selection(size_t* anchor, size_t* caret)
{
    *anchor = ModelOffset(caretAnchor_);
    *caret = ModelOffset(caret_);
    return true;
}

void FltkTextView::ScrollTrampoline(Fl_Widget* bar, void* self)
{
    auto* view = static_cast<FltkTextView*>(self);
    if (bar == view->vbar_)
        view->ScrollTo(static_cast<int>(view->vbar_->value()), view->left_);
    else
        view->ScrollTo(view->top_, static_cast<int>(view->hbar_->value()));
}

void FltkTextView::draw()
{
    // The frame is repainted only on full damage; the text area is always filled anew, as
    // scrolling moves its content.
    if (damage() & FL_DAMAGE_ALL)
        draw_box();
    fl_push_clip(textX_, textY_, textW_, textH_);
    fl_color(color());
    fl_rectf(textX_, textY_, textW_, textH_);
    const int lineH = TextLineHeight();
    const size_t a = std::min(selAnchor_, selEnd_), b = std::max(selAnchor_, selEnd_);
    const Fl_Color ink = active_r() ? FL_BLACK : fl_inactive(FL_BLACK);
    int y = textY_;
    // Stops once a row starts below the area, so only the lines in view are laid out.
    for (int line = top_; line < Lines() && y < textY_ + textH_; ++line) {
        for (const Row& row : RowsOf(line)) {
            if (y >= textY_ + textH_)
                break;
            FltkTextLayout layout(std::string_view(text_).substr(row.start, row.end - row.start));
            // widest_ only grows, and only with lines drawn, so the horizontal range widens as
            // wider lines come into view.
            if (!wrap_)
                widest_ = std::max(widest_, layout.Width());
            const int left = textX_ + kInsetPixels - left_, baseline = y + TextAscent();
            fl_color(ink);
            layout.Draw(left, baseline);
            // The selected part is drawn again relative to the row: a selection of bytes 3-10 over
            // a row of bytes 5-20 redraws bytes 0-5 of the row.
            if (a < b && a < row.end && b > row.start)
                layout.DrawSelected(left, baseline, y, lineH, std::max(a, row.start) - row.start,
                                    std::min(b, row.end) - row.start, ink, selection_color());
            y += lineH;
        }
    }
    fl_pop_clip();
    // The lines drawn may have been wider than any before.
    UpdateBars();
    draw_children();
}

size_t FltkTextView::OffsetAt(int x, int y) const
{
    if (Lines() == 0)
        return 0;
    // A point above the area counts as the top row.
    int rowIndex = std::max(0, (y - textY_) / std::max(1, TextLineHeight()));
    Row found{lineStarts_[static_cast<size_t>(top_)], LineEnd(top_)};
    // When y lies below the last row of the text, found stays that last row.
    for (int line = top_; line < Lines(); ++line) {
        bool done = false;
        for (const Row& row : RowsOf(line)) {
            found = row;
            if (rowIndex-- == 0) {
                done = true;
                break;
            }
        }
        if (done)
            break;
    }
    const std::string_view text = std::string_view(text_).substr(found.start, found.end - found.start);
    return found.start + FltkTextLayout(text).IndexAtX(x - (textX_ + kInsetPixels - left_));
}

int FltkTextView::handle(int event)
{
    if (!model())
        return 0;
    switch (event) {
    case FL_PUSH:
    case FL_DRAG:
    case FL_RELEASE: {
        // A press in a visible bar, or any event while a bar holds the mouse, goes to the bar.
        for (Fl_Scrollbar* bar : {vbar_, hbar_})
            if (bar->visible() && (Fl::pushed() == bar || (event == FL_PUSH && Fl::event_inside(bar))))
                return Fl_Group::handle(event);
        // Other buttons are taken but do nothing.
        if (Fl::event_button() != FL_LEFT_MOUSE)
            return 1;
        if (event == FL_PUSH) {
            if (Fl::focus() != this)
                take_focus();
            const size_t at = OffsetAt(Fl::event_x(), Fl::event_y());
            // A double click selects the line holding at, without its '\n'; that line is the one
            // before the first line start past at.
            if (Fl::event_clicks() > 0) {
                // The whole line.
                auto line = std::upper_bound(lineStarts_.begin(), lineStarts_.end(), at) - 1;
                selAnchor_ = *line;
                selEnd_ = LineEnd(static_cast<int>(line - lineStarts_.begin()));
            } else {
                selEnd_ = at;
                if (!Fl::event_state(FL_SHIFT))
                    selAnchor_ = at;
            }
        } else if (event == FL_DRAG) {
            // Dragging outside the area scrolls a line per event, and y is held inside the area so
            // the end lands on a row shown.
            if (Fl::event_y() < textY_)
                ScrollTo(top_ - 1, left_);
            else if (Fl::event_y() >= textY_ + textH_)
                ScrollTo(top_ + 1, left_);
            selEnd_ = OffsetAt(Fl::event_x(), std::max(textY_, std::min(Fl::event_y(), textY_ + textH_ - 1)));
        } else if (selAnchor_ != selEnd_) {
            const size_t a = std::min(selAnchor_, selEnd_), b = std::max(selAnchor_, selEnd_);
            // Release puts the selection in FLTK's selection buffer (0); Ctrl+C below uses the
            // clipboard (1).
            Fl::copy(text_.data() + a, static_cast<int>(b - a), 0);
        }
        MoveCaret(selAnchor_, selEnd_);
        redraw();
        return 1;
    }
    case FL_MOUSEWHEEL:
        ScrollTo(top_ + kWheelLines * Fl::event_dy(), left_ + kWheelLines * TextLineHeight() * Fl::event_dx());
        return 1;
    case FL_KEYBOARD: {
        const int key = Fl::event_key();
        if (Fl::event_state(FL_CTRL) && (key == 'a' || key == 'c')) {
            if (key == 'a') {
                selAnchor_ = 0, selEnd_ = text_.size();
                redraw();
            } else if (selAnchor_ != selEnd_) {
                const size_t a = std::min(selAnchor_, selEnd_), b = std::max(selAnchor_, selEnd_);
                Fl::copy(text_.data() + a, static_cast<int>(b - a), 1);
            }
            return 1;
        }
        if (Fl::event_state(FL_ALT))
            return 0;
        // A page keeps one row of the last page in sight.
        const int page = std::max(1, VisibleRows() - 1), step = TextLineHeight();
        // The unseen caret goes by the lines the keys scroll by, to the
        // last line even where the view can scroll no further.
        const int caretLine = static_cast<int>(std::upper_bound(lineStarts_.begin(), lineStarts_.end(), caret_) -
                                               lineStarts_.begin()) -
                              1;
        int toLine = caretLine;
        switch (key) {
        case FL_Up: ScrollTo(top_ - 1, left_), toLine = caretLine - 1; break;
        case FL_Down: ScrollTo(top_ + 1, left_), toLine = caretLine + 1; break;
        case FL_Page_Up: ScrollTo(top_ - page, left_), toLine = caretLine - page; break;
        case FL_Page_Down: ScrollTo(top_ + page, left_), toLine = caretLine + page; break;
        // Sideways keys only scroll; the caret stays.
        case FL_Left: ScrollTo(top_, left_ - step); return 1;
        case FL_Right: ScrollTo(top_, left_ + step); return 1;
        case FL_Home:
            ScrollTo(Fl::event_state(FL_CTRL) ? 0 : top_, 0);
            if (Fl::event_state(FL_CTRL))
                toLine = 0;
            break;
        case FL_End:
            // ScrollTo clamps Lines() to the last page; plain End changes only the caret, which
            // goes to its line's start.
            ScrollTo(Fl::event_state(FL_CTRL) ? Lines() : top_, left_);
            if (Fl::event_state(FL_CTRL))
                toLine = Lines() - 1;
            break;
        default: return 0;
        }
        // The caret, with no selection, goes to the clamped line's start.
        toLine = std::max(0, std::min(toLine, Lines() - 1));
        const size_t at = lineStarts_[static_cast<size_t>(toLine)];
        MoveCaret(at, at);
        return 1;
    }
    case FL_FOCUS: NoteFocused(); return 1;
    case FL_UNFOCUS: return 1;
    default: return Fl_Group::handle(event);
    }
}
