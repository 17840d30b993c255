// The convert-shader variants both GPU devices build at open: one pixel
// shader (Direct3D 11) or program (OpenGL) per entry, and the index that
// finds the entry of a conversion, its depth output and bilinear sampling.
#pragma once

#include "GSDevice.h"

#include <array>
#include <cstdint>

// Bits 0-7 the ShaderConvert index, 8-11 the colour write mask, 16 depth
// output, 17 bilinear sampling.
inline constexpr uint32_t kConvertVariantCount = 75;
inline constexpr uint32_t kConvertVariantFirstCopy = 43;
inline constexpr uint32_t kConvertVariantFirstRtaCorrection = kConvertVariantFirstCopy + 16;
inline constexpr uint32_t kConvertVariantDepthBit = 1u << 16;
inline constexpr uint32_t kConvertVariantBilinearBit = 1u << 17;
inline constexpr uint8_t kNoConvertVariant = 255;

namespace detail {

constexpr uint32_t Variant(uint32_t shader, uint32_t mask = 0xF, uint32_t depth = 0, uint32_t bilinear = 0)
{
    return shader | (mask << 8) | (depth << 16) | (bilinear << 17);
}

constexpr std::array<uint32_t, kConvertVariantCount> BuildConvertVariants()
{
    std::array<uint32_t, kConvertVariantCount> t{};
    uint32_t n = 0;
    t[n++] = Variant(1, 0xF, 0);
    t[n++] = Variant(1, 0xF, 1);
    for (uint32_t s = 2; s <= 8; s++)
        t[n++] = Variant(s);
    for (uint32_t s = 10; s <= 14; s++)
        t[n++] = Variant(s);
    t[n++] = Variant(15, 0x7);  // DEPTH32_TO_RGB8 leaves alpha alone
    t[n++] = Variant(16);
    for (uint32_t s = 17; s <= 20; s++) {
        for (uint32_t v = 0; v < 4; v++)
            t[n++] = Variant(s, 0xF, v & 1, v >> 1);
    }
    t[n++] = Variant(21, 0xF, 0);
    t[n++] = Variant(21, 0xF, 1);
    for (uint32_t s = 22; s <= 30; s++)
        t[n++] = Variant(s);
    for (uint32_t mask = 0; mask < 16; mask++)
        t[n++] = Variant(0, mask);
    for (uint32_t mask = 0; mask < 16; mask++)
        t[n++] = Variant(9, mask);
    return t;
}

constexpr std::array<uint8_t, 31 * 4> BuildConvertVariantIndex(const std::array<uint32_t, kConvertVariantCount>& t)
{
    std::array<uint8_t, 31 * 4> index{};
    for (uint8_t& e : index)
        e = kNoConvertVariant;
    // COPY and RTA_CORRECTION are found by colour mask, not through here.
    for (uint32_t e = 0; e < kConvertVariantFirstCopy; e++) {
        const uint32_t variant = ((t[e] >> 16) & 1) + 2 * ((t[e] >> 17) & 1);
        index[(t[e] & 0xFF) * 4 + variant] = static_cast<uint8_t>(e);
    }
    return index;
}

} // namespace detail

inline constexpr std::array<uint32_t, kConvertVariantCount> ShaderConvertVariant = detail::BuildConvertVariants();
inline constexpr std::array<uint8_t, 31 * 4> ShaderConvertVariantIndex =
    detail::BuildConvertVariantIndex(ShaderConvertVariant);

// The entry a convert word draws with: COPY and RTA_CORRECTION without
// variant bits take their all-channels entry (the mask then acts when the
// copy draws). A combination the index marks 255 is a caller error.
uint32_t ConvertVariantEntry(ConvertCopyWord word);
