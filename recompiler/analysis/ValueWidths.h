// Which general registers hold a sign-extended 32-bit value before each
// instruction of a function: a forward dataflow over the function's control
// flow. The emitter compares such values in 32 bits, so that the host compiler
// can keep them in 32-bit registers and drop the sign extensions.
#pragma once

#include "Analysis.h"

#include <cstdint>
#include <vector>

namespace recomp {

class ValueWidths {
public:
    // startKnown: the registers taken to be sign-extended at the function's
    // start, for a body whose entry checks them (r0 is always known).
    ValueWidths(const ProgramAnalysis& program, const FunctionInfo& function, uint32_t startKnown = 0);
    // Bit r set: register r holds a sign-extended 32-bit value before the
    // instruction at address (r0 always does).
    uint32_t signExtendedBefore(uint32_t address) const;
    // ... after it (for a last branch whose slot lies past the end, after the slot).
    uint32_t signExtendedAfter(uint32_t address) const;

private:
    const ProgramAnalysis& program_;
    uint32_t start_;
    std::vector<uint32_t> before_;
};

}  // namespace recomp
