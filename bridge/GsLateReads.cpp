/*
 * Publishes two kinds of copied GS memory and answers pixel reads from them. Publishing replaces
 * the depth copy or the snapshot under the mutex and marks it valid; read decodes the transfer
 * registers, tries the depth copy and, if that does not match, the snapshot. The snapshot's bytes
 * are copied before the lock is taken, so that a reader waits only for a swap. Invalidating drops
 * a flag and leaves the buffers in place.
 */
#include "GsLateReads.h"

#include "GSLocalMemory.h"
#include "GSMemoryGeometry.h"
#include "GSPsmCodes.h"

#include <algorithm>
#include <cstring>

namespace kelvanegs {

namespace {

// The snapshot starts no later than this, so that it always holds 8 KiB.
constexpr std::uint32_t kLastSnapshotStart = 0x3FE000;
// Bytes copied per unit of buffer width (64 pixels).
constexpr std::uint32_t kSnapshotBytesPerWidth = 0x20000;
// The mask leaves out bit 3 of the format code, the one bit in which the two 16-bit depth formats
// differ, so one compare accepts both.
constexpr std::uint32_t kDepth16FormatMask = 0x37, kDepth16Format = PSM_Z_16;

} // namespace

LateReadTransfer LateReadTransfer::decode(std::uint64_t bitbltbuf, std::uint64_t trxpos, std::uint64_t trxreg)
{
    return {registerField(bitbltbuf, 0, 14), registerField(bitbltbuf, 16, 6), registerField(bitbltbuf, 24, 6),
            registerField(trxpos, 0, 11),    registerField(trxpos, 16, 11),   registerField(trxreg, 0, 12)};
}

bool isDepth16Format(std::uint32_t psm) { return (psm & kDepth16FormatMask) == kDepth16Format; }

// values must hold width * height entries: readDepthCopy checks x and y against these sizes, not
// the index against the vector.
void GsLateReads::publishDepthCopy(std::vector<std::uint16_t>& values, std::uint32_t width, std::uint32_t height,
                                   std::uint32_t baseBlock, std::uint32_t bufferWidth)
{
    std::lock_guard lock(mutex);
    collected.values.swap(values);
    collected.width = width;
    collected.height = height;
    collected.baseBlock = baseBlock;
    collected.bufferWidth = bufferWidth;
    collected.valid = true;
}

void GsLateReads::invalidateDepthCopy()
{
    std::lock_guard lock(mutex);
    collected.valid = false;
}

void GsLateReads::publishSnapshot(const std::uint8_t* gsMemory, std::uint32_t baseBlock, std::uint32_t bufferWidth)
{
    if (!gsMemory) {
        invalidateSnapshot();
        return;
    }
    // 64-bit: SBP and SBW at their maxima must still end inside the 4 MiB.
    const std::uint32_t start = std::min<std::uint32_t>(baseBlock * kGSBlockSize, kLastSnapshotStart);
    // A width of 0 counts as 1. Width 10 wants 0x140000 bytes, but a start of 0x300000 leaves only
    // 0x100000, so that many are copied.
    const std::uint64_t wanted = std::uint64_t(std::max<std::uint32_t>(bufferWidth, 1)) * kSnapshotBytesPerWidth;
    const std::uint32_t size = std::uint32_t(std::min<std::uint64_t>(wanted, kGSMemorySize - start));
    back.bytes.assign(gsMemory + start, gsMemory + start + size);
    back.start = start;
    std::lock_guard lock(mutex);
    // Bytes and start change places together, so a reader cannot pair one stretch with the other's
    // offset. The old front becomes the next back, whose storage assign can reuse.
    std::swap(front, back);
    frontValid = true;
}

void GsLateReads::invalidateSnapshot()
{
    std::lock_guard lock(mutex);
    frontValid = false;
}

void GsLateReads::clear()
{
    // Declared before the lock and so destroyed after it: the old values are freed with the mutex
    // already released.
    std::vector<std::uint16_t> values;
    std::lock_guard lock(mutex);
    collected.valid = false;
    collected.values.swap(values);
    frontValid = false;
}

bool GsLateReads::depthCopyValid()
{
    std::lock_guard lock(mutex);
    return collected.valid;
}

bool GsLateReads::snapshotValid()
{
    std::lock_guard lock(mutex);
    return frontValid;
}

std::uint32_t GsLateReads::snapshotStart()
{
    std::lock_guard lock(mutex);
    return frontValid ? front.start : 0;
}

std::size_t GsLateReads::snapshotBytes()
{
    std::lock_guard lock(mutex);
    return frontValid ? front.bytes.size() : 0;
}

void GsLateReads::read(std::uint8_t* destination, std::uint32_t count, std::uint64_t bitbltbuf, std::uint64_t trxpos,
                       std::uint64_t trxreg)
{
    if (!destination || count == 0)
        return;
    std::memset(destination, 0, count);
    const LateReadTransfer t = LateReadTransfer::decode(bitbltbuf, trxpos, trxreg);
    // Both readers divide by the width.
    if (t.width == 0)
        return;
    std::lock_guard lock(mutex);
    if (!readDepthCopy(destination, count, t))
        readSnapshot(destination, count, t);
}

// Runs with the mutex held by read and must not lock it again. Once format and buffer match,
// pixels outside the copy stay zero and the snapshot is not tried.
bool GsLateReads::readDepthCopy(std::uint8_t* destination, std::uint32_t count, const LateReadTransfer& t)
{
    if (!isDepth16Format(t.psm) || !collected.valid || collected.baseBlock != t.baseBlock ||
        collected.bufferWidth != t.bufferWidth)
        return false;
    for (std::uint32_t i = 0; i < count / 2; ++i) {
        // Pixels run in rows of t.width: from (10, 20) with width 4, i = 5 is (11, 21).
        const std::uint32_t x = t.x + i % t.width, y = t.y + i / t.width;
        if (x >= collected.width || y >= collected.height)
            continue;
        const std::uint16_t value = collected.values[std::size_t(y) * collected.width + x];
        destination[2 * i] = std::uint8_t(value);
        destination[2 * i + 1] = std::uint8_t(value >> 8);
    }
    return true;
}

bool GsLateReads::readSnapshot(std::uint8_t* destination, std::uint32_t count, const LateReadTransfer& t)
{
    const GSPixelFormatDesc& format = GSLocalMemory::Format(t.psm);
    if (!frontValid || (format.transferBpp != 32 && format.transferBpp != 16))
        return false;
    const std::uint32_t m = format.transferBpp / 8;
    for (std::uint32_t i = 0; i < count / m; ++i) {
        const std::uint32_t x = t.x + i % t.width, y = t.y + i / t.width;
        const std::uint32_t a =
            (m * format.PixelIndex(int(x), int(y), t.baseBlock, t.bufferWidth)) % kGSMemorySize;
        // Testing a < front.start first keeps the subtraction from wrapping, and the whole pixel
        // must fit: with start 0x1000, 0x20000 bytes and m = 4, the last address served is
        // 0x20FFC.
        if (a < front.start || a - front.start + m > front.bytes.size())
            continue;
        std::memcpy(destination + std::size_t(i) * m, front.bytes.data() + (a - front.start), m);
    }
    return true;
}

} // namespace kelvanegs
