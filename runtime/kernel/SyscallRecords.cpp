#include "kernel/SyscallRecords.h"

#include "PS2Memory.h"
#include "stubs/GuestMemory.h"

namespace ps2_syscalls {

namespace {

constexpr uint32_t kScratchpadWindowMask = 0xFFFFC000u;
constexpr uint32_t kKernelSegmentScratchpadMask = 0x7FFFC000u;
constexpr uint32_t kSegmentMask = 0x1FFFFFFFu;

}  // namespace

bool locateGuestAddress(uint32_t address, uint32_t& offset, uint32_t& limit, bool& scratchpad)
{
    scratchpad = false;
    if ((address & kScratchpadWindowMask) == kScratchpadBase) {
        offset = address - kScratchpadBase;
        limit = kScratchpadSize;
        scratchpad = true;
        return true;
    }
    if (address >= 0x80000000u && (address & kKernelSegmentScratchpadMask) == kScratchpadBase) {
        offset = (address & 0x7FFFFFFFu) - kScratchpadBase;
        limit = kScratchpadSize;
        scratchpad = true;
        return true;
    }
    limit = kGuestRamBytes;
    if (address < kGuestRamBytes) {
        offset = address;
        return true;
    }
    if ((address >= 0x20000000u && address <= 0x3FFFFFFFu) || (address >= 0x80000000u && address <= 0xBFFFFFFFu)) {
        offset = address & kSegmentMask;
        return true;
    }
    return false;
}

uint8_t* guestBlockPointer(uint8_t* rdram, uint32_t address, uint32_t size, uint32_t alignment)
{
    if (!rdram || alignment == 0 || address % alignment != 0)
        return nullptr;
    uint32_t offset = 0, limit = 0;
    bool scratchpad = false;
    if (!locateGuestAddress(address, offset, limit, scratchpad) || size > limit || offset > limit - size)
        return nullptr;
    if (scratchpad) {
        uint8_t* base = publishedScratchpad();
        return base ? base + offset : nullptr;
    }
    return rdram + offset;
}

}  // namespace ps2_syscalls
