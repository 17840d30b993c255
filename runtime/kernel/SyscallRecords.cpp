/*
 * Turns a guest address into host memory for the system-call handlers. locateGuestAddress reduces
 * the address to an offset within the scratchpad or RAM, and guestBlockPointer adds the alignment
 * and length checks before it forms a host pointer.
 */
#include "kernel/SyscallRecords.h"

#include "PS2Memory.h"
#include "stubs/GuestMemory.h"

namespace ps2_syscalls {

bool locateGuestAddress(uint32_t address, uint32_t& offset, uint32_t& limit, bool& scratchpad)
{
    scratchpad = isScratchpadAddress(address);
    if (scratchpad) {
        offset = scratchpadOffset(address);
        limit = kScratchpadSize;
        return true;
    }
    limit = kGuestRamBytes;
    if (address < kGuestRamBytes) {
        offset = address;
        return true;
    }
    using namespace guest_memory;
    if ((address >= kRamMirrorBase && address <= kRamMirrorEnd) ||
        (address >= kKernelSegments && address <= kLastDirectAddress)) {
        offset = address & kPhysicalMask;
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
    // Testing size > limit first keeps limit - size from wrapping below zero. In 64 MiB of RAM a
    // 16-byte record may start no later than offset 0x3FFFFF0.
    if (!locateGuestAddress(address, offset, limit, scratchpad) || size > limit || offset > limit - size)
        return nullptr;
    if (scratchpad) {
        uint8_t* base = publishedScratchpad();
        return base ? base + offset : nullptr;
    }
    return rdram + offset;
}

}  // namespace ps2_syscalls
