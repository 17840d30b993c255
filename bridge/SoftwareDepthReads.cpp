/*
 * Answers small depth reads on the game thread from a copy of GS memory that the main thread
 * refreshes at V-sync. A note of base and width arms the next collect, which fills the back buffer
 * and swaps it to the front under the lock; a collect with no note withdraws the copy. A read
 * decodes the transfer registers, then takes 32- and 16-bit pixels from the front copy where it
 * covers their address and from live memory elsewhere. When a read needs both locks, it takes the
 * copy's before the memory's.
 */
#include "SoftwareDepthReads.h"

#include "graphics/GSCpuMemoryLayout.h"
#include "graphics/GSRasterBackend.h"

#include <algorithm>
#include <cstring>

namespace kelvanegs {

namespace {

constexpr std::uint32_t kBlockBytes = 256;
// The copy starts no later than this, so that it always holds 8 KiB.
constexpr std::uint32_t kLastSnapshotStart = 0x3FE000;
// Bytes copied per unit of buffer width (64 pixels).
constexpr std::uint32_t kSnapshotBytesPerWidth = 0x20000;

struct TransferFields {
    std::uint32_t base, width, psm;
    std::uint32_t x0, y0, w, h;
};

// Unpacks the source side of the registers: a trxreg of 0x0000000200000004 gives w 4 and h 2.
TransferFields fieldsOf(std::uint64_t bitbltbuf, std::uint64_t trxpos, std::uint64_t trxreg)
{
    return {std::uint32_t(bitbltbuf & 0x3FFF),       std::uint32_t((bitbltbuf >> 16) & 0x3F),
            std::uint32_t((bitbltbuf >> 24) & 0x3F), std::uint32_t(trxpos & 0x7FF),
            std::uint32_t((trxpos >> 16) & 0x7FF),   std::uint32_t(trxreg & 0xFFF),
            std::uint32_t((trxreg >> 32) & 0xFFF)};
}

void putPixel(std::uint8_t* at, std::uint32_t value, std::uint32_t bytes)
{
    // Lowest byte first, so 0xABCDEF in 3 bytes is stored as EF, CD, AB.
    for (std::uint32_t b = 0; b < bytes; ++b)
        at[b] = std::uint8_t(value >> (8 * b));
}

} // namespace

std::uint32_t transferBitsPerPixel(std::uint32_t psm)
{
    switch (psm) {
    case kPsmC32: case kPsmZ32: return 32;
    case kPsmC24: case kPsmZ24: return 24;
    case kPsmC16: case kPsmC16S: case kPsmZ16: case kPsmZ16S: return 16;
    case kPsmT8: case kPsmT8H: return 8;
    case kPsmT4: case kPsmT4HL: case kPsmT4HH: return 4;
    default: return 0;
    }
}

void SoftwareDepthReads::note(std::uint32_t baseBlock, std::uint32_t bufferWidth)
{
    noted = true;
    notedBase = baseBlock;
    notedWidth = bufferWidth;
}

void SoftwareDepthReads::collect(const std::uint8_t* gsMemory)
{
    if (!noted || !gsMemory) {
        std::lock_guard lock(mutex);
        frontValid = false;
        return;
    }
    noted = false;
    // A base of 0x1000 blocks with width 10 starts at 0x100000 and spans 0x140000 bytes; width 0
    // counts as 1.
    const std::uint32_t start = std::min(notedBase * kBlockBytes, kLastSnapshotStart);
    const std::uint32_t size = std::min(std::max(notedWidth, 1u) * kSnapshotBytesPerWidth, kGSMemorySize - start);
    // Filled before the lock is taken, so a reader waits only for the swap.
    back.assign(gsMemory + start, gsMemory + start + size);
    backStart = start;
    std::lock_guard lock(mutex);
    front.swap(back);
    std::swap(frontStart, backStart);
    frontValid = true;
}

void SoftwareDepthReads::clear()
{
    std::lock_guard lock(mutex);
    front.clear();
    back.clear();
    frontValid = false;
    noted = false;
}

std::uint32_t SoftwareDepthReads::snapshotStart()
{
    std::lock_guard lock(mutex);
    return frontValid ? frontStart : 0;
}

std::size_t SoftwareDepthReads::snapshotBytes()
{
    std::lock_guard lock(mutex);
    return frontValid ? front.size() : 0;
}

void SoftwareDepthReads::read(std::uint8_t* destination, std::uint32_t bytes, std::uint64_t bitbltbuf,
                              std::uint64_t trxpos, std::uint64_t trxreg, const std::uint8_t* gsMemory,
                              std::mutex& memoryMutex)
{
    if (!destination || bytes == 0)
        return;
    // Whatever the paths below cannot supply stays zero.
    std::memset(destination, 0, bytes);
    if (!gsMemory)
        return;
    buildGsSwizzleTables();
    const TransferFields t = fieldsOf(bitbltbuf, trxpos, trxreg);
    const std::uint32_t bits = transferBitsPerPixel(t.psm);
    // Both paths divide by the width, so a zero must not get past here.
    if (t.w == 0 || bits == 0)
        return;

    std::unique_lock lock(mutex);
    if (frontValid && (bits == 32 || bits == 16)) {
        // The copy made at the last V-sync, where it covers the pixel; the
        // live memory elsewhere.
        const std::uint32_t m = bits / 8;
        // Held for the whole loop, since any pixel may fall back to live memory.
        std::lock_guard memoryLock(memoryMutex);
        for (std::uint32_t i = 0; i < bytes / m; ++i) {
            // With x0 10, y0 5 and w 4, pixel 6 is at x 12, y 6.
            const std::uint32_t x = t.x0 + i % t.w, y = t.y0 + i / t.w;
            const std::uint32_t a = m * gsPixelUnitIndex(t.psm, t.base, t.width, x, y);
            const std::uint8_t* from = a >= frontStart && a - frontStart + m <= front.size()
                                           ? front.data() + (a - frontStart)
                                           : gsMemory + a % kGSMemorySize;
            std::memcpy(destination + i * m, from, m);
        }
        return;
    }
    lock.unlock();

    // Live read of the rectangle in transfer order; formats under 16 bits are
    // no depth and read as zeros.
    if (bits < 16)
        return;
    const std::uint32_t m = bits / 8;
    const GsPixelReader reader = gsPixelReader(t.psm);
    std::lock_guard memoryLock(memoryMutex);
    // A 4 by 2 rectangle at 16 bits into 32 bytes stops at 8 pixels, not 16; the last 16 bytes
    // keep their zeros.
    const std::uint64_t pixels = std::min<std::uint64_t>(bytes / m, std::uint64_t(t.w) * t.h);
    for (std::uint64_t i = 0; i < pixels; ++i) {
        const std::uint32_t x = t.x0 + std::uint32_t(i % t.w), y = t.y0 + std::uint32_t(i / t.w);
        putPixel(destination + i * m, reader(gsMemory, t.base, t.width, x, y), m);
    }
}

} // namespace kelvanegs
