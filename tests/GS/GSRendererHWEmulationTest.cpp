// The hardware renderer's GS pipeline emulation set-up on the recording
// device: alpha ranges, the alpha and destination-alpha tests, the blend
// mapping, depth/AA1/colour-mask/vertex set-up, hazards and barriers. Every
// device-feature branch is taken with the feature faked on and off.
#include "Assertions.h"
#include "GSRendererHWEmulationSupport.h"
#include "GSStateTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace GSTestCode;
using Target = GSTextureCache::Target;

constexpr uint32_t kC32 = PSM_C_32, kC24 = PSM_C_24, kC16 = PSM_C_16;

// File-scope because the assertion prompt is a plain function that can carry no state of its own.
// A test that reads it needs an AssertionCounter alive, since that is what zeroes the count and
// installs the handler.
int g_assertions = 0;
// Counts the assertion and answers Ignore, so a sweep can reach its last combination and the test
// then judges the total instead of ending at the first hit.
AssertionChoice CountAssertion(const char*)
{
    g_assertions++;
    return AssertionChoice::Ignore;
}
// Scope guard around CountAssertion. The count is zeroed before the handler goes in, so a total
// left by an earlier test cannot show up here. The destructor takes the handler out again even
// when a test leaves early through a fatal assertion.
struct AssertionCounter {
    AssertionCounter()
    {
        g_assertions = 0;
        SetAssertionPrompt(CountAssertion);
    }
    ~AssertionCounter() { SetAssertionPrompt(nullptr); }
};

// A render target covering 64 x 64 with the given alpha range.
std::unique_ptr<Target> MakeTarget(uint32_t psm, int32_t lo, int32_t hi, bool is32 = true)
{
    // The target starts without a usable texture of its own. Tests that need one lend it a pooled
    // texture and set the pointer back to null before the target is destroyed. The last
    // constructor argument is 0 for colour, and tests that need a depth target proper set kind to
    // 1 afterwards.
    auto t = std::make_unique<Target>(0, 1, psm, 0);
    t->alphaMin = lo;
    t->alphaMax = hi;
    t->is32Bit = is32;
    // The same 64 x 64 area that CoverWholeTarget draws. The two have to agree, otherwise a draw
    // meant to replace the whole target would leave some stored alpha behind and the range could
    // not be exact.
    t->valid = {0, 0, 64, 64};
    return t;
}

// Makes the draw rectangle equal to the valid area of a MakeTarget target and marks the coverage
// as complete. Together with overlap 2 this lets the source alpha range replace the stored one. A
// draw that left some pixels untouched would have to keep the old range in the result.
void CoverWholeTarget(GSRendererHW& r)
{
    r.drawRect[0] = r.drawRect[1] = 0;
    r.drawRect[2] = r.drawRect[3] = 64;
    r.coverageMode = 3;
}

// ---- Render-target alpha range ----

struct RangeCase {
    // wantRtLo and wantRtHi are the alpha the draw reads from the target, wantLo and wantHi the
    // alpha the target may hold once the draw is done.
    const char* what;
    uint32_t rtPsm;
    bool is32;
    int32_t rtLo, rtHi, srcLo, srcHi;
    uint64_t fba, test;
    int32_t wantRtLo, wantRtHi, wantLo, wantHi;
};

TEST(GSRendererHWEmulation, AlphaRangesFollowWhatTheDrawWrites)
{
    // How the less plain rows come about: in the 16-bit row 0x10 AND 0x80 is 0 and 0xC0 AND 0x80
    // is 0x80. With FBA, 0x10 OR 0x80 is 0x90 and 0x40 OR 0x80 is 0xC0. In the alpha test row a
    // source alpha of 0x40 is not LESS than 0x30, so pixels are rejected and the stored 0..255 has
    // to stay in the range.
    const RangeCase cases[] = {
        {"24-bit target reads as 128", kC24, true, 0, 255, 0x40, 0x40, 0, 0, 128, 128, 0, 255},
        {"full overwrite gives the exact range", kC32, true, 0, 255, 0x40, 0x40, 0, 0, 0, 255, 0x40, 0x40},
        {"a rejecting alpha test widens it", kC32, true, 0, 255, 0x40, 0x40, 0, TestWord(true, Less, 0x30, Keep), 0,
         255, 0, 255},
        {"16-bit target keeps bit 7 only", kC16, false, 0, 0x20, 0x10, 0xC0, 0, 0, 0, 0x20, 0, 0x80},
        {"FBA sets bit 7 at both ends", kC32, true, 0, 255, 0x10, 0x40, 1, 0, 0, 255, 0x90, 0xC0},
    };
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(c.what);
        EmulationRig rig;
        EmulationDraw d;
        d.frame = FrameWord(c.rtPsm, 0);
        d.srcMin = c.srcLo;
        d.srcMax = c.srcHi;
        d.fba = c.fba;
        d.test = c.test;
        d.overlap = 2;
        rig.Load(d);
        CoverWholeTarget(rig.R());
        auto rt = MakeTarget(c.rtPsm, c.rtLo, c.rtHi, c.is32);
        // The outputs start at the widest range, 0..255. A row that expects 0..255 therefore also
        // accepts an output the call leaves alone, while a narrower expectation proves that the
        // call wrote it.
        int32_t rtLo = 0, rtHi = 255, lo = 0, hi = 255;
        rig.R().ComputeAlphaRanges(rt.get(), nullptr, rtLo, rtHi, lo, hi);
        EXPECT_EQ(rtLo, c.wantRtLo);
        EXPECT_EQ(rtHi, c.wantRtHi);
        EXPECT_EQ(lo, c.wantLo);
        EXPECT_EQ(hi, c.wantHi);
    }
}

TEST(GSRendererHWEmulation, PartlyMaskedAlphaStaysATrueBound)
{
    // Alpha bit 7 kept by FBMSK, new alpha anywhere in 0..0x80 over stored 0:
    // a pixel of 0x7F stores 0x7F, so 0x80 AND NOT kept (0) is no bound.
    EmulationRig rig;
    EmulationDraw d;
    d.srcMin = 0;
    d.srcMax = 0x80;
    d.overlap = 2;
    rig.Load(d);
    CoverWholeTarget(rig.R());
    rig.cfg().ps.fbmask = 1;
    // Set bits are the ones kept from the target, so the stored value is (new AND 0x7F) OR (old
    // AND 0x80). New alpha 0x80 stores 0 and new alpha 0x7F stores 0x7F: the largest result comes
    // from inside the source range, not from its end.
    rig.cfg().cb_ps.FbMask[3] = 0x80;
    auto rt = MakeTarget(kC32, 0, 0);
    int32_t rtLo = 0, rtHi = 255, lo = 0, hi = 255;
    rig.R().ComputeAlphaRanges(rt.get(), nullptr, rtLo, rtHi, lo, hi);
    // A lower limit instead of an exact value, because a bound above 0x7F is still true, only
    // looser. The target has to admit that looseness through alphaInexact.
    EXPECT_GE(hi, 0x7F);
    EXPECT_EQ(lo, 0);
    EXPECT_TRUE(rt->alphaInexact);
}

// Corrected alpha treats 128 as 1.0, so a written maximum of 200 does not fit and the correction
// has to go. How it goes depends on whether the target was last drawn by the current draw: if so
// the flag alone is cleared, otherwise the stored pixels have to be converted as well.
TEST(GSRendererHWEmulation, RtaCorrectionRemovedOrClearedByTheTargetsAge)
{
    for (bool createdNow : {false, true}) {
        EmulationRig rig;
        EmulationDraw d;
        rig.Load(d);
        auto rt = MakeTarget(kC32, 0, 128);
        GSTexture* colour = rig.device->AcquireRenderTarget(64, 64, GSTexture::PixelFormat::Color);
        rt->texture = colour;
        rt->unscaledSize[0] = rt->unscaledSize[1] = 64;
        rt->alphaCorrected = 1;
        // A serial equal to the current one marks the target as belonging to this draw; five draws
        // back marks it as holding older content.
        rt->lastDraw = createdNow ? GSState::drawSerial : GSState::drawSerial - 5;
        bool allowed = true, corrected = true;
        rig.R().DecideRtaCorrection(rt.get(), nullptr, false, 200, allowed, corrected);
        EXPECT_FALSE(allowed);
        EXPECT_FALSE(corrected);
        EXPECT_EQ(rt->alphaCorrected, 0);
        // The configuration's target is the trace of a conversion. It stays null when only the
        // flag was cleared, and names the target's texture when the contents were converted.
        EXPECT_EQ(rig.cfg().rt, createdNow ? nullptr : rt->texture);
        // Hands back whatever texture the target holds now and not the local pointer, because the
        // call may have given the target another one. The pointer is then nulled so that the
        // target does not outlive its claim on a pooled texture.
        rig.device->ReturnToPool(rt->texture);
        rt->texture = nullptr;
    }
}

// ---- Alpha test ----

TEST(GSRendererHWEmulation, MapAlphaTestTable)
{
    struct Row {
        uint32_t atst;
        bool invert;
        uint8_t aref;
        int32_t code;
        float ref;
    };
    const float bias = 1.0f / 32768.0f;
    // Code 1 passes alpha below the reference, 2 above it, 3 equal, 4 not equal, and 0 needs no
    // comparison. The reference sits just under a whole number, so integer alpha never lands on
    // it: LEQUAL 128 becomes "below 129 - bias", which lets 128 through and stops 129. Inversion
    // swaps the test first: LESS 0 inverted is GEQUAL 0, giving code 2 with -bias, and GREATER 255
    // inverted is LEQUAL 255, giving code 1 with 256 - bias.
    const Row rows[] = {
        {Less, false, 0x80, 1, 127.999969f},    {Lequal, false, 0x80, 1, 128.0f - bias + 1.0f},
        {Equal, false, 0x80, 3, 128.0f},        {Gequal, false, 0x80, 2, 128.0f - bias},
        {Greater, false, 0x80, 2, 129.0f - bias}, {Notequal, false, 0x80, 4, 128.0f},
        {Never, false, 0x80, 0, -1.0f},         {Always, false, 0x80, 0, -1.0f},
        {Less, true, 0, 2, -bias},              {Greater, true, 255, 1, 256.0f - bias},
        {Never, true, 7, 0, -1.0f},             {Always, true, 7, 0, -1.0f},
        {Equal, true, 255, 4, 255.0f},          {Notequal, true, 0, 3, 0.0f},
    };
    for (const Row& r : rows) {
        // -5 is no valid code, so a mapping that forgot to write it would fail in every row. The
        // reference starts at -1, which is also what the NEVER and ALWAYS rows expect, as those
        // have nothing to compare with.
        int32_t code = -5;
        float ref = -1.0f;
        GSRendererHW::MapAlphaTest(r.atst, r.aref, r.invert, code, ref);
        EXPECT_EQ(code, r.code) << r.atst << " " << r.invert;
        EXPECT_FLOAT_EQ(ref, r.ref) << r.atst << " " << r.invert;
    }
    // EXPECT_FLOAT_EQ tolerates four representable steps. Just below 128 a step is 2^-17, so the
    // bias of 2^-15 is exactly four of them and a reference of plain 128 would pass the table. The
    // tolerance of 1e-6 is smaller than one step and pins the bias down.
    int32_t code;
    float ref;
    GSRendererHW::MapAlphaTest(Less, 0x80, false, code, ref);
    EXPECT_NEAR(ref, 127.999969, 1e-6);
}

// wantAtst uses the codes of MapAlphaTest, so GEQUAL shows up as 2. wantAfail is what the pixel
// stage does with a failing pixel; for the one-pass rows it equals the register's AFAIL value, 1
// for FB_ONLY and 3 for RGB_ONLY.
struct AlphaCase {
    const char* what;
    uint64_t test;
    uint64_t zbuf;
    uint32_t framePsm;
    uint8_t colormask;
    int32_t overlap;
    bool barrier, fetch, preferOnePass;
    int32_t wantMode;
    uint32_t wantAtst, wantAfail;
};

TEST(GSRendererHWEmulation, SetupAlphaTestModeMatrix)
{
    const uint64_t zWrite = ZbufWord(0x20, PSM_Z_24, false);
    const uint64_t zKeep = ZbufWord(0x20, PSM_Z_24, true);
    // The rows come in pairs that differ in one input. RGB_ONLY has a meaning of its own only on a
    // 32-bit frame; on C_16 it acts as FB_ONLY, and with depth masked every pixel then writes the
    // same, so no test is left. For FB_ONLY with depth writes, overlap decides: disjoint
    // primitives may write all colour first and depth afterwards, while overlapping ones need the
    // passing and failing pixels split.
    const AlphaCase cases[] = {
        {"no test", 0, zKeep, kC32, 0xF, 1, false, false, false, 0, 0, 0},
        {"never, fb only, no depth: writes all", TestWord(true, Never, 0, FbOnly), zKeep, kC32, 0xF, 1, false, false,
         false, 0, 0, 0},
        {"keep: shader discard", TestWord(true, Less, 0x80, Keep), zKeep, kC32, 0xF, 1, false, false, false, 1, 1, 0},
        {"never, keep: nothing passes", TestWord(true, Never, 0, Keep), zKeep, kC32, 0xF, 1, false, false, false, 6,
         0, 0},
        {"zb only, disjoint: two passes", TestWord(true, Gequal, 0x40, ZbOnly, false, 0, true, 1), zWrite, kC32, 0xF,
         2, false, false, false, 5, 2, 0},
        {"rgb only on C_32: dual source", TestWord(true, Gequal, 0x40, RgbOnly), zKeep, kC32, 0xF, 1, false, false,
         false, 4, 2, 4},
        {"rgb only on C_16 is fb only", TestWord(true, Gequal, 0x40, RgbOnly), zKeep, kC16, 0xF, 1, false, false,
         false, 0, 0, 0},
        {"fb only with depth, overlapping: inverted pass", TestWord(true, Gequal, 0x40, FbOnly, false, 0, true, 2),
         zWrite, kC32, 0xF, 1, false, false, false, 5, 2, 0},
        {"fb only with depth, disjoint: depth pass", TestWord(true, Gequal, 0x40, FbOnly, false, 0, true, 2), zWrite,
         kC32, 0xF, 2, false, false, false, 3, 0, 0},
        {"one pass preferred with a barrier", TestWord(true, Gequal, 0x40, FbOnly, false, 0, true, 2), zWrite, kC32,
         0xF, 1, true, false, true, 2, 2, 1},
        {"fetch does rgb only in one pass", TestWord(true, Gequal, 0x40, RgbOnly), zKeep, kC32, 0xF, 1, false, true,
         false, 2, 2, 3},
    };
    for (const AlphaCase& c : cases) {
        SCOPED_TRACE(c.what);
        ConfigGuard guard;
        ActiveGSConfig.PreferOnePassAlphaFail = c.preferOnePass;
        EmulationRig rig;
        rig.features().textureBarrier = c.barrier;
        rig.features().framebufferFetch = c.fetch;
        EmulationDraw d;
        d.test = c.test;
        d.zbuf = c.zbuf;
        d.frame = FrameWord(c.framePsm, 0);
        d.colormask = c.colormask;
        d.overlap = c.overlap;
        rig.Load(d);
        // A default plan has no destination alpha test in it, so the chosen mode depends on the
        // row's columns alone.
        DateEmulationPlan plan;
        rig.R().SetupAlphaTest(plan);
        EXPECT_EQ(rig.R().m_alpha_test_mode, c.wantMode);
        EXPECT_EQ(rig.cfg().ps.atst, c.wantAtst);
        EXPECT_EQ(rig.cfg().ps.afail, c.wantAfail);
    }
}

// A failing pixel still writes colour but not alpha, which takes a second pass over pixels the
// first has already covered. The stencilOne plan lets a pixel through once, so it is traded for
// primitive ids where the device has them. Without them the plan stays as it was, hence the two
// opposite expectations.
TEST(GSRendererHWEmulation, RgbOnlyTwoPassesSwitchesDateToPrimitiveIds)
{
    for (bool primId : {false, true}) {
        EmulationRig rig;
        rig.features().primitiveId = primId;
        EmulationDraw d;
        d.test = TestWord(true, Gequal, 0x40, RgbOnly, true, 1);
        rig.Load(d);
        DateEmulationPlan plan;
        plan.enabled = true;
        plan.stencilOne = true;
        rig.R().SetupAlphaTest(plan);
        EXPECT_EQ(rig.R().m_alpha_test_mode, kAlphaTestDualSourceSecondPass);
        EXPECT_EQ(plan.primIdTracking, primId);
        EXPECT_EQ(plan.stencilOne, !primId);
    }
}

// Every ATST x AFAIL x frame and depth mask: the second pass never lacks a
// write, and a draw that writes nothing ends as mode 7.
TEST(GSRendererHWEmulation, AlphaSecondPassNeverFiresTheAssertion)
{
    AssertionCounter counter;
    // 8 x 4 x 4 x 2 x 2 = 512 combinations, each on a fresh rig so that no mode or colour mask
    // carries over from the one before.
    for (uint32_t atst = 0; atst < 8; atst++)
        for (uint32_t afail = 0; afail < 4; afail++)
            for (uint8_t colormask : {0x0, 0x7, 0x8, 0xF})
                for (bool zmsk : {false, true})
                    for (int32_t overlap : {1, 2}) {
                        EmulationRig rig;
                        EmulationDraw d;
                        d.test = TestWord(true, atst, 0x80, afail, false, 0, true, 2);
                        d.zbuf = ZbufWord(0x20, PSM_Z_24, zmsk);
                        d.colormask = colormask;
                        d.overlap = overlap;
                        rig.Load(d);
                        auto ds = MakeTarget(PSM_Z_24, 0, 0);
                        ds->kind = 1;
                        // Depth comes first, as in the draw path: it settles whether depth is
                        // written, and both the alpha test mode and the second pass depend on
                        // that. Swapping the calls would have them decide on a cleared depth
                        // state.
                        rig.R().SetupDepth(ds.get());
                        DateEmulationPlan plan;
                        rig.R().SetupAlphaTest(plan);
                        rig.R().EmulateAlphaTestSecondPass();
                        const HWDrawSetup& c = rig.cfg();
                        // Read after the second pass has been set up, so these are the final masks
                        // of both passes. The first pass has no enable flag, whereas the second
                        // one counts only when enabled.
                        const bool firstWrites = (c.colormask & 0xF) || c.depth.zwe;
                        const bool secondWrites =
                            c.alpha_second_pass.enable && ((c.alpha_second_pass.colormask & 0xF) || c.alpha_second_pass.dss.zwe);
                        if (rig.R().m_alpha_test_mode == kAlphaTestNothingDrawn) {
                            EXPECT_FALSE(firstWrites || secondWrites);
                        }
                        // Nothing can pass a NEVER test: only AFAIL's channels may be written.
                        if (atst == Never && afail == Keep) {
                            EXPECT_TRUE(rig.R().m_alpha_test_mode == kAlphaTestNothingDrawn ||
                                        rig.R().m_alpha_test_mode == kAlphaTestOff)
                                << colormask << zmsk;
                        }
                    }
    EXPECT_EQ(g_assertions, 0);
}

TEST(GSRendererHWEmulation, ZbOnlySecondPassWritesDepthOnly)
{
    // With ZB_ONLY, passing pixels write colour and depth in the first pass and failing ones write
    // depth alone in the second. If ZMSK masks depth, the failing pixels have nothing left to
    // write and the second pass must not exist.
    for (bool zmsk : {false, true}) {
        EmulationRig rig;
        EmulationDraw d;
        d.test = TestWord(true, Gequal, 0x40, ZbOnly, false, 0, true, 1);
        d.zbuf = ZbufWord(0x20, PSM_Z_24, zmsk);
        d.overlap = 2;
        rig.Load(d);
        auto ds = MakeTarget(PSM_Z_24, 0, 0);
        rig.R().SetupDepth(ds.get());
        DateEmulationPlan plan;
        rig.R().SetupAlphaTest(plan);
        rig.R().EmulateAlphaTestSecondPass();
        const HWDrawSetup::AlphaSecondPass& sp = rig.cfg().alpha_second_pass;
        EXPECT_EQ(sp.enable, !zmsk);
        if (!zmsk) {
            EXPECT_EQ(sp.colormask & 0xF, 0);
            EXPECT_EQ(sp.dss.zwe, 1);
            EXPECT_EQ(sp.ps.atst, 1);  // inverted GEQUAL: LESS
        }
    }
}

// ---- Destination alpha ----

TEST(GSRendererHWEmulation, DateSkipsDrawsNoPixelCanPass)
{
    EmulationRig rig;
    EmulationDraw d;
    // DATM 1 wants bit 7 of the stored alpha set. The target holds 0..127, where that bit is clear
    // throughout, so no pixel can pass. The true result tells the caller to drop the draw, which
    // is why RunEmulationSetup returns at that point.
    d.test = TestWord(false, 0, 0, 0, true, 1);
    rig.Load(d);
    auto rt = MakeTarget(kC32, 0, 127);
    DateEmulationPlan plan;
    plan.enabled = true;
    EXPECT_TRUE(rig.R().DateFromTargetAlpha(plan, rt.get()));

    // DATM 0 over 0..127 written by overlapping primitives up to 255: DATE stays.
    d.test = TestWord(false, 0, 0, 0, true, 0);
    // Every stored pixel passes DATM 0 at the start, yet one primitive may store alpha of 128 or
    // more and so shut out a later one on the same pixel. The test can be dropped only if the draw
    // cannot change its own outcome.
    d.srcMin = 0;
    d.srcMax = 255;
    rig.Load(d);
    rig.features().framebufferFetch = 1;
    plan = DateEmulationPlan{};
    plan.enabled = true;
    EXPECT_FALSE(rig.R().DateFromTargetAlpha(plan, rt.get()));
    EXPECT_TRUE(plan.enabled);
    int32_t lo = 0, hi = 127;
    rig.R().ChooseDateMode(plan, rt.get(), lo, hi);
    EXPECT_TRUE(plan.full);
    EXPECT_TRUE(rig.cfg().require_full_barrier);
}

TEST(GSRendererHWEmulation, DateMethodByFeatureSet)
{
    struct Row {
        const char* what;
        bool stencil, primId, barrier, fetch;
        HWDrawSetup::DestinationAlpha want;
    };
    // Read downwards, each row adds a better method that wins over the ones before it: stencil,
    // then primitive ids, then reading the target in the shader. A barrier and frame-buffer fetch
    // lead to the same full method, and with none of the features the test is given up.
    const Row rows[] = {
        {"nothing", false, false, false, false, HWDrawSetup::DAOff},
        {"stencil", true, false, false, false, HWDrawSetup::DAStencilOne},
        {"primitive ids", true, true, false, false, HWDrawSetup::DAPrimIDTracking},
        {"barrier", true, true, true, false, HWDrawSetup::DAFull},
        {"fetch", true, true, false, true, HWDrawSetup::DAFull},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        EmulationRig rig;
        rig.features().stencilBuffer = r.stencil;
        rig.features().primitiveId = r.primId;
        rig.features().textureBarrier = r.barrier;
        rig.features().framebufferFetch = r.fetch;
        EmulationDraw d;
        d.test = TestWord(false, 0, 0, 0, true, 0);
        rig.Load(d);
        GSTexture* colour = rig.device->AcquireRenderTarget(64, 64, GSTexture::PixelFormat::Color);
        rig.cfg().rt = colour;
        auto rt = MakeTarget(kC32, 0, 255);
        DateEmulationPlan plan;
        plan.enabled = true;
        int32_t lo = 0, hi = 255;
        rig.R().ChooseDateMode(plan, rt.get(), lo, hi);
        // The draw has no depth texture, so the stencil method has to borrow one and puts it in
        // the configuration. It comes back through held because the caller must return it to the
        // pool, but only after the draw has used it. The other methods leave held null.
        GSTexture* held = nullptr;
        rig.R().SetupStencilDestinationAlpha(plan, false, held);
        EXPECT_EQ(rig.cfg().destination_alpha, r.want);
        if (r.want == HWDrawSetup::DAStencilOne) {
            EXPECT_NE(held, nullptr);
            EXPECT_EQ(rig.cfg().ds, held);
            EXPECT_TRUE(rig.cfg().depth.date && rig.cfg().depth.date_one);
        }
        if (held)
            rig.device->ReturnToPool(held);
        rig.device->ReturnToPool(colour);
    }
}

TEST(GSRendererHWEmulation, StencilDateWithoutADepthTextureDegrades)
{
    struct Row {
        bool primId;
        bool barrierNeeded;
        HWDrawSetup::DestinationAlpha want;
        bool enabled;
    };
    // What is left when no stencil texture can be had: nothing, so the test is disabled and the
    // draw goes on without it; primitive ids if the device has them; or the full shader test if
    // the draw already needs a barrier.
    for (const Row& r : {Row{false, false, HWDrawSetup::DAOff, false}, Row{true, false, HWDrawSetup::DAPrimIDTracking, true},
                         Row{false, true, HWDrawSetup::DAFull, true}}) {
        EmulationRig rig;
        rig.features().stencilBuffer = 1;
        rig.features().primitiveId = r.primId;
        EmulationDraw d;
        d.test = TestWord(false, 0, 0, 0, true, 1);
        rig.Load(d);
        GSTexture* colour = rig.device->AcquireRenderTarget(64, 64, GSTexture::PixelFormat::Color);
        rig.cfg().rt = colour;
        rig.cfg().require_one_barrier = r.barrierNeeded;
        rig.cfg().colormask = 0xF;
        // The colour texture is acquired before creation starts to fail. Purging the pool matters
        // as well: an idle depth texture in it could satisfy the request and the fallback would
        // never run.
        rig.device->failAllCreates = true;
        rig.device->PurgePool();
        DateEmulationPlan plan;
        plan.enabled = true;
        plan.stencilOne = true;
        GSTexture* held = nullptr;
        rig.R().SetupStencilDestinationAlpha(plan, false, held);
        EXPECT_EQ(rig.cfg().destination_alpha, r.want);
        EXPECT_EQ(plan.enabled, r.enabled);
        EXPECT_EQ(held, nullptr);
        rig.device->failAllCreates = false;
        rig.device->ReturnToPool(colour);
    }
}

TEST(GSRendererHWEmulation, CoverageAlphaAnswer)
{
    struct Row {
        const char* what;
        uint64_t alpha, fbmsk;
        bool feature, want;
    };
    // Coverage works through alpha blending, so it is pointless where the draw cannot change what
    // it writes. In the rgb-only rows FBMSK 0xFF000000 keeps alpha, and both formulas come out as
    // Cd: (Cs - Cs) x As + Cd, and (Cs - Cd) x 0 + Cd with FIX 0.
    const Row rows[] = {
        {"feature on", AlphaWord(0, 1, 0, 1), 0, true, true},
        {"feature off", AlphaWord(0, 1, 0, 1), 0, false, false},
        {"rgb only and (Cs - Cs) x As + Cd leaves colour", AlphaWord(0, 0, 0, 1), 0xFF000000, true, false},
        {"nothing written", AlphaWord(0, 1, 0, 1), 0xFFFFFFFF, true, false},
        {"rgb only with FIX 0", AlphaWord(0, 1, 2, 1, 0), 0xFF000000, true, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        EmulationRig rig;
        rig.features().coverageAlpha = r.feature;
        EmulationDraw d;
        d.alpha = r.alpha;
        d.frame = FrameWord(kC32, static_cast<uint32_t>(r.fbmsk));
        d.prim = 3 | 0x40 | 0x80;  // triangle, ABE, AA1
        d.primClass = GS_TRIANGLE_CLASS;
        rig.Load(d);
        EXPECT_EQ(rig.R().IsCoverageAlphaSupported(), r.want);
    }
}

// The vertex kicks widen an AA1 triangle's box by a pixel exactly when the
// renderer answers that it draws coverage.
TEST(GSRendererHWEmulation, AA1KicksFollowTheCoverageAnswer)
{
    using namespace gsstate;
    int32_t widths[2] = {0, 0};
    for (bool coverage : {false, true}) {
        EmulationRig rig;
        GSRendererHW& r = rig.R();
        r.ResetGS(true);
        rig.features().coverageAlpha = coverage;
        r.vertexTrace.primClass = GS_TRIANGLE_CLASS;
        r.m_draw_ctx.FRAME = 0;
        r.m_draw_ctx.TEST = 0;
        GifStream s;
        BasicSetup(s);
        // Coordinates have four fraction bits, hence the factor 16: the corners are (10, 10), (30,
        // 10) and (10, 30). PRIM is a triangle with AA1 set.
        s.AD({{kPRIM, 3 | 0x80}, {kXYZ2, Xyz(16 * 10, 16 * 10, 0)}, {kXYZ2, Xyz(16 * 30, 16 * 10, 0)},
              {kXYZ2, Xyz(16 * 10, 16 * 30, 0)}},
             true);
        r.TransferGIFPath3(s.Data(), s.Units());
        widths[coverage] = r.drawRect[2] - r.drawRect[0];
        EXPECT_EQ(r.IsDrawNeedingAA1(), !coverage);
        // Marks the cached range stale, otherwise ComputeAlphaRange would have nothing to do.
        // Drawn coverage fades alpha down to 0 at the edges, so the minimum drops to 0, while
        // fully covered pixels stay at 128.
        r.vertexTrace.alphaValid = 0;
        r.ComputeAlphaRange();
        EXPECT_EQ(r.vertexTrace.alphaMax, 128);
        EXPECT_EQ(r.vertexTrace.alphaMin, coverage ? 0 : 128);
    }
    // One extra pixel on the left and one on the right. The array is indexed by the coverage flag,
    // so entry 0 is the plain box.
    EXPECT_EQ(widths[1], widths[0] + 2);
}

// ---- Blend ----

struct BlendRun {
    // Held by value, so a test can keep one result while it loads the same rig for the next run.
    HWDrawSetup cfg;
    uint8_t selectors;
};

// Loads the draw, then runs SetupBlend alone at the given accuracy level. The destination format
// and dither go in after Load, because Load clears the whole configuration. No target is passed,
// so the stored alpha is described by rtLo and rtHi only.
BlendRun RunBlend(EmulationRig& rig, const EmulationDraw& d, uint32_t level, int32_t rtLo = 0, int32_t rtHi = 255,
                  uint32_t dstFmt = 0, uint32_t dither = 0)
{
    ConfigGuard guard;
    ActiveGSConfig.BlendingAccuracy = static_cast<uint8_t>(level);
    rig.Load(d);
    rig.cfg().ps.dst_fmt = dstFmt;
    rig.cfg().ps.dither = dither;
    DateEmulationPlan plan;
    bool corrected = false;
    rig.R().SetupBlend(rtLo, rtHi, plan, nullptr, false, corrected);
    return {rig.cfg(), rig.R().m_blend_selectors};
}

// Packs the four selectors as the low byte of ALPHA does. In the first two places 2 stands for
// zero and in the third for FIX, so Sel(2, 2, 2, 0) reads (0 - 0) x FIX + Cs, the form to which a
// plain overwrite is reduced.
uint8_t Sel(uint32_t a, uint32_t b, uint32_t c, uint32_t d) { return static_cast<uint8_t>(a | b << 2 | c << 4 | d << 6); }

TEST(GSRendererHWEmulation, BlendEdgeCases)
{
    EmulationRig rig;
    EmulationDraw d;

    // PABE switches blending off for pixels with alpha below 128. The default equation is (Cs -
    // Cd) x As + Cd, which at alpha 128 is Cs as well, so blending can be left out as long as no
    // alpha goes past 128. A key of 0 means that the blend unit has nothing to do.
    d.pabe = 1;
    d.srcMin = 0;
    d.srcMax = 100;
    EXPECT_EQ(RunBlend(rig, d, 1).cfg.blend.key, 0u) << "PABE, every alpha below 128";
    d.srcMin = d.srcMax = 128;
    EXPECT_EQ(RunBlend(rig, d, 1).cfg.blend.key, 0u) << "PABE, alpha exactly 128";
    // 0..128 gives Cs for every pixel as well; past 128 the shader takes PABE.
    d.srcMin = 0;
    EXPECT_EQ(RunBlend(rig, d, 1).cfg.blend.key, 0u) << "PABE, alpha 0..128";
    d.srcMax = 255;
    rig.features().textureBarrier = 1;
    BlendRun pabe = RunBlend(rig, d, 1);
    EXPECT_EQ(pabe.cfg.ps.pabe, 1u) << "PABE with mixed alpha in the shader";
    rig.features().textureBarrier = 0;
    d.pabe = 0;

    d.alpha = AlphaWord(1, 1, 2, 0);  // (Cd - Cd) x F + Cs
    BlendRun plain = RunBlend(rig, d, 1);
    EXPECT_EQ(plain.cfg.blend.key, 0u);
    EXPECT_FALSE(plain.cfg.require_one_barrier || plain.cfg.require_full_barrier);
    EXPECT_EQ(plain.selectors, Sel(2, 2, 2, 0));

    // 128 is 1.0 in GS alpha, so the equation becomes Cs - Cd + Cd = Cs and needs no blending at
    // all.
    d.alpha = AlphaWord(0, 1, 2, 1, 128);  // (Cs - Cd) x F + Cd, FIX 128
    EXPECT_EQ(RunBlend(rig, d, 1).selectors, Sel(2, 2, 2, 0));

    d.alpha = AlphaWord(0, 1, 1, 1);  // (Cs - Cd) x Ad + Cd on a 24-bit frame
    // The final 1 is the destination format of a 24-bit frame. It stores no alpha and reads back
    // as 128, so C turns from Ad into FIX with the value 128, and the equation then collapses to
    // Cs as in the FIX 128 case.
    BlendRun rgb24 = RunBlend(rig, d, 1, 0, 255, 1);
    EXPECT_EQ(rgb24.selectors, Sel(2, 2, 2, 0));
    EXPECT_EQ(rig.R().m_blend_fix, 128);

    // The result is Cd x (1 - As / 128), which is negative for every As from 130 to 200. Colour
    // clamping, on by default in EmulationDraw, turns that into 0, hence the selector for zero in
    // the last place too. With wrapping colours the reduction would not hold.
    d.alpha = AlphaWord(2, 1, 0, 1);  // (0 - Cd) x As + Cd, every As above 128
    d.srcMin = 130;
    d.srcMax = 200;
    EXPECT_EQ(RunBlend(rig, d, 1).selectors, Sel(2, 2, 2, 2));

    d.alpha = AlphaWord(0, 1, 0, 1);  // black vertices: row 64
    d.srcMin = 0;
    d.srcMax = 255;
    // The primitive is untextured, so a vertex colour maximum of 0 means Cs is 0 everywhere and
    // selector A can become zero. Alpha is back at 0..255 here, so that the reduction to a
    // constant 0 does not apply first.
    d.rgbMax = 0;
    EXPECT_EQ(RunBlend(rig, d, 1).selectors, Sel(2, 1, 0, 1));
    d.rgbMax = 255;

    // Row 10 with As above 1.0: never the shader at Minimum; the shader at
    // Full once the draw may exceed 128 (with frame-buffer reads).
    rig.features().textureBarrier = 1;
    // The blend unit clamps its factor to 1.0, so alpha 200, which is 1.56 to the GS, blends as
    // 1.0. The lowest level accepts that and feeds As through the second shader output. Full
    // computes the equation in the shader, which has to read the target and so needs the barrier.
    BlendRun minimum = RunBlend(rig, d, 0);
    EXPECT_TRUE(minimum.cfg.blend.enable);
    EXPECT_EQ(minimum.cfg.blend.src_factor, BlendSelector::Src1Color);
    BlendRun full = RunBlend(rig, d, 4);
    EXPECT_FALSE(full.cfg.blend.enable);
    EXPECT_TRUE(full.cfg.require_full_barrier);
    EXPECT_EQ(full.cfg.ps.blend_a, 0u);
    EXPECT_EQ(full.cfg.ps.blend_b, 1u);
    EXPECT_EQ(full.cfg.ps.blend_d, 1u);
    rig.features().textureBarrier = 0;

    // A result of Cd keeps its colour writes when dithering.
    d.alpha = AlphaWord(0, 0, 0, 1);
    // When the result is Cd the stored colour would not change and the colour writes are dropped.
    // Dithering, the last argument of the second call, can still alter the stored value, so there
    // the writes have to stay.
    EXPECT_EQ(RunBlend(rig, d, 1).cfg.colormask & 7, 0);
    EXPECT_EQ(RunBlend(rig, d, 1, 0, 255, 0, 1).cfg.colormask & 7, 7);
}

TEST(GSRendererHWEmulation, ColourWrapByHeldClipTexture)
{
    EmulationRig rig;
    EmulationDraw d;
    // With COLCLAMP 0 sums wrap at 8 bits instead of saturating: 200 + 100 gives 300, stored as
    // 300 AND 255 = 44. An 8-bit target would clamp before the wrap, hence the wider clip texture,
    // converted into before the draw and resolved after it.
    d.alpha = AlphaWord(0, 2, 0, 1);  // (Cs - 0) x As + Cd: accumulate
    d.colclamp = 0;
    BlendRun none = RunBlend(rig, d, 1);
    EXPECT_EQ(none.cfg.ps.colclip_hw, 1u);
    EXPECT_EQ(none.cfg.colclip_mode, HWDrawSetup::ConvertAndResolve);
    EXPECT_EQ(none.cfg.colclip_frame, d.frame);

    // A clip texture of another size is resolved into the target first.
    GSTexture* colour = rig.device->AcquireRenderTarget(64, 64, GSTexture::PixelFormat::Color);
    rig.device->colclipTarget = rig.device->AcquireRenderTarget(32, 32, GSTexture::PixelFormat::ColorClip);
    rig.Load(d);
    // Set between Load, which clears the configuration, and SetupBlend, which needs the target's
    // size to compare with the clip texture. RunBlend does both in one go and so cannot be used
    // here.
    rig.cfg().rt = colour;
    DateEmulationPlan plan;
    bool corrected = false;
    rig.R().SetupBlend(0, 255, plan, nullptr, false, corrected);
    EXPECT_EQ(rig.device->colclipTarget, nullptr);
    EXPECT_EQ(rig.cfg().colclip_mode, HWDrawSetup::ConvertAndResolve);
    rig.device->ReturnToPool(colour);
}

// ---- Depth, AA1, colour mask and vertices ----

TEST(GSRendererHWEmulation, DepthClampAndFloor)
{
    struct Row {
        int32_t cls;
        uint32_t wantMaxDepth, wantClamp, wantFloor;
        float wantMaxDepthLane;
    };
    // Z_24 holds up to 0xFFFFFF and the trace reports 0x2000000, so depth has to be clamped. A
    // sprite has one depth, so limiting it at the vertices is enough. Clamping a triangle's
    // vertices would tilt its plane, so the vertex limit stays open and the pixel stage clamps to
    // 0xFFFFFF / 2^32, just under 1/256.
    const Row rows[] = {
        {GS_TRIANGLE_CLASS, 0xFFFFFFFF, 1, 1, static_cast<float>(0xFFFFFF) / 4294967296.0f},
        {GS_SPRITE_CLASS, 0xFFFFFF, 0, 0, 0.0f},
    };
    for (const Row& r : rows) {
        EmulationRig rig;
        EmulationDraw d;
        d.test = TestWord(false, 0, 0, 0, false, 0, true, 2);
        d.zbuf = ZbufWord(0x20, PSM_Z_24, false);
        d.primClass = r.cls;
        rig.Load(d);
        // Zero means that no attribute is the same at all vertices, so depth varies over the
        // triangle. With constant depth the pixel stage would have no slope to respect.
        rig.R().vertexTrace.equal = 0;
        rig.R().vertexTrace.max.xyzf[2] = static_cast<float>(0x2000000);
        auto ds = MakeTarget(PSM_Z_24, 0, 0);
        rig.R().SetupDepth(ds.get());
        EXPECT_EQ(rig.cfg().cb_vs.max_depth, r.wantMaxDepth);
        EXPECT_EQ(rig.cfg().ps.zclamp, r.wantClamp);
        EXPECT_EQ(rig.cfg().ps.zfloor, r.wantFloor);
        EXPECT_FLOAT_EQ(rig.cfg().cb_ps.TA_MaxDepth_Af[2], r.wantMaxDepthLane);
        EXPECT_EQ(rig.cfg().depth.ztst, 2);
        EXPECT_EQ(rig.cfg().depth.zwe, 1);
    }
}

TEST(GSRendererHWEmulation, AA1LinesNeverWriteDepthAndTrianglesTestInTheShader)
{
    for (bool coverage : {false, true}) {
        EmulationRig rig;
        rig.features().coverageAlpha = coverage;
        rig.features().textureBarrier = 1;
        EmulationDraw d;
        d.test = TestWord(false, 0, 0, 0, false, 0, true, 3);
        d.zbuf = ZbufWord(0x20, PSM_Z_24, false);
        d.prim = 1 | 0x80;
        d.primClass = GS_LINE_CLASS;
        rig.Load(d);
        auto ds = MakeTarget(PSM_Z_24, 0, 0);
        rig.R().SetupDepth(ds.get());
        EXPECT_EQ(rig.cfg().depth.zwe, 0);
        // The mask is set in the draw's working copy of ZBUF too, so that later steps reading the
        // register agree with the cleared write enable. It holds with and without coverage
        // support.
        EXPECT_TRUE(ZBUFRegister(rig.R().m_draw_ctx.ZBUF).ZMSK);

        d.prim = 3 | 0x80;
        d.primClass = GS_TRIANGLE_CLASS;
        // Loading again takes the registers afresh. Without it the triangle would inherit the
        // depth mask that the line's set-up put into the working copy.
        rig.Load(d);
        rig.R().SetupDepth(ds.get());
        rig.R().SetupAA1();
        EXPECT_EQ(rig.cfg().ps.aa1, coverage ? 3u : 0u);
        // With coverage the depth comparison moves into the shader: the key takes the register's
        // test, 3, and the fixed-function test becomes 1, always pass. The shader then has to read
        // current depth, which is what the full barrier is for. Without coverage the test stays
        // where it was.
        EXPECT_EQ(rig.cfg().ps.ztst, coverage ? 3u : 0u);
        EXPECT_EQ(rig.cfg().depth.ztst, coverage ? 1 : 3);
        EXPECT_EQ(rig.cfg().require_full_barrier, coverage);
    }
}

TEST(GSRendererHWEmulation, FrameMaskAsColourMaskOrShaderMask)
{
    struct Row {
        uint32_t psm, fbmsk, level;
        uint8_t wantMask;
        uint32_t wantFbmask;
        int32_t wantRed;
    };
    // A channel masked completely is dropped from the colour mask; a partly masked one needs the
    // shader, as with 0x0F in red, which gives the mask value 15. Level 0 ignores partial masks.
    // On C_16 the mask 0x07 per channel covers only low bits that a 5-bit channel does not store,
    // so there is nothing to mask.
    const Row rows[] = {
        {kC32, 0x00FFFFFF, 1, 0x8, 0, 0}, {kC32, 0x0000000F, 1, 0xF, 1, 15}, {kC32, 0x0000000F, 0, 0xF, 0, 0},
        {kC24, 0xFF000000, 1, 0x7, 0, 0}, {kC16, 0x00070707, 1, 0xF, 0, 0},  {kC32, 0xFFFFFFFF, 1, 0x0, 0, 0},
    };
    for (const Row& r : rows) {
        ConfigGuard guard;
        ActiveGSConfig.BlendingAccuracy = static_cast<uint8_t>(r.level);
        EmulationRig rig;
        EmulationDraw d;
        d.frame = FrameWord(r.psm, r.fbmsk);
        // Starts at 0 so that an expected non-zero mask can only have come from
        // SelectChannelVariant.
        d.colormask = 0;
        rig.Load(d);
        rig.R().SelectChannelVariant(nullptr, nullptr);
        EXPECT_EQ(rig.cfg().colormask, r.wantMask) << std::hex << r.fbmsk;
        EXPECT_EQ(rig.cfg().ps.fbmask, r.wantFbmask) << std::hex << r.fbmsk;
        EXPECT_EQ(rig.cfg().cb_ps.FbMask[0], r.wantRed);
    }
}

TEST(GSRendererHWEmulation, TextureShuffleChannels)
{
    EmulationRig rig;
    EmulationDraw d;
    d.frame = FrameWord(kC32, 0xFFFFFF00);  // the 16-bit pixel's low byte writable
    rig.Load(d);
    rig.R().m_texture_shuffle = {1, 0x10, false};
    // WMS 3 is region repeat and WMT 2 region clamp. The shuffle replaces them by their plain
    // counterparts, repeat (0) and clamp (1), which is what the two checks on the working copy
    // look for.
    rig.R().m_draw_ctx.CLAMP = 3 | 2 << 2;
    rig.R().SelectChannelVariant(nullptr, nullptr);
    const HWPixelShaderKey& ps = rig.cfg().ps;
    EXPECT_EQ(ps.shuffle, 1u);
    EXPECT_EQ(ps.process_rg, 3u);
    EXPECT_EQ(ps.process_ba, 0u);
    EXPECT_EQ(ps.shuffle_across, 0u);
    EXPECT_EQ(rig.cfg().colormask & 0xF, 1);
    const CLAMPRegister clamp(rig.R().m_draw_ctx.CLAMP);
    EXPECT_EQ(clamp.WMS, 0u);
    EXPECT_EQ(clamp.WMT, 1u);
    EXPECT_FALSE(rig.R().CheckDepthSourceUse(nullptr));
}

// A texture shuffle of two 8-pixel columns is drawn as one rectangle:
// sprites as one sprite, triangle pairs as one pair; lines are left alone.
TEST(GSRendererHWEmulation, TextureShuffleDrawnAsOneRectangle)
{
    struct Row {
        int32_t primClass;
        uint32_t vertices, indices;
    };
    for (const Row& c : {Row{GS_SPRITE_CLASS, 2, 2}, Row{GS_TRIANGLE_CLASS, 4, 6}, Row{GS_LINE_CLASS, 4, 4}}) {
        EmulationRig rig;
        GSRendererHW& r = rig.R();
        const bool triangles = c.primClass == GS_TRIANGLE_CLASS;
        if (triangles) {
            // One pair per column: corners LT, RT, LB, RB.
            rig.QueueSprites({{0, 0, 8, 0, 0, 0, 8, 0}, {0, 16, 8, 16, 0, 16, 8, 16},
                              {8, 0, 16, 0, 8, 0, 16, 0}, {8, 16, 16, 16, 8, 16, 16, 16}}, 0);
            // Four corners make two triangles: k runs to 0, 1, 2, 1, 2, 3, and the second column
            // adds 4, giving 4, 5, 6, 5, 6, 7. The counts are then set by hand to 8 vertices and
            // 12 indices, because the corners were queued as sprites.
            for (uint16_t q = 0; q < 2; q++)
                for (uint16_t k = 0; k < 6; k++)
                    r.indexQueue->buffer[6 * q + k] = static_cast<uint16_t>(4 * q + (k < 3 ? k : k - 2));
            r.SetQueueCounts(8, 12);
        } else {
            rig.QueueSprites({{0, 0, 8, 16, 0, 0, 8, 16}, {8, 0, 16, 16, 8, 0, 16, 16}}, 0);
        }
        EmulationDraw d;
        d.prim = (triangles ? 3 : c.primClass == GS_LINE_CLASS ? 1 : 6) | 0x110;  // TME, FST
        d.primClass = c.primClass;
        d.frame = FrameWord(kC16, 0xFFFFFF00);
        // Load touches registers, trace and configuration but not the vertex and index queues, so
        // the columns queued above survive it.
        rig.Load(d);
        r.m_texture_shuffle = {1, 0x10, false};
        r.SelectChannelVariant(nullptr, nullptr);
        EXPECT_EQ(r.vertexQueue->tail, c.vertices) << c.primClass;
        EXPECT_EQ(r.indexQueue->count, c.indices) << c.primClass;
        if (c.primClass == GS_LINE_CLASS)
            continue;
        EXPECT_EQ((GSRect{r.drawRect[0], r.drawRect[1], r.drawRect[2], r.drawRect[3]}), (GSRect{0, 0, 16, 16}));
        // The last vertex is the lower right corner of the merged rectangle. Position and texture
        // coordinate both have four fraction bits, so 16 pixels are 256, and UV carries U in its
        // low half and V in its high half.
        const GSDrawVertex& last = r.vertexQueue->buffer[c.vertices - 1];
        EXPECT_EQ(last.X, 16 * 16);
        EXPECT_EQ(last.Y, 16 * 16);
        EXPECT_EQ(last.UV, (16u * 16) | (16u * 16) << 16);
    }
}

TEST(GSRendererHWEmulation, AA1LineWidthsByScale)
{
    struct Row {
        float scale, width, cover;
    };
    for (const Row& r : {Row{1.0f, 1.0f, 1.0f}, Row{2.0f, 1.0f, 1.0f}, Row{4.0f, 0.75f, 1.5f}}) {
        EmulationRig rig;
        rig.features().coverageAlpha = 1;
        EmulationDraw d;
        d.prim = 1 | 0x80;
        d.primClass = GS_LINE_CLASS;
        rig.Load(d);
        GSRendererHW& g = rig.R();
        // SetupTopology rewrites the indices in place and turns the line's two into six, so the
        // queues need room beyond what is loaded. The buffer pointers are used only after growing,
        // as growing may move them.
        while (g.vertexCapacity < 8)
            g.GrowBuffer();
        g.indexQueue->buffer[0] = 0;
        g.indexQueue->buffer[1] = 1;
        g.SetQueueCounts(2, 2);
        g.SetupTopology(r.scale, 0.01f, 0.02f, false, false);
        EXPECT_FLOAT_EQ(rig.cfg().cb_vs.line_aa1_width, r.width);
        EXPECT_FLOAT_EQ(rig.cfg().cb_ps.LineCovScale, r.cover);
        EXPECT_EQ(rig.cfg().vs.expand, HWVertexShaderKey::ExpandLineAA1);
        EXPECT_EQ(rig.cfg().nindices, 6u);
        EXPECT_EQ(rig.cfg().topology, HWDrawSetup::Triangle);
    }
}

TEST(GSRendererHWEmulation, TopologyByDeviceFeatures)
{
    struct Row {
        int32_t cls;
        bool vsExpand, lineExpand;
        float scale;
        HWDrawSetup::Topology topology;
        uint32_t perPrim, expand, indices;
        bool deviceWidens;
        bool largePoints = false;
    };
    // The same two queued indices are two points, one line or one sprite, depending on the class.
    // Expanded to two triangles each, that is 2 x 6 = 12 indices for points and 6 for a line or
    // sprite; where the device draws the primitive itself the count stays 2.
    const Row rows[] = {
        {GS_POINT_CLASS, true, false, 2.0f, HWDrawSetup::Triangle, 6, 1, 12, false},
        {GS_POINT_CLASS, false, false, 2.0f, HWDrawSetup::Point, 1, 0, 2, false},
        {GS_POINT_CLASS, true, false, 2.0f, HWDrawSetup::Point, 1, 0, 2, false, true},
        {GS_LINE_CLASS, false, true, 2.0f, HWDrawSetup::Line, 2, 0, 2, true},
        {GS_LINE_CLASS, true, false, 2.0f, HWDrawSetup::Triangle, 6, 2, 6, false},
        // At native scale a line is the band the pixel stage walks, or the
        // device's own line without vertex-stage expansion.
        {GS_LINE_CLASS, true, true, 1.0f, HWDrawSetup::Triangle, 6, 4, 6, false},
        {GS_LINE_CLASS, false, true, 1.0f, HWDrawSetup::Line, 2, 0, 2, false},
        {GS_SPRITE_CLASS, true, false, 2.0f, HWDrawSetup::Triangle, 6, 3, 6, false},
        {GS_SPRITE_CLASS, false, false, 2.0f, HWDrawSetup::Triangle, 6, 0, 6, false},
    };
    for (const Row& r : rows) {
        EmulationRig rig;
        rig.features().vsExpand = r.vsExpand;
        rig.features().lineExpand = r.lineExpand;
        rig.features().pointExpand = r.largePoints;
        EmulationDraw d;
        d.prim = static_cast<uint64_t>(r.cls == GS_POINT_CLASS ? 0 : r.cls == GS_LINE_CLASS ? 1 : 6);
        d.primClass = r.cls;
        rig.Load(d);
        GSRendererHW& g = rig.R();
        while (g.vertexCapacity < 8)
            g.GrowBuffer();
        g.indexQueue->buffer[0] = 0;
        g.indexQueue->buffer[1] = 1;
        g.SetQueueCounts(2, 2);
        g.SetupTopology(r.scale, 0.01f, 0.02f, false, false);
        EXPECT_EQ(rig.cfg().topology, r.topology) << r.cls;
        EXPECT_EQ(rig.cfg().indices_per_prim, r.perPrim) << r.cls;
        EXPECT_EQ(rig.cfg().vs.expand, r.expand) << r.cls;
        EXPECT_EQ(rig.cfg().nindices, r.indices) << r.cls;
        EXPECT_EQ(rig.cfg().line_expand, r.deviceWidens) << r.cls;
        // The pixel stage walks a line exactly when the vertex stage expands it as a band. That
        // includes plain lines at native scale, so the AA1 in the constant's name is not a
        // condition.
        EXPECT_EQ(rig.cfg().ps.line_walk, r.expand == HWVertexShaderKey::ExpandLineAA1) << r.cls;
        if (r.largePoints) {
            EXPECT_EQ(rig.cfg().vs.point_size, 1);
            EXPECT_FLOAT_EQ(rig.cfg().cb_vs.point_size[0], r.scale);
        }
    }
}

// With the setting, triangles that test or write varying depth take it from
// their planes where the device can read them back, AA1 triangles with edge
// coverage too (their fringe keeps its band's depth in the pixel stage);
// the pixel stage gets the window offset the vertices are relative to.
TEST(GSRendererHWEmulation, ExactDepthForTrianglesWithVaryingDepth)
{
    struct Row {
        int32_t cls;
        bool zfloor, deviceCan, aa1, settingOn;
        uint32_t want;
    };
    const Row rows[] = {
        {GS_TRIANGLE_CLASS, true, true, false, true, 1},  {GS_TRIANGLE_CLASS, false, true, false, true, 0},
        {GS_TRIANGLE_CLASS, true, false, false, true, 0}, {GS_TRIANGLE_CLASS, true, true, true, true, 1},
        {GS_TRIANGLE_CLASS, true, true, false, false, 0}, {GS_LINE_CLASS, true, true, false, true, 0},
    };
    for (const Row& r : rows) {
        EmulationRig rig;
        rig.features().exactDepth = r.deviceCan;
        rig.features().coverageAlpha = r.aa1;
        ActiveGSConfig.setOption(GSOptionExactDepth, r.settingOn);
        EmulationDraw d;
        d.prim = r.cls == GS_LINE_CLASS ? 1 : 3 | uint64_t{r.aa1} << 7;
        d.primClass = r.cls;
        rig.Load(d);
        GSRendererHW& g = rig.R();
        // X offset in the low word and Y in the high one, still in sixteenths of a pixel: 0x7000
        // is 28672 and 0x6100 is 24832, the values the pixel stage must receive unscaled.
        g.context->XYOFFSET = 0x7000 | uint64_t{0x6100} << 32;
        while (g.vertexCapacity < 8)
            g.GrowBuffer();
        for (uint16_t i = 0; i < 3; i++)
            g.indexQueue->buffer[i] = i;
        g.SetQueueCounts(3, 3);
        // Set by hand in place of running SetupDepth: it is the mark of a triangle whose depth
        // varies. It must follow Load, which clears the key.
        rig.cfg().ps.zfloor = r.zfloor;
        g.SetupTopology(1.0f, 0.01f, 0.02f, false, false);
        // Switched off straight after the call and before the checks, since the option is global
        // and would otherwise reach the next row and later tests.
        ActiveGSConfig.setOption(GSOptionExactDepth, false);
        EXPECT_EQ(rig.cfg().ps.zexact, r.want) << r.cls << r.zfloor << r.deviceCan << r.aa1 << r.settingOn;
        // Three indices are one triangle, so one plane is expected where exact depth is used and
        // none where it is not.
        EXPECT_EQ(rig.cfg().nzplanes, r.want);
        if (r.want) {
            EXPECT_EQ(rig.cfg().cb_ps.WindowOffset[0], 28672.0f);
            EXPECT_EQ(rig.cfg().cb_ps.WindowOffset[1], 24832.0f);
        }
    }
}

// The pixels left of the GS's float span start are dropped at native scale
// only: at upscale the native column would take the device pixels an edge
// covers in the column before it. Depth still comes from the planes.
TEST(GSRendererHWEmulation, SpanStartDiscardAtNativeScaleOnly)
{
    struct Row {
        float scale;
        bool aa1;
        uint32_t want;
    };
    const Row rows[] = {{1.0f, false, 1}, {2.0f, false, 0}, {3.0f, false, 0}, {1.0f, true, 0}};
    for (const Row& r : rows) {
        EmulationRig rig;
        rig.features().exactDepth = true;
        rig.features().coverageAlpha = r.aa1;
        ActiveGSConfig.setOption(GSOptionExactDepth, true);
        EmulationDraw d;
        d.prim = 3 | uint64_t{r.aa1} << 7;
        d.primClass = GS_TRIANGLE_CLASS;
        rig.Load(d);
        GSRendererHW& g = rig.R();
        while (g.vertexCapacity < 8)
            g.GrowBuffer();
        for (uint16_t i = 0; i < 3; i++)
            g.indexQueue->buffer[i] = i;
        g.SetQueueCounts(3, 3);
        rig.cfg().ps.zfloor = 1;
        // The second alpha pass has its own copy of the shader key. It must drop the same pixels
        // as the first, or the two passes would cover different areas.
        rig.cfg().alpha_second_pass.ps.zfloor = 1;
        g.SetupTopology(r.scale, 0.01f, 0.02f, false, false);
        ActiveGSConfig.setOption(GSOptionExactDepth, false);
        EXPECT_EQ(rig.cfg().ps.zexact, 1u) << r.scale << r.aa1;
        EXPECT_EQ(rig.cfg().ps.span_start, r.want) << r.scale << r.aa1;
        EXPECT_EQ(rig.cfg().alpha_second_pass.ps.span_start, r.want) << r.scale << r.aa1;
    }
}

TEST(GSRendererHWEmulation, FlatShadedTrianglesAreDeIndexed)
{
    for (bool provoking : {false, true}) {
        EmulationRig rig;
        rig.features().provokingVertex = provoking;
        EmulationDraw d;
        d.prim = 3;  // flat triangles
        d.primClass = GS_TRIANGLE_CLASS;
        rig.Load(d);
        GSRendererHW& g = rig.R();
        while (g.vertexCapacity < 8)
            g.GrowBuffer();
        // Both triangles share vertices 1 and 2. The GS shades a flat triangle with its last
        // vertex, so the first takes colour 30 from vertex 2 and the second 40 from vertex 3.
        // Shared vertices cannot carry both colours, hence the copies, unless the device can
        // choose the provoking vertex itself.
        const uint16_t idx[6] = {0, 1, 2, 2, 1, 3};
        for (int i = 0; i < 4; i++) {
            g.vertexQueue->buffer[i] = GSDrawVertex{};
            g.vertexQueue->buffer[i].RGBA[0] = static_cast<uint8_t>(10 * (i + 1));
            // Q is not touched by the colour change and so tells which source vertex each copy
            // came from.
            g.vertexQueue->buffer[i].Q = static_cast<float>(i);
        }
        std::copy(idx, idx + 6, g.indexQueue->buffer);
        g.SetQueueCounts(4, 6);
        g.ExpandFlatShadedVertices();
        if (provoking) {
            EXPECT_EQ(g.vertexQueue->tail, 4u);
            continue;
        }
        // Fatal on mismatch, because the loops below read six entries that would not have been
        // written otherwise.
        ASSERT_EQ(g.vertexQueue->tail, 6u);
        for (uint16_t i = 0; i < 6; i++)
            EXPECT_EQ(g.indexQueue->buffer[i], i);
        const uint8_t want[6] = {30, 30, 30, 40, 40, 40};
        const float q[6] = {0, 1, 2, 2, 1, 3};
        for (int i = 0; i < 6; i++) {
            EXPECT_EQ(g.vertexQueue->buffer[i].RGBA[0], want[i]) << i;
            EXPECT_EQ(g.vertexQueue->buffer[i].Q, q[i]) << i;
        }
    }
}

// ---- Hazards, barriers, ordered access ----

TEST(GSRendererHWEmulation, BarrierDowngrades)
{
    struct Row {
        const char* what;
        bool barrier, fetch, depthFeedback;
        int32_t overlap;
        bool shuffle;
        bool wantOne, wantFull, wantLists;
        bool copies = false;
        uint32_t ztst = 0;
    };
    // A full barrier is asked for in every row and then reduced. Disjoint primitives and shuffles
    // never read what the same draw wrote, so one barrier does. Fetch already sees the current
    // colour and needs none, except that a shader depth test reads depth, which fetch covers only
    // by the barrier kept with depth feedback. Draw lists are built exactly where the full barrier
    // survives.
    const Row rows[] = {
        {"copies only, overlapping: full with lists", false, false, false, 1, false, false, true, true, true},
        {"fetch with depth feedback and a shader depth test: kept", true, true, true, 1, false, false, true, true,
         false, 2},
        {"fetch without depth feedback and a shader depth test: none", true, true, false, 1, false, false, false,
         false, false, 2},
        {"disjoint: one barrier", true, false, false, 2, false, true, false, false},
        {"shuffle: one barrier", true, false, false, 1, true, true, false, false},
        {"overlapping: full with lists", true, false, false, 1, false, false, true, true},
        {"fetch without depth feedback: none", false, true, false, 1, false, false, false, false},
        {"no frame-buffer reads: none", false, false, false, 1, false, false, false, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        EmulationRig rig;
        rig.features().textureBarrier = r.barrier;
        rig.features().framebufferFetch = r.fetch;
        rig.features().depthFeedback = r.depthFeedback;
        rig.features().framebufferCopy = r.copies;
        EmulationDraw d;
        d.overlap = r.overlap;
        rig.Load(d);
        rig.cfg().require_full_barrier = true;
        rig.cfg().ps.ztst = r.ztst;
        rig.cfg().ps.shuffle = r.shuffle;
        rig.R().FinalizeBarriers(nullptr);
        EXPECT_EQ(rig.cfg().require_one_barrier, r.wantOne);
        EXPECT_EQ(rig.cfg().require_full_barrier, r.wantFull);
        EXPECT_EQ(rig.cfg().drawlist != nullptr, r.wantLists);
    }
}

TEST(GSRendererHWEmulation, OrderedAccessRewritesStencilDate)
{
    ConfigGuard guard;
    ActiveGSConfig.OrderedPixelAccess = true;
    EmulationRig rig;
    rig.features().rasterizerOrderedViews = 1;
    rig.features().textureBarrier = 1;
    EmulationDraw d;
    d.test = TestWord(false, 0, 0, 0, true, 1);
    rig.Load(d);
    // The stencil test, shader mask and barrier are set by hand as if earlier steps had chosen
    // them. Ordered access lets the shader read the target in order, so the stencil test moves
    // into the shader key, its own fields are reset and the barrier falls away.
    rig.cfg().destination_alpha = HWDrawSetup::DAStencil;
    rig.cfg().datm = HWDrawSetup::DATM1;
    rig.cfg().depth.date = 1;
    rig.cfg().ps.fbmask = 1;
    rig.cfg().require_full_barrier = true;
    rig.R().drawLists = {1, 1, 1};
    auto rt = MakeTarget(kC32, 0, 255);
    rig.R().ChooseOrderedPixelAccess(rt.get(), nullptr);
    EXPECT_EQ(rig.cfg().destination_alpha, HWDrawSetup::DAFull);
    EXPECT_EQ(rig.cfg().datm, HWDrawSetup::DATM0);
    EXPECT_EQ(rig.cfg().ps.date, 6u);
    EXPECT_EQ(rig.cfg().depth.date, 0);
    EXPECT_EQ(rig.cfg().ps.rov_color, 1u);
    EXPECT_FALSE(rig.cfg().require_full_barrier);

    // Without rasterizer-ordered views the barriers stay.
    rig.features().rasterizerOrderedViews = 0;
    rig.Load(d);
    rig.cfg().ps.fbmask = 1;
    rig.cfg().require_full_barrier = true;
    // Load clears the draw lists along with the configuration, so they are filled again after each
    // Load in this test.
    rig.R().drawLists = {1, 1, 1};
    rig.R().ChooseOrderedPixelAccess(rt.get(), nullptr);
    EXPECT_EQ(rig.cfg().ps.rov_color, 0u);
    EXPECT_TRUE(rig.cfg().require_full_barrier);
    rig.features().rasterizerOrderedViews = 1;

    // Colour only, with a depth target whose key tests depth in the shader.
    rig.Load(d);
    rig.cfg().ps.fbmask = 1;
    rig.cfg().ps.ztst = 3;
    rig.cfg().require_full_barrier = true;
    rig.R().drawLists = {1, 1};
    auto ds = MakeTarget(PSM_Z_24, 0, 0);
    ds->kind = 1;
    rig.R().ChooseOrderedPixelAccess(rt.get(), ds.get());
    EXPECT_NE(rig.cfg().ps.rov_depth, 0u);

    // A sampled render target without tex_is_fb never gets ordered access.
    GSTexture* colour = rig.device->AcquireRenderTarget(64, 64, GSTexture::PixelFormat::Color);
    rt->texture = colour;
    rig.Load(d);
    rig.cfg().tex = colour;
    rig.cfg().ps.fbmask = 1;
    rig.cfg().require_full_barrier = true;
    rig.R().drawLists = {1, 1};
    rig.R().ChooseOrderedPixelAccess(rt.get(), nullptr);
    EXPECT_EQ(rig.cfg().ps.rov_color, 0u);
    // Let go before the texture returns to the pool, so that the target is not destroyed while
    // pointing at a texture it no longer holds.
    rt->texture = nullptr;
    rig.device->ReturnToPool(colour);
}

TEST(GSRendererHWEmulation, UsageConversionKeepsThePendingClear)
{
    EmulationRig rig;
    GSTexture* colour = rig.device->AcquireRenderTarget(64, 64, GSTexture::PixelFormat::Color);
    // A pending clear means that the texture's pixels are not yet those it stands for. The
    // conversion has to hand the state and colour on to the new texture; copying the pixels
    // instead would lose the clear, which is why the number of copies must not change.
    GSDevice::SetPendingClearColor(colour, 0x11223344);
    auto rt = MakeTarget(kC32, 0, 255);
    rt->texture = colour;
    EmulationDraw d;
    rig.Load(d);
    rig.cfg().rt = colour;
    const size_t copiesBefore = rig.device->CountCalls("CopyConvertingFormatsWhole");
    rig.R().ConvertTargetUsage(*rt, true);
    // Fatal on failure, as the checks that follow only mean something for a new texture. The
    // configuration must follow the target to it, or the draw would still go to the old one.
    ASSERT_NE(rt->texture, colour);
    EXPECT_TRUE(rt->texture->HasUnorderedAccess());
    EXPECT_EQ(rig.cfg().rt, rt->texture);
    EXPECT_EQ(rt->texture->state, GSTexture::ContentState::Cleared);
    EXPECT_EQ(rt->texture->clearColor, 0x11223344u);
    EXPECT_EQ(rig.device->CountCalls("CopyConvertingFormatsWhole"), copiesBefore);
    rig.device->ReturnToPool(rt->texture);
    rt->texture = nullptr;
}

TEST(GSRendererHWEmulation, TextureHazards)
{
    EmulationRig rig;
    rig.features().textureBarrier = 1;
    GSTexture* depth = rig.device->AcquireDepthStencil(64, 64);
    auto ds = MakeTarget(PSM_Z_24, 0, 0);
    ds->kind = 1;
    ds->texture = depth;
    EmulationDraw d;
    // Depth is tested and, with ZMSK clear, also written while the same texture is sampled. No
    // barrier order makes that work, so the call refuses. Once ZMSK is set, depth is only read and
    // the hazard can be handled.
    d.test = TestWord(false, 0, 0, 0, false, 0, true, 2);
    d.zbuf = ZbufWord(0x20, PSM_Z_24, false);
    rig.Load(d);
    rig.cfg().tex = depth;
    EXPECT_FALSE(rig.R().SetTextureHazard(nullptr, ds.get(), false)) << "sampling the depth it writes";
    d.zbuf = ZbufWord(0x20, PSM_Z_24, true);
    rig.Load(d);
    // Load clears the configuration, so the sampled texture has to be named again before each
    // question.
    rig.cfg().tex = depth;
    EXPECT_TRUE(rig.R().SetTextureHazard(nullptr, ds.get(), false));
    EXPECT_EQ(rig.cfg().tex_hazard, HWDrawSetup::HazardDepth);
    EXPECT_TRUE(rig.cfg().require_full_barrier);
    // A device that tests and samples depth at once needs nothing.
    rig.features().depthTestSample = 1;
    rig.Load(d);
    rig.cfg().tex = depth;
    EXPECT_TRUE(rig.R().SetTextureHazard(nullptr, ds.get(), false));
    EXPECT_EQ(rig.cfg().tex_hazard, HWDrawSetup::HazardNone);
    EXPECT_FALSE(rig.cfg().require_full_barrier || rig.cfg().require_one_barrier);
    ds->texture = nullptr;
    rig.device->ReturnToPool(depth);
}

TEST(GSRendererHWEmulation, SamplingTheTargetDirectlyNeedsAOneToOneNearestCopy)
{
    for (bool bilinear : {false, true}) {
        EmulationRig rig;
        rig.features().textureBarrier = 1;
        rig.QueueSprites({{0, 0, 64, 64, 0, 0, 64, 64}}, 0x10 | 0x100);
        EmulationDraw d;
        rig.Load(d);
        // A pixel can read its own place in the target but not its neighbours. Nearest sampling of
        // the 64 x 64 copy needs only that one texel, whereas bilinear filtering may mix in
        // adjacent ones.
        rig.R().vertexTrace.filter = bilinear ? VertexTrace::kOptLinear : 0;
        auto rt = MakeTarget(kC32, 0, 255);
        GSTextureCache::Source src;
        src.TEX0 = TEX0Register(0);
        const int32_t rect[4] = {0, 0, 64, 64};
        EXPECT_EQ(rig.R().CanSampleTargetDirectly(*rt, src, rect), !bilinear);
    }
}

TEST(GSRendererHWEmulation, CoverageQuestionInsideTheAlphaRangeEnds)
{
    // The range asks the coverage question, which asks for the range: with
    // rgb-only writes, D = Cd and C = As, vertex alpha 0 leaves colour alone.
    for (uint8_t alpha : {0, 200}) {
        EmulationRig rig;
        rig.features().coverageAlpha = 1;
        EmulationDraw d;
        d.alpha = AlphaWord(0, 1, 0, 1);
        d.frame = FrameWord(kC32, 0xFF000000);
        d.prim = 3 | 0x40 | 0x80;
        d.primClass = GS_TRIANGLE_CLASS;
        d.srcMin = 0;
        d.srcMax = alpha;
        rig.Load(d);
        // Makes the coverage question compute the range itself, which leads back to the same
        // question; the test passes only if that ends. Alpha 0 gives (Cs - Cd) x 0 + Cd = Cd, so
        // there is nothing to draw coverage for, while a maximum of 200 can change colour.
        rig.R().vertexTrace.alphaValid = 0;
        EXPECT_EQ(rig.R().IsCoverageAlphaSupported(), alpha != 0);
    }
}

TEST(GSRendererHWEmulation, DitherMatrixFromDimx)
{
    struct Row {
        uint8_t setting;
        uint32_t keyDither;
        uint32_t wantDither;
        bool wantMatrix;
    };
    // The matrix follows the draw's own dither flag and not the setting: with setting 0 dithering
    // is switched off in the key but the matrix is still filled. Setting 3 reaches the key even
    // when the draw does not dither, with the matrix left at 0.
    for (const Row& r : {Row{2, 1, 2, true}, Row{0, 1, 0, true}, Row{3, 0, 3, false}, Row{2, 0, 0, false}}) {
        ConfigGuard guard;
        ActiveGSConfig.DitheringLevel = r.setting;
        EmulationRig rig;
        EmulationDraw d;
        // Each DIMX entry is a 3-bit two's complement number: binary 100 is -4 and 011 is 3. The
        // first and last entries are used, so a wrong sign or shift shows up at one end of the
        // matrix or the other.
        d.dimx = 4 | uint64_t{3} << 60;  // DM00 = -4, DM33 = 3
        rig.Load(d);
        rig.cfg().ps.dither = r.keyDither;
        rig.R().SetupDither();
        EXPECT_EQ(rig.cfg().ps.dither, r.wantDither);
        EXPECT_EQ(rig.cfg().cb_ps.DitherMatrix[0][0], r.wantMatrix ? -4.0f : 0.0f);
        EXPECT_EQ(rig.cfg().cb_ps.DitherMatrix[3][3], r.wantMatrix ? 3.0f : 0.0f);
    }
}

TEST(GSRendererHWEmulation, VertexScaleAndOffset)
{
    struct Row {
        float scale;
        int32_t texture[2], unscaled[2];
        float wantScaleX, wantOffsetX;
    };
    const float ofx = 2048.0f * 16.0f;
    // Positions are in sixteenths of a pixel and map to a range 2 wide, so the factor is 2 x scale
    // / (16 x width). Scale and width cancel: 2 / 10240 equals 4 / 20480. In the offset 32768 x 2
    // / 10240 = 6.4, less half a pixel (1 / 640) plus 1, gives about 7.398. A size of 0 counts as
    // 1, which gives 0.125 and avoids a division by zero.
    const Row rows[] = {
        {1.0f, {640, 448}, {640, 448}, 2.0f / (16.0f * 640.0f), ofx * 2.0f / (16.0f * 640.0f) - 1.0f / 640.0f + 1.0f},
        {2.0f, {1280, 896}, {640, 448}, 4.0f / (16.0f * 1280.0f),
         ofx * 4.0f / (16.0f * 1280.0f) - 1.0f / 1280.0f + 1.0f},
        {1.0f, {0, 0}, {0, 0}, 2.0f / 16.0f, ofx * 2.0f / 16.0f - 1.0f + 1.0f},  // broken sizes count as 1
    };
    for (const Row& r : rows) {
        EmulationRig rig;
        EmulationDraw d;
        rig.Load(d);
        rig.R().context->XYOFFSET = static_cast<uint64_t>(ofx) | static_cast<uint64_t>(ofx) << 32;
        float sx = 0, sy = 0;
        rig.R().SetupVertexScaleOffset(nullptr, r.scale, r.texture, r.unscaled, sx, sy);
        EXPECT_FLOAT_EQ(sx, r.wantScaleX);
        EXPECT_FLOAT_EQ(rig.cfg().cb_vs.vertex_scale[0], r.wantScaleX);
        EXPECT_FLOAT_EQ(rig.cfg().cb_vs.vertex_offset[0], r.wantOffsetX);
        // Y is only checked for being finite, which is what the row with zero sizes could break.
        EXPECT_TRUE(std::isfinite(rig.cfg().cb_vs.vertex_offset[1]));
    }
}

}  // namespace
