/*
 * Sets up and tears down the console's memory blocks, translates guest addresses and tracks which
 * words of registered code have been overwritten. Setup first frees what an earlier run left,
 * resets the device state, then allocates; a failure on the way frees the partial set again. Apart
 * from the published scratchpad pointer, the state lives in the PS2Memory object. Code regions are
 * dropped by each setup, so they have to be registered after it.
 */
#include "PS2Memory.h"

#include "LogHistory.h"
#include "graphics/GraphicsHooks.h"
#include "iop/IopMemoryMap.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sstream>
#include <stdexcept>

namespace {

std::atomic<uint8_t*> scratchpadHostAddress{nullptr};

// calloc keeps large blocks lazily zeroed by the host, which makes a second
// initialise of the 64 MiB window cheap.
uint8_t* allocateZeroed(uint64_t size)
{
    void* block = std::calloc(1, size);
    // Throwing lets allocateBlocks handle a failure at any of its allocations in one catch.
    if (!block)
        throw std::bad_alloc();
    return static_cast<uint8_t*>(block);
}

// Nulling the pointer through the reference makes a repeated freeBlocks harmless.
void release(uint8_t*& block)
{
    std::free(block);
    block = nullptr;
}

// FBW starts at bit 9: 10 << 9 is 0x1400.
constexpr uint64_t kDisplayFrameBuffer640 = 0x1400;            // FBW 10 (640 pixels)
// DW sits in bits 32-43 (0x27F is 639) and DH in bits 44-54 (0x1BF is 447).
constexpr uint64_t kDisplay640x448 = 0x001BF27F00000000ull;  // DW 639, DH 447

constexpr uint32_t kMaxCodeRegionSize = 0x4000000;

std::string hex(uint32_t v)
{
    char text[16];
    std::snprintf(text, sizeof(text), "%x", v);
    return text;
}

}  // namespace

// The acquire load pairs with the release store in allocateBlocks, so a thread that sees the
// address also sees the zeroed block.
uint8_t* publishedScratchpad()
{
    return scratchpadHostAddress.load(std::memory_order_acquire);
}

PS2Memory::PS2Memory() = default;

PS2Memory::~PS2Memory()
{
    freeBlocks();
}

bool PS2Memory::allocateBlocks(uint64_t ramSize)
{
    try {
        rdram = allocateZeroed(ramSize);
        scratchpad = allocateZeroed(kScratchpadSize);
        // Published before the remaining allocations; if one of them fails, freeBlocks withdraws
        // the address again.
        scratchpadHostAddress.store(scratchpad, std::memory_order_release);
        tlb = {};
        iopRam = allocateZeroed(vaxo::iop::kIopRamSize);
        ramSize_ = ramSize;

        ioRegisters.clear();
        for (uint64_t& slot : gsPrivileged)
            slot = 0;
        gsCsr().exchange(0);
        gsPrivileged[kGsDispfb1] = kDisplayFrameBuffer640;
        gsPrivileged[kGsDispfb2] = kDisplayFrameBuffer640;
        gsPrivileged[kGsDisplay1] = kDisplay640x448;
        gsPrivileged[kGsDisplay2] = kDisplay640x448;

        gsLocalMemory = allocateZeroed(kGSMemorySize);
        vu0Code = allocateZeroed(kVu0MemorySize);
        vu0Data = allocateZeroed(kVu0MemorySize);
        // A null answer from the hook means the block is allocated here. The ownership flag is set
        // only once that allocation has succeeded, so freeBlocks never frees a block the hook
        // supplied.
        vu1Code = callVu1MemoryHook(true);
        if (!vu1Code) {
            vu1Code = allocateZeroed(kVu1MemorySize);
            ownsVu1Code_ = true;
        }
        vu1Data = callVu1MemoryHook(false);
        if (!vu1Data) {
            vu1Data = allocateZeroed(kVu1MemorySize);
            ownsVu1Data_ = true;
        }
        // Blocks from the hook may hold old contents, so both are cleared whatever their source.
        std::memset(vu1Code, 0, kVu1MemorySize);
        std::memset(vu1Data, 0, kVu1MemorySize);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Error initializing PS2 memory: %s\n", e.what());
        freeBlocks();
        return false;
    }
    return true;
}

// Host pointers taken from an earlier setup are invalid after this call, even when it returns
// false.
bool PS2Memory::initialize(uint64_t ramSize)
{
    freeBlocks();
    {
        std::lock_guard lock(dmaInterruptMutex);
        pendingDmacInterrupts.clear();
        dmaInterruptPending.store(false);
    }
    codeRegions.clear();
    path3Masked.store(false, std::memory_order_relaxed);
    heldPath3Packets.clear();
    gifDmaRecords.clear();
    vif0DmaRecords.clear();
    vif1DmaRecords.clear();
    vif0Regs = {};
    vif1Regs = {};
    vif1Carry.clear();
    mfifoResume = false;
    mfifoNextAddress = 0;
    mfifoSliceEnded = false;
    mfifoSliceRounds = 0;
    chainContinuations = {};
    timers = {};

    if (!allocateBlocks(ramSize))
        return false;

    // Counted up rather than reset, so a generation number remembered from before this setup no
    // longer matches.
    vu0CodeGeneration.fetch_add(1);
    vu1CodeGeneration.fetch_add(1);
    return true;
}

void PS2Memory::freeBlocks()
{
    release(rdram);
    // Only our own scratchpad is withdrawn: a memory set up after this one
    // keeps its published address.
    uint8_t* published = scratchpad;
    if (published)
        scratchpadHostAddress.compare_exchange_strong(published, nullptr, std::memory_order_acq_rel);
    release(scratchpad);
    release(iopRam);
    release(gsLocalMemory);
    release(vu0Code);
    release(vu0Data);
    // The VU1 hook's blocks belong to the engine that supplied them.
    if (ownsVu1Code_)
        std::free(vu1Code);
    if (ownsVu1Data_)
        std::free(vu1Data);
    vu1Code = nullptr;
    vu1Data = nullptr;
    ownsVu1Code_ = false;
    ownsVu1Data_ = false;
    ramSize_ = 0;
}

// A scratchpad address yields its offset in the scratchpad, which looks like a low RAM address;
// callers must test the original address with isScratchpadAddress to tell them apart.
uint32_t PS2Memory::translateAddress(uint32_t a) const
{
    if (isScratchpadAddress(a))
        return scratchpadOffset(a);
    if (a >= guest_memory::kRamMirrorBase && a <= guest_memory::kRamMirrorEnd)
        return a & kRamWindowMask;
    if (a >= guest_memory::kKernelSegments && a <= guest_memory::kLastDirectAddress)
        return a & guest_memory::kPhysicalMask;
    if (a <= 0x7FFFFFFFu)
        return a;

    for (const TlbEntry& e : tlb) {
        if (!e.valid)
            continue;
        // Bits set in the page mask are left out of the match and pass through from the address.
        // With mask 0 a page is 4 KiB: vpn 0xC0000000 and pfn 0x100 turn 0xC0000123 into 0x100123.
        const uint32_t mask = e.pageMask & 0x1FFE000u;
        if (((e.vpn ^ a) & ~mask & 0xFFFFF000u) == 0)
            return (e.pfn << 12) | (a & (mask | 0xFFFu));
    }
    throw std::runtime_error("TLB miss for address: 0x" + hex(a));
}

bool PS2Memory::setTlbEntry(uint32_t index, uint32_t vpn, uint32_t pfn, uint32_t pageMask, bool valid)
{
    if (index >= kTlbEntryCount)
        return false;
    // Stray bits are cut off here, so translateAddress can combine the fields directly.
    tlb[index] = {vpn & 0xFFFFF000u, pfn & 0xFFFFFu, pageMask & 0x1FFE000u, valid};
    return true;
}

void PS2Memory::registerCodeRegion(uint32_t start, uint32_t end)
{
    if (end <= start) {
        std::fprintf(stderr, "Ignoring invalid code region: start=0x%x end=0x%x\n", start, end);
        return;
    }
    if (end - start > kMaxCodeRegionSize) {
        std::fprintf(stderr, "Ignoring oversized code region: start=0x%x end=0x%x\n", start, end);
        return;
    }
    // Registering the same range again keeps its modified bits; ranges that merely overlap are
    // stored separately.
    for (const CodeRegion& r : codeRegions)
        if (r.start == start && r.end == end)
            return;
    // Both divisions round up: a 10-byte region has 3 words and takes one 64-bit element.
    const uint64_t words = (uint64_t(end) - start + 3) / 4;
    codeRegions.push_back({start, end, std::vector<uint64_t>((words + 63) / 64, 0)});
    logRuntimeLine("Registered code region: " + hex(start) + " - " + hex(end) + "\n");
}

void PS2Memory::markCodeModified(uint32_t address, uint32_t size)
{
    if (size == 0)
        return;
    // The 64-bit sum keeps a range that ends at the top of the address space from wrapping to 0.
    const uint64_t last = uint64_t(address) + size;
    for (CodeRegion& r : codeRegions) {
        if (!(last > r.start && address < r.end))
            continue;
        const uint64_t words = (uint64_t(r.end) - r.start + 3) / 4;
        const uint64_t stop = std::min<uint64_t>(last, r.end);
        // The range is clipped to the region. For a region at 0x1000, 8 bytes at 0x1100 give words
        // 64 and 65, which are bits 0 and 1 of modifiedWords[1].
        for (uint64_t w = std::max<uint64_t>(address, r.start); w < stop; w += 4) {
            const uint64_t i = (w - r.start) / 4;
            if (i >= words)
                continue;
            r.modifiedWords[i / 64] |= 1ull << (i % 64);
            logRuntimeLine("Marked code at " + hex(uint32_t(w)) + " as modified\n");
        }
    }
}

bool PS2Memory::isCodeAddress(uint32_t address) const
{
    for (const CodeRegion& r : codeRegions)
        if (r.start <= address && address < r.end)
            return true;
    return false;
}
