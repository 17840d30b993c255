// GIF streams into the GS state: any bytes as 16-byte units on a path chosen
// by the first byte, cut where the second byte's generator says, with
// flushes and readbacks between the pieces.
#include "../GS/GSRandomGif.h"
#include "Renderers/Common/GSRenderer.h"

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace {

class NullRenderer final : public GSRenderer {
public:
    GSTexture* RenderDisplayOutput(int, float&, int&) override { return nullptr; }
    void DrawPrimitives() override { draws++; }
    uint64_t draws = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static NullRenderer* gs = new NullRenderer;
    if (size < 2)
        return 0;
    const int path = data[0] % 3;
    std::mt19937 rng(data[1]);
    std::vector<uint8_t> units(data + 2, data + size);
    units.resize((units.size() + 15) / 16 * 16, 0);
    gsrandom::TameTransferSizes(units);
    gs->ResetGS(true);
    const uint32_t count = static_cast<uint32_t>(units.size() / 16);
    uint32_t at = 0;
    uint8_t readback[256];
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
        case 0: gs->FlushForReason(8192); break;
        case 1:
            gs->BeginLocalToHostTransfer(readback, sizeof(readback));
            gs->ReadbackQuadwords(readback, sizeof(readback) / 16);
            break;
        default: break;
        }
    }
    gs->FlushForReason(16384);
    return 0;
}
