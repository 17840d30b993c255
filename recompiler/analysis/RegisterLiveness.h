// Which guest registers the host locals of a function must write back and
// reload where the context can be seen: a forward analysis of the registers
// whose local may be newer than the context (written since the last write-back)
// and a backward one of the registers whose local is still needed (read, or
// written back, later). A write-back stores only the dirty registers that
// something may read from the context there: code outside the function, or
// this function where it is resumed.
#pragma once

#include "FunctionFlow.h"

#include <cstdint>
#include <vector>

namespace recomp {

// What the emitter saw of one word.
struct NodeRegisters {
    uint32_t read = 0;        // locals read
    uint32_t written = 0;     // locals written
    bool spills = false;      // writes back somewhere inside
    bool spillsBefore = false;  // ... before its instruction
    bool fullSync = false;    // goes through the context as a whole on every path
    bool call = false;        // the slot of an unconditional call
    bool callReload = false;  // takes registers back after a call it makes
    uint32_t keeps = 0;       // ... all but these, whose locals the callee leaves valid
    uint32_t callReads = ~0u; // what the call's own write-back stores of what is dirty; the kept rest stays dirty
    uint32_t staysDirty = 0;  // dirty before the call and may be still after it (a way that writes nothing back)
    uint32_t mayDirty = 0;    // ... and what that way leaves newer than the context
    uint32_t exitLive = 0;    // seen outside the function at its write-backs
    uint32_t cleans = 0;      // written back after it: clean from there
    std::vector<uint32_t> resumes;  // words its write-backs may be resumed at
};

struct RegisterLiveness {
    std::vector<uint32_t> dirtyBefore;  // may be newer than the context before the word
    std::vector<uint32_t> dirtyAfter;   // ... after its instruction (before any call it makes)
    std::vector<uint32_t> liveBefore;
    std::vector<uint32_t> liveAfter;
    std::vector<uint32_t> observed;     // may be read from the context after its write-backs
    // Past the word: may be read from the context at a later write-back
    // before the function writes the register again. A register outside
    // it is seen by nothing before it is set anew, however stale.
    std::vector<uint32_t> observedAhead;
    uint32_t entryLoads = 0;            // loaded where the function is entered
};

// entries: the words the function may be entered at.
RegisterLiveness analyzeRegisterLiveness(const FunctionFlow& flow, const std::vector<NodeRegisters>& nodes,
                                         const std::vector<uint32_t>& entries);

}  // namespace recomp
