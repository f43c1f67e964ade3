// A model's text as a screen reader reads it through AT-SPI's Text
// interface: UTF-8 as it is shown (bytes that are not UTF-8 read as
// Windows-1252), without carriage returns, counted in characters, with the
// units a reader moves by: characters, words, sentences and lines. Words
// and sentences are Pango's, for every script. UI thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class AccessibleText {
public:
    explicit AccessibleText(std::string_view modelBytes);

    const std::string& Utf8() const { return text_; }
    int Length() const { return length_; }
    // Characters [from, to) as UTF-8; to < 0 runs to the end.
    std::string Slice(int from, int to) const;
    uint32_t CharAt(int offset) const;
    // The character the byte of the model's text at modelByte stands for.
    static int CharOfModelByte(std::string_view modelBytes, size_t modelByte);

    enum class Unit { kChar, kWordStart, kWordEnd, kSentenceStart, kSentenceEnd, kLineStart, kLineEnd };
    // The unit at offset, as ATK's text boundaries count it: [*start, *end).
    void UnitAt(int offset, Unit unit, int* start, int* end) const;
    // The unit before or after the one at offset.
    void UnitBefore(int offset, Unit unit, int* start, int* end) const;
    void UnitAfter(int offset, Unit unit, int* start, int* end) const;

private:
    size_t ByteOf(int offset) const;
    // Start and end (before its "\n") of the line holding offset.
    void LineAt(int offset, int* start, int* end) const;
    // Word or sentence starts (or ends) in the line holding offset.
    std::vector<int> Breaks(int offset, Unit unit) const;

    std::string text_;
    int length_ = 0;
    std::vector<uint32_t> charStarts_;   // empty when every character is one byte
};
