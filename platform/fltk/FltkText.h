// The text layer: every text the views draw is laid out, measured and drawn
// here, in the dialog font. Text is bytes: UTF-8 where it is valid, any other
// byte read as Windows-1252, as old sample CDs wrote their names; positions
// in and out are byte offsets into those bytes. A text is one left-to-right
// paragraph; right-to-left runs inside it stand in visual order, and letters
// no face of the dialog font has come from another font on the system.
//
// On FLTK 1.3 Pango lays the text out and draws it through cairo on FLTK's
// current drawable, inside FLTK's clip region; on FLTK 1.4 FLTK's own
// drawing does both. Private to platform/fltk. UI thread only.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <FL/Fl_Hold_Browser.H>
#include <FL/Fl_Input.H>

// The shown form of bytes: UTF-8 with every byte that is not part of valid
// UTF-8 read as Windows-1252.
std::string ShownText(std::string_view bytes);

// Height of a line of the dialog font, and its ascent (baseline below top).
int TextLineHeight();
int TextAscent();
// Width of text on one line in the dialog font, in pixels.
int TextWidth(std::string_view text);

// One line of text laid out in the dialog font. Measures and draws the same
// layout, so a cursor or a selection stands where its letters are drawn.
class FltkTextLayout {
public:
    explicit FltkTextLayout(std::string_view bytes);
    ~FltkTextLayout();
    FltkTextLayout(const FltkTextLayout&) = delete;
    FltkTextLayout& operator=(const FltkTextLayout&) = delete;

    // From now on the line is no wider than width: when it does not fit, its
    // start gives way to an ellipsis, so its end stays readable.
    void EllipsizeStart(int width);

    int Width() const;
    // x of the cursor before the character at byte offset index (the end
    // for index >= the size), from the line's left edge.
    int CursorX(size_t index) const;
    // The offset of the character boundary nearest to x.
    size_t IndexAtX(int x) const;
    // The x ranges [left, right) the bytes [from, to) cover, left to right;
    // a right-to-left run inside makes more than one.
    std::vector<std::pair<int, int>> Ranges(size_t from, size_t to) const;
    // Letters drawn as a box for want of a font that has them.
    int UnknownGlyphs() const;

    // Draws the line in FLTK's current colour, its left edge at x and its
    // baseline at y, clipped by FLTK's clip region.
    void Draw(int x, int baselineY) const;
    // Draws the bytes [from, to) again over a selection box from top, height
    // high, in the colour that contrasts with it (they may stand in pieces).
    void DrawSelected(int x, int baselineY, int top, int height, size_t from, size_t to, Fl_Color ink,
                      Fl_Color selection) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Draws one line of text; see FltkTextLayout::Draw.
void DrawTextLine(std::string_view text, int x, int baselineY);

// Lines split at line feeds: the widest one's width and their height.
void MeasureTextLines(std::string_view text, int* width, int* height);
// Draws them from the top left corner x, top, each through the layer.
void DrawTextLines(std::string_view text, int x, int top);

// The text of a box, as it is (no "&" or "@" processing), top left.
class FltkTextBox : public Fl_Widget {
public:
    FltkTextBox(int x, int y, int w, int h, std::string text);
    void draw() override;

private:
    std::string text_;
};

// A single-line input field whose text goes through this layer: drawing,
// the cursor, the selection and where a click lands. Editing is FLTK's.
class FltkTextInput : public Fl_Input {
public:
    FltkTextInput(int x, int y, int w, int h, const char* label = nullptr);
    void draw() override;
    int handle(int event) override;

private:
    // The text's left edge relative to the field's text area.
    int TextLeft() const;
    size_t IndexAtEvent() const;
    void SelectWordAt(size_t index);

    int scroll_ = 0;
};

// A browser of plain lines (no formatting codes) drawn through this layer.
class FltkTextBrowser : public Fl_Hold_Browser {
public:
    FltkTextBrowser(int x, int y, int w, int h);

protected:
    int item_height(void* item) const override;
    int item_width(void* item) const override;
    void item_draw(void* item, int x, int y, int w, int h) const override;
};
