// The per-pair analysis records the instruction handlers fill in the
// analysis pass, and the cycle model that advances a block's pipeline state.
#pragma once

#include <cstdint>

namespace vuJit {

struct VuJitState;

// What the current pair produces; merged into the pipeline state after it.
struct PendingLatencies {
    uint16_t vfUpper;
    uint16_t vfLower;
    uint8_t vfUpperReg;
    uint8_t vfLowerReg;
    uint8_t viLatency;
    uint8_t viReg;
    uint8_t qLatency;
    uint8_t pLatency;
    uint8_t rLatency;
    uint8_t xgkickLatency;
};

struct FlagInstance {
    bool update;
    bool updateNonSticky;  // status only
    uint8_t writeSlot;
    uint8_t latestSlot;
    uint8_t readSlot;
};

// For a write each field byte is that field's latency; for a read nonzero
// means read. reg 0 means none.
struct VfAccess {
    uint8_t reg;
    uint8_t x;
    uint8_t y;
    uint8_t z;
    uint8_t w;
};

struct ViAccess {
    uint8_t reg;
    uint8_t used;
};

struct KnownConst {
    uint8_t valid;
    uint32_t value;
};

// Branch kinds, numbered as `branchNames` prints them.
enum BranchKind : uint32_t {
    kBranchNone = 0,
    kBranchB,
    kBranchBal,
    kBranchIbeq,
    kBranchIbgez,
    kBranchIbgtz,
    kBranchIblez,
    kBranchIbltz,
    kBranchIbne,
    kBranchJr,
    kBranchJalr,
};

struct UpperInfo {
    bool eBit;
    bool iBit;
    bool mBit;
    bool tBit;
    bool dBit;
    VfAccess vfWrite;
    VfAccess vfRead[2];
};

struct LowerInfo {
    VfAccess vfWrite;
    VfAccess vfRead[2];
    ViAccess viWrite;
    ViAccess viRead[2];
    KnownConst jumpConst;
    uint32_t branchKind;
    uint32_t kickCycles;  // 99 forces a final synchronisation
    bool hasEvilSlot;
    bool evilBranch;
    bool isNop;
    bool isFsset;
    bool skipVfWrite;
    bool keepViForBranch;
    bool branchReadsIsFromMemory;
    bool branchReadsItFromMemory;
    bool readsFlags;
    bool noBranchHazard;  // its VI write does not make a branch right after it read the old value
    bool writesMemory;
    bool isKick;
};

// One per pair of micro memory, indexed by pc / 2.
struct MicroInstrInfo {
    uint8_t stallCycles;
    bool badOpcode;
    bool endOfBlock;
    bool inBranchDelay;
    bool lowerFirst;
    bool vfBackup;
    bool kickHere;
    uint32_t kickPc;
    bool divFlagHere;
    // Cycles from the pair's issue until the result lands (4 unless a stall
    // ran past the mark), and the status instances the flags then go into
    // at once: the one visible then and those still in flight.
    uint8_t divFlagDelay;
    uint8_t divFlagMerge;
    // Landing within a stall beside the pair's own status write: the flags
    // get an instance of their own (divFlagSlot, from divFlagSource, visible
    // from divFlagDelay on) ahead of that write's four cycles.
    bool divFlagOwnSlot;
    uint8_t divFlagSlot, divFlagSource;
    // What is pending right after the pair, for a T stop behind it (the
    // emit pass sees the state at the block's end).
    uint8_t qDelayAfter, pDelayAfter, kickDelayAfter;
    uint8_t qInstanceAfter, pInstanceAfter;
    int32_t qReadSlot;
    int32_t qWriteSlot;
    int32_t pReadSlot;
    int32_t pWriteSlot;
    FlagInstance sFlag;
    FlagInstance mFlag;
    FlagInstance cFlag;
    UpperInfo upper;
    LowerInfo lower;
};

// The cycle at which each instance's value becomes visible, -1 never written
// in this block.
struct FlagWriteCycles {
    int32_t statusCycle[4];
    int32_t macCycle[4];
    int32_t clipCycle[4];
    int32_t cycles;
};

inline constexpr uint32_t kMicroInstrInfoCount = 2048;

void advanceCycles(VuJitState& state, uint32_t n);
void applyPairLatencies(VuJitState& state);
void relaxEndState(VuJitState& state);
void markBranch(VuJitState& state, int pass, uint32_t kind, uint32_t linkReg);

// The recompiler's developer-level notice (log level 4).
void devLog(int colour, const char* format, ...) __attribute__((format(printf, 2, 3)));

} // namespace vuJit

namespace vuJit {

// The analysis rules the lower handlers share: a VI read raises the pair's
// stall and fills viRead[slot]; a VI write records its latency.
void analyseViRead(VuJitState& state, uint32_t reg, int slot);
void analyseViWrite(VuJitState& state, uint32_t reg, uint8_t latency);
// A VF read of `fields` (x = 8 .. w = 1) raises the pair's stall and fills
// `access`; VF0 is never read for delays.
void analyseVfRead(VuJitState& state, int reg, int fields, VfAccess& access);
// The upper instruction's VF write with the FMAC latency of 4 per field.
void analyseUpperVfWrite(VuJitState& state, int reg, int fields);
// The lower instruction's VF write, 4 cycles per field.
void analyseLowerVfWrite(VuJitState& state, int reg, int fields);

} // namespace vuJit

namespace vuJit {

// Branch arithmetic: the byte target of B/BAL/IB* at `pc` (words), and the
// link value (pair index after the delay slot) of BAL/JALR.
uint32_t branchTargetBytes(const VuJitState& state, uint32_t pc, uint32_t code);
uint32_t linkValue(const VuJitState& state, uint32_t pc);
// The VI delay of a conditional branch reading `reg`: marks the write whose
// old value the branch must see, and sets fromMemory when it reads the backup.
void branchStall(VuJitState& state, uint32_t reg, bool& fromMemory);
// The delay-slot words a branch target goes to when branches chain.
void emitBranchTargetStores(VuJitState& state, uint32_t target);

} // namespace vuJit
