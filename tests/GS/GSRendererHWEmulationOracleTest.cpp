// The scalar pipeline model against the runtime's CPU back end on one-pixel
// sprites, then the blend set-up against the model over a grid of selectors,
// FIX, colours, alphas, COLCLAMP and PABE at every accuracy level.
#include "GSRendererHWEmulationSupport.h"
#include "graphics/GSCpuBackend.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// ---- The model against the CPU back end ----

struct SpriteCase {
    // Raw GS ALPHA word with two bits each for A, B, C and D from bit 0 up. 0x44 has bits 2 and 6
    // set, so A=0, B=1, C=0, D=1, which is (Cs - Cd) x As + Cd.
    uint64_t alpha;
    bool pabe;
    uint64_t test;   // GS TEST without ZTST (always passes)
    uint32_t source;  // RGBA of the sprite
    uint32_t stored;  // RGBA already in the frame
};

// Runs the stages in GS order: destination alpha test, alpha test, then blend. A pixel rejected by
// either test returns the stored word untouched, alpha included. r.colclamp keeps its default
// here, and the sprite test does not set COLCLAMP on its primitive either, so the two sides agree
// only while those defaults agree.
uint32_t ModelPixel(const SpriteCase& c)
{
    const ALPHARegister a(c.alpha);
    const TESTRegister t(c.test);
    const int cs[3] = {int(c.source & 0xFF), int((c.source >> 8) & 0xFF), int((c.source >> 16) & 0xFF)};
    const int cd[3] = {int(c.stored & 0xFF), int((c.stored >> 8) & 0xFF), int((c.stored >> 16) & 0xFF)};
    const int as = int(c.source >> 24), ad = int(c.stored >> 24);
    // This test looks at the alpha already in the frame, not the sprite's, so it has to use the
    // stored value before anything is merged into it.
    if (!gsref::DestinationAlphaPasses(t.DATE, static_cast<uint32_t>(t.DATM), ad))
        return c.stored;
    const gsref::Writes w =
        gsref::AlphaTestWrites(t.ATE, static_cast<uint32_t>(t.ATST), static_cast<uint32_t>(t.AFAIL), as,
                               static_cast<int>(t.AREF), true);
    if (!w.rgb)
        return c.stored;
    gsref::BlendRegs r;
    r.a = uint32_t(a.A), r.b = uint32_t(a.B), r.c = uint32_t(a.C), r.d = uint32_t(a.D), r.fix = uint32_t(a.FIX);
    r.pabe = c.pabe;
    uint32_t out = 0;
    for (int i = 0; i < 3; i++)
        out |= uint32_t(gsref::BlendChannel(r, cs[i], cd[i], as, ad)) << (8 * i);
    // Alpha is never blended: it is the source alpha, or the stored one when the alpha test masks
    // it. For the first sprite case red is (32 - 48) x 64 / 128 + 48 = 40, green 64 and blue 72,
    // giving 0x40484028.
    return out | (w.alpha ? uint32_t(as) : uint32_t(ad)) << 24;
}

TEST(GSPixelPipelineReference, AgreesWithTheCpuBackEndOnSprites)
{
    std::vector<uint8_t> vram(0x400000);
    GSCpuBackend backend;
    backend.attachVram(vram.data(), uint32_t(vram.size()));
    // Puts 1 (ALWAYS) in the ZTST field, so depth cannot reject a sprite and only the tests named
    // in each case decide the outcome.
    const uint64_t kZAlways = 1ull << 17;
    // The alpha test cases compare source alpha 0x40 with a reference of 0x30, so LESS fails and
    // GEQUAL passes. The DATE cases rely on stored alpha 0x80 having its top bit set, which fails
    // with DATM 0 and passes with DATM 1.
    const SpriteCase cases[] = {
        {0x44, false, 0, 0x40806020, 0x80102030},                     // (Cs - Cd) x As + Cd
        {0x44, true, 0, 0x40806020, 0x80102030},                      // PABE, As below 128
        {0x44, true, 0, 0xC0806020, 0x80102030},                      // PABE, As above 128
        {AlphaWord(0, 2, 2, 1, 200), false, 0, 0x10F0F0F0, 0x80808080},  // clamps at 255
        {AlphaWord(2, 1, 1, 1), false, 0, 0x10F0F0F0, 0x40808080},     // (0 - Cd) x Ad + Cd
        {AlphaWord(1, 0, 0, 2), false, 0, 0xFF204060, 0x40C0A080},     // (Cd - Cs) x As: negative clamps
        {AlphaWord(3, 1, 3, 3, 64), false, 0, 0x80FFFFFF, 0x80404040},  // reserved selectors
        {0x44, false, TestWord(true, 2, 0x30, 0), 0x40806020, 0x80102030},   // LESS fails, KEEP
        {0x44, false, TestWord(true, 2, 0x30, 1), 0x40806020, 0x80102030},   // FB_ONLY
        {0x44, false, TestWord(true, 2, 0x30, 3), 0x40806020, 0x80102030},   // RGB_ONLY keeps alpha
        {0x44, false, TestWord(true, 5, 0x30, 0), 0x40806020, 0x80102030},   // GEQUAL passes
        {0x44, false, TestWord(false, 0, 0, 0, true, 0), 0x40806020, 0x80102030},  // DATE fails
        {0x44, false, TestWord(false, 0, 0, 0, true, 1), 0x40806020, 0x80102030},  // DATE passes
    };
    // Each case gets its own column, so no sprite blends over the result of an earlier one. The
    // index has to stay below 64, the width given by FBW 1 and the scissor.
    int x = 0;
    for (const SpriteCase& c : cases) {
        // The destination must be in memory before the draw, since blending and the destination
        // alpha test both read it.
        backend.writePixel(kPsmC32, 0, 1, x, 0, c.stored);
        GSRasterPrimitive p;
        p.count = 2;
        p.attributes.type = kPrimSprite;
        p.attributes.ABE = 1;
        p.PABE = c.pabe;
        p.context.FBW = 1;
        p.context.PSM = kPsmC32;
        p.context.SCAX1 = 63;
        p.context.SCAY1 = 63;
        // Keeps the depth buffer away from the frame at base 0, so depth writes cannot land on the
        // pixel being compared.
        p.context.ZBP = 10;
        p.context.ZPSM = kPsmZ32;
        p.context.ALPHA = c.alpha;
        p.context.TEST = c.test | kZAlways;
        // The corners are (x, 0) and (x + 1, 1). A sprite leaves out its right and bottom edges,
        // so exactly one pixel is covered. Both vertices carry the same colour, so it does not
        // matter which one supplies it.
        for (int i = 0; i < 2; i++) {
            GSRasterVertex& v = p.vertices[i];
            v.X = float(x + i);
            v.Y = float(i);
            v.R = uint8_t(c.source), v.G = uint8_t(c.source >> 8), v.B = uint8_t(c.source >> 16);
            v.A = uint8_t(c.source >> 24);
        }
        backend.drawPrimitive(p);
        EXPECT_EQ(backend.readPixel(kPsmC32, 0, 1, x, 0), ModelPixel(c)) << "case " << x;
        x++;
    }
}

// ---- The blend set-up against the model ----

struct GridStats {
    // Each sample lands in exactly one of these counters. "exact" includes results one step off,
    // and "deviations" counts allowed and disallowed mismatches alike.
    int exact = 0, deviations = 0, unmodelled = 0, clipLimited = 0;
};

// Deviations the hardware blend is allowed: a factor above 1.0, a result
// that must wrap, PABE pixels the unit blends anyway, and equations the
// table marks as exact only in the shader.
bool DeviationAllowed(const gsref::BlendRegs& r, const GpuPixel& p, uint8_t selectors)
{
    // The selector byte is packed like the low byte of ALPHA, so it is split into A, B, C and D in
    // that order to index the table.
    const HWBlendTableEntry& e =
        HWBlendTableLookup(selectors & 3, (selectors >> 2) & 3, (selectors >> 4) & 3, selectors >> 6);
    if (e.flags & HWBlendTableEntry::NeedsShader)
        return true;
    const int factor = r.c == 0 ? p.as : r.c == 1 ? p.ad : static_cast<int>(r.fix);
    const int raw = gsref::BlendChannelRaw(r, p.cs, p.cd, p.as, p.ad);
    // 128 stands for 1.0, so As = 200 is a factor of about 1.56. With COLCLAMP off, a raw 300 has
    // to wrap to 44, and a raw -10 to 246.
    return factor > 128 || (!r.colclamp && (raw < 0 || raw > 255)) || (r.pabe && p.as < 128);
}

// What the 16-bit colour-clip target cannot do at any level: hold a result
// below 0 (it wraps only what passes 255) or serve Cd as a blend factor.
bool ColourClipLimit(const HWDrawSetup& cfg, const gsref::BlendRegs& r, const GpuPixel& p)
{
    if (!cfg.ps.colclip_hw)
        return false;
    // The check is on the chosen factors, not on their values, so once Cd is a factor every
    // mismatching sample of that draw counts as limited.
    const auto usesCd = [](uint8_t f) { return f == BlendSelector::DstColor || f == BlendSelector::InvDstColor; };
    return gsref::BlendChannelRaw(r, p.cs, p.cd, p.as, p.ad) < 0 || usesCd(cfg.blend.src_factor) ||
           usesCd(cfg.blend.dst_factor);
}

// Sets up the blend once per register combination, then evaluates that one set-up for every colour
// and alpha sample. The 448 selector and FIX combinations, times 4 for COLCLAMP and PABE, times
// 144 samples give 258048 comparisons in a full run.
GridStats RunGrid(uint32_t level, bool barrier)
{
    GridStats stats;
    ConfigGuard guard;
    ActiveGSConfig.BlendingAccuracy = static_cast<uint8_t>(level);
    EmulationRig rig;
    rig.features().textureBarrier = barrier;
    const int colours[] = {0, 77, 200, 255};
    const int dests[] = {0, 90, 255};
    const int alphas[] = {0, 64, 128, 200};
    const int dalphas[] = {0, 64, 128};
    for (uint32_t a = 0; a < 4; a++)
        for (uint32_t b = 0; b < 4; b++)
            for (uint32_t c = 0; c < 4; c++)
                for (uint32_t d = 0; d < 4; d++)
                    for (uint32_t fix : {0u, 64u, 128u, 200u})
                        for (bool clamp : {true, false})
                            for (bool pabe : {false, true}) {
                                // FIX matters only when C selects it, so the other C values run
                                // once, with FIX 0, instead of four times with the same equation.
                                if (c != 2 && fix != 0)
                                    continue;
                                EmulationDraw draw;
                                draw.alpha = AlphaWord(a, b, c, d, fix);
                                draw.colclamp = clamp;
                                draw.pabe = pabe;
                                rig.Load(draw);
                                DateEmulationPlan plan;
                                bool corrected = true;
                                rig.R().SetupBlend(0, 128, plan, nullptr, false, corrected);
                                const HWDrawSetup& cfg = rig.cfg();
                                EXPECT_LT(cfg.colclip_mode, 5);
                                EXPECT_LE(cfg.blend.op, 2u);
                                gsref::BlendRegs regs;
                                // Selector 3 is reserved and acts like 2: zero for A, B and D, FIX
                                // for C. The draw still receives the raw 3, so the renderer's own
                                // handling of it is under test. With C = 3 the loop leaves FIX at
                                // 0, so the factor is 0.
                                auto sel = [](uint32_t v) { return v == 3 ? 2u : v; };
                                regs.a = sel(a), regs.b = sel(b), regs.c = sel(c), regs.d = sel(d);
                                regs.fix = fix;
                                regs.colclamp = clamp;
                                regs.pabe = pabe;
                                for (int cs : colours)
                                    for (int cd : dests)
                                        for (int as : alphas)
                                            for (int ad : dalphas) {
                                                const GpuPixel p{cs, cd, as, ad};
                                                const int got = gpumodel::Channel(cfg, p);
                                                // A negative value means the GPU model gave no
                                                // result for this set-up. Both callers require this
                                                // count to be zero, so such samples cannot slip by
                                                // unnoticed.
                                                if (got < 0) {
                                                    stats.unmodelled++;
                                                    continue;
                                                }
                                                const int want = gsref::BlendChannel(regs, cs, cd, as, ad);
                                                // One step of rounding difference is accepted: for
                                                // 40, both 39 and 41 pass. The distance is not
                                                // circular, so 255 against 0 is still a mismatch.
                                                if (std::abs(got - want) <= 1) {
                                                    stats.exact++;
                                                    continue;
                                                }
                                                // Tested before the accuracy level is considered, so
                                                // these samples are excused even at level 5 and stay
                                                // out of the deviation count.
                                                if (ColourClipLimit(cfg, regs, p)) {
                                                    stats.clipLimited++;
                                                    continue;
                                                }
                                                stats.deviations++;
                                                // At level 5 no deviation is allowed. Below that,
                                                // the verdict uses the selectors as SetupBlend left
                                                // them in the renderer, so it must be read after
                                                // that call and before the next draw is loaded.
                                                const bool allowed = level < 5 && DeviationAllowed(regs, p, rig.R().m_blend_selectors);
                                                EXPECT_TRUE(allowed)
                                                    << "level " << level << " ALPHA " << a << b << c << d << " FIX "
                                                    << fix << " clamp " << clamp << " pabe " << pabe << " Cs " << cs
                                                    << " Cd " << cd << " As " << as << " Ad " << ad << ": " << got
                                                    << " want " << want << " blend " << std::hex << cfg.blend.key
                                                    << " w1 " << cfg.ps.w[1] << " w2 " << cfg.ps.w[2] << std::dec;
                                                // Stops at the first disallowed mismatch, so one
                                                // wrong equation does not print thousands of
                                                // failures. The returned counts are then partial.
                                                if (!allowed)
                                                    return stats;
                                            }
                            }
    return stats;
}

TEST(GSRendererHWEmulationOracle, HighestAccuracyMatchesTheGS)
{
    const GridStats s = RunGrid(5, true);
    EXPECT_EQ(s.deviations, 0);
    EXPECT_EQ(s.unmodelled, 0);
    // Zero deviations alone would also hold if nearly everything were excused as clip limited, so
    // a large share of the 258048 samples must really match.
    EXPECT_GT(s.exact, 100000);
    RecordProperty("level5", std::to_string(s.exact) + " exact, " + std::to_string(s.clipLimited) +
                                 " colour-clip limited");
}

TEST(GSRendererHWEmulationOracle, LowerLevelsDeviateOnlyWhereTheBlendUnitCannotFollow)
{
    // -1 marks that there is no earlier level yet, so level 0 only records its count.
    int previous = -1;
    for (uint32_t level = 0; level < 5; level++) {
        SCOPED_TRACE(level);
        const GridStats s = RunGrid(level, true);
        EXPECT_EQ(s.unmodelled, 0);
        RecordProperty("level" + std::to_string(level), std::to_string(s.exact) + " exact, " +
                                                           std::to_string(s.deviations) + " allowed deviations, " +
                                                           std::to_string(s.clipLimited) + " colour-clip limited");
        // More accuracy never means more deviations.
        if (previous >= 0) {
            // Compares totals with the level just below, not which samples deviate: a level may
            // trade one deviation for another as long as the sum does not grow.
            EXPECT_LE(s.deviations, previous);
        }
        previous = s.deviations;
    }
}

}  // namespace
