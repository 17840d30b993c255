// What a draw does to the frame buffer and how its blend uses the source
// colour, asked by the draw path, the blend set-up and source creation.
#include "GSRendererHW.h"

#include "GSActiveConfig.h"
#include "GSPsm.h"
#include "GSRegisterFields.h"

namespace {

constexpr uint32_t kAlphaBits = 0xFF000000;

}  // namespace

int32_t GSRendererHW::DrawAlphaMax()
{
    if (!vertexTrace.alphaValid)
        ComputeAlphaRange(0, 500);
    return vertexTrace.alphaMax;
}

bool GSRendererHW::PabeLeavesPixelsUnblended(bool all)
{
    if (!PRIMRegister(drawnEnv.PRIM).ABE || !(drawnEnv.PABE & 1))
        return false;
    // Called for its side effect of making both bounds valid. PABE turns blending off for a pixel
    // whose alpha is below 128: with a range of 64 to 200 some pixels may go unblended, so the
    // answer is true, but with all set it is false.
    DrawAlphaMax();
    return (all ? vertexTrace.alphaMax : vertexTrace.alphaMin) < 128;
}

bool GSRendererHW::RgbFullyMasked() const
{
    const FRAMERegister frame(m_draw_ctx.FRAME);
    const bool sixteen = GSLocalMemory::Format(static_cast<uint32_t>(frame.PSM)).formatClass == 2;
    // Bits that do not matter are filled in first: the alpha byte and, for a 16-bit frame, the low
    // 3 bits of each colour, which it does not store. FBMSK 0x00F8F8F8 is a full mask there, but
    // not on a 32-bit frame.
    return (static_cast<uint32_t>(frame.FBMSK) | (sixteen ? 0xFF070707u : 0xFF000000u)) == 0xFFFFFFFFu;
}

int GSRendererHW::ColourChangeVerdict()
{
    const TESTRegister test(m_draw_ctx.TEST);
    // Every pixel fails this alpha test, and a failing pixel may then write depth only.
    if (test.ATE && test.ATST == kAtstNever && test.AFAIL == kAfailZbOnly)
        return 0;
    const FRAMERegister frame(m_draw_ctx.FRAME);
    const uint32_t w =
        GSLocalMemory::Format(static_cast<uint32_t>(frame.PSM)).frameBitMask & ~static_cast<uint32_t>(frame.FBMSK);
    // The blend works on red, green and blue only, so a writable alpha bit counts as a change
    // whatever the blend is.
    if (w & kAlphaBits)
        return 1;
    if (w == 0)
        return 0;
    // The blend gives (A - B) * C + D, so the frame can keep its colour only if D is the frame
    // colour and the product is zero. The tests below look for that zero; pixels that PABE leaves
    // unblended take the source colour instead.
    const ALPHARegister alpha(context->ALPHA);
    if (!PRIMRegister(drawnEnv.PRIM).ABE || alpha.D != kBlendDest || PabeLeavesPixelsUnblended())
        return 1;
    // The GS dithers every pixel it writes to a 16-bit frame, one whose blend
    // gives back Cd too.
    const bool sixteen = GSLocalMemory::Format(static_cast<uint32_t>(frame.PSM)).formatClass == 2;
    if (sixteen && (drawnEnv.DTHE & 1) && ActiveGSConfig.DitheringLevel)
        return 1;
    if (alpha.A == alpha.B)
        return 0;
    // The alpha already in the frame is not known here, so a change is assumed.
    if (alpha.C == kBlendDest)
        return 1;
    if (alpha.C == kBlendZeroOrFix)
        return alpha.FIX != 0;
    // A largest source alpha of 0 makes the product zero for every pixel.
    return DrawAlphaMax() != 0;
}

bool GSRendererHW::ColourWriteNeeded()
{
    return ColourChangeVerdict() != 0;
}

bool GSRendererHW::DrawWritesColor()
{
    const TESTRegister test(m_draw_ctx.TEST);
    // With the destination alpha test on, the verdict is not asked for and only the channel
    // comparison below decides.
    if (!test.DATE && !ColourWriteNeeded())
        return false;
    const FRAMERegister frame(m_draw_ctx.FRAME);
    return (GSPsmChannelBitsWithFbmsk(static_cast<uint32_t>(frame.PSM), static_cast<uint32_t>(frame.FBMSK)) &
            GSPsmChannelBits(static_cast<uint32_t>(TEX0Register(m_draw_ctx.TEX0).PSM))) != 0;
}

uint32_t GSRendererHW::DrawFrameBase() const
{
    // ~0u stands for no captured draw; a 9-bit FBP times 32 reaches at most 16352, so it matches
    // no real base.
    return m_draw_captured ? static_cast<uint32_t>(FRAMERegister(m_draw_ctx.FRAME).FBP) * 32 : ~0u;
}

uint32_t GSRendererHW::DrawDepthBase() const
{
    return m_draw_captured ? static_cast<uint32_t>(ZBUFRegister(m_draw_ctx.ZBUF).ZBP) * 32 : ~0u;
}

uint32_t GSRendererHW::DrawFrameMask() const
{
    return m_draw_captured ? static_cast<uint32_t>(FRAMERegister(m_draw_ctx.FRAME).FBMSK) : 0;
}

uint32_t GSRendererHW::DrawFrameWidth() const
{
    // Reads the live context, not the captured copy the accessors above use, hence the extra null
    // test.
    return m_draw_captured && context ? static_cast<uint32_t>(FRAMERegister(context->FRAME).FBW) : 0;
}

bool GSRendererHW::TextureIsDrawTarget(uint32_t bp, bool ignoreDepth)
{
    if (!m_draw_captured)
        return false;
    const FRAMERegister frame(m_draw_ctx.FRAME);
    const ZBUFRegister zbuf(m_draw_ctx.ZBUF);
    const uint32_t tpsm = static_cast<uint32_t>(TEX0Register(m_draw_ctx.TEX0).PSM);
    // An equal base is not enough: the formats must also share channels, or the draw and the
    // texture use different bits of the same words.
    const bool fr = bp == frame.FBP * 32 && (GSPsmChannelBits(static_cast<uint32_t>(frame.PSM)) & GSPsmChannelBits(tpsm));
    const bool zr = bp == zbuf.ZBP * 32 && (GSPsmChannelBits(static_cast<uint32_t>(zbuf.PSM)) & GSPsmChannelBits(tpsm));
    if (!fr && !zr)
        return false;
    const TESTRegister test(m_draw_ctx.TEST);
    const bool unchanged = !test.DATE && ColourChangeVerdict() == 0;

    // quiet means that the depth side gives no reason to treat the texture as a target. Masked
    // depth, or the depth test switched off, is where it starts as true.
    bool quiet = zbuf.ZMSK || !test.ZTE;
    if (quiet) {
        // These two tests give the same result whatever depth is stored, so quiet stays true.
        if (test.ZTST == kZtstNever || test.ZTST == kZtstAlways) {
        } else if (test.ZTST == kZtstGequal && (vertexTrace.equal & VertexTrace::kEqualZ)) {
            // With one Z for all vertices, the largest value the format holds passes GEQUAL
            // everywhere, so stored depth does not matter: 0xFFFFFF for 24 bits, 0xFFFF for 16.
            const uint32_t bits = GSLocalMemory::Format(static_cast<uint32_t>(zbuf.PSM)).bpp;
            const uint64_t largest = bits >= 32 ? 0xFFFFFFFFull : (1ull << bits) - 1;
            quiet = vertexQueue->buffer[0].Z >= largest || unchanged;
        } else if (!unchanged) {
            quiet = false;
        }
    } else if (!unchanged) {
        quiet = test.ZTE && zbuf.ZBP == frame.FBP && !PRIMRegister(drawnEnv.PRIM).TME &&
                (static_cast<uint32_t>(frame.FBMSK) & 0x00FFFFFF) == 0;
    }
    // The depth match decides only when the frame does not match or keeps its colour; otherwise a
    // changed frame is enough for true.
    if ((!fr || unchanged) && zr)
        return !ignoreDepth && !quiet;
    return fr && !unchanged;
}

bool GSRendererHW::BlendUsesSourceColour()
{
    if (!PRIMRegister(drawnEnv.PRIM).ABE || RgbFullyMasked())
        return false;
    const ALPHARegister alpha(context->ALPHA);
    // The three ways the product (A - B) * C becomes zero: equal terms, a fixed factor of 0, or a
    // source alpha that is 0 throughout. The source colour then matters only as D.
    const bool vanish = alpha.A == alpha.B || (alpha.C == kBlendZeroOrFix && alpha.FIX == 0) ||
                        (alpha.C == kBlendSource && DrawAlphaMax() == 0);
    if ((alpha.A == kBlendSource || alpha.B == kBlendSource) && !vanish)
        return true;
    return alpha.D == kBlendSource;
}

bool GSRendererHW::BlendUsesSourceAlpha()
{
    if (!PRIMRegister(drawnEnv.PRIM).ABE || RgbFullyMasked())
        return false;
    const ALPHARegister alpha(context->ALPHA);
    // Source alpha enters the blend only as the factor C, and equal A and B cancel it.
    if (alpha.C != kBlendSource || alpha.A == alpha.B)
        return false;
    return DrawAlphaMax() != 0;
}

bool GSRendererHW::BlendUsesCoverageAlpha()
{
    // Applies with blending off only: an antialiased line or triangle then blends by its coverage,
    // which takes the place of source alpha in C.
    if (PRIMRegister(drawnEnv.PRIM).ABE || !IsAA1LineOrTriangle() || RgbFullyMasked())
        return false;
    const ALPHARegister alpha(context->ALPHA);
    return alpha.C == kBlendSource && alpha.A != alpha.B;
}
