// The IOP's memory as every IOP-side part reaches it: 2 MiB of RAM with a
// per-byte written map, the scratchpad, the hardware registers (a map, with
// the interrupt controller's three registers as fields and a completion model
// for the two sound DMA channels), and the heap. Passive: nothing runs here.
#pragma once

#include "IopHeap.h"
#include "IopMemoryMap.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace vaxo::iop {

struct IopDmaCompletion {
    uint32_t interrupt = 0;
    uint64_t delay = 0;
    bool pending = false;
};

class IopBus {
public:
    IopBus();

    uint8_t read8(uint32_t address) const;
    uint16_t read16(uint32_t address) const;
    uint32_t read32(uint32_t address) const;
    void write8(uint32_t address, uint8_t value);
    void write16(uint32_t address, uint16_t value);
    void write32(uint32_t address, uint32_t value);

    // RAM only: the whole range must lie in RAM, else false and nothing touched.
    bool readBlock(uint32_t address, void* destination, uint32_t length) const;
    bool writeBlock(uint32_t address, const void* source, uint32_t length);
    bool clearBlock(uint32_t address, uint32_t length);
    bool isWritten(uint32_t address, uint32_t length) const;
    std::string readString(uint32_t address, uint32_t maximumLength) const;

    IopDmaCompletion takePendingDmaInterrupt();
    bool dmaInterruptPending() const { return dmaCompletion.pending; }
    // Whether the word at an aligned RAM address is zero (false anywhere else):
    // inline, as the run loop asks it after every step.
    bool zeroWordAt(uint32_t address) const
    {
        const uint32_t phys = iopPhysical(address);
        if ((address & 3) != 0 || phys >= kIopRamSize)
            return false;
        uint32_t value;
        std::memcpy(&value, ram.data() + phys, 4);
        return value == 0;
    }
    // Zero words in a row from an aligned RAM address, at most limit and never
    // past the end of RAM; 0 anywhere else.
    uint32_t zeroWordsAt(uint32_t address, uint64_t limit) const;
    void reset();

    IopHeap& heap() { return iopHeap; }
    const IopHeap& heap() const { return iopHeap; }

    uint32_t interruptStatus() const { return iStat; }
    uint32_t interruptMask() const { return iMask; }
    uint32_t interruptControl() const { return iCtrl; }

    // The written map of a RAM range already checked to lie in RAM.
    void markWritten(uint32_t physical, uint32_t length, bool written);

private:
    static bool blockInRam(uint32_t physical, uint32_t length);
    uint32_t registerValue(uint32_t wordAddress) const;
    void writeRegister(uint32_t wordAddress, uint32_t value);
    void completeSoundDma(uint32_t controlAddress, uint32_t value);

    std::vector<uint8_t> ram;
    std::vector<uint8_t> written;
    std::vector<uint8_t> scratchpad;
    std::unordered_map<uint32_t, uint32_t> registers;
    uint32_t iStat = 0;
    uint32_t iMask = 0;
    uint32_t iCtrl = 1;
    IopDmaCompletion dmaCompletion;
    IopHeap iopHeap;
};

}  // namespace vaxo::iop
