/*
 * Converts rectangles of changed pixels from the pixel format they were written in to the format
 * of a target, and scans an image for the range of its top byte. Conversion scales coordinates by
 * the ratio of the two formats' block sizes, and an optional step then rounds the result outward
 * to whole blocks. The list methods build on that per-area conversion to give a union, a combined
 * write mask or one clamped rectangle. The scan is separate and shares no state with the rest.
 */
#include "GSDirtyArea.h"

#include "GSLocalMemory.h"

#include <algorithm>
#include <cstring>
#include <smmintrin.h>

namespace {

// The pixel format sits in bits 20 to 25 of the packed target word.
uint32_t TargetPsm(uint32_t targetWord) { return (targetWord >> 20) & 0x3F; }

struct BlockSize {
    int32_t w, h;
};

// A size of at least 1 keeps the division in Scale and the masks in RoundOut valid for a format
// that has no block size.
BlockSize BlockOf(uint32_t psm)
{
    const GSPixelFormatDesc& f = GSLocalMemory::Format(psm);
    return {std::max(f.blockSize[0], 1), std::max(f.blockSize[1], 1)};
}

// Scaling between block sizes in 64 bits, so that a guest-sized rectangle
// cannot overflow; results outside 32 bits saturate.
int32_t Scale(int32_t v, int32_t to, int32_t from)
{
    // Division truncates toward zero: 5 scaled from blocks 16 wide to blocks 8 wide is 40 / 16 =
    // 2.
    const int64_t r = int64_t{v} * to / from;
    return static_cast<int32_t>(std::clamp<int64_t>(r, INT32_MIN, INT32_MAX));
}

// Whole blocks stay whole blocks: x 16 to 32 with blocks 8 wide is blocks 2 and 3, and becomes 32
// to 64 with blocks 16 wide.
GSRect Convert(const GSDirtyArea& a, uint32_t targetPsm)
{
    if (targetPsm == a.psm)
        return a.rect;
    const BlockSize from = BlockOf(a.psm);
    const BlockSize to = BlockOf(targetPsm);
    return {Scale(a.rect.x0, to.w, from.w), Scale(a.rect.y0, to.h, from.h), Scale(a.rect.x1, to.w, from.w),
            Scale(a.rect.y1, to.h, from.h)};
}

int32_t RoundUp(int32_t v, int32_t block)
{
    // The mask needs a power-of-two block: 17 with block 8 gives 24 & ~7 = 24. Near INT32_MAX the
    // sum would overflow 32 bits, so it is formed in 64 and capped, and a capped result is not a
    // multiple of the block.
    return static_cast<int32_t>(std::min<int64_t>((int64_t{v} + block - 1) & ~int64_t{block - 1}, INT32_MAX));
}

GSRect RoundOut(const GSRect& r, BlockSize b)
{
    // Masking rounds negative left and top edges down as well: -3 with block 8 becomes -8, not 0.
    return {r.x0 & ~(b.w - 1), r.y0 & ~(b.h - 1), RoundUp(r.x1, b.w), RoundUp(r.y1, b.h)};
}

} // namespace

GSRect GSDirtyArea::RectForPsm(uint32_t targetWord, bool roundOut) const
{
    const GSRect r = Convert(*this, TargetPsm(targetWord));
    return roundOut ? RoundOut(r, BlockOf(psm)) : r;
}

GSRect GSBlocksInside(const GSRect& r, uint32_t psm, int32_t width, int32_t height)
{
    const GSRect u = RoundOut(r, BlockOf(psm));
    // Negative sizes become 0, because std::clamp needs its lower bound not to exceed the upper
    // one.
    const int32_t w = std::max(width, 0);
    const int32_t h = std::max(height, 0);
    // Clamping comes after rounding, so an edge may end off the block grid: x 5 to 20 with block 8
    // rounds to 0 to 24, and a width of 20 cuts it to 20.
    return {std::clamp(u.x0, 0, w), std::clamp(u.y0, 0, h), std::clamp(u.x1, 0, w), std::clamp(u.y1, 0, h)};
}

GSRect GSDirtyAreaList::UnionForPsm(uint32_t targetWord, int32_t width, int32_t height) const
{
    return GSUnionInBlocks(
        begin(), end(), [targetWord](const GSDirtyArea& a) { return a.RectForPsm(targetWord, true); },
        TargetPsm(targetWord), width, height);
}

uint32_t GSDirtyAreaList::CombinedWriteMask() const
{
    // An empty list gives 0.
    uint32_t mask = 0;
    for (const GSDirtyArea& a : *this)
        mask |= a.writeMask;
    return mask;
}

GSRect GSDirtyAreaList::RectForPsmAt(size_t index, uint32_t targetWord, const GSRect& clamp, bool roundOut) const
{
    const GSDirtyArea& a = at(index);
    GSRect r = Convert(a, TargetPsm(targetWord));
    // With power-of-two blocks the second rounding keeps the alignment of the first, so the edges
    // lie on both grids until the clamp.
    if (roundOut)
        r = RoundOut(RoundOut(r, BlockOf(a.psm)), BlockOf(TargetPsm(targetWord)));
    // std::clamp needs lo <= hi; a reversed clamp rectangle pins to its left/top.
    auto pin = [](int32_t v, int32_t lo, int32_t hi) { return std::max(lo, std::min(v, hi)); };
    return {pin(r.x0, clamp.x0, clamp.x1), pin(r.y0, clamp.y0, clamp.y1), pin(r.x1, clamp.x0, clamp.x1),
            pin(r.y1, clamp.y0, clamp.y1)};
}

namespace {

// Lanes past a row's width never win: 0 for the maximum, all ones for the
// minimum. Row n is for n (1-3) pixels left over.
alignas(16) constexpr uint32_t kTailMasks[3][2][4] = {
    {{0xFFFFFFFF, 0, 0, 0}, {0, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}},
    {{0xFFFFFFFF, 0xFFFFFFFF, 0, 0}, {0, 0, 0xFFFFFFFF, 0xFFFFFFFF}},
    {{0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0}, {0, 0, 0, 0xFFFFFFFF}},
};

uint32_t HorizontalMin(__m128i v)
{
    // Swapping the 64-bit halves and then neighbouring lanes leaves the minimum of all four lanes
    // in lane 0.
    v = _mm_min_epu32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)));
    v = _mm_min_epu32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1)));
    return static_cast<uint32_t>(_mm_cvtsi128_si32(v));
}

uint32_t HorizontalMax(__m128i v)
{
    v = _mm_max_epu32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)));
    v = _mm_max_epu32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1)));
    return static_cast<uint32_t>(_mm_cvtsi128_si32(v));
}

} // namespace

// Pixels are compared as whole unsigned 32-bit words. The top byte decides first, so the smallest
// and largest words also carry its smallest and largest values: 0x80FFFFFF stays below 0x81000000.
// The pitch is in bytes.
void GSScanColorRange(uint8_t out[2], const void* pixels, uint32_t width, uint32_t height, uint32_t pitch)
{
    __m128i lo = _mm_set1_epi32(-1);
    __m128i hi = _mm_setzero_si128();
    const uint32_t whole = width & ~3u;
    const uint32_t tail = width & 3u;
    for (uint32_t y = 0; y < height && width; y++) {
        const uint8_t* row = static_cast<const uint8_t*>(pixels) + size_t{y} * pitch;
        uint32_t x = 0;
        for (; x + 16 <= whole; x += 16) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x * 4));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x * 4 + 16));
            const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x * 4 + 32));
            const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x * 4 + 48));
            lo = _mm_min_epu32(lo, _mm_min_epu32(_mm_min_epu32(a, b), _mm_min_epu32(c, d)));
            hi = _mm_max_epu32(hi, _mm_max_epu32(_mm_max_epu32(a, b), _mm_max_epu32(c, d)));
        }
        // Takes the remaining groups of four and leaves x at whole, where the tail starts.
        for (; x < whole; x += 4) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x * 4));
            lo = _mm_min_epu32(lo, a);
            hi = _mm_max_epu32(hi, a);
        }
        if (tail) {
            // Only the tail's own pixels are read: nothing past the row.
            alignas(16) uint32_t last[4] = {0, 0, 0, 0};
            std::memcpy(last, row + x * 4, tail * 4);
            const __m128i v = _mm_load_si128(reinterpret_cast<const __m128i*>(last));
            const __m128i keep = _mm_load_si128(reinterpret_cast<const __m128i*>(kTailMasks[tail - 1][0]));
            const __m128i fill = _mm_load_si128(reinterpret_cast<const __m128i*>(kTailMasks[tail - 1][1]));
            lo = _mm_min_epu32(lo, _mm_or_si128(_mm_and_si128(v, keep), fill));
            hi = _mm_max_epu32(hi, _mm_and_si128(v, keep));
        }
    }
    if (!width || !height) {
        // The minimum above the maximum marks an empty range, and merging it with another range
        // leaves that one unchanged.
        out[0] = 0xFF;
        out[1] = 0;
        return;
    }
    out[0] = static_cast<uint8_t>(HorizontalMin(lo) >> 24);
    out[1] = static_cast<uint8_t>(HorizontalMax(hi) >> 24);
}
