// The software renderer: draws per second of a frame-like stream (small
// sprites between textured triangles) through DrawPrimitives with 0 to 8
// workers, through generated span routines and through the C++ ones, beside
// the same packets through PS2GsDevice and the runtime's CPU back end; and
// texture uploads per format in MB/s beside memcpy.
#include "BenchSoftwareRenderer.h"
#include "GSActiveConfig.h"
#include "GSStateTestSupport.h"
#include "Renderers/SW/GSDrawScanlineChoiceFile.h"
#include "Renderers/SW/GSRendererSW.h"
#include "graphics/PS2GsDevice.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

using namespace gsstate;

namespace {

uint64_t Xy(uint32_t x, uint32_t y) { return Xyz(x * 16, y * 16, 0); }

// 256 small sprites and 64 textured triangles, every other draw blended, so
// each group is a draw of its own.
const GifStream& FrameStream()
{
    static const GifStream stream = [] {
        GifStream s;
        s.AD({{kFRAME_1, Frame(0, 10, 0)}, {kSCISSOR_1, Scissor(0, 639, 0, 447)}, {kXYOFFSET_1, 0},
              {kTEST_1, 1 << 16 | 1 << 17}, {kZBUF_1, 0x100 | uint64_t{1} << 32}, {kPRMODECONT, 1},
              {kTEXA, 0x80 | uint64_t{0x80} << 32}, {kCOLCLAMP, 1}});
        s.AD({{kBITBLTBUF, Bitbltbuf(0, 0, 0, 0x2000, 1, 0)}, {kTRXPOS, 0}, {kTRXREG, Trxreg(64, 64)}, {kTRXDIR, 0}});
        std::vector<uint8_t> texels(64 * 64 * 4);
        std::mt19937 rng(1);
        for (auto& b : texels)
            b = static_cast<uint8_t>(rng());
        s.Image(texels);
        s.AD({{kTEX0_1, 0x2000 | uint64_t{1} << 14 | uint64_t{6} << 26 | uint64_t{6} << 30 | uint64_t{1} << 34},
              {kCLAMP_1, 1 | 1 << 2}, {kTEX1_1, 0}});
        for (uint32_t i = 0; i < 320; i++) {
            const uint64_t alpha = (i & 1) ? (0 | 1 << 2 | 2 << 4 | 1 << 6 | uint64_t{0x40} << 32) : 0x44;
            const uint32_t x = (i * 37) % 600, y = (i * 23) % 420;
            s.AD({{kALPHA_1, alpha}});
            if (i % 5 == 4) {
                s.AD({{kPRIM, GS_TRIANGLELIST | 0x10 | 0x100 | 0x40}, {kRGBAQ, 0x80808080}, {kUV, 0},
                      {kXYZ2, Xy(x, y)}, {kUV, 64 * 16}, {kXYZ2, Xy(x + 40, y + 5)}, {kUV, uint64_t{64 * 16} << 16},
                      {kXYZ2, Xy(x + 8, y + 30)}});
            } else {
                s.AD({{kPRIM, GS_SPRITE | 0x40}, {kRGBAQ, 0x80000000u | i * 0x010305}, {kXYZ2, Xy(x, y)},
                      {kXYZ2, Xy(x + 16, y + 16)}});
            }
        }
        return s;
    }();
    return stream;
}

void RunFrames(benchmark::State& st, bool cxxPath)
{
    isa_native::GSRendererSW& r = BenchSoftwareRenderer(static_cast<int>(st.range(0)), cxxPath);
    const GifStream& s = FrameStream();
    const int64_t before = GSState::drawSerial;
    for (auto _ : st) {
        r.TransferGIFPath3(s.Data(), s.Units());
        r.FlushForReason(GSFlushIdle);
        r.SyncWorkers();
    }
    st.SetItemsProcessed(GSState::drawSerial - before);
    st.SetLabel("draws");
}
// Generated span routines, and the same stream through the C++ routines.
void BM_SoftwareRendererFrame(benchmark::State& st)
{
    RunFrames(st, false);
}
void BM_SoftwareRendererFrameCxx(benchmark::State& st)
{
    RunFrames(st, true);
}
BENCHMARK(BM_SoftwareRendererFrame)->Arg(0)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseRealTime();
BENCHMARK(BM_SoftwareRendererFrameCxx)->Arg(0)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseRealTime();

void BM_CpuBackendFrame(benchmark::State& st)
{
    isa_native::GSRendererSW& r = BenchSoftwareRenderer(0);
    const GifStream& s = FrameStream();
    // The draw count of one pass, as the GS state counts it.
    const int64_t before = GSState::drawSerial;
    r.TransferGIFPath3(s.Data(), s.Units());
    r.FlushForReason(GSFlushIdle);
    const int64_t perPass = GSState::drawSerial - before;

    std::vector<uint8_t> vram(kGSMemorySize);
    uint64_t privileged[64] = {};
    PS2GsDevice cpu(true);
    cpu.attachMemory(vram.data(), vram.size(), privileged);
    for (auto _ : st) {
        cpu.processGifPacket(s.Data(), s.Units() * 16);
        cpu.backend()->flush();
    }
    st.SetItemsProcessed(perPass * static_cast<int64_t>(st.iterations()));
    st.SetLabel("draws");
}
BENCHMARK(BM_CpuBackendFrame)->UseRealTime();

// A whole 256 x 256 texture copied out of GS memory, validity cleared each time.
void BM_TextureUpload(benchmark::State& st)
{
    isa_native::GSRendererSW& r = BenchSoftwareRenderer(0);
    const uint32_t psm = static_cast<uint32_t>(st.range(0));
    GSTextureCacheSW::Texture t(r.mem, 0,
                                uint64_t{0x1000} | uint64_t{4} << 14 | uint64_t{psm} << 20 | uint64_t{8} << 26 |
                                    uint64_t{8} << 30,
                                0x80 | uint64_t{0x80} << 32);
    for (auto _ : st) {
        t.m_valid.fill(0);
        t.m_complete = false;
        t.Update(GSRect{0, 0, 256, 256});
        benchmark::DoNotOptimize(t.m_buffer);
    }
    const int64_t bytes = 256 * 256 * (t.IsPalette() ? 1 : 4);
    st.SetBytesProcessed(bytes * static_cast<int64_t>(st.iterations()));
    st.SetLabel(GSPsmName(psm));
}
BENCHMARK(BM_TextureUpload)->Arg(PSM_C_32)->Arg(PSM_C_16)->Arg(PSM_P_8)->Arg(PSM_P_4)->Arg(PSM_Z_32);

void BM_MemcpyTexture(benchmark::State& st)
{
    std::vector<uint8_t> src(256 * 256 * 4, 1), dst(src.size());
    for (auto _ : st) {
        std::memcpy(dst.data(), src.data(), src.size());
        benchmark::DoNotOptimize(dst.data());
    }
    st.SetBytesProcessed(static_cast<int64_t>(src.size()) * static_cast<int64_t>(st.iterations()));
}
BENCHMARK(BM_MemcpyTexture);

} // namespace

BENCHMARK_MAIN();
