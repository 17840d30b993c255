// The software renderer against the runtime's CPU back end: the same GIF
// streams through GSState::TransferGIFPath3 and through a PS2GsDevice on its
// own 4 MiB. Where both are exact (flat primitives on integer vertices,
// nearest 1:1 textures, fixed-alpha blends, alpha and depth tests with the
// depth buffer page-aligned) the memories are equal byte for byte; Gouraud
// and bilinear scenes are compared per channel and their figures reported.
#include "GSRendererSWSupport.h"
#include "graphics/PS2GsDevice.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>

using namespace gsstate;
using namespace swtest;

namespace {

// withinOne: the share of written bytes both sides must have within 1 of each
// other (1: identical memories).
struct Scene {
    const char* name;
    double withinOne;
    GifStream (*build)();
};

// Depth tested ALWAYS: both agree on what ZTE 0 means only then.
void Common(GifStream& s, uint64_t test = TestReg(0, 0, 0, 0, 0, 1, 1))
{
    s.AD({{kFRAME_1, Frame(0, 4, PSM_C_32)}, {kSCISSOR_1, Scissor(0, 255, 0, 255)}, {kXYOFFSET_1, 0},
          {kTEST_1, test}, {kZBUF_1, Zbuf(0x40, PSM_Z_32, true)}, {kPRMODECONT, 1}, {kALPHA_1, 0}, {kDTHE, 0},
          {kCOLCLAMP, 1}, {kTEXA, 0x80 | uint64_t{0x80} << 32}});
}

void Upload(GifStream& s, uint32_t dbp, uint32_t dbw, uint32_t w, uint32_t h, uint32_t seed)
{
    s.AD({{kBITBLTBUF, Bitbltbuf(0, 0, 0, dbp, dbw, PSM_C_32)}, {kTRXPOS, 0}, {kTRXREG, Trxreg(w, h)},
          {kTRXDIR, 0}});
    std::mt19937 rng(seed);
    std::vector<uint8_t> texels(static_cast<size_t>(w) * h * 4);
    for (auto& b : texels)
        b = static_cast<uint8_t>(rng());
    s.Image(texels);
}

GifStream FlatSprites()
{
    GifStream s;
    Common(s);
    for (uint32_t i = 0; i < 12; i++)
        s.AD({{kPRIM, GS_SPRITE}, {kRGBAQ, Rgbaq(20 * i, 255 - 9 * i, 7 * i, 0x80)},
              {kXYZ2, Xyz((3 + 17 * i) * 16, (5 + 9 * i) * 16, 0)}, {kXYZ2, Xyz((40 + 17 * i) * 16, (60 + 13 * i) * 16, 0)}});
    return s;
}

GifStream FlatTriangles()
{
    GifStream s;
    Common(s);
    for (uint32_t i = 0; i < 8; i++)
        s.AD({{kPRIM, GS_TRIANGLELIST}, {kRGBAQ, Rgbaq(30 * i, 90, 255 - 30 * i, 0x80)},
              {kXYZ2, Xyz((10 + 20 * i) * 16, 10 * 16, 0)}, {kXYZ2, Xyz((60 + 20 * i) * 16, (30 + 5 * i) * 16, 0)},
              {kXYZ2, Xyz((20 + 15 * i) * 16, (120 + 10 * i) * 16, 0)}});
    return s;
}

GifStream TexturedSprites()
{
    GifStream s;
    Common(s);
    Upload(s, 0x1000, 1, 64, 64, 3);
    s.AD({{kTEX0_1, Tex0(0x1000, 1, PSM_C_32, 6, 6, 1, 1)}, {kTEX1_1, 0}, {kCLAMP_1, Clamp(1, 1, 0, 0)},
          {kTEXFLUSH, 0}});
    for (uint32_t i = 0; i < 4; i++)
        s.AD({{kPRIM, GS_SPRITE | 0x10 | 0x100}, {kRGBAQ, Rgbaq(128, 128, 128, 128)}, {kUV, Uv(0, 0)},
              {kXYZ2, Xyz((10 + 60 * i) * 16, (20 + 30 * i) * 16, 0)}, {kUV, Uv(64 * 16, 64 * 16)},
              {kXYZ2, Xyz((74 + 60 * i) * 16, (84 + 30 * i) * 16, 0)}});
    return s;
}

GifStream FixedAlphaBlends()
{
    GifStream s = FlatSprites();
    // (Cs - Cd) x FIX + Cd over what is there.
    s.AD({{kALPHA_1, 0 | (1 << 2) | (2 << 4) | (1 << 6) | (uint64_t{0x50} << 32)}});
    for (uint32_t i = 0; i < 6; i++)
        s.AD({{kPRIM, GS_SPRITE | 0x40}, {kRGBAQ, Rgbaq(255, 40 * i, 100, 0x80)},
              {kXYZ2, Xyz((5 + 30 * i) * 16, (0 + 20 * i) * 16, 0)}, {kXYZ2, Xyz((90 + 25 * i) * 16, (70 + 20 * i) * 16, 0)}});
    return s;
}

GifStream AlphaAndDepthTests()
{
    GifStream s;
    // Depth GEQUAL with writes, alpha GEQUAL 0x40 keeping failed pixels out.
    Common(s, TestReg(1, 5, 0x40, 0, 0, 1, 2));
    s.AD({{kZBUF_1, Zbuf(0x40, PSM_Z_32, false)}});
    for (uint32_t i = 0; i < 10; i++)
        s.AD({{kPRIM, GS_SPRITE}, {kRGBAQ, Rgbaq(25 * i, 200, 50, 0x20 * (i % 4))},
              {kXYZ2, Xyz((4 + 19 * i) * 16, (6 + 11 * i) * 16, 1000 * (i % 5))},
              {kXYZ2, Xyz((70 + 11 * i) * 16, (90 + 7 * i) * 16, 1000 * (i % 5))}});
    return s;
}

GifStream GouraudTriangles()
{
    GifStream s;
    Common(s);
    for (uint32_t i = 0; i < 6; i++)
        s.AD({{kPRIM, GS_TRIANGLELIST | 8}, {kRGBAQ, Rgbaq(255, 0, 40 * i, 0x80)}, {kXYZ2, Xyz((10 + 30 * i) * 16, 8 * 16, 0)},
              {kRGBAQ, Rgbaq(0, 255, 0, 0x80)}, {kXYZ2, Xyz((90 + 25 * i) * 16, (40 + 9 * i) * 16, 0)},
              {kRGBAQ, Rgbaq(0, 0, 255, 0x80)}, {kXYZ2, Xyz((30 + 20 * i) * 16, (150 + 12 * i) * 16, 0)}});
    return s;
}

GifStream BilinearSprite()
{
    GifStream s;
    Common(s);
    Upload(s, 0x1000, 1, 64, 64, 5);
    s.AD({{kTEX0_1, Tex0(0x1000, 1, PSM_C_32, 6, 6, 1, 1)}, {kTEX1_1, uint64_t{1} << 5 | uint64_t{1} << 6},
          {kCLAMP_1, Clamp(1, 1, 0, 0)}, {kTEXFLUSH, 0}, {kPRIM, GS_SPRITE | 0x10 | 0x100},
          {kRGBAQ, Rgbaq(128, 128, 128, 128)}, {kUV, Uv(0, 0)}, {kXYZ2, Xyz(0, 0, 0)}, {kUV, Uv(64 * 16, 64 * 16)},
          {kXYZ2, Xyz(200 * 16, 180 * 16, 0)}});
    return s;
}

class SoftwareDifferentialTest : public SoftwareRendererTest,
                                 public ::testing::WithParamInterface<std::tuple<int, Scene>> {
protected:
    void SetUp() override
    {
        FrontEndTest::SetUp();
        StartRenderer(std::get<0>(GetParam()));
        cpu.attachMemory(vram.data(), vram.size(), privileged);
    }
    std::vector<uint8_t> vram = std::vector<uint8_t>(kGSMemorySize);
    uint64_t privileged[64] = {};
    PS2GsDevice cpu{true};
};

TEST_P(SoftwareDifferentialTest, SameMemoryAsTheCpuBackEnd)
{
    const Scene& scene = std::get<1>(GetParam());
    std::memset(r->mem.memoryBase, 0, kGSMemorySize);
    const GifStream s = scene.build();
    Send(s);
    r->SyncWorkers();
    cpu.processGifPacket(s.Data(), s.Units() * 16);
    cpu.backend()->flush();
    ASSERT_TRUE(AllPagesFree(*r));

    size_t differing = 0, beyondOne = 0, touched = 0;
    for (size_t i = 0; i < kGSMemorySize; i++) {
        const int a = r->mem.memoryBase[i], b = vram[i];
        touched += (a | b) != 0;
        if (a != b) {
            differing++;
            beyondOne += std::abs(a - b) > 1;
        }
    }
    std::printf("[ %s, %d workers ] %zu of %zu written bytes differ, %zu by more than 1\n", scene.name,
                std::get<0>(GetParam()), differing, touched, beyondOne);
    ASSERT_GT(touched, 0u);
    if (scene.withinOne >= 1.0)
        EXPECT_EQ(differing, 0u);
    else
        EXPECT_GE(static_cast<double>(touched - beyondOne), scene.withinOne * static_cast<double>(touched));
}

// Triangles differ along their edges (the two fill rules), Gouraud colours by
// 2 to 3 per channel and the magnified bilinear sprite by its texel phase:
// those rows guard the figures as measured, they do not claim agreement.
const Scene kScenes[] = {
    {"flat sprites", 1.0, FlatSprites},
    {"textured sprites", 1.0, TexturedSprites},
    {"fixed-alpha blends", 1.0, FixedAlphaBlends},
    {"alpha and depth tests", 1.0, AlphaAndDepthTests},
    {"flat triangles", 0.95, FlatTriangles},
    {"Gouraud triangles", 0.4, GouraudTriangles},
    {"bilinear sprite", 0.05, BilinearSprite},
};

INSTANTIATE_TEST_SUITE_P(Scenes, SoftwareDifferentialTest,
                         ::testing::Combine(::testing::Values(0, 4), ::testing::ValuesIn(kScenes)),
                         [](const auto& info) {
                             std::string name = std::string(std::get<1>(info.param).name) + "_" +
                                                std::to_string(std::get<0>(info.param)) + "_workers";
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

} // namespace
