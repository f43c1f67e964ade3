/*
 * Shows a list-box model through Fl_Browser_ without copying its items. The browser's item
 * pointers are model indices plus one, and every item callback reads the model's list directly.
 * The model owns the selection, the top row and the count of visible rows. Clicks and keys go to
 * ListBoxClick, ListBoxKey and ListBoxChar, and scrolling writes the top row back. A press on a
 * file item followed by a long enough drag starts an outgoing file drag, and Ctrl+Insert or the
 * Copy key copies the selected file.
 */
#include "platform/fltk/FltkListBoxView.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include <FL/fl_draw.H>

#include "platform/fltk/FltkBackend.h"
#include "platform/fltk/FltkEventHook.h"
#include "platform/fltk/FltkSupport.h"
#include "platform/winapi/DialogUnits.h"
#include "platform/winapi/DriveMap.h"

namespace {
// Items are handed to Fl_Browser_ as index + 1, so that null means none.
void* ItemOf(int index) { return reinterpret_cast<void*>(static_cast<intptr_t>(index) + 1); }
// The inverse of ItemOf; a null item gives -1.
int IndexOf(void* item) { return static_cast<int>(reinterpret_cast<intptr_t>(item)) - 1; }
// The frame's thickness at top and at bottom, taken off the height before visible rows are
// counted.
constexpr int kBorderPixels = 2;
constexpr int kXF86CopyKey = 0x1008FF57;
}   // namespace

FltkListBoxView::FltkListBoxView(HWND model) : FltkControlView<Fl_Browser_>(model)
{
    box(FL_DOWN_BOX);
    color(FL_WHITE);
    selection_color(fl_rgb_color(0, 0, 128));
    has_scrollbar(VERTICAL);
    visible_focus(1);
    scrollbar.callback(ScrollTrampoline, this);
    // The row height is taken from the text metrics once and is at least 1, so the divisions by
    // RowHeight never divide by zero.
    rowHeight_ = std::max(1, TextLineHeight());
    textfont(FL_HELVETICA);
    textsize(static_cast<Fl_Fontsize>(DialogFontPixels()));
    UpdateVisibleRows();
    FollowModel();
}

int FltkListBoxView::Count() const
{
    return model() && model()->list ? static_cast<int>(model()->list->items.size()) : 0;
}

int FltkListBoxView::RowHeight() const { return rowHeight_; }

// Example: a list 100 pixels high with 16-pixel rows shows (100 - 4) / 16 = 6 rows; a list shorter
// than one row still reports 1.
void FltkListBoxView::UpdateVisibleRows()
{
    if (model() && model()->list)
        model()->list->visibleRows = std::max(1, (h() - 2 * kBorderPixels) / RowHeight());
}

void FltkListBoxView::resize(int x, int y, int w, int h)
{
    Fl_Browser_::resize(x, y, w, h);
    UpdateVisibleRows();
}

// The model may have been emptied and refilled: forget every cached item
// and scroll to the model's top.
void FltkListBoxView::FollowModel()
{
    if (!model() || !model()->list)
        return;
    // new_list drops the item pointers Fl_Browser_ remembers, which would otherwise name indices
    // of the old contents.
    new_list();
    const int count = Count();
    // The model's top is clamped into the item range. For example, top 12 with 5 items scrolls to
    // row 4, and an empty list scrolls to 0.
    int top = std::clamp(model()->list->top, 0, std::max(0, count - 1));
    SetVerticalPosition(*this, top * RowHeight());
}

void FltkListBoxView::Changed()
{
    FollowModel();
    redraw();
}

void FltkListBoxView::ScrollTrampoline(Fl_Widget*, void* self) { static_cast<FltkListBoxView*>(self)->OnScroll(); }

// Rounds the pixel position to the nearest row: with 16-pixel rows, 40 pixels gives (40 + 8) / 16
// = 3.
void FltkListBoxView::OnScroll()
{
    int pos = static_cast<int>(scrollbar.value());
    SetVerticalPosition(*this, pos);
    if (model() && model()->list)
        model()->list->top = std::max(0, (VerticalPosition(*this) + RowHeight() / 2) / RowHeight());
}

// Only file items have a path: the model's folder joined with the item's text, converted by the
// drive map. The result is false when there is no POSIX form.
bool FltkListBoxView::FilePath(int index, std::string* path) const
{
    if (index < 0 || index >= Count() || model()->list->items.KindAt(static_cast<size_t>(index)) != ListBoxItem::kFile)
        return false;
    auto posix = DriveMap::Current().ToPosix(model()->list->fileFolder +
                                             std::string(model()->list->items.Text(static_cast<size_t>(index))));
    if (!posix)
        return false;
    *path = *posix;
    return true;
}

// Ctrl+Insert, or the keyboard's Copy key.
bool FltkListBoxView::CopyKey() const
{
    const int key = Fl::event_key();
    return key == kXF86CopyKey ||
           (key == FL_Insert && (Fl::event_state() & FL_CTRL) && !(Fl::event_state() & FL_SHIFT));
}

void FltkListBoxView::draw()
{
    Fl_Browser_::draw();
    // The ring is drawn only when the selected row starts inside the box, and it is clipped to the
    // box.
    if (Fl::focus() == this && model() && model()->list) {
        // The old list drew the focus around the selected item.
        int cur = model()->list->cursel;
        int top = VerticalPosition(*this) / RowHeight();
        int bx, by, bw, bh;
        bbox(bx, by, bw, bh);
        if (cur >= top) {
            // Example: with 16-pixel rows, position 40 (top row 2, 8 pixels of it hidden) and
            // cursel 4, ry is by + 32 - 8.
            int ry = by + (cur - top) * RowHeight() - (VerticalPosition(*this) % RowHeight());
            if (ry < by + bh) {
                fl_push_clip(bx, by, bw, bh);
                DrawFocusRect(bx, ry, bw, RowHeight());
                fl_pop_clip();
            }
        }
    }
}

int FltkListBoxView::handle(int event)
{
    if (!model() || !model()->list)
        return 0;
    switch (event) {
    case FL_PUSH:
    case FL_DRAG:
    case FL_RELEASE: {
        if (draggingOut_ && event == FL_PUSH) {
            // The release of the last drag never came (the grab was broken).
            EndFileDrag();
            draggingOut_ = false;
        }
        // While dragging out, every mouse event belongs to the drag, and the list itself does not
        // react.
        if (draggingOut_) {
            if (event == FL_DRAG)
                MoveFileDrag(Fl::event_x_root(), Fl::event_y_root());
            else if (event == FL_RELEASE) {
                EndFileDrag();
                draggingOut_ = false;
            }
            return 1;
        }
        // A drag farther than kDragThresholdPixels on either axis from a press on a file starts
        // the file drag. The press is forgotten either way, so one press starts at most one drag.
        if (event == FL_DRAG && pressFile_ >= 0 &&
            (std::abs(Fl::event_x_root() - pressX_) > kDragThresholdPixels ||
             std::abs(Fl::event_y_root() - pressY_) > kDragThresholdPixels)) {
            std::string path;
            if (FilePath(pressFile_, &path))
                draggingOut_ = BeginFileDrag(path, Fl::event_x_root(), Fl::event_y_root());
            pressFile_ = -1;
            return 1;
        }
        // Any press or release ends a pending press; below, only a single click on a file arms it
        // again.
        if (event != FL_DRAG)
            pressFile_ = -1;
        // Events on the scrollbar, or events while it holds the mouse, go to Fl_Browser_ so that
        // it scrolls.
        if (scrollbar.visible() && (Fl::event_inside(&scrollbar) || Fl::pushed() == &scrollbar))
            return Fl_Browser_::handle(event);
        if (event == FL_PUSH && Fl::focus() != this)
            take_focus();
        // Other buttons, and every release, are consumed without selecting anything.
        if (Fl::event_button() != FL_LEFT_MOUSE || event == FL_RELEASE)
            return 1;
        int bx, by, bw, bh;
        bbox(bx, by, bw, bh);
        if (Fl::event_y() < by || Fl::event_y() >= by + bh)
            return 1;
        // Example: a click 20 pixels below the box top, at position 40 with 16-pixel rows, hits
        // row (20 + 40) / 16 = 3.
        int index = (Fl::event_y() - by + VerticalPosition(*this)) / RowHeight();
        if (index < 0 || index >= Count())
            return 1;
        if (event == FL_DRAG) {
            // Dragging moves the selection without a double-click, and never sends the row that is
            // already selected.
            if (index != model()->list->cursel)
                ListBoxClick(model(), index, false);
            return 1;
        }
        // A press and then a double-click, as the old system sent them (the
        // dispatch hook has set the count by the old system's rule).
        const bool doubleClick = Fl::event_clicks() > 0;
        ListBoxClick(model(), index, doubleClick);
        // Not after a double-click, which may have listed another folder.
        if (!doubleClick && IsWindow(model()) && model()->list && index < Count() &&
            model()->list->items.KindAt(static_cast<size_t>(index)) == ListBoxItem::kFile) {
            pressFile_ = index;
            pressX_ = Fl::event_x_root();
            pressY_ = Fl::event_y_root();
        }
        return 1;
    }
    case FL_KEYBOARD: {
        // Alt combinations are returned unhandled.
        if (Fl::event_state() & FL_ALT)
            return 0;
        if (CopyKey()) {
            std::string path;
            if (FilePath(model()->list->cursel, &path))
                CopyFileToClipboard(path);
            return 1;
        }
        // Navigation keys go through the same virtual-key table the dispatch hook uses, and the
        // model moves the selection.
        UINT vk = FltkEventHook::VirtualKey(Fl::event_key());
        switch (vk) {
        case VK_HOME:
        case VK_END:
        case VK_PRIOR:
        case VK_NEXT:
        case VK_LEFT:
        case VK_RIGHT:
        case VK_UP:
        case VK_DOWN: ListBoxKey(model(), vk); return 1;
        default: break;
        }
        const char* text = Fl::event_text();
        // A single typed character goes to the model through ListBoxChar; longer or empty text is
        // left unhandled.
        if (Fl::event_length() == 1 && text) {
            ListBoxChar(model(), text[0]);
            return 1;
        }
        return 0;
    }
    case FL_FOCUS:
        NoteFocused();
        redraw();
        return 1;
    case FL_UNFOCUS: redraw(); return 1;
    case FL_MOUSEWHEEL: return Fl_Browser_::handle(event);
    case FL_ENTER:
    case FL_LEAVE: return 1;
    default: return 0;
    }
}

// Fl_Browser_ walks the items through these calls, and each call reads Count again, so a list that
// has shrunk yields null past its end.
void* FltkListBoxView::item_first() const { return Count() > 0 ? ItemOf(0) : nullptr; }

void* FltkListBoxView::item_next(void* item) const
{
    int i = IndexOf(item) + 1;
    return i < Count() ? ItemOf(i) : nullptr;
}

void* FltkListBoxView::item_prev(void* item) const
{
    int i = IndexOf(item) - 1;
    return i >= 0 && i < Count() ? ItemOf(i) : nullptr;
}

void* FltkListBoxView::item_last() const { return Count() > 0 ? ItemOf(Count() - 1) : nullptr; }

int FltkListBoxView::item_height(void*) const { return RowHeight(); }
int FltkListBoxView::item_quick_height(void*) const { return RowHeight(); }
// Every row has the same height, so the full height, and with it the scrollbar's range, is Count
// times that height.
int FltkListBoxView::full_height() const { return Count() * RowHeight(); }
int FltkListBoxView::incr_height() const { return RowHeight(); }

int FltkListBoxView::item_width(void* item) const
{
    int i = IndexOf(item);
    if (i < 0 || i >= Count())
        return 0;
    return TextWidth(model()->list->items.Text(i), TextForm::kListRow) + 4;
}

int FltkListBoxView::item_selected(void* item) const
{
    return model() && model()->list && IndexOf(item) == model()->list->cursel ? 1 : 0;
}

void FltkListBoxView::item_select(void*, int) {}   // the model owns the selection

// The selected row draws white text, other rows draw black, and a disabled list draws grey. The
// text is centred vertically and clipped to the row.
void FltkListBoxView::item_draw(void* item, int x, int y, int w, int h) const
{
    int i = IndexOf(item);
    if (i < 0 || i >= Count())
        return;
    const bool selected = i == model()->list->cursel;
    fl_color(selected ? FL_WHITE : (model()->enabled ? FL_BLACK : fl_rgb_color(128, 128, 128)));
    std::string_view text = model()->list->items.Text(i);
    fl_push_clip(x, y, w, h);
    // Baseline: the centred line box plus the ascent. For example, a row height of 18 with a line
    // height of 14 puts the baseline at y + 2 + ascent.
    DrawTextLine(text, x + 2, y + (h - TextLineHeight()) / 2 + TextAscent(), TextForm::kListRow);
    fl_pop_clip();
}
