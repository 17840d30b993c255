// DMA register stores as guest data: the input's tail is guest memory (RDRAM
// and the scratchpad), its head a list of register stores that start
// channels, walk chains, fill and drain the MFIFO ring. Every walk must end
// and stay inside guest memory.
#include "FuzzGuestMemory.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

using fuzz_support::kFuzzRamSize;
using fuzz_support::sink;
constexpr size_t kMaxStores = 16;

// The registers a store may go to.
constexpr uint32_t kRegisters[] = {
    0x10008000, 0x10008010, 0x10008020, 0x10008030, 0x10008040, 0x10008050,  // VIF0
    0x10009000, 0x10009010, 0x10009020, 0x10009030, 0x10009040, 0x10009050,  // VIF1
    0x1000A000, 0x1000A010, 0x1000A020, 0x1000A030, 0x1000A040, 0x1000A050,  // GIF
    0x1000D000, 0x1000D010, 0x1000D020, 0x1000D080,                          // fromSPR
    0x1000D400, 0x1000D410, 0x1000D420, 0x1000D480,                          // toSPR
    0x1000E000, 0x1000E010, 0x1000E040, 0x1000E050,                          // D_CTRL, D_STAT, ring
    0x10003C10, 0x10003C40, 0x10003C50, 0x10003C70, 0x10003C90, 0x10003CC0,  // VIF1 window
    0x10002010, 0x10000010, 0x12001000, 0x10003820,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PS2Memory& m = fuzz_support::guestMemory();
    std::memset(m.rdram, 0, kFuzzRamSize);
    std::memset(m.scratchpad, 0, kScratchpadSize);
    m.ioRegisters.clear();
    m.gifDmaRecords.clear();
    m.vif0DmaRecords.clear();
    m.vif1DmaRecords.clear();
    m.heldPath3Packets.clear();
    m.path3Masked = false;
    m.vif1Regs = {};
    m.vif1Carry.clear();
    m.mfifoResume = false;
    m.takePendingDmaInterrupts();
    if (size < 1)
        return 0;

    // Byte 0: the number of stores (6 bytes each: register index, value).
    const size_t stores = std::min<size_t>(data[0] % (kMaxStores + 1), (size - 1) / 6);
    const uint8_t* op = data + 1;
    const uint8_t* tail = op + 6 * stores;
    const size_t tailSize = size - 1 - 6 * stores;
    // The tail is guest memory: the scratchpad first, then RDRAM from 0.
    const size_t toSpr = std::min<size_t>(tailSize, kScratchpadSize);
    std::memcpy(m.scratchpad, tail, toSpr);
    std::memcpy(m.rdram, tail, std::min<size_t>(tailSize, kFuzzRamSize));

    for (size_t i = 0; i < stores; ++i, op += 6) {
        const uint32_t address = kRegisters[(op[0] | op[1] << 8) % (sizeof(kRegisters) / 4)];
        uint32_t value;
        std::memcpy(&value, op + 2, 4);
        m.writeIORegister(address, value);
        sink = uint8_t(m.readIORegister(address));
    }
    m.deliverDmaChains();
    m.drainMfifo();
    return 0;
}
