// Random drawing register sets through the software renderer, built with the
// address and undefined-behaviour sanitizers: guest registers and vertices
// (TBW, FBW, MXL at 0 or their maximum, K at its extremes, odd formats) never
// make it touch anything outside GS memory and its own buffers, and every
// page counter is back at 0 once the workers drain.
#include "GSActiveConfig.h"
#include "GSStateTestSupport.h"
#include "ObservingRasterizer.h"
#include "Renderers/SW/GSRendererSW.h"
#include "SoftwarePageUse.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <random>
#include <vector>

using namespace gsstate;

// The executable code region is kept for the whole run on purpose (generated
// code may run while statics go); its only pointer is never read again, so
// the leak checker cannot see it. Whole stacks, so the suppression sees the
// frames of the libraries built without frame pointers.
extern "C" const char* __lsan_default_suppressions() { return "leak:CodeRegion.cpp\n"; }
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }

namespace {

uint64_t Pick(std::mt19937_64& rng, std::initializer_list<uint64_t> values)
{
    return *(values.begin() + rng() % values.size());
}

// The register values below draw a call's arguments from the last to the
// first, the order the seeds were first drawn in.
uint64_t RandomFrame(std::mt19937_64& rng)
{
    const uint32_t fbmsk = static_cast<uint32_t>(Pick(rng, {0, 0, 0x00F8F8F8, 0xFF000000, rng()}));
    const uint32_t psm = static_cast<uint32_t>(Pick(rng, {0, 1, 2, 0xA, 0x30, 0x31, 0x32, 0x13}));
    const uint32_t fbw = static_cast<uint32_t>(Pick(rng, {0, 1, 10, 63}));
    return Frame(static_cast<uint32_t>(rng() & 0x1FF), fbw, psm, fbmsk);
}

uint64_t RandomScissor(std::mt19937_64& rng)
{
    const uint32_t y1 = static_cast<uint32_t>(rng() % 2048), y0 = static_cast<uint32_t>(rng() % 2048);
    const uint32_t x1 = static_cast<uint32_t>(rng() % 2048);
    return Scissor(static_cast<uint32_t>(rng() % 2048), x1, y0, y1);
}

uint64_t RandomXyz(std::mt19937_64& rng)
{
    const uint32_t z = static_cast<uint32_t>(Pick(rng, {0, 0xFFFFFFFF, 0x80000000, rng() & 0xFFFFFFFF}));
    const uint32_t y = static_cast<uint32_t>(Pick(rng, {rng() % (500 * 16), rng() & 0xFFFF}));
    return Xyz(static_cast<uint32_t>(Pick(rng, {rng() % (700 * 16), rng() & 0xFFFF})), y, z);
}

// One random draw: registers near their edges, then a few vertices.
GifStream RandomDraw(std::mt19937_64& rng)
{
    GifStream s;
    const uint64_t psm = Pick(rng, {0, 1, 2, 0xA, 0x13, 0x14, 0x1B, 0x24, 0x2C, 0x30, 0x31, 0x32, 0x3A, 0x3F, 0x07});
    const uint64_t tw = Pick(rng, {0, 1, 6, 10, 11, 15}), th = Pick(rng, {0, 3, 8, 10, 15});
    const uint64_t tbw = Pick(rng, {0, 1, 10, 63}), tbp = rng() & 0x3FFF;
    s.AD({{kFRAME_1, RandomFrame(rng)},
          {kZBUF_1, (rng() & 0x1FF) | Pick(rng, {0x30, 0x31, 0x32, 0x3A, 0x00, 0x3F}) << 24 | (rng() & 1) << 32},
          {kTEST_1, Pick(rng, {0x30000, 0x50000 | 0x1 | 0x5 << 1 | 0x40 << 4, 0x34000, rng() & 0x7FFFF})},
          {kSCISSOR_1, Pick(rng, {Scissor(0, 2047, 0, 2047), Scissor(0, 639, 0, 447), RandomScissor(rng)})},
          {kXYOFFSET_1, Pick(rng, {0, 0, 0x8000 | uint64_t{0x8000} << 32, rng()})},
          {kTEX0_1, tbp | tbw << 14 | psm << 20 | tw << 26 | th << 30 | (rng() & 7) << 34 | (rng() & 0x1FFFFFFF) << 37},
          {kTEX1_1, (rng() & 0x3FF) | (rng() & 3) << 19 | Pick(rng, {0, 0x7FF, 0x800, 0xFFF, rng() & 0xFFF}) << 32},
          {kMIPTBP1_1, rng()},
          {kCLAMP_1, rng()},
          {kALPHA_1, rng() & 0xFF000000FFull},
          {kTEXA, rng()},
          {kDTHE, rng() & 1},
          {kDIMX, rng()},
          {kCOLCLAMP, rng() & 1},
          {kPABE, rng() & 1},
          {kFBA_1, rng() & 1},
          {kSCANMSK, rng() & 3},
          {kFOGCOL, rng()},
          {kTEXFLUSH, 0},
          {kPRIM, (rng() % 7) | (rng() & 0x7F8)}});
    const int n = 1 + static_cast<int>(rng() % 7);
    for (int i = 0; i < n; i++) {
        const uint32_t q = static_cast<uint32_t>(Pick(rng, {0x3F800000, 0, 0x7F800000, 0x7FC00000, rng()}));
        s.AD({{kRGBAQ, (rng() & 0xFFFFFFFF) | uint64_t{q} << 32},
              {kST, Pick(rng, {0, rng(), 0x3F8000003F800000ull})},
              {kUV, rng() & 0x3FFF3FFF},
              {kFOG, rng() << 56},
              {static_cast<uint8_t>(Pick(rng, {kXYZ2, kXYZ2, 0x04})), RandomXyz(rng)}});
    }
    return s;
}

TEST(GSRendererSWRobustness, RandomDrawsStayInsideTheirMemory)
{
    ActiveGSConfig.RendererCode = 13;
    InitSoftwareVertexConverters();
    for (int threads : {0, 2}) {
        SCOPED_TRACE(threads);
        auto r = std::make_unique<isa_native::GSRendererSW>(threads);
        int queued = 0;
        swtest::ObserveSubmissions(*r, [&queued](const isa_native::GSRendererSW::SharedData&) { queued++; });
        std::mt19937_64 rng(17 + threads);
        for (int i = 0; i < 200; i++) {
            const GifStream s = RandomDraw(rng);
            r->TransferGIFPath3(s.Data(), s.Units());
            r->FlushForReason(GSFlushIdle);
            if (i % 37 == 0)
                r->OnVSync(0, true, false);
        }
        r->SyncWorkers();
        EXPECT_TRUE(AllPagesFree(*r));
        // Enough of them reach the rasterizer for the run to mean something.
        EXPECT_GT(queued, 20);
        std::printf("%d workers: %d of 200 draws queued\n", threads, queued);
    }
}

// The same random draws with four workers and with none leave GS memory
// byte for byte alike: draws whose rows share memory (FBW 0, frames running
// past the end of GS memory, frame and depth on common pages) go in order.
TEST(GSRendererSWRobustness, WorkersLeaveMemoryAsOneThreadDoes)
{
    ActiveGSConfig.RendererCode = 13;
    InitSoftwareVertexConverters();
    std::vector<uint8_t> memory[2];
    for (int run = 0; run < 2; run++) {
        auto r = std::make_unique<isa_native::GSRendererSW>(run ? 4 : 0);
        int shared = 0;
        swtest::ObserveSubmissions(
            *r, [&shared](const isa_native::GSRendererSW::SharedData& d) { shared += d.rowsShareMemory; });
        std::mt19937_64 rng(29);
        for (int i = 0; i < 200; i++) {
            const GifStream s = RandomDraw(rng);
            r->TransferGIFPath3(s.Data(), s.Units());
            r->FlushForReason(GSFlushIdle);
        }
        r->SyncWorkers();
        EXPECT_GT(shared, 5);
        memory[run].assign(r->mem.memoryBase, r->mem.memoryBase + kGSMemorySize);
    }
    size_t differing = 0;
    for (size_t i = 0; i < kGSMemorySize; i++)
        differing += memory[0][i] != memory[1][i];
    EXPECT_EQ(differing, 0u);
}

} // namespace
