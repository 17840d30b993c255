// Sprites the hardware renderer draws on the CPU straight into GS memory,
// against the runtime's CPU back end drawing the same GIF packets on its own
// 4 MiB: flat and textured, frame masks, colour clamp on and off and every
// blend selector with a FIX above 128.
#include "GSRendererHWTestSupport.h"
#include "GSRendererSWSupport.h"
#include "graphics/PS2GsDevice.h"

#include <gtest/gtest.h>

#include <random>

using namespace gsstate;
using namespace swtest;

namespace {

// Draws every flushed draw it can on the CPU and counts those it cannot.
class CpuSpriteRenderer final : public GSRendererHW {
public:
    // Nothing here falls back to the base class's draw, so a refused draw leaves no pixels and
    // shows only in the count. The draw's context is captured before the draw is judged, an order
    // the qualification test below keeps too.
    void DrawPrimitives() override
    {
        CaptureDrawContext();
        if (CanDrawSpriteOnCpu()) {
            DrawSpriteIntoLocalMemory();
            drawn++;
        } else {
            refused++;
        }
    }
    int drawn = 0, refused = 0;
};

struct SpriteScene {
    const char* name;
    bool textured;
    // Clear selects wrapping, and also relaxes the memory comparison for bytes the back end
    // saturated.
    bool colclamp;
    // Set bits keep the frame's old bits.
    uint32_t fbmsk;
};

constexpr int kSprite = 16;
constexpr int kBlendCount = 81;  // A, B, C, D each of three selectors

// Builds one packet stream that both renderers consume, so it carries its own frame and texture
// uploads as well as every register the sprites depend on. Each sprite gets its own 16 x 16 cell,
// so no blend reads another's result.
GifStream BuildScene(const SpriteScene& c)
{
    GifStream s;
    UploadRandomImage(s, 0, 4, 256, 256, 11);  // a random frame to blend with
    UploadRandomImage(s, 0x2000, 1, kSprite, kSprite, 12);
    // Depth is masked and its test passes, which leaves the colour frame as the only memory the
    // sprites change.
    s.AD({{kFRAME_1, Frame(0, 4, PSM_C_32, c.fbmsk)}, {kSCISSOR_1, Scissor(0, 255, 0, 255)}, {kXYOFFSET_1, 0},
          {kTEST_1, TestReg(0, 0, 0, 0, 0, 1, 1)}, {kZBUF_1, Zbuf(0x40, PSM_Z_32, true)}, {kPRMODECONT, 1},
          {kDTHE, 0}, {kCOLCLAMP, c.colclamp ? 1u : 0u}, {kTEXA, 0},
          {kTEX0_1, Tex0(0x2000, 1, PSM_C_32, 4, 4, 1, 0)}, {kTEX1_1, 0}, {kCLAMP_1, Clamp(1, 1, 0, 0)},
          {kTEXFLUSH, 0}});
    const uint64_t prim = GS_SPRITE | (1u << 6) | (c.textured ? 0x110u : 0u);
    for (int i = 0; i < kBlendCount; i++) {
        // The base-3 digits of i are the four selectors: i = 5 gives A = 2, B = 1, C = 0, D = 0,
        // and i = 80 gives 2 for all four.
        const uint64_t a = i % 3, b = (i / 3) % 3, cc = (i / 9) % 3, d = (i / 27) % 3;
        // FIX runs from 0x90 (144) to 0xE0 (224), above 128 throughout and still within its eight
        // bits.
        const uint64_t alpha = a | b << 2 | cc << 4 | d << 6 | static_cast<uint64_t>(0x90 + i) << 32;
        // Sixteen cells fill the 256-pixel width, so the 81 sprites take six rows and end at y =
        // 96, inside the scissor.
        const uint32_t x = static_cast<uint32_t>((i % 16) * kSprite), y = static_cast<uint32_t>((i / 16) * kSprite);
        s.AD({{kALPHA_1, alpha}, {kPRIM, prim}, {kRGBAQ, Rgbaq(40 + 2 * i, 250 - i, 3 * i, 0x70 + i)},
              {kUV, Uv(0, 0)}, {kXYZ2, Xyz(x * 16, y * 16, 0)}, {kUV, Uv(kSprite * 16, kSprite * 16)},
              {kXYZ2, Xyz((x + kSprite) * 16, (y + kSprite) * 16, 0)}});
    }
    return s;
}

class GSRendererHWCpuSprite : public testing::TestWithParam<SpriteScene> {};

TEST_P(GSRendererHWCpuSprite, SameMemoryAsTheCpuBackEnd)
{
    auto owned = std::make_unique<RecordingDevice>();
    GSSetCurrentDevice(std::move(owned));
    auto r = std::make_unique<CpuSpriteRenderer>();
    std::vector<uint8_t> vram(kGSMemorySize);
    uint64_t privileged[64] = {};
    PS2GsDevice cpu{true};
    cpu.attachMemory(vram.data(), vram.size(), privileged);
    // The back end's vector starts zeroed, so this memory must too, or bytes that neither side
    // draws would count as differences.
    std::memset(r->mem.memoryBase, 0, kGSMemorySize);

    const GifStream s = BuildScene(GetParam());
    r->TransferGIFPath3(s.Data(), s.Units());
    // No register write follows the last sprite to push it out, so it needs this flush to be
    // counted and compared.
    r->FlushForReason(GSFlushIdle);
    cpu.processGifPacket(s.Data(), s.Units() * 16);
    cpu.backend()->flush();

    EXPECT_EQ(r->drawn, kBlendCount);
    EXPECT_EQ(r->refused, 0);
    // The back end always saturates; with COLCLAMP clear the GS keeps the
    // low 8 bits, so there only the colour bytes it saturated may differ.
    const bool wraps = !GetParam().colclamp;
    size_t differing = 0, unexplained = 0, first = kGSMemorySize;
    for (size_t i = 0; i < kGSMemorySize; i++) {
        if (r->mem.memoryBase[i] == vram[i])
            continue;
        differing++;
        // The bits of this byte that FBMSK lets through. With 0x0F0F0F0F each byte gives 0xF0, so
        // a channel clamped to 255 shows 0xF0 in those bits and one clamped to 0 shows 0, whatever
        // the kept low bits hold.
        const uint8_t written = static_cast<uint8_t>(~(GetParam().fbmsk >> (8 * (i % 4))));
        const uint8_t saturated = vram[i] & written;
        // Alpha (byte 3) has to match in every scene, and a colour byte strictly between the two
        // clamped values did not saturate, so wrapping cannot account for its difference.
        if (!wraps || i % 4 == 3 || (saturated != 0 && saturated != written)) {
            unexplained++;
            first = std::min(first, i);
        }
    }
    EXPECT_EQ(unexplained, 0u) << "first at byte " << first;
    // Without this check, a renderer that saturated even with COLCLAMP clear would match the back
    // end and pass.
    if (wraps) {
        EXPECT_GT(differing, 0u);
    }
    // The renderer is destroyed while its device is still current; left to the end of the scope,
    // it would outlive that.
    r.reset();
    GSSetCurrentDevice(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Scenes, GSRendererHWCpuSprite,
                         testing::Values(SpriteScene{"flat", false, true, 0},
                                         SpriteScene{"flat_wrapping", false, false, 0},
                                         SpriteScene{"textured", true, true, 0},
                                         SpriteScene{"textured_wrapping", true, false, 0},
                                         SpriteScene{"masked", true, true, 0xFF00F00F},
                                         SpriteScene{"masked_wrapping", false, false, 0x0F0F0F0F}),
                         [](const testing::TestParamInfo<SpriteScene>& i) { return std::string(i.param.name); });

// Cd + Cs through (Cs - 0) x 128 + Cd: 200 + 100 wraps to 44 or saturates.
TEST(GSRendererHWCpuSpriteUnit, ColourClampOrLowBits)
{
    for (bool colclamp : {true, false}) {
        GSSetCurrentDevice(std::make_unique<RecordingDevice>());
        auto r = std::make_unique<CpuSpriteRenderer>();
        const GSPixelFormatDesc& f = GSLocalMemory::Format(PSM_C_32);
        for (int y = 0; y < 8; y++)
            for (int x = 0; x < 8; x++)
                f.WritePixel(r->mem, x, y, 0x11C8C8C8u, 0, 4);
        GifStream g;
        // Only red overflows. Green is 200 + 10 = 210 (0xD2) and blue 200 + 0 = 200 (0xC8) under
        // both settings, so the two expected pixels differ in the low byte alone.
        g.AD({{kFRAME_1, Frame(0, 4, PSM_C_32, 0xFF000000)}, {kSCISSOR_1, Scissor(0, 255, 0, 255)},
              {kXYOFFSET_1, 0}, {kTEST_1, TestReg(0, 0, 0, 0, 0, 1, 1)}, {kZBUF_1, Zbuf(0x40, PSM_Z_32, true)},
              {kCOLCLAMP, colclamp ? 1u : 0u}, {kALPHA_1, 0 | 2u << 2 | 2u << 4 | 1u << 6 | uint64_t{0x80} << 32},
              {kPRIM, GS_SPRITE | (1u << 6)}, {kRGBAQ, Rgbaq(100, 10, 0, 0x40)}, {kXYZ2, Xyz(0, 0, 0)},
              {kXYZ2, Xyz(8 * 16, 8 * 16, 0)}});
        r->TransferGIFPath3(g.Data(), g.Units());
        r->FlushForReason(GSFlushIdle);
        EXPECT_EQ(r->drawn, 1);
        // FBMSK keeps the frame's alpha byte.
        EXPECT_EQ(f.ReadPixel(r->mem, 3, 5, 0, 4), colclamp ? 0x11C8D2FFu : 0x11C8D22Cu);
        r.reset();
        GSSetCurrentDevice(nullptr);
    }
}

TEST(GSRendererHWCpuSpriteUnit, QualifiesOnlySmallEvenOneToOneSprites)
{
    struct Case {
        int32_t x0, y0, x1, y1;
        bool ok;
    };
    // The second case spreads 64 texels over 66 pixels; the third keeps 64 to 64 but starts at an
    // odd x.
    for (const Case& c : {Case{0, 0, 64, 64, true}, Case{0, 0, 66, 64, false}, Case{1, 0, 65, 64, false}}) {
        HWRendererRig rig;
        GSRendererHW& r = *rig.renderer;
        rig.QueueSprites({{c.x0, c.y0, c.x1, c.y1, 0, 0, 64, 64}}, 0x110);
        r.context->TEX0 = Tex0(0x2000, 1, PSM_C_32, 6, 6);
        r.context->FRAME = Frame(0, 4, PSM_C_32);
        r.context->TEST = TestReg(0, 0, 0, 0, 0, 1, 1);
        r.context->ZBUF = Zbuf(0x40, PSM_Z_32, true);
        // The sprite is queued directly instead of arriving in a GIF packet, so the test fills in
        // the draw rectangle and registers itself, all before the capture.
        r.drawRect[0] = c.x0;
        r.drawRect[1] = c.y0;
        r.drawRect[2] = c.x1;
        r.drawRect[3] = c.y1;
        r.CaptureDrawContext();
        EXPECT_EQ(r.CanDrawSpriteOnCpu(), c.ok) << c.x0 << " " << c.x1;
    }
}

}  // namespace
