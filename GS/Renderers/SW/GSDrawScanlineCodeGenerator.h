// The draw-scanline generator: one x86-64 span routine per selector, in
// 4-pixel groups, with the Windows x64 frame the C++ routine types call.
// Only keys the developer's choice file sends to the C++ routine get the
// tail jump to it; every other key is emitted here.
#pragma once

#include "GSNewCodeGenerator.h"
#include "GSScanlineFunctionMap.h"

#include <cstddef>
#include <cstdint>

// The read-only constants of the generated routines, addressed through r14.
struct alignas(16) ScanlineConstantTable {
    int32_t laneMasks[8][4];
    float laneOffsets[5][4];
    uint32_t log2Coefficients[4][4];
    uint64_t overflowBias[2];  // -2147483648.4999995 in both lanes
};
static_assert(offsetof(ScanlineConstantTable, overflowBias) == 272);
extern const ScanlineConstantTable ScanlineConstants;

// Where a jump or a lea from `from` (the end of the instruction for a jump)
// reaches `target` with a 32-bit displacement.
bool JumpWithinReach(const void* from, const void* target);
bool ConstantTableWithinReach(const void* routineStart, const void* table);

namespace isa_native {

class GSDrawScanlineCodeGenerator : public GSNewCodeGenerator {
public:
    GSDrawScanlineCodeGenerator(GSScanlineKey key, void* code, size_t maxSize);
    void Generate();

private:
    void EmitReferenceTailJump();
    void EmitPrologue();
    void EmitEpilogue();
    void EmitSpanSetup();
    void EmitStep();
    void EmitColumnPointer();
    void EmitDepthTest(const Xbyak::Xmm& s1, const Xbyak::Xmm& s2);
    void EmitTextureSample();
    void EmitCoordinates();
    void EmitSampleLevel(bool halfTexel, bool spriteWeight, int levelOffset);
    void EmitBroadcast(const Xbyak::Xmm& x, uint32_t value);
    void EmitUvWrap(const Xbyak::Xmm& uv0, const Xbyak::Xmm* uv1);
    void EmitTexelIndex(const Xbyak::Xmm& dst, const Xbyak::Xmm& uSource, const Xbyak::Xmm& vSource);
    void EmitReadTexel(const Xbyak::Xmm& dst, const Xbyak::Xmm& index, int lane, int levelOffset);
    void EmitTexelFetch(int levelOffset);
    void EmitMipTextureSample();
    void EmitLevelOfDetail();
    void EmitPerPixelShift();
    void EmitMipBase(int lane, int levelOffset);
    void EmitClamp8(const Xbyak::Xmm& x);
    void EmitReplaceAlphaByVertexAlpha();
    void EmitAlphaFunction();
    void EmitLoadWriteMasks();
    void EmitAlphaTest();
    void EmitColorFunction();
    void EmitFog();
    void EmitFrameRead();
    void EmitDestAlphaTest();
    void EmitPackWriteMask();
    void EmitDepthWrite();
    void EmitAlphaBlend();
    void EmitBlendChannel(const Xbyak::Xmm& c, const Xbyak::Xmm& d, const Xbyak::Xmm& saved, bool& factorReady);
    void EmitFrameWrite();
    void EmitLaneMask();
    void EmitAllOnes(const Xbyak::Xmm& x);
    const Xbyak::Xmm& LateScratch() const;
    bool SpillsTestMask() const;
    void EmitReadPixels(const Xbyak::Xmm& dst, const Xbyak::Reg64& address);
    void EmitWritePixels(const Xbyak::Xmm& src, const Xbyak::Reg64& address, const Xbyak::Reg8& mask, bool fast,
                         uint32_t format);
    void EmitWritePixel(const Xbyak::Xmm& src, const Xbyak::Reg64& address, int i, uint32_t format);

    Xbyak::Label loop;
    Xbyak::Label step;
    Xbyak::Label exit;
};

} // namespace isa_native

// The drawer's generator of draw and edge routines: at most `limit` bytes at `code`.
GSGeneratedRoutine GenerateDrawScanlineRoutine(uint64_t key, uint8_t* code, size_t limit);
