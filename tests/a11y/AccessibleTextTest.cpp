// The text a screen reader reads from a model: characters, not bytes, as the
// text is shown, and the units a reader moves by.
#include <gtest/gtest.h>

#include <string>

#include "platform/a11y/AccessibleText.h"

namespace {

using Unit = AccessibleText::Unit;

std::string At(const AccessibleText& t, int offset, Unit unit)
{
    int start = -1, end = -1;
    t.UnitAt(offset, unit, &start, &end);
    return t.Slice(start, end);
}

TEST(AccessibleTextTest, CountsCharactersOfTheShownTextAndDropsCarriageReturns)
{
    // "é" in UTF-8 is one character; a lone 0xE9 byte is Windows-1252's é
    // too; "\r\n" reads as one line end.
    const AccessibleText utf8("caf\xC3\xA9\r\nx");
    EXPECT_EQ(utf8.Utf8(), "caf\xC3\xA9\nx");
    EXPECT_EQ(utf8.Length(), 6);
    EXPECT_EQ(utf8.CharAt(3), 0xE9u);
    const AccessibleText cp1252("caf\xE9");
    EXPECT_EQ(cp1252.Utf8(), "caf\xC3\xA9");
    EXPECT_EQ(cp1252.Length(), 4);
    // The caret after "\r\n" (byte 7 of the model) is character 5.
    EXPECT_EQ(AccessibleText::CharOfModelByte("caf\xC3\xA9\r\nx", 7), 5);
    EXPECT_EQ(AccessibleText::CharOfModelByte("caf\xE9", 4), 4);
}

TEST(AccessibleTextTest, GivesTheUnitsAReaderMovesBy)
{
    const AccessibleText t("Brisola plays samples.\r\nSecond line here\r\n\r\nlast");
    struct Case {
        int offset;
        Unit unit;
        const char* expected;
    };
    const Case cases[] = {
        {0, Unit::kChar, "B"},
        {2, Unit::kWordStart, "Brisola "},
        {8, Unit::kWordStart, "plays "},
        {23, Unit::kWordStart, "Second "},
        {3, Unit::kLineStart, "Brisola plays samples.\n"},
        {30, Unit::kLineStart, "Second line here\n"},
        {40, Unit::kLineStart, "\n"},
        {42, Unit::kLineStart, "last"},
        {30, Unit::kLineEnd, "\nSecond line here"},
        {5, Unit::kSentenceStart, "Brisola plays samples.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(At(t, c.offset, c.unit), c.expected);
    }
    int start, end;
    t.UnitAfter(3, Unit::kLineStart, &start, &end);
    EXPECT_EQ(t.Slice(start, end), "Second line here\n");
    t.UnitBefore(30, Unit::kLineStart, &start, &end);
    EXPECT_EQ(t.Slice(start, end), "Brisola plays samples.\n");
    t.UnitBefore(0, Unit::kLineStart, &start, &end);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 0);
}

TEST(AccessibleTextTest, BreaksWordsInScriptsWithoutSpaces)
{
    // Thai writes words without spaces: Pango's dictionary breaks them.
    const AccessibleText thai("\xE0\xB8\xAA\xE0\xB8\xA7\xE0\xB8\xB1\xE0\xB8\xAA\xE0\xB8\x94\xE0\xB8\xB5"
                              "\xE0\xB8\x84\xE0\xB8\xA3\xE0\xB8\xB1\xE0\xB8\x9A");   // สวัสดีครับ
    EXPECT_LT(At(thai, 0, Unit::kWordStart).size(), thai.Utf8().size());
}

}   // namespace
