// VU1 interpreter speed on the integration microprogram (a batch of 30
// vertices transformed and kicked as one GIF packet): instruction pairs per
// second, beside the same transform and packet written by plain host code.
#include "PS2Memory.h"
#include "VuTransformProgram.h"
#include "graphics/VUInterpreter.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

namespace vuasm = lyr::test::vu;

constexpr uint32_t kVertices = vuasm::kTransformMaxVertices;
constexpr uint32_t kTop = 0x100;
const auto& kMatrix = vuasm::kTransformBenchMatrix;

void fillBatch(uint8_t* data) { vuasm::fillTransformBatch(data, kTop, kVertices); }

void BM_VuInterpreterTransformBatch(benchmark::State& state)
{
    std::vector<uint8_t> micro(kVu1MemorySize);
    std::vector<uint8_t> data(kVu1MemorySize);
    vuasm::transformProgram().copyTo(micro.data(), kVu1MemorySize);
    fillBatch(data.data());
    PS2Memory memory;
    memory.vu1Code = micro.data();
    uint64_t packetBytes = 0;
    memory.gifPacketConsumer = [&packetBytes](const uint8_t*, uint32_t size) { packetBytes += size; };
    VUInterpreter vu(1);
    for (auto _ : state) {
        vu.startProgram(micro.data(), kVu1MemorySize, data.data(), kVu1MemorySize, nullptr, &memory, 0, kTop,
                        kVertices, 0x10000);
        benchmark::DoNotOptimize(packetBytes);
    }
    memory.vu1Code = nullptr;
    state.SetItemsProcessed(int64_t(state.iterations() * vuasm::transformPairs(kVertices)));
    state.counters["packet_bytes"] = double(packetBytes) / double(state.iterations());
}
BENCHMARK(BM_VuInterpreterTransformBatch);

// The natural baseline: the same transform and packet in host code.
void BM_HostTransformBatch(benchmark::State& state)
{
    std::vector<uint8_t> data(kVu1MemorySize);
    fillBatch(data.data());
    std::vector<uint32_t> packet(4 + 8 * kVertices);
    for (auto _ : state) {
        std::memcpy(packet.data(), data.data() + vuasm::kTransformTagQw * 16, 16);
        uint32_t* out = packet.data() + 4;
        for (uint32_t v = 0; v < kVertices; ++v) {
            float pos[4];
            std::memcpy(pos, data.data() + (kTop + v) * 16, 16);
            std::memcpy(out, data.data() + (kTop + kVertices + v) * 16, 16);
            for (uint32_t c = 0; c < 4; ++c) {
                const float t = kMatrix[0][c] * pos[0] + kMatrix[1][c] * pos[1] + kMatrix[2][c] * pos[2] + kMatrix[3][c];
                out[4 + c] = uint32_t(int32_t(t * 16.0f));
            }
            out += 8;
        }
        benchmark::DoNotOptimize(packet.data());
        benchmark::ClobberMemory();
    }
    // Counted in the interpreter's pairs, so both lines compare per batch.
    state.SetItemsProcessed(int64_t(state.iterations() * vuasm::transformPairs(kVertices)));
}
BENCHMARK(BM_HostTransformBatch);

}  // namespace
