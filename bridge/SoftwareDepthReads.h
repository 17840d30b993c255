// Depth reads of the software renderer. The game thread asks for a few depth
// values at once (a late read) and must not wait for the main thread: it gets
// them from a stretch of GS memory copied at the V-sync after the main thread
// served a noted read-back of that buffer, or, without such a copy, straight
// from the renderer's memory under its lock.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

namespace kelvanegs {

class SoftwareDepthReads {
public:
    // Main thread: remembers the source buffer of the read-back just served.
    void note(std::uint32_t baseBlock, std::uint32_t bufferWidth);
    // Main thread, once per V-sync: copies the noted stretch of memory and
    // publishes it for one V-sync period; without a note the copy stops
    // answering.
    void collect(const std::uint8_t* gsMemory);
    void clear();

    // Game thread: fills destination with the transfer's pixels in their
    // transfer layout. memoryMutex guards gsMemory against the main thread's
    // drawing.
    void read(std::uint8_t* destination, std::uint32_t bytes, std::uint64_t bitbltbuf, std::uint64_t trxpos,
              std::uint64_t trxreg, const std::uint8_t* gsMemory, std::mutex& memoryMutex);

    // For tests: where the published copy starts and how long it is.
    std::uint32_t snapshotStart();
    std::size_t snapshotBytes();

private:
    std::mutex mutex;  // the published copy
    std::vector<std::uint8_t> front, back;
    std::uint32_t frontStart = 0, backStart = 0;
    bool frontValid = false;
    // Main thread only.
    bool noted = false;
    std::uint32_t notedBase = 0, notedWidth = 0;
};

// Bits per pixel of a transfer of the format: 32, 24, 16, 8 or 4; 0 for an
// unknown code.
std::uint32_t transferBitsPerPixel(std::uint32_t psm);

} // namespace kelvanegs
