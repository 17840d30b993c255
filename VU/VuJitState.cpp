// The recompiler state: initialisation, reset, release, and the program cache
// with its search.
#include "VuJitState.h"

#include "CodeRegion.h"
#include "EmuLog.h"
#include "VuDispatchers.h"
#include "VuRegAlloc.h"
#include "emitter/x86Emitter.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <new>

namespace vuJit {

VuRegisters vuRegs[2];
VifRegisterBlock vifRegs[2];
EeRegisterRecord eeRegs;
VuJitState vuJitStates[2];

// Packs the leading eight bytes of the state into one integer, so search can test them with a
// single compare. The members placed first in PipelineState therefore decide what the key covers;
// memcpy avoids an aliased or misaligned read.
uint64_t PipelineState::quickKey() const
{
    uint64_t key;
    std::memcpy(&key, this, sizeof(key));
    return key;
}

namespace {

constexpr uint64_t kVu0CodeOffset = 0x7000000;
constexpr uint64_t kCodeAreaMargin = kCodeAreaMarginBytes;

MicroProgram* newProgram()
{
    // Value-initialised: zero-filled, as the block lists expect.
    return new MicroProgram{};
}

// Deletes each list's blocks before the list itself. The machine code they point to stays in the
// code area, whose space is reused once resetState rewinds the emit pointer.
void freeProgram(MicroProgram* program)
{
    for (MicroBlockList*& list : program->blockLists) {
        if (!list)
            continue;
        list->freeBlocks();
        delete list;
        list = nullptr;
    }
    delete program;
}

const uint8_t* lookUpBlock(VuJitState& state, MicroBlockList& list, uint32_t startAddress,
                           const PipelineState& entry)
{
    if (MicroBlock* block = list.search(state, entry))
        return block->codeStart;
    return compileBlock(state, startAddress, entry);
}

bool sameDelays(const PipelineState& a, const PipelineState& b)
{
    // vfDelay[0] gathers the halves that write nothing; VF0 is never waited on.
    return std::memcmp(a.viDelay, b.viDelay, sizeof(a.viDelay)) == 0 &&
           std::memcmp(a.vfDelay + 1, b.vfDelay + 1, sizeof(a.vfDelay) - sizeof(a.vfDelay[0])) == 0;
}

} // namespace

// A non-zero exactMatch takes the exact chain, compared by the generated routine, where 0 means
// equal; otherwise the quick keys are scanned. Returns null when no block fits, which lookUpBlock
// answers by compiling.
MicroBlock* MicroBlockList::search(const VuJitState& state, const PipelineState& entry)
{
    if (entry.exactMatch) {
        MicroBlockLink* previous = nullptr;
        for (MicroBlockLink* link = exactHead; link; previous = link, link = link->next) {
            if (state.compareState(&entry, &link->block.pState) != 0)
                continue;
            // Moves a hit to the front so that repeated entries are found sooner. With A, B, C and
            // a hit on C: B becomes the tail, C points to A and C becomes the head.
            if (previous) {
                previous->next = link->next;
                // Were the tail left on the moved link, the next findOrAdd would append behind the
                // new head and cut off the rest of the chain.
                if (exactTail == link)
                    exactTail = previous;
                link->next = exactHead;
                exactHead = link;
            }
            return &link->block;
        }
        return nullptr;
    }
    // The quick key leaves out the VI and VF delays, but a block's stalls,
    // its branch's view of a VI write and its end state were compiled for the
    // delays it was entered with: a block is shared only by equal delays.
    const uint64_t mask = state.analysis.statusFlagHack ? kStatusFlagHackKeyMask : ~0ull;
    // Both sides are masked at search time and the stored keys stay complete, so they don't depend
    // on the setting of statusFlagHack when the block was added.
    const uint64_t key = entry.quickKey() & mask;
    for (const QuickEntry& candidate : quickVector) {
        if ((candidate.quickKey & mask) == key && candidate.block && sameDelays(candidate.block->pState, entry))
            return candidate.block;
    }
    return nullptr;
}

// When an equal block exists, it is returned with its own codeStart and the image's is dropped.
// Only pState and codeStart are taken from the image; the rest starts value-initialised. Links are
// allocated one by one, so returned pointers stay valid as the list grows, until freeBlocks.
MicroBlock* MicroBlockList::findOrAdd(VuJitState& state, MicroBlockList& list, const MicroBlock& image)
{
    if (MicroBlock* found = list.search(state, image.pState))
        return found;
    auto* link = new MicroBlockLink{};
    link->block.pState = image.pState;
    link->block.codeStart = image.codeStart;
    const bool exact = image.pState.exactMatch != 0;
    MicroBlockLink*& head = exact ? list.exactHead : list.quickHead;
    MicroBlockLink*& tail = exact ? list.exactTail : list.quickTail;
    if (tail)
        tail->next = link;
    else
        head = link;
    tail = link;
    ++(exact ? list.exactCount : list.quickCount);
    // Blocks of both chains get an entry, though search reads this vector only when the entry
    // state's exactMatch is zero.
    list.quickVector.push_back({&link->block, image.pState.quickKey()});
    return &link->block;
}

void MicroBlockList::freeBlocks()
{
    for (MicroBlockLink* chain : {quickHead, exactHead}) {
        while (chain) {
            // Read before the delete, since the link holds the pointer to its successor.
            MicroBlockLink* next = chain->next;
            delete[] chain->block.jumpCache;
            delete chain;
            chain = next;
        }
    }
    quickHead = quickTail = exactHead = exactTail = nullptr;
    quickVector.clear();
    quickVector.shrink_to_fit();
}

void initialize(VuJitState& state, uint32_t index, uint8_t* codeArea, uint8_t* codeAreaEnd)
{
    static MicroRegAlloc allocators[2]{MicroRegAlloc(0), MicroRegAlloc(1)};
    // Clears everything declared from analysis through continueState, so the declaration order in
    // VuJitState matters. The assignments below must follow it, or those inside that range would
    // be wiped.
    auto* first = reinterpret_cast<uint8_t*>(&state.analysis);
    auto* last = reinterpret_cast<uint8_t*>(&state.continueState) + sizeof(state.continueState);
    std::memset(first, 0, static_cast<size_t>(last - first));
    state.index = index;
    state.macroMode = 0;
    state.dataMemSize = state.microMemoryBytes = index ? kVu1MemorySize : kVu0MemorySize;
    state.progWords = index ? kVu1MicroWords : kVu0MicroWords;
    // Works as a wrap-around mask only while progWords is a power of two.
    state.progWordMask = state.progWords - 1;
    if (codeArea) {
        state.codeBase = codeArea;
        state.codeLimit = codeAreaEnd - kCodeAreaMargin;
    } else {
        state.codeBase = CodeRegion::address(index ? CodeRegion::kVu1CodeOffset : kVu0CodeOffset);
        // Unit 1's margin is added here and subtracted again below, so its limit is exactly
        // kVu1CodeEnd. Unit 0's area ends where unit 1's begins, so its limit lies one margin
        // below that.
        uint8_t* areaEnd =
            CodeRegion::address(index ? CodeRegion::kVu1CodeEnd + kCodeAreaMargin : CodeRegion::kVu1CodeOffset);
        state.codeLimit = areaEnd ? areaEnd - kCodeAreaMargin : nullptr;
    }
    state.resetPending = 0;
    state.programsSinceReset = 0;
    state.allocator = &allocators[index & 1];
}

void InitVuJit1()
{
    initialize(vuJitStates[1], 1);
}

void resetState(VuJitState& state, bool)
{
    using namespace x86Emitter;
    // The far base and emit pointer come first because the generators emit at the current
    // position. codeStart is taken after them, so compiled blocks follow the dispatchers.
    xSetFarBase(&eeRegs);
    xSetPtr(state.codeBase);
    generateStartDispatcher(state);
    generateXgkickDispatcher(state);
    generateWaitMtvu(state);
    generateCopyPipelineState(state);
    generateCompareState(state);

    VuRegisters& regs = registersOf(state);
    regs.syncCycles = regs.syncCyclesExtra = 0;
    state.continueState = {};
    state.currentProgram = nullptr;
    state.programCount = 0;
    state.programVerified = -1;
    state.cacheCleared = 1;
    state.resetPending = 0;
    state.programsSinceReset = 0;
    state.codeStart = state.codePtr = xGetPtr();

    for (uint32_t slot = 0; slot < state.progWords / 2; ++slot) {
        std::deque<MicroProgram*>*& list = state.programLists[slot];
        if (!list) {
            // findProgram dereferences a slot's list without a null test, so a reset has to come
            // before the first lookup.
            list = new std::deque<MicroProgram*>;
            continue;
        }
        for (MicroProgram* program : *list)
            freeProgram(program);
        // Swapping with an empty deque also gives up the old storage. The quick slot goes too, as
        // it may point to a program just freed.
        std::deque<MicroProgram*>().swap(*list);
        state.quick[slot] = {nullptr, nullptr};
    }
}

// Unlike resetState, this deletes the lists themselves, so another reset is needed before
// findProgram can run.
void freePrograms(VuJitState& state)
{
    for (std::deque<MicroProgram*>*& list : state.programLists) {
        if (!list)
            continue;
        for (MicroProgram* program : *list)
            freeProgram(program);
        delete list;
        list = nullptr;
    }
    std::fill(std::begin(state.quick), std::end(state.quick), QuickSlot{nullptr, nullptr});
    state.currentProgram = nullptr;
}

// Forgets only the quick slots: the programs stay in their lists, and the next findProgram
// compares them with micro memory and reuses a match. Repeated calls return early until
// findProgram sets cacheCleared back to 0.
void clearCache(VuJitState& state)
{
    if (state.cacheCleared)
        return;
    state.cacheCleared = 1;
    state.continueState = {};
    std::fill_n(state.quick, state.progWords / 2, QuickSlot{nullptr, nullptr});
}

// Compares only the recorded byte ranges: with the single range 16 to 32, a change at byte 40
// still matches. A program without ranges matches any memory.
bool programMatches(const MicroProgram& program, const uint8_t* micro)
{
    const auto* words = reinterpret_cast<const uint8_t*>(program.words);
    for (const ByteRange& range : program.ranges) {
        const int32_t start = std::clamp<int32_t>(range.start, 0, sizeof(program.words));
        // The lower bound is start, so a reversed range gives length zero rather than a huge
        // unsigned size.
        const int32_t end = std::clamp<int32_t>(range.end, start, sizeof(program.words));
        if (std::memcmp(words + start, micro + start, static_cast<size_t>(end - start)) != 0)
            return false;
    }
    return true;
}

const uint8_t* findProgram(VuJitState& state, uint32_t startAddress, const PipelineState& entry)
{
    const VuRegisters& regs = registersOf(state);
    // startPc is a byte address and a pair takes eight bytes: 0x48 gives slot 9. The slot selects
    // the programs, while startAddress selects the block list within one.
    const uint32_t slot = (regs.startPc >> 3) % kProgramSlots;
    QuickSlot& quick = state.quick[slot];
    // A filled quick slot is used without comparing memory, so it holds only until clearCache or a
    // reset empties it.
    if (quick.program) {
        state.programVerified = -1;
        state.currentProgram = quick.program;
        return lookUpBlock(state, blockListOf(*quick.program, startAddress), startAddress, entry);
    }

    std::deque<MicroProgram*>& list = *state.programLists[slot];
    for (auto it = list.begin(); it != list.end(); ++it) {
        MicroProgram* program = *it;
        if (!programMatches(*program, regs.micro))
            continue;
        state.currentProgram = program;
        state.programVerified = -1;
        state.cacheCleared = 0;
        MicroBlockList& blocks = blockListOf(*program, startAddress);
        quick = {&blocks, program};
        // The erase invalidates the iterator, which is harmless because the function returns from
        // this branch. The match moves to the front to be compared first next time.
        list.erase(it);
        list.push_front(program);
        return lookUpBlock(state, blocks, startAddress, entry);
    }

    // Marks a newly created program, where both reuse paths store -1.
    state.programVerified = 1;
    state.cacheCleared = 0;
    MicroProgram* program = newProgram();
    program->number = static_cast<uint32_t>(state.programCount++);
    program->startPc = slot;
    ++state.programsSinceReset;
    const double used = static_cast<double>(state.codePtr - state.codeStart);
    const double room = static_cast<double>(state.codeLimit - state.codeStart);
    devLog(state.index ? 6 : 5, "vuJit%d: Cached Prog = [%03d] [PC=%04x] [List=%02d] (Cache=%3.3f%%) [%3.1fmb]",
           state.index, program->number, regs.startPc & ~7u, static_cast<int>(list.size() + 1),
           room > 0 ? used / room * 100 : 0.0, used / 1048576.0);
    state.currentProgram = program;
    MicroBlockList& blocks = blockListOf(*program, startAddress);
    const uint8_t* code = lookUpBlock(state, blocks, startAddress, entry);
    quick = {&blocks, program};
    list.push_front(program);
    return code;
}

} // namespace vuJit
