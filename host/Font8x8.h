// The options window's 8 x 8 pixel font: the printable ASCII characters 0x21
// to 0x7E, a byte per row, top row first, bit 0 the leftmost pixel. The table
// is generated at build time from the VGA console font.
#pragma once

#include <cstdint>

namespace kelvanegs {

inline constexpr unsigned kFont8x8FirstChar = 0x21;
inline constexpr unsigned kFont8x8LastChar = 0x7E;
inline constexpr unsigned kFont8x8GlyphCount = kFont8x8LastChar - kFont8x8FirstChar + 1;

extern const std::uint8_t kFont8x8Glyphs[kFont8x8GlyphCount][8];

// The rows of a character's glyph, or null for a character the font lacks
// (the space included).
inline const std::uint8_t* font8x8Glyph(unsigned char c)
{
    if (c < kFont8x8FirstChar || c > kFont8x8LastChar)
        return nullptr;
    return kFont8x8Glyphs[c - kFont8x8FirstChar];
}

} // namespace kelvanegs
