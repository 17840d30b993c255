// The hardware renderer's draw path on the OpenGL device (surfaceless EGL on
// llvmpipe) at native scale: GIF packets drawn, the targets read back into GS
// memory, and the frame compared with the CPU reference's drawing of the same
// packets (within 1 LSB per channel on at most 0.5% of the pixels, exact for
// fills).
#include "GLDeviceTestSupport.h"
#include "GSPsm.h"
#include "GSRendererSWSupport.h"
#include "GSStateTestSupport.h"
#include "Renderers/HW/GSRendererHW.h"
#include "graphics/PS2GsDevice.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

using namespace gsstate;
using namespace swtest;

namespace {

constexpr uint32_t kFrameWidth = 4;  // 256 pixels
constexpr int kSide = 128;

GifStream& FrameSetup(GifStream& s)
{
    return s.AD({{kFRAME_1, Frame(0, kFrameWidth, PSM_C_32)}, {kSCISSOR_1, Scissor(0, kSide - 1, 0, kSide - 1)},
                 {kXYOFFSET_1, 0}, {kTEST_1, TestReg(0, 0, 0, 0, 0, 1, 1)}, {kZBUF_1, Zbuf(0x100, PSM_Z_32, true)},
                 {kPRMODECONT, 1}, {kDTHE, 0}, {kCOLCLAMP, 1}, {kTEXA, 0}, {kTEX1_1, 0},
                 {kCLAMP_1, Clamp(1, 1, 0, 0)}, {kALPHA_1, 0}});
}

void Sprite(GifStream& s, uint64_t prim, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, uint64_t rgbaq,
            uint32_t u1 = 0, uint32_t v1 = 0)
{
    s.AD({{kPRIM, prim}, {kRGBAQ, rgbaq}, {kUV, Uv(0, 0)}, {kXYZ2, Xyz(x0 * 16, y0 * 16, 0)},
          {kUV, Uv(u1 * 16, v1 * 16)}, {kXYZ2, Xyz(x1 * 16, y1 * 16, 0)}});
}

GifStream Clear()
{
    GifStream s;
    FrameSetup(s);
    Sprite(s, GS_SPRITE, 0, 0, kSide, kSide, Rgbaq(0x12, 0x34, 0x56, 0x78));
    return s;
}

GifStream FlatSprite()
{
    GifStream s = Clear();
    // Blended over the clear: (Cs - Cd) x As + Cd.
    s.AD({{kALPHA_1, 0x44}});
    Sprite(s, GS_SPRITE | 0x40, 10, 20, 90, 70, Rgbaq(0xF0, 0x80, 0x10, 0x40));
    return s;
}

GifStream TexturedSprite()
{
    GifStream s;
    UploadRandomImage(s, 0x2000, 1, 64, 64, 9);
    FrameSetup(s);
    s.AD({{kTEX0_1, Tex0(0x2000, 1, PSM_C_32, 6, 6, 1, 0)}, {kTEXFLUSH, 0}});
    Sprite(s, GS_SPRITE | 0x110, 16, 16, 80, 80, Rgbaq(0x80, 0x80, 0x80, 0x80), 64, 64);
    return s;
}

struct DrawCase {
    const char* name;
    GifStream (*build)();
    bool exact;
};

class GLDrawPath : public GLDeviceTest, public testing::WithParamInterface<DrawCase> {
protected:
    void TearDown() override
    {
        renderer.reset();
        GSSetCurrentDevice(nullptr);
        GLDeviceTest::TearDown();
    }
    std::unique_ptr<GSRendererHW> renderer;
};

TEST_P(GLDrawPath, ReadBackEqualsTheCpuReference)
{
    const DrawCase& c = GetParam();
    Open();
    GSSetCurrentDevice(std::move(device));
    renderer = std::make_unique<GSRendererHW>();
    GSRendererHW& r = *renderer;
    std::memset(r.mem.memoryBase, 0, kGSMemorySize);
    const GifStream s = c.build();
    r.TransferGIFPath3(s.Data(), s.Units());
    r.FlushForReason(GSFlushIdle);
    // The frame was drawn on the device, not written into GS memory.
    if (!c.exact) {
        EXPECT_NE(g_texture_cache->FindTargetCovering(0, kFrameWidth, 0, 0), nullptr) << c.name;
    }
    r.WriteBackCachedTargets();

    std::vector<uint8_t> reference(kGSMemorySize, 0);
    uint64_t privileged[64] = {};
    PS2GsDevice cpu{true};
    cpu.attachMemory(reference.data(), reference.size(), privileged);
    cpu.processGifPacket(s.Data(), s.Units() * 16);
    cpu.backend()->flush();

    // One GS memory per process: the reference is decoded through it.
    const std::vector<uint8_t> drawn(r.mem.memoryBase, r.mem.memoryBase + kGSMemorySize);
    const GSPixelFormatDesc& f = GSLocalMemory::Format(PSM_C_32);
    std::vector<uint32_t> got(kSide * kSide), want(kSide * kSide);
    for (int y = 0; y < kSide; y++)
        for (int x = 0; x < kSide; x++)
            got[y * kSide + x] = f.ReadPixel(r.mem, x, y, 0, kFrameWidth);
    std::memcpy(r.mem.memoryBase, reference.data(), kGSMemorySize);
    for (int y = 0; y < kSide; y++)
        for (int x = 0; x < kSide; x++)
            want[y * kSide + x] = f.ReadPixel(r.mem, x, y, 0, kFrameWidth);
    std::memcpy(r.mem.memoryBase, drawn.data(), kGSMemorySize);

    int differing = 0, beyondOne = 0;
    std::string first;
    for (size_t i = 0; i < got.size(); i++) {
        if (got[i] == want[i])
            continue;
        if (differing++ == 0)
            first = fmt::format("first at ({}, {}): {:08x}, reference {:08x}", i % kSide, i / kSide, got[i], want[i]);
        for (int ch = 0; ch < 4; ch++) {
            const int a = (got[i] >> (8 * ch)) & 0xFF, b = (want[i] >> (8 * ch)) & 0xFF;
            beyondOne += std::abs(a - b) > 1;
        }
    }
    if (c.exact) {
        EXPECT_EQ(differing, 0) << c.name << " " << first;
    } else {
        EXPECT_EQ(beyondOne, 0) << c.name << " " << first;
        EXPECT_LE(differing, static_cast<int>(got.size() / 200)) << c.name << " " << first;
    }
    // Something was drawn: the reference frame is not all zero.
    EXPECT_NE(want[kSide * 40 + 40], 0u) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Scenes, GLDrawPath,
                         testing::Values(DrawCase{"clear", Clear, true}, DrawCase{"flat_sprite", FlatSprite, false},
                                         DrawCase{"textured_sprite", TexturedSprite, false}),
                         [](const testing::TestParamInfo<DrawCase>& i) { return std::string(i.param.name); });

}  // namespace
