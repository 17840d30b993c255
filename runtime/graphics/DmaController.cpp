// The store side of the EE I/O registers. For now it keeps the register file
// and the EE timer registers; DMA transfers, VIF and GIF register effects
// build on this same entry.
#include "PS2Memory.h"

namespace {

// The timer a register address belongs to (-1 for none) and its offset.
int timerIndex(uint32_t address, uint32_t& offset)
{
    if (address < kEeIoBase || address >= kEeIoBase + 4 * kEeTimerStride)
        return -1;
    offset = (address - kEeIoBase) % kEeTimerStride;
    return int((address - kEeIoBase) / kEeTimerStride);
}

}  // namespace

void PS2Memory::writeIORegister(uint32_t address, uint32_t value)
{
    uint32_t offset = 0;
    const int n = timerIndex(address, offset);
    if (n >= 0) {
        EeTimer& t = timers[n];
        switch (offset) {
        case 0x00:
            t.count = value & 0xFFFF;
            t.remainder = 0;
            return;
        case 0x10: {
            const uint32_t flags = timer_mode::equf | timer_mode::ovff;
            const uint32_t keptFlags = t.mode & flags & ~value;
            const uint32_t next = (value & 0x3FF) | keptFlags;
            if ((next ^ t.mode) & (timer_mode::cue | timer_mode::clks))
                t.remainder = 0;
            t.mode = next;
            return;
        }
        case 0x20:
            t.compare = value & 0xFFFF;
            return;
        case 0x30:
            if (n < 2) {
                t.hold = value & 0xFFFF;
                return;
            }
            break;
        default:
            break;
        }
    }
    ioRegisters[address] = value;
}

void PS2Memory::processVif0Data(const uint8_t* data, uint32_t size)
{
    // VIF0 command processing comes with the VIF path.
    (void)data;
    (void)size;
}

void PS2Memory::processVif1Data(const uint8_t* data, uint32_t size)
{
    // VIF1 command processing comes with the VIF path.
    (void)data;
    (void)size;
}

void PS2Memory::queueDmaInterrupt(uint32_t channel)
{
    std::lock_guard lock(dmaInterruptMutex);
    pendingDmacInterrupts.push_back(channel);
    dmaInterruptPending.store(true, std::memory_order_release);
}

std::vector<uint32_t> PS2Memory::takePendingDmaInterrupts()
{
    if (!dmaInterruptPending.load(std::memory_order_acquire))
        return {};
    std::lock_guard lock(dmaInterruptMutex);
    std::vector<uint32_t> channels;
    channels.swap(pendingDmacInterrupts);
    dmaInterruptPending.store(false, std::memory_order_release);
    return channels;
}
