// The range of alpha values a render target can hold, kept up to date with
// what each draw writes, and the corrected alpha form (128 scaled to the full
// range) that lets the blend unit use Ad directly.
#include "GSRendererHW.h"

#include "GSPsm.h"

#include <algorithm>
#include <cmath>

namespace {

using namespace GSTestCode;

// 0 for 32-bit, 1 for 24-bit, 2 for 16-bit depth formats.
uint32_t DepthFormatClass(uint32_t psm) { return std::min<uint32_t>(GSLocalMemory::Format(psm).formatClass, 2); }

// Every bit up to the highest set bit of v.
int32_t OnesUpTo(int32_t v)
{
    int32_t m = 0;
    // Grows m through 1, 3, 7 and so on until it reaches v: 0x50 gives 0x7F, 128 gives 255, and
    // zero or less gives 0.
    while (m < v)
        m = m * 2 + 1;
    return m;
}

// The bits a value of the range can have: exact for a single value.
int32_t PossibleBits(int32_t lo, int32_t hi) { return lo == hi ? hi : OnesUpTo(hi); }

uint8_t TopByteOfDepth(float z)
{
    // The negated comparison sends NaN here along with zero and negative depths, so none of them
    // reaches the unsigned conversion.
    if (!(z > 0.0f))
        return 0;
    return static_cast<uint8_t>(static_cast<uint32_t>(std::min(z, 4294967295.0f)) >> 24);
}

}  // namespace

// Answers conservatively: true means a pixel might be dropped. FullAlphaOverwrite needs a false
// answer before it lets a draw replace the old alpha range.
bool GSRendererHW::TestsMayRejectPixels()
{
    if (drawnEnv.SCANMSK & 2)
        return true;
    const TESTRegister test(m_draw_ctx.TEST);
    const uint32_t psm = static_cast<uint32_t>(FRAMERegister(m_draw_ctx.FRAME).PSM);
    // FB_ONLY still writes the frame for failing pixels, and so does RGB_ONLY when the frame is
    // not 32-bit, so neither leaves old alpha behind.
    if (test.ATE && test.ATST != Always && test.AFAIL != FbOnly && !(test.AFAIL == RgbOnly && (psm & 0xF) != 0))
        return true;
    // A 24-bit frame stores no alpha for the destination test to reject on.
    if (test.DATE && psm != PSM_C_24)
        return true;
    if (test.ZTE && (test.ZTST == ZGequal || test.ZTST == ZGreater)) {
        const uint32_t zmax = 0xFFFFFFFFu >> (8 * DepthFormatClass(static_cast<uint32_t>(ZBUFRegister(m_draw_ctx.ZBUF).PSM)));
        // GEQUAL cannot fail when the whole draw sits at the format's largest depth, for example
        // 0xFFFFFF in a 24-bit buffer. With equal Z the first vertex speaks for all. GREATER gets
        // no such exemption, as an equal stored depth fails it.
        const bool constantTop = test.ZTST == ZGequal && (vertexTrace.equal & VertexTrace::kEqualZ) &&
                                 vertexQueue->tail > 0 && vertexQueue->buffer[0].Z >= zmax;
        if (!constantTop)
            return true;
    }
    return false;
}

bool GSRendererHW::FullAlphaOverwrite(const GSTextureCache::Target* rt)
{
    if (!rt)
        return false;
    const GSRect& v = rt->valid;
    // The target's valid area must lie inside the draw, or pixels outside it would keep alpha the
    // new range no longer covers.
    return v.x0 >= drawRect[0] && v.y0 >= drawRect[1] && v.x1 <= drawRect[2] && v.y1 <= drawRect[3] &&
           coverageMode == 3 && !TestsMayRejectPixels();
}

// Yields two ranges: rtAlpha is what the draw may read as Ad, written is what the target may hold
// afterwards. The target's own minimum and maximum are left unchanged here, though its
// alphaInexact flag and the depth target's range are updated in place. Without rt the four outputs
// keep the caller's values.
void GSRendererHW::ComputeAlphaRanges(GSTextureCache::Target* rt, GSTextureCache::Target* ds, int32_t& rtAlphaMin,
                                      int32_t& rtAlphaMax, int32_t& writtenMin, int32_t& writtenMax)
{
    if (rt) {
        rtAlphaMin = writtenMin = rt->alphaMin;
        rtAlphaMax = writtenMax = rt->alphaMax;
        // The GS reads Ad as 128 from a 24-bit frame, whatever the top byte holds.
        if (GSLocalMemory::Format(rt->Psm()).formatClass == 1)
            rtAlphaMin = rtAlphaMax = kAlphaOne;
        const int32_t fixed = (context->FBA & 1) ? kAlphaOne : 0;
        const FRAMERegister frame(m_draw_ctx.FRAME);
        const bool frameHasAlpha =
            GSLocalMemory::Format(static_cast<uint32_t>(frame.PSM)).frameBitMask & 0xFF000000u;
        const HWDrawSetup& cfg = m_draw_setup;

        if (m_texture_shuffle.kind == 0 && frameHasAlpha) {
            EnsureSourceAlphaRange();
            int32_t newMin = vertexTrace.alphaMin, newMax = vertexTrace.alphaMax;
            // AA1 edges with coverage write it (0 to 127) as alpha: without
            // ABE every pixel (the fill 128), with it those of alpha 128.
            if (cfg.ps.aa1 &&
                (!cfg.ps.abe || (vertexTrace.alphaMin <= kAlphaOne && kAlphaOne <= vertexTrace.alphaMax))) {
                newMin = 0;
                newMax = std::max(cfg.ps.abe ? newMax : kAlphaOne, 127);
            }
            // Comes after the AA1 adjustment because FBA also applies to coverage written as
            // alpha.
            if (context->FBA & 1)
                FbaAlphaRange(newMin, newMax);
            const bool full = FullAlphaOverwrite(rt);
            const int32_t kept = !(cfg.colormask & 8) ? 255 : cfg.ps.fbmask ? (cfg.cb_ps.FbMask[3] & 0xFF) : 0;
            const int32_t formatAlpha = static_cast<int32_t>(GSLocalMemory::Format(rt->Psm()).frameBitMask >> 24);
            // Only bits the format stores count: if it holds just 0x80, a mask of 0x7F keeps
            // nothing and the draw counts as a complete alpha write.
            const int32_t keptBits = formatAlpha & kept;
            if (keptBits != 0 && keptBits != formatAlpha) {
                // Partly written: the masked bits of a value are not bounded
                // by the value, so both sides are bounded by their bits.
                const int32_t oldBits = rt->alphaInexact ? OnesUpTo(rt->alphaMax)
                                                         : PossibleBits(rt->alphaMin, rt->alphaMax);
                // Example: new alpha 0x40 to 0x50 can use bits 0x7F; with kept 0x0F and an exact
                // old value of 0x23 this gives 0x70 | 0x03 = 0x73.
                const int32_t combined = (PossibleBits(newMin, newMax) & ~kept) | (kept & oldBits);
                writtenMax = (full || rt->alphaMax < combined) ? combined : rt->alphaMax;
                // A masked range has no simple minimum: 0x0F to 0x10 with 0xF0 kept writes 0x0F
                // and then 0. Only a single value gives a bound above 0.
                writtenMin = std::min(writtenMin, newMin == newMax ? (newMin & ~kept) : 0);
            } else if (keptBits == 0) {
                if (full) {
                    writtenMax = newMax;
                    writtenMin = newMin;
                } else {
                    writtenMax = std::max(writtenMax, newMax);
                    writtenMin = std::min(writtenMin, newMin);
                }
            }
            if (keptBits != formatAlpha) {
                // Unless the draw replaces all alpha, surviving pixels or bits keep the flag set
                // once it is set.
                if (!full || keptBits != 0)
                    rt->alphaInexact |= ((newMin ^ newMax) & ~kept) != 0 || keptBits != 0;
                else
                    rt->alphaInexact = newMin != newMax;
            }
        } else if (m_texture_shuffle.kind != 0 && (cfg.colormask & 8)) {
            const TEXARegister texa(m_draw_ctx.TEXA);
            const int32_t ta0 = static_cast<int32_t>(texa.TA0), ta1 = static_cast<int32_t>(texa.TA1);
            // The low seven bits are taken as unknown, and bit 7 is certain only if both TEXA
            // values agree. TA0 = 0 with TA1 = 0x80 gives 0 to 0xFF; both 0 gives 0 to 0x7F.
            const int32_t top = ta1 | ta0 | 0x7F, low = ta0 & ta1 & 0x80;
            const GSRect& v = rt->valid;
            const bool inside = v.x0 >= vertexTrace.min.xyzf[0] && v.y0 >= vertexTrace.min.xyzf[1] &&
                                v.x1 <= vertexTrace.max.xyzf[0] && v.y1 <= vertexTrace.max.xyzf[1];
            // The old range is discarded only if the draw's bounds enclose the valid area and no
            // mask bit from 18 up, which includes all of alpha, is set.
            if (inside && frame.FBMSK <= 0x3FFFF) {
                writtenMax = top | fixed;
                writtenMin = fixed | low;
            } else {
                writtenMax = fixed | std::max(top, writtenMax);
                writtenMin = std::min(writtenMin, low);
            }
            rt->alphaInexact = 1;
        }
        // Later primitives of the draw may read what earlier ones wrote.
        if (!DrawIsDisjoint()) {
            rtAlphaMin = std::min(writtenMin, rtAlphaMin);
            rtAlphaMax = std::max(rtAlphaMax, writtenMax);
        }
        if (!rt->is32Bit) {
            // Only bit 7 is tracked here, so 0x10 to 0x7F becomes exactly 0, and equal ends then
            // describe every pixel.
            writtenMin &= 0x80;
            writtenMax &= 0x80;
            if (writtenMin == writtenMax)
                rt->alphaInexact = 0;
        }
    }
    if (ds) {
        // Depth's top byte is tracked as alpha, and this range only widens.
        int32_t hi = std::max(ds->alphaMax, static_cast<int32_t>(TopByteOfDepth(vertexTrace.max.xyzf[2])));
        int32_t lo = std::min(ds->alphaMin, static_cast<int32_t>(TopByteOfDepth(vertexTrace.min.xyzf[2])));
        if (DepthFormatClass(ds->Psm()) == 2) {
            hi &= 0x80;
            lo &= 0x80;
        }
        ds->alphaMax = hi;
        ds->alphaMin = lo;
    }
}

void GSRendererHW::DecideRtaCorrection(GSTextureCache::Target* rt, GSTextureCache::Source* source, bool sourceIsRt,
                                       int32_t writtenMax, bool& correctionAllowed, bool& rtAlphaCorrected)
{
    if (!rt)
        return;
    HWDrawSetup& cfg = m_draw_setup;
    const FRAMERegister frame(m_draw_ctx.FRAME);
    const bool frameHasAlpha = GSLocalMemory::Format(static_cast<uint32_t>(frame.PSM)).frameBitMask & 0xFF000000u;
    const ALPHARegister alpha(context->ALPHA);
    // Corrected alpha stores 128 as full scale, so larger values would not fit. A blend that reads
    // Ad also needs the existing alpha to be constant or at most 128.
    correctionAllowed = frameHasAlpha && writtenMax <= kAlphaOne &&
                        (alpha.C != kBlendAd || rt->alphaMin == rt->alphaMax || rt->alphaMax <= kAlphaOne);
    const int32_t alphaMask = cfg.cb_ps.FbMask[3] & 0xFF;
    // A partial mask works on stored bits, and scaling changes them: 128 is 0x80 plain but 0xFF
    // corrected.
    const bool unsafe = writtenMax > kAlphaOne || (cfg.ps.fbmask && alphaMask != 0 && alphaMask != 255);
    const bool alphaWritten = cfg.colormask & 8;

    auto remove = [&] {
        correctionAllowed = false;
        rt->RemoveRtaCorrection();
        // The texture is read again after the removal, so the draw, and a source that is this same
        // target, follow any replacement.
        cfg.rt = rt->texture;
        if (sourceIsRt && source)
            source->texture = rt->texture;
        rtAlphaCorrected = rt->alphaCorrected;
    };
    if (m_shuffle_batch_active && m_texture_shuffle.kind == 0) {
        if (cfg.ps.tales_of_abyss_hle || unsafe || (source && cfg.ps.channel == 4 && sourceIsRt))
            remove();
        else
            rtAlphaCorrected = rt->alphaCorrected;
    } else if (m_texture_shuffle.kind != 0) {
        if (cfg.ps.process_ba & 1) {
            remove();
        } else if (!alphaWritten) {
            rtAlphaCorrected = rt->alphaCorrected;
        } else if (frame.FBMSK < 0x40000) {
            // Alpha is entirely unmasked, so the flag is cleared without converting the old
            // pixels.
            correctionAllowed = false;
            rt->alphaCorrected = 0;
            rtAlphaCorrected = false;
        } else {
            remove();
        }
    } else if (alphaWritten && unsafe) {
        // A target already marked with the current draw's serial just loses the flag; any other
        // has its stored alpha converted back first.
        if (rt->lastDraw == GSState::drawSerial) {
            correctionAllowed = false;
            rt->alphaCorrected = 0;
            rtAlphaCorrected = false;
        } else {
            remove();
        }
    } else {
        // The target stays in its present form, and correctionAllowed still tells the caller
        // whether the corrected form may be used.
        rtAlphaCorrected = rt->alphaCorrected;
    }
}
