// The GS blend (A - B) * C + D on a GPU: factors up to 2.0 and colour
// wrapping that a blend unit cannot do, mapped through the blend table onto
// fixed-function blending, the pixel shader, a second pass or colour clipping.
#include "GSRendererHW.h"
#include "GSRendererHWBlendPlan.h"

#include "GSActiveConfig.h"
#include "GSRegisterFields.h"
#include "Renderers/Common/HWDrawHelpers.h"

#include <algorithm>

namespace {

using E = HWBlendTableEntry;
using BS = BlendSelector;

constexpr uint8_t kAdd = BS::OpAdd, kSub = BS::OpSubtract, kRev = BS::OpReverseSubtract;
constexpr uint8_t kCd = BS::DstColor, kCs1 = BS::Src1Color, kInvCs1 = BS::InvSrc1Color, kAd = BS::DstAlpha,
                  kInvAd = BS::InvDstAlpha, kCf = BS::ConstColor, kInvCf = BS::InvConstColor, kOne = BS::One,
                  kZero = BS::Zero;
constexpr uint8_t kAs1 = BS::Src1Alpha, kInvAs1 = BS::InvSrc1Alpha;

// Rows for C = As, Ad, F share their pattern except for the factor, so the
// table is written by its three groups of 27.
constexpr E R(uint16_t flags, uint8_t op, uint8_t src, uint8_t dst) { return E{flags, op, src, dst, 0}; }

}  // namespace

const std::array<HWBlendTableEntry, 81> HWBlendTable = {{
    // (Cs - Cs) x C + D
    R(E::NoDestinationColor, kAdd, kOne, kZero), R(E::ResultIsCd, kAdd, kZero, kOne),
    R(E::NoDestinationColor, kAdd, kZero, kZero), R(E::NoDestinationColor, kAdd, kOne, kZero),
    R(E::ResultIsCd, kAdd, kZero, kOne), R(E::NoDestinationColor, kAdd, kZero, kZero),
    R(E::NoDestinationColor, kAdd, kOne, kZero), R(E::ResultIsCd, kAdd, kZero, kOne),
    R(E::NoDestinationColor, kAdd, kZero, kZero),
    // (Cs - Cd) x C + D
    R(E::MixSourceDouble | E::NeedsShader, kSub, kOne, kCs1), R(E::MixCandidate, kAdd, kCs1, kInvCs1),
    R(E::MixCandidate, kSub, kCs1, kCs1), R(E::NeedsShader, kSub, kOne, kAd), R(0, kAdd, kAd, kInvAd),
    R(E::SecondPassAdNoAddend, kSub, kAd, kAd), R(E::MixSourceDouble | E::NeedsShader, kSub, kOne, kCf),
    R(E::MixCandidate, kAdd, kCf, kInvCf), R(E::MixCandidate, kSub, kCf, kCf),
    // (Cs - 0) x C + D
    R(E::NoDestinationColor, kAdd, kOne, kZero), R(E::Accumulate, kAdd, kCs1, kOne),
    R(E::NoDestinationColor, kAdd, kCs1, kZero), R(E::SecondPassAdAddSource | E::NeedsShader, kAdd, kOne, kZero),
    R(E::HwSrcDouble, kAdd, kAd, kOne), R(E::HwSrcDouble, kAdd, kAd, kZero),
    R(E::NoDestinationColor, kAdd, kOne, kZero), R(E::Accumulate, kAdd, kCf, kOne),
    R(E::NoDestinationColor, kAdd, kCf, kZero),
    // (Cd - Cs) x C + D
    R(E::MixInverseSource, kAdd, kInvCs1, kCs1), R(E::MixCandidate | E::NeedsShader, kRev, kCs1, kOne),
    R(E::MixCandidate, kRev, kCs1, kCs1), R(0, kAdd, kInvAd, kAd), R(E::NeedsShader, kRev, kAd, kOne),
    R(E::SecondPassAdNoAddend, kRev, kAd, kAd), R(E::MixInverseSource, kAdd, kInvCf, kCf),
    R(E::MixCandidate | E::NeedsShader, kRev, kCf, kOne), R(E::MixCandidate, kRev, kCf, kCf),
    // (Cd - Cd) x C + D
    R(E::NoDestinationColor, kAdd, kOne, kZero), R(E::ResultIsCd, kAdd, kZero, kOne),
    R(E::NoDestinationColor, kAdd, kZero, kZero), R(E::NoDestinationColor, kAdd, kOne, kZero),
    R(E::ResultIsCd, kAdd, kZero, kOne), R(E::NoDestinationColor, kAdd, kZero, kZero),
    R(E::NoDestinationColor, kAdd, kOne, kZero), R(E::ResultIsCd, kAdd, kZero, kOne),
    R(E::NoDestinationColor, kAdd, kZero, kZero),
    // (Cd - 0) x C + D
    R(E::SecondPassAlphaAboveOne, kAdd, kOne, kCs1), R(E::HwSrcOneDstFactor, kAdd, kCd, kCs1),
    R(E::HwSrcAlphaDstFactor, kAdd, kCd, kCs1), R(E::SecondPassAdHalfFix, kAdd, kOne, kAd),
    R(E::HwSrcOneDstFactor, kAdd, kCd, kAd), R(E::SecondPassAdNoAddend, kAdd, kZero, kAd),
    R(E::SecondPassAlphaAboveOne, kAdd, kOne, kCf), R(E::HwSrcOneDstFactor, kAdd, kCd, kCf),
    R(E::HwSrcAlphaDstFactor, kAdd, kCd, kCf),
    // (0 - Cs) x C + D
    R(E::NoDestinationColor, kAdd, kInvCs1, kZero), R(E::Accumulate, kRev, kCs1, kOne),
    R(E::NoDestinationColor, kRev, kCs1, kZero), R(E::SecondPassAdInverseSource, kAdd, kInvAd, kZero),
    R(E::HwSrcDouble, kRev, kAd, kOne), R(0, kRev, kAd, kZero), R(E::NoDestinationColor, kAdd, kInvCf, kZero),
    R(E::Accumulate, kRev, kCf, kOne), R(E::NoDestinationColor, kRev, kCf, kZero),
    // (0 - Cd) x C + D
    R(E::SecondPassAlphaAboveOne, kSub, kOne, kCs1), R(0, kAdd, kZero, kInvCs1), R(0, kSub, kZero, kCs1),
    R(E::SecondPassAdHalfFix, kSub, kOne, kAd), R(E::SecondPassAdInverse, kAdd, kZero, kInvAd),
    R(0, kSub, kZero, kAd), R(E::SecondPassAlphaAboveOne, kSub, kOne, kCf), R(0, kAdd, kZero, kInvCf),
    R(0, kSub, kZero, kCf),
    // (0 - 0) x C + D
    R(E::NoDestinationColor, kAdd, kOne, kZero), R(E::ResultIsCd, kAdd, kZero, kOne),
    R(E::NoDestinationColor, kAdd, kZero, kZero), R(E::NoDestinationColor, kAdd, kOne, kZero),
    R(E::ResultIsCd, kAdd, kZero, kOne), R(E::NoDestinationColor, kAdd, kZero, kZero),
    R(E::NoDestinationColor, kAdd, kOne, kZero), R(E::ResultIsCd, kAdd, kZero, kOne),
    R(E::NoDestinationColor, kAdd, kZero, kZero),
}};

namespace {

// Factors that come from the shader's second colour output.
bool UsesSecondOutput(uint8_t factor)
{
    return factor == kCs1 || factor == kInvCs1 || factor == kAs1 || factor == kInvAs1;
}

BlendSelector MakeBlend(uint8_t op, uint8_t src, uint8_t dst, uint8_t srcAlpha, uint8_t dstAlpha, bool constant,
                        uint8_t fix)
{
    BlendSelector b;
    b.enable = 1;
    b.constant_enable = constant;
    b.op = op;
    b.src_factor = src;
    b.dst_factor = dst;
    b.src_factor_alpha = srcAlpha;
    b.dst_factor_alpha = dstAlpha;
    b.constant = fix;
    return b;
}

}  // namespace

namespace {

// The working state of one blend plan: the equation as it simplifies, the
// facts about C the steps read, and the choices each step hands on.
struct BlendPlanner {
    const BlendDrawState& in;
    BlendPlan& out;
    HWPixelShaderKey& ps;
    HWDrawSetup::BlendMultiPass& mp;
    const bool fbRead, pabeOn, clamp;
    const uint32_t level;
    const int32_t srcMin, srcMax;

    uint32_t A = 0, B = 0, C = 0, D = 0, fix = 0;
    uint32_t cAfterConstant = 0;
    // C before the simplification.
    bool asZero = false, asAboveOneAlways = false, asMayExceedOne = false, asAtMostOne = false, cIsOne = false,
         fixAboveOne = false, cAboveOneAlways = false, cAtMostOne = false, adAboveOneAlways = false;
    const HWBlendTableEntry* entry = nullptr;
    uint16_t flags = 0;
    uint8_t op = 0, src = 0, dst = 0;
    bool pabeMixed = false, scaleSafe = false, lerpSafe = false;
    bool accumulate = false, mix = false, mixAllowed = false, disjoint = false, secondPassCandidate = false;
    bool passAlphaZeroD = false, passMixSame = false, passInverse = false;
    bool barrierNeeded = false, secondPass = false, shaderNeeded = false;
    bool resultIsCd = false, shaderBlend = false;

    BlendPlanner(const BlendDrawState& s, BlendPlan& p)
        : in(s),
          out(p),
          ps(p.ps),
          mp(p.secondPass),
          fbRead(s.textureBarrier || s.framebufferCopy),
          pabeOn(s.pabe),
          clamp(s.colclamp),
          level(std::min<uint32_t>(s.level, 5)),
          srcMin(s.srcAlphaMin),
          srcMax(s.srcAlphaMax)
    {
        // Reserved selector code 3 reads as 0 for A, B, D and FIX for C.
        const ALPHARegister alpha(s.alpha);
        auto sel = [](uint64_t v) { return static_cast<uint32_t>(v == 3 ? 2 : v); };
        A = sel(alpha.A);
        B = sel(alpha.B);
        C = sel(alpha.C);
        D = sel(alpha.D);
        fix = static_cast<uint32_t>(alpha.FIX);
    }

    bool ChangesNothing() const;
    void FoldKnownTerms();
    void Simplify();
    void LookUpRow();
    void ChooseMethods();
    void ApplyAccuracyLevel();
    void ShaderOnlyCases();
    void WrapColours();
    void PartialPabe();
    void PlanNoColourChange();
    void PlanShaderBlend();
    void PlanUnitBlend();
    void PlanSecondPass(bool constant, bool cIsAd, uint32_t& passFix, bool& passConstant);
};

// 1-2. Draws whose blend cannot change anything.
bool BlendPlanner::ChangesNothing() const
{
    if (pabeOn && (srcMax < kAlphaOne ||
                   (srcMax == kAlphaOne && A == kBlendCs && B == kBlendCd && C == kBlendAs && D == kBlendCd)))
        return true;
    return (!in.abe || in.rgbMasked) && !in.aa1;
}

// 4-5. A black source makes every Cs term 0; a factor known for every pixel
// becomes FIX.
void BlendPlanner::FoldKnownTerms()
{
    const bool sourceMayBeColoured = (in.tme && in.tfx == kTfxDecal) || (in.fge && in.fogColoured) || in.vertexRgb ||
                                     (in.tme && in.tfx != kTfxModulate && in.vertexAlpha);
    if (!sourceMayBeColoured) {
        for (uint32_t* s : {&A, &B, &D})
            if (*s == kBlendCs)
                *s = kBlendZero;
    }

    if (C == kBlendAd) {
        if (in.rtAlphaMin == in.rtAlphaMax) {
            C = kBlendFix;
            fix = static_cast<uint32_t>(in.rtAlphaMin) & 0xFF;
        } else if (in.ps.dst_fmt == 1) {
            C = kBlendFix;
            fix = kAlphaOne;
        }
    } else if (C == kBlendAs && srcMin == srcMax) {
        C = kBlendFix;
        fix = static_cast<uint32_t>(srcMin) & 0xFF;
    }
    cAfterConstant = C;
}

// 6-7. What C can be, then the equation simplified, first matching rule.
void BlendPlanner::Simplify()
{
    asZero = C == kBlendAs && srcMax == 0;
    asAboveOneAlways = C == kBlendAs && srcMin > kAlphaOne;
    asMayExceedOne = C == kBlendAs && srcMax > kAlphaOne;
    asAtMostOne = C == kBlendAs && srcMax <= kAlphaOne;
    cIsOne = C == kBlendFix && fix == kAlphaOne;
    fixAboveOne = C == kBlendFix && fix > kAlphaOne;
    cAboveOneAlways = asAboveOneAlways || fixAboveOne;
    cAtMostOne = asAtMostOne || (C == kBlendFix && fix <= kAlphaOne);
    adAboveOneAlways = C == kBlendAd && in.rtAlphaMin > kAlphaOne;

    if (A == B) {
        A = B = C = kBlendZero;
    } else if (B == D && cIsOne) {
        D = A;
        A = B = C = kBlendZero;
    } else if (asZero || (C == kBlendFix && fix == 0)) {
        A = B = kBlendZero;
    } else if (A == kBlendZero && clamp && (D == kBlendZero || (B == D && (adAboveOneAlways || cAboveOneAlways)))) {
        A = B = C = D = kBlendZero;
    }
    out.selectors = static_cast<uint8_t>(A | B << 2 | C << 4 | D << 6);
    out.fix = static_cast<uint8_t>(fix);
}

// 8-9. Ad of a frame whose alpha the draw does not write comes from the
// shader; then the table row.
void BlendPlanner::LookUpRow()
{
    uint32_t lookupC = C;
    if (C == kBlendAd && !(out.colormask & 8) && !(level == 0 && clamp && !out.requireOneBarrier)) {
        ps.a_masked = 1;
        out.requireOneBarrier = true;
        lookupC = kBlendAs;
    }
    ps.blend_a = A;
    ps.blend_b = B;
    ps.blend_c = C;
    ps.blend_d = D;

    entry = &HWBlendTableLookup(A, B, lookupC, D);
    flags = entry->flags;
    op = entry->op;
    src = entry->src;
    dst = entry->dst;
}

// 10-11. Results that cannot leave 0..255 need no wrap emulation; then the
// methods the row and the device allow.
void BlendPlanner::ChooseMethods()
{
    pabeMixed = pabeOn && srcMin < kAlphaOne;
    if (!pabeMixed) {
        const bool capped = cAtMostOne || (in.rtAlphaCorrected && C == kBlendAd && in.rtAlphaMax <= kAlphaOne);
        const bool scaleShape = (A == kBlendCd && B == kBlendZero && D == kBlendZero) ||
                                (A == kBlendZero && B == kBlendCd && D == kBlendCd);
        const bool lerpShape = (flags & E::MixInverseSource) || (A == kBlendCs && B == kBlendCd && D == kBlendCd);
        scaleSafe = scaleShape && capped;
        lerpSafe = lerpShape && capped;
    }

    accumulate = (flags & E::Accumulate) || (cIsOne && A != D && dst != kZero);
    mix = (flags & E::MixCandidate) && !(cAboveOneAlways && B == D);
    mixAllowed = (mix || (flags & (E::MixSourceDouble | E::MixInverseSource))) && clamp;
    disjoint = in.disjoint;
    // Two passes approximate (the unit's factors stop at one, each pass
    // rounds) what the shader does exactly; a device that reads its target,
    // by a barrier or through one copy of it (the draw is disjoint), blends
    // in the shader instead, so that both kinds draw the same pixels.
    secondPassCandidate = level >= 1 && disjoint && !fbRead && clamp;
    if (secondPassCandidate) {
        passAlphaZeroD = mix && (asMayExceedOne || fixAboveOne) && D == kBlendZero;
        passMixSame = (flags & E::MixCandidate) && B == D && cAboveOneAlways && !ps.dither;
        passInverse = (flags & E::MixInverseSource) && cAboveOneAlways && !ps.dither;
        if (passAlphaZeroD || passMixSame || passInverse)
            mixAllowed = false;
    }
    if (fbRead && out.requireFullBarrier)
        barrierNeeded = true;
    else if (out.requireOneBarrier)
        barrierNeeded = disjoint || in.shuffleBatch || ps.shuffle;
    else
        barrierNeeded = ps.shuffle || (disjoint && in.samplesFrame);
    secondPass = secondPassCandidate && (passAlphaZeroD || passMixSame || passInverse || (flags & E::SecondPassFlags));
    shaderNeeded = barrierNeeded;
    if (disjoint || fbRead) {
        if ((flags & E::NeedsShader) || ((ps.a_masked || out.requireOneBarrier) && (in.framebufferFetch || disjoint)))
            shaderNeeded = true;
        else if (secondPass || (flags & E::HwSrcAlphaDstFactor))
            shaderNeeded |= disjoint && C == kBlendAd && !secondPass && !in.rtAlphaCorrected;
        else if (!disjoint || C != kBlendAd || asMayExceedOne || fixAboveOne)
            shaderNeeded = barrierNeeded || (disjoint && (asMayExceedOne || fixAboveOne));
        else
            shaderNeeded |= !in.rtAlphaCorrected;
    }
    // The unit blends every pixel: only the shader leaves PABE's unblended.
    shaderNeeded |= pabeMixed && fbRead;
}

// 12. What the accuracy level asks for. Pixels PABE leaves unblended write
// Cs, so a result of Cd holds only when every pixel blends.
void BlendPlanner::ApplyAccuracyLevel()
{
    resultIsCd = (flags & E::ResultIsCd) && !pabeMixed;
    if (level < 1)
        return;
    bool levelWants = false;
    if (level >= 2) {
        const bool fewSprites = fbRead && in.fewSpriteOverlaps;
        bool highCase = false;
        if (level >= 3) {
            highCase = (cAfterConstant == kBlendAd &&
                        (in.rtAlphaMax > kAlphaOne || !(in.rtAlphaCorrected || in.correctionAllowed))) ||
                       (A != B && fixAboveOne);
            if (level == 4)
                highCase |= asMayExceedOne && A != B;
            if (level == 5) {
                highCase = true;
                accumulate &= !fbRead || in.frame32Bit;
            }
        }
        levelWants = fewSprites || highCase;
    }
    levelWants &= disjoint || fbRead;
    resultIsCd &= !ps.dither;
    if (ps.dither || barrierNeeded)
        scaleSafe = lerpSafe = false;
    const bool others = accumulate || (flags & E::NoDestinationColor) || levelWants || shaderNeeded;
    shaderBlend = others || mixAllowed;
    mixAllowed &= !others;
    accumulate &= !barrierNeeded;
}

// 13. Cases only the shader handles.
void BlendPlanner::ShaderOnlyCases()
{
    const bool shaderDepth = ps.ztst == 2 || ps.ztst == 3 || ps.afail == 1 || ps.afail == 5 || ps.aa1 == 3;
    // With fetch the destination alpha test is the shader's and takes the
    // blend with it. A device that reads its target otherwise blends there
    // too under the test, from a copy per overlap batch: the unit reads Ad
    // as Ad/255, stops factors at one and rounds where the GS truncates, so
    // the two kinds of device would draw other pixels.
    const bool underDestinationAlpha = in.destinationAlpha && !in.framebufferFetch && fbRead;
    if ((in.framebufferFetch && (ps.a_masked || out.requireOneBarrier || out.requireFullBarrier)) ||
        underDestinationAlpha || (!in.depthFeedback && shaderDepth) || in.forceShaderBlending) {
        resultIsCd = scaleSafe = lerpSafe = accumulate = mixAllowed = false;
        shaderBlend = true;
    } else {
        shaderBlend |= (flags & E::NoDestinationColor) != 0;
    }
}

// 14. Colour wrapping, in a held clip texture or a new one.
void BlendPlanner::WrapColours()
{
    if (clamp)
        return;
    const bool quiet = !(resultIsCd || scaleSafe || lerpSafe);
    const bool nextDraw = in.nextDrawSameFrame;
    // A clip texture of another size is resolved into this target first.
    out.resolveHeldColclip = in.colclipHeld && in.colclipOtherSize;
    const bool held = in.colclipHeld && !out.resolveHeldColclip;
    // The clip texture holds nothing below zero and the unit sees no source
    // or factor above one: a unit that subtracts, that blends by a factor
    // that may pass one (unless the shader makes the whole source), that
    // doubles Cs by Ad, or that drops the shader's output and with it the
    // dither (Cd x 1 + Cs x 0) cannot wrap there, so the shader blends and
    // wraps instead (it reads the target, as any device that can read it
    // does). Nor can a unit that scales Cd: the clip texture wraps once at
    // the end, the GS after every primitive, and only a sum is the same
    // either way.
    const bool factorAboveOne =
        !accumulate && (asMayExceedOne || fixAboveOne || (C == kBlendAd && in.rtAlphaMax > kAlphaOne));
    const bool scalesCd = !accumulate && (src == kCd || (dst != kOne && dst != kZero));
    const bool unitCannotWrap = fbRead && quiet && !in.framebufferFetch &&
                                (op == kSub || op == kRev || factorAboveOne || scalesCd ||
                                 ((flags & E::HwSrcDouble) && C == kBlendAd) || (ps.dither && src == kZero));
    if (held && unitCannotWrap) {
        ps.colclip = 1;
        out.colclipMode = HWDrawSetup::EarlyResolve;
        shaderBlend = true;
        accumulate = mixAllowed = false;
    } else if (held) {
        const HWDrawSetup::ColclipMode mode = nextDraw ? HWDrawSetup::NoModify : HWDrawSetup::ResolveOnly;
        if (!quiet) {
            shaderBlend = false;
        } else if (accumulate) {
            ps.colclip_hw = 1;
            shaderBlend = true;
        } else if (shaderBlend) {
            ps.colclip = 1;
        } else {
            ps.colclip_hw = 1;
        }
        out.colclipMode = mode;
    } else {
        const HWDrawSetup::ColclipMode convert = nextDraw ? HWDrawSetup::ConvertOnly : HWDrawSetup::ConvertAndResolve;
        if (!quiet) {
            out.colclipMode = HWDrawSetup::NoModify;
            shaderBlend = false;
        } else if (in.framebufferFetch || disjoint || (flags & E::NoDestinationColor) || unitCannotWrap) {
            ps.colclip = 1;
            out.colclipMode = HWDrawSetup::NoModify;
            shaderBlend = true;
            accumulate = mixAllowed = false;
        } else if (accumulate) {
            ps.colclip_hw = 1;
            out.colclipMode = convert;
        } else if (shaderBlend) {
            ps.colclip = 1;
            out.colclipMode = HWDrawSetup::NoModify;
        } else {
            ps.colclip_hw = 1;
            out.colclipMode = convert;
        }
    }
    out.wrapsColour = true;
}

// 15. PABE with some pixels below 128.
void BlendPlanner::PartialPabe()
{
    if (!pabeMixed || !shaderBlend)
        return;
    if (accumulate && op != kRev) {
        ps.pabe = 1;
    } else if (!fbRead) {
        ps.pabe = !accumulate && !mixAllowed;
    } else {
        ps.pabe = 1;
        if (ps.colclip_hw) {
            ps.colclip_hw = 0;
            ps.colclip = 1;
            // A clip texture resolved in step 14 is no longer held.
            const bool held = in.colclipHeld && !out.resolveHeldColclip;
            out.colclipMode = held ? HWDrawSetup::EarlyResolve : HWDrawSetup::NoModify;
        }
        accumulate = mixAllowed = false;
    }
}

// 16a. Nothing changes the colour.
void BlendPlanner::PlanNoColourChange()
{
    const uint8_t oldMask = out.colormask;
    out.unit = BlendSelector();
    ps.blend_a = ps.blend_b = ps.blend_c = ps.blend_d = 0;
    out.colormask &= ~7u;
    if (in.correctionAllowed && (oldMask & 8) && !in.rtAlphaCorrected)
        out.rtAlpha = BlendPlan::RtAlpha::CheckOverwrite;
}

// 16b. The shader blends, helped by the unit or alone.
void BlendPlanner::PlanShaderBlend()
{
    const bool constant = C == kBlendFix;
    const uint8_t fix8 = static_cast<uint8_t>(fix);
    if (constant) {
        out.setConstantAlpha = true;
        out.constantAlpha = static_cast<float>(fix) / 128.0f;
    }
    if (accumulate) {
        uint8_t bsrc = kOne, bdst = kOne, bop = op;
        uint32_t a = ps.blend_a, b = ps.blend_b, d = ps.blend_d;
        for (uint32_t* s : {&a, &b, &d})
            if (*s == kBlendCd)
                *s = kBlendZero;
        if (a == kBlendZero) {
            a = d;
            d = kBlendZero;
        }
        if (bop == kRev) {
            if (ps.colclip_hw) {
                bop = kAdd;
            } else {
                a = b;
                b = kBlendZero;
                ps.colclip_hw = 0;
                ps.round_inv = 1;
            }
        } else if (ps.pabe) {
            bsrc = kOne;
            bdst = kCs1;
        }
        if (ps.pabe)
            ps.no_color1 = 0;
        ps.blend_a = a;
        ps.blend_b = b;
        ps.blend_d = d;
        out.unit = MakeBlend(bop, bsrc, bdst, kOne, kZero, false, 0);
    } else if (mixAllowed) {
        if (ps.dither) {
            const bool pair = (A == kBlendCs && B == kBlendCd) || (A == kBlendCd && B == kBlendCs);
            ps.dither = pair ? 1 : 0;
            ps.dither_adjust = pair;
        }
        uint8_t bop = op, bdst = dst;
        if (mix) {
            if (B == D && (asAboveOneAlways || adAboveOneAlways || fixAboveOne)) {
                ps.blend_hw = 1;
                bop = kSub;
                bdst = kCs1;
            } else if (A == D) {
                ps.blend_hw = 2;
            }
            ps.blend_a = kBlendCs;
            ps.blend_b = kBlendZero;
            ps.blend_d = kBlendZero;
        } else if (flags & E::MixSourceDouble) {
            ps.blend_hw = 3;
            ps.blend_a = kBlendCs;
            ps.blend_b = kBlendZero;
            ps.blend_d = kBlendCs;
            bdst = kCs1;
        } else if (flags & E::MixInverseSource) {
            ps.blend_a = kBlendZero;
            ps.blend_b = kBlendCs;
            ps.blend_d = kBlendCs;
        }
        if (UsesSecondOutput(bdst))
            ps.no_color1 = 0;
        out.unit = MakeBlend(bop, kOne, bdst, kOne, kZero, constant, fix8);
        ps.blend_mix = bop == kRev ? 2 : 1;
        if (bop == kRev)
            ps.round_inv = 1;
    } else {
        out.unit = BlendSelector();
        if (ps.a_masked && (flags & E::NoDestinationColor))
            out.requireOneBarrier = true;
        else if (!(flags & E::NoDestinationColor))
            (fbRead ? out.requireFullBarrier : out.requireOneBarrier) = true;
    }
    if (in.primIdTracking && out.requireFullBarrier && (in.textureBarrier || (in.framebufferCopy && !disjoint)))
        out.fullDate = true;
}

// 16c, the second pass: the unit does part of the equation and a second
// blend the rest.
void BlendPlanner::PlanSecondPass(bool constant, bool cIsAd, uint32_t& passFix, bool& passConstant)
{
    const uint8_t fix8 = static_cast<uint8_t>(fix);
    auto second = [&](uint8_t blendHw, uint8_t sop, uint8_t ssrc, uint8_t sdst) {
        mp.enable = 1;
        mp.blend_hw = blendHw;
        mp.blend = MakeBlend(sop, ssrc, sdst, kOne, kZero, false, 0);
    };
    if (passAlphaZeroD) {
        second(2, kAdd, kCd, constant ? kCf : kCs1);
        mp.blend.constant_enable = constant;
        mp.blend.constant = fix8;
        src = kOne;
        dst = kOne;
    } else if (passMixSame || passInverse) {
        // The two differ in the shader's half of the blend and its sign.
        ps.blend_hw = passMixSame ? 5 : 6;
        second(1, entry->op, kCd, kOne);
        op = passMixSame ? kSub : kRev;
        src = kOne;
        dst = kCs1;
    } else if ((asMayExceedOne || cIsAd || fixAboveOne) && (flags & E::HwSrcOneDstFactor)) {
        ps.blend_hw = 4;
        second(1, entry->op, entry->src, kOne);
        dst = C == kBlendAd ? kAd : kCs1;
    } else if (cIsAd && (flags & E::HwSrcDouble)) {
        second(0, entry->op, entry->src, kOne);
    } else if ((asMayExceedOne || fixAboveOne) && (flags & E::SecondPassAlphaAboveOne)) {
        ps.blend_hw = 2;
        mp.dither = (ps.dither * in.ditheringLevel) & 3;
        ps.dither = 0;
        second(0, entry->op, entry->src, kOne);
        op = kAdd;
        src = kCd;
        dst = constant ? kCf : kCs1;
    } else if (cIsAd && (flags & E::SecondPassAdNoAddend)) {
        second(1, kAdd, kCd, kOne);
    } else if (cIsAd && (flags & E::SecondPassAdHalfFix)) {
        // Ad x Cd + Cs done as Cd x 0.5 twice.
        passConstant = true;
        passFix = 64;
        second(1, kAdd, kCd, kOne);
        src = kCf;
    } else if (cIsAd && (flags & E::SecondPassAdInverse)) {
        ps.blend_hw = 4;
        second(1, kAdd, kCd, kOne);
        op = kSub;
        src = kCd;
        dst = kAd;
    } else if (flags & E::SecondPassAdAddSource) {
        second(3, entry->op, kAd, kOne);
    } else if (cIsAd && (flags & E::SecondPassAdInverseSource)) {
        second(0, kRev, kAd, kOne);
    }
    if (mp.enable) {
        mp.no_color1 = !(UsesSecondOutput(mp.blend.src_factor) || UsesSecondOutput(mp.blend.dst_factor));
        // The second pass writes the alpha; the first keeps it.
        mp.blend.src_factor_alpha = kOne;
        mp.blend.dst_factor_alpha = kZero;
    }
}

// 16c. The blend unit, with a second pass where one completes it.
void BlendPlanner::PlanUnitBlend()
{
    const bool constant = C == kBlendFix;
    ps.blend_a = ps.blend_b = ps.blend_d = 0;
    bool cIsAd = C == kBlendAd && !in.rtAlphaCorrected && !in.correctionAllowed;
    if (in.correctionAllowed && !ps.a_masked && C == kBlendAd && !(flags & E::NeedsShader) && in.haveRt) {
        out.rtAlpha = BlendPlan::RtAlpha::Correct;
        cIsAd = false;
    }

    uint32_t passFix = fix;
    bool passConstant = constant;
    if (secondPassCandidate)
        PlanSecondPass(constant, cIsAd, passFix, passConstant);
    if (passConstant && !constant) {
        C = kBlendFix;
        ps.blend_c = C;
        out.fix = static_cast<uint8_t>(passFix);
    }

    if (flags & E::HwSrcOneDstFactor) {
        if (!mp.enable)
            ps.blend_hw = 1;
    } else if (flags & E::HwSrcAlphaDstFactor) {
        ps.blend_hw = 2;
    } else if (cIsAd && (flags & E::HwSrcDouble)) {
        if (!mp.enable)
            ps.blend_hw = 3;
    }
    if (passConstant) {
        const uint32_t bhw = ps.blend_hw;
        if (bhw == 2 || bhw == 4 || bhw == 5 || bhw == 6 || mp.blend_hw == 2) {
            out.setConstantAlpha = true;
            out.constantAlpha = static_cast<float>(passFix) / 128.0f;
        }
    }
    out.unit = mp.enable ? MakeBlend(op, src, dst, kZero, kOne, passConstant, static_cast<uint8_t>(passFix))
                         : MakeBlend(op, src, dst, kOne, kZero, passConstant, static_cast<uint8_t>(passFix));
    if (UsesSecondOutput(src) || UsesSecondOutput(dst))
        ps.no_color1 = 0;
    if (op == kRev)
        ps.round_inv = 1;
}

}  // namespace

bool BlendReadsSpriteOverlaps(const BlendDrawState& state)
{
    BlendPlan scratch;
    const BlendPlanner planner(state, scratch);
    return planner.level >= 2 && planner.fbRead && !planner.ChangesNothing();
}

BlendPlan PlanBlend(const BlendDrawState& state)
{
    BlendPlan plan;
    static_cast<BlendSetupFields&>(plan) = state;
    BlendPlanner p(state, plan);
    if (p.ChangesNothing())
        return plan;
    plan.blends = true;
    p.FoldKnownTerms();
    p.Simplify();
    p.LookUpRow();
    p.ChooseMethods();
    p.ApplyAccuracyLevel();
    p.ShaderOnlyCases();
    p.WrapColours();
    p.PartialPabe();
    if (p.resultIsCd)
        p.PlanNoColourChange();
    else if (p.shaderBlend)
        p.PlanShaderBlend();
    else
        p.PlanUnitBlend();
    return plan;
}

// What the draw knows that the blend reads.
BlendDrawState GSRendererHW::BlendStateOfDraw(int32_t rtAlphaMin, int32_t rtAlphaMax, const DateEmulationPlan& plan,
                                              const GSTextureCache::Target* rt, bool correctionAllowed,
                                              bool rtAlphaCorrected)
{
    const HWDrawSetup& cfg = m_draw_setup;
    const GSDevice* device = GSGetCurrentDevice();
    const GSDevice::Features f = device ? device->features : GSDevice::Features{};
    const PRIMRegister prim(drawnEnv.PRIM);
    const TEX0Register tex0(m_draw_ctx.TEX0);
    EnsureSourceAlphaRange();

    BlendDrawState s;
    s.alpha = context->ALPHA;
    s.pabe = drawnEnv.PABE & 1;
    s.colclamp = drawnEnv.COLCLAMP & 1;
    s.abe = prim.ABE;
    s.tme = prim.TME;
    s.fge = prim.FGE;
    s.fogColoured = drawnEnv.FOGCOL != 0;
    s.tfx = static_cast<uint32_t>(tex0.TFX);
    s.vertexRgb = vertexTrace.max.rgba[0] != 0 || vertexTrace.max.rgba[1] != 0 || vertexTrace.max.rgba[2] != 0;
    s.vertexAlpha = vertexTrace.max.rgba[3] != 0;
    s.srcAlphaMin = vertexTrace.alphaMin;
    s.srcAlphaMax = vertexTrace.alphaMax;
    s.rtAlphaMin = rtAlphaMin;
    s.rtAlphaMax = rtAlphaMax;
    s.level = ActiveGSConfig.BlendingAccuracy;
    s.ditheringLevel = ActiveGSConfig.DitheringLevel;
    s.forceShaderBlending = ActiveGSConfig.ForceShaderBlending;
    s.rgbMasked = RgbFullyMasked();
    s.aa1 = IsAA1LineOrTriangle();
    // Under the one-write stencil a pixel takes one primitive of the draw,
    // so one copy of the target holds every Cd the blend reads.
    s.disjoint = DrawIsDisjoint() || (plan.enabled && plan.stencilOne && (f.textureBarrier || f.framebufferCopy));
    s.shuffleBatch = m_shuffle_batch_active;
    s.samplesFrame = cfg.tex && cfg.tex == cfg.rt;
    const uint32_t psm = static_cast<uint32_t>(FRAMERegister(m_draw_ctx.FRAME).PSM);
    s.frame32Bit = GSLocalMemory::Format(psm).formatClass == 0;
    s.textureBarrier = f.textureBarrier;
    s.framebufferCopy = f.framebufferCopy;
    s.framebufferFetch = f.framebufferFetch;
    s.depthFeedback = f.depthFeedback;
    GSTexture* held = device ? device->colclipTarget : nullptr;
    s.colclipHeld = held != nullptr;
    s.colclipOtherSize = ColclipHeldOtherSize(held, cfg.rt);
    s.haveRt = rt != nullptr;
    s.correctionAllowed = correctionAllowed;
    s.rtAlphaCorrected = rtAlphaCorrected;
    s.primIdTracking = plan.primIdTracking;
    s.destinationAlpha = plan.enabled;
    s.ReadFrom(cfg);
    if (!s.colclamp)
        s.nextDrawSameFrame = NextDrawBlendsIntoSameFrame();
    // The overlap list is built on first use: only where the plan reads it.
    s.fewSpriteOverlaps = vertexTrace.primClass == GS_SPRITE_CLASS && BlendReadsSpriteOverlaps(s) &&
                          OverlapListSize(rt ? rt->scale : 1.0f) < 100;
    return s;
}

void GSRendererHW::ApplyBlendPlan(const BlendPlan& p, DateEmulationPlan& plan, GSTextureCache::Target* rt,
                                  bool& rtAlphaCorrected)
{
    HWDrawSetup& cfg = m_draw_setup;
    if (!p.blends) {
        cfg.blend = BlendSelector();
        return;
    }
    GSDevice* device = GSGetCurrentDevice();
    if (p.resolveHeldColclip && device)
        HWDrawHelpers::ReleaseColourClip(*device, cfg.colclip_update_area, cfg.rt);
    m_blend_selectors = p.selectors;
    m_blend_fix = p.fix;
    p.WriteTo(cfg);
    if (p.wrapsColour)
        cfg.colclip_frame = m_draw_ctx.FRAME;
    cfg.blend = p.unit;
    if (p.setConstantAlpha)
        cfg.cb_ps.TA_MaxDepth_Af[3] = p.constantAlpha;
    if (p.rtAlpha == BlendPlan::RtAlpha::CheckOverwrite) {
        rtAlphaCorrected = FullAlphaOverwrite(rt);
    } else if (p.rtAlpha == BlendPlan::RtAlpha::Correct && rt) {
        if (!FullAlphaOverwrite(rt)) {
            rt->ApplyRtaCorrection();
            cfg.rt = rt->texture;
        }
        rtAlphaCorrected = true;
        cfg.ps.rta_correction = rt->alphaCorrected;
    }
    if (p.fullDate) {
        plan.full = true;
        plan.primIdTracking = false;
    }
}

void GSRendererHW::SetupBlend(int32_t rtAlphaMin, int32_t rtAlphaMax, DateEmulationPlan& plan,
                              GSTextureCache::Target* rt, bool correctionAllowed, bool& rtAlphaCorrected)
{
    const BlendDrawState state =
        BlendStateOfDraw(rtAlphaMin, rtAlphaMax, plan, rt, correctionAllowed, rtAlphaCorrected);
    ApplyBlendPlan(PlanBlend(state), plan, rt, rtAlphaCorrected);
}

void GSRendererHW::SetupDither()
{
    HWDrawSetup& cfg = m_draw_setup;
    const uint32_t setting = ActiveGSConfig.DitheringLevel & 3;
    if (cfg.ps.dither) {
        cfg.ps.dither = setting;
    } else if (!cfg.blend_multi_pass.dither) {
        if (setting <= 2)
            return;
        cfg.ps.dither = 3;
        cfg.blend_multi_pass.dither = 3;
        return;
    } else if (setting == 3) {
        cfg.ps.dither = 3;
    }
    // The signed 3-bit DMrc fields of DIMX, row r column c at bit 16r + 4c.
    const uint64_t dimx = drawnEnv.DIMX;
    for (int r = 0; r < 4; r++) {
        for (int c = 0; c < 4; c++) {
            const uint32_t v = static_cast<uint32_t>(dimx >> (4 * (4 * r + c))) & 7;
            cfg.cb_ps.DitherMatrix[r][c] = static_cast<float>(v >= 4 ? static_cast<int32_t>(v) - 8 : static_cast<int32_t>(v));
        }
    }
}
