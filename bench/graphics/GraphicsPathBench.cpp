// VIF1 unpack throughput of the common vertex formats beside memcpy of the
// same output bytes (the floor an unpack cannot beat), and small GIF packets
// per second from a CHCR store through the chain walk, the hook and the batch.
#include "PS2Memory.h"
#include "graphics/DmaRegisters.h"
#include "graphics/GraphicsHooks.h"
#include "graphics/VifUnpack.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kQwords = 256;  // NUM 0: the largest single UNPACK

uint32_t unpackCommand(uint32_t vl, uint32_t vn, bool masked)
{
    return (0x60u | uint32_t(masked) << 4 | vn << 2 | vl) << 24;  // NUM 0, ADDR 0
}

void unpackBench(benchmark::State& state, uint32_t vl, uint32_t vn, bool masked)
{
    std::vector<uint8_t> vu(kVu1MemorySize);
    Vif1Registers regs;
    regs.cycle = 0x0101;
    regs.mask = masked ? 0x1B1B1B1B : 0;
    const uint32_t command = unpackCommand(vl, vn, masked);
    std::vector<uint8_t> payload(vifUnpackPayloadBytes(command, regs.cycle) + 16);
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] = uint8_t(i * 7);
    for (auto _ : state) {
        vif1Unpack(vu.data(), regs, command, payload.data(), payload.data() + payload.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kQwords * 16);
}

void BM_UnpackV4_32(benchmark::State& state) { unpackBench(state, 0, 3, false); }
void BM_UnpackV3_32(benchmark::State& state) { unpackBench(state, 0, 2, false); }
void BM_UnpackV4_16(benchmark::State& state) { unpackBench(state, 1, 3, false); }
void BM_UnpackV4_8Masked(benchmark::State& state) { unpackBench(state, 2, 3, true); }
BENCHMARK(BM_UnpackV4_32);
BENCHMARK(BM_UnpackV3_32);
BENCHMARK(BM_UnpackV4_16);
BENCHMARK(BM_UnpackV4_8Masked);

void BM_MemcpyUnpackOutput(benchmark::State& state)
{
    std::vector<uint8_t> vu(kVu1MemorySize);
    std::vector<uint8_t> source(kQwords * 16, 1);
    for (auto _ : state) {
        std::memcpy(vu.data(), source.data(), source.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kQwords * 16);
}
BENCHMARK(BM_MemcpyUnpackOutput);

// One GIF chain (cnt with a two-qword packet, end) per CHCR store.
void BM_SmallGifPacketThroughTheChain(benchmark::State& state)
{
    PS2Memory memory;
    memory.initialize();
    uint64_t hooked = 0;
    uint64_t consumed = 0;
    GifPacketBatch batch;
    batch.setConsumer([&](const uint8_t*, uint32_t) { ++consumed; });
    memory.gifPacketBatch = &batch;
    setGifPacketHook([&](uint32_t, const uint8_t*, uint32_t) { ++hooked; });

    const uint64_t chain[8] = {
        2u | uint64_t(dma::kCnt) << 28, 0,
        1u | 0x8000u | 1ull << 60, 0x0E,  // PACKED, NLOOP 1, NREG 1, A+D
        0x1234, 0x3F,
        uint64_t(dma::kEnd) << 28, 0,
    };
    std::memcpy(memory.rdram + 0x10000, chain, sizeof(chain));
    for (auto _ : state) {
        memory.writeIORegister(dma::kGif + dma::kTadr, 0x10000);
        memory.writeIORegister(dma::kGif, 1u << dma::kChcrModShift | dma::kChcrStr);
        memory.takePendingDmaInterrupts();
    }
    setGifPacketHook(nullptr);
    if (hooked != consumed || hooked != uint64_t(state.iterations()))
        state.SkipWithError("packets lost");
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_SmallGifPacketThroughTheChain);

}  // namespace
