// The blend plan of one draw, from a table of draw states: what the blend
// unit, the shader, a second pass and the barriers each do for the GS
// equation (A - B) x C + D at each accuracy level, with and without
// COLCLAMP and PABE, and for the cases where C is the frame's alpha.
#include "Renderers/HW/GSRendererHWBlendPlan.h"
#include "GSRendererHWEmulationSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using BS = BlendSelector;
using RtAlpha = BlendPlan::RtAlpha;

constexpr uint32_t Cs = kBlendCs, Cd = kBlendCd, Zero = kBlendZero;
constexpr uint32_t As = kBlendAs, Ad = kBlendAd, F = kBlendFix;

// What a row expects; unit: the blend unit's op, source and destination
// factor, or off.
struct Want {
    bool blends = true;
    bool unitOn = false;
    uint8_t op = 0, src = 0, dst = 0;
    uint8_t shaderA = 0, shaderB = 0, shaderD = 0;  // the shader's own blend selectors
    uint8_t blendHw = 0, blendMix = 0;
    bool secondPass = false;
    bool colclip = false, colclipHw = false;  // colour wrapping in the shader or by the unit
    bool pabe = false;
    bool oneBarrier = false, fullBarrier = false;
    uint8_t rgbMask = 7;  // the colour channels left written
    RtAlpha rtAlpha = RtAlpha::Keep;
};

struct Row {
    const char* name;
    std::function<void(BlendDrawState&)> draw;
    Want want;
};

Want Unit(uint8_t op, uint8_t src, uint8_t dst)
{
    Want w;
    w.unitOn = true;
    w.op = op;
    w.src = src;
    w.dst = dst;
    return w;
}

// The shader computes Cs x C, the unit combines it with the frame.
Want ShaderSource(uint8_t op, uint8_t src, uint8_t dst)
{
    Want w = Unit(op, src, dst);
    w.shaderA = Cs;
    w.shaderB = w.shaderD = Zero;
    return w;
}

// ... as Cs x As + Cd x (1 - As), the unit's part from the second output.
Want Mixed()
{
    Want w = ShaderSource(BS::OpAdd, BS::One, BS::InvSrc1Color);
    w.blendMix = 1;
    return w;
}

template <typename Change>
Want With(Want w, Change change)
{
    change(w);
    return w;
}

// (Cs - Cd) x As + Cd on a draw with nothing else to say.
BlendDrawState Lerp()
{
    BlendDrawState s;
    s.alpha = AlphaWord(Cs, Cd, As, Cd);
    return s;
}

const Row kRows[] = {
    {"no ABE: the unit off", [](BlendDrawState& s) { s.abe = false; }, Want{.blends = false}},
    {"every colour bit masked", [](BlendDrawState& s) { s.rgbMasked = true; }, Want{.blends = false}},
    {"PABE with every As below 128: no pixel blends",
     [](BlendDrawState& s) {
         s.pabe = true;
         s.srcAlphaMax = 100;
     },
     Want{.blends = false}},

    // The blend table at each level: the unit alone at 0, the shader's
    // Cs x As added to Cd x (1 - As) by the unit from 1.
    {"lerp at level 0: the unit alone", [](BlendDrawState& s) { s.level = 0; },
     With(Unit(BS::OpAdd, BS::Src1Color, BS::InvSrc1Color), [](Want& w) { w.shaderA = w.shaderB = w.shaderD = 0; })},
    {"lerp at level 1: shader and unit mixed", [](BlendDrawState&) {}, Mixed()},
    {"lerp at level 5 with a texture barrier: the shader alone, full barrier",
     [](BlendDrawState& s) {
         s.level = 5;
         s.textureBarrier = true;
     },
     Want{.shaderA = Cs, .shaderB = Cd, .shaderD = Cd, .fullBarrier = true}},
    {"lerp at level 5 without reading the frame: still mixed", [](BlendDrawState& s) { s.level = 5; }, Mixed()},
    {"forced shader blending: the shader alone",
     [](BlendDrawState& s) {
         s.forceShaderBlending = true;
         s.textureBarrier = true;
     },
     Want{.shaderA = Cs, .shaderB = Cd, .shaderD = Cd, .fullBarrier = true}},

    // Accumulation: the shader's Cs x As plus Cd by the unit.
    {"Cs x As + Cd accumulates", [](BlendDrawState& s) { s.alpha = AlphaWord(Cs, Zero, As, Cd); },
     ShaderSource(BS::OpAdd, BS::One, BS::One)},
    {"black vertices: Cs terms go, the result is Cd",
     [](BlendDrawState& s) {
         s.alpha = AlphaWord(Cs, Zero, As, Cd);
         s.vertexRgb = false;
     },
     Want{.rgbMask = 0}},
    {"a result of Cd keeps its colour writes when dithering",
     [](BlendDrawState& s) {
         s.alpha = AlphaWord(Cs, Cs, As, Cd);
         s.ps.dither = 1;
     },
     Unit(BS::OpAdd, BS::Zero, BS::One)},

    // COLCLAMP off: colours wrap.
    {"no COLCLAMP, accumulating: the unit wraps in a clip texture",
     [](BlendDrawState& s) {
         s.alpha = AlphaWord(Cs, Zero, As, Cd);
         s.colclamp = false;
     },
     With(ShaderSource(BS::OpAdd, BS::One, BS::One), [](Want& w) { w.colclipHw = true; })},
    {"no COLCLAMP on a disjoint draw: the shader wraps",
     [](BlendDrawState& s) {
         s.colclamp = false;
         s.disjoint = true;
     },
     Want{.shaderA = Cs, .shaderB = Cd, .shaderD = Cd, .colclip = true, .oneBarrier = true}},

    // PABE with some pixels below 128: the shader leaves those as Cs.
    {"PABE with mixed alpha, the frame read",
     [](BlendDrawState& s) {
         s.pabe = true;
         s.textureBarrier = true;
     },
     Want{.shaderA = Cs, .shaderB = Cd, .shaderD = Cd, .pabe = true, .fullBarrier = true}},

    {"PABE with mixed alpha, accumulating: the second output picks per pixel",
     [](BlendDrawState& s) {
         s.alpha = AlphaWord(Cs, Zero, As, Cd);
         s.pabe = true;
     },
     With(ShaderSource(BS::OpAdd, BS::One, BS::Src1Color), [](Want& w) { w.pabe = true; })},

    // FIX above 1.0 on a disjoint draw: a second pass completes the unit.
    {"FIX 200 on a disjoint draw: two passes",
     [](BlendDrawState& s) {
         s.alpha = AlphaWord(Cs, Cd, F, Cd, 200);
         s.disjoint = true;
     },
     With(Unit(BS::OpSubtract, BS::One, BS::Src1Color),
          [](Want& w) {
              w.blendHw = 5;
              w.secondPass = true;
          })},
    {"(Cd - Cs) x FIX 200 + Cs on a disjoint draw: two passes, the unit subtracting the other way",
     [](BlendDrawState& s) {
         s.alpha = AlphaWord(Cd, Cs, F, Cs, 200);
         s.disjoint = true;
     },
     With(Unit(BS::OpReverseSubtract, BS::One, BS::Src1Color),
          [](Want& w) {
              w.blendHw = 6;
              w.secondPass = true;
          })},

    {"FIX 200 on a disjoint draw through copies: the shader reads one copy",
     [](BlendDrawState& s) {
         s.alpha = AlphaWord(Cs, Cd, F, Cd, 200);
         s.disjoint = true;
         s.framebufferCopy = true;
     },
     Want{.shaderA = Cs, .shaderB = Cd, .shaderD = Cd, .fullBarrier = true}},

    // Under the destination alpha test a device with fetch blends in the
    // shader; one that reads copies does too, rather than the unit.
    {"lerp under the destination alpha test through copies: the shader alone, a copy per batch",
     [](BlendDrawState& s) {
         s.destinationAlpha = true;
         s.framebufferCopy = true;
     },
     Want{.shaderA = Cs, .shaderB = Cd, .shaderD = Cd, .fullBarrier = true}},
    {"lerp under the destination alpha test without reading the frame: still mixed",
     [](BlendDrawState& s) { s.destinationAlpha = true; }, Mixed()},

    // C = Ad.
    {"Ad known for every pixel (FBA): FIX 128 leaves Cs",
     [](BlendDrawState& s) {
         s.alpha = AlphaWord(Cs, Cd, Ad, Cd);
         s.rtAlphaMin = s.rtAlphaMax = 128;
     },
     Want{.shaderA = Zero, .shaderB = Zero, .shaderD = Cs}},
    {"Ad of a 24-bit frame is 128",
     [](BlendDrawState& s) {
         s.alpha = AlphaWord(Cs, Cd, Ad, Cd);
         s.ps.dst_fmt = 1;
     },
     Want{.shaderA = Zero, .shaderB = Zero, .shaderD = Cs}},
    {"Ad with the correction allowed: the frame's alpha corrected, the unit blends",
     [](BlendDrawState& s) {
         s.alpha = AlphaWord(Cs, Cd, Ad, Cd);
         s.correctionAllowed = true;
         s.haveRt = true;
     },
     With(Unit(BS::OpAdd, BS::DstAlpha, BS::InvDstAlpha), [](Want& w) { w.rtAlpha = RtAlpha::Correct; })},
    {"Ad unknown on a disjoint draw: the shader reads the frame",
     [](BlendDrawState& s) {
         s.alpha = AlphaWord(Cs, Cd, Ad, Cd);
         s.disjoint = true;
     },
     Want{.shaderA = Cs, .shaderB = Cd, .shaderD = Cd, .oneBarrier = true}},
    {"Ad of a frame whose alpha is not written: read by the shader, mixed, one barrier",
     [](BlendDrawState& s) {
         s.alpha = AlphaWord(Cs, Cd, Ad, Cd);
         s.colormask = 7;
     },
     With(Mixed(), [](Want& w) { w.oneBarrier = true; })},
    {"Ad, result Cd, correction allowed: the overwrite decides",
     [](BlendDrawState& s) {
         s.alpha = AlphaWord(Cd, Cd, Ad, Cd);
         s.correctionAllowed = true;
         s.haveRt = true;
     },
     Want{.rgbMask = 0, .rtAlpha = RtAlpha::CheckOverwrite}},
};

TEST(BlendPlan, TableOfDrawStates)
{
    for (const Row& r : kRows) {
        BlendDrawState s = Lerp();
        r.draw(s);
        const BlendPlan p = PlanBlend(s);
        const Want& w = r.want;
        SCOPED_TRACE(r.name);
        EXPECT_EQ(p.blends, w.blends);
        if (!w.blends)
            continue;
        EXPECT_EQ(p.unit.enable != 0, w.unitOn);
        if (w.unitOn) {
            EXPECT_EQ(p.unit.op, w.op);
            EXPECT_EQ(p.unit.src_factor, w.src);
            EXPECT_EQ(p.unit.dst_factor, w.dst);
        }
        EXPECT_EQ(p.ps.blend_a, w.shaderA);
        EXPECT_EQ(p.ps.blend_b, w.shaderB);
        EXPECT_EQ(p.ps.blend_d, w.shaderD);
        EXPECT_EQ(p.ps.blend_hw, w.blendHw);
        EXPECT_EQ(p.ps.blend_mix, w.blendMix);
        EXPECT_EQ(p.secondPass.enable != 0, w.secondPass);
        EXPECT_EQ(p.ps.colclip != 0, w.colclip);
        EXPECT_EQ(p.ps.colclip_hw != 0, w.colclipHw);
        EXPECT_EQ(p.wrapsColour, !s.colclamp);
        EXPECT_EQ(p.ps.pabe != 0, w.pabe);
        EXPECT_EQ(p.requireOneBarrier, w.oneBarrier);
        EXPECT_EQ(p.requireFullBarrier, w.fullBarrier);
        EXPECT_EQ(p.colormask & 7, w.rgbMask);
        EXPECT_EQ(p.rtAlpha, w.rtAlpha);
    }
}

// The plan reads the overlap count, which costs a walk of the primitives,
// only where the level asks for it.
TEST(BlendPlan, SpriteOverlapsAskedOnlyWhereTheyCount)
{
    struct Case {
        uint32_t level;
        bool barrier, abe;
        bool asked;
    };
    for (const Case& c : {Case{1, true, true, false}, Case{2, false, true, false}, Case{2, true, false, false},
                          Case{2, true, true, true}, Case{5, true, true, true}}) {
        BlendDrawState s = Lerp();
        s.level = c.level;
        s.textureBarrier = c.barrier;
        s.abe = c.abe;
        EXPECT_EQ(BlendReadsSpriteOverlaps(s), c.asked) << c.level << c.barrier << c.abe;
    }
    // Level 2 with few overlapping sprites gives the shader the blend.
    BlendDrawState s = Lerp();
    s.level = 2;
    s.textureBarrier = true;
    EXPECT_TRUE(PlanBlend(s).unit.enable);
    s.fewSpriteOverlaps = true;
    EXPECT_FALSE(PlanBlend(s).unit.enable);
}

}  // namespace
