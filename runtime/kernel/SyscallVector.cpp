// The system-call vector: handlers the game installs for system-call numbers,
// kept in the runtime and mirrored into the guest-visible table at kernel
// address 0x80011F80, which guest code reads back.
#include "kernel/SyscallRecords.h"
#include "kernel/Syscalls.h"

#include "PS2Runtime.h"
#include "stubs/GuestMemory.h"

namespace {

// The same table seen two ways: this is its byte offset into rdram, kVectorKernelBase its guest
// address. Writers use the first, ReadSyscallVector the second, so the two must change together.
constexpr uint32_t kVectorPhysicalBase = 0x11F80;
constexpr uint32_t kVectorKernelBase = 0x80011F80u;
// The highest word the mirror may touch; with this base that is number 0x1B81F, since 0x11F80 + 4
// * 0x1B81F = 0x7FFFC.
constexpr uint32_t kVectorLastOffset = 0x7FFFC;
// The halves of the vector's kernel address, for guest code that rebuilds it.
constexpr uint32_t kVectorHighWordOffset = 0x2F0;
// Put together, 0x8001 << 16 | 0x1F80 gives 0x80011F80, so both halves must follow
// kVectorKernelBase.
constexpr uint32_t kVectorHighWord = 0x8001;
constexpr uint32_t kVectorLowWordOffset = 0x2F8;
constexpr uint32_t kVectorLowWord = 0x1F80;

uint32_t vectorOffset(uint32_t number)
{
    return kVectorPhysicalBase + 4 * number;
}

bool inVector(uint32_t offset)
{
    return offset <= kVectorLastOffset;
}

void writeVectorWord(uint8_t* rdram, uint32_t offset, uint32_t value)
{
    storeWord(rdram + offset, 0, value);
}

}  // namespace

bool PS2Runtime::findSyscallOverride(uint32_t number, uint32_t& handler)
{
    std::lock_guard lock(syscallMutex);
    const auto it = syscallOverrides.find(number);
    if (it == syscallOverrides.end())
        return false;
    handler = it->second;
    return true;
}

void PS2Runtime::setSyscallOverride(uint8_t* rdram, uint32_t number, uint32_t handler)
{
    // The map and its mirror change under one lock, so no other holder sees one without the other.
    std::lock_guard lock(syscallMutex);
    const uint32_t offset = vectorOffset(number);
    // With no rdram, or a number past the mirror, the override is still kept in the map; just the
    // guest-visible word is skipped.
    const bool mirrored = rdram && inVector(offset);
    if (handler != 0) {
        syscallOverrides[number] = handler;
        if (mirrored) {
            writeVectorWord(rdram, offset, handler);
            syscallVectorWrites.insert(offset);
        }
    } else {
        syscallOverrides.erase(number);
        if (mirrored) {
            writeVectorWord(rdram, offset, 0);
            syscallVectorWrites.erase(offset);
        }
    }
}

void PS2Runtime::clearSyscallVectorWrites(uint8_t* rdram)
{
    if (!rdram)
        return;
    std::lock_guard lock(syscallMutex);
    // Old words are zeroed before anything is written back; the other way round would wipe the
    // fresh entries.
    for (uint32_t offset : syscallVectorWrites)
        writeVectorWord(rdram, offset, 0);
    syscallVectorWrites.clear();
    writeVectorWord(rdram, kVectorHighWordOffset, kVectorHighWord);
    writeVectorWord(rdram, kVectorLowWordOffset, kVectorLowWord);
    syscallVectorWrites.insert(kVectorHighWordOffset);
    syscallVectorWrites.insert(kVectorLowWordOffset);
    // Overrides outlive the clearing, so their words are mirrored and recorded again.
    for (const auto& [number, handler] : syscallOverrides) {
        const uint32_t offset = vectorOffset(number);
        if (inVector(offset)) {
            writeVectorWord(rdram, offset, handler);
            syscallVectorWrites.insert(offset);
        }
    }
}

namespace ps2_syscalls {

void InstallSyscall(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)
{
    if (runtime)
        runtime->setSyscallOverride(rdram, arg(ctx, guest_reg::a0), arg(ctx, guest_reg::a1));
    setResult(ctx, 0);
}

void ReadSyscallVector(uint8_t* rdram, R5900Context* ctx, PS2Runtime*)
{
    // The lookup goes by guest address and reads whatever the word holds, without consulting the
    // override map.
    const uint32_t address = kVectorKernelBase + 4 * arg(ctx, guest_reg::a0);
    const uint8_t* word = rdram ? guestToHostPointer(rdram, address) : nullptr;
    setResult(ctx, word ? int32_t(loadWord(word, 0)) : 0);
}

}  // namespace ps2_syscalls
