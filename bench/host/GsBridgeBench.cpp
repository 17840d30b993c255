// The bridge's per-packet and late-read costs. GIF packets through
// kelvanegs::transferGif (the real bridge open on the null renderer) against
// GSState::TransferGIFPath3 called directly on the same renderer: the
// bridge's own work should stay within 5 %. readDepth calls per second on a
// second thread while the main thread publishes a snapshot every V-blank's
// worth of calls.
#include "GS.h"
#include "GifPacketBuilder.h"
#include "GsBridgeState.h"
#include "KelvaneGs.h"
#include "Threading.h"
#include "Renderers/Common/GSRenderer.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Both start from the same state: nothing queued.
constexpr std::int32_t kVsyncFlush = 0x2000;

// Sixteen sprites of A+D pairs, the common shape of a game's PATH3 traffic.
std::vector<std::uint8_t> spritePacket()
{
    giftest::GifPacketBuilder p;
    p.ad({{0x00, 6}});  // PRIM: sprite
    for (int i = 0; i < 16; ++i)
        p.ad({{0x01, giftest::rgbaq(255, std::uint8_t(i * 16), 0, 128)},
              {0x05, giftest::xyz2(std::uint32_t(i * 16) << 4, 0, 0)},
              {0x05, giftest::xyz2(std::uint32_t(i * 16 + 8) << 4, 8 << 4, 0)}});
    return p.bytes;
}

struct OpenBridge {
    OpenBridge()
    {
        kelvanegs::installGsBridge(kelvanegs::makeKelvaneGsBridge());
        kelvanegs::Settings settings;
        settings.nullRenderer = true;
        std::string error;
        opened = kelvanegs::open(kelvanegs::NativeWindow{}, settings, error);
    }
    ~OpenBridge() { kelvanegs::close(); }
    bool opened = false;
};

OpenBridge& bridge()
{
    static OpenBridge open;
    return open;
}

void BM_TransferGifThroughTheBridge(benchmark::State& state)
{
    if (!bridge().opened) {
        state.SkipWithError("the bridge did not open");
        return;
    }
    const std::vector<std::uint8_t> packet = spritePacket();
    const std::uint32_t quadwords = std::uint32_t(packet.size() / 16);
    GSGetCurrentRenderer()->FlushForReason(kVsyncFlush);
    for (auto _ : state)
        kelvanegs::transferGif(3, packet.data(), quadwords);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TransferGifThroughTheBridge);

void BM_TransferGifPath3Directly(benchmark::State& state)
{
    GSRenderer* renderer = bridge().opened ? GSGetCurrentRenderer() : nullptr;
    if (!renderer) {
        state.SkipWithError("the bridge did not open");
        return;
    }
    const std::vector<std::uint8_t> packet = spritePacket();
    const std::uint32_t quadwords = std::uint32_t(packet.size() / 16);
    renderer->FlushForReason(kVsyncFlush);
    for (auto _ : state)
        renderer->TransferGIFPath3(packet.data(), quadwords);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TransferGifPath3Directly);

void BM_ReadDepthWhileTheMainThreadPublishes(benchmark::State& state)
{
    kelvanegs::GsLateReads reads;
    std::vector<std::uint8_t> memory(4u << 20, 0x5A);
    reads.publishSnapshot(memory.data(), 0, 4);
    std::atomic<bool> done{false};
    Threading::Thread main;
    main.start([&] {
        while (!done.load(std::memory_order_relaxed)) {
            reads.publishSnapshot(memory.data(), 0, 4);
            std::this_thread::yield();
        }
    });
    std::uint8_t got[16];
    for (auto _ : state) {
        reads.read(got, sizeof got, 0x30000000 | 4u << 16, 0, 4);
        benchmark::DoNotOptimize(got);
    }
    done = true;
    main.join();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReadDepthWhileTheMainThreadPublishes)->UseRealTime();

// The same reads with nobody publishing: the baseline of the lock's cost.
void BM_ReadDepthAlone(benchmark::State& state)
{
    kelvanegs::GsLateReads reads;
    std::vector<std::uint8_t> memory(4u << 20, 0x5A);
    reads.publishSnapshot(memory.data(), 0, 4);
    std::uint8_t got[16];
    for (auto _ : state) {
        reads.read(got, sizeof got, 0x30000000 | 4u << 16, 0, 4);
        benchmark::DoNotOptimize(got);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReadDepthAlone);

} // namespace

BENCHMARK_MAIN();
