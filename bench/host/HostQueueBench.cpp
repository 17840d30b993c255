// GIF packets through the host GS queue: queueGifPacket, the hand-over and
// the drain into a renderer that only counts, against copying the same bytes
// into one buffer. "allocs" counts heap allocations per batch once warm.
#include "CountedAllocations.h"
#include "KelvaneGs.h"
#include "SdlHost.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

// The counting operator new below pairs with free in operator delete.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {

struct CountingBridge final : kelvanegs::GsBridge {
    std::uint64_t quadwords = 0;
    bool open(const kelvanegs::NativeWindow&, const kelvanegs::Settings&, std::string&) override { return true; }
    void close() override {}
    std::string rendererName() override { return "counting"; }
    void transferGif(int, const std::uint8_t*, std::uint32_t q) override { quadwords += q; }
    void vsync(const std::uint8_t*) override {}
    void readLocalMemory(std::uint8_t*, std::uint32_t) override {}
    bool copyDepth() override { return false; }
    void noteDepthBuffer() override {}
    void collectDepthCopies() override {}
    void readDepth(std::uint8_t*, std::uint32_t, std::uint64_t, std::uint64_t, std::uint64_t) override {}
    void resizeWindow(int, int, double) override {}
    bool readFramebuffer(std::vector<std::uint8_t>*, std::uint32_t*, std::uint32_t*) override { return false; }
    void takeStatistics(kelvanegs::Statistics&) override {}
    void textureMemoryStatistics(kelvanegs::TextureMemory&) override {}
};

constexpr std::uint32_t kPacketBytes = 256;
constexpr int kPacketsPerBatch = 192;  // 192 records of 272 bytes: one hand-over

void BM_HostQueueGifPackets(benchmark::State& state)
{
    auto owned = std::make_unique<CountingBridge>();
    CountingBridge* bridge = owned.get();
    kelvanegs::installGsBridge(std::move(owned));
    kelvanegs::HostSettings settings;
    kelvanegs::SdlHost host(settings);
    std::vector<std::uint8_t> packet(kPacketBytes, 0x5A);
    auto batch = [&] {
        for (int i = 0; i < kPacketsPerBatch; ++i)
            host.queueGifPacket(3, packet.data(), kPacketBytes);
        host.runFrame();
    };
    for (int warm = 0; warm < 64; ++warm)
        batch();
    const std::uint64_t before = allocations.load();
    for (auto _ : state)
        batch();
    state.counters["allocs"] = benchmark::Counter(double(allocations.load() - before) / double(state.iterations()));
    state.SetItemsProcessed(state.iterations() * kPacketsPerBatch);
    state.SetBytesProcessed(state.iterations() * kPacketsPerBatch * kPacketBytes);
    benchmark::DoNotOptimize(bridge->quadwords);
    kelvanegs::installGsBridge(nullptr);
}
BENCHMARK(BM_HostQueueGifPackets);

// The baseline: the same packets copied once into a buffer that keeps its size.
void BM_CopyPacketsBaseline(benchmark::State& state)
{
    std::vector<std::uint8_t> packet(kPacketBytes, 0x5A);
    std::vector<std::uint8_t> buffer(kPacketsPerBatch * kPacketBytes);
    for (auto _ : state) {
        for (int i = 0; i < kPacketsPerBatch; ++i)
            std::memcpy(buffer.data() + std::size_t(i) * kPacketBytes, packet.data(), kPacketBytes);
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPacketsPerBatch);
    state.SetBytesProcessed(state.iterations() * kPacketsPerBatch * kPacketBytes);
}
BENCHMARK(BM_CopyPacketsBaseline);

} // namespace

BENCHMARK_MAIN();
