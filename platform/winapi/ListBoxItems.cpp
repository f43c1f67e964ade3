#include "platform/winapi/ListBoxItems.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <limits>

namespace {

// The sort weight of every byte, as the old list box sorted: punctuation
// and symbols first, then digits, then letters with case folded; bytes
// above ASCII last, in their order. So "[..]" and "[name]" stand above
// "01-kick.wav", and "[lib]" above "[lib32]". NUL weighs least.
struct WeightTable {
    unsigned char map[256];
    WeightTable()
    {
        auto isDigit = [](int c) { return c >= '0' && c <= '9'; };
        auto isLetter = [](int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
        int weight = 0;
        map[0] = static_cast<unsigned char>(weight++);
        for (int c = 1; c < 128; ++c)
            if (!isDigit(c) && !isLetter(c))
                map[c] = static_cast<unsigned char>(weight++);
        for (int c = '0'; c <= '9'; ++c)
            map[c] = static_cast<unsigned char>(weight++);
        for (int c = 'a'; c <= 'z'; ++c) {
            map[c] = static_cast<unsigned char>(weight);
            map[c - 'a' + 'A'] = static_cast<unsigned char>(weight++);
        }
        for (int c = 128; c < 256; ++c)
            map[c] = static_cast<unsigned char>(weight++);
    }
};
const WeightTable kWeight;

// -1, 0, 1 by the weights of the bytes of two NUL-terminated texts; the NUL folds
// to 0, so a text sorts before every longer text it begins.
int CompareWeighed(const unsigned char* a, const unsigned char* b)
{
    while (*a && kWeight.map[*a] == kWeight.map[*b]) {
        ++a;
        ++b;
    }
    return int(kWeight.map[*a]) - int(kWeight.map[*b]);
}

bool LessTexts(const char* a, const char* b)
{
    int c = CompareWeighed(reinterpret_cast<const unsigned char*>(a), reinterpret_cast<const unsigned char*>(b));
    return c != 0 ? c < 0 : std::strcmp(a, b) < 0;
}

// The weights of eight bytes of a text from depth on, big-endian, padded with 0
// after the text's end. The text is at least depth bytes long.
uint64_t ChunkAt(const char* text, size_t depth)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text) + depth;
    uint64_t key = 0;
    int i = 0;
    for (; i < 8 && p[i]; ++i)
        key = (key << 8) | kWeight.map[p[i]];
    if (i == 0)
        return 0;
    return i == 8 ? key : key << (8 * (8 - i));
}

struct Keyed {
    uint64_t key;
    uint32_t offset;
};

// Sorts by the weights of eight bytes at a time: integer compares on keys computed
// once per item and level, deeper only for items that still tie.
void SortFrom(Keyed* first, Keyed* last, size_t depth, const char* block)
{
    for (Keyed* p = first; p != last; ++p)
        p->key = ChunkAt(block + p->offset + 1, depth);
    std::sort(first, last, [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
    for (Keyed* run = first; run != last;) {
        Keyed* end = run + 1;
        while (end != last && end->key == run->key)
            ++end;
        if (end - run > 1) {
            if ((run->key & 0xFF) == 0) {
                // The texts ended inside this chunk: equal but for case.
                std::sort(run, end, [block](const Keyed& a, const Keyed& b) {
                    return std::strcmp(block + a.offset + 1, block + b.offset + 1) < 0;
                });
            } else {
                SortFrom(run, end, depth + 8, block);
            }
        }
        run = end;
    }
}

}   // namespace

std::string ListBoxItem::Decoded() const
{
    switch (kind) {
    case kDrive: return text.substr(2, 1) + ":";   // "[-c-]"
    case kParent: return "..\\";
    case kDirectory: return text.substr(1, text.size() - 2) + "\\";   // "[name]"
    case kString:
    case kFile: break;
    }
    return text;
}

std::string_view ListBoxItems::Text(size_t i) const { return std::string_view(TextAt(m_order[i])); }

bool ListBoxItems::Less(std::string_view a, std::string_view b)
{
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = kWeight.map[static_cast<unsigned char>(a[i])];
        unsigned char y = kWeight.map[static_cast<unsigned char>(b[i])];
        if (x != y)
            return x < y;
    }
    if (a.size() != b.size())
        return a.size() < b.size();
    return a < b;
}

bool ListBoxItems::Append(ListBoxItem::Kind kind, std::string_view name, std::string_view prefix,
                          std::string_view suffix)
{
    const size_t bytes = 1 + prefix.size() + name.size() + suffix.size() + 1;
    const size_t offset = m_text.size();
    if (offset + bytes > std::numeric_limits<uint32_t>::max())
        return false;
    m_text.resize(offset + bytes);
    char* p = m_text.data() + offset;
    *p++ = static_cast<char>(kind);
    for (std::string_view part : {prefix, name, suffix}) {
        if (!part.empty())   // an empty view may hold no pointer at all
            std::memcpy(p, part.data(), part.size());
        p += part.size();
    }
    *p = '\0';
    m_pending.push_back(static_cast<uint32_t>(offset));
    return true;
}

void ListBoxItems::Reserve(size_t items, size_t textBytes)
{
    m_pending.reserve(m_pending.size() + items);
    m_text.reserve(m_text.size() + textBytes);
}

void ListBoxItems::SortPending()
{
    std::vector<Keyed> keyed(m_pending.size());
    for (size_t i = 0; i < keyed.size(); ++i)
        keyed[i].offset = m_pending[i];
    SortFrom(keyed.data(), keyed.data() + keyed.size(), 0, m_text.data());
    for (size_t i = 0; i < keyed.size(); ++i)
        m_pending[i] = keyed[i].offset;
}

void ListBoxItems::Commit(bool sorted)
{
    if (m_pending.empty())
        return;
    if (!sorted || m_order.empty()) {
        if (sorted)
            SortPending();
        if (m_order.empty()) {
            m_order.swap(m_pending);
        } else {
            m_order.insert(m_order.end(), m_pending.begin(), m_pending.end());
        }
        m_pending = std::vector<uint32_t>();
        return;
    }
    SortPending();
    // Merge by searching the place of each item of the shorter run in the
    // longer one: a few folders among many files cost a few searches. On a
    // tie the item already listed comes first.
    const char* block = m_text.data();
    auto less = [block](uint32_t a, uint32_t b) { return LessTexts(block + a + 1, block + b + 1); };
    std::vector<uint32_t> merged;
    merged.reserve(m_order.size() + m_pending.size());
    if (m_order.size() <= m_pending.size()) {
        auto from = m_pending.begin();
        for (uint32_t x : m_order) {
            auto to = std::lower_bound(from, m_pending.end(), x, less);
            merged.insert(merged.end(), from, to);
            merged.push_back(x);
            from = to;
        }
        merged.insert(merged.end(), from, m_pending.end());
    } else {
        auto from = m_order.begin();
        for (uint32_t x : m_pending) {
            auto to = std::upper_bound(from, m_order.end(), x, less);
            merged.insert(merged.end(), from, to);
            merged.push_back(x);
            from = to;
        }
        merged.insert(merged.end(), from, m_order.end());
    }
    m_order.swap(merged);
    m_pending = std::vector<uint32_t>();
}

void ListBoxItems::Clear()
{
    m_text = std::vector<char>();
    m_order = std::vector<uint32_t>();
    m_pending = std::vector<uint32_t>();
}
