/*
 * Reads byte strings as text: valid UTF-8 sequences pass through unchanged, and every other byte
 * becomes one character through CharacterOfLoneByte, written back as UTF-8. BytesAsUtf8 first
 * checks whether the whole string is valid UTF-8 and, if so, copies it as is. Only otherwise does
 * it rebuild the text and, on request, the map from byte offsets to text offsets.
 */
#include "platform/winapi/TextBytes.h"

namespace {

// Windows-1252's letters for 0x80-0x9F; the five it leaves out keep their
// own code points. From 0xA0 on it is Latin-1.
constexpr uint16_t kCp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                      0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

}   // namespace

void AppendUtf8(std::string& out, uint32_t c)
{
    // One to three bytes by range: for 0xE9 the bytes are 0xC3 (0xC0 | 0xE9 >> 6) and 0xA9 (0x80 |
    // 0xE9 & 0x3F).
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

size_t Utf8SequenceAt(std::string_view s, size_t i)
{
    const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    // A zero byte is not taken as a sequence, so it goes through CharacterOfLoneByte and shows as
    // U+FFFD.
    if (c >= 0x01 && c < 0x80)
        return 1;
    size_t n = 0;
    uint32_t cp = 0;
    // Lead bytes 0xC0, 0xC1 and anything above 0xF4 start no sequence, and neither does a
    // continuation byte standing alone.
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
    // Rejects overlong three- and four-byte forms, surrogates and values above U+10FFFF. For
    // example, E0 80 80 decodes to 0, which is below 0x800, so it gives 0.
    if ((n == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
        return 0;
    return n;
}

uint32_t CharacterOfLoneByte(unsigned char c)
{
    if (c == 0)
        return 0xFFFD;
    return c >= 0x80 && c < 0xA0 ? kCp1252High[c - 0x80] : c;
}

std::string BytesAsUtf8(std::string_view bytes, std::vector<uint32_t>* offsetOf)
{
    std::string text;
    if (offsetOf)
        offsetOf->clear();
    size_t i = 0;
    while (i < bytes.size()) {
        const size_t n = Utf8SequenceAt(bytes, i);
        if (n == 0)
            break;
        i += n;
    }
    // When every byte is valid, the text is the bytes and offsetOf stays empty.
    if (i == bytes.size()) {
        text.assign(bytes.data(), bytes.size());
        return text;
    }
    text.reserve(bytes.size() + 8);
    if (offsetOf)
        offsetOf->reserve(bytes.size() + 1);
    i = 0;
    while (i < bytes.size()) {
        const size_t n = Utf8SequenceAt(bytes, i);
        if (n > 0) {
            if (offsetOf)
                for (size_t k = 0; k < n; ++k)
                    offsetOf->push_back(static_cast<uint32_t>(text.size() + k));
            text.append(bytes.data() + i, n);
            i += n;
            continue;
        }
        // A lone byte maps to where its replacement starts. For "a" followed by 0xE9 (a lead byte
        // without its two continuations), the text is "a", C3, A9 and offsetOf is {0, 1, 3}, the
        // last entry being the text's length.
        if (offsetOf)
            offsetOf->push_back(static_cast<uint32_t>(text.size()));
        AppendUtf8(text, CharacterOfLoneByte(static_cast<unsigned char>(bytes[i])));
        ++i;
    }
    if (offsetOf)
        offsetOf->push_back(static_cast<uint32_t>(text.size()));
    return text;
}
