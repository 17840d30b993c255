/*
 * Builds the default configuration, decides which draws get dumped and names renderer codes.
 * Header initializers run first, then the constructors add option bits, the capture container and
 * card names. EmuConfig is built during static initialization, so static initializers in other
 * files must not rely on it.
 */
#include "Config.h"

#include "EmuHost.h"

#include <iterator>

namespace {

constexpr const char* kDefaultCaptureContainer = "mp4";

constexpr uint32_t kDefaultOptionBits[] = {
    GSOptionCircuitMerge, 15, 27, 34, 35, GSOptionSoftwareAutoFlush, GSOptionSoftwareMipmap, GSOptionHardwareMipmapping,
    82, 83, 85, 87, 90,
};

} // namespace

EmuCoreConfig EmuConfig;

GSConfig::GSConfig() : CaptureContainer(kDefaultCaptureContainer)
{
    for (uint32_t bit : kDefaultOptionBits)
        setOption(bit, true);
}

// Both windows are half-open and stepped from their start: with draw start 10, count 4 and step 2,
// only draws 10 and 12 pass.
bool GSConfig::shouldDumpDraw(int64_t draw, int64_t frame) const
{
    const int64_t d = draw - DumpDrawStart;
    if (d < 0 || !testOption(GSOptionDumpDraws))
        return false;
    if (DumpDrawCount >= 0 && d >= DumpDrawCount)
        return false;
    const int64_t f = frame - DumpFrameStart;
    // A step of 0 or less would divide by zero; such a step matches nothing.
    if (DumpDrawStep <= 0 || d % DumpDrawStep != 0 || f < 0)
        return false;
    if (DumpFrameCount >= 0 && f >= DumpFrameCount)
        return false;
    return DumpFrameStep > 0 && f % DumpFrameStep == 0;
}

// The container becomes empty here; it does not return to its default.
void GSConfig::clearStrings()
{
    String8.clear();
    CaptureContainer.clear();
    for (std::string& setting : CaptureCodecSettings)
        setting.clear();
    AdapterName.clear();
    HwDumpDirectory.clear();
    SwDumpDirectory.clear();
}

const char* GetRendererTypeName(int8_t rendererCode)
{
    static constexpr const char* kNames[] = {
        "Auto", "", "", "", "Direct3D 11", "", "", "", "", "", "", "", "Null", "OpenGL", "Software", "Vulkan",
        "Direct3D 12", "", "Metal",
    };
    // Adding 1 in eight bits wraps -1 to index 0, "Auto"; code 3 gives 4, "Direct3D 11".
    const uint8_t index = static_cast<uint8_t>(static_cast<uint8_t>(rendererCode) + 1);
    return index < std::size(kNames) ? kNames[index] : "";
}

EmuCoreConfig::EmuCoreConfig()
{
    Flags &= ~1u;
    for (uint32_t slot = 0; slot < std::size(MemoryCards); slot++)
        MemoryCards[slot].Filename = DefaultMemoryCardName(slot);
}
