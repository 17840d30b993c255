// The game thread's late reads: the collected depth copy answers matching
// reads, the V-blank snapshot the rest, zeros where neither has the bytes;
// a read racing the main thread's publication sees one whole publication.
#include "GsLateReads.h"

#include "GSLocalMemory.h"
#include "GSMemoryGeometry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

namespace {

using namespace kelvanegs;

// Publishes depth copies and memory snapshots with known contents to GsLateReads and checks what
// reads return for matching, mismatching and invalidated sources. The small helpers pack the
// transfer registers that a read takes, and read16 turns the bytes into 16-bit values. Buffers are
// mostly filled with 0xEE before a read, so that a zero found afterwards must have been written by
// it. The last test runs reads on a second thread while the first one publishes.
constexpr std::uint32_t kZ16 = 0x32, kZ32 = 0x30, kC32 = 0x00, kT8 = 0x13;

std::uint64_t bitbltbuf(std::uint32_t bp, std::uint32_t bw, std::uint32_t psm)
{
    // Base in the low bits, buffer width from bit 16, format from bit 24: (0x100, 2, 0x32) gives
    // 0x32020100.
    return std::uint64_t(bp) | std::uint64_t(bw) << 16 | std::uint64_t(psm) << 24;
}
std::uint64_t trxpos(std::uint32_t x, std::uint32_t y) { return std::uint64_t(x) | std::uint64_t(y) << 16; }

std::vector<std::uint16_t> read16(GsLateReads& reads, std::uint32_t count, std::uint64_t blt, std::uint64_t pos,
                                  std::uint64_t width)
{
    std::vector<std::uint8_t> bytes(count, 0xEE);
    reads.read(bytes.data(), count, blt, pos, width);
    std::vector<std::uint16_t> out(count / 2);
    // Joins two bytes with the low one first; count should be even, as an odd last byte is
    // dropped.
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = std::uint16_t(bytes[2 * i] | bytes[2 * i + 1] << 8);
    return out;
}

TEST(GsLateReadsTest, DepthCopyAnswersMatchingReadsWithZerosPastItsEdges)
{
    GsLateReads reads;
    std::vector<std::uint16_t> copy(4 * 3);
    // The values number the pixels row by row, four to a row: (2, 1) is 0x100 + 1 * 4 + 2 = 0x106,
    // and (2, 2) is 0x10A.
    for (std::size_t i = 0; i < copy.size(); ++i)
        copy[i] = std::uint16_t(0x100 + i);
    reads.publishDepthCopy(copy, 4, 3, 0x100, 2);
    EXPECT_TRUE(reads.depthCopyValid());
    // Four values a row from (2, 1): columns 4 and 5 lie past the copy.
    EXPECT_EQ(read16(reads, 16, bitbltbuf(0x100, 2, kZ16), trxpos(2, 1), 4),
              (std::vector<std::uint16_t>{0x106, 0x107, 0, 0, 0x10A, 0x10B, 0, 0}));
    // Z_16S reads it too; row 3 is past its height.
    EXPECT_EQ(read16(reads, 4, bitbltbuf(0x100, 2, 0x3A), trxpos(0, 3), 2), (std::vector<std::uint16_t>{0, 0}));

    struct Miss {
        const char* name;
        std::uint64_t blt;
    } misses[] = {{"another buffer width", bitbltbuf(0x100, 3, kZ16)},
                  {"another base", bitbltbuf(0x120, 2, kZ16)},
                  {"a 32-bit format", bitbltbuf(0x100, 2, kZ32)}};
    // No snapshot has been published here, so a read that the copy does not match has nothing to
    // fall back on and gives zeros, not the copy's 0x100 and 0x101.
    for (const Miss& m : misses)
        EXPECT_EQ(read16(reads, 4, m.blt, trxpos(0, 0), 4), (std::vector<std::uint16_t>{0, 0})) << m.name;
    reads.invalidateDepthCopy();
    EXPECT_EQ(read16(reads, 4, bitbltbuf(0x100, 2, kZ16), trxpos(0, 0), 4), (std::vector<std::uint16_t>{0, 0}));
}

TEST(GsLateReadsTest, SnapshotStaysInsideGsMemory)
{
    std::vector<std::uint8_t> memory(kGSMemorySize);
    struct Case {
        // The start is bp * 256 rounded down to 8 KiB: 0x3FFF gives 0x3FFF00, then 0x3FE000. The
        // length is 0x20000 for each unit of bw, with 0 taken as 1, and is cut at the end of
        // memory, which leaves 0x2000 in the first two cases.
        std::uint32_t bp, bw, start, bytes;
    } cases[] = {{0x3FFF, 1, 0x3FE000, 0x2000},   {0x3FFF, 63, 0x3FE000, 0x2000}, {0, 63, 0, kGSMemorySize},
                 {0x100, 0, 0x10000, 0x20000}, {0x3000, 4, 0x300000, 0x80000}};
    for (const Case& c : cases) {
        GsLateReads reads;
        reads.publishSnapshot(memory.data(), c.bp, c.bw);
        EXPECT_EQ(reads.snapshotStart(), c.start) << c.bp << " " << c.bw;
        EXPECT_EQ(reads.snapshotBytes(), c.bytes) << c.bp << " " << c.bw;
    }
}

TEST(GsLateReadsTest, SnapshotServesPixelsInTheirLayoutAndZerosOutsideIt)
{
    std::vector<std::uint8_t> memory(kGSMemorySize);
    // The i >> 11 term shifts the pattern by one every 2 KiB, so the same offset in a neighbouring
    // 2 KiB block holds another byte.
    for (std::size_t i = 0; i < memory.size(); ++i)
        memory[i] = std::uint8_t(i * 7 + (i >> 11));
    GsLateReads reads;
    reads.publishSnapshot(memory.data(), 0x200, 1);  // 128 KiB from 0x20000
    const GSPixelFormatDesc& z32 = GSLocalMemory::Format(kZ32);
    std::uint8_t got[8] = {};
    reads.read(got, 8, bitbltbuf(0x200, 1, kZ32), trxpos(5, 3), 2);
    for (std::uint32_t i = 0; i < 2; ++i) {
        // The expected address comes from the format's own pixel layout, in units of four bytes,
        // because neighbours in a row need not be neighbours in memory.
        const std::uint32_t a = 4 * z32.PixelIndex(int(5 + i), 3, 0x200, 1) % kGSMemorySize;
        EXPECT_EQ(std::memcmp(got + 4 * i, memory.data() + a, 4), 0) << i;
    }
    // The same pixels of a buffer outside the snapshot, and a format under 16
    // bits: zeros, not live memory.
    for (std::uint64_t blt : {bitbltbuf(0x1000, 1, kC32), bitbltbuf(0x200, 1, kT8)}) {
        std::uint8_t outside[8];
        std::memset(outside, 0xEE, sizeof outside);
        reads.read(outside, 8, blt, trxpos(5, 3), 2);
        EXPECT_EQ(std::memcmp(outside, "\0\0\0\0\0\0\0\0", 8), 0);
    }
    reads.invalidateSnapshot();
    std::memset(got, 0xEE, sizeof got);
    reads.read(got, 8, bitbltbuf(0x200, 1, kZ32), trxpos(5, 3), 2);
    EXPECT_EQ(std::memcmp(got, "\0\0\0\0\0\0\0\0", 8), 0);
}

TEST(GsLateReadsTest, AReadRacingThePublicationSeesOnePublicationOrZeros)
{
    // Each source is one repeated byte, so a read that mixed two publications would show two
    // different values.
    std::vector<std::uint8_t> first(kGSMemorySize, 0xAA), second(kGSMemorySize, 0xBB);
    GsLateReads reads;
    std::atomic<bool> done{false};
    std::thread game([&] {
        std::uint8_t got[16];
        while (!done.load()) {
            reads.read(got, sizeof got, bitbltbuf(0, 1, kZ32), trxpos(0, 0), 4);
            const std::uint8_t b = got[0];
            // Zero is allowed because a read may come before the first publication or after an
            // invalidation.
            ASSERT_TRUE(b == 0 || b == 0xAA || b == 0xBB);
            for (std::uint8_t v : got)
                ASSERT_EQ(v, b);
        }
    });
    for (int n = 0; n < 2000; ++n) {
        reads.publishSnapshot((n & 1 ? second : first).data(), 0, 1);
        // Every third round invalidates, and as 3 is odd this falls on both sources in turn: n = 0
        // after first, n = 3 after second.
        if (n % 3 == 0)
            reads.invalidateSnapshot();
    }
    done = true;
    // The thread uses reads and done by reference, so it must have ended before they go out of
    // scope.
    game.join();
}

} // namespace
