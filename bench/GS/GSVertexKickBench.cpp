// Vertices kicked per second per primitive type through the run members
// (whole ST, RGBAQ, XYZ2 tags, every primitive visible, one batch below the
// vertex-count limits), beside a plain copy of the same vertex data.
#include "GSRenderer.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

class NullRenderer final : public GSRenderer {
public:
    void DrawPrimitives() override { benchmark::DoNotOptimize(indexQueue->count); }
};

NullRenderer& State()
{
    static NullRenderer* gs = new NullRenderer;
    return *gs;
}

constexpr uint32_t kVertices = 9000;

void Unit(std::vector<uint8_t>& out, uint64_t lo, uint64_t hi)
{
    const size_t at = out.size();
    out.resize(at + 16);
    std::memcpy(&out[at], &lo, 8);
    std::memcpy(&out[at + 8], &hi, 8);
}

uint64_t Tag(uint64_t nloop, uint64_t flg, uint64_t nreg) { return nloop | (flg << 58) | (nreg << 60); }

// A run tag of kVertices groups whose primitives of type prim all stay visible.
std::vector<uint8_t> Stream(uint32_t prim)
{
    std::vector<uint8_t> s;
    Unit(s, Tag(kVertices, 0, 3), 0x512);
    for (uint32_t i = 0; i < kVertices; i++) {
        uint32_t x = (i * 16) % 4096 + 16, y = (i & 1) ? 800 : 16;
        if (prim == GS_SPRITE)
            x = (i & 1) ? 320 : 16;
        if (prim == GS_TRIANGLEFAN && i == 0)
            x = y = 0;
        Unit(s, 0, 0x3F800000);
        Unit(s, 0x000000FF000000FFull, 0x000000FF000000FFull);
        Unit(s, x | (uint64_t{y} << 32), i);
    }
    return s;
}

void Setup(NullRenderer& gs, uint32_t prim)
{
    gs.ResetGS(true);
    std::vector<uint8_t> s;
    Unit(s, Tag(5, 0, 1), 0xE);
    Unit(s, 0xA0000, 0x4C);                  // FRAME_1: 640 wide
    Unit(s, 0x01BF0000027F0000ull, 0x40);    // SCISSOR_1: 640 x 448
    Unit(s, 0, 0x18);                        // XYOFFSET_1
    Unit(s, 0x100 | (uint64_t{1} << 32), 0x4E);  // ZBUF_1
    Unit(s, prim, 0x00);                     // PRIM
    gs.TransferGIFPath3(s.data(), static_cast<uint32_t>(s.size() / 16));
}

void BM_KickRun(benchmark::State& st)
{
    const uint32_t prim = static_cast<uint32_t>(st.range(0));
    NullRenderer& gs = State();
    Setup(gs, prim);
    const std::vector<uint8_t> s = Stream(prim);
    for (auto _ : st) {
        gs.TransferGIFPath3(s.data(), static_cast<uint32_t>(s.size() / 16));
        st.PauseTiming();
        gs.FlushForReason(GSFlushIdle);
        gs.vertexQueue->head = gs.vertexQueue->tail = gs.vertexQueue->next = 0;
        st.ResumeTiming();
    }
    st.SetItemsProcessed(static_cast<int64_t>(st.iterations()) * kVertices);
}
BENCHMARK(BM_KickRun)->DenseRange(0, 6)->ArgName("prim");

// The baseline: the same vertex data copied into vertex records.
void BM_PlainCopy(benchmark::State& st)
{
    const std::vector<uint8_t> s = Stream(GS_TRIANGLELIST);
    std::vector<GSDrawVertex> out(kVertices);
    for (auto _ : st) {
        const uint8_t* g = s.data() + 16;
        for (uint32_t i = 0; i < kVertices; i++, g += 48) {
            GSDrawVertex& v = out[i];
            std::memcpy(&v.S, g, 8);
            std::memcpy(&v.Q, g + 8, 4);
            v.RGBA[0] = g[16];
            v.RGBA[1] = g[20];
            v.RGBA[2] = g[24];
            v.RGBA[3] = g[28];
            std::memcpy(&v.X, g + 32, 2);
            std::memcpy(&v.Y, g + 36, 2);
            std::memcpy(&v.Z, g + 40, 4);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    st.SetItemsProcessed(static_cast<int64_t>(st.iterations()) * kVertices);
}
BENCHMARK(BM_PlainCopy);

}  // namespace

BENCHMARK_MAIN();
