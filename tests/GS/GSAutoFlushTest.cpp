// The auto-flush overlap test: a textured primitive that samples what the
// queued primitives write draws them first, through every primitive type;
// the sprites' exemptions; and the float-to-integer rule the test converts by.
#include "GSFloatToInt.h"
#include "GSVertexKickSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

using namespace gsstate;
using namespace gskick;

namespace {

using Writes = std::vector<std::pair<uint8_t, uint64_t>>;

// Corners in whole pixels or texels. Primitive gives x1 and y1 to the far vertices unchanged,
// without adding or subtracting one.
struct Box {
    uint32_t x0, y0, x1, y1;
};

// Both size fields hold 10, for 1024 x 1024 texels. The height field starts at bit 30 and crosses
// into the upper half, hence the 64-bit operands.
uint64_t Tex0(uint32_t tbp, uint32_t tbw, uint32_t psm)
{
    return tbp | (uint64_t{tbw} << 14) | (uint64_t{psm} << 20) | (uint64_t{10} << 26) | (uint64_t{10} << 30);
}
// The 2 at bit 6 is a minifying filter that uses mipmaps, without which the levels up to mxl would
// play no part. K is signed with four fraction bits, so 16 means level 1.0 and -24 means -1.5; the
// mask turns -24 into the 12-bit field 0xFE8.
uint64_t Tex1(uint32_t lcm, uint32_t mxl, int32_t k)
{
    return lcm | (uint64_t{mxl} << 2) | (uint64_t{2} << 6) | (uint64_t(static_cast<uint32_t>(k) & 0xFFF) << 32);
}
// Takes whole texels and stores them with four fraction bits, U in the low half and V from bit 16.
uint64_t Uv(uint32_t u, uint32_t v) { return (u << 4) | (uint64_t{v << 4} << 16); }
// A set zmsk stops depth writes, which takes the depth buffer out of the overlap test.
uint64_t Zbuf(uint32_t zbp, uint32_t psm, bool zmsk) { return zbp | (uint64_t{psm} << 24) | (uint64_t{zmsk} << 32); }

// Bit t stands for primitive type t, from points at bit 0 to sprites at bit 6.
constexpr uint32_t kAllTypes = 0x7F;
constexpr uint32_t kStripAndFan = (1u << GS_TRIANGLESTRIP) | (1u << GS_TRIANGLEFAN);
constexpr uint32_t kSpriteOnly = 1u << GS_SPRITE;
// TME at 0x10 together with FST at 0x100, so texture coordinates come from the UV register and
// need no division by Q.
constexpr uint64_t kTexturedFst = 0x110;

// The defaults describe a primitive that must flush: its texels cover the queued pixels exactly. A
// case overrides just what it studies. The table uses designated initialisers, so its entries have
// to name the fields in the order declared here.
struct AutoCase {
    const char* name;
    Writes setup = {};                   // after the base state, before anything is queued
    uint32_t flushTypes;                 // bit per type expected to flush
    Box p2tex = {100, 40, 116, 56};      // the new primitive's texels
    Box p1pix = {100, 40, 116, 56};      // the queued primitive's pixels
    // The default lies on another texture page than the default box. With 64 x 32 texels to a
    // page, (700, 400) is on page column 10, row 12, and (100, 40) on column 1, row 1. For a box
    // starting at (70, 10), x 127 is still in column 1, but 128 is in column 2.
    std::array<uint32_t, 2> anchor = {700, 400};  // texel of every queued vertex
    bool secondQueued = true;            // a second copy of it, so strips and fans hold an even count
    bool firstPrimitive = false;         // nothing queued
    bool texFlush = false;               // a TEXFLUSH after the queued primitives
    bool adc = false;                    // the new vertex carries ADC
    uint64_t primBits = kTexturedFst;
    uint8_t level = 2;
    // Points at a box owned by the test, which has to outlive the table. When set, it takes
    // precedence over secondQueued.
    const Box* otherQueued = nullptr;    // queued instead of the copy
    uint32_t runTypes = kAllTypes;
    // Lies apart from the queued pixels, so an expected flush comes from what the primitive
    // samples and not from where it draws.
    Box p2pix = {300, 200, 316, 216};
    // Changes only the expected index count: a culled primitive adds no indices.
    bool newCulled = false;
};

class AutoFlush : public KickTest {
protected:
    // A C_32 frame at 0, 640 wide; a C_32 texture at 0 of the same width,
    // 1024 x 1024; depth at 0x2000, masked.
    void Make(uint8_t level, uint32_t renderer = static_cast<uint32_t>(-1), bool swAutoFlush = true)
    {
        // Starting again from the saved configuration keeps the options of one case from leaking
        // into the next.
        ActiveGSConfig = saved;
        // The default argument is -1 held in an unsigned type, and the cast to eight bits makes it
        // -1 again.
        ActiveGSConfig.RendererCode = static_cast<int8_t>(renderer);
        ActiveGSConfig.HwAutoFlushLevel = level;
        ActiveGSConfig.setOption(GSOptionSoftwareAutoFlush, swAutoFlush);
        gs = std::make_unique<KickRecorder>();
        GifStream s;
        BasicSetup(s);
        // The texture shares base, width and format with the frame, so a texel and the pixel at
        // the same coordinates are the same memory. Most of the table rests on this.
        s.AD({{kTEX0_1, Tex0(0, 10, 0)}});
        Feed(s);
    }
    // One primitive of type t: its pixels and texels span the boxes; the
    // last vertex optionally with ADC. A PRIM write first restarts strips
    // and fans, so every primitive stands alone.
    void Primitive(uint32_t t, uint64_t primBits, const Box& pix, const Box& tex, bool adc = false)
    {
        AD({{kPRIM, t | primBits}});
        struct Corner {
            uint32_t x, y, u, v;
        };
        std::vector<Corner> cs;
        if (t == GS_POINTLIST)
            cs = {{pix.x0, pix.y0, tex.x0, tex.y0}};
        else if (t == GS_LINELIST || t == GS_LINESTRIP || t == GS_SPRITE)
            cs = {{pix.x0, pix.y0, tex.x0, tex.y0}, {pix.x1, pix.y1, tex.x1, tex.y1}};
        else
            cs = {{pix.x0, pix.y0, tex.x0, tex.y0}, {pix.x1, pix.y0, tex.x1, tex.y0}, {pix.x0, pix.y1, tex.x0, tex.y1}};
        for (size_t i = 0; i < cs.size(); i++) {
            const Corner& c = cs[i];
            // UV goes first because the XYZ2 write completes the vertex with whatever UV holds at
            // that moment.
            AD({{kUV, Uv(c.u, c.v)}});
            if (adc && i + 1 == cs.size()) {
                // Only the packed form of XYZ2 carries the ADC flag, so the last vertex goes
                // through it. The vertex then enters the queue without drawing a primitive.
                Packed(0x5, PackedXyz2(c.x << 4, c.y << 4, 0, true));
            } else {
                AD({{kXYZ2, Xyz(c.x << 4, c.y << 4, 0)}});
            }
        }
    }
};

}  // namespace

TEST_F(AutoFlush, OverlapTableThroughEveryType)
{
    const Box laterQueued = {200, 40, 216, 56};
    // Z_24 leaves the top byte of each word unwritten, and that is the byte a P_8H texture reads,
    // so the two never meet. Z_16 pages are 64 x 64 where the frame's are 64 x 32: texels from
    // (100, 64) and pixels from (100, 40) both fall on column 1, row 1, and meet there although
    // their coordinates do not.
    const uint32_t kZ32 = 0x30, kZ24 = 0x31, kZ16 = 0x32;
    // TEST 0x2001 never passes and keeps depth only, while 0x0001 never passes and keeps nothing;
    // frame and depth targets answer them in opposite ways. For the level 1 cases, the texels
    // (200, 80) to (232, 112) halve to (100, 40) to (116, 56), the queued pixels. In the XOR case
    // the queued corner (64, 64) becomes (96, 80) with half a page, 32 x 16, which is where the
    // texels start.
    const AutoCase cases[] = {
        {.name = "texels over the queued primitive", .flushTypes = kAllTypes},
        // Gates.
        {.name = "first primitive", .flushTypes = 0, .firstPrimitive = true},
        {.name = "TME clear", .flushTypes = 0, .primBits = 0x100},
        {.name = "ADC", .flushTypes = 0, .adc = true},
        {.name = "hwAutoFlushLevel 1", .flushTypes = kSpriteOnly, .level = 1},
        {.name = "odd count", .flushTypes = kAllTypes & ~kStripAndFan, .secondQueued = false},
        {.name = "odd count, TEXFLUSH", .flushTypes = kAllTypes, .secondQueued = false, .texFlush = true},
        // Channels, FBMSK, TEST.
        {.name = "FBMSK masks every channel", .setup = {{kFRAME_1, Frame(0, 10, 0, 0xFFFFFFFF)}}, .flushTypes = 0},
        {.name = "alpha texture on a 24-bit frame",
         .setup = {{kFRAME_1, Frame(0, 10, PSM_C_24)}, {kTEX0_1, Tex0(0, 10, PSM_P_8H)}}, .flushTypes = 0},
        {.name = "alpha test keeps only Z", .setup = {{kTEST_1, 0x2001}}, .flushTypes = 0},
        {.name = "alpha test keeps nothing", .setup = {{kTEST_1, 0x0001}}, .flushTypes = kAllTypes},
        // The depth buffer as the target.
        {.name = "depth base", .setup = {{kFRAME_1, Frame(0x10, 10, 0)}, {kZBUF_1, Zbuf(0, kZ32, false)}},
         .flushTypes = kAllTypes},
        {.name = "depth base, ZMSK", .setup = {{kFRAME_1, Frame(0x10, 10, 0)}, {kZBUF_1, Zbuf(0, kZ32, true)}},
         .flushTypes = 0},
        {.name = "depth base, alpha test keeps nothing",
         .setup = {{kFRAME_1, Frame(0x10, 10, 0)}, {kZBUF_1, Zbuf(0, kZ32, false)}, {kTEST_1, 0x0001}},
         .flushTypes = 0},
        {.name = "depth base, alpha test keeps only Z",
         .setup = {{kFRAME_1, Frame(0x10, 10, 0)}, {kZBUF_1, Zbuf(0, kZ32, false)}, {kTEST_1, 0x2001}},
         .flushTypes = kAllTypes},
        {.name = "Z_24 depth under a P_8H texture",
         .setup = {{kFRAME_1, Frame(0x10, 10, 0)}, {kZBUF_1, Zbuf(0, kZ24, false)}, {kTEX0_1, Tex0(0, 10, PSM_P_8H)}},
         .flushTypes = 0},
        {.name = "another base", .setup = {{kTEX0_1, Tex0(0x1000, 10, 0)}}, .flushTypes = 0},
        // Levels.
        {.name = "LCM 1, K -24: level 0 outside the window", .setup = {{kTEX1_1, Tex1(1, 1, -24)}}, .flushTypes = 0},
        {.name = "LCM 1, K 0", .setup = {{kTEX1_1, Tex1(1, 1, 0)}}, .flushTypes = kAllTypes},
        {.name = "level 1 base", .setup = {{kTEX0_1, Tex0(0x1000, 10, 0)}, {kMIPTBP1_1, 10 << 14}, {kTEX1_1, Tex1(1, 1, 16)}},
         .flushTypes = kAllTypes, .p2tex = {200, 80, 232, 112}},
        // The search starts at the range's first level, past a base level that also matches.
        {.name = "level 1 base, level 0 too", .setup = {{kMIPTBP1_1, 10 << 14}, {kTEX1_1, Tex1(1, 1, 16)}},
         .flushTypes = kAllTypes, .p2tex = {200, 80, 232, 112}},
        {.name = "level 1 base outside the window (LCM 0, FST)",
         .setup = {{kTEX0_1, Tex0(0x1000, 10, 0)}, {kMIPTBP1_1, 10 << 14}, {kTEX1_1, Tex1(0, 1, 0)}},
         .flushTypes = 0, .p2tex = {200, 80, 232, 112}},
        // REGION_REPEAT with MINU 0x3f0, MAXU 8 at level 1 clamps u into [4, 0x1fc].
        {.name = "level 1, texels from u 0",
         .setup = {{kTEX0_1, Tex0(0x1000, 10, 0)}, {kMIPTBP1_1, 10 << 14}, {kTEX1_1, Tex1(1, 1, 16)}},
         .flushTypes = kAllTypes, .p2tex = {0, 80, 40, 112}, .p1pix = {0, 40, 3, 56}},
        {.name = "level 1, REGION_REPEAT lifts u to 4",
         .setup = {{kTEX0_1, Tex0(0x1000, 10, 0)}, {kMIPTBP1_1, 10 << 14}, {kTEX1_1, Tex1(1, 1, 16)},
                   {kCLAMP_1, 3 | (uint64_t{0x3F0} << 4) | (uint64_t{8} << 14)}},
         .flushTypes = 0, .p2tex = {0, 80, 40, 112}, .p1pix = {0, 40, 3, 56}},
        // The anchor's texture page.
        {.name = "box from (70, 10), anchor (127, 31): one page", .flushTypes = 0, .p2tex = {70, 10, 86, 26},
         .p1pix = {70, 10, 86, 26}, .anchor = {127, 31}},
        {.name = "box from (70, 10), anchor (128, 31)", .flushTypes = kAllTypes, .p2tex = {70, 10, 86, 26},
         .p1pix = {70, 10, 86, 26}, .anchor = {128, 31}},
        {.name = "the anchor's page", .flushTypes = 0, .anchor = {100, 40}},
        // REGION_CLAMP brings the anchor (700, 400) into the box's page.
        {.name = "anchor clamped into the box's page",
         .setup = {{kCLAMP_1, 0xA | (uint64_t{120} << 14) | (uint64_t{50} << 34)}}, .flushTypes = 0},
        {.name = "new primitive outside the scissor", .flushTypes = 0, .p2pix = {700, 500, 716, 516},
         .newCulled = true},
        // A pending TEXFLUSH flushes before the finer tests.
        {.name = "TEXFLUSH, the anchor's page", .flushTypes = kAllTypes, .anchor = {100, 40}, .texFlush = true},
        {.name = "TEXFLUSH, texels outside the draw", .flushTypes = 0, .p2tex = {400, 300, 416, 316}, .texFlush = true},
        {.name = "TEXFLUSH, depth texture outside the draw", .setup = {{kTEX0_1, Tex0(0, 10, kZ32)}},
         .flushTypes = kAllTypes, .p2tex = {400, 300, 416, 316}, .texFlush = true},
        // Page tests (a depth texture, so the draw rectangle does not bound the texels).
        {.name = "frame narrower in pages", .setup = {{kTEX0_1, Tex0(0, 20, kZ32)}}, .flushTypes = kAllTypes,
         .p2tex = {400, 0, 416, 16}},
        {.name = "frame wider, texels below page row 1", .setup = {{kTEX0_1, Tex0(0, 5, kZ32)}},
         .flushTypes = kAllTypes, .p2tex = {400, 300, 416, 316}},
        {.name = "frame wider, texels in page row 0", .setup = {{kTEX0_1, Tex0(0, 5, kZ32)}}, .flushTypes = 0,
         .p2tex = {400, 0, 416, 16}},
        {.name = "equal page widths, pages apart", .setup = {{kTEX0_1, Tex0(0, 10, kZ16)}}, .flushTypes = 0,
         .p2tex = {400, 300, 416, 316}},
        {.name = "equal page widths, pages meet", .setup = {{kTEX0_1, Tex0(0, 10, kZ16)}}, .flushTypes = kAllTypes,
         .p2tex = {100, 64, 116, 80}},
        // The walk back: a depth texture compares positions XORed with half a frame page.
        {.name = "depth texture, XORed positions", .setup = {{kTEX0_1, Tex0(0, 10, kZ32)}}, .flushTypes = kAllTypes,
         .p2tex = {96, 80, 112, 96}, .p1pix = {64, 64, 80, 72}},
        {.name = "depth texture, plain positions", .setup = {{kTEX0_1, Tex0(0, 10, kZ32)}}, .flushTypes = 0,
         .p2tex = {64, 64, 80, 80}, .p1pix = {64, 64, 80, 72}},
        // A sprite's second corner steps in before the XOR and out after:
        // (32, 16) becomes (64, 32), (0, 0) becomes (32, 16).
        {.name = "depth texture, sprite corners", .setup = {{kTEX0_1, Tex0(0, 10, kZ32)}}, .flushTypes = kSpriteOnly,
         .p2tex = {40, 20, 50, 28}, .p1pix = {0, 0, 32, 16}, .runTypes = kSpriteOnly},
        {.name = "walk back to an earlier primitive", .flushTypes = kAllTypes, .otherQueued = &laterQueued},
        {.name = "between the queued primitives", .flushTypes = 0, .p2tex = {150, 40, 166, 56},
         .otherQueued = &laterQueued},
    };
    for (const AutoCase& c : cases) {
        for (uint32_t t = GS_POINTLIST; t <= GS_SPRITE; t++) {
            if (!(c.runTypes & (1u << t)))
                continue;
            SCOPED_TRACE(testing::Message() << c.name << ", type " << t);
            Make(c.level);
            AD(c.setup);
            // A box of no size gives every vertex of the queued primitives the same texel.
            const Box anchorBox = {c.anchor[0], c.anchor[1], c.anchor[0], c.anchor[1]};
            if (!c.firstPrimitive) {
                Primitive(t, c.primBits, c.p1pix, anchorBox);
                if (c.otherQueued)
                    Primitive(t, c.primBits, *c.otherQueued, anchorBox);
                else if (c.secondQueued)
                    Primitive(t, c.primBits, c.p1pix, anchorBox);
            }
            const uint32_t vpp = static_cast<uint32_t>(kGSVerticesPerPrim[t]);
            // A sprite has two vertices, so two queued sprites make 4 indices. Two triangles make
            // 6, for strips and fans as well, because each copy starts afresh after its PRIM
            // write.
            const uint32_t queued = c.firstPrimitive ? 0 : vpp * (c.secondQueued || c.otherQueued ? 2 : 1);
            // Makes sure that the setup queued what it meant to. Otherwise a missing or early draw
            // could pass for the result under test.
            ASSERT_EQ(gs->indexQueue->count, queued);
            if (c.texFlush)
                AD({{kTEXFLUSH, 0}});
            // Neither the queued primitives nor the TEXFLUSH write may draw by themselves. The
            // flush has to wait for the next textured primitive.
            ASSERT_TRUE(gs->draws.empty());
            Primitive(t, c.primBits, c.p2pix, c.p2tex, c.adc);
            if (c.flushTypes & (1u << t)) {
                ASSERT_EQ(gs->draws.size(), 1u);
                EXPECT_EQ(gs->draws[0].reason, GSFlushAutoFlush);
                // The draw holds the earlier primitives alone, as the flush comes before the new
                // one is added.
                EXPECT_EQ(gs->draws[0].indices.size(), queued);
                EXPECT_EQ(gs->indexQueue->count, vpp);  // the new primitive opens the next draw
            } else {
                EXPECT_TRUE(gs->draws.empty());
                // Without a flush everything stays in one queue: two triangles and a new one make
                // 9 indices, or 6 when ADC or culling drops the new one.
                EXPECT_EQ(gs->indexQueue->count, queued + (c.adc || c.newCulled ? 0 : vpp));
            }
            // Make builds the next recorder before the assignment would destroy this one, and
            // changes the configuration even earlier. Releasing it here keeps two recorders from
            // existing at once.
            gs.reset();
        }
    }
}

// The plain builds queue the same primitive; points test in every build.
TEST_F(AutoFlush, PlainBuildsAndPoints)
{
    struct Build {
        uint32_t renderer;
        uint8_t level;
        bool sw;
        bool autoFlush;
    };
    // Renderer 13 follows the software option and -1 follows the level. The first row leaves the
    // software option on to show that it does not enable the test at level 0.
    const Build builds[] = {{static_cast<uint32_t>(-1), 0, true, false}, {13, 0, false, false}, {13, 0, true, true}};
    for (const Build& b : builds) {
        for (uint32_t t = GS_POINTLIST; t <= GS_SPRITE; t++) {
            SCOPED_TRACE(testing::Message() << "renderer " << int(int8_t(b.renderer)) << " sw " << b.sw << " type " << t);
            Make(b.level, b.renderer, b.sw);
            Primitive(t, kTexturedFst, {100, 40, 116, 56}, {700, 400, 700, 400});
            Primitive(t, kTexturedFst, {100, 40, 116, 56}, {700, 400, 700, 400});
            // Samples the pixels of the two primitives before it, which themselves read a texel
            // far away at (700, 400).
            Primitive(t, kTexturedFst, {300, 200, 316, 216}, {100, 40, 116, 56});
            // Points are expected to flush even in the builds where every other type just joins
            // the queue.
            const bool flush = b.autoFlush || t == GS_POINTLIST;
            ASSERT_EQ(gs->draws.size(), flush ? 1u : 0u);
            if (flush) {
                EXPECT_EQ(gs->draws[0].reason, GSFlushAutoFlush);
            }
            gs.reset();
        }
    }
}

namespace {

// Describes one queued sprite plus the X and U of the vertex that follows it. The draw rectangle
// is given separately and need not match the corners.
struct ExemptCase {
    const char* name;
    Writes setup;
    std::array<uint32_t, 4> corners;  // first sprite: X0, Y0, X1, Y1 in 12.4
    std::array<uint32_t, 4> uvs;      // U0, V0, U1, V1 in sixteenths of a texel
    uint32_t currentX, currentU;      // the incoming vertex
    std::array<int32_t, 4> drawRect;
    bool exempt;
};

}  // namespace

TEST_F(AutoFlush, SpriteExemptions)
{
    // Set mask bits block writes: 0x00FFFFFF leaves alpha alone, and 0x0000FFFF leaves blue and
    // alpha.
    const uint64_t alphaOnly = Frame(0, 10, 0, 0x00FFFFFF);
    const uint64_t blueAlpha16 = Frame(0, 10, PSM_C_16, 0x0000FFFF);
    // Corners and UVs count sixteenths, so 128 is 8 and 144 is 9. In c, X moves from 256 to 512; U
    // must move by the same 256, and 528 breaks that. In d, a draw of up to 64 x 64 needs a narrow
    // first sprite or a region clamp. A taller one needs TBW at twice FBW and a height in whole
    // 32-line pages: 96 fits, 80 does not.
    const ExemptCase cases[] = {
        // a: 32-bit frame, 16-bit texture, only alpha written.
        {"a: 8 x 8 over u 0-128", {{kFRAME_1, alphaOnly}, {kTEX0_1, Tex0(0, 10, PSM_C_16)}},
         {0, 0, 128, 128}, {0, 0, 128, 128}, 0, 0, {0, 0, 8, 8}, true},
        {"a: u 128-256", {{kFRAME_1, alphaOnly}, {kTEX0_1, Tex0(0, 10, PSM_C_16)}},
         {0, 0, 128, 128}, {128, 0, 256, 128}, 0, 0, {0, 0, 8, 8}, false},
        {"a: 9 pixels wide", {{kFRAME_1, alphaOnly}, {kTEX0_1, Tex0(0, 10, PSM_C_16)}},
         {0, 0, 144, 128}, {0, 0, 128, 128}, 0, 0, {0, 0, 9, 8}, false},
        {"a: every channel written", {{kTEX0_1, Tex0(0, 10, PSM_C_16)}},
         {0, 0, 128, 128}, {0, 0, 128, 128}, 0, 0, {0, 0, 8, 8}, false},
        // b: 16-bit frame writing blue and alpha, 32-bit texture.
        {"b: from x 8", {{kFRAME_1, blueAlpha16}}, {128, 0, 256, 128}, {0, 0, 128, 128}, 0, 0, {8, 0, 16, 8}, true},
        {"b: from x 0", {{kFRAME_1, blueAlpha16}}, {0, 0, 128, 128}, {0, 0, 128, 128}, 0, 0, {0, 0, 8, 8}, false},
        // c: 16 bits on both sides, x and u moving together.
        {"c: same shift", {{kFRAME_1, Frame(0, 10, PSM_C_16)}, {kTEX0_1, Tex0(0, 10, PSM_C_16)}},
         {256, 0, 384, 128}, {256, 0, 384, 128}, 512, 512, {16, 0, 24, 8}, true},
        {"c: another shift", {{kFRAME_1, Frame(0, 10, PSM_C_16)}, {kTEX0_1, Tex0(0, 10, PSM_C_16)}},
         {256, 0, 384, 128}, {256, 0, 384, 128}, 512, 528, {16, 0, 24, 8}, false},
        // d: a P_8 texture on a 32-bit frame.
        {"d: small draw, first sprite 8 wide", {{kTEX0_1, Tex0(0, 10, PSM_P_8)}},
         {0, 0, 128, 48}, {0, 0, 128, 48}, 0, 0, {0, 0, 64, 64}, true},
        {"d: draw 65 wide", {{kTEX0_1, Tex0(0, 10, PSM_P_8)}},
         {0, 0, 128, 48}, {0, 0, 128, 48}, 0, 0, {0, 0, 65, 64}, false},
        {"d: small draw, first sprite 9 wide", {{kTEX0_1, Tex0(0, 10, PSM_P_8)}},
         {0, 0, 144, 48}, {0, 0, 128, 48}, 0, 0, {0, 0, 64, 64}, false},
        {"d: small draw, REGION_CLAMP", {{kTEX0_1, Tex0(0, 10, PSM_P_8)}, {kCLAMP_1, 2}},
         {0, 0, 144, 48}, {0, 0, 128, 48}, 0, 0, {0, 0, 64, 64}, true},
        {"d: tall draw on pages, TBW twice FBW", {{kTEX0_1, Tex0(0, 20, PSM_P_8)}},
         {0, 0, 128, 48}, {0, 0, 128, 48}, 0, 0, {0, 0, 64, 96}, true},
        {"d: tall draw on pages, TBW equal", {{kTEX0_1, Tex0(0, 10, PSM_P_8)}},
         {0, 0, 128, 48}, {0, 0, 128, 48}, 0, 0, {0, 0, 64, 96}, false},
        {"d: tall draw off pages", {{kTEX0_1, Tex0(0, 20, PSM_P_8)}},
         {0, 0, 128, 48}, {0, 0, 128, 48}, 0, 0, {0, 0, 64, 80}, false},
        {"32-bit texture on a 32-bit frame", {}, {0, 0, 128, 48}, {0, 0, 128, 48}, 0, 0, {0, 0, 64, 64}, false},
    };
    for (const ExemptCase& c : cases) {
        SCOPED_TRACE(c.name);
        Make(2);
        AD(c.setup);
        AD({{kPRIM, GS_SPRITE | kTexturedFst}});
        AD({{kUV, (c.uvs[0] & 0x3FFF) | (uint64_t{c.uvs[1]} << 16)}, {kXYZ2, Xyz(c.corners[0], c.corners[1], 0)},
            {kUV, (c.uvs[2] & 0x3FFF) | (uint64_t{c.uvs[3]} << 16)}, {kXYZ2, Xyz(c.corners[2], c.corners[3], 0)}});
        ASSERT_EQ(gs->indexQueue->count, 2u);
        // Replaces the rectangle traced from the queued sprite, four 32-bit values in 16 bytes. It
        // must come after the sprite is queued, or queuing would update it again.
        std::memcpy(gs->drawRect, c.drawRect.data(), 16);
        // The incoming vertex is set in place instead of being sent through a register, which
        // would kick it and could run the flush before the exemption is asked for.
        gs->currentVertex.X = static_cast<uint16_t>(c.currentX);
        gs->currentVertex.UV = c.currentU;
        EXPECT_EQ(gs->SpriteAutoFlushExempt(), c.exempt);
        gs.reset();
    }
}

TEST_F(AutoFlush, FirstSpriteIsNarrowOrRegionClamped)
{
    struct Case {
        uint16_t x0, y0, x1, y1;
        uint64_t clamp;
        bool result;
    };
    // The differences are cut to whole pixels before the comparison: 0x8F is 8 and passes, 0x90 is
    // 9 and does not. A small height is enough too, and the order of the corners is irrelevant.
    // Bits 0-1 of the clamp value are the horizontal mode and bits 2-3 the vertical one; a region
    // mode in either gives true.
    const Case cases[] = {
        {0x100, 0, 0x18F, 0x100, 0, true},   // dx 0x8F: 8 whole pixels
        {0x18F, 0, 0x100, 0x100, 0, true},   // either order
        {0x100, 0, 0x190, 0x100, 0, false},  // dx 0x90
        {0x100, 0, 0x190, 0x2F, 0, true},    // dy 0x2F: 2 whole pixels
        {0x100, 0, 0x190, 0x100, 2, true},   // WMS REGION_CLAMP
        {0x100, 0, 0x190, 0x100, 3 << 2, true},  // WMT REGION_REPEAT
        {0x100, 0, 0x190, 0x100, 1 | (1 << 2), false},  // CLAMP both ways
    };
    Make(2);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.x0 << " " << c.x1 << " " << c.y1 << " " << c.clamp);
        AD({{kCLAMP_1, c.clamp}});
        // The positions go straight into the first two slots with nothing queued. Each case
        // overwrites all four coordinates and the clamp register, so one recorder serves the whole
        // table.
        gs->vertexQueue->buffer[0].X = c.x0;
        gs->vertexQueue->buffer[0].Y = c.y0;
        gs->vertexQueue->buffer[1].X = c.x1;
        gs->vertexQueue->buffer[1].Y = c.y1;
        EXPECT_EQ(gs->FirstSpriteIsNarrowOrRegionClamped(), c.result);
    }
}

TEST(GSFloatToInt, OutOfRangeAndNotANumberGiveIntMin)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float f;
        int32_t trunc, round, floor, ceil;
    };
    // Rounding takes halves away from zero, so 2.5 gives 3 and -1.5 gives -2. Adding 0.5 to
    // 0.49999997 in single precision would reach 1.0 and give 1, which the fifth row rules out.
    // 2147483520 is the largest float below 2^31; from 2^31 on, the result is INT_MIN. -2^31
    // itself is in range and merely equals that value.
    const Case cases[] = {
        {1.9f, 1, 2, 1, 2},
        {-1.9f, -1, -2, -2, -1},
        {-1.5f, -1, -2, -2, -1},
        {2.5f, 2, 3, 2, 3},
        {0.49999997f, 0, 0, 0, 1},  // just below a half stays 0
        {2147483520.0f, 2147483520, 2147483520, 2147483520, 2147483520},
        {2147483648.0f, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN},
        {-2147483648.0f, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN},
        {-3.0e9f, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN},
        {inf, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN},
        {-inf, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN},
        {nan, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.f);
        EXPECT_EQ(GSTruncToInt32(c.f), c.trunc);
        EXPECT_EQ(GSRoundToInt32(c.f), c.round);
        EXPECT_EQ(GSFloorToInt32(c.f), c.floor);
        EXPECT_EQ(GSCeilToInt32(c.f), c.ceil);
    }
}
