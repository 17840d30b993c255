// Which values of a function's general registers can live in 32-bit host
// locals: the definitions of a register are joined into webs wherever they
// reach a common use (or a common write-back), and a web whose value is a
// sign-extended 32-bit one wherever it is live is held in the register's
// int32_t local; the others in its uint64_t local. Typing per value rather
// than per register keeps an argument or a saved 64-bit value from widening
// the loop counters that the same register carries elsewhere.
#pragma once

#include "Analysis.h"
#include "FunctionFlow.h"
#include "RegisterLiveness.h"
#include "ValueWidths.h"

#include <cstdint>
#include <vector>

namespace recomp {

// Bit r set: the value concerned is held in register r's int32_t local.
struct ValueForms {
    std::vector<uint32_t> before;   // the values live into each word (its reads, its write-backs before it)
    std::vector<uint32_t> after;    // after its instruction (its writes, the write-backs after it)
    std::vector<uint32_t> called;   // reloaded after the call the word makes
    uint32_t start = 0;             // loaded at the function's start
    uint32_t resumeNarrow = 0;      // reloaded, as 32 bits, by the resume block
    uint32_t resumeWide = 0;        // ... as 64 bits
    bool operator==(const ValueForms&) const = default;
};

// entries: the words at which the function is entered; shared: every
// resume reloads in one block (resumeNarrow, resumeWide), else each at its
// label in the forms before it. startJoined, if given, gets the registers
// whose start value shares its web with a value the function computes.
ValueForms analyzeValueForms(const ProgramAnalysis& program, const FunctionFlow& flow,
                             const std::vector<NodeRegisters>& nodes, const RegisterLiveness& liveness,
                             const ValueWidths& widths, const std::vector<uint32_t>& entries, bool shared,
                             uint32_t* startJoined = nullptr);

}  // namespace recomp
