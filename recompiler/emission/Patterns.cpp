/*
 * Follows register values through straight-line code and matches short runs of decoded
 * instructions against fixed shapes. RegisterValues carries state from one instruction to the
 * next, so note must see them in program order, and resultMultiple reads the multiples as they
 * stand before its instruction is noted. The loop and pair recognisers keep no state and give up
 * at the first mismatch. earlyWayOut finds its return through returnBlock, and both take only
 * words that plainArithmetic admits.
 */
#include "Patterns.h"

namespace recomp {

using O = Opcode;

void RegisterValues::forget()
{
    known_.fill(std::nullopt);
    multiples_.fill(std::nullopt);
}

// With $t1 = $t0 << 4, multipleOf gives {$t0, 16}; a following dsubu $t1, $t1, $t0 finds the
// common base $t0 and yields {$t0, 15}. A sum of multiples of two different bases has no such form
// and gives nothing.
std::optional<Multiple> RegisterValues::resultMultiple(const Instruction& in) const
{
    const unsigned rs = in.rs(), rt = in.rt();
    std::optional<Multiple> m;
    switch (in.op) {
    case O::Dsll:
    case O::Dsll32:
        if (rt != 0) {
            m = multipleOf(rt);
            m->factor <<= in.sa() + (in.op == O::Dsll32 ? 32 : 0);
        }
        break;
    case O::Or:
    case O::Daddu:
    case O::Dsubu: {
        const bool subtract = in.op == O::Dsubu;
        if (rs == 0 && rt == 0)
            break;
        if (rt == 0) {
            m = multipleOf(rs);
        } else if (in.op == O::Or) {
            // An or is a multiple only as a register move, with $zero on one side.
            if (rs == 0)
                m = multipleOf(rt);
        } else {
            const Multiple b = multipleOf(rt);
            // 0 - x and 0 + x: the negated factor wraps modulo 2^64, which the product does too.
            if (rs == 0)
                m = Multiple{b.base, subtract ? 0 - b.factor : b.factor};
            else if (const Multiple a = multipleOf(rs); a.base == b.base)
                m = Multiple{a.base, subtract ? a.factor - b.factor : a.factor + b.factor};
        }
        break;
    }
    default: break;
    }
    if (m && m->base == in.rd())
        m.reset();  // the start's value changes here
    return m;
}

void RegisterValues::note(const Instruction& in, bool callsNothing)
{
    if ((in.info().flags & kEntersRuntime) && !callsNothing) {
        // The runtime may have run guest code: nothing is known any more.
        forget();
        return;
    }
    const int dest = writtenGpr(in);
    std::optional<uint64_t> value;
    // Read before the destination is updated, so an instruction that writes its own source still
    // computes from the old value.
    const std::optional<uint64_t> base = in.rs() == 0 ? std::optional<uint64_t>(0) : known_[in.rs()];
    switch (in.op) {
    // The 32-bit result is sign-extended: an immediate of 0x8000 gives 0xFFFFFFFF80000000.
    case O::Lui: value = uint64_t(int64_t(int32_t(uint32_t(in.uimm()) << 16))); break;
    case O::Addiu:
        // The sum wraps at 32 bits before it is widened: 0x100000 with an immediate of -0x8000
        // gives 0xF8000.
        if (base)
            value = uint64_t(int64_t(int32_t(uint32_t(*base) + uint32_t(in.simm()))));
        break;
    case O::Daddiu:
        if (base)
            value = *base + uint64_t(int64_t(in.simm()));
        break;
    case O::Ori:
        if (base)
            value = *base | in.uimm();
        break;
    default: break;
    }
    const InstructionClass cls = in.info().cls;
    if (cls == InstructionClass::Fpu || cls == InstructionClass::Mmi || cls == InstructionClass::Vu0) {
        forget();  // register moves of the coprocessors: stay safe
        return;
    }
    if (dest > 0) {
        // An operation the switch does not evaluate stores an empty value here, which drops the
        // register's old constant.
        known_[dest] = value;
        // Worked out before the loop below drops multiples of the destination: a dsll by 2 of $t1
        // onto itself, with $t1 = 3 * $t0, still needs that entry to give 12 * $t0.
        const std::optional<Multiple> multiple = resultMultiple(in);
        for (std::optional<Multiple>& m : multiples_)
            if (m && m->base == unsigned(dest))
                m.reset();
        multiples_[dest] = multiple;
    }
}

std::optional<FillLoop> fillLoopShape(const Instruction& step, const Instruction& branch, const Instruction& store)
{
    unsigned bytes = 0;
    switch (store.op) {
    case O::Sb: bytes = 1; break;
    case O::Sh: bytes = 2; break;
    case O::Sw: bytes = 4; break;
    case O::Sd: bytes = 8; break;
    default: return std::nullopt;
    }
    const unsigned p = step.rt();
    // The step must equal the store's size, so the passes fill memory without gaps or overlap.
    if ((step.op != O::Addiu && step.op != O::Daddiu) || step.rs() != p || p == 0 || step.simm() != int32_t(bytes))
        return std::nullopt;
    // The store sits in the slot of a likely branch, so it runs only when the branch is taken and
    // sees the pointer already stepped.
    if (branch.op != O::Bnel || branch.branchTarget() != step.address || (branch.rs() != p && branch.rt() != p))
        return std::nullopt;
    const unsigned end = branch.rs() == p ? branch.rt() : branch.rs();
    // A stored pointer would give each pass a different value. $zero as the value is allowed.
    if (end == p || store.rs() != p || store.simm() != 0 || store.rt() == p)
        return std::nullopt;
    return FillLoop{p, store.rt(), end, bytes};
}

std::optional<StrideLoop> strideLoopShape(const std::vector<const Instruction*>& words, const Instruction& branch)
{
    // Exactly one side of the branch must be $zero; the other is the compare's answer.
    if (words.size() != 4 || branch.op != O::Bne || (branch.rs() != 0) == (branch.rt() != 0))
        return std::nullopt;
    StrideLoop loop;
    loop.test = branch.rs() != 0 ? branch.rs() : branch.rt();
    const Instruction* steps[2] = {};
    const Instruction *compare = nullptr, *store = nullptr;
    size_t compareAt = 0, storeAt = 0, stepAt[2] = {};
    int stepCount = 0;
    for (size_t i = 0; i < words.size(); ++i) {
        const Instruction& in = *words[i];
        // Only the form that adds onto its first operand counts as a step; its second operand is
        // then the stride.
        if (in.op == O::Addu && in.rd() == in.rs() && in.rd() != 0 && in.rt() != 0 && stepCount < 2) {
            stepAt[stepCount] = i;
            steps[stepCount++] = &in;
        } else if (in.op == O::Slt && !compare) {
            compare = &in;
            compareAt = i;
        } else if ((in.op == O::Sb || in.op == O::Sh || in.op == O::Sw) && !store) {
            store = &in;
            storeAt = i;
        } else {
            return std::nullopt;
        }
    }
    if (stepCount != 2 || !compare || !store)
        return std::nullopt;
    // Picks the step that feeds the compare as the counter's; the other one must move the store's
    // base.
    const int c = steps[0]->rd() == compare->rs() ? 0 : steps[1]->rd() == compare->rs() ? 1 : -1;
    if (c < 0 || compare->rd() != loop.test || steps[1 - c]->rd() != store->rs())
        return std::nullopt;
    loop.step = steps[c]->rt();
    loop.pointerStep = steps[1 - c]->rt();
    loop.counter = steps[c]->rd();
    loop.pointer = steps[1 - c]->rd();
    loop.bound = compare->rt();
    loop.value = store->rt();
    loop.offset = store->simm();
    loop.bytes = store->op == O::Sb ? 1 : store->op == O::Sh ? 2 : 4;
    // In the order store, counter step, compare, pointer step, the pointer's position 3 is not
    // below the store's 0, so a pass stores at the unstepped pointer.
    loop.pointerStepsFirst = stepAt[1 - c] < storeAt;
    // The compare sees the stepped counter and the branch its answer: the
    // slot (the last word) runs after the branch reads it.
    if (stepAt[c] > compareAt || compareAt == words.size() - 1)
        return std::nullopt;
    // The strides, the bound and the stored value must hold still over all passes, so none of them
    // may be a register the loop writes.
    const unsigned written[] = {loop.counter, loop.pointer, loop.test};
    for (const unsigned r : {loop.step, loop.pointerStep, loop.bound, loop.value})
        for (const unsigned w : written)
            if (r == w)
                return std::nullopt;
    if (loop.counter == loop.pointer || loop.test == 0 || loop.test == loop.counter || loop.test == loop.pointer)
        return std::nullopt;
    return loop;
}

// The halves may come in either order: lwl at offset 3 and lwr at offset 0 on one base satisfy 3
// == 0 + 3 and give 0.
std::optional<int32_t> unalignedPairOffset(const Instruction& first, const Instruction& second)
{
    if (first.hasDelaySlot() || second.hasDelaySlot() || first.rs() != second.rs() || first.rt() != second.rt())
        return std::nullopt;
    struct Halves {
        Opcode left, right;
        int32_t span;
        bool load;
    };
    static constexpr Halves kPairs[] = {
        {O::Lwl, O::Lwr, 3, true}, {O::Ldl, O::Ldr, 7, true}, {O::Swl, O::Swr, 3, false}, {O::Sdl, O::Sdr, 7, false}};
    for (const Halves& pair : kPairs) {
        const Instruction* left = first.op == pair.left ? &first : second.op == pair.left ? &second : nullptr;
        const Instruction* right = first.op == pair.right ? &first : second.op == pair.right ? &second : nullptr;
        if (!left || !right || left == right)
            continue;
        // Each opcode stands in one table entry only, so no later entry could match and the answer
        // is final.
        if (int32_t(left->simm()) != int32_t(right->simm()) + pair.span)
            return std::nullopt;
        if (pair.load && (first.rt() == 0 || first.rt() == first.rs()))
            return std::nullopt;
        return int32_t(right->simm());
    }
    return std::nullopt;
}

bool plainArithmetic(const Instruction& in)
{
    return registerArithmetic(in.op) || in.op == O::Movz || in.op == O::Movn;
}

std::optional<uint32_t> returnBlock(const CodeSpace& code, const FunctionInfo& function, uint32_t a)
{
    // The bound keeps the return's slot inside the function.
    for (; a + 4 < function.end; a += 4) {
        const Instruction& in = code.at(a);
        if (in.op == O::Jr && in.rs() == 31)
            return plainArithmetic(code.at(a + 4)) ? std::optional<uint32_t>(a) : std::nullopt;
        if (!plainArithmetic(in))
            return std::nullopt;
    }
    return std::nullopt;
}

std::optional<EarlyWayOut> earlyWayOut(const ProgramAnalysis& program, const FunctionInfo& function)
{
    if (function.dense || program.stubByEntry.count(function.start) || program.hooked.count(function.start) ||
        function.end <= function.start)
        return std::nullopt;
    const CodeSpace& code = *program.codeSpaceOf(function.start);
    EarlyWayOut way;
    // Takes the reads before the write, so a word that adds to $a0 from $a0 counts $a0 as read
    // from the caller. An unknown read set counts as all registers. Only words that passed
    // plainArithmetic may come here, since the destination is used as a shift count.
    auto runs = [&](const Instruction& in) {
        way.reads |= readGprs(in).value_or(~0u) & ~way.writes;
        way.writes |= 1u << unsigned(writtenGpr(in));
    };
    uint32_t a = function.start;
    for (; a + 4 < function.end && !code.at(a).hasDelaySlot(); a += 4) {
        if (!plainArithmetic(code.at(a)))
            return std::nullopt;
        runs(code.at(a));
    }
    if (a + 4 >= function.end)
        return std::nullopt;
    const Instruction& branch = code.at(a);
    const Instruction& slot = code.at(a + 4);
    // The target must lie beyond the slot, which rules out loops and a jump into the slot itself.
    if (!(branch.op == O::Beq || branch.op == O::Bne || branch.op == O::Blez || branch.op == O::Bgtz ||
          branch.op == O::Bltz || branch.op == O::Bgez) ||
        !plainArithmetic(slot) || !function.contains(branch.branchTarget()) || branch.branchTarget() <= a + 4)
        return std::nullopt;
    // The branch tests its registers before the slot runs, so its reads are added first.
    way.reads |= readGprs(branch).value_or(~0u) & ~way.writes;
    runs(slot);
    // If $a0 were increased from its own value here, running the words again would increase it
    // twice.
    if ((way.reads & way.writes & ~1u) != 0)
        return std::nullopt;
    // The way out: the taken side, else the way on.
    const std::optional<uint32_t> taken = returnBlock(code, function, branch.branchTarget());
    const std::optional<uint32_t> fallen = taken ? std::nullopt : returnBlock(code, function, a + 8);
    if (!taken && !fallen)
        return std::nullopt;
    way.branch = a;
    way.taken = taken.has_value();
    way.out = taken ? branch.branchTarget() : a + 8;
    way.ret = taken ? *taken : *fallen;
    // Added after the overlap check: these words may overwrite what they read, as they belong to
    // the way out alone.
    for (uint32_t w = way.out; w < way.ret; w += 4)
        runs(code.at(w));
    // The slot counts, the return itself does not, so $ra stays out of the reads.
    runs(code.at(way.ret + 4));
    return way;
}

}  // namespace recomp
