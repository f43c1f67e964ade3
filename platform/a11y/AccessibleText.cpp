/*
 * Converts a model's bytes to UTF-8 without carriage returns and answers questions about it in
 * character offsets, the unit a screen reader counts in. The constructor builds a table of each
 * character's first byte, left empty when every byte is ASCII so that offsets equal bytes; ByteOf
 * and LineAt translate through it. UnitAt finds characters and lines itself, and words and
 * sentences from Pango's break attributes for the line holding the offset. UnitBefore and
 * UnitAfter reach the neighbouring unit by calling UnitAt again.
 */
#include "platform/a11y/AccessibleText.h"

#include <algorithm>

#include <pango/pango.h>

#include "platform/winapi/TextBytes.h"

namespace {
// UTF-8 continuation bytes have the form 10xxxxxx; every other byte starts a character.
bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

std::string WithoutCarriageReturns(std::string text)
{
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
}
}   // namespace

AccessibleText::AccessibleText(std::string_view modelBytes) : text_(WithoutCarriageReturns(BytesAsUtf8(modelBytes)))
{
    const bool oneByteEach = std::none_of(text_.begin(), text_.end(), [](char c) { return c & 0x80; });
    if (oneByteEach) {
        length_ = static_cast<int>(text_.size());
        return;
    }
    // Example "aé" (bytes 61 C3 A9): the starts become [0, 1] and length_ is 2, then the end entry
    // 3 is appended so that ByteOf(length_) gives the end of the text.
    charStarts_.reserve(text_.size() + 1);
    for (size_t i = 0; i < text_.size(); ++i)
        if (!IsContinuation(text_[i]))
            charStarts_.push_back(static_cast<uint32_t>(i));
    length_ = static_cast<int>(charStarts_.size());
    charStarts_.push_back(static_cast<uint32_t>(text_.size()));
}

int AccessibleText::CharOfModelByte(std::string_view modelBytes, size_t modelByte)
{
    // Converts only the prefix, with the same carriage-return removal as the constructor, so the
    // count matches offsets into the text built from the same model.
    const std::string head = WithoutCarriageReturns(BytesAsUtf8(modelBytes.substr(0, modelByte)));
    return static_cast<int>(std::count_if(head.begin(), head.end(), [](char c) { return !IsContinuation(c); }));
}

size_t AccessibleText::ByteOf(int offset) const
{
    // The offset is clamped to [0, length_]; index length_ is valid because of the end entry.
    offset = std::max(0, std::min(offset, length_));
    return charStarts_.empty() ? static_cast<size_t>(offset) : charStarts_[static_cast<size_t>(offset)];
}

std::string AccessibleText::Slice(int from, int to) const
{
    if (to < 0 || to > length_)
        to = length_;
    // From is kept at or below to, so the substr length is never negative.
    from = std::max(0, std::min(from, to));
    return text_.substr(ByteOf(from), ByteOf(to) - ByteOf(from));
}

uint32_t AccessibleText::CharAt(int offset) const
{
    // Out-of-range offsets give 0 instead of reading past the text.
    if (offset < 0 || offset >= length_)
        return 0;
    const size_t b = ByteOf(offset);
    return g_utf8_get_char(text_.data() + b);
}

void AccessibleText::LineAt(int offset, int* start, int* end) const
{
    const size_t at = ByteOf(offset);
    // Searching from at - 1 makes a "\n" at the offset end this line rather than start it; at byte
    // 0 nothing comes before.
    const size_t before = at == 0 ? std::string::npos : text_.rfind('\n', at - 1);
    const size_t lineStart = before == std::string::npos ? 0 : before + 1;
    const size_t newline = text_.find('\n', at);
    const size_t lineEnd = newline == std::string::npos ? text_.size() : newline;
    const auto toChar = [&](size_t byte) {
        if (charStarts_.empty())
            return static_cast<int>(byte);
        // Line bounds are character starts or the text end, so lower_bound lands on their exact
        // index.
        return static_cast<int>(std::lower_bound(charStarts_.begin(), charStarts_.end(), byte) - charStarts_.begin());
    };
    *start = toChar(lineStart);
    *end = toChar(lineEnd);
}

std::vector<int> AccessibleText::Breaks(int offset, Unit unit) const
{
    int lineStart, lineEnd;
    LineAt(offset, &lineStart, &lineEnd);
    const size_t b0 = ByteOf(lineStart), b1 = ByteOf(lineEnd);
    const int chars = lineEnd - lineStart;
    // Pango needs one entry per character plus one for the position after the last; entry i stands
    // for lineStart + i.
    std::vector<PangoLogAttr> attrs(static_cast<size_t>(chars) + 1);
    pango_get_log_attrs(text_.data() + b0, static_cast<int>(b1 - b0), -1, pango_language_get_default(), attrs.data(),
                        chars + 1);
    std::vector<int> breaks;
    for (int i = 0; i <= chars; ++i) {
        const PangoLogAttr& a = attrs[static_cast<size_t>(i)];
        const bool is = unit == Unit::kWordStart       ? a.is_word_start
                        : unit == Unit::kWordEnd       ? a.is_word_end
                        : unit == Unit::kSentenceStart ? a.is_sentence_start
                                                       : a.is_sentence_end;
        if (is)
            breaks.push_back(lineStart + i);
    }
    return breaks;
}

void AccessibleText::UnitAt(int offset, Unit unit, int* start, int* end) const
{
    offset = std::max(0, std::min(offset, length_));
    switch (unit) {
    case Unit::kChar:
        *start = offset;
        *end = std::min(offset + 1, length_);
        return;
    case Unit::kLineStart: {
        int lineEnd;
        LineAt(offset, start, &lineEnd);
        *end = std::min(lineEnd + 1, length_);   // with its "\n"
        return;
    }
    case Unit::kLineEnd: {
        int lineStart;
        LineAt(offset, &lineStart, end);
        *start = std::max(0, lineStart - 1);   // from the "\n" before it
        return;
    }
    default: break;
    }
    // Words and sentences: the break at or before offset to the next one;
    // a unit never runs past its line, whose end closes it.
    int lineStart, lineEnd;
    LineAt(offset, &lineStart, &lineEnd);
    const std::vector<int> breaks = Breaks(offset, unit);
    *start = lineStart;
    *end = std::min(lineEnd + 1, length_);
    for (int b : breaks) {
        if (b <= offset)
            *start = b;
        else {
            *end = b;
            break;
        }
    }
}

void AccessibleText::UnitBefore(int offset, Unit unit, int* start, int* end) const
{
    int s, e;
    UnitAt(offset, unit, &s, &e);
    // A unit that starts at 0 has nothing before it, so an empty range at 0 is returned.
    if (s <= 0) {
        *start = *end = 0;
        return;
    }
    // The end is then clamped to s, so the previous unit never overlaps the one at offset.
    UnitAt(s - 1, unit, start, end);
    *end = std::min(*end, s);
}

void AccessibleText::UnitAfter(int offset, Unit unit, int* start, int* end) const
{
    int s, e;
    UnitAt(offset, unit, &s, &e);
    // A unit reaching the end has nothing after it; the empty range sits at length_.
    if (e >= length_) {
        *start = *end = length_;
        return;
    }
    UnitAt(e, unit, start, end);
    *start = std::max(*start, e);
}
