// Throughput of the stubs the game calls most: block copies and fills through
// the region-span accessor, string length, and sprintf formatting.
#include "PS2Memory.h"
#include "R5900Context.h"
#include "stubs/Stubs.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

// One guest machine per benchmark. The stubs take their arguments from ctx and their data from
// memory, as they would for a guest call.
struct GuestSetup {
    GuestSetup()
    {
        memory.initialize();
        resetR5900Context(ctx);
    }

    // Sets only the low 64 bits of each register, zero-extended. Each round calls it again, so a
    // stub may change the registers freely.
    void args(uint32_t a0, uint32_t a1, uint32_t a2, uint32_t a3 = 0)
    {
        ctx.gpr[guest_reg::a0].u64[0] = a0;
        ctx.gpr[guest_reg::a1].u64[0] = a1;
        ctx.gpr[guest_reg::a2].u64[0] = a2;
        ctx.gpr[guest_reg::a3].u64[0] = a3;
    }

    PS2Memory memory;
    R5900Context ctx{};
};

void BM_Memcpy(benchmark::State& state)
{
    GuestSetup guest;
    const auto size = uint32_t(state.range(0));
    for (auto _ : state) {
        // The destination is the KSEG0 alias of physical 0x200000. Even the 1 MiB copy ends at
        // 0x300000, short of the source at 0x400000.
        guest.args(0x80200000, 0x00400000, size);
        ps2_stubs::memcpy(guest.memory.rdram, &guest.ctx, nullptr);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * size);
}
BENCHMARK(BM_Memcpy)->Arg(64)->Arg(4096)->Arg(1 << 20);

void BM_MemsetAcrossRamEnd(benchmark::State& state)
{
    GuestSetup guest;
    for (auto _ : state) {
        // With 64 MiB of RAM ending at 0x04000000, the fill puts 0x1000 bytes on each side of the
        // end.
        guest.args(0x03FFF000, 0, 0x2000);
        ps2_stubs::memset(guest.memory.rdram, &guest.ctx, nullptr);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 0x2000);
}
BENCHMARK(BM_MemsetAcrossRamEnd);

void BM_Strlen(benchmark::State& state)
{
    GuestSetup guest;
    // Fills 0x1000 to 0x10FE; the terminator at 0x10FF comes from the memory's initial contents.
    std::memset(guest.memory.rdram + 0x1000, 'a', 255);
    for (auto _ : state) {
        guest.args(0x1000, 0, 0);
        ps2_stubs::strlen(guest.memory.rdram, &guest.ctx, nullptr);
        benchmark::DoNotOptimize(guest.ctx.gpr[guest_reg::v0].u64[0]);
    }
}
BENCHMARK(BM_Strlen);

void BM_Sprintf(benchmark::State& state)
{
    GuestSetup guest;
    std::strcpy(reinterpret_cast<char*>(guest.memory.rdram + 0x2000), "score %6d combo %3d/%s");
    std::strcpy(reinterpret_cast<char*>(guest.memory.rdram + 0x3000), "max");
    for (auto _ : state) {
        guest.args(0x4000, 0x2000, 123456, 42);
        // The string for %s is the fifth argument, which the guest's convention passes in t0, a
        // register args doesn't set. The text is "score 123456 combo  42/max", 26 characters.
        guest.ctx.gpr[guest_reg::t0].u64[0] = 0x3000;
        ps2_stubs::sprintf(guest.memory.rdram, &guest.ctx, nullptr);
        benchmark::DoNotOptimize(guest.ctx.gpr[guest_reg::v0].u64[0]);
    }
}
BENCHMARK(BM_Sprintf);

}  // namespace
