// The console's memory and EE hardware state as the runtime sees it: the RAM
// window that generated code addresses directly, scratchpad, IOP RAM, the EE
// I/O registers and timers, the privileged GS registers, GS local memory, the
// vector units' memories, the TLB and the registered code regions.
#pragma once

#include "ConsoleClocks.h"
#include "GS/GSMemoryGeometry.h"
#include "GS/GSRegisterNumbers.h"
#include "GuestMemoryMap.h"
#include "graphics/DmaChainRecord.h"
#include "graphics/GifPacketBatch.h"
#include "graphics/VifRegisters.h"
#include "graphics/VuMemorySizes.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <emmintrin.h>
#include <functional>
#include <mutex>
#include <unordered_map>
#include <vector>

// The video timing shared by the runtime.
inline constexpr uint32_t kHblanksPerFrame = 525;
inline constexpr uint64_t kDefaultEeCyclesPerFrame = 9'830'400;

// The EE cycles of a span of host time, rounded up.
inline constexpr uint64_t eeCyclesOfNanoseconds(int64_t ns)
{
    return (uint64_t(ns) * kEeClockHz + 999'999'999ull) / 1'000'000'000ull;
}

// Sizes and guest physical bases of the memories; RAM and the scratchpad as
// the guest memory map gives them.
inline constexpr uint64_t kDefaultRamSize = guest_memory::kRamSize;
inline constexpr uint32_t kRamWindowMask = guest_memory::kRamMask;
inline constexpr uint32_t kScratchpadSize = guest_memory::kScratchpadSize;
inline constexpr uint32_t kScratchpadBase = guest_memory::kScratchpadBase;
// The one scratchpad rule for translation and the loader.
inline constexpr uint32_t kScratchpadAddressMask = guest_memory::kScratchpadAddressMask;
constexpr bool isScratchpadAddress(uint32_t address) { return (address & kScratchpadAddressMask) == kScratchpadBase; }
// The offset of a scratchpad address (one isScratchpadAddress accepts) in it.
constexpr uint32_t scratchpadOffset(uint32_t address) { return address & (kScratchpadSize - 1); }
// The VU window's four 16 KiB slots in order: VU0 micro and data memory, VU1
// micro and data memory, each memory at the start of its slot.
inline constexpr uint32_t kVuWindowSlot = guest_memory::kVuWindowSize / 4;
inline constexpr uint32_t kVu0CodeBase = guest_memory::kVuWindowBase;
inline constexpr uint32_t kVu0DataBase = kVu0CodeBase + kVuWindowSlot;
inline constexpr uint32_t kVu1CodeBase = kVu0CodeBase + 2 * kVuWindowSlot;
inline constexpr uint32_t kVu1DataBase = kVu0CodeBase + 3 * kVuWindowSlot;
static_assert(kVu1MemorySize == kVuWindowSlot);
inline constexpr uint32_t kTlbEntryCount = 48;

// Slots of PS2Memory::gsPrivileged. The GS device reads the block through a
// pointer, so the order is part of its interface.
enum GsPrivilegedSlot : uint32_t {
    kGsPmode, kGsSmode1, kGsSmode2, kGsSrfsh, kGsSynch1, kGsSynch2, kGsSyncv,
    kGsDispfb1, kGsDisplay1, kGsDispfb2, kGsDisplay2, kGsExtbuf, kGsExtdata,
    kGsExtwrite, kGsBgcolor, kGsCsr,
    kGsVblankCount,  // no guest address reaches it: the kernel's V-blank counter
    kGsImr, kGsBusdir, kGsSiglblid,
    kGsPrivilegedCount
};

struct TlbEntry {
    uint32_t vpn = 0;       // bits 12-31 of the virtual address
    uint32_t pfn = 0;       // 20-bit page frame number
    uint32_t pageMask = 0;  // bits 13-24
    bool valid = false;
};

struct EeTimer {
    uint32_t count = 0;
    uint32_t mode = 0;
    uint32_t compare = 0;
    uint32_t hold = 0;
    uint64_t remainder = 0;
};

// A guest code range with one "modified" bit per 32-bit word.
struct CodeRegion {
    uint32_t start;
    uint32_t end;  // exclusive
    std::vector<uint64_t> modifiedWords;
};

// The scratchpad's host address while memory is set up, else null; the SDK
// stubs turn scratchpad guest addresses into host pointers with it.
uint8_t* publishedScratchpad();

// EE I/O register addresses the memory itself interprets.
using guest_memory::kEeIoBase;
inline constexpr uint32_t kEeIoEnd = kEeIoBase + guest_memory::kEeIoSize - 1;
inline constexpr uint32_t kEeTimerStride = 0x800;
inline constexpr uint32_t kGifCtrl = 0x10003000;
inline constexpr uint32_t kGifMode = 0x10003010;
inline constexpr uint32_t kGifStat = 0x10003020;
inline constexpr uint32_t kVif0Fifo = 0x10004000;
inline constexpr uint32_t kVif1Fifo = 0x10005000;
inline constexpr uint32_t kIpuCmd = 0x10002000;
inline constexpr uint32_t kIpuCtrl = 0x10002010;
inline constexpr uint32_t kIpuBp = 0x10002020;
inline constexpr uint32_t kIpuTop = 0x10002030;
// IPU_CTRL: a store with RST set clears the command, bit-pointer and top
// registers; BUSY is never stored and reads as 0.
inline constexpr uint32_t kIpuCtrlReset = 1u << 30;
inline constexpr uint32_t kIpuCtrlBusy = 1u << 31;
using guest_memory::kGsPrivilegedBase;
// Generated code's slow-path test knows the block by the memory map's size.
static_assert(gs_privileged::kBlockBytes == guest_memory::kGsPrivilegedSize);
inline constexpr uint32_t kGsPrivilegedEnd = kGsPrivilegedBase + gs_privileged::kBlockBytes - 1;
// The 8-aligned register address of a byte of the privileged block.
inline constexpr uint32_t kGsPrivilegedSlotMask = kGsPrivilegedBase | (gs_privileged::kBlockBytes - 8);

// The EE timers' registers, each timer's block kEeTimerStride bytes apart;
// only timers 0 and 1 have HOLD.
inline constexpr uint32_t kEeTimerCount = 4;
inline constexpr uint32_t kEeTimersWithHold = 2;
namespace timer_register {
inline constexpr uint32_t count = 0x00;
inline constexpr uint32_t mode = 0x10;
inline constexpr uint32_t comp = 0x20;
inline constexpr uint32_t hold = 0x30;
}  // namespace timer_register

// EE timer MODE bits.
namespace timer_mode {
inline constexpr uint32_t clks = 0x3;
inline constexpr uint32_t zret = 0x40;
inline constexpr uint32_t cue = 0x80;
inline constexpr uint32_t cmpe = 0x100;
inline constexpr uint32_t ovfe = 0x200;
inline constexpr uint32_t equf = 0x400;
inline constexpr uint32_t ovff = 0x800;
}  // namespace timer_mode

// The H-blank timer clock follows the V-blank period: 525 H-blanks take two
// fields. A value of 0 is ignored.
void setTimerFieldRate(uint64_t eeCyclesPerField);

// Slot of gsPrivileged for an 8-aligned register address, or -1.
int gsPrivilegedSlotForAddress(uint32_t slotAddress);

class PS2Memory {
public:
    PS2Memory();
    ~PS2Memory();
    PS2Memory(const PS2Memory&) = delete;
    PS2Memory& operator=(const PS2Memory&) = delete;

    bool initialize(uint64_t ramSize = kDefaultRamSize);
    void freeBlocks();

    // Guest virtual to physical; throws std::runtime_error on a TLB miss.
    uint32_t translateAddress(uint32_t address) const;
    bool setTlbEntry(uint32_t index, uint32_t vpn, uint32_t pfn, uint32_t pageMask, bool valid);

    void registerCodeRegion(uint32_t start, uint32_t end);
    void markCodeModified(uint32_t address, uint32_t size);
    bool isCodeAddress(uint32_t address) const;

    uint64_t ramSize() const { return ramSize_; }
    std::atomic_ref<uint64_t> gsCsr() { return std::atomic_ref<uint64_t>(gsPrivileged[kGsCsr]); }
    // The kernel's V-blank count; the VIF1 worker's traces read it too.
    uint64_t vblankCount() const
    {
        return std::atomic_ref<const uint64_t>(gsPrivileged[kGsVblankCount]).load(std::memory_order_relaxed);
    }
    void setVblankCount(uint64_t count)
    {
        std::atomic_ref<uint64_t>(gsPrivileged[kGsVblankCount]).store(count, std::memory_order_relaxed);
    }

    // Typed guest accesses, little-endian. Misaligned accesses (16 bits and
    // wider) and kseg2/kseg3 TLB misses throw std::runtime_error; unmapped
    // addresses read 0 and drop stores.
    uint8_t read8(uint32_t address);
    uint16_t read16(uint32_t address);
    uint32_t read32(uint32_t address);
    uint64_t read64(uint32_t address);
    __m128i read128(uint32_t address);
    void write8(uint32_t address, uint8_t value);
    void write16(uint32_t address, uint16_t value);
    void write32(uint32_t address, uint32_t value);
    void write64(uint32_t address, uint64_t value);
    void write128(uint32_t address, const __m128i& value);

    // EE I/O registers by physical address: reads add the registers' read-side
    // behaviour to ioRegisters; writes perform the register's effect.
    uint32_t readIORegister(uint32_t address);
    void writeIORegister(uint32_t address, uint32_t value);

    // EE timers, advanced by executed EE cycles. The result has bit n set for
    // each timer n that raised an interrupt condition.
    uint32_t advanceTimers(uint64_t cycles);
    uint64_t cyclesUntilNextTimerEvent() const;
    // The cycles after which advanceTimers does more than count: the next
    // interrupt condition, or 1 while the GIF FIFO has entries to drain.
    uint64_t cyclesUntilTimerFeedActs() const;
    void resetTimers();

    // Channels whose DMA transfers finished since the last call.
    std::vector<uint32_t> takePendingDmaInterrupts();
    void queueDmaInterrupt(uint32_t channel);

    // DMA controller: delivers every pending chain record; the scratchpad
    // channels; the MFIFO drain; a channel's completion.
    void deliverDmaChains();
    bool runScratchpadDma(uint32_t base, uint32_t chcr);
    void drainMfifo();
    void completeDmaChannel(uint32_t base, uint32_t bit);
    uint32_t mfifoDrainChannel() const;
    // Goes on with the source chains and the MFIFO drain that stopped after a
    // slice of data; the kernel calls it at every V-blank. True when one did.
    bool continueDmaTransfers();
    // Runs the rest of a chain or MFIFO drain past one slice now, for a guest
    // that waits on its channel; false when it still goes on (DMAE 0, or GIF
    // records with no consumer).
    bool finishDmaChain(uint32_t base);

    // VIF command data from the FIFO windows and DMA.
    void processVif0Data(const uint8_t* data, uint32_t size);
    void processVif0FromRdram(uint32_t offset, uint32_t size);
    void processVif1Data(const uint8_t* data, uint32_t size);

    // The entry of every GIF packet, and the release of PATH3 packets held
    // while MSKPATH3 masks the path.
    void submitGifPacket(GifPathId path, const uint8_t* data, uint32_t size, bool flushBatch, bool directHl);
    void releasePath3Queue(bool flush);

    // Where GIF packets leave guest memory: the runtime's batch in front of its
    // GS device, or the plain consumer when no batch is bound.
    GifPacketBatch* gifPacketBatch = nullptr;
    std::function<void(const uint8_t*, uint32_t)> gifPacketConsumer;
    // VIF1 MSCAL/MSCALF (pc, TOP, ITOP), answering a VPU_STAT word whose bits
    // 9 and 10 are VU1's D and T stops, and MSCNT (TOP, ITOP).
    std::function<uint32_t(uint32_t, uint32_t, uint32_t)> vu1StartHook;
    std::function<void(uint32_t, uint32_t)> vu1ContinueHook;

    uint8_t* rdram = nullptr;
    uint8_t* scratchpad = nullptr;
    uint8_t* iopRam = nullptr;
    std::atomic<uint64_t> vu0CodeGeneration{0};
    std::atomic<uint64_t> vu1CodeGeneration{0};
    std::unordered_map<uint32_t, uint32_t> ioRegisters;
    alignas(8) uint64_t gsPrivileged[kGsPrivilegedCount] = {};
    uint8_t* gsLocalMemory = nullptr;
    std::array<TlbEntry, kTlbEntryCount> tlb{};
    uint8_t* vu0Code = nullptr;
    uint8_t* vu0Data = nullptr;
    uint8_t* vu1Code = nullptr;
    uint8_t* vu1Data = nullptr;
    // Changed by VIF1 (possibly on its worker), read by GIF_STAT on the game thread.
    std::atomic<bool> path3Masked{false};
    std::vector<std::vector<uint8_t>> heldPath3Packets;
    std::vector<DmaChainRecord> gifDmaRecords;
    std::vector<DmaChainRecord> vif0DmaRecords;
    std::vector<DmaChainRecord> vif1DmaRecords;
    Vif0Registers vif0Regs;
    Vif1Registers vif1Regs;
    // The unexecuted tail of the last VIF1 buffer: a command whose payload has
    // not fully arrived.
    std::vector<uint8_t> vif1Carry;
    // The MFIFO drain stopped inside a cnt, next or end block; the ADDR of the
    // last next tag.
    bool mfifoResume = false;
    uint32_t mfifoNextAddress = 0;
    // The drain stopped after a slice of data with more of its ring to read,
    // having run this many of its rounds.
    bool mfifoSliceEnded = false;
    uint32_t mfifoSliceRounds = 0;
    // Source chains of VIF0, VIF1 and GIF that stopped after a slice of data
    // and go on at the next V-blank, with the tags they have walked so far.
    struct ChainContinuation {
        bool pending = false;
        uint32_t tags = 0;
    };
    std::array<ChainContinuation, 3> chainContinuations{};
    bool chainContinues(uint32_t base) const;
    std::mutex dmaInterruptMutex;
    std::vector<uint32_t> pendingDmacInterrupts;
    std::atomic<bool> dmaInterruptPending{false};
    std::vector<CodeRegion> codeRegions;
    std::array<EeTimer, kEeTimerCount> timers{};

private:
    // A bounded view of DMA-visible memory: the host bytes of a scratchpad or
    // RDRAM address, the offset inside that memory and the memory's size.
    struct DmaRegion {
        uint8_t* base = nullptr;
        uint32_t size = 0;
        uint32_t offset = 0;
    };
    bool resolveDmaRegion(uint32_t address, bool scratchpad, DmaRegion& out) const;
    void copyFromDmaRegion(const DmaRegion& region, uint32_t bytes, std::vector<uint8_t>& out) const;
    // D_CTRL.DMAE; a D_CTRL never stored reads enabled.
    bool dmacEnabled() const;
    void waitForVif1Worker();
    // A store that gives the MFIFO another drain channel or ring.
    bool mfifoRingChanges(uint32_t address, uint32_t value) const;
    void dropSlicedMfifoDrain();
    void startDmaChannel(uint32_t base, uint32_t chcr);
    void walkSourceChain(uint32_t base, uint32_t chcr, std::vector<DmaChainRecord>& records, uint32_t tagsBefore);
    std::vector<DmaChainRecord>* chainRecordsOf(uint32_t base);
    ChainContinuation* continuationOf(uint32_t base);
    void dropChainContinuation(uint32_t base);
    bool dropStoppedChain(int channelIndex);
    bool continueChain(int channelIndex);
    // The drain from its first round, or the next slice of one that ended
    // after roundsBefore of its rounds.
    void drainMfifoFrom(uint32_t roundsBefore);
    void resetVif1();
    void vif1WriteRegister(uint32_t offset, uint32_t value);
    void runVif1Direct(const uint8_t* payload, uint32_t bytes, bool directHl);
    void runVif1DirectContinuation(const uint8_t*& p, const uint8_t* end);
    void vif1StartMicroprogram(uint32_t code, uint32_t pc);

    bool allocateBlocks(uint64_t ramSize);
    uint32_t storedIoRegister(uint32_t address) const;
    void writeGsPrivileged32(uint32_t address, uint32_t value);

    uint64_t ramSize_ = 0;
    // Whether the VU1 blocks are ours or the VU1 memory hook's; decided when
    // they are taken, since the hook may change before they are freed.
    bool ownsVu1Code_ = false;
    bool ownsVu1Data_ = false;
};
