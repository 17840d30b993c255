// What answers the game thread's late reads (a few pixels of GS memory, most
// often depth) at once: the depth copy last collected from the GPU and the
// stretch of GS memory copied at the V-blank after a noted read-back. The
// main thread publishes both under one mutex; the game thread reads only
// what was published, never the live GS memory the main thread is writing.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

namespace kelvanegs {

// A collected GPU depth copy: 16-bit values in rows.
struct CollectedDepth {
    std::vector<std::uint16_t> values;
    std::uint32_t width = 0, height = 0;
    std::uint32_t baseBlock = 0, bufferWidth = 0;
    bool valid = false;
};

// A stretch of GS memory and the byte offset it starts at.
struct MemorySnapshot {
    std::vector<std::uint8_t> bytes;
    std::uint32_t start = 0;
};

// The transfer fields a late read uses.
struct LateReadTransfer {
    std::uint32_t baseBlock, bufferWidth, psm;
    std::uint32_t x, y, width;
    static LateReadTransfer decode(std::uint64_t bitbltbuf, std::uint64_t trxpos, std::uint64_t trxreg);
};

// Bits low to low + count - 1 of a GS register.
inline std::uint32_t registerField(std::uint64_t value, int low, int count)
{
    return std::uint32_t((value >> low) & ((std::uint64_t{1} << count) - 1));
}

// A source format of 16-bit depth ("Z_16" or "Z_16S").
bool isDepth16Format(std::uint32_t psm);

class GsLateReads {
public:
    // Main thread. The vector is swapped in; the old one is freed after the
    // mutex is released.
    void publishDepthCopy(std::vector<std::uint16_t>& values, std::uint32_t width, std::uint32_t height,
                          std::uint32_t baseBlock, std::uint32_t bufferWidth);
    void invalidateDepthCopy();
    // Copies the noted buffer's stretch of the 4 MiB at gsMemory into the
    // back snapshot outside the mutex, then swaps it to the front.
    void publishSnapshot(const std::uint8_t* gsMemory, std::uint32_t baseBlock, std::uint32_t bufferWidth);
    void invalidateSnapshot();
    void clear();

    // Game thread: fills exactly count bytes; what nothing published covers
    // reads as zeros.
    void read(std::uint8_t* destination, std::uint32_t count, std::uint64_t bitbltbuf, std::uint64_t trxpos,
              std::uint64_t trxreg);

    // For tests and traces.
    bool depthCopyValid();
    bool snapshotValid();
    std::uint32_t snapshotStart();
    std::size_t snapshotBytes();

private:
    bool readDepthCopy(std::uint8_t* destination, std::uint32_t count, const LateReadTransfer& t);
    bool readSnapshot(std::uint8_t* destination, std::uint32_t count, const LateReadTransfer& t);

    std::mutex mutex;  // the depth mutex: collected, front and both valid flags
    CollectedDepth collected;
    MemorySnapshot front;
    bool frontValid = false;
    MemorySnapshot back;  // main thread only
};

} // namespace kelvanegs
