// The runtime's own model of one vector unit: runs a microprogram out of micro
// memory one instruction pair at a time under a cycle budget, with the unit's
// pipeline latencies, stalls, flag pipeline, queued stores, branch delay slots,
// E/D/T stops and XGKICK transfers to the GIF on PATH1. Only VU1 is run; VU0
// exists for its state.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>

class PS2GsDevice;
class PS2Memory;

// The architectural register block. The VU1 dump writes it byte for byte, so
// its layout is fixed.
struct VuRegisterBlock {
    float vf[32][4];
    int32_t vi[16];
    float acc[4];
    float q;
    float p;
    float i;
    uint32_t r;
    uint32_t pc;
    uint32_t macFlag;
    uint32_t clipFlag;
    uint32_t statusFlag;
    uint64_t cycleMirror;
    uint8_t endPending;
    uint8_t delayedStopPending;
    uint8_t dEnable;
    uint8_t tEnable;
    uint8_t dStopped;
    uint8_t tStopped;
    uint8_t padding0[2];
    uint32_t top;
    uint32_t itop;
    uint8_t branchPending;
    uint8_t padding1[3];
    uint32_t branchTarget;
    uint32_t branchDelayCount;
    uint32_t padding2;
};
static_assert(offsetof(VuRegisterBlock, vi) == 512);
static_assert(offsetof(VuRegisterBlock, acc) == 576);
static_assert(offsetof(VuRegisterBlock, q) == 592);
static_assert(offsetof(VuRegisterBlock, r) == 604);
static_assert(offsetof(VuRegisterBlock, pc) == 608);
static_assert(offsetof(VuRegisterBlock, statusFlag) == 620);
static_assert(offsetof(VuRegisterBlock, cycleMirror) == 624);
static_assert(offsetof(VuRegisterBlock, endPending) == 632);
static_assert(offsetof(VuRegisterBlock, dEnable) == 634);
static_assert(offsetof(VuRegisterBlock, tStopped) == 637);
static_assert(offsetof(VuRegisterBlock, top) == 640);
static_assert(offsetof(VuRegisterBlock, branchPending) == 648);
static_assert(offsetof(VuRegisterBlock, branchTarget) == 652);
static_assert(offsetof(VuRegisterBlock, branchDelayCount) == 656);
static_assert(sizeof(VuRegisterBlock) == 664);

// Unit classes of an instruction slot.
enum VuUnitClass : uint8_t {
    kVuClassNone = 0,
    kVuClassFmac = 1,
    kVuClassLoadStore = 2,
    kVuClassFdiv = 3,
    kVuClassEfu = 4,
    kVuClassInteger = 5,
    kVuClassBranch = 6,
    kVuClassXgkick = 7,
};

// What one instruction reads and writes, for the stall and write-back logic.
// Component masks use the dest-field order: x = 8, y = 4, z = 2, w = 1.
struct VuSlotInfo {
    uint8_t vfSource[2];
    uint8_t vfSourceMask[2];
    uint8_t vfSourceCount;
    uint8_t vfDest;  // 0: none
    uint8_t vfDestMask;
    uint8_t accSourceMask;
    uint8_t accDestMask;
    uint8_t latency;
    uint8_t latencyOverride;
    uint8_t viLatencyOverride;
    uint8_t unitClass;
    uint8_t waitQ;
    uint8_t waitP;
    uint8_t integerWrite;  // a VI write through the integer pipe: arms the branch hazard
    uint8_t invalid;       // reserved encoding
    uint8_t padding;
    uint16_t viSourceMask;  // bit n = VIn
    uint16_t viDestMask;
    uint8_t padding2[2];
};
static_assert(sizeof(VuSlotInfo) == 24);

struct VuDecodedPair {
    uint32_t lower;
    uint32_t upper;
    VuSlotInfo lowerInfo;
    VuSlotInfo upperInfo;
    uint8_t iBit;
    uint8_t eBit;
    uint8_t mBit;
    uint8_t dBit;
    uint8_t tBit;
    uint8_t crossRead;   // upper destination the lower reads or also writes
    uint8_t crossWrite;  // upper destination the lower also writes
    uint8_t padding;
};
static_assert(sizeof(VuDecodedPair) == 64);

// The operand clamp of the unit: infinity and NaN become the largest finite
// value with their sign, zero and denormals the zero of their sign.
inline uint32_t clampVuFloatBits(uint32_t bits)
{
    const uint32_t exponent = bits & 0x7F800000u;
    if (exponent == 0x7F800000u)
        return (bits & 0x80000000u) | 0x7F7FFFFFu;  // the largest finite value
    if (exponent == 0)
        return bits & 0x80000000u;
    return bits;
}
inline float clampVuFloat(float value) { return std::bit_cast<float>(clampVuFloatBits(std::bit_cast<uint32_t>(value))); }

// VAXO_VU1_ROUND, read once per process, as an FE_* rounding mode: unset or
// unknown is toward zero; "nearest", "down" and "up" name the others.
int vu1RoundingModeFromText(const char* text);
int readVu1RoundingMode();
// VAXO_XGKICK_TIMED, read once per process.
bool readXgkickTimed();

class VUInterpreter {
public:
    explicit VUInterpreter(uint8_t unit);
    ~VUInterpreter();
    VUInterpreter(const VUInterpreter&) = delete;
    VUInterpreter& operator=(const VUInterpreter&) = delete;

    void reset();

    // MSCAL: starts at pc (masked to the unit's micro memory).
    void startProgram(const uint8_t* micro, uint32_t microSize, uint8_t* data, uint32_t dataSize,
                      PS2GsDevice* gs, PS2Memory* memory, uint32_t pc, uint32_t top, uint32_t itop,
                      uint32_t cycleBudget);
    // MSCNT: continues at the current pc with the pipelines as they were.
    void continueProgram(const uint8_t* micro, uint32_t microSize, uint8_t* data, uint32_t dataSize,
                         PS2GsDevice* gs, PS2Memory* memory, uint32_t top, uint32_t itop,
                         uint32_t cycleBudget);

    uint32_t pcMask() const { return unitNumber == 1 ? 0x3FFFu : 0xFFFu; }
    // BAL/JALR's link: the pair after the delay slot, wrapped in micro memory
    // like the pc (a link at 0x3FF8 names pair 1, not one past the end).
    uint32_t linkValue(uint32_t pc) const { return ((pc + 16) & pcMask()) / 8; }
    // The link of BAL/JALR at pc: in a taken branch's delay slot their own
    // delay slot is that branch's target, so they return past it.
    uint32_t branchLink(uint32_t pc) const
    {
        return inTakenBranchSlot() ? ((regs.branchTarget + 8) & pcMask()) / 8 : linkValue(pc);
    }
    uint64_t cycle() const { return cycle_; }
    bool halted() const { return halted_ != 0; }

    // Decodes the pair at pc of a micro memory (no cache).
    VuDecodedPair decodePair(const uint8_t* micro, uint32_t microSize, uint32_t pc) const;

    uint8_t unitNumber;
    VuRegisterBlock regs{};
    // Raises the [vu1t]/[vu1s]/[vu1m] traces for the next runs.
    bool traceRequested = false;

    // Fault words of reportFault besides reserved encodings.
    static constexpr uint32_t kFaultFlagsFullUpper = uint32_t(-1);
    static constexpr uint32_t kFaultFlagsFullStatusSet = uint32_t(-2);
    static constexpr uint32_t kFaultFlagsFullClip = uint32_t(-3);
    static constexpr uint32_t kFaultStoreQueueFull = uint32_t(-4);
    static constexpr uint32_t kFaultXgkickTooLarge = uint32_t(-5);
    static constexpr uint32_t kFaultFlagsFullClipSet = uint32_t(-6);
    static constexpr uint32_t kFaultPSlotsBusy = uint32_t(-7);
    static constexpr uint32_t kFaultXgkickFlg3 = uint32_t(-8);
    static constexpr uint32_t kFaultVfQueueFull = uint32_t(-9);
    static constexpr uint32_t kFaultViQueueFull = uint32_t(-10);
    static constexpr uint32_t kFaultAccQueueFull = uint32_t(-11);

private:
    static constexpr uint32_t kCachedPairs = 2048;
    static constexpr uint32_t kXgkickBufferSize = 0x10000;
    static constexpr uint32_t kFlagEntries = 8;
    static constexpr uint32_t kStoreEntries = 8;
    static constexpr uint32_t kVfWriteEntries = 16;
    static constexpr uint32_t kViWriteEntries = 8;
    static constexpr uint32_t kAccWriteEntries = 8;

    struct FlagEntry {
        uint64_t ready;
        uint64_t issue;
        uint32_t mac;
        uint32_t status;  // Z/S/U/O nibble, or the FSSET value of a sticky-set entry
        uint32_t product;
        uint32_t clip;
        uint8_t inUse;
        uint8_t macValid;
        uint8_t statusValid;
        uint8_t stickySetValid;
        uint8_t clipValid;
    };
    struct PendingQ {
        uint64_t ready;
        float value;
        uint32_t flags;
        uint8_t inUse;
    };
    struct PendingP {
        uint64_t ready;
        float value;
        uint8_t inUse;
    };
    struct StoreEntry {
        uint64_t ready;
        uint32_t address;
        uint8_t data[16];
        uint8_t mask;
        uint8_t inUse;
    };
    struct VfWrite {
        uint64_t ready;
        uint64_t sequence;
        float value[4];
        uint8_t reg;
        uint8_t mask;
        uint8_t inUse;
    };
    struct ViWrite {
        uint64_t ready;
        uint64_t sequence;
        uint32_t value;
        uint8_t reg;
        uint8_t inUse;
    };
    struct AccWrite {
        uint64_t ready;
        uint64_t sequence;
        float value[4];
        uint8_t mask;
        uint8_t inUse;
    };
    struct XgkickTransfer {
        uint32_t startOffset;
        uint32_t submitSize;
        uint32_t copied;
        uint32_t packetEnd;  // 0 while the next tag is awaited
        uint64_t credit;
        uint8_t active;
        uint8_t eopSeen;
    };

    enum class Slot : uint8_t { Upper, Lower };

    void run(const uint8_t* micro, uint32_t microSize, uint8_t* data, uint32_t dataSize, PS2GsDevice* gs,
             PS2Memory* memory, uint32_t cycleBudget);
    void runPairs(const uint8_t* micro, uint32_t microSize, uint32_t cycleBudget);
    void clearPipelines();
    // The pipelines and the hazard, slot-branch and stop state a run leaves.
    void clearRunState();
    void stepCycle();
    void retirePipelines();
    bool hasPendingWork() const;
    void noteReady(uint64_t ready)
    {
        if (ready < nextReady_)
            nextReady_ = ready;
    }
    uint64_t earliestIssueCycle(const VuDecodedPair& pair) const;
    void markDestinationsBusy(const VuDecodedPair& pair);
    const VuDecodedPair& fetchDecodedPair(const uint8_t* micro, uint32_t microSize, uint32_t pc);
    [[gnu::noinline]] void refillDecodeCache(const uint8_t* micro, uint32_t microSize, uint64_t generation);
    [[gnu::noinline]] const VuDecodedPair& decodeScratchPair(const uint8_t* micro, uint32_t microSize, uint32_t pc);
    void decodeUpperOperands(uint32_t upper, VuSlotInfo& info) const;
    void decodeLowerOperands(uint32_t lower, VuSlotInfo& info) const;

    // Executors (VUInterpreterUpper.cpp, VUInterpreterLower.cpp).
    void executeUpper(uint32_t upper);
    void executeLower(uint32_t lower, uint8_t* data, uint32_t dataSize);
    void executeLowerExtended(uint32_t lower, uint8_t* data, uint32_t dataSize);
    void executeEfu(uint32_t code, uint32_t lower);
    // ILW/ILWR and ISW/ISWR: VI itReg from or to the quadword, in the mask's
    // first field on a load and in every field of the mask on a store.
    void loadVi(const char* name, uint32_t quadword, uint32_t itReg, uint32_t mask, uint8_t* data, uint32_t dataSize);
    void storeVi(uint32_t quadword, uint32_t itReg, uint32_t mask, uint8_t* data, uint32_t dataSize);
    void writeResult(uint32_t fd, uint32_t mask, const float result[4], const double exact[4],
                     const double product[4], bool productFlagsUsed);
    void writeAccResult(uint32_t mask, const float result[4], const double exact[4], const double product[4],
                        bool productFlagsUsed);
    // The flags of a result, then its fields into destination (null: none).
    void landResult(float* destination, uint32_t mask, const float result[4], const double exact[4],
                    const double product[4], bool productFlagsUsed);
    uint32_t classifyResults(uint32_t mask, float result[4], const double exact[4], uint32_t* statusNibble) const;
    static uint32_t productFlags(uint32_t mask, const double product[4]);
    uint32_t readViForBranch(uint32_t reg) const;
    void takeBranch(uint32_t target);
    // The pair running is the delay slot of a taken branch.
    bool inTakenBranchSlot() const { return regs.branchPending && regs.branchDelayCount == 0; }

    // Queues filled by the executors and the run loop.
    void queueVfWrite(uint32_t reg, uint32_t mask, const float value[4], uint32_t latency);
    void queueStore(uint32_t address, const uint8_t value[16], uint32_t mask);
    void queueQ(float value, uint32_t latency, uint32_t flags);
    void queueP(float value, uint32_t latency);
    void queueFlags(uint32_t mac, uint32_t statusNibble, uint32_t product);
    void queueClip(uint32_t judgement);
    void queueStatusSet(uint32_t imm12);
    void queueClipSet(uint32_t imm24);
    // The first free entry of a pipeline queue, cleared, in use and due at
    // `ready`; null (and the fault) when all are in use.
    template <size_t N, typename Entry>
    Entry* claimEntry(Entry (&queue)[N], uint64_t ready, Slot slot, uint32_t fullFault);
    // A cleared flag entry issued this cycle; null (and a fault) when all are in use.
    FlagEntry* openFlagEntry(Slot slot, uint32_t fullFault);
    FlagEntry* openFlagSetEntry(uint8_t FlagEntry::*overridden, uint32_t fullFault);

    // XGKICK (VUInterpreterXgkick.cpp).
    void startXgkick(uint32_t quadword);
    void stepXgkick();
    void deliverXgkickPacket(uint32_t size);

    void reportFault(Slot slot, uint32_t word);
    void traceLoad(const char* name, uint32_t address, const uint8_t* bytes) const;

    uint8_t* dataAt(uint32_t quadword, uint8_t* data, uint32_t dataSize) const;

    // Decoded-pair cache and its key.
    std::unique_ptr<VuDecodedPair[]> cache_;
    const uint8_t* cacheMicro_ = nullptr;
    const PS2Memory* cacheMemory_ = nullptr;
    uint32_t cacheSize_ = 0;
    uint64_t cacheGeneration_ = 0;
    bool cacheValid_ = false;
    VuDecodedPair scratchPair_{};

    FlagEntry flags_[kFlagEntries]{};
    PendingQ pendingQ_{};
    PendingP pendingP_[2]{};
    StoreEntry stores_[kStoreEntries]{};
    VfWrite vfWrites_[kVfWriteEntries]{};
    ViWrite viWrites_[kViWriteEntries]{};
    AccWrite accWrites_[kAccWriteEntries]{};

    std::unique_ptr<uint8_t[]> xgkickBuffer_;
    XgkickTransfer xgkick_{};

    uint64_t vfReady_[32][4]{};
    uint64_t viReady_[16]{};
    uint64_t accReady_[4]{};
    uint64_t vfLastWriter_[32][4]{};
    uint64_t viLastWriter_[16]{};
    uint64_t accLastWriter_[4]{};

    static constexpr uint64_t kNothingQueued = ~uint64_t(0);
    // The earliest ready cycle among all queued entries.
    uint64_t nextReady_ = kNothingQueued;
    uint64_t cycle_ = 0;
    uint64_t writeSequence_ = 0;
    uint64_t efuBusyUntil_ = 0;
    uint32_t clipShadow_ = 0;

    uint32_t hazardOldValue_ = 0;
    uint8_t hazardReg_ = 0;
    uint8_t hazardValid_ = 0;
    // A branch taken in a taken branch's delay slot: it goes to its target
    // after the pair at the first branch's target.
    uint8_t slotBranchPending_ = 0;
    uint32_t slotBranchTarget_ = 0;

    uint8_t* dataMemory_ = nullptr;
    uint32_t dataSize_ = 0;
    PS2GsDevice* gs_ = nullptr;
    PS2Memory* memory_ = nullptr;
    bool tracing_ = false;

    uint8_t halted_ = 0;
    uint8_t delayedD_ = 0;
    uint8_t delayedT_ = 0;
};
