/*
 * Models the IOP's address space: RAM, scratchpad and a sparse set of hardware registers. Scalar
 * accesses try RAM, then the scratchpad, then the registers, while the block calls reach RAM
 * alone. Each RAM write also sets per-byte flags in written, which isWritten reads. A register
 * write that starts a sound DMA finishes it at once and leaves a completion record, which
 * takePendingDmaInterrupt hands out.
 */
#include "IopBus.h"

#include <algorithm>
#include <cstring>

namespace vaxo::iop {

namespace {

// The two sound DMA channels whose start bit the bus completes at once.
constexpr uint32_t kSpu1DmaControl = 0x1F8010C8;  // channel 4
constexpr uint32_t kSpu2DmaControl = 0x1F801508;  // channel 7
constexpr uint32_t kDmaStartBit = 0x01000000;
constexpr uint32_t kSpu1Status = 0x1F900344;
constexpr uint32_t kSpu2Status = 0x1F900744;
constexpr uint32_t kSpuStatusDmaDone = 0x80;
constexpr uint32_t kSpu1DmaInterrupt = 36;
constexpr uint32_t kSpu2DmaInterrupt = 40;
// Shortest delay before a sound DMA interrupt, however small the transfer.
constexpr uint64_t kMinimumDmaDelay = 64;

}  // namespace

IopBus::IopBus() : ram(kIopRamSize, 0), written(kIopRamSize, 0), scratchpad(kIopScratchpadSize, 0), iopHeap(*this)
{
    iopHeap.reset();
}

// The three interrupt registers live in members and never enter the map, because writeRegister
// returns before storing them. A register that was never written reads as 0.
uint32_t IopBus::registerValue(uint32_t wordAddress) const
{
    auto found = registers.find(wordAddress);
    if (found != registers.end())
        return found->second;
    switch (wordAddress) {
    case kIopIStat: return iStat;
    case kIopIMask: return iMask;
    case kIopICtrl: return iCtrl;
    default: return 0;
    }
}

uint8_t IopBus::read8(uint32_t address) const
{
    const uint32_t phys = iopPhysical(address);
    if (phys < kIopRamSize)
        return ram[phys];
    if ((address & kIopScratchpadWindowMask) == kIopScratchpadBase)
        return scratchpad[phys - kIopScratchpadBase];
    // Registers are held as whole words, so a byte is shifted out: offset 2 takes bits 23..16.
    return uint8_t(registerValue(address & 0x1FFFFFFC) >> (8 * (address & 3)));
}

uint16_t IopBus::read16(uint32_t address) const
{
    const uint32_t phys = iopPhysical(address);
    // Works for odd addresses too. The last byte of RAM fails the test and goes byte by byte,
    // since its second half lies outside.
    if (phys <= kIopRamSize - 2)
        return uint16_t(ram[phys] | ram[phys + 1] << 8);
    return uint16_t(read8(address) | read8(address + 1) << 8);
}

uint32_t IopBus::read32(uint32_t address) const
{
    const uint32_t phys = iopPhysical(address);
    if ((address & 3) == 0) {
        uint32_t value;
        if (phys < kIopRamSize) {
            std::memcpy(&value, &ram[phys], 4);
            return value;
        }
        if ((address & kIopScratchpadWindowMask) == kIopScratchpadBase) {
            std::memcpy(&value, &scratchpad[phys - kIopScratchpadBase], 4);
            return value;
        }
        return registerValue(phys);
    }
    // An unaligned word may straddle two regions, so each byte finds its own.
    return uint32_t(read8(address)) | uint32_t(read8(address + 1)) << 8 | uint32_t(read8(address + 2)) << 16 |
           uint32_t(read8(address + 3)) << 24;
}

void IopBus::write8(uint32_t address, uint8_t value)
{
    const uint32_t phys = iopPhysical(address);
    if (phys < kIopRamSize) {
        ram[phys] = value;
        written[phys] = 1;
        return;
    }
    if ((address & kIopScratchpadWindowMask) == kIopScratchpadBase) {
        scratchpad[phys - kIopScratchpadBase] = value;
        return;
    }
    const uint32_t wordAddress = address & 0x1FFFFFFC;
    const uint32_t shift = 8 * (address & 3);
    // The other three bytes are written back with their current values. This suits the interrupt
    // status, where a write is an AND: with 0x105 pending, writing 0x01 to the low byte merges to
    // 0x101 and clears only bit 2.
    const uint32_t merged = (registerValue(wordAddress) & ~(0xFFu << shift)) | uint32_t(value) << shift;
    writeRegister(wordAddress, merged);
}

void IopBus::write16(uint32_t address, uint16_t value)
{
    const uint32_t phys = iopPhysical(address);
    if (phys <= kIopRamSize - 2) {
        ram[phys] = uint8_t(value);
        ram[phys + 1] = uint8_t(value >> 8);
        written[phys] = written[phys + 1] = 1;
        return;
    }
    write8(address, uint8_t(value));
    write8(address + 1, uint8_t(value >> 8));
}

void IopBus::write32(uint32_t address, uint32_t value)
{
    const uint32_t phys = iopPhysical(address);
    if ((address & 3) == 0) {
        if (phys < kIopRamSize) {
            std::memcpy(&ram[phys], &value, 4);
            // Every path that stores to RAM must set these flags as well, or isWritten would miss
            // the bytes.
            std::memset(&written[phys], 1, 4);
        } else if ((address & kIopScratchpadWindowMask) == kIopScratchpadBase) {
            std::memcpy(&scratchpad[phys - kIopScratchpadBase], &value, 4);
        } else {
            writeRegister(phys, value);
        }
        return;
    }
    for (uint32_t i = 0; i < 4; ++i)
        write8(address + i, uint8_t(value >> (8 * i)));
}

void IopBus::writeRegister(uint32_t wordAddress, uint32_t value)
{
    switch (wordAddress) {
    // Only bit 0 of the control register is kept.
    case kIopICtrl: iCtrl = value & 1; return;
    case kIopIMask: iMask = value; return;
    case kIopIStat: iStat &= value; return;  // a 0 bit acknowledges
    default: break;
    }
    // Stored before the DMA check, because completeSoundDma then replaces the value with one whose
    // start bit is clear.
    registers[wordAddress] = value;
    if ((wordAddress == kSpu1DmaControl || wordAddress == kSpu2DmaControl) && (value & kDmaStartBit))
        completeSoundDma(wordAddress, value);
}

// The transfer itself is not modelled: the registers only look finished, and
// the channel's interrupt is due after a delay that grows with the size.
void IopBus::completeSoundDma(uint32_t controlAddress, uint32_t value)
{
    const bool first = controlAddress == kSpu1DmaControl;
    // Stored straight into the map: the start bit reads as clear right after the write, so code
    // polling it sees a finished transfer.
    registers[controlAddress] = value & ~kDmaStartBit;
    const uint32_t status = first ? kSpu1Status : kSpu2Status;
    registers[status] = registerValue(status) | kSpuStatusDmaDone;
    // The word just below the control register holds the block size in its low half and the block
    // count in its high half; a zero in either counts as 1.
    const uint32_t blockRegister = registerValue(controlAddress - 4);
    const uint64_t blockSize = (blockRegister & 0xFFFF) ? (blockRegister & 0xFFFF) : 1;
    const uint64_t blockCount = blockRegister >= 0x10001 ? (blockRegister >> 16) : 1;
    // Example: a block register of 0x00100010 is 16 blocks of size 16, a delay of 2 * 16 * 16 =
    // 512. Sizes and counts that give less than 64 are raised to 64.
    dmaCompletion = {first ? kSpu1DmaInterrupt : kSpu2DmaInterrupt,
                     std::max<uint64_t>(kMinimumDmaDelay, 2 * blockSize * blockCount), true};
}

// Subtracting instead of adding keeps a huge length from overflowing. An empty block at the very
// end of RAM is accepted, so callers must not index ram with it.
bool IopBus::blockInRam(uint32_t physical, uint32_t length)
{
    return physical <= kIopRamSize && kIopRamSize - physical >= length;
}

void IopBus::markWritten(uint32_t physical, uint32_t length, bool isWrittenNow)
{
    if (length)
        std::memset(&written[physical], isWrittenNow ? 1 : 0, length);
}

// All or nothing: a block that leaves RAM, or a null destination with a length, copies no bytes.
bool IopBus::readBlock(uint32_t address, void* destination, uint32_t length) const
{
    const uint32_t phys = iopPhysical(address);
    if (!blockInRam(phys, length) || (length && !destination))
        return false;
    if (length)
        std::memcpy(destination, &ram[phys], length);
    return true;
}

bool IopBus::writeBlock(uint32_t address, const void* source, uint32_t length)
{
    const uint32_t phys = iopPhysical(address);
    if (!blockInRam(phys, length) || (length && !source))
        return false;
    if (length)
        std::memcpy(&ram[phys], source, length);
    markWritten(phys, length, true);
    return true;
}

bool IopBus::clearBlock(uint32_t address, uint32_t length)
{
    const uint32_t phys = iopPhysical(address);
    if (!blockInRam(phys, length))
        return false;
    if (length)
        std::memset(&ram[phys], 0, length);
    // Cleared bytes count as written, which tells a deliberate zero from RAM that was not touched
    // since reset.
    markWritten(phys, length, true);
    return true;
}

bool IopBus::isWritten(uint32_t address, uint32_t length) const
{
    const uint32_t phys = iopPhysical(address);
    if (!blockInRam(phys, length))
        return false;
    // True only if every byte was written; an empty range inside RAM is true as well.
    return std::all_of(written.begin() + phys, written.begin() + phys + length, [](uint8_t f) { return f != 0; });
}

// Stops at the terminator or after maximumLength bytes, so the result may be cut short. It reads
// through read8 and is not confined to RAM.
std::string IopBus::readString(uint32_t address, uint32_t maximumLength) const
{
    std::string text;
    for (uint32_t i = 0; i < maximumLength; ++i) {
        const uint8_t c = read8(address + i);
        if (c == 0)
            break;
        text.push_back(char(c));
    }
    return text;
}

// Counts the zero words in a row from address, up to limit or the end of RAM. An unaligned address
// or one outside RAM gives 0.
uint32_t IopBus::zeroWordsAt(uint32_t address, uint64_t limit) const
{
    const uint32_t phys = iopPhysical(address);
    if ((address & 3) != 0 || phys >= kIopRamSize)
        return 0;
    const uint32_t most = uint32_t(std::min<uint64_t>(limit, (kIopRamSize - phys) / 4));
    // Whole blocks first: empty RAM runs for tens of thousands of words.
    static constexpr uint8_t kZeroBlock[256] = {};
    constexpr uint32_t kBlockWords = sizeof kZeroBlock / 4;
    uint32_t count = 0;
    const uint8_t* word = &ram[phys];
    // The remaining count is tested first, so the compare stays within the bound and most - count
    // cannot go below zero. With a limit of 100 and all zeros, one block covers 64 words and the
    // loop below the other 36.
    while (most - count >= kBlockWords && std::memcmp(word, kZeroBlock, sizeof kZeroBlock) == 0) {
        word += sizeof kZeroBlock;
        count += kBlockWords;
    }
    // Finishes the tail, or finds the first nonzero word inside the block that failed the compare.
    for (; count < most; word += 4, ++count) {
        uint32_t value;
        std::memcpy(&value, word, 4);
        if (value != 0)
            break;
    }
    return count;
}

// Returns the record with pending as it stood, then clears the flag, so each completion is
// delivered once.
IopDmaCompletion IopBus::takePendingDmaInterrupt()
{
    IopDmaCompletion taken = dmaCompletion;
    dmaCompletion.pending = false;
    return taken;
}

void IopBus::reset()
{
    // memset, not a byte loop: an instrumented build keeps the loop, and the
    // 4 MiB it walks would dominate every short IOP session.
    std::memset(ram.data(), 0, ram.size());
    // Must go together with the RAM, or old flags would report the cleared bytes as written.
    std::memset(written.data(), 0, written.size());
    std::memset(scratchpad.data(), 0, scratchpad.size());
    registers.clear();
    iStat = 0;
    iMask = 0;
    iCtrl = 1;
    dmaCompletion = {};
    // The heap is built on this bus, so it restarts last, over memory that is already cleared.
    iopHeap.reset();
}

}  // namespace vaxo::iop
