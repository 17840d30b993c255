// The GS state's hot paths: register writes through the all-A+D and the
// generic packed paths, vertex packets through the combined path, uploads in
// one piece and staged beside the image writer alone, and the vertex trace
// per primitive class beside a plain per-vertex loop.
#include "GSPsm.h"
#include "Renderers/Common/GSRenderer.h"
#include "GifPacketBuilder.h"

#include <benchmark/benchmark.h>

#include <cfloat>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

// Runs the whole GS state machine but draws nothing, so the figures hold the state's own cost.
// Reading the index count keeps the draw call from being optimised away.
class NullRenderer final : public GSRenderer {
public:
    GSTexture* RenderDisplayOutput(int, float&, int&) override { return nullptr; }
    void DrawPrimitives() override { benchmark::DoNotOptimize(indexQueue->count); }
};

// One renderer for the program: it owns the one GS local memory.
NullRenderer& State()
{
    // Allocated once and never deleted, so no destructor runs at exit. Every benchmark shares it,
    // and registers set by one stay set for the next unless it calls ResetState.
    static NullRenderer* gs = new NullRenderer;
    return *gs;
}

// The renderer as a reset leaves it.
NullRenderer& ResetState()
{
    NullRenderer& gs = State();
    gs.ResetGS(true);
    return gs;
}

// Sends the packet on path 3 once a round; a round is `writes` register writes.
void SendRounds(benchmark::State& st, NullRenderer& gs, const giftest::GifPacketBuilder& s, int64_t writes)
{
    // The transfer size is in 16-byte quadwords and includes the GIF tag: 512 A+D writes make 513
    // quadwords. The items count only the writes.
    for (auto _ : st)
        gs.TransferGIFPath3(s.data(), static_cast<uint32_t>(s.size() / 16));
    st.SetItemsProcessed(st.iterations() * writes);
}

void BM_RegisterWritesAllAD(benchmark::State& st)
{
    NullRenderer& gs = ResetState();
    giftest::GifPacketBuilder s;
    const int n = 512;
    // One register per loop with descriptor 0xE, A+D: each quadword carries the data in its low
    // half and the register address in its high half.
    s.tag(n, giftest::kPacked, 1, 0xE);
    const uint8_t addrs[] = {0x47, 0x3D, 0x3B, 0x42, 0x44, 0x45, 0x46, 0x49, 0x08, 0x14, 0x34, 0x4A};
    // A register comes round every 12 writes with its value moved on by 12 modulo 64, so no write
    // repeats the value that register was last given, not even across rounds: 0x47 ends a round at
    // 56 and starts the next at 0.
    for (int i = 0; i < n; i++)
        s.qword(static_cast<uint64_t>(i) & 0x3F, addrs[i % 12]);
    SendRounds(st, gs, s, n);
}
BENCHMARK(BM_RegisterWritesAllAD);

void BM_RegisterWritesGeneric(benchmark::State& st)
{
    NullRenderer& gs = ResetState();
    giftest::GifPacketBuilder s;
    const int loops = 128;
    // RGBAQ, ST, UV, FOG: four packed registers per loop, dispatched one by one.
    s.tag(loops, giftest::kPacked, 4, 0xA321);
    // Packed FOG takes its value from bits 100 to 107 of the quadword, which is bit 36 of the high
    // half, hence the shift.
    for (int i = 0; i < loops * 4; i++)
        s.qword(static_cast<uint64_t>(i), static_cast<uint64_t>(i) << 36);
    SendRounds(st, gs, s, loops * 4);
}
BENCHMARK(BM_RegisterWritesGeneric);

void BM_VertexPacketsCombined(benchmark::State& st)
{
    NullRenderer& gs = ResetState();
    giftest::GifPacketBuilder setup;
    setup.tag(2, giftest::kPacked, 1, 0xE);
    // Scissor of 0 to 639 by 0 to 447, then a frame buffer 10 * 64 = 640 pixels wide. Both are
    // sent once, before the timed loop.
    setup.qword(0 | (uint64_t{639} << 16) | (uint64_t{447} << 48), 0x40);
    setup.qword(uint64_t{10} << 16, 0x4C);
    gs.TransferGIFPath3(setup.data(), static_cast<uint32_t>(setup.size() / 16));
    giftest::GifPacketBuilder s;
    const int vertices = 600;
    std::mt19937 rng(1);
    // Descriptors are read from the low nibble up: ST, RGBAQ, XYZ2. ST comes first because it
    // supplies the Q that RGBAQ then takes. PRIM is a textured sprite, so 600 vertices make 300
    // sprites.
    s.tag(vertices, giftest::kPacked, 3, 0x512, false, true, 6 | 0x10);
    for (int v = 0; v < vertices; v++) {
        // S and T are 0.5 and Q is 1.0, as raw float bits.
        s.qword(0x3F000000 | (uint64_t{0x3F000000} << 32), 0x3F800000);
        s.qword(0x80 | (uint64_t{0x40} << 32), 0x20 | (uint64_t{0x80} << 32));
        // X and Y are 12.4 fixed point, so the shift by 4 turns 0 to 511 into whole pixels.
        s.qword(((rng() & 0x1FF) << 4) | (uint64_t{(rng() & 0x1FF) << 4} << 32), rng() & 0xFFFF);
    }
    for (auto _ : st) {
        gs.TransferGIFPath3(s.data(), static_cast<uint32_t>(s.size() / 16));
        // Closes the batch each round so vertices don't pile up from one iteration to the next.
        // The flush is part of the measured time.
        gs.FlushForReason(GSFlushReopen);
    }
    st.SetItemsProcessed(st.iterations() * vertices);
}
BENCHMARK(BM_VertexPacketsCombined);

// Starts a host-to-local transfer and returns a filled buffer of exactly the size it expects. The
// register at 0x53, TRXDIR, must be written last: it starts the transfer with the buffer, position
// and size set by the three before it.
std::vector<uint8_t> OpenUpload(NullRenderer& gs, uint32_t psm, uint32_t w, uint32_t h)
{
    giftest::GifPacketBuilder s;
    s.tag(4, giftest::kPacked, 1, 0xE);
    // The destination width is in units of 64 pixels, 4 for a 256-pixel upload, so w should be a
    // multiple of 64.
    s.qword((uint64_t{0x1000} << 32) | (uint64_t{w / 64} << 48) | (uint64_t{psm} << 56), 0x50);
    s.qword(0, 0x51);
    s.qword(w | (uint64_t{h} << 32), 0x52);
    s.qword(0, 0x53);
    gs.TransferGIFPath3(s.data(), static_cast<uint32_t>(s.size() / 16));
    return std::vector<uint8_t>(static_cast<size_t>(GSState::TransferSize(static_cast<int32_t>(w), static_cast<int32_t>(h), psm)), 0x5A);
}

// One 256x256 upload written in pieces of piece bytes (0: in one piece).
void BM_Image(benchmark::State& st, size_t piece)
{
    NullRenderer& gs = ResetState();
    const uint32_t psm = static_cast<uint32_t>(st.range(0));
    std::vector<uint8_t> data;
    for (auto _ : st) {
        // A transfer ends once its data has arrived, so each round opens a new one. Building that
        // packet and filling the buffer are timed too.
        data = OpenUpload(gs, psm, 256, 256);
        const size_t step = piece ? piece : data.size();
        // A 32-bit upload is 262144 bytes, so 4096-byte pieces make 64 calls. The min shortens the
        // last piece when the size isn't a multiple of the step.
        for (size_t at = 0; at < data.size(); at += step)
            gs.WriteImageData(data.data() + at, static_cast<int32_t>(std::min(step, data.size() - at)));
    }
    st.SetBytesProcessed(st.iterations() * static_cast<int64_t>(data.size()));
    st.SetLabel(GSPsmName(psm));
}
BENCHMARK_CAPTURE(BM_Image, OnePiece, 0)->Arg(PSM_C_32)->Arg(PSM_C_24)->Arg(PSM_P_8);
BENCHMARK_CAPTURE(BM_Image, Staged, 4096)->Arg(PSM_C_32)->Arg(PSM_C_24)->Arg(PSM_P_8);

void BM_ImageWriterAlone(benchmark::State& st)
{
    // No reset is needed, as the writer gets its registers as arguments. They describe the same
    // destination as OpenUpload: block 0x1000, width 4 * 64 = 256.
    NullRenderer& gs = State();
    const uint32_t psm = static_cast<uint32_t>(st.range(0));
    std::vector<uint8_t> data(static_cast<size_t>(GSState::TransferSize(256, 256, psm)), 0x5A);
    BITBLTBUFRegister b;
    b.DBP = 0x1000;
    b.DBW = 4;
    b.DPSM = psm;
    TRXPOSRegister p;
    TRXREGRegister r;
    r.RRW = 256;
    r.RRH = 256;
    for (auto _ : st) {
        // The write position starts from the top left again each round.
        int x = 0, y = 0;
        GSLocalMemory::Format(psm).WriteImage(gs.mem, x, y, data.data(), static_cast<int>(data.size()), b, p, r);
    }
    st.SetBytesProcessed(st.iterations() * static_cast<int64_t>(data.size()));
    st.SetLabel(GSPsmName(psm));
}
BENCHMARK(BM_ImageWriterAlone)->Arg(PSM_C_32)->Arg(PSM_C_24)->Arg(PSM_P_8);

struct Draw {
    std::vector<GSDrawVertex> v;
    std::vector<uint16_t> idx;
};

// The fixed seed gives both vertex trace benchmarks the same vertices. Indices are 16-bit, so n
// must not exceed 65536.
Draw RandomDraw(size_t n)
{
    std::mt19937 rng(9);
    Draw d;
    d.v.resize(n);
    for (size_t i = 0; i < n; i++) {
        GSDrawVertex& x = d.v[i];
        x.X = static_cast<uint16_t>(rng());
        x.Y = static_cast<uint16_t>(rng());
        x.Z = rng();
        x.FOG = rng() & 0xFF;
        // Copies the low four bytes of the index on a little-endian machine, so colours differ:
        // vertex 300 gets 2C 01 00 00.
        std::memcpy(x.RGBA, &i, 4);
        x.S = static_cast<float>(rng() % 1000) / 10.0f;
        x.T = static_cast<float>(rng() % 1000) / 10.0f;
        // Q lies between 0.1 and 10.0 and is never zero, so S / Q and T / Q stay finite.
        x.Q = static_cast<float>(1 + rng() % 100) / 10.0f;
        d.idx.push_back(static_cast<uint16_t>(i));
    }
    return d;
}

void BM_VertexTraceMeasure(benchmark::State& st)
{
    NullRenderer& gs = ResetState();
    gs.env.PRIM = 0x10 | 0x8;  // textured with STQ, Gouraud
    gs.SelectCurrentContext();
    const int cls = static_cast<int>(st.range(0));
    const Draw d = RandomDraw(6000);
    // 6000 divides by 1, 2 and 3, so the indices form whole primitives for points, lines,
    // triangles and sprites alike.
    for (auto _ : st)
        gs.vertexTrace.Measure(d.v.data(), d.idx.data(), 6000, 6000, cls);
    st.SetItemsProcessed(st.iterations() * 6000);
    st.SetLabel(GSPrimitiveClassName(static_cast<uint32_t>(cls)));
}
BENCHMARK(BM_VertexTraceMeasure)->DenseRange(0, 3);

// The natural baseline: one loop over every vertex, every lane.
void BM_VertexTraceScalarReference(benchmark::State& st)
{
    const Draw d = RandomDraw(6000);
    for (auto _ : st) {
        float mn[8], mx[8];
        // The limits start inverted so the first vertex replaces both. The lower one is -FLT_MAX
        // because FLT_MIN is the smallest positive normal float.
        for (int k = 0; k < 8; k++) {
            mn[k] = FLT_MAX;
            mx[k] = -FLT_MAX;
        }
        for (uint16_t i : d.idx) {
            const GSDrawVertex& v = d.v[i];
            const float lanes[8] = {static_cast<float>(v.X), static_cast<float>(v.Y), static_cast<float>(v.Z),
                                    static_cast<float>(v.FOG), v.S / v.Q, v.T / v.Q, v.Q, static_cast<float>(v.RGBA[0])};
            for (int k = 0; k < 8; k++) {
                mn[k] = lanes[k] < mn[k] ? lanes[k] : mn[k];
                mx[k] = lanes[k] > mx[k] ? lanes[k] : mx[k];
            }
        }
        // Without these the results would be unused and the compiler could drop the loop.
        benchmark::DoNotOptimize(mn);
        benchmark::DoNotOptimize(mx);
    }
    st.SetItemsProcessed(st.iterations() * 6000);
}
BENCHMARK(BM_VertexTraceScalarReference);

}  // namespace

BENCHMARK_MAIN();
