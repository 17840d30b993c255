#include "IoRegisterPins.h"

#include "PS2Memory.h"
#include "graphics/DmaRegisters.h"

#include <atomic>

const uint32_t* pinIoRegister(PS2Memory& memory, uint32_t address)
{
    if (address == dma::kDCtrl) {
        const auto it = memory.ioRegisters.find(address);
        return it == memory.ioRegisters.end() ? nullptr : &it->second;
    }
    return &memory.ioRegisters.try_emplace(address, 0).first->second;
}

uint32_t peekPinnedIoRegister(const uint32_t* word)
{
    if (!word)
        return 0;
    // The game thread stores the word plainly; an aligned word load is whole.
    return std::atomic_ref<uint32_t>(*const_cast<uint32_t*>(word)).load(std::memory_order_relaxed);
}
