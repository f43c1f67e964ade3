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
#include "platform/winapi/DriveMap.h"
#include "platform/winapi/TextBytes.h"

namespace {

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

constexpr uint32_t kLeftToRightIsolate = 0x2066;
constexpr uint32_t kPopDirectionalIsolate = 0x2069;

bool StartsIsolate(uint32_t c) { return c >= 0x2066 && c <= 0x2068; }
bool IsDirectionControl(uint32_t c) { return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069); }

// The code point of the valid sequence of n bytes at s[i].
uint32_t Decode(std::string_view s, size_t i, size_t n)
{
    const auto b = [&](size_t k) { return static_cast<unsigned char>(s[i + k]); };
    if (n == 1)
        return b(0);
    uint32_t c = b(0) & (0x7F >> n);
    for (size_t k = 1; k < n; ++k)
        c = (c << 6) | (b(k) & 0x3F);
    return c;
}

// Builds the shown text of bytes part by part, and where each byte lands.
class ShownBuilder {
public:
    explicit ShownBuilder(std::string_view bytes) : bytes_(bytes)
    {
        s_.text.reserve(bytes.size() + 16);
        s_.offsetOf.reserve(bytes.size() + 1);
    }

    // Bytes [from, to) as the program's own words: a direction control
    // there is some name's that was not told apart, and is left out.
    void Own(size_t from, size_t to)
    {
        for (size_t i = from; i < to;) {
            const size_t n = Utf8SequenceAt(bytes_, i);
            if (n > 0 && IsDirectionControl(Decode(bytes_, i, n)))
                Leave(n);
            else
                Keep(i, n);
            i += std::max<size_t>(n, 1);
        }
    }

    // Bytes [from, to) as a path: each part between separators a name.
    void Path(size_t from, size_t to)
    {
        size_t start = from;
        for (size_t i = from; i <= to; ++i) {
            if (i < to && bytes_[i] != '\\' && bytes_[i] != '/')
                continue;
            if (start < i)
                Name(start, i);
            if (i < to)
                Keep(i, 1);
            start = i + 1;
        }
    }

    Shown Done()
    {
        s_.offsetOf.push_back(static_cast<uint32_t>(s_.text.size()));
        if (s_.text == bytes_)
            s_.offsetOf.clear();
        return std::move(s_);
    }

private:
    // Bytes [from, to) as one name, in a left-to-right isolate of its own:
    // the name's own isolates are closed inside it and a pop that would
    // close ours is left out, so nothing in it reaches past its end.
    void Name(size_t from, size_t to)
    {
        AppendUtf8(s_.text, kLeftToRightIsolate);
        int open = 0;
        for (size_t i = from; i < to;) {
            const size_t n = Utf8SequenceAt(bytes_, i);
            const uint32_t c = n > 0 ? Decode(bytes_, i, n) : 0;
            if (n > 0 && (c < 0x20 || c == 0x7F)) {
                // The control's own picture: U+2400 + c, U+2421 for DELETE.
                Put(1, c == 0x7F ? 0x2421 : 0x2400 + c);
            } else if (n > 0 && c == kPopDirectionalIsolate && open == 0) {
                Leave(n);
            } else {
                open += StartsIsolate(c) ? 1 : c == kPopDirectionalIsolate ? -1 : 0;
                Keep(i, n);
            }
            i += std::max<size_t>(n, 1);
        }
        for (; open > 0; --open)
            AppendUtf8(s_.text, kPopDirectionalIsolate);
        AppendUtf8(s_.text, kPopDirectionalIsolate);
    }

    // The valid sequence of n bytes at i as it is; n == 0: the byte at i
    // read as Windows-1252.
    void Keep(size_t i, size_t n)
    {
        if (n > 0) {
            for (size_t k = 0; k < n; ++k)
                s_.offsetOf.push_back(static_cast<uint32_t>(s_.text.size() + k));
            s_.text.append(bytes_.data() + i, n);
            return;
        }
        const unsigned char c = static_cast<unsigned char>(bytes_[i]);
        Put(1, CharacterOfLoneByte(c));
    }
    // The next n bytes shown as the character c.
    void Put(size_t n, uint32_t c)
    {
        for (size_t k = 0; k < n; ++k)
            s_.offsetOf.push_back(static_cast<uint32_t>(s_.text.size()));
        AppendUtf8(s_.text, c);
    }
    // The next n bytes shown as nothing: they land where the next does.
    void Leave(size_t n)
    {
        for (size_t k = 0; k < n; ++k)
            s_.offsetOf.push_back(static_cast<uint32_t>(s_.text.size()));
    }

    std::string_view bytes_;
    Shown s_;
};

bool PrintableAscii(std::string_view bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

// paths in order, apart from each other and within bytes.
Shown MakeShown(std::string_view bytes, const PathSpans& paths)
{
    // Letters, digits and punctuation alone are laid out the same in an
    // isolate and out of it.
    if (PrintableAscii(bytes))
        return Shown{std::string(bytes), {}};
    ShownBuilder b(bytes);
    size_t at = 0;
    for (const auto& [from, to] : paths) {
        b.Own(at, from);
        b.Path(from, to);
        at = to;
    }
    b.Own(at, bytes.size());
    return b.Done();
}

PathSpans SpansOf(std::string_view bytes, TextForm form)
{
    if (form == TextForm::kPlain || bytes.empty())
        return {};
    if (form == TextForm::kListRow && bytes.size() >= 2 && bytes.front() == '[' && bytes.back() == ']')
        return {{1, bytes.size() - 1}};
    return {{0, bytes.size()}};
}

}   // namespace

std::string ShownText(std::string_view bytes, TextForm form) { return MakeShown(bytes, SpansOf(bytes, form)).text; }

// ---- Pango, drawn through cairo: on FLTK 1.3's X drawable, on FLTK 1.4's own context ----

namespace {

// The font map and context live as long as the process; a layout, and a
// cairo surface on FLTK's drawable, live for one call.
// Lines laid out lately, the latest first: a list measures each row before
// it draws it and redraws mostly the same rows, so most layouts are reused.
constexpr size_t kCachedLayouts = 256;

// A layout's key: its bytes, and where paths stand in them.
std::string KeyOf(std::string_view bytes, const PathSpans& paths)
{
    std::string key;
    key.reserve(4 + 8 * paths.size() + bytes.size());
    const auto put = [&](size_t v) {
        const uint32_t u = static_cast<uint32_t>(v);
        key.append(reinterpret_cast<const char*>(&u), sizeof u);
    };
    put(paths.size());
    for (const auto& [from, to] : paths)
        put(from), put(to);
    key.append(bytes.data(), bytes.size());
    return key;
}

struct CachedLayout {
    std::string key;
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
    std::unordered_map<std::string_view, std::list<CachedLayout>::iterator> byKey;

    void Forget()
    {
        for (CachedLayout& c : recent)
            g_object_unref(c.layout);
        byKey.clear();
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

FltkTextLayout::FltkTextLayout(std::string_view bytes, TextForm form) : FltkTextLayout(bytes, SpansOf(bytes, form)) {}

FltkTextLayout::FltkTextLayout(std::string_view bytes, const PathSpans& paths) : impl_(std::make_unique<Impl>())
{
    PangoState& state = State();
    const std::string key = KeyOf(bytes, paths);
    auto found = state.byKey.find(key);
    if (found != state.byKey.end()) {
        state.recent.splice(state.recent.begin(), state.recent, found->second);
    } else {
        auto shown = std::make_shared<const Shown>(MakeShown(bytes, paths));
        PangoLayout* layout = pango_layout_new(state.context);
        pango_layout_set_auto_dir(layout, FALSE);
        pango_layout_set_single_paragraph_mode(layout, TRUE);
        pango_layout_set_text(layout, shown->text.data(), static_cast<int>(shown->text.size()));
        state.recent.push_front(CachedLayout{key, std::move(shown), layout});
        state.byKey.emplace(state.recent.front().key, state.recent.begin());
        if (state.recent.size() > kCachedLayouts) {
            state.byKey.erase(state.recent.back().key);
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

int TextWidth(std::string_view text, TextForm form) { return FltkTextLayout(text, form).Width(); }

void DrawTextLine(std::string_view text, int x, int baselineY, TextForm form)
{
    FltkTextLayout(text, form).Draw(x, baselineY);
}

// ---- The text of a box ----

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Where the drive paths translated lately stand in text: at each place the
// longest one the text holds there, or the longest head of one that ends
// just after a separator (a folder of it: "c:\samples\" + ": ...").
PathSpans FindPaths(std::string_view text, const std::vector<std::string>& recent)
{
    PathSpans found;
    for (size_t i = 0; i + 1 < text.size();) {
        size_t longest = 0;
        if (text[i + 1] == ':') {
            for (const std::string& path : recent) {
                size_t same = 0;
                while (same < path.size() && i + same < text.size() && text[i + same] == path[same])
                    ++same;
                if (same == path.size()) {
                    longest = std::max(longest, same);
                    continue;
                }
                // "c:\" at least: a drive letter alone names no path.
                for (size_t end = same; end > 2; --end)
                    if (IsSeparator(path[end - 1])) {
                        longest = std::max(longest, end);
                        break;
                    }
            }
        }
        if (longest > 0) {
            found.emplace_back(i, i + longest);
            i += longest;
        } else {
            ++i;
        }
    }
    return found;
}

// The part [from, to) of a line, with its paths.
BoxLines::Line Part(const BoxLines::Line& line, size_t from, size_t to)
{
    BoxLines::Line part{line.bytes.substr(from, to - from), {}};
    for (const auto& [a, b] : line.paths)
        if (std::max(a, from) < std::min(b, to))
            part.paths.emplace_back(std::max(a, from) - from, std::min(b, to) - from);
    return part;
}

int WidthOf(const BoxLines::Line& line) { return FltkTextLayout(line.bytes, line.paths).Width(); }

bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The length of the longest head of line, in whole characters, no wider
// than maxWidth; at least one character.
size_t FittingHead(const BoxLines::Line& line, int maxWidth)
{
    std::vector<size_t> ends;   // where each character ends
    for (size_t i = 1; i <= line.bytes.size(); ++i)
        if (i == line.bytes.size() || !IsContinuation(line.bytes[i]))
            ends.push_back(i);
    size_t lo = 0, hi = ends.size();   // ends[lo - 1] fits, ends[hi] does not
    while (lo < hi) {
        const size_t mid = (lo + hi + 1) / 2;
        if (WidthOf(Part(line, 0, ends[mid - 1])) <= maxWidth)
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo == 0 ? (ends.empty() ? 0 : ends[0]) : ends[lo - 1];
}

// Breaks a line into lines no wider than maxWidth: at blanks where it can,
// else after a path separator, else anywhere between two characters (a
// long path has no blanks).
void AppendWrapped(BoxLines::Line line, int maxWidth, std::vector<BoxLines::Line>* out)
{
    while (!line.bytes.empty() && WidthOf(line) > maxWidth) {
        const std::string& t = line.bytes;
        const size_t fit = FittingHead(line, maxWidth);
        size_t cut = fit;
        const size_t blank = t.rfind(' ', fit);
        const size_t separator = t.find_last_of("\\/", fit - 1);
        if (fit < t.size() && blank != std::string::npos && blank > 0)
            cut = blank;
        else if (fit < t.size() && separator != std::string::npos && separator + 1 < fit)
            cut = separator + 1;
        out->push_back(Part(line, 0, cut));
        line = Part(line, cut < t.size() && t[cut] == ' ' ? cut + 1 : cut, t.size());
    }
    out->push_back(std::move(line));
}

}   // namespace

BoxLines::BoxLines(std::string_view text, int maxWidth)
{
    const PathSpans paths = FindPaths(text, DriveMap::RecentPaths());
    // The box's own line feeds break, its carriage returns go; a path's
    // are a name's.
    Line line;
    size_t next = 0;   // the next path in paths
    for (size_t i = 0; i <= text.size(); ++i) {
        if (next < paths.size() && i == paths[next].first) {
            const size_t length = paths[next].second - paths[next].first;
            line.paths.emplace_back(line.bytes.size(), line.bytes.size() + length);
            line.bytes.append(text.substr(i, length));
            i = paths[next++].second - 1;
            continue;
        }
        if (i < text.size() && text[i] == '\r')
            continue;
        if (i < text.size() && text[i] != '\n') {
            line.bytes += text[i];
            continue;
        }
        if (maxWidth > 0)
            AppendWrapped(std::move(line), maxWidth, &lines_);
        else
            lines_.push_back(std::move(line));
        line = Line();
    }
}

int BoxLines::Width() const
{
    int width = 0;
    for (const Line& line : lines_)
        width = std::max(width, WidthOf(line));
    return width;
}

int BoxLines::Height() const { return static_cast<int>(lines_.size()) * TextLineHeight(); }

void BoxLines::Draw(int x, int top) const
{
    int baseline = top + TextAscent();
    for (const Line& line : lines_) {
        FltkTextLayout(line.bytes, line.paths).Draw(x, baseline);
        baseline += TextLineHeight();
    }
}

void MeasureTextLines(std::string_view text, int* width, int* height)
{
    const BoxLines lines(text);
    *width = lines.Width();
    *height = lines.Height();
}

FltkTextBox::FltkTextBox(int x, int y, int w, int h, std::string_view text) : FltkTextBox(x, y, w, h, BoxLines(text)) {}

FltkTextBox::FltkTextBox(int x, int y, int w, int h, BoxLines lines) : Fl_Widget(x, y, w, h), lines_(std::move(lines))
{
}

void FltkTextBox::draw()
{
    fl_color(FL_BLACK);
    fl_push_clip(x(), y(), w(), h());
    lines_.Draw(x(), y());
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

    FltkTextLayout layout(std::string_view(value(), static_cast<size_t>(size())), TextForm::kPath);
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
    return FltkTextLayout(std::string_view(value(), static_cast<size_t>(size())), TextForm::kPath)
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

int FltkTextBrowser::handle(int event)
{
    // With no line selected, Down and Up select the first line, as a list
    // box does; FLTK's browser starts from the top line and selects the one
    // after it.
    if (event == FL_KEYBOARD && value() == 0 && size() > 0 && !Fl::event_state(FL_SHIFT | FL_CTRL | FL_ALT) &&
        (Fl::event_key() == FL_Down || Fl::event_key() == FL_Up)) {
        select_only(item_at(1), when());
        return 1;
    }
    return Fl_Hold_Browser::handle(event);
}

int FltkTextBrowser::item_height(void*) const { return TextLineHeight() + 2; }

int FltkTextBrowser::RowsShown() const
{
    const int rowH = item_height(nullptr);
    const int inside = h() - Fl::box_dh(box());
    return std::max(1, (inside + rowH - 1) / rowH);
}

int FltkTextBrowser::item_width(void* item) const
{
    const char* text = item_text(item);
    return text ? TextWidth(text, TextForm::kListRow) + 6 : 0;
}

void FltkTextBrowser::item_draw(void* item, int x, int y, int w, int h) const
{
    const char* text = item_text(item);
    if (!text)
        return;
    Fl_Color ink = item_selected(item) ? fl_contrast(textcolor(), selection_color()) : textcolor();
    fl_color(active_r() ? ink : fl_inactive(ink));
    fl_push_clip(x, y, w, h);
    DrawTextLine(text, x + 3, y + 1 + TextAscent(), TextForm::kListRow);
    fl_pop_clip();
}
