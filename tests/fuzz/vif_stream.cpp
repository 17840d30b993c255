// VIF command streams as guest data: registers set from the input's head, the
// rest cut into VIF1 buffers (so commands are carried across them) and one
// VIF0 buffer. Nothing may be written outside VU memory or the packets.
#include "FuzzGuestMemory.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

constexpr size_t kHead = 48;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using fuzz_support::sink;
    PS2Memory& m = fuzz_support::guestMemory();
    static bool bound = [&] {
        m.vu1StartHook = [&](uint32_t pc, uint32_t, uint32_t) {
            sink = m.vu1Code[pc & 0x3FF8];
            return 0u;
        };
        m.vu1ContinueHook = [](uint32_t, uint32_t) {};
        return true;
    }();
    (void)bound;

    m.vif1Regs = {};
    m.vif0Regs = {};
    m.vif1Carry.clear();
    m.path3Masked = false;
    m.heldPath3Packets.clear();
    if (size < kHead)
        return 0;
    uint32_t head[kHead / 4];
    std::memcpy(head, data, kHead);
    m.vif1Regs.cycle = head[0] & 0xFFFF;
    m.vif1Regs.mode = head[1] & 3;
    m.vif1Regs.mask = head[2];
    m.vif1Regs.tops = head[3] & 0x3FF;
    std::memcpy(m.vif1Regs.row, head + 4, 16);
    std::memcpy(m.vif1Regs.col, head + 8, 16);
    m.vif0Regs.cycle = head[0] >> 16;

    const uint8_t* body = data + kHead;
    const size_t n = size - kHead;
    // Cut points from the head: up to three VIF1 buffers, the rest for VIF0.
    const size_t a = n ? (head[1] >> 8) % (n + 1) : 0;
    const size_t b = a + (n - a ? (head[2] >> 8) % (n - a + 1) : 0);
    const size_t c = b + (n - b ? (head[3] >> 16) % (n - b + 1) : 0);
    m.processVif1Data(body, uint32_t(a));
    m.processVif1Data(body + a, uint32_t(b - a));
    m.processVif1Data(body + b, uint32_t(c - b));
    m.processVif0Data(body + c, uint32_t(n - c));
    return 0;
}
