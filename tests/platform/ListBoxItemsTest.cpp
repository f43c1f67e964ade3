#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "platform/winapi/ListBoxItems.h"

namespace {

std::vector<std::string> Texts(const ListBoxItems& items)
{
    std::vector<std::string> out;
    for (size_t i = 0; i < items.size(); ++i)
        out.emplace_back(items.Text(i));
    return out;
}

void AddBatch(ListBoxItems& items, const std::vector<std::string>& texts, bool sorted = true)
{
    for (const std::string& t : texts)
        items.Append(ListBoxItem::kFile, t);
    items.Commit(sorted);
}

}   // namespace

// As the old list box sorted: symbols before digits before letters, so the
// bracketed drives and folders stand above files whatever their names.
TEST(ListBoxItems, SortedOrderPutsSymbolsBeforeDigitsBeforeLettersFoldsCaseThenPrefixesFirst)
{
    ListBoxItems items;
    AddBatch(items, {"b.wav", "A.wav", "a.wav", "[sub]", "[..]", "[-c-]",   "ab",          "AB",    "a",  "abc",
                     "_x",    "0.wav", "Z\xFF", "z\x01", "z",    "[lib32]", "01-kick.wav", "[lib]", "~x", "9"});
    std::vector<std::string> want = {"[-c-]", "[..]",        "[lib]", "[lib32]", "[sub]", "_x",    "~x",
                                     "0.wav", "01-kick.wav", "9",     "a",       "A.wav", "a.wav", "AB",
                                     "ab",    "abc",         "b.wav", "z",       "z\x01", "Z\xFF"};
    EXPECT_EQ(Texts(items), want);
}

// Names that tie over whole 8-byte chunks and differ in case or length at
// the chunk edges, against a plain comparison sort with the list's order.
TEST(ListBoxItems, ChunkedSortAgreesWithTheListOrderOnManyNearlyEqualNames)
{
    std::mt19937 random(7);
    const char alphabet[] = {'a', 'A', 'b', '_', '.', '\xE9'};
    std::vector<std::string> names;
    for (int i = 0; i < 20000; ++i) {
        std::string n = (i % 2) ? "kick_000" : "Kick_000";
        size_t length = random() % 20;
        for (size_t k = 0; k < length; ++k)
            n += alphabet[random() % sizeof alphabet];
        names.push_back(n);
    }
    ListBoxItems items;
    // Two batches merged, as the two passes of a listing are.
    AddBatch(items, std::vector<std::string>(names.begin(), names.begin() + 3000));
    AddBatch(items, std::vector<std::string>(names.begin() + 3000, names.end()));
    std::vector<std::string> want = names;
    std::stable_sort(want.begin(), want.end(),
                     [](const std::string& a, const std::string& b) { return ListBoxItems::Less(a, b); });
    EXPECT_EQ(Texts(items), want);
}

TEST(ListBoxItems, UnsortedListKeepsTheOrderAddedAndResetGivesMemoryBack)
{
    ListBoxItems items;
    AddBatch(items, {"b", "a"}, false);
    AddBatch(items, {"c", "B"}, false);
    EXPECT_EQ(Texts(items), (std::vector<std::string>{"b", "a", "c", "B"}));
    items.Clear();
    EXPECT_TRUE(items.empty());
    AddBatch(items, {"x"});
    EXPECT_EQ(Texts(items), std::vector<std::string>{"x"});
    EXPECT_EQ(items[0].kind, ListBoxItem::kFile);
}
