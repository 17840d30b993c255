// Random register sets and small vertex lists drawn by the software renderer
// on the GS thread (single rasterizer, C++ routines): each input is a list
// of 9-byte register writes (an index into the drawing registers, then the
// value, little-endian) sent as one A+D packet, then flushed. The sanitizers
// check that nothing outside GS memory and the draw's own buffers is touched.
#include "GSActiveConfig.h"
#include "Renderers/SW/GSRendererSW.h"
#include "SoftwarePageUse.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// PRIM, RGBAQ, ST, UV, XYZF2, XYZ2, FOG, XYZF3, XYZ3 and every context-1 and
// environment register a draw reads.
constexpr uint8_t kRegisters[] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x0A, 0x0C, 0x0D, 0x06, 0x08, 0x14,
                                  0x16, 0x18, 0x1C, 0x22, 0x34, 0x36, 0x3B, 0x3D, 0x3F, 0x40, 0x42, 0x44,
                                  0x45, 0x46, 0x47, 0x49, 0x4A, 0x4C, 0x4E, 0x1A, 0x1B};

// Never destroyed: the memory mapping's own statics go first at exit.
isa_native::GSRendererSW& Renderer()
{
    static isa_native::GSRendererSW* renderer = [] {
        ActiveGSConfig.RendererCode = 13;
        InitSoftwareVertexConverters();
        return new isa_native::GSRendererSW(0);
    }();
    return *renderer;
}

void Put64(std::vector<uint8_t>& out, uint64_t v)
{
    for (int i = 0; i < 8; i++)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const size_t writes = std::min<size_t>(size / 9, 512);
    if (writes == 0)
        return 0;
    isa_native::GSRendererSW& r = Renderer();
    r.ResetGS(true);
    std::vector<uint8_t> packet;
    // One A+D tag (NLOOP writes, EOP, NREG 1, register A+D).
    Put64(packet, writes | (uint64_t{1} << 15) | (uint64_t{1} << 60));
    Put64(packet, 0xE);
    for (size_t i = 0; i < writes; i++) {
        const uint8_t* w = data + 9 * i;
        uint64_t value;
        std::memcpy(&value, w + 1, 8);
        Put64(packet, value);
        Put64(packet, kRegisters[w[0] % sizeof(kRegisters)]);
    }
    r.TransferGIFPath3(packet.data(), static_cast<uint32_t>(packet.size() / 16));
    r.FlushForReason(GSFlushIdle);
    r.SyncWorkers();
    return AllPagesFree(r) ? 0 : (__builtin_trap(), 0);
}
