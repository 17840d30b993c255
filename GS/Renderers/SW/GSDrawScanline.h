// The scanline drawer: per draw key the set-up, span and edge routines of the
// software rasterizer, made once and kept in its two maps, and the C++
// reference routines that stand behind (and check) the generated ones.
#pragma once

#include "GSScanlineData.h"
#include "GSScanlineFunctionMap.h"

#include <cstdint>

// The reference span routine: draws `pixels` pixels of row `top` from `left`.
void LYR_MS_ABI DrawScanlineReference(int32_t pixels, int32_t left, int32_t top, const GSVertexSW& scan,
                                      GSScanlineLocalData& local);
// The reference set-up routine: writes the skip, step4 and flat fields a
// generated set-up routine writes for the local data's set-up key, nothing else.
void LYR_MS_ABI SetupPrimReference(const GSVertexSW* vertices, const uint16_t* index, const GSVertexSW& dscan,
                                   GSScanlineLocalData& local);

// Where the "GS stats" lines go; standard output unless replaced (null restores it).
using GSStatsOutput = void (*)(const char* text);
void SetScanlineStatsOutput(GSStatsOutput output);
// Whether LY1_TRACE asks for the "GS stats" table (the word "gsstats").
bool ScanlineStatsRequested();

namespace isa_native {

// What one FillRect wrote: whole 256-byte blocks and single pixels.
struct GSFillCounts {
    uint32_t blocks = 0;
    uint32_t pixels = 0;
};

class GSDrawScanline {
public:
    using SetupMap = GSCodeGeneratorFunctionMap<GSSetupPrimRoutine>;
    using DrawMap = GSCodeGeneratorFunctionMap<GSDrawScanlineRoutine>;

    // Without generators both maps hand out the C++ reference routines.
    GSDrawScanline();
    GSDrawScanline(GSRoutineGenerator setupGenerator, GSRoutineGenerator drawGenerator);
    virtual ~GSDrawScanline();
    GSDrawScanline(const GSDrawScanline&) = delete;
    GSDrawScanline& operator=(const GSDrawScanline&) = delete;

    // The generators of the C++ path.
    static GSGeneratedRoutine ReferenceSetupGenerator(uint64_t key, uint8_t* code, size_t limit);
    static GSGeneratedRoutine ReferenceDrawGenerator(uint64_t key, uint8_t* code, size_t limit);
    // The code generators (draw keys they cannot emit jump to the C++ routine).
    static GSGeneratedRoutine GeneratedSetupGenerator(uint64_t key, uint8_t* code, size_t limit);
    static GSGeneratedRoutine GeneratedDrawGenerator(uint64_t key, uint8_t* code, size_t limit);

    static void BeginDraw(const GSRasterizerData& data, GSScanlineLocalData& local);
    void ResetCodeCache();
    // The solid-sprite path: fills the rectangle (right and bottom exclusive) of
    // the depth buffer, then of the frame, with the sprite's constant values
    // under the draw's write masks, whole blocks where it covers them.
    GSFillCounts FillRect(const int32_t (&rect)[4], const GSVertexSW& vertex, GSScanlineLocalData& local);
    void PrintScanlineStats();
    // One draw through the span routine of `key` in V-sync frame `frame`: its
    // primitives, the pixels handed to its routines and the ticks it took.
    void CountDraw(uint64_t key, int64_t frame, uint64_t prims, uint64_t pixels, uint64_t ticks);

    SetupMap setupMap;
    DrawMap drawMap;
    // Draws are counted only while set: off, a draw pays one test of it.
    bool countStats = false;
};

// Fills the draw's three routine slots; false when a routine could not be made
// (the code area is full).
bool LookupDrawFunctions(GSDrawScanline& drawer, GSRasterizerData& data);

} // namespace isa_native
