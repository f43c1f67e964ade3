// DecodeBmp on files built here byte by byte: every supported layout decodes
// to the right pixels, and damaged or hostile input yields nullptr without
// reading outside the buffer (the sanitizer build checks the latter).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/winapi/Bitmap.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Writes the low 16 bits of v little-endian at offset at. The vector must already be long enough,
// which Build ensures by sizing it before any Put.
void Put16(Bytes& b, size_t at, uint32_t v)
{
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}

// Byte i gets bits 8i to 8i+7, so 0x12345678 is stored as 78 56 34 12.
void Put32(Bytes& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = uint8_t(v >> (8 * i));
}

// One bitmap file to build; each field feeds a header field that Build writes.
struct Layout {
    const char* name;
    unsigned bpp;
    int width;
    int height;                // negative: top row first in the file
    uint32_t headerBytes;      // 12, 40, 108, 124
    uint32_t colorsUsed = 0;   // 0: all 2^bpp
    bool bitfields = false;    // 32 bpp with masks red=low byte, blue=third byte
};

// The row count regardless of storage order: a height of -4 and a height of 4 both give 4 rows.
int Rows(const Layout& l) { return l.height < 0 ? -l.height : l.height; }

// The number of colour table entries: none above 8 bpp, otherwise colorsUsed when it is set, else
// 2^bpp. So 4 bpp with colorsUsed 0 gives 16, and 8 bpp with colorsUsed 7 gives 7.
uint32_t PaletteSize(const Layout& l) { return l.bpp > 8 ? 0 : (l.colorsUsed ? l.colorsUsed : (1u << l.bpp)); }

// The picture every layout encodes: a palette index, or a colour.
uint32_t IndexAt(const Layout& l, int x, int y) { return uint32_t(x + 2 * y) % PaletteSize(l); }
// A distinct colour for each index; index 2 gives (33, 239, 13). The uint8_t casts wrap values
// past 255.
std::array<uint8_t, 3> PaletteColour(uint32_t i)
{
    return {uint8_t(i * 16 + 1), uint8_t(255 - i * 8), uint8_t(i * 3 + 7)};
}
// The direct colour for 24 and 32 bpp pixels; x=1, y=2 gives (43, 105, 29).
std::array<uint8_t, 3> ColourAt(int x, int y)
{
    return {uint8_t(x * 40 + 3), uint8_t(y * 50 + 5), uint8_t(x * 7 + y * 11)};
}

// What the decoder must produce at (x, y): the palette colour of the pixel's index at 8 bpp or
// below, else the direct colour.
std::array<uint8_t, 3> Expect(const Layout& l, int x, int y)
{
    return l.bpp <= 8 ? PaletteColour(IndexAt(l, x, y)) : ColourAt(x, y);
}

// Lays out the 14-byte file header, the info header of the chosen size, any masks, the palette,
// then the pixel rows, bottom-up or top-down.
Bytes Build(const Layout& l)
{
    // A 12-byte header is the core form, with 16-bit sides and 3-byte palette entries.
    const bool core = l.headerBytes == 12;
    // Masks follow the header only for a 40-byte header. In the 108 and 124-byte headers, the same
    // file offsets fall inside the header's own mask fields.
    const size_t masksAfter = (l.bitfields && l.headerBytes == 40) ? 12 : 0;
    const size_t entryBytes = core ? 3 : 4;
    const size_t paletteBytes = PaletteSize(l) * entryBytes;
    // Example: 4 bpp, a 40-byte header and 16 colours give 14+40+0+64 = 118.
    const size_t offBits = 14 + l.headerBytes + masksAfter + paletteBytes;
    // Rows are padded to whole 4-byte words: 9 pixels at 1 bpp need 9 bits and take 4 bytes, and 5
    // pixels at 24 bpp need 15 bytes and take 16.
    const size_t rowBytes = ((size_t(l.width) * l.bpp + 31) / 32) * 4;
    const int rows = Rows(l);
    // Starts zero-filled, so padding and unset header fields are 0 and the bit-or packing below
    // starts from clean bytes.
    Bytes b(offBits + rowBytes * rows, 0);

    b[0] = 'B';
    b[1] = 'M';
    // The total file size goes at offset 2, the pixel data offset at 10 and the header size at 14.
    Put32(b, 2, uint32_t(b.size()));
    Put32(b, 10, uint32_t(offBits));
    Put32(b, 14, l.headerBytes);
    if (core) {
        Put16(b, 18, uint32_t(l.width));
        Put16(b, 20, uint32_t(l.height));
        Put16(b, 22, 1);
        Put16(b, 24, l.bpp);
    } else {
        // The info header: 32-bit sides, one plane, bpp, compression 3 for bit fields or 0
        // otherwise, image size at 34, and colours used at 46.
        Put32(b, 18, uint32_t(l.width));
        Put32(b, 22, uint32_t(l.height));
        Put16(b, 26, 1);
        Put16(b, 28, l.bpp);
        Put32(b, 30, l.bitfields ? 3 : 0);
        Put32(b, 34, uint32_t(rowBytes * rows));
        Put32(b, 46, l.colorsUsed);
        if (l.bitfields) {
            // The masks start at offset 54 and put red in the low byte and blue in the third,
            // matching how the pixels are written below.
            const size_t m = 14 + 40;
            Put32(b, m, 0x000000FF);
            Put32(b, m + 4, 0x0000FF00);
            Put32(b, m + 8, 0x00FF0000);
        }
    }
    // Palette entries are stored blue, green, red. Non-core files add a fourth byte, which stays
    // 0.
    const size_t palette = 14 + l.headerBytes + masksAfter;
    for (uint32_t i = 0; i < PaletteSize(l); ++i) {
        const auto c = PaletteColour(i);
        uint8_t* e = &b[palette + i * entryBytes];
        e[0] = c[2];
        e[1] = c[1];
        e[2] = c[0];
    }
    for (int y = 0; y < rows; ++y) {
        // Bottom-up files store the last picture row first; with 3 rows, picture row 0 is file row
        // 2.
        const int fileRow = l.height < 0 ? y : rows - 1 - y;
        uint8_t* row = &b[offBits + size_t(fileRow) * rowBytes];
        for (int x = 0; x < l.width; ++x) {
            if (l.bpp <= 8) {
                const size_t bit = size_t(x) * l.bpp;
                // Packs indices most significant bits first. At 4 bpp, x=1 is at bit 4, so the
                // shift is 8-4-4 = 0 and it fills the low nibble; at 1 bpp, x=0 lands in bit 7.
                row[bit / 8] |= uint8_t(IndexAt(l, x, y) << (8 - l.bpp - bit % 8));
            } else {
                const auto c = ColourAt(x, y);
                // Each pixel takes bpp/8 bytes, that is 3 or 4.
                uint8_t* p = row + x * (l.bpp / 8);
                if (l.bitfields) {
                    p[0] = c[0];   // red in the low byte
                    p[1] = c[1];
                    p[2] = c[2];
                } else {
                    p[0] = c[2];
                    p[1] = c[1];
                    p[2] = c[0];
                }
                if (l.bpp == 32)
                    p[3] = 0xAA;   // unused byte; must not leak into the colour
            }
        }
    }
    return b;
}

// Each row exercises one decoding path. Rows with five fields leave colorsUsed at 0 and bitfields
// false.
const Layout kLayouts[] = {
    {"1 bpp, width not a multiple of 8", 1, 9, 3, 40},
    {"4 bpp, odd width", 4, 5, 4, 40},
    {"4 bpp, top-down", 4, 5, -4, 40},
    {"4 bpp, version 5 header", 4, 3, 2, 124},
    {"8 bpp, short palette", 8, 3, 2, 40, 7},
    {"8 bpp, core header", 8, 4, 3, 12},
    {"24 bpp, padded rows", 24, 5, 3, 40},
    {"24 bpp, version 4 header, top-down", 24, 2, -3, 108},
    {"32 bpp", 32, 3, 3, 40},
    {"32 bpp, bit fields after the header", 32, 3, 2, 40, 0, true},
    {"32 bpp, bit fields in a version 5 header", 32, 2, 2, 124, 0, true},
};

TEST(DecodeBmp, EveryLayoutDecodesToItsPixels)
{
    for (const Layout& l : kLayouts) {
        SCOPED_TRACE(l.name);
        const Bytes file = Build(l);
        auto b = DecodeBmp(file.data(), file.size());
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->width, l.width);
        // Compared against Rows, so a top-down file must report a positive height.
        EXPECT_EQ(b->height, Rows(l));
        EXPECT_EQ(b->bitsPerPixel, int(l.bpp));
        ASSERT_EQ(b->rgb.size(), size_t(l.width) * Rows(l) * 3);
        for (int y = 0; y < Rows(l); ++y)
            for (int x = 0; x < l.width; ++x) {
                const auto want = Expect(l, x, y);
                // The output is top row first whatever the storage order.
                const uint8_t* got = &b->rgb[(size_t(y) * l.width + x) * 3];
                ASSERT_EQ(got[0], want[0]) << "red at " << x << "," << y;
                ASSERT_EQ(got[1], want[1]) << "green at " << x << "," << y;
                ASSERT_EQ(got[2], want[2]) << "blue at " << x << "," << y;
            }
    }
}

// Every cut-short file is refused; each prefix sits in a buffer of exactly
// its length, so a read past the end is a sanitizer error.
TEST(DecodeBmp, EveryTruncationIsRejected)
{
    for (const Layout& l : kLayouts) {
        SCOPED_TRACE(l.name);
        const Bytes file = Build(l);
        for (size_t n = 0; n < file.size(); ++n) {
            // Allocates at least one byte so the empty prefix still has a valid pointer, while
            // only n is passed as the length.
            const std::unique_ptr<uint8_t[]> prefix(new uint8_t[n ? n : 1]);
            std::copy(file.begin(), file.begin() + n, prefix.get());
            EXPECT_EQ(DecodeBmp(prefix.get(), n), nullptr) << "length " << n;
        }
    }
}

TEST(DecodeBmp, NullOrEmptyIsRejected)
{
    EXPECT_EQ(DecodeBmp(nullptr, 0), nullptr);
    // A null pointer with a nonzero length must be refused without being read.
    EXPECT_EQ(DecodeBmp(nullptr, 1000), nullptr);
}

// A named change applied to a copy of the good file.
struct Damage {
    const char* name;
    std::function<void(Bytes&)> apply;
};

// A valid 4 bpp 5 x 4 file with one field spoilt.
TEST(DecodeBmp, DamagedHeadersAreRejected)
{
    // File offsets used here: 1 is the magic, 10 the pixel offset, 14 the header size, 18 the
    // width, 22 the height, 26 the planes, 28 the bpp, 30 the compression and 46 the colours used.
    const Damage kDamages[] = {
        {"wrong magic", [](Bytes& b) { b[1] = 'A'; }},
        {"header size 0", [](Bytes& b) { Put32(b, 14, 0); }},
        {"header size 39", [](Bytes& b) { Put32(b, 14, 39); }},
        {"header size past the file", [](Bytes& b) { Put32(b, 14, 0xFFFFFFF0); }},
        {"width 0", [](Bytes& b) { Put32(b, 18, 0); }},
        {"negative width", [](Bytes& b) { Put32(b, 18, uint32_t(-5)); }},
        {"height 0", [](Bytes& b) { Put32(b, 22, 0); }},
        {"most negative height", [](Bytes& b) { Put32(b, 22, uint32_t(INT32_MIN)); }},
        {"height far beyond the data", [](Bytes& b) { Put32(b, 22, 1000000); }},
        {"width and height at the limit of 32 bits",
         [](Bytes& b) {
             Put32(b, 18, 0x7FFFFFFF);
             Put32(b, 22, 0x7FFFFFFF);
         }},
        {"two planes", [](Bytes& b) { Put16(b, 26, 2); }},
        {"0 bpp", [](Bytes& b) { Put16(b, 28, 0); }},
        {"2 bpp", [](Bytes& b) { Put16(b, 28, 2); }},
        {"16 bpp", [](Bytes& b) { Put16(b, 28, 16); }},
        {"64 bpp", [](Bytes& b) { Put16(b, 28, 64); }},
        {"run-length 8 compression", [](Bytes& b) { Put32(b, 30, 1); }},
        {"run-length 4 compression", [](Bytes& b) { Put32(b, 30, 2); }},
        {"bit fields on a palette image", [](Bytes& b) { Put32(b, 30, 3); }},
        {"unknown compression", [](Bytes& b) { Put32(b, 30, 0x47504A); }},
        {"more colours than 4 bits can index", [](Bytes& b) { Put32(b, 46, 17); }},
        {"colour count at the limit of 32 bits", [](Bytes& b) { Put32(b, 46, 0xFFFFFFFF); }},
        {"pixel data past the end", [](Bytes& b) { Put32(b, 10, uint32_t(b.size() - 1)); }},
        {"pixel offset at the limit of 32 bits", [](Bytes& b) { Put32(b, 10, 0xFFFFFFFF); }},
    };
    // The unspoilt file must decode, so each rejection below can only come from its one damaged
    // field.
    const Bytes good = Build({"good", 4, 5, 4, 40});
    ASSERT_NE(DecodeBmp(good.data(), good.size()), nullptr);
    for (const Damage& d : kDamages) {
        SCOPED_TRACE(d.name);
        // Each damage is applied to a fresh copy, so no two damages combine.
        Bytes bad = good;
        d.apply(bad);
        EXPECT_EQ(DecodeBmp(bad.data(), bad.size()), nullptr);
    }
}

// Bytes that merely start like a bitmap, and random-looking noise.
TEST(DecodeBmp, GarbageIsRejected)
{
    // The last text is "BM" and twelve zero bytes followed by 60 bytes of 0xFF, so the header size
    // and every field after it read as all ones.
    const std::string texts[] = {"BM", "BMP file", std::string(64, 'B'),
                                 std::string("BM\0\0\0\0\0\0\0\0\0\0\0\0", 14) + std::string(60, '\xFF')};
    for (const std::string& t : texts) {
        const Bytes b(t.begin(), t.end());
        EXPECT_EQ(DecodeBmp(b.data(), b.size()), nullptr) << t.size() << " bytes";
    }
    Bytes noise(4096);
    // A fixed linear congruential generator, so the noise is the same in every run; each byte
    // takes bits 16 to 23 of the state.
    uint32_t state = 12345;
    for (uint8_t& v : noise) {
        state = state * 1103515245u + 12345u;
        v = uint8_t(state >> 16);
    }
    // Setting the magic makes the decoder pass its first check and reach the header fields.
    noise[0] = 'B';
    noise[1] = 'M';
    EXPECT_EQ(DecodeBmp(noise.data(), noise.size()), nullptr);
}

// An honest file whose sides are absurd is refused even though its pixel
// data is all there (one bit per pixel keeps it small).
TEST(DecodeBmp, AbsurdDimensionsAreRejected)
{
    // Both files are complete and well-formed (a 1000000-pixel row at 1 bpp is 125000 bytes), so
    // only a limit on the sides can reject them.
    const Bytes wide = Build({"wide", 1, 1000000, 1, 40});
    EXPECT_EQ(DecodeBmp(wide.data(), wide.size()), nullptr);
    const Bytes tall = Build({"tall", 1, 1, 100000, 40});
    EXPECT_EQ(DecodeBmp(tall.data(), tall.size()), nullptr);
}

// A palette index the palette does not hold gives black, not a stray read.
TEST(DecodeBmp, IndexBeyondShortPaletteIsBlack)
{
    // 4 bpp, two pixels in one row, and a palette of two entries.
    Bytes b = Build({"two colours", 4, 2, 1, 40, 2});
    // Here the pixel offset is 14+40+8 = 62, which fits in one byte, so b[10] alone reads it.
    const size_t offBits = b[10];
    b[offBits] = 0xF1;   // pixel 0: index 15, pixel 1: index 1
    auto bmp = DecodeBmp(b.data(), b.size());
    ASSERT_NE(bmp, nullptr);
    // Index 15 lies past the two-entry palette, so pixel 0 must come out black.
    EXPECT_EQ(bmp->rgb[0], 0);
    EXPECT_EQ(bmp->rgb[1], 0);
    EXPECT_EQ(bmp->rgb[2], 0);
    const auto c = PaletteColour(1);
    EXPECT_EQ(bmp->rgb[3], c[0]);
    EXPECT_EQ(bmp->rgb[4], c[1]);
    EXPECT_EQ(bmp->rgb[5], c[2]);
}

}   // namespace

// Enlarging by whole pixels: every target pixel is the source pixel under
// its centre, so each source pixel becomes a block of one or two pixels per
// side at 1.6 times, exactly two at 2 times, and no new colour appears.
TEST(ScaleBitmap, NearestNeighbourKeepsEveryPixelAndAddsNoColour)
{
    // A 5 x 3 source whose 15 pixels all differ, so each scaled pixel traces back to one source
    // pixel.
    Bitmap source;
    source.width = 5;
    source.height = 3;
    for (int i = 0; i < 15; ++i)
        source.rgb.insert(source.rgb.end(), {uint8_t(i * 16), uint8_t(255 - i * 16), uint8_t(i)});
    auto pixel = [](const Bitmap& b, int x, int y) {
        const uint8_t* p = b.rgb.data() + (size_t(y) * b.width + x) * 3;
        return std::array<uint8_t, 3>{p[0], p[1], p[2]};
    };
    struct Case {
        int width, height;
    } cases[] = {{5, 3}, {8, 5}, {10, 6}, {13, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        auto scaled = ScaleBitmap(source, c.width, c.height);
        ASSERT_TRUE(scaled);
        ASSERT_EQ(scaled->rgb.size(), size_t(c.width) * c.height * 3);
        std::vector<int> seen(15, 0);
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                // Finds the source pixel under the target pixel's centre in integer arithmetic;
                // for width 8, x=3 gives 7*5/16 = 2.
                const int sx = (2 * x + 1) * source.width / (2 * c.width);
                const int sy = (2 * y + 1) * source.height / (2 * c.height);
                ASSERT_EQ(pixel(*scaled, x, y), pixel(source, sx, sy)) << x << "," << y;
                // Counts how many target pixels each source pixel fed.
                ++seen[sy * source.width + sx];
            }
        }
        for (int n : seen) {
            EXPECT_GE(n, 1);   // no source pixel dropped
            // The bound is ceil(width/5) times ceil(height/3); at 8 x 5 each source pixel may
            // cover at most 2 x 2 target pixels.
            EXPECT_LE(n, (c.width + 4) / 5 * ((c.height + 2) / 3));
        }
    }
    // A zero width must give nullptr.
    EXPECT_EQ(ScaleBitmap(source, 0, 3), nullptr);
}
