// Emission speed of the VU recompiler's x86-64 emitter: instructions per
// second for a mixed sequence of general-purpose and SIMD forms, beside
// copying the bytes that sequence produces.
#include "emitter/x86Emitter.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

using namespace x86Emitter;

alignas(16) uint32_t g_record[64];
constexpr int kInstructionsPerSequence = 24;
constexpr int kSequences = 64;

// What a block of VU code looks like to the emitter: record loads and
// stores, integer arithmetic, vector operations, a branch.
void EmitMixedSequence()
{
    xEmitMov(EAX, xPtr32(&g_record[2]));
    xEmitAlu(xADD, EAX, 4);
    xEmitAlu(xAND, EAX, 0x3FFF);
    xEmitMov(xPtr32(&g_record[2]), EAX);
    xEmitMovImm(ECX, 0x1234);
    xEmitShift(xSHL, ECX, 4);
    xEmitLea(EDX, xPtr32(RCX + RAX * 2 + 16), true);
    xEmitTest(R12D, 0x40);
    xEmitLoadVector(xMOVAPS_MOVUPS, XMM1, xPtr128(RAX * 1 + 0x4000));
    xEmitSimd(xADDPS, XMM2, XMM1, XMM3);
    xEmitSimd(xMULPS, XMM4, XMM2, XMM9);
    xEmitSimd(xSUBPS, XMM5, XMM4, XMM3);
    xEmitSimd(xPSHUFD, XMM6, XMM5, uint8_t{0x1B});
    xEmitSimd(xMINPS, XMM6, XMM6, xPtr128(&g_record[4]));
    xEmitSimd(xMAXPS, XMM6, XMM6, xPtr128(&g_record[8]));
    xEmitSimdShift(xPSRLD, XMM7, XMM6, 4);
    xEmitSimd(xPAND, XMM7, XMM7, XMM8);
    xEmitMovss(XMM15, XMM15, XMM7);
    xEmitMovd(EAX, XMM7);
    xEmitStoreVector(xMOVAPS_MOVUPS, xPtr128(RAX * 1 + 0x4010), XMM6);
    xEmitAlu(xCMP, EAX, 0);
    const xForwardJumpRecord skip = xEmitForwardJump(1, xNE);
    xEmitIncDec(xINC, ECX);
    xSetForwardJumpTarget(skip);
    xEmitJump(xAlways, xGetPtr() - 64);
}

std::vector<uint8_t>& Buffer()
{
    static std::vector<uint8_t> buffer(1 << 16);
    return buffer;
}

size_t EmitAll()
{
    uint8_t* start = Buffer().data();
    xSetPtr(start);
    for (int i = 0; i < kSequences; ++i)
        EmitMixedSequence();
    return static_cast<size_t>(xGetPtr() - start);
}

void BM_EmitMixedForms(benchmark::State& state)
{
    xEmitUseVex = static_cast<uint8_t>(state.range(0));
    size_t bytes = 0;
    for (auto _ : state) {
        bytes = EmitAll();
        benchmark::DoNotOptimize(Buffer().data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kInstructionsPerSequence * kSequences);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    state.SetLabel(state.range(0) ? "VEX" : "SSE");
    xEmitUseVex = 0;
}
BENCHMARK(BM_EmitMixedForms)->Arg(0)->Arg(1);

// The floor: copying the bytes the emitter wrote.
void BM_MemcpySameBytes(benchmark::State& state)
{
    xEmitUseVex = static_cast<uint8_t>(state.range(0));
    const size_t bytes = EmitAll();
    xEmitUseVex = 0;
    std::vector<uint8_t> copy(bytes);
    for (auto _ : state) {
        std::memcpy(copy.data(), Buffer().data(), bytes);
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kInstructionsPerSequence * kSequences);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    state.SetLabel(state.range(0) ? "VEX" : "SSE");
}
BENCHMARK(BM_MemcpySameBytes)->Arg(0)->Arg(1);

} // namespace
