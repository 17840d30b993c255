// The shapes of guest code the function emitter gives a form of their own:
// values known from constants and multiply-by-constant chains, the guest
// compiler's fill loops and unaligned left/right pairs, and the early ways
// out of a function. Each recogniser looks at decoded instructions only.
#pragma once

#include "Analysis.h"
#include "Instruction.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace recomp {

// A register's value as a multiple of another's, modulo 2^64, while that one
// keeps its value. The guest compiler multiplies by a constant (the
// reciprocal of a division by one) with a chain of 64-bit shifts, adds and
// subtracts; each step as a product of the chain's start leaves the host
// compiler one multiply, and the steps nothing reads drop out.
struct Multiple {
    unsigned base;
    uint64_t factor;
};

// What straight-line code since the last label or runtime call tells of the
// registers: values set from constants, and multiples of another register.
class RegisterValues {
public:
    void forget();
    // After an instruction ran; callsNothing: it entered no runtime even if
    // it may (a plain RAM access at a known address).
    void note(const Instruction& in, bool callsNothing);
    const std::optional<uint64_t>& known(unsigned reg) const { return known_[reg]; }
    bool isMultiple(unsigned reg) const { return multiples_[reg].has_value(); }
    // The instruction's result as a multiple, if it is one.
    std::optional<Multiple> resultMultiple(const Instruction& in) const;

private:
    Multiple multipleOf(unsigned reg) const { return multiples_[reg].value_or(Multiple{reg, 1}); }

    std::array<std::optional<uint64_t>, 32> known_{};
    std::array<std::optional<Multiple>, 32> multiples_{};
};

// The guest compiler's loop that fills memory with one register's value, as
// it lays it out with a likely branch:
//     head: addiu p, p, s
//           bnel  p, end, head
//           s?    value, 0(p)      (a store of s bytes)
// Falling into it with p + s below end by a whole number of stores, all in
// RAM, the code stores as many as the countdown covers at once and charges
// them as their passes would; the loop then runs the rest, and its countdown
// runs out where it would have.
struct FillLoop {
    unsigned pointer = 0, value = 0, end = 0, bytes = 0;
};
// The three words from the loop's head, when they have that shape.
std::optional<FillLoop> fillLoopShape(const Instruction& step, const Instruction& branch, const Instruction& store);

// A loop storing one register at a stride a register holds: a counter and
// the pointer step by registers, a signed compare of the counter with a
// bound the loop leaves alone, the store, and a branch back while the
// compare holds (a sieve's marking loop). Four words and the branch, in
// any order that compares the counter after its step and before the branch.
struct StrideLoop {
    unsigned counter = 0, pointer = 0, step = 0, pointerStep = 0, bound = 0, test = 0, value = 0, bytes = 0;
    int32_t offset = 0;             // of the store
    bool pointerStepsFirst = false;  // the pointer steps before the store in a pass
};
// The words of a loop of one block from head to the branch and its slot.
std::optional<StrideLoop> strideLoopShape(const std::vector<const Instruction*>& words, const Instruction& branch);

// Two words as the two halves of one unaligned access (the compiler's
// left/right pairs): the same register and base, the left part at the right
// part's offset plus 3 (plus 7 for doublewords); a load may not overwrite
// its base in between. The offset of the access's lowest byte.
std::optional<int32_t> unalignedPairOffset(const Instruction& first, const Instruction& second);

// Register arithmetic that writes one register from others, never traps and
// touches nothing else: what an early way out may hold.
bool plainArithmetic(const Instruction& in);

// Words of plain arithmetic from a, then a return by $ra with one in its
// slot: the address of the return, if that is what is there.
std::optional<uint32_t> returnBlock(const CodeSpace& code, const FunctionInfo& function, uint32_t a);

// A function that starts with plain arithmetic, a branch and, on one side,
// more arithmetic and a return by $ra. The words before the branch and its
// slot run again on the other way, so they write no register whose value
// they took from the caller.
struct EarlyWayOut {
    uint32_t branch = 0;
    uint32_t out = 0;    // the first word of the way out
    uint32_t ret = 0;    // its return
    bool taken = false;  // the way out is the taken side
    uint32_t reads = 0;  // registers read before the way out writes them (not the return's $ra)
    uint32_t writes = 0; // ... and those it writes
};
std::optional<EarlyWayOut> earlyWayOut(const ProgramAnalysis& program, const FunctionInfo& function);

}  // namespace recomp
