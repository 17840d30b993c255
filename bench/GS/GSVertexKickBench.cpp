// Vertices kicked per second per primitive type through the run members
// (whole ST, RGBAQ, XYZ2 tags, every primitive visible, one batch below the
// vertex-count limits), beside a plain copy of the same vertex data; and
// textured drawing in the plain and the auto-flush builds, while the overlap
// test never fires and in its worst case.
#include "GSActiveConfig.h"
#include "Renderers/Common/GSRenderer.h"
#include "GifPacketBuilder.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

class NullRenderer final : public GSRenderer {
public:
    GSTexture* RenderDisplayOutput(int, float&, int&) override { return nullptr; }
    void DrawPrimitives() override
    {
        benchmark::DoNotOptimize(indexQueue->count);
        overlapFlushes += flushReason == GSFlushAutoFlush;
    }
    int64_t overlapFlushes = 0;
};

NullRenderer& State()
{
    static NullRenderer* gs = new NullRenderer;
    return *gs;
}

constexpr uint32_t kVertices = 9000;


// A run tag of kVertices groups whose primitives of type prim all stay visible.
std::vector<uint8_t> Stream(uint32_t prim)
{
    giftest::GifPacketBuilder s;
    s.tag(kVertices, giftest::kPacked, 3, 0x512);
    for (uint32_t i = 0; i < kVertices; i++) {
        uint32_t x = (i * 16) % 4096 + 16, y = (i & 1) ? 800 : 16;
        if (prim == GS_SPRITE)
            x = (i & 1) ? 320 : 16;
        if (prim == GS_TRIANGLEFAN && i == 0)
            x = y = 0;
        s.qword(0, 0x3F800000);
        s.qword(0x000000FF000000FFull, 0x000000FF000000FFull);
        s.qword(x | (uint64_t{y} << 32), i);
    }
    return s.bytes;
}

void Setup(NullRenderer& gs, uint32_t prim)
{
    gs.ResetGS(true);
    giftest::GifPacketBuilder s;
    s.tag(5, giftest::kPacked, 1, 0xE);
    s.qword(0xA0000, 0x4C);                  // FRAME_1: 640 wide
    s.qword(0x01BF0000027F0000ull, 0x40);    // SCISSOR_1: 640 x 448
    s.qword(0, 0x18);                        // XYOFFSET_1
    s.qword(0x100 | (uint64_t{1} << 32), 0x4E);  // ZBUF_1
    s.qword(prim, 0x00);                     // PRIM
    gs.TransferGIFPath3(s.data(), static_cast<uint32_t>(s.size() / 16));
}

// Also counts the overlap flushes per batch, which should stay 0.
void RunBatches(benchmark::State& st, NullRenderer& gs, const std::vector<uint8_t>& s, uint32_t vertices)
{
    gs.overlapFlushes = 0;
    for (auto _ : st) {
        gs.TransferGIFPath3(s.data(), static_cast<uint32_t>(s.size() / 16));
        st.PauseTiming();
        gs.FlushForReason(GSFlushIdle);
        gs.vertexQueue->head = gs.vertexQueue->tail = gs.vertexQueue->next = 0;
        st.ResumeTiming();
    }
    st.SetItemsProcessed(static_cast<int64_t>(st.iterations()) * vertices);
    st.counters["overlapFlushes"] = static_cast<double>(gs.overlapFlushes) / static_cast<double>(st.iterations());
}

void BM_KickRun(benchmark::State& st)
{
    const uint32_t prim = static_cast<uint32_t>(st.range(0));
    NullRenderer& gs = State();
    Setup(gs, prim);
    RunBatches(st, gs, Stream(prim), kVertices);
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

namespace {

// Selects the build: hardware renderer, auto-flush level 0 (plain) or 2.
void SelectBuild(NullRenderer& gs, bool autoFlush)
{
    const GSConfig previous = ActiveGSConfig;
    ActiveGSConfig.RendererCode = -1;
    ActiveGSConfig.HwAutoFlushLevel = autoFlush ? 2 : 0;
    gs.ApplySettingsChange(previous);
}

// A C_32 frame at 0; a 1024 x 1024 C_32 texture at tbp; PRIM with TME.
void SetupTextured(NullRenderer& gs, uint32_t prim, uint32_t tbp)
{
    Setup(gs, prim);
    giftest::GifPacketBuilder s;
    s.tag(2, giftest::kPacked, 1, 0xE);
    s.qword(tbp | (uint64_t{10} << 14) | (uint64_t{10} << 26) | (uint64_t{10} << 30), 0x06);  // TEX0_1
    s.qword(prim | 0x10, 0x00);                                                              // PRIM, TME
    gs.TransferGIFPath3(s.data(), static_cast<uint32_t>(s.size() / 16));
}

// Textured primitives that never flush. Sampling a texture away from the
// frame (self 0), the test stops at its base check; sampling the frame at
// texel (0, 0) (self 1), it goes through the boxes to the draw rectangle.
// Arguments: type, build (0 plain, 1 auto-flush), self.
void BM_KickTextured(benchmark::State& st)
{
    const uint32_t prim = static_cast<uint32_t>(st.range(0));
    NullRenderer& gs = State();
    SelectBuild(gs, st.range(1) != 0);
    SetupTextured(gs, prim, st.range(2) ? 0 : 0x1000);
    RunBatches(st, gs, Stream(prim), kVertices);
    SelectBuild(gs, false);
}
BENCHMARK(BM_KickTextured)
    ->ArgsProduct({{GS_TRIANGLELIST, GS_TRIANGLESTRIP, GS_SPRITE}, {0, 1}, {0, 1}})
    ->ArgNames({"prim", "autoFlush", "self"});

// The worst case: 2 x 2 pixel sprites on a 4-pixel grid that sample the
// frame they draw to, each from a gap between the queued sprites and from
// another texture page than the sprite before, so every sprite walks back
// over every queued sprite and meets none.
std::vector<uint8_t> SelfTexturingSprites(uint32_t sprites)
{
    giftest::GifPacketBuilder s;
    s.tag(sprites * 2, giftest::kPacked, 3, 0x512);
    for (uint32_t i = 0; i < sprites; i++) {
        const uint32_t x = (i % 160) * 4, y = (i / 160) * 4;
        const float u = (i & 1) ? 66.0f : 2.0f;
        for (uint32_t corner = 0; corner < 2; corner++) {
            const float su = (u + static_cast<float>(corner)) / 1024.0f, tv = (2.0f + static_cast<float>(corner)) / 1024.0f;
            uint64_t st;
            std::memcpy(&st, &su, 4);
            uint32_t tbits;
            std::memcpy(&tbits, &tv, 4);
            st |= uint64_t{tbits} << 32;
            s.qword(st, 0x3F800000);
            s.qword(0x000000FF000000FFull, 0x000000FF000000FFull);
            s.qword(((x + 2 * corner) << 4) | (uint64_t{(y + 2 * corner) << 4} << 32), 0);
        }
    }
    return s.bytes;
}

void BM_SpriteWalkBackWorstCase(benchmark::State& st)
{
    constexpr uint32_t kSprites = 4500;
    NullRenderer& gs = State();
    SelectBuild(gs, st.range(0) != 0);
    SetupTextured(gs, GS_SPRITE, 0);
    RunBatches(st, gs, SelfTexturingSprites(kSprites), kSprites * 2);
    SelectBuild(gs, false);
}
BENCHMARK(BM_SpriteWalkBackWorstCase)->Arg(0)->Arg(1)->ArgName("autoFlush");

}  // namespace

BENCHMARK_MAIN();
