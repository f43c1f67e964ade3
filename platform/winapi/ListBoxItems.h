// The items of a list box, packed: every shown text lies in one byte block
// (a kind byte, the text, a NUL) and the shown order is a vector of 4-byte
// offsets into it, so an item costs its text's length plus six bytes and no
// heap allocation of its own. Items are added as a batch (Append, then
// Commit), which a sorted list sorts once and merges into its order.
// UI-thread only, like the window models that hold it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

struct ListBoxItem {
    enum Kind : unsigned char { kString, kDrive, kParent, kDirectory, kFile };
    std::string text;   // as shown: "[-c-]", "[..]", "[name]", "name"
    Kind kind = kString;

    // As DlgDirSelectExA gives it back: "c:", "..\", "name\", "name".
    std::string Decoded() const;
};

class ListBoxItems {
public:
    size_t size() const { return m_order.size(); }
    bool empty() const { return m_order.empty(); }

    // Item i in shown order; valid until the next change of the list.
    std::string_view Text(size_t i) const;
    ListBoxItem::Kind KindAt(size_t i) const { return static_cast<ListBoxItem::Kind>(m_text[m_order[i]]); }

    // A copy of item i, for tests and tools; the hot paths use Text().
    ListBoxItem operator[](size_t i) const { return {std::string(Text(i)), KindAt(i)}; }

    class const_iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = ListBoxItem;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = ListBoxItem;
        const_iterator(const ListBoxItems* items, size_t i) : m_items(items), m_i(i) {}
        ListBoxItem operator*() const { return (*m_items)[m_i]; }
        const_iterator& operator++()
        {
            ++m_i;
            return *this;
        }
        bool operator==(const const_iterator& o) const { return m_i == o.m_i; }
        bool operator!=(const const_iterator& o) const { return m_i != o.m_i; }

    private:
        const ListBoxItems* m_items;
        size_t m_i;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

    // Adds prefix + name + suffix as a pending item; pending items are not
    // shown until Commit. False when the block is full (4 GiB of text).
    bool Append(ListBoxItem::Kind kind, std::string_view name, std::string_view prefix = {},
                std::string_view suffix = {});
    // Makes the pending items part of the list: with sorted, in the one
    // order of the list (see Less), else at the end in the order appended.
    void Commit(bool sorted);
    // Empties the list and gives its memory back.
    void Clear();
    // Reserves room for this many more items whose records (kind byte, text,
    // NUL) take textBytes in all.
    void Reserve(size_t items, size_t textBytes);

    // The list's one order: punctuation and symbols before digits before
    // letters, case-insensitive (ASCII), a text before every longer text it
    // begins, ties broken by the exact bytes.
    static bool Less(std::string_view a, std::string_view b);

private:
    const char* TextAt(uint32_t offset) const { return m_text.data() + offset + 1; }
    void SortPending();

    std::vector<char> m_text;          // kind byte, text, NUL; in the order added
    std::vector<uint32_t> m_order;     // shown order: offsets of the records
    std::vector<uint32_t> m_pending;   // appended, not yet committed
};
