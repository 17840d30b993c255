// The runtime's own model of the Graphics Synthesizer: it receives every GIF
// packet, keeps the GS register state and latches the displayed picture for
// the runtime's built-in window.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

class PS2GsDevice {
public:
    PS2GsDevice();
    ~PS2GsDevice();
    PS2GsDevice(const PS2GsDevice&) = delete;
    PS2GsDevice& operator=(const PS2GsDevice&) = delete;

    // Binds GS local memory and the privileged register block, then resets.
    void attachMemory(uint8_t* gsMemory, uint64_t size, uint64_t* privileged);
    void reset();

    // One GIF packet (whole quadwords); ignored when shorter than 16 bytes.
    void processGifPacket(const uint8_t* data, uint32_t size);

    // End of a host frame: builds the displayed picture.
    void finishFrame();

    // Hands over the latest latched frame as RGBA rows of width x 4 bytes;
    // false (and everything zeroed) when none is latched.
    bool takeDisplayedFrame(std::vector<uint8_t>& out, uint32_t* width, uint32_t* height,
                            uint32_t* displayBase, uint32_t* sourceBase, uint8_t* fromCopy);

    uint8_t* gsMemory() const { return gsMemory_; }
    uint64_t gsMemorySize() const { return gsMemorySize_; }
    const uint64_t* privilegedRegisters() const { return privileged_; }
    uint64_t packetsProcessed() const { return packetsProcessed_; }

private:
    uint8_t* gsMemory_ = nullptr;
    uint64_t gsMemorySize_ = 0;
    uint64_t* privileged_ = nullptr;
    std::mutex deviceMutex_;
    std::mutex frameMutex_;
    std::mutex latchMutex_;

    // The displayed-frame latch: rows of kLatchStride bytes.
    std::vector<uint8_t> latchPixels_;
    uint32_t latchWidth_ = 0;
    uint32_t latchHeight_ = 0;
    uint32_t latchDisplayBase_ = 0;
    uint32_t latchSourceBase_ = 0;
    uint8_t latchFromCopy_ = 0;
    uint8_t latchHasFrame_ = 0;

    uint64_t packetsProcessed_ = 0;
};
