// A multi-line read-only edit control (ES_MULTILINE): the model's text in
// a sunken white field, drawn line by line through the text layer. Long
// lines run on under a horizontal scroll bar when the control scrolls
// horizontally, else they wrap at the right edge (then it scrolls by
// paragraphs). Line ends "\r\n" show as one line break. The mouse selects,
// Ctrl+A selects everything and Ctrl+C copies. An unseen caret goes a line
// for each line the keys scroll, and where the mouse selects, so that a
// screen reader reads line by line (its moves are noticed). Only the lines shown are laid
// out, so a text of many megabytes opens at once. Private to platform/fltk.
// UI thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <FL/Fl_Group.H>
#include <FL/Fl_Scrollbar.H>

#include "platform/fltk/FltkControlView.h"

class FltkTextView : public FltkControlView<Fl_Group> {
public:
    explicit FltkTextView(HWND model);
    ~FltkTextView() override;

    void Changed() override;
    int handle(int event) override;
    void draw() override;
    void resize(int x, int y, int w, int h) override;
    bool Selection(size_t* anchor, size_t* caret) override;

private:
    struct Row {
        size_t start, end;   // bytes of text_
    };

    void Load();
    void PlaceBars();
    void UpdateBars();
    int Lines() const { return static_cast<int>(lineStarts_.size()); }
    size_t LineEnd(int line) const;
    // The rows of a line: itself, or its wrapped pieces.
    std::vector<Row> RowsOf(int line) const;
    int VisibleRows() const;
    void ScrollTo(int top, int left);
    // The byte of text_ under the window point x, y.
    size_t OffsetAt(int x, int y) const;
    static void ScrollTrampoline(Fl_Widget* bar, void* self);
    // Puts the caret at byte at of text_ (the selection's anchor at anchor)
    // and notices the move.
    void MoveCaret(size_t anchor, size_t at);
    // The byte of the model's text that byte at of text_ stands for.
    size_t ModelOffset(size_t at) const;

    std::string text_;
    std::vector<size_t> lineStarts_;
    bool wrap_ = false;
    int top_ = 0;      // first line shown
    int left_ = 0;     // pixels scrolled to the left
    int widest_ = 0;   // the widest line drawn so far
    size_t selAnchor_ = 0, selEnd_ = 0;
    size_t caretAnchor_ = 0, caret_ = 0;   // bytes of text_
    int textX_ = 0, textY_ = 0, textW_ = 0, textH_ = 0;
    Fl_Scrollbar* vbar_ = nullptr;
    Fl_Scrollbar* hbar_ = nullptr;
};
