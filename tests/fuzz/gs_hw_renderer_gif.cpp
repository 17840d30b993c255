// GIF streams into the hardware renderer on the recording device: any bytes
// as 16-byte units on a path chosen by the first byte, cut where the second
// byte's generator says, with a V-sync after each piece (display registers
// from the same generator) and flushes and readbacks between some.
#include "../GS/GSDisplayRegisters.h"
#include "../GS/GSRandomGif.h"
#include "../GS/RecordingDevice.h"
#include "GSDrawTypes.h"
#include "Renderers/HW/GSRendererHW.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

namespace {

struct Rig {
    Rig()
    {
        GSSetCurrentDevice(std::make_unique<RecordingDevice>());
        renderer = new GSRendererHW;
        renderer->SetPrivilegedRegisters(&privileged);
    }
    GSPrivilegedRegisters privileged{};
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
        *dispfb = gsdisplay::Dispfb(rng() & 0x1FF, fbw, rng() % 2 ? 0 : rng() & 63, rng() & 0x7FF, rng() & 0x7FF);
    }
    p.DISPLAY1 = gsdisplay::Display(rng() & 0xFFF, rng() & 0x7FF, 1 + (rng() & 0xFFF), 1 + (rng() & 0x7FF),
                                    rng() & 15, rng() & 3);
    p.DISPLAY2 = gsdisplay::Display(636, 50, 2560, 448);
    p.SMODE2 = rng() & 3;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    Rig& rig = TheRig();
    GSRendererHW* gs = rig.renderer;
    const int path = data[0] % 3;
    std::mt19937 rng(data[1]);
    std::vector<uint8_t> units(data + 2, data + size);
    units.resize((units.size() + 15) / 16 * 16, 0);
    gsrandom::TameTransferSizes(units);
    gs->ResetGS(true);
    const uint32_t count = static_cast<uint32_t>(units.size() / 16);
    uint32_t at = 0;
    uint8_t readback[256];
    int field = 0;
    while (at < count) {
        const uint32_t n = std::min<uint32_t>(1 + rng() % 16, count - at);
        const uint8_t* p = units.data() + 16 * at;
        if (path == 0)
            gs->TransferGIFPath1(p, n);
        else if (path == 1)
            gs->TransferGIFPath2(p, n);
        else
            gs->TransferGIFPath3(p, n);
        at += n;
        switch (rng() % 8) {
        case 0: gs->FlushForReason(GSFlushIdle); break;
        case 1:
            gs->BeginLocalToHostTransfer(readback, sizeof(readback));
            gs->ReadbackQuadwords(readback, sizeof(readback) / 16);
            break;
        default: break;
        }
        SetDisplay(rig.privileged, rng);
        gs->OnVSync(field ^= 1, (rng() & 1) != 0, (rng() & 3) == 0);
    }
    gs->FlushForReason(GSFlushIdle);
    return 0;
}
