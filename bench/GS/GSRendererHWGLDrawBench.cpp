// Draws per second through GSRendererHW::DrawPrimitives on the OpenGL device
// (surfaceless on llvmpipe) for a recorded frame of 500 small textured
// sprites over 16 textures of 16 x 16, beside the same frame with each
// texture uploaded again before every draw (so every draw uploads its
// source): the cache should make the first at least 5 times the second.
// Each iteration is one frame fed as GIF packets, flushed and waited for.
#include "BenchGLDevice.h"
#include "GSDeviceOGL.h"
#include "GSPsm.h"
#include "GSRendererSWSupport.h"
#include "Renderers/HW/GSRendererHW.h"

#include <benchmark/benchmark.h>
#include <glad/gl.h>

#include <memory>

using namespace gsstate;
using namespace swtest;

namespace {

constexpr uint32_t kDraws = 500, kTextures = 16, kTextureBlock = 0x1000;

class BenchDevice : public GSDeviceOGL {
public:
    using GSDeviceOGL::OpenOnCurrentContext;
};

// Counts the flushed draws it hands to the real draw path.
class CountingRenderer final : public GSRendererHW {
public:
    void DrawPrimitives() override
    {
        GSRendererHW::DrawPrimitives();
        draws++;
    }
    uint64_t draws = 0;
};

uint32_t TextureBlock(uint32_t i) { return kTextureBlock + 4 * i; }  // 16 x 16 C_32: 4 blocks

void UploadTexture(GifStream& s, uint32_t i)
{
    UploadRandomImage(s, TextureBlock(i), 1, 16, 16, 100 + i);
}

// The frame: environment, then 500 8 x 8 sprites, each sampling the next
// texture (a TEX0 change, so a draw each), the texture uploaded before it
// when asked.
GifStream Frame(bool uploadEachDraw)
{
    GifStream s;
    s.AD({{kFRAME_1, gsstate::Frame(0, 10, PSM_C_32)}, {kSCISSOR_1, Scissor(0, 639, 0, 447)}, {kXYOFFSET_1, 0},
          {kTEST_1, TestReg(0, 0, 0, 0, 0, 1, 1)}, {kZBUF_1, Zbuf(0x100, PSM_Z_32, true)}, {kPRMODECONT, 1},
          {kALPHA_1, 0}, {kCOLCLAMP, 1}, {kTEX1_1, 0}, {kCLAMP_1, Clamp(1, 1, 0, 0)}});
    for (uint32_t d = 0; d < kDraws; d++) {
        const uint32_t t = d % kTextures, x = 8 * (d % 80), y = 8 * (d / 80);
        if (uploadEachDraw)
            UploadTexture(s, t);
        s.AD({{kTEX0_1, Tex0(TextureBlock(t), 1, PSM_C_32, 4, 4, 1, 1)}, {kTEXFLUSH, 0}, {kPRIM, GS_SPRITE | 0x110},
              {kRGBAQ, Rgbaq(128, 128, 128, 128)}, {kUV, Uv(0, 0)}, {kXYZ2, Xyz(x * 16, y * 16, 0)},
              {kUV, Uv(16 * 16, 16 * 16)}, {kXYZ2, Xyz((x + 8) * 16, (y + 8) * 16, 0)}});
    }
    return s;
}

CountingRenderer& Renderer()
{
    static CountingRenderer* renderer = [] {
        BenchDevice& device = BenchGLDevice<BenchDevice>();
        // The device belongs to the current-device slot from here on.
        GSSetCurrentDevice(std::unique_ptr<GSDevice>(&device));
        ActiveGSConfig.UpscaleFactor = 1.0f;
        auto* r = new CountingRenderer;
        GifStream textures;
        for (uint32_t i = 0; i < kTextures; i++)
            UploadTexture(textures, i);
        r->TransferGIFPath3(textures.Data(), textures.Units());
        return r;
    }();
    return *renderer;
}

void RunFrames(benchmark::State& state, bool uploadEachDraw)
{
    CountingRenderer& r = Renderer();
    const GifStream frame = Frame(uploadEachDraw);
    const uint64_t before = r.draws;
    for (auto _ : state) {
        r.TransferGIFPath3(frame.Data(), frame.Units());
        r.FlushForReason(GSFlushIdle);
        glFinish();
    }
    state.counters["draws_per_frame"] =
        state.iterations() ? double(r.draws - before) / double(state.iterations()) : 0.0;
    state.SetItemsProcessed(state.iterations() * kDraws);
}

void BM_HWDrawCachedTextures(benchmark::State& state) { RunFrames(state, false); }
void BM_HWDrawTextureUploadedEachDraw(benchmark::State& state) { RunFrames(state, true); }

BENCHMARK(BM_HWDrawCachedTextures)->UseRealTime();
BENCHMARK(BM_HWDrawTextureUploadedEachDraw)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
