// The setup-prim generator: per set-up key one routine that writes a
// primitive's skip, step4 and flat fields from its gradients, as the C++
// set-up routine does.
#pragma once

#include "GSNewCodeGenerator.h"
#include "GSScanlineFunctionMap.h"

namespace isa_native {

class GSSetupPrimCodeGenerator : public GSNewCodeGenerator {
public:
    GSSetupPrimCodeGenerator(GSScanlineKey key, void* code, size_t maxSize);
    void Generate();

private:
    void EmitDepthSetup();
    void EmitTextureSetup();
    void EmitColorSetup();
    void EmitLastVertex(int indexSlot);
    void MultiplyPs(const Xbyak::Xmm& d, const Xbyak::Xmm& a, const Xbyak::Operand& b);
    void BroadcastScalar(const Xbyak::Xmm& x, const Xbyak::Address& m);
    // Low 16 bits of each i32 lane copied into both halves of the lane.
    void EmitLow16Pairs(const Xbyak::Xmm& x);
    const Xbyak::Xmm& Offsets(int record) const { return *offsets[record]; }

    const bool useDepth;
    const bool useFog;
    const bool useTexture;
    const bool useColor;
    const int records;
    bool lastVertexLoaded = false;
    const Xbyak::Xmm* offsets[5];
};

} // namespace isa_native

GSGeneratedRoutine GenerateSetupPrimRoutine(uint64_t key, uint8_t* code, size_t limit);
