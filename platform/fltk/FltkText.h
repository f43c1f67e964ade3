// The text layer: every text the views draw is laid out, measured and drawn
// here, in the dialog font. Text is bytes: UTF-8 where it is valid, any other
// byte read as Windows-1252, as old sample CDs wrote their names; positions
// in and out are byte offsets into those bytes. A text is one left-to-right
// paragraph; right-to-left runs inside it stand in visual order, and letters
// no face of the dialog font has come from another font on the system.
//
// Names are the user's, not the program's: a name in a line is isolated (a
// left-to-right isolate around it), so that what it holds, a right-to-left
// word or a direction control (U+202A-U+202E, U+2066-U+2069), orders only
// the name itself and never the rest of the line, and its control
// characters (line feed, carriage return, tab...) stand as their visible
// symbols (U+2400-U+2421), never as a break. Only what is drawn changes:
// the bytes, and the offsets in and out, stay the model's.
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

// What a line of text is, for what stands in it as a name.
enum class TextForm {
    // The program's own words. A direction control in them can only have
    // come from a name the layer could not tell apart: it is not applied.
    kPlain,
    // One name, or a path of names: each part between "\" or "/" is a
    // name (an edit field, the sample's name, the path line).
    kPath,
    // A list's row: a name, or one inside the list's "[" and "]".
    kListRow,
};

// Byte ranges [first, second) of a text that are paths (see kPath); the
// rest is the program's own (see kPlain).
using PathSpans = std::vector<std::pair<size_t, size_t>>;

// The shown form of bytes: UTF-8 with every byte that is not part of valid
// UTF-8 read as Windows-1252, names isolated as the form says.
std::string ShownText(std::string_view bytes, TextForm form = TextForm::kPlain);

// Height of a line of the dialog font, and its ascent (baseline below top).
int TextLineHeight();
int TextAscent();
// Width of text on one line in the dialog font, in pixels.
int TextWidth(std::string_view text, TextForm form = TextForm::kPlain);

// One line of text laid out in the dialog font. Measures and draws the same
// layout, so a cursor or a selection stands where its letters are drawn.
class FltkTextLayout {
public:
    explicit FltkTextLayout(std::string_view bytes, TextForm form = TextForm::kPlain);
    FltkTextLayout(std::string_view bytes, const PathSpans& paths);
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
void DrawTextLine(std::string_view text, int x, int baselineY, TextForm form = TextForm::kPlain);

// The text of a box, in lines: the box's own line feeds break it, its own
// carriage returns are dropped, and lines wider than maxWidth (0: no limit)
// wrap at blanks, else after a path separator, else between characters.
// The drive paths in it are told from the box's words by the drive map's
// recent paths (DriveMap::RecentPaths): the longest such path, or the head
// of one up to a "\", that the text holds at a place is shown as a path,
// so that a line feed in a name is no break and its direction controls stay
// inside its name. The rest is shown as kPlain.
class BoxLines {
public:
    explicit BoxLines(std::string_view text, int maxWidth = 0);

    struct Line {
        std::string bytes;
        PathSpans paths;   // in bytes of this line
    };
    const std::vector<Line>& Lines() const { return lines_; }
    // The widest line's width, and the lines' height.
    int Width() const;
    int Height() const;
    // Draws the lines from the top left corner x, top.
    void Draw(int x, int top) const;

private:
    std::vector<Line> lines_;
};

// Lines of a box's text, unwrapped: the widest one's width and their height.
void MeasureTextLines(std::string_view text, int* width, int* height);

// The text of a box, as it is (no "&" or "@" processing), top left.
class FltkTextBox : public Fl_Widget {
public:
    FltkTextBox(int x, int y, int w, int h, std::string_view text);
    FltkTextBox(int x, int y, int w, int h, BoxLines lines);
    void draw() override;

private:
    BoxLines lines_;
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
    int handle(int event) override;
    // How many rows the browser has room for, whole or cut off at its foot.
    int RowsShown() const;

protected:
    int item_height(void* item) const override;
    int item_width(void* item) const override;
    void item_draw(void* item, int x, int y, int w, int h) const override;
};
