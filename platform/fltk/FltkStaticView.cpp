/*
 * Draws a static control from its model each time: the style's type picks a black or gray frame,
 * an icon loaded once from a "#number" caption, or text. Text is laid out either as one path line,
 * shortened at its start when too wide, or as word-wrapped lines, each aligned by the style and
 * with its mnemonic underlined unless SS_NOPREFIX is set. handle returns 0 for every event, so the
 * view takes no input.
 */
#include "platform/fltk/FltkStaticView.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include <FL/fl_draw.H>

#include "platform/fltk/FltkSupport.h"
#include "platform/winapi/Bitmap.h"
#include "platform/winapi/DialogUnits.h"

namespace {
// Compared with style & SS_TYPEMASK, so alignment shares the type field.
constexpr DWORD kSsCenter = 0x1;
constexpr DWORD kSsRight = 0x2;

// Breaks text into lines that fit width, at spaces and line feeds; a word
// wider than the line stays whole and is clipped.
std::vector<std::string> WrapLines(const std::string& text, int width)
{
    std::vector<std::string> lines;
    std::string line;
    size_t i = 0;
    // i reaches size() to push the last line; empty text gives one empty line, and a trailing '\n'
    // adds an empty line.
    while (i <= text.size()) {
        if (i == text.size() || text[i] == '\n') {
            lines.push_back(line);
            line.clear();
            ++i;
            continue;
        }
        // Carriage returns are dropped, so "\r\n" breaks once.
        if (text[i] == '\r') {
            ++i;
            continue;
        }
        size_t end = text.find_first_of(" \n\r", i);
        if (end == std::string::npos)
            end = text.size();
        std::string word = text.substr(i, end - i);
        std::string candidate = line.empty() ? word : line + " " + word;
        // Measured without the "&" marks; a first word always stays on its line, however wide.
        if (!line.empty() && TextWidth(ParseMnemonic(candidate).shown) > width) {
            lines.push_back(line);
            line = word;
        } else {
            line = candidate;
        }
        i = end;
        // Runs of spaces between words become one space.
        while (i < text.size() && text[i] == ' ')
            ++i;
    }
    return lines;
}

// The mark under the letter "&" chose, where the layout draws it.
void DrawUnderline(const FltkTextLayout& layout, const MnemonicText& text, int x, int baselineY)
{
    // UTF-8 continuation bytes (10xxxxxx) are skipped so the mark spans the whole letter, such as
    // both bytes of "é".
    size_t next = static_cast<size_t>(text.underline) + 1;
    while (next < text.shown.size() && (static_cast<unsigned char>(text.shown[next]) & 0xC0) == 0x80)
        ++next;
    const int a = layout.CursorX(static_cast<size_t>(text.underline)), b = layout.CursorX(next);
    fl_xyline(x + std::min(a, b), baselineY + 1, x + std::max(a, b) - 1);
}
}   // namespace

FltkStaticView::FltkStaticView(HWND model) : FltkControlView<Fl_Widget>(model)
{
    box(FL_NO_BOX);
    clear_visible_focus();
}

FltkStaticView::~FltkStaticView() = default;

int FltkStaticView::handle(int) { return 0; }

const Bitmap* FltkStaticView::Icon()
{
    if (!iconLoaded_ && model()) {
        // Set before loading, so a caption that yields no image is not tried again.
        iconLoaded_ = true;
        // The caption names the image: "#102".
        const std::string& t = model()->text;
        // "#102" loads resource 102; a caption of "#" alone or with no leading '#' has no icon.
        if (t.size() > 1 && t[0] == '#')
            icon_ = LoadBitmapResource(std::atoi(t.c_str() + 1));
    }
    return icon_.get();
}

void FltkStaticView::draw()
{
    HWND m = model();
    if (!m)
        return;
    switch (m->style & SS_TYPEMASK) {
    case SS_BLACKFRAME:
        fl_color(FL_BLACK);
        fl_rect(x(), y(), w(), h());
        return;
    case SS_GRAYFRAME:
        fl_color(fl_rgb_color(128, 128, 128));
        fl_rect(x(), y(), w(), h());
        return;
    case SS_ICON:
        if (const Bitmap* b = Icon())
            DrawBitmap(*b, x(), y());
        return;
    // Every other type is drawn as text.
    default: DrawText(m); return;
    }
}

void FltkStaticView::DrawText(HWND m)
{
    fl_color(FaceColor());
    fl_rectf(x(), y(), w(), h());
    fl_push_clip(x(), y(), w(), h());
    // Disabled text is gray.
    fl_color(m->enabled ? FL_BLACK : fl_rgb_color(128, 128, 128));
    const int lineH = TextLineHeight();
    const DWORD align = m->style & SS_TYPEMASK;
    int ly = y() + TextAscent();
    // A path in a box of one line (the path line) is one line of names,
    // whatever they hold; too long for the box it keeps its end: the folder
    // one is in and the pattern, behind an ellipsis.
    const MnemonicText path = (m->style & SS_NOPREFIX) ? MnemonicText{m->text, -1} : ParseMnemonic(m->text);
    // Path form needs a box under two lines high and a backslash in the shown text.
    if (h() < 2 * lineH && path.shown.find('\\') != std::string::npos) {
        FltkTextLayout layout(path.shown, TextForm::kPath);
        int lx = x();
        // A shortened path starts at the left edge and gets no underline.
        if (layout.Width() > w()) {
            layout.EllipsizeStart(w());
        } else {
            if (align == kSsCenter)
                lx = x() + (w() - layout.Width()) / 2;
            else if (align == kSsRight)
                lx = x() + w() - layout.Width();
            if (path.underline >= 0 && path.underline < static_cast<int>(path.shown.size()))
                DrawUnderline(layout, path, lx, ly);
        }
        layout.Draw(lx, ly);
        fl_pop_clip();
        return;
    }
    // Lines are wrapped from the raw text; WrapLines measures them without their marks.
    for (const std::string& raw : WrapLines(m->text, w())) {
        MnemonicText line;
        if (m->style & SS_NOPREFIX)
            line.shown = raw;
        else
            line = ParseMnemonic(raw);
        int width = TextWidth(line.shown);
        int lx = x();
        if (align == kSsCenter)
            lx = x() + (w() - width) / 2;
        else if (align == kSsRight)
            lx = x() + w() - width;
        DrawMnemonicLine(line, lx, ly);
        ly += lineH;
        // Stops once the line just drawn had its baseline past the bottom; the clip hides what
        // spills over.
        if (ly - lineH > y() + h())
            break;
    }
    fl_pop_clip();
}
