#include "Font8x8.h"

#include <gtest/gtest.h>

using namespace kelvanegs;

// Rows of the VGA font, bit 0 leftmost.
TEST(Font8x8Test, GlyphRows)
{
    const struct {
        char c;
        std::uint8_t rows[8];
    } cases[] = {
        {'A', {0x1C, 0x36, 0x63, 0x7F, 0x63, 0x63, 0x63, 0x00}},
        {'!', {0x18, 0x3C, 0x3C, 0x18, 0x18, 0x00, 0x18, 0x00}},
        {'~', {0x6E, 0x3B, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.c);
        const std::uint8_t* glyph = font8x8Glyph(static_cast<unsigned char>(c.c));
        ASSERT_NE(glyph, nullptr);
        for (int row = 0; row < 8; ++row)
            EXPECT_EQ(glyph[row], c.rows[row]) << "row " << row;
    }
    EXPECT_EQ(font8x8Glyph(' '), nullptr);
    EXPECT_EQ(font8x8Glyph(0x7F), nullptr);
    EXPECT_EQ(font8x8Glyph(0xC3), nullptr);
}
