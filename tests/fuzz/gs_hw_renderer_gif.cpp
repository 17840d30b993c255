// GIF streams into the hardware renderer on the recording device: any bytes
// as 16-byte units on a path chosen by the first byte, cut where the second
// byte's generator says, with a V-sync after each chunk (display registers
// from the same generator) and flushes and readbacks between some.
#include "../GS/GSDisplayRegisters.h"
#include "../GS/RecordingDevice.h"
#include "FuzzGifChunks.h"
#include "Renderers/HW/GSRendererHW.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <random>

namespace {

struct Rig {
    Rig()
    {
        auto owned = std::make_unique<RecordingDevice>();
        owned->logCalls = false;
        device = owned.get();
        GSSetCurrentDevice(std::move(owned));
        renderer = new GSRendererHW;
        renderer->SetPrivilegedRegisters(&privileged);
    }
    GSPrivilegedRegisters privileged{};
    RecordingDevice* device;
    GSRendererHW* renderer;
};

// Never destroyed: the device and cache statics go first at exit.
Rig& TheRig()
{
    static Rig* rig = new Rig;
    return *rig;
}

// Both circuits on, each showing a frame the generator picks (any base,
// width and format, often a small one).
void SetDisplay(GSPrivilegedRegisters& p, std::mt19937& rng)
{
    p.PMODE = 3 | (rng() & 0xFFFF) << 2;
    for (uint64_t* dispfb : {&p.DISPFB1, &p.DISPFB2}) {
        const uint32_t fbw = rng() % 4 == 0 ? rng() & 63 : 10;
        // The fields from the last to the first, as the gcc replay build
        // first read the corpus inputs (the libFuzzer build is clang's).
        const uint32_t dby = rng() & 0x7FF, dbx = rng() & 0x7FF;
        const uint32_t psm = rng() % 2 ? 0 : rng() & 63;
        *dispfb = gsdisplay::Dispfb(rng() & 0x1FF, fbw, psm, dbx, dby);
    }
    const uint32_t magv = rng() & 3, magh = rng() & 15;
    const uint32_t dh = 1 + (rng() & 0x7FF), dw = 1 + (rng() & 0xFFF), dy = rng() & 0x7FF;
    p.DISPLAY1 = gsdisplay::Display(rng() & 0xFFF, dy, dw, dh, magh, magv);
    p.DISPLAY2 = gsdisplay::Display(636, 50, 2560, 448);
    p.SMODE2 = rng() & 3;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Rig& rig = TheRig();
    int field = 0;
    fuzz_support::FeedGifChunks(*rig.renderer, data, size, [&](std::mt19937& rng) {
        SetDisplay(rig.privileged, rng);
        const bool idle = (rng() & 3) == 0;  // before the other, as first read
        rig.renderer->OnVSync(field ^= 1, (rng() & 1) != 0, idle);
    });
    // What the device was asked would otherwise grow input after input.
    rig.device->ForgetRecords();
    return 0;
}
