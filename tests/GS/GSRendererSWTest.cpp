// The software renderer's draw path: vertex conversion, the draw box, the
// scanline parameter table, page use and waits, and the display output.
#include "GSRendererSWSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

using namespace gsstate;
using namespace swtest;

namespace {

// Drives the software renderer with hand-built GIF streams and checks what comes out at three
// points: the draw record as it is queued, the pixels left in GS memory, and the texture handed to
// the display. Register state stays in the renderer between streams, so later streams in a test
// carry just what changes. The fixture's Send flushes after each stream, and the observer appends
// to `queued` until a test clears it, so indices count from the last clear. Renderers here start
// with no workers unless a test asks for them, so results can be read straight after Send.
GSDrawVertex Vertex(uint16_t x, uint16_t y, uint32_t z = 0)
{
    GSDrawVertex v{};
    v.X = x, v.Y = y, v.Z = z, v.Q = 1.0f;
    v.RGBA[0] = v.RGBA[1] = v.RGBA[2] = v.RGBA[3] = 0x80;
    return v;
}

// ---- Converters ----

struct ConverterCase {
    const char* name;
    // Class and flags together choose the converter. The class is 3 in the sprite rows, and
    // `divide` asks for S and T already divided by Q.
    uint32_t primClass;
    bool tme, fst, divide;
    GSDrawVertex a, b;
    uint64_t tex0, zbuf;
    // Gets both converted vertices because the sprite rows with a Q divide must check the first
    // one against the second one's Q.
    std::function<void(const GSVertexSW& a, const GSVertexSW& b)> check;
};

TEST(GSVertexConverters, Table)
{
    // No renderer is started in this test, so it must prepare the converters itself before it asks
    // for one.
    InitSoftwareVertexConverters();
    // Coordinates are in sixteenths of a pixel and the context below subtracts an offset of
    // 0x1000, so the extra 16 leaves exactly 1.0 in x and 0.0 in y.
    GSDrawVertex st = Vertex(0x1000 + 16, 0x1000);
    st.S = 0.5f, st.T = 0.25f;
    GSDrawVertex uv = Vertex(0x1000, 0x1000);
    // UV also counts sixteenths: U 16 is one texel and V 32 is two.
    uv.UV = 16 | (32u << 16);
    GSDrawVertex q0 = Vertex(0x1000, 0x1000, 0x12345678), q1 = q0;
    // The two vertices differ in Q alone, 4 and 2, so the result shows which of them was used as
    // the divisor.
    q0.S = 1.0f, q0.Q = 4.0f, q1.S = 1.0f, q1.Q = 2.0f;
    // TW and TH are exponents: 3 and 3 give a texture of 8 x 8 texels.
    const uint64_t tex0 = uint64_t{3} << 26 | uint64_t{3} << 30;
    const ConverterCase cases[] = {
        {"p.x 1.0, z a double", 2, false, false, false, st, st, tex0, 0,
         [](const GSVertexSW& a, const GSVertexSW&) {
             EXPECT_EQ(a.p.f[0], 1.0f);
             EXPECT_EQ(a.p.f[1], 0.0f);
             // Colours are converted with 7 fraction bits: 0x80 becomes 128 x 128 = 16384.
             EXPECT_EQ(a.c.f[0], 128.0f * 128);
         }},
        {"ST 0.5 on 8 texels", 2, true, false, false, st, st, tex0, 0,
         [](const GSVertexSW& a, const GSVertexSW&) {
             // Texture coordinates come out in texels scaled by 65536: S 0.5 x 8 texels x 65536 =
             // 262144, and T 0.25 gives half of that. Q is passed on in the third lane.
             EXPECT_EQ(a.t.f[0], 262144.0f);
             EXPECT_EQ(a.t.f[1], 131072.0f);
             EXPECT_EQ(a.t.f[2], 1.0f);
         }},
        {"UV one texel", 2, true, true, false, uv, uv, tex0, 0,
         [](const GSVertexSW& a, const GSVertexSW&) {
             EXPECT_EQ(a.t.f[0], 65536.0f);
             EXPECT_EQ(a.t.f[1], 131072.0f);
         }},
        {"sprite divide by the second Q", 3, true, false, true, q0, q1, tex0, uint64_t{0x30} << 24,
         [](const GSVertexSW& a, const GSVertexSW& b) {
             // Both vertices are divided by 2, the Q of the second: 1.0 x 8 x 65536 / 2 = 262144.
             // Had the first used its own Q of 4, it would be 131072. A sprite has one Q for its
             // whole area, which is why the division can be done here and not per pixel.
             EXPECT_EQ(a.t.f[0], 8.0f * 65536 / 2);
             EXPECT_EQ(b.t.f[0], 8.0f * 65536 / 2);
         }},
        {"sprite Z_32", 3, false, false, false, q0, q1, 0, uint64_t{0x30} << 24,
         [](const GSVertexSW& a, const GSVertexSW&) { EXPECT_EQ(a.t.u[3], 0x12345678u); }},
        {"sprite Z_24", 3, false, false, false, q0, q1, 0, uint64_t{0x31} << 24,
         [](const GSVertexSW& a, const GSVertexSW&) { EXPECT_EQ(a.t.u[3], 0x00FFFFFFu); }},
        {"sprite Z_16", 3, false, false, false, q0, q1, 0, uint64_t{0x32} << 24,
         [](const GSVertexSW& a, const GSVertexSW&) { EXPECT_EQ(a.t.u[3], 0x0000FFFFu); }},
    };
    // The ZBUF format matters to the sprite rows: their Z travels as an integer in the fourth
    // texture lane and is clamped to the format's largest value, not masked. 0x12345678 becomes
    // 0x00FFFFFF for Z_24, where a mask would have left 0x00345678.
    for (const ConverterCase& c : cases) {
        SCOPED_TRACE(c.name);
        GSDrawContext ctx{};
        ctx.XYOFFSET = 0x1000 | (uint64_t{0x1000} << 32);
        ctx.TEX0 = c.tex0;
        ctx.ZBUF = c.zbuf;
        const GSDrawVertex src[2] = {c.a, c.b};
        GSVertexSW dst[2];
        SoftwareVertexConverter(c.primClass, c.tme, c.fst, c.divide)(ctx, dst, src, 2);
        c.check(dst[0], dst[1]);
    }
}

// ---- The draw path ----

class SoftwareDrawTest : public SoftwareRendererTest {
protected:
    // The defaults give a C_32 frame at page 0, 10 x 64 = 640 pixels wide, with depth writes
    // masked. The offset is 0, so a vertex at pixel x is simply x * 16. The default depth base,
    // page 0x100, is also block 0x2000, where several tests put their texture; the mask keeps
    // draws from overwriting it.
    GifStream TargetsStream(uint64_t frame = Frame(0, 10, PSM_C_32), uint64_t zbuf = Zbuf(0x100, PSM_Z_32, true),
                            uint64_t test = 0)
    {
        GifStream s;
        s.AD({{kFRAME_1, frame}, {kSCISSOR_1, Scissor(0, 639, 0, 447)}, {kXYOFFSET_1, 0}, {kTEST_1, test},
              {kZBUF_1, zbuf}});
        return s;
    }
    // An untextured sprite from (x0, y0) to (x1, y1) in pixels.
    static void Sprite(GifStream& s, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, uint64_t rgba,
                       uint64_t prim = GS_SPRITE, uint32_t z = 0)
    {
        // One colour write serves both vertices, since RGBAQ holds until it is written again. The
        // right and bottom edges are exclusive, so a sprite from 8 to 24 covers pixels 8 to 23.
        s.AD({{kPRIM, prim}, {kRGBAQ, rgba}, {kXYZ2, Xyz(x0 * 16, y0 * 16, z)}, {kXYZ2, Xyz(x1 * 16, y1 * 16, z)}});
    }
};

TEST_F(SoftwareDrawTest, DrawBoxes)
{
    GifStream s = TargetsStream();
    // A point at (10.5, 20.2): the box is (11, 20)-(12, 21).
    s.AD({{kPRIM, GS_POINTLIST}, {kRGBAQ, Rgbaq(255, 0, 0, 128)}, {kXYZ2, Xyz(168, 323, 0)}});
    Send(s);
    ASSERT_EQ(queued.size(), 1u);
    // 168 / 16 = 10.5 rounds up to 11 and 323 / 16 = 20.1875 rounds down to 20. The box's far
    // corner is exclusive, so a single point spans 1 x 1.
    EXPECT_EQ(std::vector<int32_t>(queued[0].bbox, queued[0].bbox + 4), (std::vector<int32_t>{11, 20, 12, 21}));

    // The same line with and without AA1: one pixel wider on every side.
    for (uint64_t aa1 : {uint64_t{0}, uint64_t{0x80}}) {
        GifStream l;
        // The line runs from (10, 10) to (40, 20). Each variant is sent on its own so that it
        // makes its own record: index 1 without AA1, index 2 with it.
        l.AD({{kPRIM, GS_LINELIST | aa1}, {kRGBAQ, Rgbaq(0, 255, 0, 128)}, {kXYZ2, Xyz(160, 160, 0)},
              {kXYZ2, Xyz(640, 320, 0)}});
        Send(l);
    }
    ASSERT_EQ(queued.size(), 3u);
    // The first two box entries are the near corner and move outwards by subtracting; the last two
    // are the far corner and move by adding.
    for (int i = 0; i < 2; i++)
        EXPECT_EQ(queued[2].bbox[i], queued[1].bbox[i] - 1);
    for (int i = 2; i < 4; i++)
        EXPECT_EQ(queued[2].bbox[i], queued[1].bbox[i] + 1);
}

TEST_F(SoftwareDrawTest, SpriteFillsTheFrameInGsMemory)
{
    GifStream s = TargetsStream();
    Sprite(s, 8, 4, 24, 12, Rgbaq(0x11, 0x22, 0x33, 0x44));
    Send(s);
    const GSPixelFormatDesc& f = GSLocalMemory::Format(PSM_C_32);
    // Red is the lowest byte of a C_32 pixel, so 0x11, 0x22, 0x33, 0x44 reads back as 0x44332211.
    // The four reads take the first and last covered pixels and their neighbours just outside the
    // left and right edges.
    EXPECT_EQ(f.ReadPixel(r->mem, 8, 4, 0, 10), 0x44332211u);
    EXPECT_EQ(f.ReadPixel(r->mem, 23, 11, 0, 10), 0x44332211u);
    EXPECT_EQ(f.ReadPixel(r->mem, 24, 11, 0, 10), 0u);
    EXPECT_EQ(f.ReadPixel(r->mem, 7, 4, 0, 10), 0u);
    // A finished draw must have given back its page use; a counter left above 0 would make later
    // draws or transfers wait for work that is already done.
    EXPECT_TRUE(AllPagesFree(*r));
}

// ---- Statistics ----

// The renderer made with LY1_TRACE set to `trace`; the "GS stats" text caught.
class SoftwareStatsTest : public SoftwareDrawTest {
protected:
    // A static inside a function, so the output lambda can append to it without capturing anything
    // and it outlives the renderer, which prints its text while closing.
    static std::string& Caught()
    {
        static std::string text;
        return text;
    }
    // Replaces the renderer that SetUp started. LY1_TRACE is put back right after StartRenderer,
    // so this relies on the variable being read while the renderer is made; a later lookup would
    // see the old value.
    void Restart(const char* trace, int threads)
    {
        GSstop();
        queued.clear();
        const char* old = std::getenv("LY1_TRACE");
        // Copied before setenv, which may overwrite or free the string getenv returned. Afterwards
        // `old` serves just as a flag telling whether the variable existed, so that an unset one
        // is unset again and not left empty.
        const std::string saved = old ? old : "";
        ::setenv("LY1_TRACE", trace, 1);
        StartRenderer(threads);
        if (old)
            ::setenv("LY1_TRACE", saved.c_str(), 1);
        else
            ::unsetenv("LY1_TRACE");
        // Cleared after the previous renderer has stopped, so that nothing it printed while
        // closing counts towards this test.
        Caught().clear();
        SetScanlineStatsOutput([](const char* text) { Caught() += text; });
    }
    // The output is reset after the base teardown, so anything printed during that teardown still
    // goes to Caught.
    void TearDown() override
    {
        SoftwareDrawTest::TearDown();
        SetScanlineStatsOutput(nullptr);
    }
    // Looks behind the observing wrapper for the rasterizer that draws on the calling thread. The
    // result is null when the inner rasterizer is of another kind, and it belongs to the renderer,
    // so it must not be used after GSstop.
    isa_native::GSDrawScanline* Drawer()
    {
        auto* single = dynamic_cast<isa_native::GSSingleRasterizer*>(
            static_cast<ObservingRasterizer&>(*r->m_rc).inner.get());
        return single ? &single->m_scanline : nullptr;
    }
    // Two draws (3 sprites, 208 pixels) in one frame, one (32 x 2) in the next.
    void DrawTwoFrames()
    {
        // The first stream covers 16 x 8 + 8 x 8 = 192 pixels with two sprites and the second 4 x
        // 4 = 16, which makes 208. The V-sync then closes the frame, and the last sprite adds 32 x
        // 2 = 64 for a total of 272. None of the sprites overlap, so overdraw stays at 0.
        GifStream s = TargetsStream();
        Sprite(s, 0, 0, 16, 8, Rgbaq(1, 2, 3, 4));
        Sprite(s, 32, 0, 40, 8, Rgbaq(1, 2, 3, 4));
        Send(s);
        GifStream t;
        Sprite(t, 64, 0, 68, 4, Rgbaq(1, 2, 3, 4));
        Send(t);
        r->OnVSync(0, true, false);
        GifStream u;
        Sprite(u, 0, 16, 32, 18, Rgbaq(1, 2, 3, 4));
        Send(u);
    }
};

TEST_F(SoftwareStatsTest, GsstatsCountsFramesPrimsAndPixelsAndPrintsAtClose)
{
    Restart("ui,gsstats", 0);
    ASSERT_NE(Drawer(), nullptr);
    // Shows that the word is found inside a comma-separated list and not just when it stands
    // alone.
    EXPECT_TRUE(Drawer()->countStats);
    DrawTwoFrames();
    ASSERT_EQ(queued.size(), 3u);
    // Statistics are kept per scanline key. The draws share one, which is why a single row is
    // expected further down.
    EXPECT_EQ(queued[0].key.key, queued[2].key.key);
    // Nothing may be printed while frames are being drawn; the table appears when GSstop closes
    // the renderer.
    EXPECT_TRUE(Caught().empty());
    GSstop();

    // The header's three lines, then one row: 2 frames, 4 prims, 272 pixels.
    std::vector<std::string> lines;
    // Splits at each newline. Text after the last newline would be dropped, so the line count also
    // relies on the final row ending in one.
    for (size_t at = 0, end; (end = Caught().find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(Caught().substr(at, end - at));
    ASSERT_EQ(lines.size(), 4u) << Caught();
    EXPECT_EQ(lines[0], "GS stats");
    EXPECT_EQ(lines[1], "       key       | frames | prims |       runtime       |          pixels");
    EXPECT_EQ(lines[2], "                 |        |  #/f  |   pct   ms/f  ns/px |    #/f   #/prim overdraw");
    unsigned long long key = 0, frames = 0, primsPerFrame = 0, pixelsPerFrame = 0, pixelsPerPrim = 0;
    double pct = 0, msPerFrame = 0, nsPerPixel = 0, overdraw = -1;
    // The key is printed in hexadecimal and each %% matches a literal percent sign. The result
    // must be 9, one for each value, or the row's layout has changed and the checks below would
    // read leftover initial values.
    ASSERT_EQ(std::sscanf(lines[3].c_str(), "%llx | %llu | %llu | %lf%% %lf %lf | %llu %llu %lf%%", &key, &frames,
                          &primsPerFrame, &pct, &msPerFrame, &nsPerPixel, &pixelsPerFrame, &pixelsPerPrim, &overdraw),
              9)
        << lines[3];
    EXPECT_EQ(key, queued[0].key.key);
    EXPECT_EQ(frames, 2u);
    // The averages follow from 4 prims and 272 pixels over 2 frames: 4 / 2 = 2 prims and 272 / 2 =
    // 136 pixels per frame, and 272 / 4 = 68 pixels per prim. The share of run time is 100 percent
    // because this is the only row.
    EXPECT_EQ(primsPerFrame, 2u);
    EXPECT_EQ(pixelsPerFrame, 136u);
    EXPECT_EQ(pixelsPerPrim, 68u);
    EXPECT_DOUBLE_EQ(pct, 100.0);
    EXPECT_GT(nsPerPixel, 0.0);
    EXPECT_DOUBLE_EQ(overdraw, 0.0);
}

TEST_F(SoftwareStatsTest, WithoutTheWordNothingIsCountedOrPrinted)
{
    // "stats" is the tail of "gsstats" but a different word, so it must not switch counting on.
    Restart("ui,stats", 0);
    ASSERT_NE(Drawer(), nullptr);
    EXPECT_FALSE(Drawer()->countStats);
    DrawTwoFrames();
    // The map still gets an entry for each key when counting is off. Without this check an empty
    // map would let the loop below pass without testing anything.
    ASSERT_FALSE(Drawer()->drawMap.entries.empty());
    for (const auto& [key, e] : Drawer()->drawMap.entries)
        EXPECT_EQ(e->frames + e->prims + e->ticks + e->pixels + e->pixelsTotal, 0u) << std::hex << key;
    GSstop();
    EXPECT_TRUE(Caught().empty()) << Caught();
}

// A draw without vertices after a drawn one hands its routine no pixels: it
// must not count the last draw's again.
TEST_F(SoftwareStatsTest, ADrawWithoutVerticesCountsNoPixels)
{
    Restart("gsstats", 0);
    DrawTwoFrames();
    ASSERT_EQ(queued.size(), 3u);
    auto* single =
        dynamic_cast<isa_native::GSSingleRasterizer*>(static_cast<ObservingRasterizer&>(*r->m_rc).inner.get());
    ASSERT_NE(single, nullptr);
    // A reference to the live entry, while the next line copies its counters, so the comparison
    // after the empty draw sees what that draw changed. All three draws share the key, hence 272
    // pixels.
    const auto& entry = *Drawer()->drawMap.entries.at(queued[2].key.key);
    const uint64_t pixels = entry.pixels, prims = entry.prims;
    ASSERT_EQ(pixels, 272u);
    isa_native::GSRasterizerData empty;
    // The empty record takes the key of the last real draw so that it lands on the same entry;
    // with another key, a wrong count would go unnoticed.
    empty.scanlineParams.key = queued[2].key;
    // Handed straight to the rasterizer, past the observer, so `queued` keeps its three records.
    single->DrawNow(empty);
    EXPECT_EQ(single->m_rasterizer.m_drawPixels, 0u);
    EXPECT_EQ(entry.pixels, pixels);
    EXPECT_EQ(entry.prims, prims);
}

// The workers do not count and the list prints nothing, asked or not; asked,
// the renderer says so once when it is made.
TEST_F(SoftwareStatsTest, TheWorkerListStaysSilent)
{
    for (const char* trace : {"gsstats", "ui"}) {
        SCOPED_TRACE(trace);
        // The capture surrounds just the restart, because the notice is written while the renderer
        // is being made.
        testing::internal::CaptureStderr();
        Restart(trace, 2);
        const std::string said = testing::internal::GetCapturedStderr();
        // Compares two truth values: the notice must appear for "gsstats" and must be absent for
        // "ui".
        EXPECT_EQ(said.find("gsstats counts only with LY1_SW_THREADS=0") != std::string::npos,
                  std::string(trace) == "gsstats")
            << said;
        DrawTwoFrames();
        GSstop();
        EXPECT_EQ(queued.size(), 3u);
        EXPECT_TRUE(Caught().empty()) << Caught();
    }
}

// A texture drawn, overwritten by a host-to-local transfer and drawn again:
// the second draw shows the new texels (its cached copy was invalidated).
TEST_F(SoftwareDrawTest, UploadOverACachedTextureIsSeen)
{
    // Writes 8 x 8 texels of one value at block 0x2000, which is page 0x100. The frame of 640 x
    // 448 uses 10 x 14 = 140 pages from page 0, so uploads and drawn pixels stay apart.
    const auto upload = [](GifStream& s, uint32_t texel) {
        s.AD({{kBITBLTBUF, Bitbltbuf(0, 0, 0, 0x2000, 1, PSM_C_32)}, {kTRXPOS, 0}, {kTRXREG, Trxreg(8, 8)},
              {kTRXDIR, 0}});
        std::vector<uint8_t> texels(8 * 8 * 4);
        for (size_t i = 0; i < texels.size(); i += 4)
            std::memcpy(&texels[i], &texel, 4);
        s.Image(texels);
    };
    // Draws the 8 x 8 texture one to one with its top left at pixel x. UV 128 is 8 texels in
    // sixteenths, and TFX 1 (DECAL) puts the texel in the frame unchanged, so the uploaded value
    // can be compared directly.
    const auto draw = [](GifStream& s, uint32_t x) {
        s.AD({{kTEX0_1, Tex0(0x2000, 1, PSM_C_32, 3, 3, 1, 1)}, {kTEXFLUSH, 0}, {kPRIM, GS_SPRITE | 0x10 | 0x100},
              {kRGBAQ, Rgbaq(128, 128, 128, 128)}, {kUV, Uv(0, 0)}, {kXYZ2, Xyz(x * 16, 0, 0)}, {kUV, Uv(128, 128)},
              {kXYZ2, Xyz((x + 8) * 16, 128, 0)}});
    };
    GifStream s = TargetsStream();
    upload(s, 0x11111111);
    draw(s, 0);
    upload(s, 0x22222222);
    draw(s, 16);
    // Both uploads and both draws go in one stream with no flush from the test in between, so the
    // renderer itself must keep the second upload from reaching the first draw.
    Send(s);
    const GSPixelFormatDesc& f = GSLocalMemory::Format(PSM_C_32);
    EXPECT_EQ(f.ReadPixel(r->mem, 3, 3, 0, 10), 0x11111111u);
    EXPECT_EQ(f.ReadPixel(r->mem, 19, 3, 0, 10), 0x22222222u);
}

// Perspective coordinates past 16 repeats are rewritten only with the
// large-ST setting, as the hardware renderer does; without it the limit is
// the 32766 texels of the texture's size.
TEST_F(SoftwareDrawTest, LargeStSettingRewritesCoordinatesPastSixteen)
{
    const GSConfig saved = ActiveGSConfig;
    for (const bool setting : {false, true}) {
        SCOPED_TRACE(setting ? "large-ST on" : "large-ST off");
        // Changed while the renderer is running, so the setting has to be looked up for each draw
        // and not once at creation.
        ActiveGSConfig.LargeSTRewrite = setting;
        queued.clear();
        GifStream s = TargetsStream(Frame(0, 10, PSM_C_32), Zbuf(0x100, PSM_Z_32, true));
        // S runs from 20 to 21 on a texture 8 texels wide that repeats in both directions. Whole
        // repeats can be taken off such coordinates without changing the texels that are sampled.
        s.AD({{kTEX0_1, Tex0(0x2000, 1, PSM_C_32, 3, 3)}, {kCLAMP_1, Clamp(0, 0, 0, 0)}, {kTEX1_1, 0},
              {kPRIM, GS_TRIANGLELIST | 0x10}, {kRGBAQ, Rgbaq(128, 128, 128, 128, 1.0f)}, {kST, St(20.0f, 0.0f)},
              {kXYZ2, Xyz(0, 0, 0)}, {kST, St(21.0f, 0.0f)}, {kXYZ2, Xyz(320, 0, 0)}, {kST, St(20.0f, 1.0f)},
              {kXYZ2, Xyz(0, 320, 0)}});
        Send(s);
        ASSERT_EQ(queued.size(), 1u);
        float largest = 0;
        for (const GSVertexSW& v : queued[0].vertices)
            largest = std::max(largest, v.t.f[0]);
        // Unchanged, the largest S is 21 x 8 = 168 texels, far below the limit of 32766.
        // Rewritten, it may be at most 16 x 8 = 128 texels. Both are scaled by 65536.
        if (setting)
            EXPECT_LE(largest, 16.0f * 8 * 65536);
        else
            EXPECT_EQ(largest, 21.0f * 8 * 65536);
    }
    ActiveGSConfig = saved;
}

// A palette draw dumped with its textures writes its palette copy: one row
// of 256 entries named by CBP and CPSM.
TEST_F(SoftwareDrawTest, DumpedPaletteDrawWritesItsPalette)
{
    const GSConfig saved = ActiveGSConfig;
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "lyr_sw_palette_dump_test";
    // Leftovers of an earlier run that stopped early would upset the count of exactly one dump
    // below.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    ActiveGSConfig.SwDumpDirectory = ActiveGSConfig.HwDumpDirectory = dir.string();
    ActiveGSConfig.DumpDrawStart = 0;
    ActiveGSConfig.DumpDrawCount = -1;
    ActiveGSConfig.DumpDrawStep = 1;
    ActiveGSConfig.DumpFrameStart = 0;
    ActiveGSConfig.setOption(GSOptionDumpDraws, true);
    ActiveGSConfig.setOption(GSOptionDumpSoftwareTextures, true);

    constexpr uint32_t kCbp = 0x3000;
    GifStream s = TargetsStream();
    // The palette: entry i = 0x80 << 24 | i x 0x010203, a 16 x 16 C_32 upload.
    s.AD({{kBITBLTBUF, Bitbltbuf(0, 0, 0, kCbp, 1, PSM_C_32)}, {kTRXPOS, 0}, {kTRXREG, Trxreg(16, 16)}, {kTRXDIR, 0}});
    std::vector<uint8_t> palette(256 * 4);
    for (uint32_t i = 0; i < 256; i++) {
        // The mask keeps the product out of the alpha byte: entry 255 gives 255 x 0x010203 =
        // 0x010100FD, whose top byte would turn alpha 0x80 into 0x81.
        const uint32_t entry = 0x80000000u | (i * 0x010203u & 0xFFFFFF);
        std::memcpy(&palette[i * 4], &entry, 4);
    }
    s.Image(palette);
    // An 8 x 8 texture of 8-bit indices. CBP goes in at bit 37, and the 1 at bit 61 is CLD, which
    // makes this TEX0 write load the palette. CPSM stays 0, which is C_32.
    const uint64_t tex0 = Tex0(0x2000, 1, PSM_P_8, 3, 3) | uint64_t{kCbp} << 37 | uint64_t{1} << 61;
    s.AD({{kTEX0_1, tex0}, {kTEXFLUSH, 0}, {kPRIM, GS_SPRITE | 0x10 | 0x100}, {kRGBAQ, Rgbaq(128, 128, 128, 128)},
          {kUV, Uv(0, 0)}, {kXYZ2, Xyz(0, 0, 0)}, {kUV, Uv(128, 128)}, {kXYZ2, Xyz(128, 128, 0)}});
    Send(s);
    // The draw and its dump are finished once Send returns, so the configuration can be restored
    // before the checks, where a failed assertion would leave the test early.
    ActiveGSConfig = saved;

    std::vector<std::filesystem::path> dumps;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.path().filename().string().find("_itexp_03000_C_32.bmp") != std::string::npos)
            dumps.push_back(entry.path());
    ASSERT_EQ(dumps.size(), 1u);
    std::ifstream in(dumps[0], std::ios::binary);
    const std::vector<uint8_t> bmp((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A BMP header of 14 + 40 = 54 bytes and then 256 x 1 pixels of 4 bytes. Asserted first
    // because the reads below index into the file without further checks.
    ASSERT_EQ(bmp.size(), 54u + 1024u);
    uint32_t width, height;
    // In a BMP file the width is stored at byte 18 and the height at byte 22.
    std::memcpy(&width, &bmp[18], 4);
    std::memcpy(&height, &bmp[22], 4);
    EXPECT_EQ(width, 256u);
    EXPECT_EQ(height, 1u);
    // BGRA pixels: entry 5 is R 0F, G 0A, B 05, A 80.
    EXPECT_EQ(bmp[54 + 5 * 4 + 0], 0x05);
    EXPECT_EQ(bmp[54 + 5 * 4 + 1], 0x0A);
    EXPECT_EQ(bmp[54 + 5 * 4 + 2], 0x0F);
    EXPECT_EQ(bmp[54 + 5 * 4 + 3], 0x80);
    std::filesystem::remove_all(dir);
}

// One row of the parameter table: registers, a primitive and what the record
// must carry (or nothing queued).
struct ParamCase {
    const char* name;
    // Pairs of register address and value. They are sent after the common defaults and before the
    // primitive, so a row needs to name just what differs, plus its own frame and depth buffer,
    // which have no default.
    std::vector<std::pair<uint8_t, uint64_t>> registers;
    std::vector<std::pair<uint8_t, uint64_t>> primitive;
    std::function<void(const QueuedDraw&)> check;  // null: declined
};

TEST_F(SoftwareDrawTest, ScanlineParameterTable)
{
    const uint64_t c32 = Frame(0, 10, PSM_C_32), noDepth = Zbuf(0x100, PSM_Z_32, true);
    const uint64_t depth = Zbuf(0x100, PSM_Z_32, false);
    // A Gouraud triangle whose alpha spans 0 to 255, so no alpha test resolves.
    const std::vector<std::pair<uint8_t, uint64_t>> spanTriangle = {
        {kPRIM, GS_TRIANGLELIST | 8}, {kRGBAQ, Rgbaq(10, 20, 30, 0)},    {kXYZ2, Xyz(0, 0, 5)},
        {kRGBAQ, Rgbaq(10, 20, 30, 255)}, {kXYZ2, Xyz(640, 0, 5)},      {kRGBAQ, Rgbaq(10, 20, 30, 255)},
        {kXYZ2, Xyz(0, 640, 5)}};
    // The start column is a parameter for the sake of the two notest rows: a sprite from 4 to 8
    // expects the flag and one from 5 to 8 does not. The sprite is 64 / 16 = 4 pixels high.
    const auto sprite = [](uint32_t x0, uint32_t x1, uint64_t prim = GS_SPRITE, uint32_t z = 0) {
        return std::vector<std::pair<uint8_t, uint64_t>>{
            {kPRIM, prim}, {kRGBAQ, Rgbaq(128, 128, 128, 128)}, {kXYZ2, Xyz(x0 * 16, 0, z)}, {kXYZ2, Xyz(x1 * 16, 64, z)}};
    };
    // A sprite of 16 x 16 pixels. With UV it spans 16 x 16 texels whatever the texture's size;
    // with ST it spans the whole texture once.
    const auto textured = [](uint64_t prim, uint64_t rgba, bool st) {
        std::vector<std::pair<uint8_t, uint64_t>> v = {{kPRIM, prim}, {kRGBAQ, rgba}};
        v.push_back(st ? std::pair<uint8_t, uint64_t>{kST, St(0.0f, 0.0f)} : std::pair<uint8_t, uint64_t>{kUV, Uv(0, 0)});
        v.push_back({kXYZ2, Xyz(0, 0, 0)});
        v.push_back(st ? std::pair<uint8_t, uint64_t>{kST, St(1.0f, 1.0f)} : std::pair<uint8_t, uint64_t>{kUV, Uv(256, 256)});
        v.push_back({kXYZ2, Xyz(256, 256, 0)});
        return v;
    };
    const uint64_t tex64 = Tex0(0x2000, 1, PSM_C_32, 6, 6);
    const uint64_t tex16 = Tex0(0x2000, 1, PSM_C_32, 4, 4);
    const ParamCase cases[] = {
        {"ZTST NEVER declined", {{kFRAME_1, c32}, {kZBUF_1, depth}, {kTEST_1, TestReg(0, 0, 0, 0, 0, 1, 0)}},
         sprite(0, 16), nullptr},
        {"DATE on C_24 declined", {{kFRAME_1, Frame(0, 10, PSM_C_24)}, {kZBUF_1, noDepth}, {kTEST_1, TestReg(0, 0, 0, 0, 1, 0, 0)}},
         sprite(0, 16), nullptr},
        {"DATE on C_32: date and rfb", {{kFRAME_1, c32}, {kZBUF_1, noDepth}, {kTEST_1, TestReg(0, 0, 0, 0, 1, 0, 0)}},
         sprite(0, 16),
         [](const QueuedDraw& q) {
             // The destination alpha test reads the frame's alpha, so reading the frame must be
             // switched on even though nothing is blended. C_24 stores no alpha, and the row above
             // expects no draw there.
             EXPECT_EQ(q.key.date, 1u);
             EXPECT_EQ(q.key.rfb, 1u);
             EXPECT_EQ(q.key.ftest, 1u);
         }},
        {"GREATER 0x80 is GEQUAL 0x81", {{kFRAME_1, c32}, {kZBUF_1, depth}, {kTEST_1, TestReg(1, 6, 0x80, 0, 0, 1, 1)}},
         spanTriangle,
         [](const QueuedDraw& q) {
             // Alpha is an integer, so "greater than 0x80" and "at least 0x81" accept the same
             // values. ATST 6 thus becomes 5 with the reference raised by one.
             EXPECT_EQ(q.key.atst, 5u);
             EXPECT_EQ(q.params.aref[0], 0x81u);
         }},
        {"LESS 0x80 is LEQUAL 0x7F", {{kFRAME_1, c32}, {kZBUF_1, depth}, {kTEST_1, TestReg(1, 2, 0x80, 0, 0, 1, 1)}},
         spanTriangle,
         [](const QueuedDraw& q) {
             // The mirrored case: "less than 0x80" is "at most 0x7F", so ATST 2 becomes 3 with the
             // reference lowered by one.
             EXPECT_EQ(q.key.atst, 3u);
             EXPECT_EQ(q.params.aref[3], 0x7Fu);
         }},
        {"RGB_ONLY on C_16 is FB_ONLY",
         {{kFRAME_1, Frame(0, 10, PSM_C_16)}, {kZBUF_1, depth}, {kTEST_1, TestReg(1, 6, 0x80, 3, 0, 1, 1)}},
         spanTriangle, [](const QueuedDraw& q) { EXPECT_EQ(q.key.afail, 1u); }},
        {"MODULATE on white vertices is DECAL", {{kFRAME_1, c32}, {kZBUF_1, noDepth}, {kTEX0_1, tex64}},
         textured(GS_SPRITE | 0x10 | 0x100, Rgbaq(128, 128, 128, 128), false),
         [](const QueuedDraw& q) {
             // MODULATE multiplies by the vertex colour with 128 standing for 1.0, so 128 in every
             // channel leaves the texel as it is and TFX 0 can become 1.
             EXPECT_EQ(q.key.tfx, 1u);
             EXPECT_NE(q.texture, nullptr);
         }},
        {"bilinear ST sprite: fst and half a texel", {{kFRAME_1, c32}, {kZBUF_1, noDepth}, {kTEX0_1, tex64},
                                                     {kTEX1_1, uint64_t{1} << 5 | uint64_t{1} << 6}},
         textured(GS_SPRITE | 0x10, Rgbaq(100, 128, 128, 128), true),
         [](const QueuedDraw& q) {
             // A sprite has a single Q, so its ST can be divided beforehand and then treated like
             // UV. Bilinear filtering moves the coordinates back by half a texel, 32768: S 0
             // becomes -32768 and T 1.0 becomes 64 x 65536 - 32768.
             EXPECT_EQ(q.key.fst, 1u);
             EXPECT_EQ(q.key.ltf, 1u);
             EXPECT_EQ(q.vertices[0].t.f[0], -32768.0f);
             EXPECT_EQ(q.vertices[1].t.f[1], 64.0f * 65536 - 32768);
         }},
        {"REGION_REPEAT MINU 0x3F", {{kFRAME_1, c32}, {kZBUF_1, noDepth}, {kTEX0_1, tex64}, {kCLAMP_1, Clamp(3, 1, 0x3F, 5)}},
         textured(GS_SPRITE | 0x10 | 0x100, Rgbaq(1, 2, 3, 4), false),
         [](const QueuedDraw& q) {
             // In REGION_REPEAT, MINU is a mask and MAXU is OR-ed in: u becomes (u & 63) | 5. The
             // full mask word marks U as repeating, while V, set to CLAMP, has 0 there.
             EXPECT_EQ(q.params.texMin[0], 63u);
             EXPECT_EQ(q.params.texMax[0], 5u);
             EXPECT_EQ(q.params.texMask[0], 0xFFFFFFFFu);
             EXPECT_EQ(q.params.texMask[2], 0u);
         }},
        {"REGION_REPEAT MAXU 0x3FF kept inside 16 texels",
         {{kFRAME_1, c32}, {kZBUF_1, noDepth}, {kTEX0_1, tex16}, {kCLAMP_1, Clamp(3, 3, 0x3FF, 0x3FF, 0x3FF, 0x3FF)}},
         textured(GS_SPRITE | 0x10 | 0x100, Rgbaq(1, 2, 3, 4), false),
         [](const QueuedDraw& q) {
             ASSERT_NE(q.texture, nullptr);
             // The OR-ed value 0x3FF alone would address texel 1023 of a 16-texel texture, past
             // the end of the cached copy, so the stored value must be below the copy's width and
             // height. The copy of it in texMinMax has to agree.
             EXPECT_LT(q.params.texMax[0], q.texture->Width());
             EXPECT_LT(q.params.texMax[4], q.texture->Height());
             EXPECT_EQ(q.params.texMinMax[2], q.params.texMax[0]);
         }},
        {"REGION_REPEAT MAXU past an unfitted mip-mapped texture stays inside it",
         {{kFRAME_1, c32}, {kZBUF_1, noDepth}, {kTEX0_1, Tex0(0x2000, 1, PSM_C_32, 3, 3)},
          {kCLAMP_1, Clamp(3, 3, 0x3FF, 0x3FF, 0x3FF, 0x3FF)}, {kTEX1_1, uint64_t{1} | uint64_t{1} << 2 | uint64_t{2} << 6 | uint64_t{0x10} << 32},
          {kMIPTBP1_1, 0x2400 | uint64_t{1} << 14}},
         textured(GS_SPRITE | 0x10 | 0x100, Rgbaq(1, 2, 3, 4), false),
         [](const QueuedDraw& q) {
             ASSERT_NE(q.texture, nullptr);
             EXPECT_NE(q.key.mmin, 0u);
             EXPECT_LT(q.params.texMax[0], q.texture->Width());
             EXPECT_LT(q.params.texMax[4], q.texture->Height());
         }},
        {"trilinear mip-mapping: three levels, one pitch, no Q divide",
         {{kFRAME_1, c32}, {kZBUF_1, noDepth}, {kTEX0_1, Tex0(0x2000, 2, PSM_C_32, 7, 7)},
          {kTEX1_1, uint64_t{2} << 2 | uint64_t{5} << 6 | uint64_t{1} << 19 | uint64_t{0xFF0} << 32},
          {kMIPTBP1_1, 0x2400 | uint64_t{1} << 14 | uint64_t{0x2500} << 20 | uint64_t{1} << 34}},
         {{kPRIM, GS_TRIANGLELIST | 0x10}, {kRGBAQ, Rgbaq(128, 128, 128, 128, 0.5f)}, {kST, St(0.0f, 0.0f)},
          {kXYZ2, Xyz(0, 0, 0)}, {kST, St(2.0f, 0.0f)}, {kXYZ2, Xyz(640, 0, 0)}, {kST, St(0.0f, 2.0f)},
          {kXYZ2, Xyz(0, 640, 0)}},
         [](const QueuedDraw& q) {
             // MXL 2 means levels 0, 1 and 2. LCM is 0, so the level is computed from Q for each
             // pixel, which is why Q must reach the scanline undivided here.
             EXPECT_EQ(q.levels, 3);
             EXPECT_EQ(q.key.mmin, 2u);
             EXPECT_EQ(q.key.lcm, 0u);
             EXPECT_EQ(q.key.fst, 0u);
             // One step below 2.0 in 16.16, so that blending with the next level cannot go past
             // the last one. K is a signed value with 4 fraction bits: 0xFF0 is -16, or -1.0, and
             // -16 x 4096 = -65536 is the same in 16.16. L 1 becomes a factor of 2, stored negated
             // as -131072.
             EXPECT_EQ(q.params.mxl[0], static_cast<float>((2 << 16) - 1));
             EXPECT_EQ(q.params.k[0], -16.0f * 4096);  // K -1.0
             EXPECT_EQ(q.params.l[0], -131072.0f);
             // Q 0.5 on every vertex, yet not divided: S x 128 texels x 65536, Q kept.
             EXPECT_EQ(q.vertices[1].t.f[0], 2.0f * 128 * 65536);
             EXPECT_EQ(q.vertices[1].t.f[2], 0.5f);
         }},
        {"C_16 FBMSK 0x00F8F8F8", {{kFRAME_1, Frame(0, 10, PSM_C_16, 0x00F8F8F8)}, {kZBUF_1, noDepth}},
         sprite(0, 16), [](const QueuedDraw& q) { EXPECT_EQ(q.params.fm[0], 0xFFFF7FFFu); }},
        {"Z_24 largest Z 0x01000000 clamps",
         {{kFRAME_1, c32}, {kZBUF_1, Zbuf(0x100, PSM_Z_24, false)}, {kTEST_1, TestReg(0, 0, 0, 0, 0, 1, 1)}},
         sprite(0, 16, GS_SPRITE, 0x01000000), [](const QueuedDraw& q) {
             // The Z is one above the 24-bit maximum 0x00FFFFFF, so it must be clamped. The
             // overflow flag belongs to values from 2^31 up, as in the next row, and stays off.
             EXPECT_EQ(q.key.zclamp, 1u);
             EXPECT_EQ(q.key.zoverflow, 0u);
             EXPECT_EQ(q.key.zwrite, 1u);
         }},
        {"Z of 2^31 overflows", {{kFRAME_1, c32}, {kZBUF_1, depth}, {kTEST_1, TestReg(0, 0, 0, 0, 0, 1, 1)}},
         sprite(0, 16, GS_SPRITE, 0x80000000u), [](const QueuedDraw& q) { EXPECT_EQ(q.key.zoverflow, 1u); }},
        {"notest from pixel 4", {{kFRAME_1, c32}, {kZBUF_1, noDepth}}, sprite(4, 8),
         [](const QueuedDraw& q) { EXPECT_EQ(q.key.notest, 1u); }},
        {"no notest from pixel 5", {{kFRAME_1, c32}, {kZBUF_1, noDepth}}, sprite(5, 8),
         [](const QueuedDraw& q) { EXPECT_EQ(q.key.notest, 0u); }},
    };
    for (const ParamCase& c : cases) {
        SCOPED_TRACE(c.name);
        queued.clear();
        GifStream s;
        // Sent first in every round, since registers outlive the row that set them: a TEST or
        // CLAMP value from one row would otherwise leak into the next. The row's own writes follow
        // and win.
        s.AD({{kSCISSOR_1, Scissor(0, 639, 0, 447)}, {kXYOFFSET_1, 0}, {kTEST_1, 0}, {kCLAMP_1, Clamp(1, 1, 0, 0)},
              {kTEX1_1, 0}, {kMIPTBP1_1, 0}});
        s.AD(c.registers);
        s.AD(c.primitive);
        Send(s);
        if (!c.check) {
            EXPECT_TRUE(queued.empty());
            continue;
        }
        ASSERT_EQ(queued.size(), 1u);
        c.check(queued[0]);
    }
    // Covers the declined rows too: a draw that is never queued must not leave its pages counted.
    EXPECT_TRUE(AllPagesFree(*r));
}

// ---- Pages ----

TEST_F(SoftwareDrawTest, PageUseAndWaits)
{
    // Queued draws are now kept until something waits, so their page counts stay up and each wait
    // can be counted. The reference stays valid as long as the renderer keeps this rasterizer.
    HeldRasterizer& held = HoldDraws();
    // The same frame and rectangle twice: no wait.
    GifStream s = TargetsStream();
    Sprite(s, 0, 0, 64, 32, Rgbaq(1, 2, 3, 4));
    Send(s);
    GifStream again;
    Sprite(again, 0, 0, 64, 32, Rgbaq(5, 6, 7, 8));
    Send(again);
    ASSERT_EQ(queued.size(), 2u);
    EXPECT_EQ(queued[1].syncLevel, 0);
    EXPECT_EQ(held.waits, 0);
    // A sprite of 64 x 32 fills exactly one C_32 page, page 0, and both queued draws count on it.
    EXPECT_EQ(r->FrameDepthPageUse(0), 2u);

    // Sampling the queued frame: sync level 1, uploaded after the wait.
    GifStream sample;
    sample.AD({{kFRAME_1, Frame(0x40, 10, PSM_C_32)}, {kTEX0_1, Tex0(0, 10, PSM_C_32, 6, 5)},
               {kPRIM, GS_SPRITE | 0x10 | 0x100}, {kRGBAQ, Rgbaq(128, 128, 128, 128)}, {kUV, Uv(0, 0)},
               {kXYZ2, Xyz(0, 0, 0)}, {kUV, Uv(64 * 16, 32 * 16)}, {kXYZ2, Xyz(64 * 16, 32 * 16, 0)}});
    Send(sample);
    ASSERT_EQ(queued.size(), 3u);
    EXPECT_EQ(queued[2].syncLevel, 1);
    EXPECT_EQ(held.waits, 1);
    // The copy saw the two sprites' result.
    EXPECT_EQ(reinterpret_cast<const uint32_t*>(queued[2].params.tex[0])[0], 0x08070605u);

    // Depth on pages a queued draw writes as frame: sync level 2.
    GifStream depth;
    // Page 0x40 is the frame of the sampling draw, which was queued after the last wait and is
    // still held. Using the same page as depth cannot overlap with that draw.
    depth.AD({{kFRAME_1, Frame(0x80, 10, PSM_C_32)}, {kZBUF_1, Zbuf(0x40, PSM_Z_32, false)},
              {kTEST_1, TestReg(0, 0, 0, 0, 0, 1, 1)}});
    Sprite(depth, 0, 0, 16, 16, Rgbaq(9, 9, 9, 9));
    Send(depth);
    ASSERT_EQ(queued.size(), 4u);
    EXPECT_EQ(queued[3].syncLevel, 2);
    EXPECT_EQ(held.waits, 2);

    // A texture draw leaves page 0x100 read as texture only.
    GifStream tex;
    // Depth also points at page 0x100 here, but it is masked and the test is off, so the page
    // counts as texture alone. The held depth draw uses other pages, hence no further wait.
    tex.AD({{kFRAME_1, Frame(0xC0, 10, PSM_C_32)}, {kZBUF_1, Zbuf(0x100, PSM_Z_32, true)}, {kTEST_1, 0},
            {kTEX0_1, Tex0(0x100 * 32, 1, PSM_C_32, 5, 5)}, {kPRIM, GS_SPRITE | 0x10 | 0x100},
            {kRGBAQ, Rgbaq(128, 128, 128, 128)}, {kUV, Uv(0, 0)}, {kXYZ2, Xyz(0, 0, 0)}, {kUV, Uv(512, 512)},
            {kXYZ2, Xyz(512, 512, 0)}});
    Send(tex);
    ASSERT_EQ(queued.size(), 5u);
    EXPECT_EQ(held.waits, 2);
    EXPECT_EQ(r->TexturePageUse(0x100), 1u);
    GSTextureCacheSW::Texture* t = queued[4].texture;
    ASSERT_NE(t, nullptr);
    EXPECT_NE(t->m_valid[0x100], 0u);

    // A readback of texture-only pages: no wait.
    BITBLTBUFRegister read;
    read.SBP = 0x100 * 32, read.SBW = 1, read.SPSM = PSM_C_32;
    // Reading memory that queued draws merely read as well cannot change their result, so their
    // order does not matter.
    r->OnLocalMemoryRead(read, GSRect{0, 0, 32, 32}, false);
    EXPECT_EQ(held.waits, 2);
    // A transfer onto pages no queued draw uses: no wait, but invalidated.
    BITBLTBUFRegister write;
    // Page 0x100 + 0x20 = 0x120, which none of the draws in this test touch.
    write.DBP = 0x100 * 32 + 0x20 * 32, write.DBW = 1, write.DPSM = PSM_C_32;
    r->OnLocalMemoryWrite(write, GSRect{0, 0, 64, 32});
    EXPECT_EQ(held.waits, 2);
    BITBLTBUFRegister onTexture;
    onTexture.DBP = 0x100 * 32, onTexture.DBW = 1, onTexture.DPSM = PSM_C_32;
    // That one is read by a queued draw: it waits first.
    r->OnLocalMemoryWrite(onTexture, GSRect{0, 0, 8, 8});
    EXPECT_EQ(held.waits, 3);
    // The transfer covers just 8 x 8 pixels, yet the whole page's entry drops to 0. The texture
    // object itself stays in the cache and is marked incomplete, so `t` can still be read.
    EXPECT_EQ(t->m_valid[0x100], 0u);
    EXPECT_FALSE(t->m_complete);

    // Drained: every counter back at 0.
    r->SyncWorkers();
    EXPECT_TRUE(AllPagesFree(*r));
}

// ---- Renderer objects ----

class SoftwareDisplayTest : public SoftwareDrawTest {
protected:
    // Circuit 1 shows a w x h picture of FBW fbw from (dbx, dby).
    void Display(uint32_t fbp, uint32_t fbw, uint32_t psm, uint32_t dbx, uint32_t dby, uint32_t w, uint32_t h)
    {
        // PMODE 1 switches on the first circuit alone, and SMODE2 0 is a non-interlaced picture.
        registers.PMODE = 1;
        registers.SMODE2 = 0;
        registers.DISPFB1 = fbp | (uint64_t{fbw} << 9) | (uint64_t{psm} << 15) | (uint64_t{dbx} << 32) |
                            (uint64_t{dby} << 43);
        // MAGH 3 means each pixel lasts 4 clocks, and DW and DH are stored less one: 640 pixels
        // give DW 640 x 4 - 1 = 2559.
        registers.DISPLAY1 = (uint64_t{3} << 23) | (uint64_t{w * 4 - 1} << 32) | (uint64_t{h - 1} << 44);
    }
    // Circuit 0 read back as the V-sync left the display state.
    RecordingTexture* Output()
    {
        // The display state is taken from the registers at the V-sync, so this must come after
        // Display and before the output is asked for. The result is null when there is nothing to
        // show.
        GSframeUpdate(0, true);
        float scale = 0;
        int offset = 0;
        return static_cast<RecordingTexture*>(r->RenderDisplayOutput(0, scale, offset));
    }
    void Fill(uint32_t fbw, uint32_t psm, int w, int h, uint32_t (*colour)(int x, int y))
    {
        const GSPixelFormatDesc& f = GSLocalMemory::Format(psm);
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++)
                f.WritePixel(r->mem, x, y, colour(x, y), 0, fbw);
    }
};

TEST_F(SoftwareDisplayTest, EmptyDisplaysGiveNoTexture)
{
    Display(0, 0, PSM_C_32, 0, 0, 640, 448);
    EXPECT_EQ(Output(), nullptr);
    // DW below MAGH: no pixel wide.
    registers.DISPLAY1 = (uint64_t{3} << 23) | (uint64_t{2} << 32) | (uint64_t{447} << 44);
    // The buffer width is valid again, so the narrow DISPLAY is the only reason left for an empty
    // picture: DW 2 is 3 clocks, less than the 4 that one pixel takes.
    registers.DISPFB1 = 10 << 9;
    EXPECT_EQ(Output(), nullptr);
    registers.EXTBUF = 0x1000;
    float scale = 0;
    EXPECT_EQ(r->RenderFeedbackOutput(scale), nullptr);
}

TEST_F(SoftwareDisplayTest, ReadsTheFrameWithC24AlphaAndWraps)
{
    std::memset(r->mem.memoryBase, 0, kGSMemorySize);
    // The column needs 10 bits and the row starts at bit 12, so the two never mix, and the largest
    // value still fits in the 24 bits that C_24 stores.
    Fill(10, PSM_C_24, 640, 448, [](int x, int y) { return static_cast<uint32_t>(x | y << 12); });
    Display(0, 10, PSM_C_24, 0, 0, 640, 448);
    RecordingTexture* t = Output();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->width, 640);
    // C_24 has no alpha in memory; the output carries 0x80 in its place.
    EXPECT_EQ(t->Pixel32(5, 7), 0x80000000u | 5u | 7u << 12);
    EXPECT_EQ(t->Pixel32(639, 447), 0x80000000u | 639u | 447u << 12);

    // A 2048-wide buffer shown from x 2040: the right part comes from column 0.
    const GSPixelFormatDesc& f = GSLocalMemory::Format(PSM_C_32);
    for (int y = 0; y < 8; y++) {
        f.WritePixel(r->mem, 2047, y, 0xAAAAAAAA, 0, 32);
        f.WritePixel(r->mem, 0, y, 0xBBBBBBBB, 0, 32);
    }
    Display(0, 32, PSM_C_32, 2040, 0, 64, 8);
    t = Output();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->width, 2048);
    // Read twice in one V-sync (display and feedback): the same origin.
    float scale = 0;
    ASSERT_EQ(r->RenderFeedbackOutput(scale), t);
    // The texture is as wide as the buffer, so the picture's own corner has to be looked up. From
    // x 2040, picture pixel 7 is column 2047 and pixel 8 wraps round to column 0.
    const int x = r->display.circuit[0].framebufferRect[0];
    EXPECT_EQ(t->Pixel32(x + 7, 0), 0xAAAAAAAAu);
    EXPECT_EQ(t->Pixel32(x + 8, 0), 0xBBBBBBBBu);
    EXPECT_LE(r->StagingBytes(), size_t{2048} * 4 * 2048);

    // Shown from (2040, 2044): four pieces, the last from (0, 0).
    for (int y = 2040; y < 2048; y++)
        f.WritePixel(r->mem, 2047, y, 0xCCCCCCCC, 0, 32);
    f.WritePixel(r->mem, 0, 0, 0xDDDDDDDD, 0, 32);
    Display(0, 32, PSM_C_32, 2040, 2044, 64, 8);
    t = Output();
    ASSERT_NE(t, nullptr);
    const int32_t* fb = r->display.circuit[0].framebufferRect;
    ASSERT_GE(t->height, fb[3]);
    // From y 2044, picture row 3 is row 2047 and row 4 wraps round to row 0. The pixels checked
    // are therefore the last one before both wraps, (2047, 2047), and the first one after them,
    // (0, 0).
    EXPECT_EQ(t->Pixel32(fb[0] + 7, fb[1] + 3), 0xCCCCCCCCu);
    EXPECT_EQ(t->Pixel32(fb[0] + 8, fb[1] + 4), 0xDDDDDDDDu);
}

TEST_F(SoftwareDisplayTest, WidestOutputFitsTheStagingBuffer)
{
    Display(0, 63, PSM_C_16, 0, 0, 2048, 2048);
    RecordingTexture* t = Output();
    ASSERT_NE(t, nullptr);
    // The output takes the buffer's full width, 63 x 64 = 4032, not the 2048 asked for. Staging
    // needs 4 bytes per pixel although the frame has 16-bit pixels.
    EXPECT_EQ(t->width, 4032);
    EXPECT_GE(r->StagingBytes(), size_t{4032} * 4 * static_cast<size_t>(t->height));
}

TEST_F(SoftwareDisplayTest, NullRendererLeavesGsMemoryAlone)
{
    // This ends the renderer that `r` points to, so the test works through its own pointer from
    // here on and clears `r` at the end.
    GSstop();
    ASSERT_TRUE(Start(11));
    GSRenderer* null = GSGetCurrentRenderer();
    std::memset(null->mem.memoryBase, 0x5A, kGSMemorySize);
    GifStream s = TargetsStream();
    Sprite(s, 0, 0, 64, 64, Rgbaq(1, 2, 3, 4));
    null->TransferGIFPath3(s.Data(), s.Units());
    null->FlushForReason(GSFlushIdle);
    GSframeUpdate(0, true);
    // The stride is not a multiple of the page size, so the samples fall at shifting offsets
    // within the pages and about a thousand of them cover the 4 MiB.
    for (uint32_t i = 0; i < kGSMemorySize; i += 4099)
        ASSERT_EQ(null->mem.memoryBase[i], 0x5A);
    r = nullptr;
}

} // namespace
