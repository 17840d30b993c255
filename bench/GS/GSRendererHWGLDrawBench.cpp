// Draws per second through GSRendererHW::DrawPrimitives on the OpenGL device
// (surfaceless on llvmpipe) for a recorded frame of 500 small textured
// sprites over 16 textures of 128 x 128 (a game's textures are 64 x 64 to
// 256 x 256; its draws are small), beside the same frame with each texture
// uploaded again before every draw (so every draw swizzles the image into
// GS memory and uploads its source anew): the cache should make the first
// at least 5 times the second.
// Each iteration is one frame fed as GIF packets, flushed and waited for.
// Beside them, a frame of large depth-tested triangles with the exact depth
// plane and without, a frame of disjoint blends whose factor passes one
// on a device that cannot read its target (two passes) against one that
// reads it through copies (the shader blends, one copy a draw), a frame of
// overlapping blends under destination alpha (one whose factor passes one,
// one of Cd x Ad + Cs) through copies and with fetch, and a frame of AA1
// triangles and lines with edge coverage and without.
#include "BenchGLDevice.h"
#include "GSDeviceOGL.h"
#include "GSPerfCounters.h"
#include "GSPsm.h"
#include "GSRendererSWSupport.h"
#include "Renderers/HW/GSRendererHW.h"

#include <benchmark/benchmark.h>
#include <glad/gl.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

using namespace gsstate;
using namespace swtest;

namespace {

constexpr uint32_t kDraws = 500, kTextures = 16, kTextureSide = 128, kTextureLog2 = 7;
// Past the frame (640 x 448 C_32 from block 0); 128 x 128 C_32 is 256 blocks.
constexpr uint32_t kTextureBlock = 0x2400, kTextureBlocks = kTextureSide * kTextureSide * 4 / 256;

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

uint32_t TextureBlock(uint32_t i) { return kTextureBlock + kTextureBlocks * i; }

void UploadTexture(GifStream& s, uint32_t i)
{
    UploadRandomImage(s, TextureBlock(i), kTextureSide / 64, kTextureSide, kTextureSide, 100 + i);
}

// The frame: environment, then 500 8 x 8 sprites, each sampling the next
// texture (a TEX0 change, so a draw each), the texture uploaded before it
// when asked. stamps: where each upload's first texel lies in the stream.
struct RecordedFrame {
    GifStream stream;
    std::vector<size_t> stamps;
};

RecordedFrame Frame(bool uploadEachDraw)
{
    RecordedFrame f;
    GifStream& s = f.stream;
    s.AD({{kFRAME_1, gsstate::Frame(0, 10, PSM_C_32)}, {kSCISSOR_1, Scissor(0, 639, 0, 447)}, {kXYOFFSET_1, 0},
          {kTEST_1, TestReg(0, 0, 0, 0, 0, 1, 1)}, {kZBUF_1, Zbuf(0x1C0, PSM_Z_32, true)}, {kPRMODECONT, 1},
          {kALPHA_1, 0}, {kCOLCLAMP, 1}, {kTEX1_1, 0}, {kCLAMP_1, Clamp(1, 1, 0, 0)}});
    for (uint32_t d = 0; d < kDraws; d++) {
        const uint32_t t = d % kTextures, x = 8 * (d % 80), y = 8 * (d / 80);
        if (uploadEachDraw) {
            UploadTexture(s, t);
            f.stamps.push_back(s.bytes.size() - kTextureSide * kTextureSide * 4);
        }
        s.AD({{kTEX0_1, Tex0(TextureBlock(t), kTextureSide / 64, PSM_C_32, kTextureLog2, kTextureLog2, 1, 1)},
              {kTEXFLUSH, 0}, {kPRIM, GS_SPRITE | 0x110}, {kRGBAQ, Rgbaq(128, 128, 128, 128)}, {kUV, Uv(0, 0)},
              {kXYZ2, Xyz(x * 16, y * 16, 0)}, {kUV, Uv(kTextureSide * 16, kTextureSide * 16)},
              {kXYZ2, Xyz((x + 8) * 16, (y + 8) * 16, 0)}});
    }
    return f;
}

CountingRenderer& Renderer()
{
    static CountingRenderer* renderer = [] {
        // Opened with edge coverage, which only AA1 draws use; the AA1
        // frames switch it off in the device's features for their baseline.
        BenchDevice& device =
            BenchGLDevice<BenchDevice>([] { ActiveGSConfig.setOption(GSOptionEdgeCoverageAlpha, true); });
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
    RecordedFrame frame = Frame(uploadEachDraw);
    const uint64_t before = r.draws;
    double uploads = 0.0;
    uint32_t serial = 0;
    for (auto _ : state) {
        // Every upload carries a texel no earlier one had: the hash cache
        // cannot stand in for the upload.
        for (const size_t at : frame.stamps) {
            serial++;
            std::memcpy(&frame.stream.bytes[at], &serial, sizeof(serial));
        }
        const double u0 = GSDevicePerfCounters().Get(GSPerfCounters::TextureUploads);
        r.TransferGIFPath3(frame.stream.Data(), frame.stream.Units());
        r.FlushForReason(GSFlushIdle);
        glFinish();
        uploads += GSDevicePerfCounters().Get(GSPerfCounters::TextureUploads) - u0;
        // The frame ends as a game's does: the cache ages its entries.
        r.OnVSync(0, true, false);
    }
    const double n = state.iterations() ? double(state.iterations()) : 1.0;
    state.counters["draws_per_frame"] = double(r.draws - before) / n;
    state.counters["uploads_per_frame"] = uploads / n;
    state.SetItemsProcessed(state.iterations() * kDraws);
}

// One frame of the stream, flushed, waited for and ended.
void DrawFrame(CountingRenderer& r, const GifStream& s)
{
    r.TransferGIFPath3(s.Data(), s.Units());
    r.FlushForReason(GSFlushIdle);
    glFinish();
    r.OnVSync(0, true, false);
}

// `s` as one frame a timed iteration, after one outside the timing (the
// programs are compiled there).
void TimeFrames(benchmark::State& state, CountingRenderer& r, const GifStream& s)
{
    DrawFrame(r, s);
    for (auto _ : state)
        DrawFrame(r, s);
}

// `s` as one frame a timed iteration, after one outside the timing, on the
// device reading its target as `way` says: 0 without barriers or copies, 1
// through copies only (our Direct3D 11 device's way), 2 as it is
// (framebuffer fetch); with the copies and draw calls a frame.
void TimeFramesReadingTheTarget(benchmark::State& state, CountingRenderer& r, const GifStream& s, int64_t way,
                                uint32_t items)
{
    GSDevice::Features& f = GSGetCurrentDevice()->features;
    const GSDevice::Features saved = f;
    if (way < 2) {
        f.textureBarrier = 0;
        f.framebufferFetch = 0;
        f.framebufferCopy = way != 0;
    }
    DrawFrame(r, s);  // the programs are compiled outside the timing
    const double copies = GSDevicePerfCounters().Get(GSPerfCounters::TextureCopies),
                 calls = GSDevicePerfCounters().Get(GSPerfCounters::DrawCalls);
    for (auto _ : state)
        DrawFrame(r, s);
    f = saved;
    const double n = state.iterations() ? double(state.iterations()) : 1.0;
    state.counters["copies_per_frame"] = (GSDevicePerfCounters().Get(GSPerfCounters::TextureCopies) - copies) / n;
    state.counters["calls_per_frame"] = (GSDevicePerfCounters().Get(GSPerfCounters::DrawCalls) - calls) / n;
    state.SetItemsProcessed(state.iterations() * items);
}

// 100 Gouraud triangles over the whole frame, depth tested GEQUAL and
// written: range(0) 1 takes each pixel's depth from the triangle's vertices
// in double precision, 0 from the float interpolant. Z_32 values beyond 2^24
// take the exact path through the depth target's words, batch by batch.
// With `test` the alpha test as well (GEQUAL 64, failing to RGB_ONLY: its
// depth pass writes the depth).
void DepthTriangles(benchmark::State& state, uint32_t psm, uint64_t test = TestReg(0, 0, 0, 0, 0, 1, 2))
{
    CountingRenderer& r = Renderer();
    const bool exact = GSGetCurrentDevice()->features.exactDepth && state.range(0) != 0;
    ActiveGSConfig.setOption(GSOptionExactDepth, state.range(0) != 0);
    GifStream s;
    s.AD({{kFRAME_1, gsstate::Frame(0, 10, PSM_C_32)}, {kSCISSOR_1, Scissor(0, 639, 0, 447)}, {kXYOFFSET_1, 0},
          {kTEST_1, test}, {kZBUF_1, Zbuf(0x1C0, psm, false)}, {kPRMODECONT, 1},
          {kALPHA_1, 0}, {kCOLCLAMP, 1}});
    constexpr uint32_t kTriangles = 100;
    const uint32_t step = psm == PSM_Z_32 ? 0x2000000 : 0x10000, spread = psm == PSM_Z_32 ? 0x1000000 : 0x80000;
    for (uint32_t t = 0; t < kTriangles; t++) {
        const uint32_t z = step * t;
        s.AD({{kPRIM, GS_TRIANGLELIST | 0x08}, {kRGBAQ, Rgbaq(t, 255 - t, 64, 128)}, {kXYZ2, Xyz(0, 0, z)},
              {kRGBAQ, Rgbaq(255 - t, t, 128, 128)}, {kXYZ2, Xyz(640 * 16, 16 * t, z + spread)},
              {kRGBAQ, Rgbaq(64, t, 255 - t, 128)}, {kXYZ2, Xyz(16 * t, 448 * 16, z + spread / 2)}});
    }
    TimeFrames(state, r, s);
    ActiveGSConfig.setOption(GSOptionExactDepth, false);
    state.counters["exact"] = double(exact);
    state.SetItemsProcessed(state.iterations() * kTriangles);
}

// 200 draws of one 32 x 32 sprite each over a 640 x 448 frame, blended
// (Cs - Cd) x FIX + Cd with FIX above one (each draw its own FIX, so a draw
// each): range(0) 0 on a device without barriers or copies, which splits
// each into two passes of the blend unit, 1 on one with copies only (our
// Direct3D 11 device's way), which copies the target once a draw and blends
// in the shader, 2 on the OpenGL device as it is (framebuffer fetch).
void BM_HWDrawDisjointBlendAboveOne(benchmark::State& state)
{
    CountingRenderer& r = Renderer();
    GifStream s;
    s.AD({{kFRAME_1, gsstate::Frame(0, 10, PSM_C_32)}, {kSCISSOR_1, Scissor(0, 639, 0, 447)}, {kXYOFFSET_1, 0},
          {kTEST_1, TestReg(0, 0, 0, 0, 0, 1, 1)}, {kZBUF_1, Zbuf(0x1C0, PSM_Z_32, true)}, {kPRMODECONT, 1},
          {kCOLCLAMP, 1}, {kDTHE, 0}});
    constexpr uint32_t kBlends = 200;
    for (uint32_t d = 0; d < kBlends; d++) {
        const uint32_t x = 32 * (d % 20), y = 32 * (d / 20 % 14);
        s.AD({{kALPHA_1, uint64_t{0 | 1 << 2 | 2 << 4 | 1 << 6} | uint64_t{0x90 + d % 64} << 32},
              {kPRIM, GS_SPRITE | 0x40}, {kRGBAQ, Rgbaq(d, 255 - d, 96, 128)}, {kXYZ2, Xyz(x * 16, y * 16, 0)},
              {kXYZ2, Xyz((x + 32) * 16, (y + 32) * 16, 0)}});
    }
    TimeFramesReadingTheTarget(state, r, s, state.range(0), kBlends);
}


// A 640 x 448 C_32 frame over Z_32 (depth tested ALWAYS, not written),
// nothing blended yet: the frame of the destination alpha benchmarks.
GifStream UnderDestinationAlphaFrame()
{
    GifStream s;
    s.AD({{kFRAME_1, gsstate::Frame(0, 10, PSM_C_32)}, {kSCISSOR_1, Scissor(0, 639, 0, 447)}, {kXYOFFSET_1, 0},
          {kTEST_1, TestReg(0, 0, 0, 0, 0, 1, 1)}, {kZBUF_1, Zbuf(0x1C0, PSM_Z_32, true)}, {kPRMODECONT, 1},
          {kALPHA_1, 0}, {kCOLCLAMP, 1}, {kDTHE, 0}});
    return s;
}

// A frame whose alpha runs from 0 to 0xFF down its rows, then 50 strips of
// 8 Gouraud triangles that overlap one another, under the destination
// alpha test (DATM 0), blended (Cs - Cd) x As + Cd with As from 0x40 to
// 0xF0: range(0) 1 on a device with copies only (our Direct3D 11 device's
// way, which tracks primitive ids for the test and blends in the shader,
// a copy per overlap batch), 2 on the OpenGL device as it is (framebuffer
// fetch).
void BM_HWDrawOverlapBlendAboveOneUnderDate(benchmark::State& state)
{
    CountingRenderer& r = Renderer();
    GifStream s = UnderDestinationAlphaFrame();
    s.AD({{kPRIM, GS_TRIANGLESTRIP | 0x08}, {kRGBAQ, Rgbaq(40, 80, 120, 0)}, {kXYZ2, Xyz(0, 0, 0)},
          {kXYZ2, Xyz(640 * 16, 0, 0)}, {kRGBAQ, Rgbaq(40, 80, 120, 255)}, {kXYZ2, Xyz(0, 448 * 16, 0)},
          {kXYZ2, Xyz(640 * 16, 448 * 16, 0)}});
    s.AD({{kTEST_1, TestReg(0, 0, 0, 0, 1, 1, 1)}, {kALPHA_1, uint64_t{0 | 1 << 2 | 0 << 4 | 1 << 6}}});
    constexpr uint32_t kStrips = 50, kTriangles = 8;
    for (uint32_t d = 0; d < kStrips; d++) {
        const uint32_t x = 12 * d, y = 8 * d;
        std::vector<std::pair<uint8_t, uint64_t>> w = {{kPRIM, GS_TRIANGLESTRIP | 0x48}};
        for (uint32_t v = 0; v < kTriangles + 2; v++) {
            const uint32_t a = 0x40 + (v * 37 + d) % 0xB1;
            w.push_back({kRGBAQ, Rgbaq(d * 5, 255 - v * 20, 96, a)});
            w.push_back({kXYZ2, Xyz((x + 4 + 5 * v) * 16, (y + (v & 1 ? 40 : 0) + 3 * v) * 16, 0)});
        }
        s.AD(w);
    }
    TimeFramesReadingTheTarget(state, r, s, state.range(0), kStrips);
}

// A 640 x 448 C_32 frame and depth of `depthPsm`, both cleared (each
// frame starts from the same frame and depth), blended by `alpha`.
GifStream ClearedFrame(uint32_t depthPsm, uint64_t alpha)
{
    GifStream s;
    s.AD({{kFRAME_1, gsstate::Frame(0, 10, PSM_C_32)}, {kSCISSOR_1, Scissor(0, 639, 0, 447)}, {kXYOFFSET_1, 0},
          {kTEST_1, TestReg(0, 0, 0, 0, 0, 1, 1)}, {kZBUF_1, Zbuf(0x1C0, depthPsm, false)}, {kPRMODECONT, 1},
          {kALPHA_1, alpha}, {kCOLCLAMP, 1}});
    s.AD({{kPRIM, GS_SPRITE}, {kRGBAQ, Rgbaq(16, 32, 48, 128)}, {kXYZ2, Xyz(0, 0, 0)},
          {kXYZ2, Xyz(640 * 16, 448 * 16, 0)}});
    return s;
}

// 100 AA1 Gouraud triangles over the whole frame (or 400 AA1 lines across
// it), range(0) 1 with edge coverage (each edge drawn as a band the pixel
// stage walks, its pixels blended by their coverage), 0 as plain ones;
// range(1) 1 tests depth GEQUAL and writes it (AA1 triangles then test it
// in the pixel stage against a copy the draw keeps); for lines range(2) 1
// takes each pixel's depth from the GS's walk (exact depth).
void AntialiasedPrimitives(benchmark::State& state, bool lines)
{
    CountingRenderer& r = Renderer();
    GSDevice& device = *GSGetCurrentDevice();
    const bool had = device.features.coverageAlpha;
    device.features.coverageAlpha = had && state.range(0) != 0;
    const bool depth = state.range(1) != 0;
    ActiveGSConfig.setOption(GSOptionExactDepth, lines && state.range(2) != 0);
    GifStream s = ClearedFrame(PSM_Z_24, 0x44);
    s.AD({{kTEST_1, TestReg(0, 0, 0, 0, 0, 1, depth ? 2 : 1)}, {kZBUF_1, Zbuf(0x1C0, PSM_Z_24, !depth)}});
    const uint32_t count = lines ? 400 : 100;
    for (uint32_t t = 0; t < count; t++) {
        const uint32_t z = 0x10000 * (t % 100);
        const uint32_t c = t % 100;
        if (lines) {
            s.AD({{kPRIM, GS_LINELIST | 0x08 | 0x80}, {kRGBAQ, Rgbaq(c, 255 - c, 64, 128)},
                  {kXYZ2, Xyz(8 * t % (640 * 16), 0, z)}, {kRGBAQ, Rgbaq(255 - c, c, 128, 128)},
                  {kXYZ2, Xyz((640 * 16 - 8 * t) % (640 * 16), 447 * 16 + 8, z)}});
        } else {
            s.AD({{kPRIM, GS_TRIANGLELIST | 0x08 | 0x80}, {kRGBAQ, Rgbaq(c, 255 - c, 64, 128)},
                  {kXYZ2, Xyz(0, 0, z)}, {kRGBAQ, Rgbaq(255 - c, c, 128, 128)},
                  {kXYZ2, Xyz(640 * 16, 16 * t + 5, z + 0x80000)}, {kRGBAQ, Rgbaq(64, c, 255 - c, 128)},
                  {kXYZ2, Xyz(16 * t + 3, 448 * 16, z + 0x40000)}});
        }
    }
    const double calls = GSDevicePerfCounters().Get(GSPerfCounters::DrawCalls);
    const double barriers = GSDevicePerfCounters().Get(GSPerfCounters::Barriers);
    TimeFrames(state, r, s);
    const double n = double(state.iterations()) + 1.0;  // the untimed frame too
    state.counters["calls_per_frame"] = (GSDevicePerfCounters().Get(GSPerfCounters::DrawCalls) - calls) / n;
    state.counters["barriers_per_frame"] = (GSDevicePerfCounters().Get(GSPerfCounters::Barriers) - barriers) / n;
    state.counters["coverage"] = double(device.features.coverageAlpha);
    device.features.coverageAlpha = had;
    ActiveGSConfig.setOption(GSOptionExactDepth, false);
    state.SetItemsProcessed(state.iterations() * count);
}

void BM_HWDrawAntialiasedTriangles(benchmark::State& state) { AntialiasedPrimitives(state, false); }
void BM_HWDrawAntialiasedLines(benchmark::State& state) { AntialiasedPrimitives(state, true); }

// 400 Gouraud lines across a 640 x 448 frame (steep and shallow), depth
// tested GEQUAL and written in range(1)'s format (0 Z_24, 1 Z_32 over all
// 32 bits): range(0) 1 takes each pixel's depth from the GS's walk, the
// step summed pixel by pixel where the product lies near a word boundary
// (Z_32 through the depth target's words), 0 from the float interpolant.
void BM_HWDrawDepthLines(benchmark::State& state)
{
    CountingRenderer& r = Renderer();
    ActiveGSConfig.setOption(GSOptionExactDepth, state.range(0) != 0);
    const uint32_t psm = state.range(1) != 0 ? PSM_Z_32 : PSM_Z_24;
    GifStream s = ClearedFrame(psm, 0);
    s.AD({{kTEST_1, TestReg(0, 0, 0, 0, 0, 1, 2)}});
    constexpr uint32_t kLines = 400;
    const uint32_t scale = psm == PSM_Z_32 ? 0x00A3D70Bu : 0x0000A3D7u;
    for (uint32_t t = 0; t < kLines; t++) {
        const uint32_t c = t % 100, z = scale * (t % 100 + 1) + t;
        const bool steep = (t & 1) != 0;
        const uint32_t x0 = steep ? 8 * t % (640 * 16) : 0, y0 = steep ? 0 : 4 * t % (448 * 16);
        const uint32_t x1 = steep ? (640 * 16 - 8 * t) % (640 * 16) : 640 * 16 - 8,
                       y1 = steep ? 447 * 16 + 8 : (448 * 16 - 4 * t) % (448 * 16);
        s.AD({{kPRIM, GS_LINELIST | 0x08}, {kRGBAQ, Rgbaq(c, 255 - c, 64, 128)}, {kXYZ2, Xyz(x0, y0, z)},
              {kRGBAQ, Rgbaq(255 - c, c, 128, 128)}, {kXYZ2, Xyz(x1, y1, z + scale * 37)}});
    }
    TimeFrames(state, r, s);
    ActiveGSConfig.setOption(GSOptionExactDepth, false);
    state.SetItemsProcessed(state.iterations() * kLines);
}

// One Gouraud line strip of 400 segments running left to right across the
// frame in a wave, each segment a few pixels long, Z_32 over all 32 bits
// tested GEQUAL and written with each pixel's depth from the GS's walk
// (the depth target's words): segments going one way along one axis share
// no pixel and go in one batch; where the wave turns from one axis to the
// other a new batch starts, a barrier between.
void BM_HWDrawDepthLineStrip(benchmark::State& state)
{
    CountingRenderer& r = Renderer();
    ActiveGSConfig.setOption(GSOptionExactDepth, true);
    GifStream s = ClearedFrame(PSM_Z_32, 0);
    s.AD({{kTEST_1, TestReg(0, 0, 0, 0, 0, 1, 2)}});
    constexpr uint32_t kSegments = 400;
    std::vector<std::pair<uint8_t, uint64_t>> w = {{kPRIM, GS_LINESTRIP | 0x08}};
    for (uint32_t t = 0; t <= kSegments; t++) {
        const uint32_t c = t % 100;
        const double y = 224.0 + 180.0 * std::sin(t / 9.0);
        w.push_back({kRGBAQ, Rgbaq(c, 255 - c, 64, 128)});
        w.push_back({kXYZ2, Xyz(16 * 8 + 24 * t + t % 5, static_cast<uint32_t>(y * 16.0), 0x00A3D70Bu * (t % 97 + 1) + t)});
    }
    s.AD(w);
    const double barriers = GSDevicePerfCounters().Get(GSPerfCounters::Barriers);
    TimeFrames(state, r, s);
    const double n = double(state.iterations()) + 1.0;  // the untimed frame too
    state.counters["barriers_per_frame"] = (GSDevicePerfCounters().Get(GSPerfCounters::Barriers) - barriers) / n;
    ActiveGSConfig.setOption(GSOptionExactDepth, false);
    state.SetItemsProcessed(state.iterations() * kSegments);
}

void BM_HWDrawDepthTriangles(benchmark::State& state) { DepthTriangles(state, PSM_Z_24); }
void BM_HWDrawDepthTrianglesZ32(benchmark::State& state) { DepthTriangles(state, PSM_Z_32); }
void BM_HWDrawDepthTrianglesZ32RgbOnly(benchmark::State& state)
{
    DepthTriangles(state, PSM_Z_32, TestReg(1, 5, 64, 3, 0, 1, 2));
}

// 100 overlapping Gouraud triangles over the whole frame (cleared to alpha
// 0x20) under the destination alpha test (DATM 0: a pixel passes until a
// triangle writes alpha 128 or more),
// blended Cd x Ad + Cs: range(0) 1 on a device with copies only (our
// Direct3D 11 device's way), which blends in the shader from a copy per
// batch of triangles that do not overlap, 2 on the OpenGL device as it is
// (framebuffer fetch: the test and the blend are the shader's).
void BM_HWDrawOverlapUnderDestinationAlpha(benchmark::State& state)
{
    CountingRenderer& r = Renderer();
    GifStream s = UnderDestinationAlphaFrame();
    s.AD({{kPRIM, GS_SPRITE}, {kRGBAQ, Rgbaq(16, 32, 48, 0x20)}, {kXYZ2, Xyz(0, 0, 0)},
          {kXYZ2, Xyz(640 * 16, 448 * 16, 0)}});
    s.AD({{kTEST_1, TestReg(0, 0, 0, 0, 1, 1, 1)}, {kALPHA_1, uint64_t{1 | 2 << 2 | 1 << 4 | 0 << 6}}});
    constexpr uint32_t kTriangles = 100;
    for (uint32_t t = 0; t < kTriangles; t++)
        s.AD({{kPRIM, GS_TRIANGLELIST | 0x48}, {kRGBAQ, Rgbaq(t, 255 - t, 64, 0x40 + t % 128)}, {kXYZ2, Xyz(0, 0, 0)},
              {kRGBAQ, Rgbaq(255 - t, t, 128, 0x7F - t % 64)}, {kXYZ2, Xyz(640 * 16, 16 * t, 0)},
              {kRGBAQ, Rgbaq(64, t, 255 - t, 0x30)}, {kXYZ2, Xyz(16 * t, 448 * 16, 0)}});
    TimeFramesReadingTheTarget(state, r, s, state.range(0), kTriangles);
}

void BM_HWDrawCachedTextures(benchmark::State& state) { RunFrames(state, false); }
void BM_HWDrawTextureUploadedEachDraw(benchmark::State& state) { RunFrames(state, true); }

BENCHMARK(BM_HWDrawCachedTextures)->UseRealTime();
BENCHMARK(BM_HWDrawTextureUploadedEachDraw)->UseRealTime();
BENCHMARK(BM_HWDrawDepthTriangles)->Arg(0)->Arg(1)->UseRealTime();
BENCHMARK(BM_HWDrawDepthTrianglesZ32)->Arg(0)->Arg(1)->UseRealTime();
BENCHMARK(BM_HWDrawDepthTrianglesZ32RgbOnly)->Arg(0)->Arg(1)->UseRealTime();
BENCHMARK(BM_HWDrawDisjointBlendAboveOne)->Arg(0)->Arg(1)->Arg(2)->UseRealTime();
BENCHMARK(BM_HWDrawOverlapBlendAboveOneUnderDate)->Arg(1)->Arg(2)->UseRealTime();
BENCHMARK(BM_HWDrawOverlapUnderDestinationAlpha)->Arg(1)->Arg(2)->UseRealTime();
BENCHMARK(BM_HWDrawAntialiasedTriangles)->ArgsProduct({{0, 1}, {0, 1}})->UseRealTime();
BENCHMARK(BM_HWDrawAntialiasedLines)->ArgsProduct({{0, 1}, {0, 1}, {0, 1}})->UseRealTime();
BENCHMARK(BM_HWDrawDepthLines)->ArgsProduct({{0, 1}, {0, 1}})->UseRealTime();
BENCHMARK(BM_HWDrawDepthLineStrip)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
