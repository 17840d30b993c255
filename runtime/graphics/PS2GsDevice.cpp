#include "PS2GsDevice.h"

#include <algorithm>

namespace {

constexpr uint32_t kLatchStride = 2560;  // 640 pixels x 4 bytes

}  // namespace

PS2GsDevice::PS2GsDevice()
{
    reset();
}

PS2GsDevice::~PS2GsDevice() = default;

void PS2GsDevice::attachMemory(uint8_t* gsMemory, uint64_t size, uint64_t* privileged)
{
    {
        std::lock_guard lock(deviceMutex_);
        gsMemory_ = gsMemory;
        gsMemorySize_ = size;
        privileged_ = privileged;
    }
    reset();
}

void PS2GsDevice::reset()
{
    {
        std::lock_guard lock(deviceMutex_);
        packetsProcessed_ = 0;
    }
    std::lock_guard lock(latchMutex_);
    latchPixels_.clear();
    latchWidth_ = latchHeight_ = 0;
    latchDisplayBase_ = latchSourceBase_ = 0;
    latchFromCopy_ = latchHasFrame_ = 0;
}

void PS2GsDevice::processGifPacket(const uint8_t* data, uint32_t size)
{
    if (!data || size < 16)
        return;
    // The GIF walk and the raster back end come with the GS device's own work;
    // until then packets are only counted.
    std::lock_guard lock(deviceMutex_);
    ++packetsProcessed_;
}

void PS2GsDevice::finishFrame()
{
    std::lock_guard device(deviceMutex_);
    std::lock_guard frame(frameMutex_);
}

bool PS2GsDevice::takeDisplayedFrame(std::vector<uint8_t>& out, uint32_t* width, uint32_t* height,
                                     uint32_t* displayBase, uint32_t* sourceBase, uint8_t* fromCopy)
{
    std::lock_guard lock(latchMutex_);
    auto clear = [&] {
        out.clear();
        *width = *height = 0;
        if (displayBase)
            *displayBase = 0;
        if (sourceBase)
            *sourceBase = 0;
        if (fromCopy)
            *fromCopy = 0;
        return false;
    };
    if (!latchHasFrame_ || latchWidth_ * 4 > kLatchStride ||
        uint64_t(latchHeight_) * kLatchStride > latchPixels_.size())
        return clear();
    *width = latchWidth_;
    *height = latchHeight_;
    if (displayBase)
        *displayBase = latchDisplayBase_;
    if (sourceBase)
        *sourceBase = latchSourceBase_;
    if (fromCopy)
        *fromCopy = latchFromCopy_;
    const size_t row = size_t(latchWidth_) * 4;
    out.resize(row * latchHeight_);
    for (uint32_t y = 0; y < latchHeight_; ++y)
        std::copy_n(latchPixels_.data() + size_t(y) * kLatchStride, row, out.data() + y * row);
    return true;
}
