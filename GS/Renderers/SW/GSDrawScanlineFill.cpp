// FillRect: one constant depth and colour written into a rectangle, block by
// block inside it and pixel by pixel on its rim.
#include "GSDrawScanline.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace isa_native {

namespace {

// Holds references to the caller's address helper and counters, so it must not outlive them. The
// value must arrive with the bits of the mask already clear, because the merge ORs it in without
// masking it again.
template <class Pixel>
struct Filler {
    // 64 units for 32-bit pixels, 128 for 16-bit ones. It has to stay a power of two, since Block
    // uses it as an alignment mask.
    static constexpr uint32_t kUnitsPerBlock = 256 / sizeof(Pixel);
    // Indices stay inside the 4 MiB whatever the buffer's base and width.
    static constexpr uint32_t kUnitMask = (4u << 20) / sizeof(Pixel) - 1;

    Pixel* vm;
    const GSAddressHelper& helper;
    uint32_t bw;
    Pixel value, mask;
    GSFillCounts& counts;

    uint32_t Index(int x, int y) const
    {
        return helper.layout.PixelIndex(x, y, helper.baseBlock, bw) & kUnitMask;
    }
    void Pixels(int left, int top, int right, int bottom)
    {
        for (int y = top; y < bottom; y++) {
            for (int x = left; x < right; x++) {
                Pixel& p = vm[Index(x, y)];
                p = mask ? static_cast<Pixel>((p & mask) | value) : value;
                counts.pixels++;
            }
        }
    }
    void Block(int x, int y)
    {
        // Rounds down to the block's first unit. The order of pixels inside the block does not
        // matter, because they share one value and one mask.
        Pixel* block = vm + (Index(x, y) & ~(kUnitsPerBlock - 1));
        for (uint32_t i = 0; i < kUnitsPerBlock; i++)
            block[i] = mask ? static_cast<Pixel>((block[i] & mask) | value) : value;
        counts.blocks++;
    }
    void Fill(const int32_t (&r)[4])
    {
        // This bw is the block width in pixels and hides the member bw, the buffer width that
        // Index uses.
        const int bw = static_cast<int>(helper.layout.blockMask[0] + 1);
        const int bh = static_cast<int>(helper.layout.blockMask[1] + 1);
        // Left and top round up, right and bottom round down. With blocks 8 wide, columns 3 to 21
        // give an inner range of 8 to 16.
        const int il = (r[0] + bw - 1) / bw * bw, it = (r[1] + bh - 1) / bh * bh;
        const int ir = r[2] / bw * bw, ib = r[3] / bh * bh;
        if (il >= ir || it >= ib) {
            Pixels(r[0], r[1], r[2], r[3]);
            return;
        }
        // The top and bottom strips take the full width and the side strips only the rows between,
        // so no pixel is filled or counted twice.
        Pixels(r[0], r[1], r[2], it);
        Pixels(r[0], ib, r[2], r[3]);
        Pixels(r[0], it, il, ib);
        Pixels(ir, it, r[2], ib);
        for (int y = it; y < ib; y += bh)
            for (int x = il; x < ir; x += bw)
                Block(x, y);
    }
};

template <class Pixel>
void FillBuffer(uint8_t* vm, const GSAddressHelper& helper, const int32_t (&rect)[4], uint32_t value, uint32_t mask,
                GSFillCounts& counts)
{
    // PixelIndex takes the width in 64-pixel units; the helper keeps pages.
    const uint32_t bw = helper.widthInPages << (helper.layout.pageShiftX - 6);
    const auto m = static_cast<Pixel>(mask);
    Filler<Pixel>{reinterpret_cast<Pixel*>(vm), helper, bw, static_cast<Pixel>(value & ~mask), m, counts}.Fill(rect);
}

uint32_t ColourChannel(float c)
{
    // The bounds keep the conversion to int defined, and 65536 >> 7 is 512, which still ends up as
    // 255.
    const float clamped = std::clamp(c, -65536.0f, 65536.0f);  // NaN stays NaN: below
    const int v = clamped == clamped ? static_cast<int>(clamped) >> 7 : 0;
    return static_cast<uint32_t>(std::clamp(v, 0, 255));
}

} // namespace

// Only lane 0 of the masks is read, so one mask must hold for the whole rectangle. An empty or
// inverted rectangle returns before anything is written.
GSFillCounts GSDrawScanline::FillRect(const int32_t (&rect)[4], const GSVertexSW& vertex, GSScanlineLocalData& local)
{
    GSFillCounts counts;
    const GSScanlineDrawParams& p = *local.params;
    if (rect[2] <= rect[0] || rect[3] <= rect[1])
        return counts;
    if (p.zm[0] != 0xFFFFFFFFu) {
        if (p.key.zpsm == 2)
            FillBuffer<uint16_t>(p.vm, p.zbOffset, rect, vertex.t.u[3] & 0xFFFF, p.zm[0] & 0xFFFF, counts);
        else
            FillBuffer<uint32_t>(p.vm, p.zbOffset, rect, vertex.t.u[3], p.zm[0], counts);
    }
    if (p.fm[0] != 0xFFFFFFFFu) {
        const uint32_t r = ColourChannel(vertex.c.f[0]), g = ColourChannel(vertex.c.f[1]);
        const uint32_t b = ColourChannel(vertex.c.f[2]), a = ColourChannel(vertex.c.f[3]);
        uint32_t colour = r | g << 8 | b << 16 | a << 24;
        if (p.key.fba)
            colour |= 0x80000000u;
        if (p.key.fpsm == 2) {
            // Red 255, green 128, blue 8 and alpha 128 pack to 0x861F. The top bit comes from
            // colour, not from a, so that fba reaches it.
            const uint32_t c16 = r >> 3 | (g >> 3) << 5 | (b >> 3) << 10 | (colour >> 31) << 15;
            FillBuffer<uint16_t>(p.vm, p.fbOffset, rect, c16, p.fm[0] & 0xFFFF, counts);
        } else {
            FillBuffer<uint32_t>(p.vm, p.fbOffset, rect, colour, p.fm[0], counts);
        }
    }
    return counts;
}

} // namespace isa_native
