#include "Config.h"

#include "EmuHost.h"

#include <iterator>

namespace {

constexpr const char* kDefaultCaptureContainer = "mp4";

constexpr uint32_t kDefaultOptionBits[] = {
    GSOptionCircuitMerge, 15, 27, 34, 35, GSOptionSoftwareAutoFlush, GSOptionSoftwareMipmap, GSOptionHardwareMipmap,
    82, 83, 85, 87, 90,
};

} // namespace

EmuCoreConfig EmuConfig;

GSConfig::GSConfig() : captureContainer(kDefaultCaptureContainer)
{
    for (uint32_t bit : kDefaultOptionBits)
        setOption(bit, true);
}

bool GSConfig::shouldDumpDraw(int64_t draw, int64_t frame) const
{
    const int64_t d = draw - dumpFirstDraw;
    if (d < 0 || !testOption(GSOptionDumpDraws))
        return false;
    if (dumpDrawCount >= 0 && d >= dumpDrawCount)
        return false;
    const int64_t f = frame - dumpFirstFrame;
    // A step of 0 or less would divide by zero; such a step matches nothing.
    if (dumpDrawStep <= 0 || d % dumpDrawStep != 0 || f < 0)
        return false;
    if (dumpFrameCount >= 0 && f >= dumpFrameCount)
        return false;
    return dumpFrameStep > 0 && f % dumpFrameStep == 0;
}

const char* GetRendererTypeName(int8_t renderer)
{
    static constexpr const char* kNames[] = {
        "Auto", "", "", "", "Direct3D 11", "", "", "", "", "", "", "", "Null", "OpenGL", "Software", "Vulkan",
        "Direct3D 12", "", "Metal",
    };
    const uint8_t index = static_cast<uint8_t>(static_cast<uint8_t>(renderer) + 1);
    return index < std::size(kNames) ? kNames[index] : "";
}

EmuCoreConfig::EmuCoreConfig()
{
    flags &= ~1u;
    for (uint32_t slot = 0; slot < std::size(memoryCards); slot++)
        memoryCards[slot].fileName = DefaultMemoryCardName(slot);
}
