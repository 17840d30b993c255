// What alpha a draw's fragments can have, whether its alpha test is decided
// for the whole draw, and whether blending can change anything.
#include "GSState.h"

#include "GSPsmCodes.h"
#include "GSRegisterFields.h"

#include <algorithm>

namespace {

// A high texture alpha of this or more asks for the format's own range.
constexpr int32_t kAlphaFromFormat = 500;

// kSomePass is the undecided answer: the interval alone cannot tell, so some fragments may pass
// and others fail.
enum PassState { kSomePass = 0, kAllPass = 1, kAllFail = 2 };

// Compares the inclusive interval [lo, hi] with the reference r, and needs lo <= hi. With GEQUAL
// and [64, 128], r = 64 gives kAllPass, r = 129 kAllFail and r = 100 kSomePass.
PassState TestPassState(int32_t method, int32_t lo, int32_t hi, int32_t r)
{
    switch (method) {
    case kAtstLess:
        return hi < r ? kAllPass : lo >= r ? kAllFail : kSomePass;
    case kAtstLequal:
        return hi <= r ? kAllPass : lo > r ? kAllFail : kSomePass;
    case kAtstEqual:
        if (lo == r && hi == r)
            return kAllPass;
        return lo > r || hi < r ? kAllFail : kSomePass;
    case kAtstGequal:
        return lo >= r ? kAllPass : hi < r ? kAllFail : kSomePass;
    case kAtstGreater:
        return lo > r ? kAllPass : hi <= r ? kAllFail : kSomePass;
    case kAtstNotequal:
        if (lo == r && hi == r)
            return kAllFail;
        // A reference inside the interval stays undecided, since the interval does not say which
        // of its values occur.
        return r < lo || r > hi ? kAllPass : kSomePass;
    // NEVER and ALWAYS would come out undecided here, so ResolveAlphaTest settles both before
    // calling.
    default:
        return kSomePass;
    }
}

}  // namespace

bool GSState::IsAA1LineOrTriangle() const
{
    const int32_t cls = vertexTrace.primClass;
    return Prim().AA1 && (cls == GS_LINE_CLASS || cls == GS_TRIANGLE_CLASS);
}

bool GSState::DrawBlends() const { return PRIMRegister(drawnEnv.PRIM).ABE || IsAA1LineOrTriangle(); }

bool GSState::IsDrawNeedingAA1() { return IsAA1LineOrTriangle() && !Prim().ABE && !IsCoverageAlphaSupported(); }

bool GSState::IsConstantColor() const
{
    const int32_t cls = vertexTrace.primClass;
    // Constant means within one primitive: a flat-shaded list can still change colour between
    // triangles.
    return (vertexTrace.equal & VertexTrace::kEqualRgba) == VertexTrace::kEqualRgba || cls == GS_POINT_CLASS ||
           cls == GS_SPRITE_CLASS || !Prim().IIP;
}

// Derives the alpha interval from vertex alpha, texture alpha [low, high] and the texture
// function, and stores it in vertexTrace. alphaMin/alphaMax allow for antialiasing coverage; the
// Full pair describes fully covered pixels.
void GSState::ComputeAlphaRange(int32_t low, int32_t high)
{
    VertexTrace& vt = vertexTrace;
    // Only the unrestricted 0 to 255 request may reuse the stored range; other bounds recompute
    // it, discarding any narrowing by NarrowAlphaRangeByTest.
    if (high == 255 && low == 0 && vt.alphaValid)
        return;
    const PRIMRegister prim = Prim();
    const bool coverage = IsCoverageAlphaSupported();
    int32_t lo, hi;
    if (IsAA1LineOrTriangle() && !prim.ABE && !coverage) {
        lo = hi = kAlphaOne;
    } else {
        const int32_t vmin = vt.min.rgba[3], vmax = vt.max.rgba[3];
        const TEX0Register tex0(context->TEX0);
        if (prim.TME && tex0.TCC) {
            int32_t tmin, tmax;
            if (high < kAlphaFromFormat) {
                tmin = low;
                tmax = std::min(high, 255);
            } else {
                const TEXARegister texa(activeEnv->TEXA);
                const int32_t ta0 = static_cast<int32_t>(texa.TA0), ta1 = static_cast<int32_t>(texa.TA1);
                switch (GSLocalMemory::Format(static_cast<uint32_t>(tex0.PSM)).formatClass) {
                case 0:
                    tmin = low;
                    tmax = std::min(high, 255);
                    break;
                case 1:
                    // With AEM set, black texels expand to alpha 0 instead of TA0, so the minimum
                    // must drop to 0.
                    tmin = texa.AEM ? 0 : ta0;
                    tmax = ta0;
                    break;
                case 2:
                    // The texel's alpha bit picks TA0 or TA1, and either may be the larger.
                    tmin = texa.AEM ? 0 : std::min(ta0, ta1);
                    tmax = std::max(ta0, ta1);
                    break;
                default:
                    mem.clut.GetAlphaRange(tmin, tmax);
                    break;
                }
            }
            switch (tex0.TFX) {
            case 0:  // MODULATE
                // 128 acts as one: 128 * 64 >> 7 = 64. Larger products saturate, as 255 * 255 >> 7
                // = 508 becomes 255.
                lo = std::min((vmin * tmin) >> 7, 255);
                hi = std::min((vmax * tmax) >> 7, 255);
                break;
            case 2:  // HIGHLIGHT
                lo = std::min(vmin + tmin, 255);
                hi = std::min(vmax + tmax, 255);
                break;
            default:  // DECAL, HIGHLIGHT2
                lo = tmin;
                hi = tmax;
                break;
            }
        } else {
            lo = vmin;
            hi = vmax;
        }
    }
    vt.alphaMin = vt.alphaMinFull = lo;
    vt.alphaMax = vt.alphaMaxFull = hi;
    vt.alphaValid = 1;
    // Coverage replaces alpha when ABE is off, so edge pixels can take anything from 0 to
    // kAlphaOne while full pixels have exactly kAlphaOne. With ABE on, only a range containing
    // kAlphaOne is extended down to 0.
    if (coverage) {
        if (!prim.ABE) {
            vt.alphaMin = 0;
            vt.alphaMax = kAlphaOne;
            vt.alphaMinFull = vt.alphaMaxFull = kAlphaOne;
        } else if (vt.alphaMin <= kAlphaOne && vt.alphaMax >= kAlphaOne) {
            vt.alphaMin = std::min(vt.alphaMin, 0);
        }
    }
}

// Shrinks alphaMin/alphaMax to what passing fragments can hold, leaving the Full pair alone. LESS
// with aref 100 turns [20, 200] into [20, 99]; with aref 10 it collapses to [20, 20] rather than
// inverting. NOTEQUAL changes nothing, as an interval cannot express a hole.
void GSState::NarrowAlphaRangeByTest(int32_t method, int32_t aref)
{
    VertexTrace& vt = vertexTrace;
    if (!vt.alphaValid)
        ComputeAlphaRange();
    int32_t& lo = vt.alphaMin;
    int32_t& hi = vt.alphaMax;
    switch (method) {
    case kAtstLess:
        hi = std::min(hi, aref > lo ? aref - 1 : lo);
        break;
    case kAtstLequal:
        hi = std::min(std::max(aref, lo), hi);
        break;
    case kAtstEqual:
        lo = hi = aref;
        break;
    case kAtstGequal:
        lo = std::max(lo, std::min(aref, hi));
        break;
    case kAtstGreater:
        lo = std::max(lo, hi > aref ? aref + 1 : hi);
        break;
    default:
        break;
    }
}

// Returns true when no per-fragment test is needed, either because all fragments agree or because
// failing ones would write the same as passing ones. Set bits in fm and zm block writes; an
// all-fail result adds to them.
bool GSState::ResolveAlphaTest(uint32_t& fm, uint32_t& zm)
{
    const TESTRegister test(context->TEST);
    const FRAMERegister frame(context->FRAME);
    const int32_t method = static_cast<int32_t>(test.ATST);
    if (method == kAtstAlways)
        return true;
    uint32_t afail = static_cast<uint32_t>(test.AFAIL);
    // RGB_ONLY protects destination alpha only in formats whose low PSM nibble is 0; elsewhere it
    // behaves as FB_ONLY.
    if (afail == kAfailRgbOnly && (frame.PSM & 0xF) != 0)
        afail = kAfailFbOnly;
    const uint32_t written = GSLocalMemory::Format(static_cast<uint32_t>(frame.PSM)).frameBitMask;
    // FB_ONLY drops just the depth write on failure, so with depth fully masked the outcome of the
    // test is invisible. The next two checks apply the same reasoning to their own modes.
    if (afail == kAfailFbOnly && zm == 0xFFFFFFFFu)
        return true;
    if (afail == kAfailZbOnly && (written & ~fm) == 0)
        return true;
    if (afail == kAfailRgbOnly && zm == 0xFFFFFFFFu && ((written & 0xFF000000u) & ~fm) == 0)
        return true;

    PassState p, q;
    if (method == kAtstNever) {
        p = q = kAllFail;
    } else {
        if (!vertexTrace.alphaValid)
            ComputeAlphaRange();
        const int32_t aref = static_cast<int32_t>(test.AREF);
        p = TestPassState(method, vertexTrace.alphaMin, vertexTrace.alphaMax, aref);
        // Depth is judged on fully covered pixels when p is undecided. LESS with aref equal to
        // kAlphaOne on [0, kAlphaOne] leaves p at kSomePass, but the Full pair gives kAllFail, so
        // depth gets masked although the function returns false.
        q = p != kSomePass ? p : TestPassState(method, vertexTrace.alphaMinFull, vertexTrace.alphaMaxFull, aref);
    }
    const bool frameRule = afail == kAfailKeep || afail == kAfailZbOnly;
    const bool depthRule = afail != kAfailZbOnly;
    if (frameRule && p == kAllFail)
        fm = 0xFFFFFFFFu;
    if (afail == kAfailRgbOnly && p == kAllFail)
        fm |= 0xFF000000u;
    if (depthRule && q == kAllFail)
        zm = 0xFFFFFFFFu;
    return p != kSomePass;
}

bool GSState::BlendingHasNoEffect()
{
    const PRIMRegister prim = Prim();
    if (prim.AA1)
        return false;
    if (!prim.ABE)
        return true;
    const FRAMERegister frame(context->FRAME);
    const uint32_t written = GSLocalMemory::Format(static_cast<uint32_t>(frame.PSM)).frameBitMask;
    // The XOR leaves the unmasked colour bits and the masked alpha bits. FBMSK 0x00FFFFFF yields
    // 0: only alpha is written, and blending does not alter alpha.
    if ((written & (static_cast<uint32_t>(frame.FBMSK) ^ 0x00FFFFFFu)) == 0)
        return true;
    const ALPHARegister alpha(context->ALPHA);
    int32_t lo = 0, hi = 255;
    // Blending computes (A - B) * C + D, so equal A and B cancel the product and C's range is
    // irrelevant.
    const bool sameInputs = alpha.A == alpha.B;
    if (!sameInputs) {
        switch (alpha.C) {
        case 0:
            if (!vertexTrace.alphaValid)
                ComputeAlphaRange();
            lo = vertexTrace.alphaMin;
            hi = vertexTrace.alphaMax;
            break;
        case 1:
            // These formats store no alpha, so destination alpha counts as one; other formats keep
            // the full 0 to 255.
            if (frame.PSM == PSM_C_24 || frame.PSM == PSM_Z_24)
                lo = hi = kAlphaOne;
            break;
        case 2:
            lo = hi = static_cast<int32_t>(alpha.FIX);
            break;
        default:
            break;
        }
    }
    // With D as the source colour, a zero product returns the source unchanged.
    if (alpha.D == 0 && (hi == 0 || sameInputs))
        return true;
    // With C exactly one, (source - B) * 1 + B is again the source, so both ends of the range must
    // equal kAlphaOne.
    return alpha.A == 0 && alpha.B == alpha.D && lo == kAlphaOne && hi == kAlphaOne;
}
