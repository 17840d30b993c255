// The blend set-up of one hardware draw as a function from what the draw
// knows to what it must do: the blend unit's factors, the shader's blend bits,
// a second blend pass, colour wrapping, barriers and the frame's alpha
// correction. The renderer gathers the state and applies the plan.
#pragma once

#include "GSRendererHWEmulation.h"
#include "Renderers/Common/HWDrawSetup.h"

#include <cstdint>

// The fields of the draw set-up that the blend starts from and rewrites: the
// state holds them as the set-up before the blend chose them, the plan as the
// blend leaves them.
struct BlendSetupFields {
    HWPixelShaderKey ps;  // the shader's blend, colour-clip, PABE and dither bits
    uint8_t colormask = 0xF;
    bool requireOneBarrier = false;
    bool requireFullBarrier = false;
    HWDrawSetup::ColclipMode colclipMode = HWDrawSetup::NoModify;
    HWDrawSetup::BlendMultiPass secondPass{};

    void ReadFrom(const HWDrawSetup& s)
    {
        EachField(*this, s, [](auto& field, const auto& setup) { field = setup; });
    }
    void WriteTo(HWDrawSetup& s) const
    {
        EachField(*this, s, [](const auto& field, auto& setup) { setup = field; });
    }

private:
    // Each field with its place in the set-up: the one list both copies use.
    template <class Fields, class Setup, class Visit>
    static void EachField(Fields& f, Setup& s, Visit visit)
    {
        visit(f.ps, s.ps);
        visit(f.colormask, s.colormask);
        visit(f.requireOneBarrier, s.require_one_barrier);
        visit(f.requireFullBarrier, s.require_full_barrier);
        visit(f.colclipMode, s.colclip_mode);
        visit(f.secondPass, s.blend_multi_pass);
    }
};

struct BlendDrawState : BlendSetupFields {
    uint64_t alpha = 0;    // ALPHA: A, B, C, D and FIX
    bool pabe = false;     // PABE
    bool colclamp = true;  // COLCLAMP
    bool abe = true;       // PRIM
    bool tme = false;
    bool fge = false;
    bool fogColoured = false;                    // FOGCOL not 0
    uint32_t tfx = 0;                            // TEX0
    bool vertexRgb = true;                       // some vertex has a colour channel above 0
    bool vertexAlpha = true;                     // some vertex has alpha above 0
    int32_t srcAlphaMin = 0, srcAlphaMax = 255;  // the source alphas the draw can have
    int32_t rtAlphaMin = 0, rtAlphaMax = 255;    // the frame's alphas
    uint32_t level = 1;                          // blending accuracy, 0 to 5
    uint8_t ditheringLevel = 0;
    bool forceShaderBlending = false;

    bool rgbMasked = false;     // the frame mask covers every colour bit
    bool aa1 = false;           // an AA1 line or triangle
    bool disjoint = false;      // no pixel is drawn twice
    bool shuffleBatch = false;  // a batch of shuffle draws is open
    bool samplesFrame = false;  // the draw samples its own frame
    bool frame32Bit = true;     // the frame's format is a 32-bit one
    // A sprite draw with fewer than 100 overlapping groups; the renderer
    // asks only where the plan reads it (see BlendReadsSpriteOverlaps).
    bool fewSpriteOverlaps = false;
    bool nextDrawSameFrame = false;  // the next draw blends into this frame too

    // The device.
    bool textureBarrier = false;
    bool framebufferCopy = false;
    bool framebufferFetch = false;
    bool depthFeedback = false;
    bool colclipHeld = false;       // a colour clip texture is held from an earlier draw
    bool colclipOtherSize = false;  // ... of another size than the frame's texture

    // The frame's alpha correction.
    bool haveRt = false;
    bool correctionAllowed = false;
    bool rtAlphaCorrected = false;
    bool primIdTracking = false;  // the destination-alpha test tracks primitive IDs
    bool destinationAlpha = false;  // the destination-alpha test is on (DATE)
};

struct BlendPlan : BlendSetupFields {
    enum class RtAlpha : uint8_t {
        Keep,
        CheckOverwrite,  // corrected when the draw overwrites all of the frame's alpha
        Correct,         // corrected now (unless the draw overwrites it all)
    };

    bool blends = false;    // false: the blend unit off and nothing else changed
    uint8_t selectors = 0;  // A | B << 2 | C << 4 | D << 6 as simplified
    uint8_t fix = 0;        // the FIX the draw blends with
    BlendSelector unit;     // the blend unit
    bool wrapsColour = false;         // COLCLAMP off: the clip mode and frame are set
    bool resolveHeldColclip = false;  // the held clip texture goes into the frame first
    bool setConstantAlpha = false;  // the shader's Af constant
    float constantAlpha = 0.0f;
    RtAlpha rtAlpha = RtAlpha::Keep;
    bool fullDate = false;  // the destination-alpha test moves to the full method
};

BlendPlan PlanBlend(const BlendDrawState& state);

// Whether PlanBlend reads fewSpriteOverlaps, whose answer costs a walk of
// the draw's primitives.
bool BlendReadsSpriteOverlaps(const BlendDrawState& state);
