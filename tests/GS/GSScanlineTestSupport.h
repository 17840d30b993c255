// One draw of the software scanline path on the test program's GS memory: a
// frame and depth buffer pair, texture levels, palette and dither rows, the
// draw record and a rasterizer's local data, and pixel access through the
// local memory's own readers and writers.
#pragma once

#include "GSTestSupport.h"
#include "Renderers/SW/GSDrawScanline.h"

#include <cstring>
#include <vector>

namespace gstest {

inline GSScanlineKey Key(uint64_t word0, uint64_t word1)
{
    return GSScanlineKey::FromValue(word0 | word1 << 32);
}

inline GSVertexSW Vertex()
{
    GSVertexSW v;
    std::memset(&v, 0, sizeof(v));
    return v;
}

struct ScanlineRig {
    static constexpr uint32_t kFramePage = 0;
    static constexpr uint32_t kDepthPage = 256;  // 2 MiB in
    static constexpr uint32_t kWidth = 10;       // 640 pixels
    static constexpr uint32_t kTexturePitchShift = 6;  // tw 3: 64 texels a row

    GSLocalMemory& mem = Memory();
    uint32_t framePsm, depthPsm;
    isa_native::GSRasterizerData data;
    GSScanlineDrawParams& p = data.scanlineParams;
    alignas(32) GSScanlineLocalData local;
    std::vector<uint32_t> levels[7];
    uint32_t clut[256] = {};
    int16_t dimx[4][16] = {};

    explicit ScanlineRig(GSScanlineKey key, uint32_t frame = PSM_C_32, uint32_t depth = PSM_Z_32)
        : framePsm(frame), depthPsm(depth)
    {
        std::memset(mem.memoryBase, 0, kGSMemorySize);
        std::memset(&local, 0, sizeof(local));
        const uint64_t frameReg = kFramePage | uint64_t{kWidth} << 16 | uint64_t{frame} << 24;
        const uint64_t zbufReg = kDepthPage | uint64_t{depth} << 24;
        const GSPixelOffsetTable* table = mem.FrameZPixelOffsets(frameReg, zbufReg);
        p.key = key;
        p.vm = mem.memoryBase;
        for (int i = 0; i < 7; i++) {
            levels[i].assign(64 * 64, 0);
            p.tex[i] = reinterpret_cast<const uint8_t*>(levels[i].data());
        }
        p.clut = clut;
        p.dimx = dimx;
        p.fbOffset = GSAddressHelper::Make(kFramePage * 32, kWidth, frame);
        p.zbOffset = GSAddressHelper::Make(kDepthPage * 32, kWidth, depth);
        p.pixelOffsets[0] = table->rows;
        p.pixelOffsets[1] = table->columns;
        // The draw set-up's masks: bits outside the format are kept.
        const uint32_t frameClass = GSLocalMemory::Format(frame).formatClass;
        const uint32_t fm = frameClass == 1 ? 0xFF000000u : frameClass == 2 ? 0xFFFF0000u : 0;
        const uint32_t zm = (depth & 0xF) == 1 ? 0xFF000000u : (depth & 0xF) >= 2 ? 0xFFFF0000u : 0;
        for (int k = 0; k < 4; k++) {
            p.fm[k] = fm;
            p.zm[k] = zm;
        }
        ClampTexture(64, 64);
    }

    // CLAMP to a size-by-size texture on both coordinates.
    void ClampTexture(uint16_t width, uint16_t height)
    {
        for (int k = 0; k < 4; k++) {
            p.texMin[k] = 0;
            p.texMax[k] = width - 1;
            p.texMin[4 + k] = 0;
            p.texMax[4 + k] = height - 1;
            p.texMask[k] = 0;
        }
        const uint16_t minMax[4] = {0, 0, static_cast<uint16_t>(width - 1), static_cast<uint16_t>(height - 1)};
        std::memcpy(p.texMinMax, minMax, sizeof(minMax));
    }
    void SetTexel(int level, int u, int v, uint32_t texel) { levels[level][u + (v << kTexturePitchShift)] = texel; }

    void Begin() { isa_native::GSDrawScanline::BeginDraw(data, local); }
    // Set-up for a primitive whose last vertex is `last` (vertex 0 of points,
    // 1 of lines and sprites, 2 of triangles carry it).
    void Setup(const GSVertexSW& dscan, const GSVertexSW& last)
    {
        Begin();
        vertices[0] = vertices[1] = vertices[2] = last;
        RunSetup(dscan);
    }
    // The routines are called from functions of their own: g++ 12 misplaces
    // locals after an ms_abi call in a caller that realigns its stack for
    // 32-byte aligned locals, as test bodies holding a rig do.
    [[gnu::noinline]] void RunSetup(const GSVertexSW& dscan) { SetupPrimReference(vertices, indices, dscan, local); }
    [[gnu::noinline]] void Span(int pixels, int left, int top, const GSVertexSW& scan)
    {
        DrawScanlineReference(pixels, left, top, scan, local);
    }

    uint32_t Frame(int x, int y) const { return Format(framePsm).ReadPixel(mem, x, y, kFramePage * 32, kWidth); }
    void SetFrame(int x, int y, uint32_t v) { Format(framePsm).WritePixel(mem, x, y, v, kFramePage * 32, kWidth); }
    uint32_t Depth(int x, int y) const { return Format(depthPsm).ReadPixel(mem, x, y, kDepthPage * 32, kWidth); }
    void SetDepth(int x, int y, uint32_t v) { Format(depthPsm).WritePixel(mem, x, y, v, kDepthPage * 32, kWidth); }
    // The raw 32-bit word at a pixel's place (a 16-bit pixel is its low half).
    uint32_t Word(int which, int x, int y) const
    {
        uint32_t w;
        std::memcpy(&w, mem.memoryBase + WordOffset(which, x, y), 4);
        return w;
    }
    void SetWord(int which, int x, int y, uint32_t w) { std::memcpy(mem.memoryBase + WordOffset(which, x, y), &w, 4); }
    static constexpr int kFrame = 0, kDepth = 1;

    GSVertexSW vertices[3] = {Vertex(), Vertex(), Vertex()};
    uint16_t indices[3] = {0, 1, 2};

private:
    size_t WordOffset(int which, int x, int y) const
    {
        static constexpr uint32_t kLane[4] = {0, 2, 8, 10};
        const uint32_t unit = (p.pixelOffsets[0][y][which] + p.pixelOffsets[1][x / 4][which]) & 0x1FFFFF;
        return static_cast<size_t>(unit + kLane[x & 3]) * 2;
    }
    static const GSPixelFormatDesc& Format(uint32_t psm) { return GSLocalMemory::Format(psm); }
};

} // namespace gstest
