// A name cannot rearrange the line it stands in: each name (each part of a
// path) is isolated, so what it holds, a right-to-left word or a direction
// control, orders only the name itself; and a control character in it is
// drawn as its symbol, never as a break. In the shown text, the list, the
// path line, the edit fields and the boxes; the bytes stay the model's.
#include <FL/Fl.H>
#include <FL/Fl_Input.H>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "display/DisplayFixture.h"
#include "display/XInput.h"
#include "platform/fltk/FltkText.h"
#include "platform/winapi/DriveMap.h"
#include "support/ScopedDriveMap.h"

// The direction controls, as separate literals so that a letter after one
// cannot be read as part of its escape.
#define LRI "\xE2\x81\xA6"
#define RLI "\xE2\x81\xA7"
#define PDI "\xE2\x81\xA9"
#define RLO "\xE2\x80\xAE"
#define PDF "\xE2\x80\xAC"

namespace {

constexpr DWORD kSsRight = 0x2;   // a static's text against its right edge

// Pixels of a column range [x0, x1) of a row band [y0, y1) of an area read
// w pixels wide.
std::string Cut(const std::string& area, int w, int x0, int x1, int y0, int y1)
{
    std::string out;
    for (int y = y0; y < y1; ++y)
        out += area.substr(static_cast<size_t>((y * w + x0) * 3), static_cast<size_t>((x1 - x0) * 3));
    return out;
}

// The rightmost column of an area w pixels wide that holds ink, or -1.
int RightmostInk(const std::string& area, int w)
{
    const int h = static_cast<int>(area.size() / 3) / w;
    for (int x = w - 1; x >= 0; --x)
        if (HasInk(Cut(area, w, x, x + 1, 0, h)))
            return x;
    return -1;
}

int LeftmostInk(const std::string& area, int w)
{
    const int h = static_cast<int>(area.size() / 3) / w;
    for (int x = 0; x < w; ++x)
        if (HasInk(Cut(area, w, x, x + 1, 0, h)))
            return x;
    return -1;
}

// Whether the ink of tail, drawn alone, is what line ends with: their last
// columns of ink, as wide as tail's ink, look alike. Both areas are one
// text line high and start at the line's top.
bool EndsWith(const std::string& line, int lineW, const std::string& tail, int tailW)
{
    const int h = static_cast<int>(tail.size() / 3) / tailW;
    const int tailLeft = LeftmostInk(tail, tailW), tailRight = RightmostInk(tail, tailW);
    const int lineRight = RightmostInk(line, lineW);
    if (tailLeft < 0 || lineRight < 0)
        return false;
    const int width = tailRight - tailLeft + 1;
    if (lineRight + 1 < width)
        return false;
    return LookAlike(Cut(line, lineW, lineRight + 1 - width, lineRight + 1, 0, h),
                     Cut(tail, tailW, tailLeft, tailRight + 1, 0, h));
}

std::string Show(const std::vector<std::pair<int, int>>& ranges)
{
    std::string s;
    for (const auto& r : ranges)
        s += "[" + std::to_string(r.first) + ", " + std::to_string(r.second) + ") ";
    return s;
}

// A box's lines, with "{" and "}" around what is shown as a path.
std::vector<std::string> Marked(const BoxLines& box)
{
    std::vector<std::string> out;
    for (const BoxLines::Line& line : box.Lines()) {
        std::string s = line.bytes;
        for (auto p = line.paths.rbegin(); p != line.paths.rend(); ++p) {
            s.insert(p->second, "}");
            s.insert(p->first, "{");
        }
        out.push_back(s);
    }
    return out;
}

}   // namespace

TEST(TextShown, NamesStandIsolatedWithTheirControlCharactersAsSymbols)
{
    struct Case {
        const char* what;
        TextForm form;
        std::string bytes, shown;
    };
    const Case cases[] = {
        {"a path: each part a name", TextForm::kPath, "c:\\x" RLO "y\\*.wav",
         LRI "c:" PDI "\\" LRI "x" RLO "y" PDI "\\" LRI "*.wav" PDI},
        {"letters and punctuation alone stay as they are", TextForm::kPath, "c:\\samples\\*.wav", "c:\\samples\\*.wav"},
        {"control characters", TextForm::kPath, "a\nb\rc\td\x7F", LRI "a␊b␍c␉d␡" PDI},
        {"a folder in the list", TextForm::kListRow, "[a\nb]", "[" LRI "a␊b" PDI "]"},
        {"a file in the list", TextForm::kListRow, "a\tb.wav", LRI "a␉b.wav" PDI},
        {"a drive in the list", TextForm::kListRow, "[-c-]", "[-c-]"},
        {"a name's pop with nothing of its own to close", TextForm::kPath, "a" PDI RLO "b", LRI "a" RLO "b" PDI},
        {"an isolate a name leaves open", TextForm::kPath, "a" RLI "b", LRI "a" RLI "b" PDI PDI},
        {"Windows-1252 bytes in a name", TextForm::kPath, "caf\xE9\r", LRI "café␍" PDI},
        {"the program's words keep their tabs and breaks", TextForm::kPlain, "a\tb\n", "a\tb\n"},
        {"a direction control in the program's words is not applied", TextForm::kPlain, "x" RLO ": y" PDF, "x: y"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShownText(c.bytes, c.form), c.shown) << c.what;
}

// Offsets in and out stay the model's bytes: a cursor put at a byte and the
// byte found where that cursor stands are the same, across isolates,
// symbols and Windows-1252 bytes.
TEST_F(DisplayTest, ByteOffsetsSurviveIsolatesAndSymbols)
{
    for (const std::string text : {"c:\\a\nb\\x\ty.wav", "caf\xE9\r-\x93q\x94.wav", "[a\rb]"}) {
        FltkTextLayout layout(text, TextForm::kPath);
        int last = -1;
        for (size_t i = 0; i <= text.size(); ++i) {
            const int x = layout.CursorX(i);
            EXPECT_GT(x, last) << "at byte " << i << " of " << text;
            EXPECT_EQ(layout.IndexAtX(x), i) << "at byte " << i << " of " << text;
            last = x;
        }
        EXPECT_EQ(layout.CursorX(text.size()), layout.Width()) << text;
        EXPECT_EQ(layout.UnknownGlyphs(), 0) << text;
    }
}

// Each part named stands whole, and they stand left to right in the order
// given: a name's own direction never carries past its end, and two Hebrew
// folders of a path keep their order.
TEST_F(DisplayTest, ANameOrdersOnlyItself)
{
    struct Case {
        const char* what;
        TextForm form;
        std::string text;
        std::vector<std::string> parts;   // in the text's order, each drawn whole
    };
    const Case cases[] = {
        {"a reversing folder in the path line",
         TextForm::kPath,
         "c:\\x" RLO "yz\\*.wav",
         {"c:\\x", RLO "yz", "\\*.wav"}},
        {"a reversing folder that ends its own reversal",
         TextForm::kPath,
         "c:\\" RLO "ab" PDF "\\*.wav",
         {"c:\\", RLO "ab" PDF, "\\*.wav"}},
        {"two Hebrew folders", TextForm::kPath, "c:\\אבג\\דהו\\*.wav", {"c:\\", "אבג", "\\", "דהו", "\\*.wav"}},
        {"a Hebrew folder before digits",
         TextForm::kPath,
         "c:\\שלום\\2024\\*.wav",
         {"c:\\", "שלום", "\\", "2024", "\\*.wav"}},
        {"an Arabic folder before a Latin file",
         TextForm::kPath,
         "c:\\طبل\\kick 1.wav",
         {"c:\\", "طبل", "\\", "kick 1.wav"}},
        {"a reversing folder in the list", TextForm::kListRow, "[" RLO "ab]", {"[", RLO "ab", "]"}},
    };
    for (const Case& c : cases) {
        FltkTextLayout layout(c.text, c.form);
        size_t at = 0;
        int right = 0;
        for (const std::string& part : c.parts) {
            ASSERT_EQ(c.text.compare(at, part.size(), part), 0) << c.what << ": " << part;
            const auto ranges = layout.Ranges(at, at + part.size());
            ASSERT_EQ(ranges.size(), 1u) << c.what << ": " << part << " stands in pieces: " << Show(ranges);
            EXPECT_GE(ranges[0].first, right) << c.what << ": " << part << " stands left of what comes before it";
            right = ranges[0].second;
            at += part.size();
        }
        EXPECT_EQ(right, layout.Width()) << c.what << ": the last part does not end the line";
    }
}

// A box knows its paths from the drive map, which has just translated each:
// there a line feed is a name's, and the words after a path are the box's.
TEST(BoxText, ThePathsTheDriveMapTranslatedLatelyAreShownAsPaths)
{
    ScopedDriveMap drives({{'c', "/srv/c"}});
    struct Case {
        const char* what;
        std::vector<std::string> translated;
        std::string text;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"an open that fails",
         {"c:\\s\\a\nb.wav"},
         "c:\\s\\a\nb.wav\n\rThe sound file cannot be read.",
         {"{c:\\s\\a\nb.wav}", "The sound file cannot be read."}},
        {"a folder that cannot be read",
         {"c:\\s\\d" RLO "ir\\"},
         "c:\\s\\d" RLO "ir\\: Permission denied",
         {"{c:\\s\\d" RLO "ir\\}: Permission denied"}},
        {"a folder of a path translated",
         {"c:\\s\\de\rep\\x.wav"},
         "c:\\s\\de\rep\\: No such file or directory",
         {"{c:\\s\\de\rep\\}: No such file or directory"}},
        {"a path inside the words",
         {"c:\\x\r.wav", "c:\\.brisola-old-abc"},
         "c:\\x\r.wav: No space left on device\nThe old file could not get its name back: it is now "
         "c:\\.brisola-old-abc.",
         {"{c:\\x\r.wav}: No space left on device",
          "The old file could not get its name back: it is now {c:\\.brisola-old-abc}."}},
        {"the longest path translated",
         {"c:\\s\\a\nb.wav", "c:\\s\\a"},
         "c:\\s\\a\nb.wav: Input/output error",
         {"{c:\\s\\a\nb.wav}: Input/output error"}},
        {"no path translated", {}, "q:\\never\nseen\r: x", {"q:\\never", "seen: x"}},
    };
    for (const Case& c : cases) {
        for (const std::string& path : c.translated)
            DriveMap::Current().ToPosix(path);
        EXPECT_EQ(Marked(BoxLines(c.text)), c.lines) << c.what;
    }
}

// A long path wraps: each piece still shows its part of the path as a path.
TEST_F(DisplayTest, APathWrappedInABoxStaysAPathOnEveryLine)
{
    std::string path = "c:";
    for (int i = 0; i < 12; ++i)
        path += "\\folder\n" RLO + std::to_string(i);
    DriveMap::Current().ToPosix(path);
    const int maxWidth = 200;
    const BoxLines box(path + ": Permission denied", maxWidth);
    ASSERT_GT(box.Lines().size(), 2u);
    // What the lines show as a path, in order, is the path; the rest is the
    // box's words (less the blanks the lines broke at).
    std::string shownAsPath, rest;
    for (const BoxLines::Line& line : box.Lines()) {
        EXPECT_LE(FltkTextLayout(line.bytes, line.paths).Width(), maxWidth) << line.bytes;
        size_t at = 0;
        for (const auto& [from, to] : line.paths) {
            rest += line.bytes.substr(at, from - at);
            shownAsPath += line.bytes.substr(from, to - from);
            at = to;
        }
        rest += line.bytes.substr(at);
    }
    EXPECT_EQ(shownAsPath, path);
    rest.erase(std::remove(rest.begin(), rest.end(), ' '), rest.end());
    EXPECT_EQ(rest, ":Permissiondenied");
}

// On the screen: the path line ends in its pattern, however its folders
// are named, and stays one line.
TEST_F(DisplayTest, ThePathLineEndsInItsPatternWhateverItsFoldersHold)
{
    const int lineH = TextLineHeight();
    const int left = 10, width = 280, tailTop = 20;
    const std::string tail = "\\*.wav";
    const std::vector<std::string> paths = {"c:\\samples\\x" RLO "yz\\*.wav", "c:\\samples\\line\nfeed\\*.wav",
                                            "c:\\שלום\\עולם\\*.wav"};
    MakeDialog("Path Test", kDialogX, kDialogY, kDialogW, kDialogH);
    AddControl("static", tail, kSsRight, kTextId, left, tailTop, width, lineH);
    for (size_t i = 0; i < paths.size(); ++i)
        AddControl("static", paths[i], SS_LEFT, 3000 + static_cast<int>(i), left,
                   tailTop + static_cast<int>(i + 1) * 2 * lineH, width, lineH);
    ShowDialog();
    Pump(100);
    const std::string tailArea = ScreenArea(kDialogX + left, kDialogY + tailTop, width, lineH);
    ASSERT_TRUE(HasInk(tailArea)) << "could not read the screen";
    for (size_t i = 0; i < paths.size(); ++i) {
        const int top = kDialogY + tailTop + static_cast<int>(i + 1) * 2 * lineH;
        const std::string line = ScreenArea(kDialogX + left, top, width, lineH);
        EXPECT_TRUE(EndsWith(line, width, tailArea, width)) << paths[i] << ": the path line does not end in " << tail;
    }
}

// A name's line feed, carriage return or tab is drawn as its symbol: the
// row, the path line and the field look as they do with the symbol itself
// in the name.
TEST_F(DisplayTest, ControlCharactersInNamesAreDrawnAsTheirSymbols)
{
    const int lineH = TextLineHeight();
    MakeDialog("Symbol Test", kDialogX, kDialogY, kDialogW, kDialogH);
    const RECT listRect{10, 10, 150, 120};
    HWND list = AddControl("listbox", "", LBS_NOTIFY | WS_VSCROLL | WS_BORDER, kListId, listRect.left, listRect.top,
                           listRect.right - listRect.left, listRect.bottom - listRect.top);
    const std::vector<std::string> rows = {"[a\nb]", "[a␊b]", "x\ty.wav", "x␉y.wav", "k\rz.wav", "k␍z.wav"};
    for (const std::string& r : rows)
        SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(r.c_str()));
    struct Pair {
        const char* what;
        const char* className;
        DWORD style;
        std::string text, withSymbol;
    };
    const Pair pairs[] = {
        {"the path line", "static", SS_LEFT, "c:\\a\nb\\c\rd\\*.wav", "c:\\a␊b\\c␍d\\*.wav"},
        {"the sample's name", "edit", ES_READONLY | ES_AUTOHSCROLL | WS_BORDER, "tab\there\n.wav", "tab␉here␊.wav"},
    };
    const int pairX = 160, pairW = 130, pairH = lineH + 6;
    int y = 10;
    for (const Pair& p : pairs) {
        AddControl(p.className, p.text, p.style, IDC_STATIC, pairX, y, pairW, pairH);
        AddControl(p.className, p.withSymbol, p.style, IDC_STATIC, pairX, y + 2 * pairH, pairW, pairH);
        y += 4 * pairH;
    }
    ShowDialog();
    Pump(100);

    const int border = 2, w = listRect.right - listRect.left - 2 * border - 20;
    const std::string area =
        ScreenArea(kDialogX + listRect.left + border, kDialogY + listRect.top + border, w, 6 * lineH);
    ASSERT_FALSE(area.empty()) << "could not read the screen";
    for (size_t i = 0; i < rows.size(); i += 2) {
        const std::string row = Cut(area, w, 0, w, static_cast<int>(i) * lineH, static_cast<int>(i + 1) * lineH);
        EXPECT_TRUE(HasInk(row)) << rows[i];
        EXPECT_EQ(row, Cut(area, w, 0, w, static_cast<int>(i + 1) * lineH, static_cast<int>(i + 2) * lineH))
            << "the list's row " << rows[i] << " is not drawn as " << rows[i + 1];
    }
    y = 10;
    for (const Pair& p : pairs) {
        const std::string drawn = ScreenArea(kDialogX + pairX, kDialogY + y, pairW, pairH);
        const std::string expected = ScreenArea(kDialogX + pairX, kDialogY + y + 2 * pairH, pairW, pairH);
        EXPECT_TRUE(HasInk(expected)) << p.what;
        EXPECT_EQ(drawn, expected) << p.what << ": " << p.text << " is not drawn as " << p.withSymbol;
        y += 4 * pairH;
    }
}
