// Small sprite draws done by the CPU straight into GS local memory, with the
// GS texture modulation, blend, colour clamp and frame mask, for the fixes
// whose draws the GPU path gets wrong.
#include "GSRendererHW.h"
#include "GSRegisterFields.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int32_t kMaxCpuSprite = 64;
constexpr uint32_t kPrimSprite = 6, kPrimTriangleStrip = 4;
constexpr int32_t kCoordMask = 2047;

// Channels run red, green, blue, alpha from the lowest byte up. They are signed because the blend
// subtracts them and multiplies a difference that can be negative.
struct Rgba {
    int32_t c[4];
};

Rgba Unpack(uint32_t v)
{
    return {{static_cast<int32_t>(v & 0xFF), static_cast<int32_t>((v >> 8) & 0xFF),
             static_cast<int32_t>((v >> 16) & 0xFF), static_cast<int32_t>(v >> 24)}};
}

// Masks nothing: each channel must already lie in 0 to 255, or its extra bits would spill into the
// next one.
uint32_t Pack(const Rgba& p)
{
    return static_cast<uint32_t>(p.c[0]) | static_cast<uint32_t>(p.c[1]) << 8 | static_cast<uint32_t>(p.c[2]) << 16 |
           static_cast<uint32_t>(p.c[3]) << 24;
}

}  // namespace

// What passes here is what DrawSpriteIntoLocalMemory can draw: one colour for the whole rectangle,
// no depth access, a 32-bit frame and texels mapped one to one.
bool GSRendererHW::CanDrawSpriteOnCpu()
{
    const GSRect r{drawRect[0], drawRect[1], drawRect[2], drawRect[3]};
    // ORing the edges finds an odd one in a single test. The size limit is inclusive: 64 pixels
    // pass, 66 do not.
    if (((r.x0 | r.y0 | r.x1 | r.y1) & 1) || r.x1 - r.x0 > kMaxCpuSprite || r.y1 - r.y0 > kMaxCpuSprite)
        return false;
    const PRIMRegister prim(drawnEnv.PRIM);
    const uint32_t count = vertexQueue->tail;
    const bool sprite = prim.PRIM == kPrimSprite && vertexTrace.primClass == 3 && count == 2;
    if (!sprite) {
        if (prim.PRIM != kPrimTriangleStrip || count != 4)
            return false;
        // Interpolated colours pass only when the vertices agree, since the drawing loop uses one
        // colour for every pixel.
        if (prim.IIP && (vertexTrace.equal & VertexTrace::kEqualRgba) != VertexTrace::kEqualRgba)
            return false;
        const bool stq = prim.TME && !prim.FST;
        if (!(vertexTrace.equal & VertexTrace::kEqualZ) || (stq && !(vertexTrace.equal & VertexTrace::kEqualQ)))
            return false;
    }
    const TESTRegister test(m_draw_ctx.TEST);
    const ZBUFRegister zbuf(m_draw_ctx.ZBUF);
    if (test.ZTE && (test.ZTST == kZtstGequal || test.ZTST == kZtstGreater))
        return false;
    const bool alphaNeverWritesZ = test.ATE && test.ATST == kAtstNever && test.AFAIL != kAfailZbOnly;
    // The drawing loop writes no depth, so a draw that would change the Z buffer is refused.
    if (test.ZTE && test.ZTST != kZtstNever && !zbuf.ZMSK && !alphaNeverWritesZ)
        return false;
    if (FRAMERegister(m_draw_ctx.FRAME).PSM != PSM_C_32)
        return false;
    if (!prim.TME)
        return true;
    const TEX0Register tex0(m_draw_ctx.TEX0);
    if (tex0.PSM != PSM_C_32 || UsesMipLevels())
        return false;
    const VertexTrace::Bounds& lo = vertexTrace.min;
    const VertexTrace::Bounds& hi = vertexTrace.max;
    if (std::fabs(lo.uvq[0]) > 1.0f || std::fabs(lo.uvq[1]) > 1.0f)
        return false;
    const float ew = hi.uvq[0] - lo.uvq[0], eh = hi.uvq[1] - lo.uvq[1];
    // TW and TH are exponents: TW 5 is 32 texels. A coordinate span of 32 over a 32-pixel
    // rectangle passes, while a span of 30.5 is 1.5 off and fails.
    const float tw = static_cast<float>(1u << std::min<uint32_t>(static_cast<uint32_t>(tex0.TW), 15));
    const float th = static_cast<float>(1u << std::min<uint32_t>(static_cast<uint32_t>(tex0.TH), 15));
    return std::fabs(ew - tw) <= 1.0f && std::fabs(eh - th) <= 1.0f &&
           std::fabs(ew - static_cast<float>(r.x1 - r.x0)) <= 1.0f &&
           std::fabs(eh - static_cast<float>(r.y1 - r.y0)) <= 1.0f;
}

// Repeats none of CanDrawSpriteOnCpu's checks. The order matters: the cache hears of the texture
// read first, then the pixels are written to local memory, and last the cache is told that its
// copies are old.
void GSRendererHW::DrawSpriteIntoLocalMemory()
{
    const uint32_t indices = indexQueue->count;
    const uint32_t last = indices ? indexQueue->buffer[indices - 1] : 0;
    // The colour comes from the last indexed vertex; with no indices, or an index past the queue's
    // tail, it is zero.
    const Rgba colour = indices && last < vertexQueue->tail ? Unpack(*reinterpret_cast<const uint32_t*>(
                                                                  vertexQueue->buffer[last].RGBA))
                                                            : Rgba{{0, 0, 0, 0}};
    const PRIMRegister prim(drawnEnv.PRIM);
    const TEX0Register tex0(m_draw_ctx.TEX0);
    const FRAMERegister frame(m_draw_ctx.FRAME);
    const ALPHARegister alpha(context->ALPHA);
    const uint32_t fbmsk = static_cast<uint32_t>(frame.FBMSK);
    // Halving, truncating and doubling gives an even start texel: 3.0 becomes 2, and 0.5 becomes
    // 0. The mask wraps it into 11 bits.
    const int32_t tu = (2 * static_cast<int32_t>(vertexTrace.min.uvq[0] / 2.0f)) & 0x7FE;
    const int32_t tv = (2 * static_cast<int32_t>(vertexTrace.min.uvq[1] / 2.0f)) & 0x7FE;
    const int32_t fx = drawRect[0] & kCoordMask, fy = drawRect[1] & kCoordMask;
    const int32_t w = (drawRect[2] - drawRect[0]) & 4095, h = (drawRect[3] - drawRect[1]) & 4095;
    const uint32_t tbp = static_cast<uint32_t>(tex0.TBP0), tbw = static_cast<uint32_t>(tex0.TBW);
    // FBP counts pages of 32 blocks, while TBP0 is already in blocks; the pixel accessors take
    // blocks for both.
    const uint32_t fbp = static_cast<uint32_t>(frame.FBP) * 32, fbw = static_cast<uint32_t>(frame.FBW);

    if (prim.TME)
        textureCache->InvalidateForGuestRead(tbp, tbw, static_cast<uint32_t>(tex0.PSM), {tu, tv, tu + w, tv + h},
                                             false);

    const GSPixelFormatDesc& texFmt = GSLocalMemory::Format(static_cast<uint32_t>(tex0.PSM));
    const GSPixelFormatDesc& frameFmt = GSLocalMemory::Format(PSM_C_32);
    const bool blend = !RgbFullyMasked() && prim.ABE;
    // Without a mask or blending the old pixel has no effect on the result, so the read is skipped
    // and zero stands in for it.
    const bool readFrame = fbmsk != 0 || blend;
    const bool clamp = drawnEnv.COLCLAMP & 1;
    const int32_t fix = static_cast<int32_t>(alpha.FIX);

    for (int32_t y = 0; y < h; y++) {
        for (int32_t x = 0; x < w; x++) {
            const int32_t px = (fx + x) & kCoordMask, py = (fy + y) & kCoordMask;
            Rgba s = colour;
            if (prim.TME) {
                s = Unpack(texFmt.ReadPixel(mem, (tu + x) & kCoordMask, (tv + y) & kCoordMask, tbp, tbw));
                // 128 stands for 1.0: colour 128 leaves a texel of 200 at 200, while 255 times 255
                // gives 508 and is clamped to 255.
                if (tex0.TFX == kTfxModulate)
                    for (int c = 0; c < 4; c++)
                        s.c[c] = std::clamp((colour.c[c] * s.c[c]) >> 7, 0, 255);
                if (!tex0.TCC)
                    s.c[3] = colour.c[3];
            }
            const uint32_t dword = readFrame ? frameFmt.ReadPixel(mem, px, py, fbp, fbw) : 0;
            const Rgba d = Unpack(dword);
            Rgba out = s;
            if (blend) {
                const Rgba zero{{0, 0, 0, 0}};
                auto pick = [&](uint64_t sel) -> const Rgba& { return sel == 0 ? s : sel == 1 ? d : zero; };
                const Rgba& a = pick(alpha.A);
                const Rgba& b = pick(alpha.B);
                const Rgba& dd = pick(alpha.D);
                const int32_t k = alpha.C == 0 ? s.c[3] : alpha.C == 1 ? d.c[3] : fix;
                // 32-bit products: C above 128 times a large A - B must not wrap.
                for (int c = 0; c < 3; c++) {
                    // With A the source at 200, B and D the frame at 100 and k 64, this is 100 +
                    // (6400 >> 7) = 150.
                    const int32_t v = dd.c[c] + ((k * (a.c[c] - b.c[c])) >> 7);
                    // A result of 300 becomes 255 when clamped and 44 when wrapped; -10 becomes 0
                    // or 246.
                    out.c[c] = clamp ? std::clamp(v, 0, 255) : (v & 0xFF);
                }
            }
            out.c[3] = s.c[3];
            frameFmt.WritePixel(mem, px, py, (Pack(out) & ~fbmsk) | (dword & fbmsk), fbp, fbw);
        }
    }
    // The final true takes in the targets as well as the sources, because the new pixels exist in
    // local memory and not on the GPU.
    textureCache->InvalidateWrittenMemory(GSAddressHelper::Make(fbp, fbw, PSM_C_32),
                                          {drawRect[0], drawRect[1], drawRect[2], drawRect[3]}, true);
}
