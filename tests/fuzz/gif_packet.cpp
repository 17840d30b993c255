// GIF packets as guest data through the runtime GS device and the CPU back
// end: the first byte picks the walk (bit 0: a GIF packet hook is installed)
// and whether a frame is composed and image data read back; the rest is the
// packet. Every walk must stay inside the packet and inside GS memory.
#include "graphics/GraphicsHooks.h"
#include "graphics/PS2GsDevice.h"
#include "PS2Memory.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

struct Target {
    std::vector<uint8_t> vram = std::vector<uint8_t>(0x400000);
    uint64_t privileged[kGsPrivilegedCount] = {};
    PS2GsDevice device;
    Target() { device.attachMemory(vram.data(), vram.size(), privileged); }
};

Target& target()
{
    static Target* t = new Target();
    return *t;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    Target& t = target();
    const uint8_t mode = data[0];
    if (mode & 1)
        setGifPacketHook([](uint32_t, const uint8_t*, uint32_t) {});
    // An exact-size copy, so a read past the packet is a read past the buffer.
    const std::vector<uint8_t> packet(data + 1, data + size);
    t.device.processGifPacket(packet.data(), uint32_t(packet.size()));
    if (mode & 2) {
        t.privileged[kGsPmode] = 1 | (mode & 4) >> 1;
        t.device.finishFrame();
        std::vector<uint8_t> frame;
        uint32_t w = 0, h = 0;
        t.device.takeDisplayedFrame(frame, &w, &h, nullptr, nullptr, nullptr);
    }
    if (mode & 8) {
        uint8_t readBack[256];
        t.device.readImageData(readBack, sizeof readBack);
    }
    setGifPacketHook(nullptr);
    t.device.reset();
    return 0;
}
