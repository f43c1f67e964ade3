// Names in every script: how the text layer lays them out, and what the
// list, the path line and an edit field draw of them. The fonts are those a
// user of the package has (FONTCONFIG_FILE, set by CTest: the packages the
// .deb recommends and DejaVu; tests/display/fonts.conf.in says why), so a
// script the package's fonts lack shows here as boxes, as it would there.
#include <FL/Fl_Group.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Scrollbar.H>

#include <string>
#include <vector>

#include "display/DisplayFixture.h"
#include "display/XInput.h"
#include "platform/fltk/FltkText.h"

namespace {

constexpr DWORD kSsRight = 0x2;   // a static's text against its right edge

struct ShownCase {
    const char* what;
    std::string bytes;
    std::string shown;
};

struct ScriptCase {
    const char* script;
    std::string name;
};

const ScriptCase kScripts[] = {
    {"Japanese", "日本語のキック.wav"},
    {"Chinese", "鼓声.wav"},
    {"Korean", "드럼 루프.wav"},
    {"Hebrew", "x-שלום.wav"},
    {"Arabic", "طبل-عربي.wav"},
    {"Devanagari", "ड्रम.wav"},
    {"Thai", "กลอง.wav"},
    {"emoji", "🥁drum😀.wav"},
    {"combining marks", "cafe\xCC\x81-n\xCC\x83.wav"},
    {"Windows-1252 bytes", "caf\xE9 \x93quoted\x94.wav"},
};

// Pixels of a column range [x0, x1) of a row band [y0, y1) of an area read
// w pixels wide.
std::string Cut(const std::string& area, int w, int x0, int x1, int y0, int y1)
{
    std::string out;
    for (int y = y0; y < y1; ++y)
        out += area.substr(static_cast<size_t>((y * w + x0) * 3), static_cast<size_t>((x1 - x0) * 3));
    return out;
}

std::string Show(const std::vector<std::pair<int, int>>& ranges)
{
    std::string s;
    for (const auto& r : ranges)
        s += "[" + std::to_string(r.first) + ", " + std::to_string(r.second) + ") ";
    return s;
}

}   // namespace

TEST(TextShown, BytesThatAreNotUtf8AreReadAsWindows1252)
{
    const ShownCase cases[] = {
        {"valid UTF-8 stays", "日本語-é-🥁", "日本語-é-🥁"},
        {"Latin-1 letter", "caf\xE9.wav", "café.wav"},
        {"Windows-1252's own letters", "\x80\x85\x93x\x94\x99", "€…“x”™"},
        {"a byte Windows-1252 leaves out", "a\x81z", "a\xC2\x81z"},
        {"a sequence cut short", "ab\xC3", "abÃ"},
        {"an encoded surrogate", "\xED\xA0\x80", "í\xC2\xA0€"},
        {"an overlong slash", "\xC0\xAF", "À¯"},
    };
    for (const ShownCase& c : cases)
        EXPECT_EQ(ShownText(c.bytes), c.shown) << c.what;
}

TEST_F(DisplayTest, NamesInEveryScriptLayOutWithoutUnknownGlyphs)
{
    for (const ScriptCase& c : kScripts) {
        FltkTextLayout layout(c.name);
        EXPECT_EQ(layout.UnknownGlyphs(), 0) << c.script;
        EXPECT_GT(layout.Width(), 0) << c.script;
    }
    // The count does see a letter no font has (plane 16's private use).
    EXPECT_GT(FltkTextLayout("x\xF4\x8F\xBF\xBD.wav").UnknownGlyphs(), 0);
    // A combining mark sits on its letter: it takes no room of its own.
    EXPECT_EQ(TextWidth("cafe\xCC\x81"), TextWidth("caf\xC3\xA9"));
}

// A name is a left-to-right line: its right-to-left run reads from the right,
// so the letter stored last stands first after the prefix; so too when it
// stands isolated as a name (the list, the path line, a field).
TEST_F(DisplayTest, RightToLeftRunsStandInVisualOrderInsideALeftToRightName)
{
    struct Case {
        const char* script;
        std::string prefix, run, suffix;
        size_t firstLetterBytes, lastLetterBytes;
    };
    const Case cases[] = {
        {"Hebrew", "x-", "שלום", ".wav", 2, 2},
        {"Arabic", "x-", "طبل", ".wav", 2, 2},
        {"Hebrew after digits", "01 ", "שלום", ".wav", 2, 2},
    };
    for (const Case& c : cases)
        for (const TextForm form : {TextForm::kPlain, TextForm::kPath}) {
            const std::string name = c.prefix + c.run + c.suffix;
            FltkTextLayout layout(name, form);
            const size_t runStart = c.prefix.size(), runEnd = runStart + c.run.size();
            const auto prefix = layout.Ranges(0, runStart);
            const auto first = layout.Ranges(runStart, runStart + c.firstLetterBytes);
            const auto last = layout.Ranges(runEnd - c.lastLetterBytes, runEnd);
            const auto suffix = layout.Ranges(runEnd, name.size());
            ASSERT_EQ(prefix.size(), 1u) << c.script << " prefix: " << Show(prefix);
            ASSERT_EQ(first.size(), 1u) << c.script << " first: " << Show(first);
            ASSERT_EQ(last.size(), 1u) << c.script << " last: " << Show(last);
            ASSERT_EQ(suffix.size(), 1u) << c.script << " suffix: " << Show(suffix);
            EXPECT_EQ(last[0].first, prefix[0].second) << c.script << ": the last letter stands first after the prefix";
            EXPECT_GT(first[0].first, last[0].first) << c.script;
            EXPECT_EQ(suffix[0].first, first[0].second) << c.script << ": the suffix follows the first letter";
        }
}

// Two names that differ in one CJK character, one emoji, or one Thai or
// Devanagari letter look different in the list, and none is drawn as boxes
// with the fonts the package recommends; the Hebrew row shows its last
// letter first.
TEST_F(DisplayTest, TheListDrawsEveryScriptAndRightToLeftRunsInVisualOrder)
{
    MakeDialog("Script Test", kDialogX, kDialogY, kDialogW, kDialogH);
    const RECT listRect{10, 10, 290, 190};
    HWND list = AddControl("listbox", "", LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP, kListId, listRect.left,
                           listRect.top, listRect.right - listRect.left, listRect.bottom - listRect.top);
    const std::vector<std::string> rows = {
        "日本語のキック.wav", "日本語のキッグ.wav", "🥁drum😀.wav", "🥁drum😃.wav", "x-שלום.wav", "x-ם", "x-ש",
        "กลอง.wav",           "กลอน.wav",           "ड्रम.wav",          "ड्रन.wav"};
    for (const std::string& r : rows)
        SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(r.c_str()));
    ShowDialog();
    Pump(100);

    const int rowH = TextLineHeight();
    const int border = 2, textX = 2;                                  // the list's frame; the row's text inset
    const int w = listRect.right - listRect.left - 2 * border - 20;   // left of the scroll bar
    const int h = static_cast<int>(rows.size()) * rowH;
    const std::string area = ScreenArea(kDialogX + listRect.left + border, kDialogY + listRect.top + border, w, h);
    ASSERT_FALSE(area.empty()) << "could not read the screen";
    auto row = [&](int i, int x0, int x1) { return Cut(area, w, x0, x1, i * rowH, (i + 1) * rowH); };
    for (const ScriptCase& c : kScripts)
        EXPECT_EQ(FltkTextLayout(c.name).UnknownGlyphs(), 0) << c.script;

    EXPECT_TRUE(HasInk(row(0, 0, w)));
    EXPECT_NE(row(0, 0, w), row(1, 0, w)) << "キック and キッグ look the same";
    EXPECT_TRUE(HasInk(row(2, 0, w)));
    EXPECT_NE(row(2, 0, w), row(3, 0, w)) << "😀 and 😃 look the same";
    // Thai and Devanagari: a name's last letter tells it from another.
    for (int i : {7, 9}) {
        EXPECT_TRUE(HasInk(row(i, 0, w))) << rows[i];
        EXPECT_NE(row(i, 0, w), row(i + 1, 0, w)) << rows[i] << " and " << rows[i + 1] << " look the same";
        EXPECT_EQ(FltkTextLayout(rows[i], TextForm::kListRow).UnknownGlyphs(), 0) << rows[i] << " is drawn as boxes";
    }

    // Where "x-ם" draws its one Hebrew letter, "x-שלום.wav" draws the same.
    const int x0 = textX + TextWidth("x-"), x1 = textX + TextWidth("x-ם");
    ASSERT_GT(x1, x0);
    EXPECT_TRUE(HasInk(row(5, x0, x1)));
    EXPECT_EQ(row(4, x0, x1), row(5, x0, x1)) << "the Hebrew run does not start with its last letter";
    EXPECT_NE(row(4, x0, x1), row(6, x0, x1));
}

// A path too long for the path line shows its end in the dialog font,
// behind an ellipsis: the folder one is in and the pattern.
TEST_F(DisplayTest, ALongPathShowsItsLastFolderAndPatternAtTheDialogFontSize)
{
    std::string path = "c:";
    while (path.size() < 280)
        path += "\\samples-folder-" + std::to_string(path.size());
    path += "\\level5\\level6\\*.wav";
    ASSERT_GE(path.size(), 300u);
    const std::string tail = "\\level6\\*.wav";
    const int lineH = TextLineHeight();
    const int left = 10, width = 280, pathTop = 20, tailTop = 60;
    MakeDialog("Path Test", kDialogX, kDialogY, kDialogW, kDialogH);
    AddControl("static", path, SS_LEFT, 3005, left, pathTop, width, lineH);
    // The same end, drawn as any text is, against the right edge.
    AddControl("static", tail, kSsRight, kTextId, left, tailTop, width, lineH);
    ShowDialog();
    Pump(100);

    FltkTextLayout shown(path);
    shown.EllipsizeStart(width);
    const int shownW = shown.Width(), tailW = TextWidth(tail);
    ASSERT_LE(shownW, width);
    ASSERT_GT(shownW, tailW);
    const std::string pathArea = ScreenArea(kDialogX + left, kDialogY + pathTop, width, lineH);
    const std::string tailArea = ScreenArea(kDialogX + left, kDialogY + tailTop, width, lineH);
    ASSERT_FALSE(pathArea.empty() || tailArea.empty()) << "could not read the screen";
    const std::string expected = Cut(tailArea, width, width - tailW, width, 0, lineH);
    ASSERT_TRUE(HasInk(expected));
    // Glyph positions are whole pixels; allow the ellipsis' rounding.
    bool found = false;
    for (int shift = -1; shift <= 1 && !found; ++shift) {
        const int end = shownW + shift;
        if (end - tailW >= 0 && end <= width)
            found = Cut(pathArea, width, end - tailW, end, 0, lineH) == expected;
    }
    EXPECT_TRUE(found) << "the path line does not end in " << tail << " drawn at the dialog font's size";
    EXPECT_TRUE(HasInk(Cut(pathArea, width, 0, 4, 0, lineH))) << "no ellipsis at the start";
}

// A click in an edit field lands between the letters drawn there, and typing
// goes in at that byte: names that are not UTF-8 keep their bytes.
TEST_F(DisplayTest, AClickInAnEditFieldPutsTheCursorBetweenTheLettersDrawnThere)
{
    struct Case {
        const char* what;
        std::string text;
        size_t at;
    };
    const Case cases[] = {
        {"after 日本語", "日本語のキック.wav", 9},
        {"after the drum", "🥁drum😀.wav", 4},
        {"after a Windows-1252 byte", "caf\xE9-latin1.wav", 4},
        {"after a combining mark", "cafe\xCC\x81-x.wav", 6},
        {"after a line feed's symbol", "ab\ncd.wav", 3},
        {"after a Hebrew folder", "c:\\שלום\\x.wav", 12},
    };
    const RECT editRect{10, 20, 290, 40};
    MakeDialog("Edit Test", kDialogX, kDialogY, kDialogW, kDialogH);
    HWND edit = AddControl("edit", "", ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, kEditId, editRect.left, editRect.top,
                           editRect.right - editRect.left, editRect.bottom - editRect.top);
    ShowDialog();
    auto* input = dynamic_cast<Fl_Input*>(edit->view);
    ASSERT_NE(input, nullptr);
    // The field's frame and the text's inset.
    const int textLeft = kDialogX + editRect.left + Fl::box_dx(input->box()) + 2;
    const int middleY = kDialogY + (editRect.top + editRect.bottom) / 2;
    for (const Case& c : cases) {
        SendMessageA(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(c.text.c_str()));
        Pump(30);
        const int x = textLeft + FltkTextLayout(c.text, TextForm::kPath).CursorX(c.at);
        // (xdotool's --sync waits for a move: come from elsewhere.)
        Xdo("mousemove --sync 0 0");
        Xdo("mousemove --sync " + std::to_string(x) + " " + std::to_string(middleY) + " click 1");
        ASSERT_TRUE(PumpUntil([&] { return input->position() == static_cast<int>(c.at); }, 1000))
            << c.what << ": the cursor is at " << input->position();
        Xdo("type Z");
        std::string expected = c.text;
        expected.insert(c.at, "Z");
        EXPECT_TRUE(PumpUntil([&] { return edit->text == expected; }, 1000)) << c.what << ": " << edit->text;
        // Wait out the double-click time before the next click.
        Pump(400);
    }
}

// The information text goes through the same layer: two lines that differ
// in one CJK character look different, and a line wider than the box gives
// the horizontal bar something to scroll.
TEST_F(DisplayTest, TheInformationTextDrawsEveryScript)
{
    const RECT rect{10, 10, 290, 190};
    MakeDialog("Info Test", kDialogX, kDialogY, kDialogW, kDialogH);
    HWND edit = AddControl("edit", "日本語のキック.wav\r\n日本語のキッグ.wav\r\n🥁drum😀.wav",
                           ES_MULTILINE | ES_READONLY | WS_VSCROLL | WS_HSCROLL | WS_BORDER, kEditId, rect.left,
                           rect.top, rect.right - rect.left, rect.bottom - rect.top);
    ShowDialog();
    Pump(100);
    auto* view = dynamic_cast<Fl_Group*>(edit->view);
    ASSERT_NE(view, nullptr);
    Fl_Scrollbar* horizontal = nullptr;
    for (int i = 0; i < view->children(); ++i)
        if (auto* bar = dynamic_cast<Fl_Scrollbar*>(view->child(i)); bar && bar->type() == FL_HORIZONTAL)
            horizontal = bar;
    ASSERT_NE(horizontal, nullptr);
    EXPECT_LE(horizontal->maximum(), horizontal->minimum()) << "the short lines need no scrolling";

    const int rowH = TextLineHeight(), border = 2, w = 200;
    const std::string area = ScreenArea(kDialogX + rect.left + border, kDialogY + rect.top + border, w, 3 * rowH);
    ASSERT_FALSE(area.empty()) << "could not read the screen";
    auto row = [&](int i) { return Cut(area, w, 0, w, i * rowH, (i + 1) * rowH); };
    EXPECT_TRUE(HasInk(row(0)));
    EXPECT_NE(row(0), row(1)) << "キック and キッグ look the same";
    EXPECT_TRUE(HasInk(row(2)));

    SendMessageA(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>((std::string(60, 'w') + " 鼓声").c_str()));
    Pump(100);
    EXPECT_GT(horizontal->maximum(), horizontal->minimum()) << "a line wider than the box cannot be scrolled to";
}
