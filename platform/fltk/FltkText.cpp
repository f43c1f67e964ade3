#include "platform/fltk/FltkText.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <list>
#include <unordered_map>

#include <FL/Fl.H>
#include <FL/fl_draw.H>

#if FL_API_VERSION < 10400
#include <FL/Fl_Window.H>
#include <FL/x.H>
#include <X11/Xregion.h>
#include <cairo-xlib.h>
#endif
#include <glib.h>
#include <pango/pangocairo.h>

#include "platform/fltk/FltkBackend.h"

#include "platform/winapi/DialogUnits.h"

namespace {

// Windows-1252's letters for 0x80-0x9F; the five it leaves out keep their
// own code points. From 0xA0 on it is Latin-1.
constexpr uint16_t kCp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                      0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

void AppendUtf8(std::string& out, uint32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Length of the valid UTF-8 sequence at s[i], 0 when there is none.
size_t ValidSequence(std::string_view s, size_t i)
{
    const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    if (c >= 0x01 && c < 0x80)
        return 1;
    size_t n = 0;
    uint32_t cp = 0;
    if (c >= 0xC2 && c <= 0xDF)
        n = 2, cp = c & 0x1F;
    else if (c >= 0xE0 && c <= 0xEF)
        n = 3, cp = c & 0x0F;
    else if (c >= 0xF0 && c <= 0xF4)
        n = 4, cp = c & 0x07;
    else
        return 0;
    if (i + n > s.size())
        return 0;
    for (size_t k = 1; k < n; ++k) {
        if ((b(i + k) & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    if ((n == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
        return 0;
    return n;
}

// The shown text and, when it differs from the bytes, where each byte
// offset lands in it (one more entry than bytes, for the end).
struct Shown {
    std::string text;
    std::vector<uint32_t> offsetOf;

    size_t ToShown(size_t index) const
    {
        if (offsetOf.empty())
            return std::min(index, text.size());
        return offsetOf[std::min(index, offsetOf.size() - 1)];
    }
    size_t ToBytes(size_t shown) const
    {
        if (offsetOf.empty())
            return std::min(shown, text.size());
        // The first byte whose shown offset reaches it.
        return static_cast<size_t>(std::lower_bound(offsetOf.begin(), offsetOf.end(), shown) - offsetOf.begin());
    }
};

Shown MakeShown(std::string_view bytes)
{
    Shown s;
    size_t i = 0;
    while (i < bytes.size()) {
        const size_t n = ValidSequence(bytes, i);
        if (n == 0)
            break;
        i += n;
    }
    if (i == bytes.size()) {
        s.text.assign(bytes.data(), bytes.size());
        return s;
    }
    s.text.reserve(bytes.size() + 8);
    s.offsetOf.reserve(bytes.size() + 1);
    i = 0;
    while (i < bytes.size()) {
        const size_t n = ValidSequence(bytes, i);
        if (n > 0) {
            for (size_t k = 0; k < n; ++k)
                s.offsetOf.push_back(static_cast<uint32_t>(s.text.size() + k));
            s.text.append(bytes.data() + i, n);
            i += n;
            continue;
        }
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        s.offsetOf.push_back(static_cast<uint32_t>(s.text.size()));
        if (c == 0)
            AppendUtf8(s.text, 0xFFFD);
        else if (c >= 0x80 && c < 0xA0)
            AppendUtf8(s.text, kCp1252High[c - 0x80]);
        else
            AppendUtf8(s.text, c);
        ++i;
    }
    s.offsetOf.push_back(static_cast<uint32_t>(s.text.size()));
    return s;
}

}   // namespace

std::string ShownText(std::string_view bytes) { return MakeShown(bytes).text; }

// ---- Pango, drawn through cairo: on FLTK 1.3's X drawable, on FLTK 1.4's own context ----

namespace {

// The font map and context live as long as the process; a layout, and a
// cairo surface on FLTK's drawable, live for one call.
// Lines laid out lately, the latest first: a list measures each row before
// it draws it and redraws mostly the same rows, so most layouts are reused.
constexpr size_t kCachedLayouts = 256;

struct CachedLayout {
    std::string bytes;
    std::shared_ptr<const Shown> shown;
    PangoLayout* layout;
};

struct PangoState {
    PangoContext* context = nullptr;
    PangoFontDescription* font = nullptr;
    int fontPixels = 0;
    int ascent = 0;
    int height = 0;
    std::list<CachedLayout> recent;
    std::unordered_map<std::string_view, std::list<CachedLayout>::iterator> byBytes;

    void Forget()
    {
        for (CachedLayout& c : recent)
            g_object_unref(c.layout);
        byBytes.clear();
        recent.clear();
    }

    // At exit: a layout and its lines point at each other, so one the list
    // forgot without its unref would be a leak.
    ~PangoState()
    {
        Forget();
        if (font)
            pango_font_description_free(font);
        if (context)
            g_object_unref(context);
    }
};

PangoState& State()
{
    static PangoState state;
    if (!state.context) {
        state.context = pango_font_map_create_context(pango_cairo_font_map_get_default());
        pango_context_set_base_dir(state.context, PANGO_DIRECTION_LTR);
        state.font = pango_font_description_new();
        // FLTK's Helvetica on Xft is fontconfig's "sans".
        pango_font_description_set_family(state.font, "Sans");
    }
    const int px = DialogFontPixels();
    if (state.fontPixels != px) {
        state.Forget();
        state.fontPixels = px;
        pango_font_description_set_absolute_size(state.font, px * PANGO_SCALE);
        pango_context_set_font_description(state.context, state.font);
        PangoFontMetrics* m = pango_context_get_metrics(state.context, state.font, nullptr);
        state.ascent = PANGO_PIXELS_CEIL(pango_font_metrics_get_ascent(m));
        state.height = state.ascent + PANGO_PIXELS_CEIL(pango_font_metrics_get_descent(m));
        pango_font_metrics_unref(m);
    }
    return state;
}

}   // namespace

struct FltkTextLayout::Impl {
    std::shared_ptr<const Shown> shownText;
    const Shown& shown() const { return *shownText; }
    PangoLayout* layout = nullptr;   // one reference of ours
    bool shared = true;              // also in the cache: not to be changed
    ~Impl()
    {
        if (layout)
            g_object_unref(layout);
    }
};

FltkTextLayout::FltkTextLayout(std::string_view bytes) : impl_(std::make_unique<Impl>())
{
    PangoState& state = State();
    auto found = state.byBytes.find(bytes);
    if (found != state.byBytes.end()) {
        state.recent.splice(state.recent.begin(), state.recent, found->second);
    } else {
        auto shown = std::make_shared<const Shown>(MakeShown(bytes));
        PangoLayout* layout = pango_layout_new(state.context);
        pango_layout_set_auto_dir(layout, FALSE);
        pango_layout_set_single_paragraph_mode(layout, TRUE);
        pango_layout_set_text(layout, shown->text.data(), static_cast<int>(shown->text.size()));
        state.recent.push_front(CachedLayout{std::string(bytes), std::move(shown), layout});
        state.byBytes.emplace(state.recent.front().bytes, state.recent.begin());
        if (state.recent.size() > kCachedLayouts) {
            state.byBytes.erase(state.recent.back().bytes);
            g_object_unref(state.recent.back().layout);
            state.recent.pop_back();
        }
    }
    const CachedLayout& c = state.recent.front();
    impl_->shownText = c.shown;
    impl_->layout = static_cast<PangoLayout*>(g_object_ref(c.layout));
}

FltkTextLayout::~FltkTextLayout() = default;

void FltkTextLayout::EllipsizeStart(int width)
{
    if (impl_->shared) {
        PangoLayout* own = pango_layout_copy(impl_->layout);
        g_object_unref(impl_->layout);
        impl_->layout = own;
        impl_->shared = false;
    }
    pango_layout_set_width(impl_->layout, std::max(0, width) * PANGO_SCALE);
    pango_layout_set_ellipsize(impl_->layout, PANGO_ELLIPSIZE_START);
}

int FltkTextLayout::Width() const
{
    PangoRectangle logical;
    pango_layout_get_pixel_extents(impl_->layout, nullptr, &logical);
    return logical.width;
}

int FltkTextLayout::CursorX(size_t index) const
{
    const size_t shown = impl_->shown().ToShown(index);
    PangoRectangle strong;
    pango_layout_get_cursor_pos(impl_->layout, static_cast<int>(shown), &strong, nullptr);
    return PANGO_PIXELS(strong.x);
}

size_t FltkTextLayout::IndexAtX(int x) const
{
    int index = 0, trailing = 0;
    PangoLayoutLine* line = pango_layout_get_line_readonly(impl_->layout, 0);
    if (!line)
        return 0;
    pango_layout_line_x_to_index(line, x * PANGO_SCALE, &index, &trailing);
    const std::string& text = impl_->shown().text;
    size_t shown = static_cast<size_t>(std::max(0, index));
    // trailing counts characters past index: the nearer edge is after it.
    while (trailing-- > 0 && shown < text.size()) {
        ++shown;
        while (shown < text.size() && (static_cast<unsigned char>(text[shown]) & 0xC0) == 0x80)
            ++shown;
    }
    return impl_->shown().ToBytes(shown);
}

std::vector<std::pair<int, int>> FltkTextLayout::Ranges(size_t from, size_t to) const
{
    std::vector<std::pair<int, int>> out;
    PangoLayoutLine* line = pango_layout_get_line_readonly(impl_->layout, 0);
    if (!line || from >= to)
        return out;
    int* ranges = nullptr;
    int count = 0;
    pango_layout_line_get_x_ranges(line, static_cast<int>(impl_->shown().ToShown(from)),
                                   static_cast<int>(impl_->shown().ToShown(to)), &ranges, &count);
    for (int i = 0; i < count; ++i) {
        const int left = PANGO_PIXELS(ranges[2 * i]), right = PANGO_PIXELS(ranges[2 * i + 1]);
        // Runs side by side (another font, another script) make one range.
        if (!out.empty() && out.back().second == left)
            out.back().second = right;
        else
            out.emplace_back(left, right);
    }
    g_free(ranges);
    return out;
}

int FltkTextLayout::UnknownGlyphs() const { return pango_layout_get_unknown_glyphs_count(impl_->layout); }

namespace {

// The first line's baseline at y, whatever fallback fonts did to the line's
// height, on whole pixels of the device: FLTK 1.4's context is offset by
// half a pixel (for its lines), which blurs text and fades thin marks.
// Rounded down, the text stands where FLTK 1.3 draws it.
void MoveToBaseline(cairo_t* cr, int x, int baselineY, PangoLayout* layout)
{
    double dx = x, dy = baselineY;
    cairo_user_to_device(cr, &dx, &dy);
    dx = std::floor(dx);
    dy = std::floor(dy);
    cairo_device_to_user(cr, &dx, &dy);
    cairo_move_to(cr, dx, dy - static_cast<double>(pango_layout_get_baseline(layout)) / PANGO_SCALE);
}

}   // namespace

void FltkTextLayout::Draw(int x, int baselineY) const
{
    uchar r = 0, g = 0, b = 0;
    Fl::get_color(fl_color(), r, g, b);
#if FL_API_VERSION >= 10400
    // FLTK's own context, already clipped as FLTK clips.
    cairo_t* cr = CurrentCairoContext();
    if (!cr)
        return;
    cairo_save(cr);
    cairo_set_source_rgb(cr, r / 255.0, g / 255.0, b / 255.0);
    MoveToBaseline(cr, x, baselineY, impl_->layout);
    pango_cairo_show_layout(cr, impl_->layout);
    // The current point is no part of what cairo_restore puts back, and
    // FLTK's own text drawing starts from a point left behind: the next
    // widget label would stand where this text did.
    cairo_new_path(cr);
    cairo_restore(cr);
#else
    if (!fl_display || !fl_window)
        return;
    // The surface's size only bounds drawing; FLTK's clip region does the rest.
    const Fl_Window* window = Fl_Window::current();
    const int w = window ? window->w() : 0x7FFF, h = window ? window->h() : 0x7FFF;
    cairo_surface_t* surface = cairo_xlib_surface_create(fl_display, fl_window, fl_visual->visual, w, h);
    cairo_t* cr = cairo_create(surface);
    if (Fl_Region clip = fl_clip_region()) {
        for (long i = 0; i < clip->numRects; ++i) {
            const BOX& r = clip->rects[i];
            cairo_rectangle(cr, r.x1, r.y1, r.x2 - r.x1, r.y2 - r.y1);
        }
        cairo_clip(cr);
    }
    cairo_set_source_rgb(cr, r / 255.0, g / 255.0, b / 255.0);
    MoveToBaseline(cr, x, baselineY, impl_->layout);
    pango_cairo_show_layout(cr, impl_->layout);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
#endif
}

void FltkTextLayout::DrawSelected(int x, int baselineY, int top, int height, size_t from, size_t to, Fl_Color ink,
                                  Fl_Color selection) const
{
    for (const auto& r : Ranges(from, to)) {
        fl_color(selection);
        fl_rectf(x + r.first, top, r.second - r.first, height);
        fl_push_clip(x + r.first, top, r.second - r.first, height);
        fl_color(fl_contrast(ink, selection));
        Draw(x, baselineY);
        fl_pop_clip();
    }
}

int TextLineHeight() { return State().height; }
int TextAscent() { return State().ascent; }

int TextWidth(std::string_view text) { return FltkTextLayout(text).Width(); }

void DrawTextLine(std::string_view text, int x, int baselineY) { FltkTextLayout(text).Draw(x, baselineY); }

void MeasureTextLines(std::string_view text, int* width, int* height)
{
    *width = 0, *height = 0;
    for (size_t start = 0; start <= text.size();) {
        size_t end = std::min(text.find('\n', start), text.size());
        *width = std::max(*width, TextWidth(text.substr(start, end - start)));
        *height += TextLineHeight();
        start = end + 1;
    }
}

void DrawTextLines(std::string_view text, int x, int top)
{
    int baseline = top + TextAscent();
    for (size_t start = 0; start <= text.size();) {
        size_t end = std::min(text.find('\n', start), text.size());
        DrawTextLine(text.substr(start, end - start), x, baseline);
        baseline += TextLineHeight();
        start = end + 1;
    }
}

FltkTextBox::FltkTextBox(int x, int y, int w, int h, std::string text) : Fl_Widget(x, y, w, h), text_(std::move(text))
{
}

void FltkTextBox::draw()
{
    fl_color(FL_BLACK);
    fl_push_clip(x(), y(), w(), h());
    DrawTextLines(text_, x(), y());
    fl_pop_clip();
}

// ---- The input field ----

FltkTextInput::FltkTextInput(int x, int y, int w, int h, const char* label) : Fl_Input(x, y, w, h, label) {}

namespace {
constexpr int kTextInsetPixels = 2;
}

int FltkTextInput::TextLeft() const { return kTextInsetPixels - scroll_; }

void FltkTextInput::draw()
{
    const Fl_Boxtype b = box();
    if (damage() & FL_DAMAGE_ALL)
        draw_box(b, color());
    const int X
    = x() + Fl::box_dx(b), Y = y() + Fl::box_dy(b), W = w() - Fl::box_dw(b), H = h() - Fl::box_dh(b);
    fl_push_clip(X, Y, W, H);
    fl_color(color());
    fl_rectf(X, Y, W, H);

    FltkTextLayout layout(std::string_view(value(), static_cast<size_t>(size())));
    // Scroll so that the cursor shows, and no further than the text needs.
    const int room = W - 2 * kTextInsetPixels;
    const int cursor = layout.CursorX(static_cast<size_t>(CursorOf(*this)));
    if (cursor - scroll_ > room)
        scroll_ = cursor - room;
    if (cursor - scroll_ < 0)
        scroll_ = cursor;
    scroll_ = std::max(0, std::min(scroll_, layout.Width() - room));
    scroll_ = std::max(0, std::min(scroll_, cursor));

    const int left = X
    +TextLeft();
    const int baseline = Y + (H - TextLineHeight()) / 2 + TextAscent();
    const Fl_Color ink = active_r() ? textcolor() : fl_inactive(textcolor());
    fl_color(ink);
    layout.Draw(left, baseline);

    const int a = std::min(CursorOf(*this), mark()), e = std::max(CursorOf(*this), mark());
    const bool focused = Fl::focus() == this;
    if (a != e && focused)
        layout.DrawSelected(left, baseline, Y, H, static_cast<size_t>(a), static_cast<size_t>(e), ink,
                            selection_color());
    if (focused && a == e && active_r()) {
        fl_color(cursor_color());
        fl_yxline(left + cursor, Y + 1, Y + H - 2);
    }
    fl_pop_clip();
}

size_t FltkTextInput::IndexAtEvent() const
{
    const int X
    = x() + Fl::box_dx(box());
    return FltkTextLayout(std::string_view(value(), static_cast<size_t>(size())))
        .IndexAtX(Fl::event_x() - X - TextLeft());
}

void FltkTextInput::SelectWordAt(size_t index)
{
    const std::string_view t(value(), static_cast<size_t>(size()));
    size_t a = std::min(index, t.size()), e = a;
    while (a > 0 && t[a - 1] != ' ')
        --a;
    while (e < t.size() && t[e] != ' ')
        ++e;
    SetCursorAndMark(*this, static_cast<int>(e), static_cast<int>(a));
}

int FltkTextInput::handle(int event)
{
    // Where a press or a drag lands is the layout's business; everything
    // else is FLTK's.
    if ((event == FL_PUSH || event == FL_DRAG || event == FL_RELEASE) && Fl::event_button() == FL_LEFT_MOUSE) {
        if (event == FL_PUSH) {
            if (Fl::focus() != this) {
                Fl::focus(this);
                handle(FL_FOCUS);
            }
            const size_t index = IndexAtEvent();
            if (Fl::event_clicks() > 0)
                SelectWordAt(index);
            else if (Fl::event_state(FL_SHIFT))
                SetCursorAndMark(*this, static_cast<int>(index), mark());
            else
                SetCursorAndMark(*this, static_cast<int>(index), static_cast<int>(index));
        } else if (event == FL_DRAG) {
            SetCursorAndMark(*this, static_cast<int>(IndexAtEvent()), mark());
        } else if (mark() != CursorOf(*this)) {
            const int a = std::min(CursorOf(*this), mark()), e = std::max(CursorOf(*this), mark());
            Fl::copy(value() + a, e - a, 0);
        }
        redraw();
        return 1;
    }
    return Fl_Input::handle(event);
}

// ---- The browser ----

FltkTextBrowser::FltkTextBrowser(int x, int y, int w, int h) : Fl_Hold_Browser(x, y, w, h) {}

int FltkTextBrowser::item_height(void*) const { return TextLineHeight() + 2; }

int FltkTextBrowser::item_width(void* item) const
{
    const char* text = item_text(item);
    return text ? TextWidth(text) + 6 : 0;
}

void FltkTextBrowser::item_draw(void* item, int x, int y, int w, int h) const
{
    const char* text = item_text(item);
    if (!text)
        return;
    Fl_Color ink = item_selected(item) ? fl_contrast(textcolor(), selection_color()) : textcolor();
    fl_color(active_r() ? ink : fl_inactive(ink));
    fl_push_clip(x, y, w, h);
    DrawTextLine(text, x + 3, y + 1 + TextAscent());
    fl_pop_clip();
}
