// The selection against two plain references on the same GIF packets: the
// source a draw samples holds the texels a plain decode of GS memory gives
// (or those of the target it came from), and the draw rectangle handed to
// the render and depth targets covers exactly the pixels the runtime's CPU
// back end writes.
#include "GSRendererHWSelectionSupport.h"
#include "GSRendererSWSupport.h"
#include "graphics/PS2GsDevice.h"

#include <gtest/gtest.h>

#include <random>

using namespace gsstate;
using namespace swtest;

namespace {

// draws is the number of draws the selection must log. A draw skipped before selection is not
// logged, so it shows up as a shortfall.
struct Scene {
    const char* name;
    GifStream (*build)();
    int draws;
};

// The buffers are kept apart: frame 0 at width 4 spans pages 0 to 31 over 256 rows, the other
// frame starts at page 0x40, the Z buffer at page 0x80 (block 0x1000) and the uploaded texture at
// block 0x2000. The depth test passes always, and without depth the Z buffer is masked.
GifStream& Setup(GifStream& s, uint32_t fbp, uint32_t fbw, bool depth)
{
    return s.AD({{kFRAME_1, Frame(fbp, fbw, PSM_C_32)}, {kSCISSOR_1, Scissor(0, 255, 0, 255)}, {kXYOFFSET_1, 0},
                 {kTEST_1, TestReg(0, 0, 0, 0, 0, 1, 1)}, {kZBUF_1, Zbuf(0x80, PSM_Z_32, !depth)}, {kPRMODECONT, 1},
                 {kDTHE, 0}, {kCOLCLAMP, 1}, {kTEXA, 0}, {kTEX1_1, 0}, {kCLAMP_1, Clamp(1, 1, 0, 0)}});
}

void Sprite(GifStream& s, uint64_t prim, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, uint32_t u1, uint32_t v1,
            uint32_t z)
{
    // Each XYZ2 write kicks a vertex, so PRIM, colour and UV have to come before it. Positions and
    // texels are scaled by 16 for their four fraction bits.
    s.AD({{kPRIM, prim}, {kRGBAQ, Rgbaq(0x40, 0x80, 0xC0, 0x80)}, {kUV, Uv(0, 0)}, {kXYZ2, Xyz(x0 * 16, y0 * 16, z)},
          {kUV, Uv(u1 * 16, v1 * 16)}, {kXYZ2, Xyz(x1 * 16, y1 * 16, z)}});
}

GifStream Clear()
{
    GifStream s;
    Setup(s, 0, 4, true);
    Sprite(s, GS_SPRITE, 8, 4, 200, 100, 0, 0, 0x123456);
    return s;
}

// The sprite is as large as the 64 x 64 texture, so each pixel takes one texel.
GifStream TexturedSprite()
{
    GifStream s;
    UploadRandomImage(s, 0x2000, 1, 64, 64, 21);
    Setup(s, 0, 4, false);
    s.AD({{kTEX0_1, Tex0(0x2000, 1, PSM_C_32, 6, 6, 1, 1)}, {kTEXFLUSH, 0}});
    Sprite(s, GS_SPRITE | 0x110, 16, 16, 80, 80, 64, 64, 0);
    return s;
}

GifStream RenderThenSample()
{
    GifStream s;
    // A 64 x 64 texture drawn at block 0x800, then sampled into frame 0.
    Setup(s, 0x40, 1, false);
    // Frame page 0x40 is block 0x40 * 32 = 0x800, the TBP0 sampled below, so the second draw's
    // source has to come from this target.
    Sprite(s, GS_SPRITE, 0, 0, 64, 64, 0, 0, 0);
    Setup(s, 0, 4, false);
    s.AD({{kTEX0_1, Tex0(0x800, 1, PSM_C_32, 6, 6, 1, 1)}, {kTEXFLUSH, 0}});
    Sprite(s, GS_SPRITE | 0x110, 100, 20, 164, 84, 64, 64, 0);
    return s;
}

struct Bounds {
    GSRect colour, depth;
};

// The bounding box of the pixels the CPU back end writes in each buffer,
// from two runs over GS memory filled with 0x00 and 0xFF. There is one GS
// memory per process: m decodes the runs and gets its own contents back.
Bounds CpuWrittenBounds(GSLocalMemory& m, const GifStream& s, uint32_t fbp, uint32_t fbw, uint32_t zbp)
{
    const std::vector<uint8_t> kept(m.memoryBase, m.memoryBase + kGSMemorySize);
    std::vector<uint8_t> runs[2];
    for (int i = 0; i < 2; i++) {
        // An untouched pixel reads back as 0 in the first run and as all ones in the second. A
        // pixel written with the same value in both runs cannot match both fills.
        runs[i].assign(kGSMemorySize, i ? 0xFF : 0x00);
        uint64_t privileged[64] = {};
        PS2GsDevice cpu{true};
        cpu.attachMemory(runs[i].data(), runs[i].size(), privileged);
        cpu.processGifPacket(s.Data(), s.Units() * 16);
        cpu.backend()->flush();
    }
    // Starts inverted so that the first written pixel sets the box: (8, 4) gives {8, 4, 9, 5},
    // right and bottom exclusive. With nothing written it stays inverted.
    Bounds b{{2048, 2048, 0, 0}, {2048, 2048, 0, 0}};
    const auto scan = [&](uint32_t psm, uint32_t bp, GSRect& box) {
        const GSPixelFormatDesc& f = GSLocalMemory::Format(psm);
        static uint32_t values[2][256][256];
        for (int i = 0; i < 2; i++) {
            // ReadPixel works on m, so each run's memory is copied in before it is decoded.
            std::memcpy(m.memoryBase, runs[i].data(), kGSMemorySize);
            for (int y = 0; y < 256; y++)
                for (int x = 0; x < 256; x++)
                    values[i][y][x] = f.ReadPixel(m, x, y, bp, fbw);
        }
        // Past the buffer's width, x runs into the next page, which holds lower rows: at fbw 1, x
        // = 64 in row 0 is the same memory as x = 0 in row 32.
        const int width = std::min(256, static_cast<int>(fbw) * 64);
        for (int y = 0; y < 256; y++)
            for (int x = 0; x < width; x++)
                if (values[0][y][x] != 0x00000000u || values[1][y][x] != 0xFFFFFFFFu) {
                    box = {std::min(box.x0, x), std::min(box.y0, y), std::max(box.x1, x + 1), std::max(box.y1, y + 1)};
                }
    };
    scan(PSM_C_32, fbp * 32, b.colour);
    // Page numbers become block numbers here too, and the Z buffer shares the frame's width.
    scan(PSM_Z_32, zbp * 32, b.depth);
    std::memcpy(m.memoryBase, kept.data(), kGSMemorySize);
    return b;
}

// Each selected draw's source against a plain decode, gathered while the
// source is live.
struct SourceCheck {
    int checked = 0, mismatches = 0, fromTargets = 0;
};
// Global because onSelected is a plain function pointer, which can carry no state of its own; the
// test resets it for each scene.
SourceCheck g_sourceCheck;

void CheckSource(SelectingRenderer& r, const SelectedDraw& d)
{
    if (!d.source || !d.source->texture)
        return;
    auto* t = static_cast<RecordingTexture*>(d.source->texture);
    const TEX0Register tex0(d.tex0);
    const GSRect area{d.range.rect[0], d.range.rect[1], d.range.rect[2], d.range.rect[3]};
    if (d.source->fromTarget && d.source->target) {
        // A source out of a target reads the target's own pixels.
        auto* from = static_cast<RecordingTexture*>(d.source->target->texture);
        g_sourceCheck.fromTargets++;
        for (int32_t y = area.y0; y < area.y1; y++)
            for (int32_t x = area.x0; x < area.x1; x++) {
                g_sourceCheck.checked++;
                g_sourceCheck.mismatches += t->Pixel32(x, y) != from->Pixel32(x, y);
            }
        return;
    }
    std::vector<uint32_t> plain(static_cast<size_t>(area.Width()) * area.Height());
    r.mem.ReadTexture(GSAddressHelper::Make(static_cast<uint32_t>(tex0.TBP0), static_cast<uint32_t>(tex0.TBW),
                                            static_cast<uint32_t>(tex0.PSM)),
                      area, reinterpret_cast<uint8_t*>(plain.data()), area.Width() * 4, TEXARegister(d.source->TEXA));
    // plain holds just the sampled area, row after row, so the area's corner is subtracted: in an
    // area 64 wide, the texel 3 right and 2 down is entry 131.
    for (int32_t y = area.y0; y < area.y1; y++)
        for (int32_t x = area.x0; x < area.x1; x++) {
            g_sourceCheck.checked++;
            g_sourceCheck.mismatches +=
                t->Pixel32(x, y) != plain[static_cast<size_t>(y - area.y0) * area.Width() + (x - area.x0)];
        }
}

class SelectionDifferential : public testing::TestWithParam<Scene> {};

TEST_P(SelectionDifferential, SourcesAndRectanglesMatchThePlainReferences)
{
    const Scene& scene = GetParam();
    ConfigGuard guard;
    GSSetCurrentDevice(std::make_unique<RecordingDevice>());
    {
        auto r = std::make_unique<SelectingRenderer>();
        std::memset(r->mem.memoryBase, 0, kGSMemorySize);
        g_sourceCheck = {};
        r->onSelected = CheckSource;
        const GifStream s = scene.build();
        r->TransferGIFPath3(s.Data(), s.Units());
        r->FlushForReason(GSFlushIdle);
        ASSERT_EQ(static_cast<int>(r->log.size()), scene.draws);
        EXPECT_EQ(g_sourceCheck.mismatches, 0) << "of " << g_sourceCheck.checked;

        for (const SelectedDraw& d : r->log) {
            ASSERT_EQ(d.outcome, GSRendererHW::DrawOutcome::Continue);
            ASSERT_NE(d.rt, nullptr);
            const uint32_t fbp = d.rt->BaseBlock() / 32, fbw = static_cast<uint32_t>(d.rt->TEX0.TBW);
            // The whole stream is run again for each draw. That works because no scene draws twice
            // into one frame, so the box found at fbp belongs to this draw.
            const Bounds b = CpuWrittenBounds(r->mem, s, fbp, fbw, 0x80);
            EXPECT_EQ(d.drawRect, b.colour) << scene.name << " fbp " << fbp;
            EXPECT_LE(d.rtValid.x0, b.colour.x0);
            EXPECT_LE(d.rtValid.y0, b.colour.y0);
            EXPECT_GE(d.rtValid.x1, b.colour.x1);
            EXPECT_GE(d.rtValid.y1, b.colour.y1);
            if (d.ds) {
                EXPECT_EQ(d.ds->BaseBlock(), 0x80u * 32);
                EXPECT_EQ(d.drawRect, b.depth);
                EXPECT_TRUE(d.ds->ValidRectSet());
            }
        }
        const std::string name = scene.name;
        // Zero mismatches means little if nothing was compared, so the textured scenes must have
        // looked at some texels.
        if (name != "clear") {
            EXPECT_GT(g_sourceCheck.checked, 0);
        }
        EXPECT_EQ(g_sourceCheck.fromTargets, name == "render_then_sample" ? 1 : 0);
    }
    // The renderer is destroyed at the end of the block above, before its device is dropped.
    GSSetCurrentDevice(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Scenes, SelectionDifferential,
                         testing::Values(Scene{"clear", Clear, 1}, Scene{"textured_sprite", TexturedSprite, 1},
                                         Scene{"render_then_sample", RenderThenSample, 2}),
                         [](const testing::TestParamInfo<Scene>& i) { return std::string(i.param.name); });

}  // namespace
