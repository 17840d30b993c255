// The recompiler's state per vector unit: flag instances and save areas of
// running code, the program cache with its quick table, the code area and the
// generated routines; and the cached program and block records it holds.
#pragma once

#include "MsAbi.h"
#include "VuAnalysis.h"
#include "VuRegisters.h"
#include "graphics/VuMemorySizes.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace vuJit {

// The pipeline state a block is compiled for; generated code copies and
// compares whole records, so the layout is binding.
struct alignas(16) PipelineState {
    uint8_t exactMatch;
    uint8_t flagSlots;
    uint8_t qDelay;
    uint8_t pDelay;
    uint8_t xgkickDelay;
    uint8_t viBackupReg;
    // 0 a normal block; the one pair in 1 an E bit's delay slot, 2 a branch's
    // delay slot after a branch in a delay slot, 3 the delay slot of an E bit
    // on such a branch (the end's pc is the one that branch left).
    uint8_t endKind;
    uint8_t rDelay;
    uint32_t kickCycleCount;
    uint8_t reserved;
    uint8_t vi15Known;
    uint16_t vi15Value;
    uint8_t viDelay[16];
    uint16_t vfDelay[32];
    uint8_t padding[96 - 32 - 64];

    // Fields 1-8 as one little-endian word.
    uint64_t quickKey() const;
};
static_assert(sizeof(PipelineState) == 96);
static_assert(offsetof(PipelineState, kickCycleCount) == 8);
static_assert(offsetof(PipelineState, vfDelay) == 32);

// The MAC exact bit and the MAC bits of flagSlots, ignored by the status-flag
// hack.
inline constexpr uint64_t kStatusFlagHackKeyMask = ~((1ull << 1) | (1ull << 12) | (1ull << 13));

struct MicroProgram;

struct JumpCacheEntry {
    MicroProgram* program;
    const uint8_t* code;
};

// pState stays first: generated code passes a block where a state is due.
struct MicroBlock {
    PipelineState pState;
    PipelineState pStateEnd;
    const uint8_t* codeStart;
    JumpCacheEntry* jumpCache;  // 2,048 entries for JR/JALR ends, else null
};

struct alignas(32) MicroBlockLink {
    MicroBlock block;
    MicroBlockLink* next;
};

struct QuickEntry {
    MicroBlock* block;
    uint64_t quickKey;
};

struct VuJitState;

struct MicroBlockList {
    MicroBlockLink* quickHead;
    MicroBlockLink* quickTail;
    MicroBlockLink* exactHead;
    MicroBlockLink* exactTail;
    std::vector<QuickEntry> quickVector;
    uint32_t quickCount;
    uint32_t exactCount;

    // Null on a miss; an exact hit moves to the front of its chain.
    MicroBlock* search(const VuJitState& state, const PipelineState& entry);
    // The stored block: the existing one on a hit, else a copy of `image`.
    static MicroBlock* findOrAdd(VuJitState& state, MicroBlockList& list, const MicroBlock& image);
    void freeBlocks();
};

inline constexpr uint32_t kProgramSlots = 2048;  // start address / 8, sized for VU1

struct ByteRange {
    int32_t start;
    int32_t end;
};

struct alignas(64) MicroProgram {
    uint32_t words[kVu1MicroWords];
    MicroBlockList* blockLists[kProgramSlots];
    std::deque<ByteRange> ranges;
    uint32_t startPc;  // start address / 8
    uint32_t number;
};

// The block compiler's scratch, overwritten by every block compilation.
struct BlockAnalysis {
    MicroBlock block;  // block.pState is the current pipeline state
    MicroBlock* currentBlock;
    PendingLatencies pending;
    MicroInstrInfo info[kMicroInstrInfoCount];
    KnownConst viConst[16];
    uint8_t branchKind;
    // Flag look-ahead: the pair being walked follows a branch in the walked
    // code, so a branch there is in that one's delay slot.
    bool walkInSlot;
    uint32_t cycles;
    uint32_t count;
    uint32_t pc;       // words
    uint32_t startPc;  // words
    uint32_t statusFlagHack;
    // Emit pass: cycles of the pairs emitted so far, including the current one.
    uint32_t emittedCycles;

    MicroInstrInfo& current() { return info[(pc >> 1) & (kMicroInstrInfoCount - 1)]; }
    PipelineState& pState() { return block.pState; }
};

struct QuickSlot {
    MicroBlockList* blockList;
    MicroProgram* program;
};

class MicroRegAlloc;

using StartDispatcherFn = void(LYR_MS_ABI*)(uint32_t startAddress, uint32_t budget);
using CompareStateFn = uint32_t(LYR_MS_ABI*)(const PipelineState* a, const PipelineState* b);
using GeneratedRoutine = void(LYR_MS_ABI*)();

struct alignas(16) VuJitState {
    uint32_t statusFlagInstances[4];
    uint32_t macFlagInstances[4];
    uint32_t clipFlagInstances[4];
    VuVector xmmSave[16];
    uint32_t index;
    uint32_t macroMode;
    uint32_t dataMemSize;
    uint32_t microMemoryBytes;
    uint32_t progWords;
    uint32_t progWordMask;
    BlockAnalysis analysis;
    std::deque<MicroProgram*>* programLists[kProgramSlots];
    QuickSlot quick[kProgramSlots];
    MicroProgram* currentProgram;
    int32_t programCount;
    int32_t programVerified;
    int32_t cacheCleared;
    uint8_t* codePtr;
    uint8_t* codeStart;
    uint8_t* codeLimit;
    PipelineState continueState;
    MicroRegAlloc* allocator;
    uint8_t* codeBase;
    StartDispatcherFn startDispatcher;
    const uint8_t* exitDispatcher;
    StartDispatcherFn startDispatcherXg;
    const uint8_t* exitDispatcherXg;
    CompareStateFn compareState;
    GeneratedRoutine waitMtvu;
    const uint8_t* copyPipelineState;
    const uint8_t* xgkickResumePoint;
    uint32_t code;
    uint32_t fdivStatus;
    uint32_t branchViBackup;
    uint32_t xgkickViBackup;
    uint32_t branchTarget;
    uint32_t delaySlotBranchReturn;
    uint32_t delaySlotBranchTarget;
    uint32_t delaySlotBranchTarget2;
    uint32_t pInstance;
    uint32_t qInstance;
    uint32_t cycleBudget;
    int32_t cyclesLeft;
    // cleanUp runs inside the start dispatcher's exit path, which a reset
    // would overwrite: it marks the reset and execute performs it.
    uint32_t resetPending;
    // Programs made since the last reset that cost heap, not code bytes.
    uint32_t programsSinceReset;
};
static_assert(offsetof(VuJitState, macFlagInstances) == 16);
static_assert(offsetof(VuJitState, xmmSave) == 48);
static_assert(offsetof(VuJitState, continueState) % 16 == 0);

// Beside the code limit, the heap each program costs bounds the cache.
inline constexpr uint32_t kMaxProgramsPerReset = 4096;

extern VuJitState vuJitStates[2];

// A code area given here replaces the unit's window of the code region: VU0
// has none in the program (it never runs), tests hand it one.
void initialize(VuJitState& state, uint32_t index, uint8_t* codeArea = nullptr, uint8_t* codeAreaEnd = nullptr);
void InitVuJit1();
void resetState(VuJitState& state, bool unused = false);
void freePrograms(VuJitState& state);
// The wipe of `clear`: only until the next search.
void clearCache(VuJitState& state);

// The program search of a start (or jump target) S in bytes with entry state P.
const uint8_t* findProgram(VuJitState& state, uint32_t startAddress, const PipelineState& entry);
// Compares the program's covered ranges with micro memory.
bool programMatches(const MicroProgram& program, const uint8_t* micro);

// Compiles the block at startAddress (bytes) for `entry`, which may be the
// analysis pState itself; returns its code.
const uint8_t* compileBlock(VuJitState& state, uint32_t startAddress, const PipelineState& entry);
// The block list of a start address, created on first use.
MicroBlockList& blockListOf(MicroProgram& program, uint32_t startAddress);

// The code area's last bytes beyond codeLimit, which the room check keeps.
inline constexpr uint64_t kCodeAreaMarginBytes = 0x300000;

inline VuRegisters& registersOf(const VuJitState& state) { return vuRegs[state.index]; }
inline const uint32_t* microWords(const VuJitState& state)
{
    return reinterpret_cast<const uint32_t*>(registersOf(state).micro);
}
// The instruction pair being compiled.
inline MicroInstrInfo& pairOf(VuJitState& state)
{
    return state.analysis.current();
}
// Whether the pair's lower op must keep the old VI for a branch after it.
inline bool keepsViForBranch(VuJitState& state)
{
    return pairOf(state).lower.keepViForBranch;
}
// The unit's number (0 or 1), for log lines.
inline int unitNumber(const VuJitState& state)
{
    return state.index ? 1 : 0;
}
// The byte address of the pair at pc (in words), for log lines.
inline uint32_t pairAddress(uint32_t pc)
{
    return (pc * 4) & ~7u;
}
// How the block being compiled was entered (0 outside one).
inline uint32_t entryEndKind(const VuJitState& state)
{
    return state.analysis.currentBlock ? state.analysis.currentBlock->pState.endKind : 0;
}

} // namespace vuJit
