// The records the scanline routines work on: the software vertex, the per-draw
// parameters, the per-rasterizer local data and the draw record, with the
// routine types the drawer hands out. Generated code reaches every field at a
// fixed displacement, so the order and widths here are binding.
#pragma once

#include "GSLocalMemory.h"
#include "GSScanlineKey.h"
#include "MsAbi.h"

#include <cstddef>
#include <cstdint>

// One 128-bit vector of a software vertex, read in whichever lane form the
// attribute uses.
union alignas(16) GSVertexVector {
    float f[4];
    int32_t i[4];
    uint32_t u[4];
    double d[2];
};

// p: x, y (f32), z (f64) in the upper half; an edge span's coverage sits in the
// low 16 bits of x's word and a sprite's fog in lane 3. t: s, t, q, fog (a
// sprite's depth as u32 in lane 3). c: r, g, b, a, each x 128.
struct alignas(16) GSVertexSW {
    GSVertexVector p;
    GSVertexVector edgeData;  // the rasterizer's edge buffer; not read here
    GSVertexVector t;
    GSVertexVector c;
};
static_assert(sizeof(GSVertexSW) == 64);

struct alignas(32) GSScanlineDrawParams {
    GSScanlineKey key;
    uint8_t* vm;                  // GS local memory; frame and depth addresses in 16-bit units from it
    const uint8_t* tex[7];        // texture levels, all with the row pitch 2^(tw + 3)
    const uint32_t* clut;         // 256 expanded palette entries
    const int16_t (*dimx)[16];    // 4 dither rows: rb 8 x i16, then ga 8 x i16
    GSAddressHelper fbOffset;
    GSAddressHelper zbOffset;
    // [0]: per row y the pair {frame, depth} row base; [1]: per 4-pixel column
    // group the pair {frame, depth} offset (GSPixelOffsetTable).
    const int32_t (*pixelOffsets[2])[2];
    alignas(16) uint32_t aref[4];  // compared as signed: LESS 0 becomes LEQUAL -1
    alignas(16) uint16_t afix[8];
    alignas(16) uint16_t texMin[8];  // lanes 0-3 u, 4-7 v
    alignas(16) uint16_t texMax[8];
    alignas(16) uint16_t texMinMax[4];  // min u, min v, max u, max v
    alignas(16) uint32_t texMask[4];    // u, u, v, v
    alignas(16) uint32_t texInvMask[4];
    alignas(16) uint32_t fm[4];
    alignas(16) uint32_t zm[4];
    alignas(16) uint32_t fogRB[4];
    alignas(16) uint32_t fogGA[4];
    alignas(16) float mxl[4];  // levels in 1/65536
    alignas(16) float k[4];
    alignas(16) float l[4];
    alignas(16) uint32_t lod[4];
    alignas(16) uint16_t lodFrac[8];
};

struct alignas(32) GSScanlineLocalData {
    // Offsets of the lanes of a span's first group from its first pixel, for
    // a span starting at x mod 4 = i; padded to 128 bytes so record i is i << 7.
    struct Skip {
        alignas(16) float z[4];
        alignas(16) int32_t s[4];  // f32 bits, or 16.16 U with fst
        alignas(16) int32_t t[4];
        alignas(16) float q[4];
        alignas(16) int16_t rb[8];
        alignas(16) int16_t ga[8];
        alignas(16) int16_t fog[8];
        uint8_t padding[16];
    } skip[4];
    struct {
        alignas(16) double z[2];
        alignas(16) int32_t stq[4];  // f32 bits, or 16.16 U, V with fst
        alignas(16) uint32_t color[4];  // lane 0 (r, b), lane 1 (g, a) as i16 pairs
        alignas(16) int16_t fog[8];
    } step4;
    struct {
        alignas(16) int16_t rb[8];
        alignas(16) int16_t ga[8];
        alignas(16) uint32_t z[4];
        alignas(16) int16_t fog[8];
    } flat;
    struct {
        alignas(16) double z[2];
        alignas(16) uint32_t zs[4];
        alignas(16) uint32_t zd[4];
        alignas(16) int16_t vf[8];
        alignas(16) int16_t cov[8];
        alignas(16) int32_t lodLevel[4];
        alignas(16) int16_t lodFrac[8];
        alignas(16) int32_t lodU[4];
        alignas(16) int32_t lodV[4];
        alignas(16) uint16_t uvMin[8];
        alignas(16) uint16_t uvMax[8];
        alignas(16) int16_t mipRb[8];
        alignas(16) int16_t mipGa[8];
    } work;
    const GSScanlineDrawParams* params;
};

// The routines take the Windows x64 convention that generated code binds, so a
// generated routine can tail-jump to a C++ one with the caller's arguments.
// Call them from functions without 32-byte aligned locals: g++ 12 was seen
// addressing a caller's locals below the stack pointer after such a call when
// the caller realigned its stack.
using GSSetupPrimRoutine = void(LYR_MS_ABI*)(const GSVertexSW* vertices, const uint16_t* index,
                                             const GSVertexSW& dscan, GSScanlineLocalData& local);
using GSDrawScanlineRoutine = void(LYR_MS_ABI*)(int32_t pixels, int32_t left, int32_t top, const GSVertexSW& scan,
                                                GSScanlineLocalData& local);
using GSDrawEdgeRoutine = GSDrawScanlineRoutine;

namespace isa_native {

// The draw the rasterizer works on, as far as the scanline drawer touches it.
struct GSRasterizerData {
    virtual ~GSRasterizerData() = default;

    int32_t scissor[4] = {};
    int32_t bbox[4] = {};
    uint32_t primClass = 7;
    GSVertexSW* vertices = nullptr;
    int32_t vertexCount = 0;
    uint16_t* indices = nullptr;
    int32_t indexCount = 0;
    int64_t frame = 0;
    int32_t pixels = 0;
    int32_t serial = 0;
    uint8_t scanmsk = 0;
    GSScanlineDrawParams scanlineParams{};
    GSSetupPrimRoutine setupPrim = nullptr;
    GSDrawScanlineRoutine drawScanline = nullptr;
    GSDrawEdgeRoutine drawEdge = nullptr;
    // Rows of different bands share GS memory (a zero or short buffer width,
    // rows past the end of memory, frame and depth on common pages): the
    // workers would race over it, so the draw is drawn in order on one thread.
    bool rowsShareMemory = false;
};

} // namespace isa_native
