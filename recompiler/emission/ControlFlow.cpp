// The function emitter's control flow: labels, the entry and resume
// dispatch, delay slots, branches and jumps, the countdown on back-edges and
// calls, and the fill loops stored at once.
#include "FunctionEmitter.h"

namespace recomp::emit {

// A branch's test of general registers in the current form: in 32 bits where
// the operands are known to be sign-extended; none for the FPU's branches.
std::optional<HostCode> branchTest(Translation& t, const Instruction& in, bool narrowRs, bool narrowBoth)
{
    const auto gprS32 = [&](unsigned r) { return t.gprS32(r); };
    const auto gprS64 = [&](unsigned r) { return t.gprS64(r); };
    const auto gprU64 = [&](unsigned r) { return t.gprU64(r); };
    const HostCode rs = narrowRs ? gprS32(in.rs()) : gprS64(in.rs());
    switch (in.op) {
    case Opcode::Beq: case Opcode::Beql:
        return narrowBoth ? gprS32(in.rs()) + " == " + gprS32(in.rt()) : gprU64(in.rs()) + " == " + gprU64(in.rt());
    case Opcode::Bne: case Opcode::Bnel:
        return narrowBoth ? gprS32(in.rs()) + " != " + gprS32(in.rt()) : gprU64(in.rs()) + " != " + gprU64(in.rt());
    case Opcode::Blez: case Opcode::Blezl: return rs + " <= 0";
    case Opcode::Bgtz: case Opcode::Bgtzl: return rs + " > 0";
    case Opcode::Bltz: case Opcode::Bltzl: case Opcode::Bltzal: case Opcode::Bltzall: return rs + " < 0";
    case Opcode::Bgez: case Opcode::Bgezl: case Opcode::Bgezal: case Opcode::Bgezall: return rs + " >= 0";
    default: return std::nullopt;
    }
}

bool FunctionEmitter::isJumpedTo(uint32_t address) const
{
    return function_.resumeLabels.count(address) || function_.jumpTargets.count(address);
}

bool FunctionEmitter::isLoneSlot(uint32_t address) const
{
    return address > function_.start && address < function_.end && code_.at(address - 4).hasDelaySlot() &&
           isJumpedTo(address);
}

std::optional<FillLoop> FunctionEmitter::fillLoopAt(uint32_t a) const
{
    // Entered only at its head, with its countdown on the back-edge.
    if (function_.dense || body_ == Body::EveryWord || !loopHeads_[flow_.nodeOf(a)] || a + 12 >= function_.end)
        return std::nullopt;
    const std::optional<FillLoop> fill = fillLoopShape(code_.at(a), code_.at(a + 4), code_.at(a + 8));
    if (!fill || isJumpedTo(a + 4) || isJumpedTo(a + 8) || !countsDownOn(flow_.nodeOf(a + 8), a))
        return std::nullopt;
    return fill;
}

RegisterForm FunctionEmitter::beginAtOnce(uint32_t head)
{
    const RegisterForm outer = form_;
    form_.read = form_.written = 0;
    form_.readAt = form_.writeAt = FormAt{flow_.nodeOf(head), false};
    namesContext_ = true;
    return outer;
}

namespace {

// The host type of a store of that many bytes.
const char* storeType(unsigned bytes)
{
    switch (bytes) {
    case 1: return "uint8_t";
    case 2: return "uint16_t";
    case 4: return "uint32_t";
    default: return "uint64_t";
    }
}

}  // namespace

HostCode FunctionEmitter::fillAtOnce(uint32_t head, uint32_t from, const FillLoop& fill)
{
    RegisterForm& form = form_;
    const RegisterForm outer = beginAtOnce(head);
    const std::string n = std::to_string(fill.bytes), type = storeType(fill.bytes);
    const std::string units = std::to_string(kBackEdgeUnits);
    HostCode code = "{\n// A fill loop: as many stores at once as the countdown covers.\n";
    code += "const uint32_t fillFirst = uint32_t(" + gprU32(fill.pointer) + " + " + n + "u), fillStop = " +
            gprU32(fill.end) + ";\n";
    code += "if (fillFirst < fillStop && (fillStop - fillFirst) % " + n + "u == 0 && " + gprU64(fill.end) +
            " == gen::sx32(fillStop) &&\n    gen::directRam<" + n + ">(fillFirst) && gen::directRam<1>(fillStop - 1) && " +
            "budget >= " + units + ") {\n";
    code += "const uint32_t fillCount = uint32_t(gen::smaller((fillStop - fillFirst) / " + n +
            "u, gen::backEdgesCovered<" + units + ">(budget)));\n";
    code += "gen::fillRam<" + type + ">(rdram, fillFirst, fillCount, " + type + "(" + gprU64(fill.value) + "));\n";
    code += "budget -= int64_t(fillCount) * " + units + ";\n";
    code += setSx32(fill.pointer, gprU32(fill.pointer) + " + " + n + "u * fillCount") + "}\n}\n";
    nodes_[from].read |= form.read;
    nodes_[from].written |= form.written;
    form = outer;
    return code;
}

namespace {

// What a straight loop's body may hold: steps of a pointer or counter, FPU
// loads, stores and arithmetic, and word loads, stores, products and sums,
// none of which traps in RAM. The column loops take these alone.
bool plainStraightWord(const Instruction& in)
{
    switch (in.op) {
    case O::Addiu: return in.rt() == in.rs() && in.rt() != 0;
    case O::Lwc1: case O::Swc1: case O::AddS: case O::SubS: case O::MulS: return true;
    case O::Lw: return in.rt() != 0;
    case O::Sw: case O::Mult: case O::Multu: return true;
    case O::Addu: case O::Subu: return in.rd() != 0;
    default: return false;
    }
}

// Besides those, in a loop that fills a table of binary32: copies, shifts and 64-bit
// sums (a division by a constant as the guest compiler spells it) and the
// move and conversion of a word to the FPU; none traps.
bool straightLoopWord(const Instruction& in)
{
    if (plainStraightWord(in) || in.isNop())
        return true;
    switch (in.op) {
    case O::Addiu: return in.rt() != 0;
    case O::Or: case O::Daddu: case O::Dsubu: return in.rd() != 0;
    case O::Sll: case O::Sra: case O::Srl: case O::Dsll: case O::Dsra: case O::Dsrl: case O::Dsll32: case O::Dsra32:
    case O::Dsrl32: return in.rd() != 0;
    case O::Mtc1: case O::CvtSW: return true;
    default: return false;
    }
}

bool straightAccess(const Instruction& in)
{
    return in.op == O::Lwc1 || in.op == O::Swc1 || in.op == O::Lw || in.op == O::Sw;
}

// The general register a straight loop's word other than a step writes, or 0.
unsigned straightWritten(const Instruction& in)
{
    switch (in.op) {
    case O::Lw: return in.rt();
    case O::Addiu: return in.rt() == in.rs() ? 0 : in.rt();
    case O::Mult: case O::Multu: case O::Addu: case O::Subu: case O::Or: case O::Daddu: case O::Dsubu: case O::Sll:
    case O::Sra: case O::Srl: case O::Dsll: case O::Dsra: case O::Dsrl: case O::Dsll32: case O::Dsra32: case O::Dsrl32:
        return in.rd();
    default: return 0;
    }
}

// The general registers other words than steps write in a straight loop.
uint32_t straightComputed(const CodeSpace& code, uint32_t head, uint32_t branch)
{
    uint32_t computed = 0;
    for (uint32_t a = head; a <= branch + 4; a += 4)
        computed |= 1u << straightWritten(code.at(a));
    return computed & ~1u;
}

// Whether a straight loop's words (its branch aside) are all of the plain set.
bool plainStraightLoop(const CodeSpace& code, uint32_t head, uint32_t branch)
{
    for (uint32_t a = head; a <= branch + 4; a += 4)
        if (a != branch && !plainStraightWord(code.at(a)))
            return false;
    return true;
}

constexpr uint32_t kStraightLoopWords = 64;

// The step of each register the body changes by one ADDIU of itself alone;
// none when a register is stepped twice. A register other words write too is
// computed, its ADDIU a sum like the rest.
std::optional<std::map<unsigned, int32_t>> loopSteps(const CodeSpace& code, uint32_t head, uint32_t branch)
{
    const uint32_t computed = straightComputed(code, head, branch);
    std::map<unsigned, int32_t> steps;
    for (uint32_t a = head; a <= branch + 4; a += 4) {
        const Instruction& in = code.at(a);
        if (in.op == O::Addiu && in.rt() == in.rs() && !((computed >> in.rt()) & 1u) &&
            !steps.emplace(in.rt(), in.simm()).second)
            return std::nullopt;
    }
    return steps;
}

}  // namespace

std::optional<uint32_t> FunctionEmitter::straightLoopAt(uint32_t head) const
{
    if (function_.dense || body_ == Body::EveryWord || !loopHeads_[flow_.nodeOf(head)])
        return std::nullopt;
    for (uint32_t a = head; a + 4 < function_.end && a < head + 4 * kStraightLoopWords; a += 4) {
        const Instruction& in = code_.at(a);
        if (a != head && isJumpedTo(a))
            return std::nullopt;
        if (!in.hasDelaySlot()) {
            if (!straightLoopWord(in))
                return std::nullopt;
            continue;
        }
        if (in.op != O::Bne || in.branchTarget() != head || isJumpedTo(a + 4) || !straightLoopWord(code_.at(a + 4)) ||
            !countsDownOn(flow_.nodeOf(a + 4), head))
            return std::nullopt;
        const auto steps = loopSteps(code_, head, a);
        if (!steps)
            return std::nullopt;
        // One side of the compare steps, the other stays; pointers step by whole words.
        if (steps->count(in.rs()) == steps->count(in.rt()) || steps->count(0))
            return std::nullopt;
        // The compare and the bases move by their steps alone: what else the
        // body computes stays out of them.
        const uint32_t computed = straightComputed(code_, head, a);
        // Words past the plain set only where the loop fills a table of
        // binary32 (a store and a conversion): a loop of arithmetic alone
        // stays the bounded loops' to take, and integer loops so taken made
        // the rest of their function slower (Sort).
        const bool plain = plainStraightLoop(code_, head, a);
        bool accesses = false, converts = false;
        for (uint32_t w = head; w <= a + 4; w += 4) {
            accesses = accesses || straightAccess(code_.at(w));
            converts = converts || code_.at(w).op == O::CvtSW;
        }
        if (!plain && !(accesses && converts))
            return std::nullopt;
        // A plain loop steps only what it leaves otherwise alone (as the column loops assume).
        for (uint32_t w = head; plain && w <= a + 4; w += 4) {
            const Instruction& step = code_.at(w);
            if (step.op == O::Addiu && (computed >> step.rt()) & 1u)
                return std::nullopt;
        }
        if ((computed >> in.rs()) & 1u || (computed >> in.rt()) & 1u)
            return std::nullopt;
        for (uint32_t w = head; w <= a + 4; w += 4) {
            const Instruction& access = code_.at(w);
            if (!straightAccess(access))
                continue;
            if ((computed >> access.rs()) & 1u || (steps->count(access.rs()) && steps->at(access.rs()) % 4 != 0))
                return std::nullopt;
        }
        const unsigned counter = steps->count(in.rs()) ? in.rs() : in.rt();
        if (steps->at(counter) == 0)
            return std::nullopt;
        return a;
    }
    return std::nullopt;
}

HostCode FunctionEmitter::straightAtOnce(uint32_t head, uint32_t branchAddress)
{
    RegisterForm& form = form_;
    const RegisterForm outer = beginAtOnce(head);
    const uint32_t node = flow_.nodeOf(head);
    const Instruction& branch = code_.at(branchAddress);
    const std::map<unsigned, int32_t> steps = *loopSteps(code_, head, branchAddress);
    const unsigned counter = steps.count(branch.rs()) ? branch.rs() : branch.rt();
    const unsigned bound = counter == branch.rs() ? branch.rt() : branch.rs();
    const int32_t step = steps.at(counter);
    const bool plain = plainStraightLoop(code_, head, branchAddress);
    // Which registers have stepped before a word of the body.
    auto steppedBefore = [&](unsigned reg, uint32_t word) {
        for (uint32_t a = head; a < word; a += 4)
            if (code_.at(a).op == O::Addiu && code_.at(a).rt() == reg)
                return 1;
        return 0;
    };
    const std::string units = std::to_string(kBackEdgeUnits);
    const HostCode distance = step > 0 ? "uint32_t(" + gprU32(bound) + " - " + gprU32(counter) + ")"
                                          : "uint32_t(" + gprU32(counter) + " - " + gprU32(bound) + ")";
    const std::string stride = std::to_string(step > 0 ? int64_t(step) : -int64_t(step));
    HostCode code = "{\n// A straight loop: as many iterations at once as the countdown covers.\n";
    code += "const uint32_t distance = " + distance + ";\n";
    code += "const int64_t loopCount = distance % " + stride + "u != 0 ? 0 : gen::smaller(int64_t(distance / " + stride +
            "u) - " + std::to_string(steppedBefore(counter, branchAddress)) + ", gen::backEdgesCovered<" + units +
            ">(budget));\n";
    HostCode inRam = "loopCount > 0 && " + gprU64(counter) + " == gen::sx32(" + gprU32(counter) + ") && " +
                        gprU64(bound) + " == gen::sx32(" + gprU32(bound) + ")";
    // The first and the last address of each access, exact: both in RAM
    // holds every one between, as the pointers step by whole words.
    std::vector<uint32_t> words;
    for (uint32_t a = head; a < branchAddress; a += 4)
        words.push_back(a);
    words.push_back(branchAddress + 4);
    unsigned accesses = 0;
    for (const uint32_t a : words) {
        const Instruction& in = code_.at(a);
        if (!straightAccess(in))
            continue;
        const int32_t baseStep = steps.count(in.rs()) ? steps.at(in.rs()) : 0;
        const std::string first = "first" + std::to_string(accesses), last = "last" + std::to_string(accesses);
        code += "const int64_t " + first + " = int64_t(" + spelling().gprS32(in.rs()) + ") + " +
                std::to_string(int64_t(steppedBefore(in.rs(), a)) * baseStep + in.simm()) + ";\n";
        code += "const int64_t " + last + " = " + first + " + (loopCount - 1) * " + std::to_string(baseStep) + ";\n";
        inRam += " &&\n    " + first + " >= 0 && " + last + " >= 0 && " + first + " <= INT64_C(0xffffffff) && " + last +
                 " <= INT64_C(0xffffffff) && gen::directRam<4>(uint32_t(" + first + ")) && gen::directRam<4>(uint32_t(" +
                 last + "))";
        ++accesses;
    }
    code += "if (" + inRam + ") {\n";
    code += "for (int64_t iteration = 0; iteration < loopCount; ++iteration) {\n";
    nodes_[node].read |= form.read;
    forgetKnownValues();
    for (const uint32_t a : words) {
        const Instruction& in = code_.at(a);
        if (!straightAccess(in)) {
            // Products by constants spelt as shifts and sums fold back into one.
            code += translateLocal(in, !plain);
            continue;
        }
        const uint32_t word = flow_.nodeOf(a);
        form.read = form.written = 0;
        form.readAt = FormAt{word, false};
        form.writeAt = FormAt{word, in.op == O::Lw};
        form.fprUsed = 0;
        Translation spell(code, form);
        const HostCode address = spell.effectiveAddress(in);
        switch (in.op) {
        case O::Lwc1: code += spell.fpr(in.ft()) + " = gen::directRead<uint32_t>(rdram, " + address + ");\n"; break;
        case O::Swc1:
            code += "gen::directWrite<uint32_t>(rdram, " + address + ", uint32_t(" + spell.fpr(in.ft()) + "));\n";
            break;
        case O::Lw: code += spell.setSx32(in.rt(), "gen::directRead<uint32_t>(rdram, " + address + ")"); break;
        default: code += "gen::directWrite<uint32_t>(rdram, " + address + ", " + spell.gprU32(in.rt()) + ");\n"; break;
        }
        fprUsed_ |= form.fprUsed;
        nodes_[word].read |= form.read;
        nodes_[word].written |= form.written;
    }
    forgetKnownValues();
    code += "}\nbudget -= loopCount * " + units + ";\n}\n}\n";
    form = outer;
    return code;
}

std::optional<std::pair<uint32_t, StrideLoop>> FunctionEmitter::strideLoopAt(uint32_t head) const
{
    if (function_.dense || body_ == Body::EveryWord || !loopHeads_[flow_.nodeOf(head)])
        return std::nullopt;
    std::vector<const Instruction*> words;
    for (uint32_t a = head; a + 4 < function_.end && a < head + 4 * 8; a += 4) {
        const Instruction& in = code_.at(a);
        if (a != head && isJumpedTo(a))
            return std::nullopt;
        if (!in.hasDelaySlot()) {
            words.push_back(&in);
            continue;
        }
        if (in.branchTarget() != head || isJumpedTo(a + 4) || !countsDownOn(flow_.nodeOf(a + 4), head))
            return std::nullopt;
        words.push_back(&code_.at(a + 4));
        const std::optional<StrideLoop> loop = strideLoopShape(words, in);
        if (!loop)
            return std::nullopt;
        return std::pair{a, *loop};
    }
    return std::nullopt;
}

HostCode FunctionEmitter::strideAtOnce(uint32_t head, const StrideLoop& loop)
{
    RegisterForm& form = form_;
    const RegisterForm outer = beginAtOnce(head);
    const uint32_t node = flow_.nodeOf(head);
    const std::string units = std::to_string(kBackEdgeUnits), bytes = std::to_string(loop.bytes);
    Translation spell = spelling();
    HostCode code = "{\n// A strided loop: as many stores at once as the countdown covers.\n";
    code += "const int64_t strideStep = int64_t(" + spell.gprS32(loop.step) + "), strideFrom = int64_t(" +
            spell.gprS32(loop.counter) + "),\n    strideBound = int64_t(" + spell.gprS32(loop.bound) + ");\n";
    // The passes until the stepped counter reaches the bound; all but the
    // last take the branch back, none of their counters wraps.
    code += "const int64_t stridePasses = strideStep > 0 && strideFrom + strideStep < strideBound\n"
            "    ? (strideBound - strideFrom + strideStep - 1) / strideStep : 0;\n";
    code += "const int64_t strideCount = gen::smaller(stridePasses - 1, gen::backEdgesCovered<" + units +
            ">(budget));\n";
    code += "const int64_t strideApart = int64_t(" + spell.gprS32(loop.pointerStep) + ");\n";
    code += "const int64_t strideFirst = int64_t(" + spell.gprS32(loop.pointer) + ") + " + std::to_string(loop.offset) +
            (loop.pointerStepsFirst ? " + strideApart" : "") + ";\n";
    code += "const int64_t strideLast = strideFirst + (strideCount - 1) * strideApart;\n";
    code += "const int64_t strideLow = gen::smaller(strideFirst, strideLast), strideHigh = strideFirst + strideLast - strideLow;\n";
    code += "if (strideCount > 0 && " + spell.gprU64(loop.bound) + " == gen::sx32(" + spell.gprU32(loop.bound) +
            ") && strideApart % " + bytes + " == 0 &&\n    strideLow >= 0 && strideHigh <= INT64_C(0xffffffff) && gen::directRam<" +
            bytes + ">(uint32_t(strideLow)) &&\n    gen::directRam<" + bytes + ">(uint32_t(strideHigh))) {\n";
    const std::string type = storeType(loop.bytes);
    code += "const " + type + " strideValue = " + type + "(" + spell.gprU64(loop.value) + ");\n";
    // One running address and a count down: the pass number times the
    // stride kept one more value live, which the host compiler reloaded
    // from its stack at each store.
    code += "int64_t strideAt = strideFirst;\nfor (int64_t pass = strideCount; pass > 0; --pass, strideAt += strideApart)\n"
            "    gen::directWriteAt<" + type + ">(rdram, strideAt, strideValue);\n";
    code += spell.setSx32(loop.counter, "uint32_t(" + spell.gprU32(loop.counter) + " + uint32_t(strideCount * strideStep))");
    code += spell.setSx32(loop.pointer, "uint32_t(" + spell.gprU32(loop.pointer) + " + uint32_t(strideCount * strideApart))");
    code += spell.setU64(loop.test, "UINT64_C(1)");
    code += "budget -= strideCount * " + units + ";\n}\n}\n";
    nodes_[node].read |= form.read;
    form = outer;
    return code;
}

namespace {

// A word of a column loop outside its straight loop: copies and constant
// steps of registers, FPU arithmetic that sets no flag and, where accesses
// are allowed, FPU loads and stores.
bool columnWord(const Instruction& in, bool accesses)
{
    if (in.isNop())
        return true;
    switch (in.op) {
    case O::Addiu: return in.rt() != 0;
    case O::Or: case O::Daddu: case O::Addu: return in.rd() != 0 && (in.rs() == 0 || in.rt() == 0);
    case O::Mtc1: return in.rt() == 0;
    case O::AddS: case O::SubS: case O::MulS: case O::MovS: case O::NegS: case O::AbsS: return true;
    case O::Lwc1: case O::Swc1: case O::Sw: return accesses;
    default: return false;
    }
}

// A word of a straight loop that computes a general register from others or
// from memory: in a column loop, each column's own.
bool computesData(const Instruction& in)
{
    return in.op != O::Addiu && plainStraightWord(in) && straightWritten(in) != 0;
}

// The general register a copy or a constant step of a column loop writes.
unsigned copyWritten(const Instruction& in)
{
    switch (in.op) {
    case O::Addiu: return in.rt();
    case O::Or: case O::Daddu: case O::Addu: return in.rd();
    default: return 0;
    }
}

// The general registers a word reads as values (not as an access's base).
uint32_t valuesRead(const Instruction& in)
{
    switch (in.op) {
    case O::Mult: case O::Multu: case O::Addu: case O::Subu: case O::Or: case O::Daddu:
        return ((1u << in.rs()) | (1u << in.rt())) & ~1u;
    case O::Addiu: return (1u << in.rs()) & ~1u;
    case O::Sw: return (1u << in.rt()) & ~1u;
    default: return 0;
    }
}

// The FPU registers such a word reads and writes.
std::pair<uint32_t, uint32_t> fprUse(const Instruction& in)
{
    switch (in.op) {
    case O::Mtc1: return {0, 1u << in.fs()};
    case O::AddS: case O::SubS: case O::MulS: return {(1u << in.fs()) | (1u << in.ft()), 1u << in.fd()};
    case O::MovS: case O::NegS: case O::AbsS: return {1u << in.fs(), 1u << in.fd()};
    case O::Lwc1: return {0, 1u << in.ft()};
    case O::Swc1: return {1u << in.ft(), 0};
    default: return {0, 0};
    }
}

constexpr uint32_t kMostColumnPasses = 1u << 16;

// Whether the accesses of a column loop's words outside its straight loop
// can run for all columns at once: lanes of neighbouring words, every access
// of a column at the same address.
bool accessesSideBySide(const ColumnLoop& loop)
{
    std::optional<std::pair<unsigned, int64_t>> at;
    for (const ColumnLoop::Access& access : loop.accesses) {
        if (access.inner)
            continue;
        const std::pair<unsigned, int64_t> address{access.base.base, access.base.offset + access.in->simm()};
        if (access.base.base == 0 || loop.columnStep[access.base.base] != 4 || (at && *at != address))
            return false;
        at = address;
    }
    return true;
}

// An FPU word of those that run side by side in vector words.
bool fpuWordSideBySide(const Instruction& in)
{
    switch (in.op) {
    case O::Lwc1: case O::Swc1: case O::AddS: case O::SubS: case O::MulS: case O::MovS: return true;
    case O::Mtc1: return in.rt() == 0;
    default: return false;
    }
}

}  // namespace

std::optional<ColumnLoop> FunctionEmitter::columnLoopAt(uint32_t innerHead, uint32_t innerBranch) const
{
    using Value = ColumnLoop::Value;
    ColumnLoop loop;
    loop.innerHead = innerHead;
    loop.innerBranch = innerBranch;
    if (!plainStraightLoop(code_, innerHead, innerBranch))
        return std::nullopt;
    // The loop's branch: the first after the straight loop, back to a head before it.
    uint32_t b = innerBranch + 8;
    while (b + 4 < function_.end && !code_.at(b).hasDelaySlot())
        b += 4;
    if (b + 4 >= function_.end)
        return std::nullopt;
    const Instruction& branch = code_.at(b);
    const uint32_t head = branch.branchTarget();
    if (branch.op != O::Bne || head >= innerHead || head < function_.start || !loopHeads_[flow_.nodeOf(head)] ||
        !countsDownOn(flow_.nodeOf(b + 4), head) || countsDownOn(flow_.nodeOf(innerHead - 4), innerHead))
        return std::nullopt;
    loop.head = head;
    loop.branch = b;
    for (uint32_t a = head + 4; a <= b + 4; a += 4)
        if (a != innerHead && isJumpedTo(a))
            return std::nullopt;
    for (uint32_t a = head; a < innerHead; a += 4)
        if (!columnWord(code_.at(a), false))
            return std::nullopt;
    for (uint32_t a = innerBranch + 8; a <= b + 4; a += 4)
        if (a != b && !columnWord(code_.at(a), true))
            return std::nullopt;

    // What the straight loop computes is each column's own: set from a
    // constant before it in every column, read after it only by word stores,
    // and computed from itself and from registers the loop leaves alone.
    for (uint32_t a = innerHead; a <= innerBranch + 4; a += 4)
        if (computesData(code_.at(a)))
            loop.data |= 1u << straightWritten(code_.at(a));
    uint32_t dataSet = 0, otherReads = 0;
    for (uint32_t a = head; a < innerHead; a += 4) {
        const Instruction& in = code_.at(a);
        const unsigned written = copyWritten(in);
        if (valuesRead(in) & loop.data)
            return std::nullopt;
        if ((loop.data >> written) & 1u) {
            if (valuesRead(in) != 0)
                return std::nullopt;
            dataSet |= 1u << written;
        }
    }
    for (uint32_t a = innerHead; a <= innerBranch + 4; a += 4) {
        const Instruction& in = code_.at(a);
        if (!computesData(in))
            continue;
        const uint32_t reads = in.op == O::Lw ? 0 : valuesRead(in);
        if (reads & loop.data & ~dataSet)
            return std::nullopt;
        otherReads |= reads & ~loop.data;
        dataSet |= 1u << straightWritten(in);
        loop.products |= in.op == O::Mult || in.op == O::Multu;
    }
    for (uint32_t a = innerBranch + 8; a <= b + 4; a += 4) {
        const Instruction& in = code_.at(a);
        if (in.op == O::Sw)
            otherReads |= valuesRead(in) & ~loop.data;
        else if ((valuesRead(in) | (a == b ? (1u << in.rs()) | (1u << in.rt()) : 0)) & loop.data)
            return std::nullopt;
        if (a != b && ((loop.data >> copyWritten(in)) & 1u))
            return std::nullopt;
        if (straightAccess(in) && ((loop.data >> in.rs()) & 1u))
            return std::nullopt;
    }

    // One column in the guest's order, on values relative to the head's.
    std::array<Value, 32> value;
    for (unsigned r = 0; r < 32; ++r)
        value[r] = Value{r, 0, true};
    uint32_t fprTakenIn = 0;
    auto read = [&](unsigned r) {
        if (r != 0 && !((loop.written >> r) & 1u))
            loop.takenIn |= 1u << r;
        return value[r];
    };
    auto write = [&](unsigned r, Value v) {
        loop.written |= 1u << r;
        value[r] = v;
    };
    auto word = [&](const Instruction& in, bool inner) {
        const auto [fprRead, fprWritten] = fprUse(in);
        fprTakenIn |= fprRead & ~loop.fprsWritten;
        loop.fprsWritten |= fprWritten;
        loop.fprs |= fprRead | fprWritten;
        switch (in.op) {
        case O::Addiu: {
            Value v = read(in.rs());
            v.offset += in.simm();
            v.exact = false;
            if (!inner)
                write(in.rt(), v);
            break;
        }
        case O::Or: case O::Daddu: case O::Addu: {
            if (in.isNop() || (inner && in.op == O::Addu))
                break;
            Value v = read(in.rs() != 0 ? in.rs() : in.rt());
            v.exact = v.exact && in.op != O::Addu;
            write(in.rd(), v);
            break;
        }
        case O::Lwc1: case O::Swc1: case O::Lw: case O::Sw: {
            const Value base = read(in.rs());
            int32_t step = 0;
            for (uint32_t a = innerHead; inner && a < in.address; a += 4)
                if (code_.at(a).op == O::Addiu && code_.at(a).rt() == in.rs())
                    step = code_.at(a).simm();
            loop.accesses.push_back({&in, base, 0, inner});
            // The base stepped before the access within the pass counts in its start.
            loop.accesses.back().base.offset += step;
            break;
        }
        default: break;
        }
    };
    for (uint32_t a = head; a < innerHead; a += 4)
        word(code_.at(a), false);
    loop.writtenBeforeInner = loop.written;
    loop.atInnerHead = value;

    // The straight loop: its passes from its counter and bound at the entry.
    const std::map<unsigned, int32_t> steps = *loopSteps(code_, innerHead, innerBranch);
    const Instruction& back = code_.at(innerBranch);
    const unsigned counter = steps.count(back.rs()) ? back.rs() : back.rt();
    const unsigned bound = counter == back.rs() ? back.rt() : back.rs();
    const Value start = value[counter], end = value[bound];
    const int32_t step = steps.at(counter);
    loop.innerCounter = counter;
    loop.innerBound = bound;
    for (uint32_t a = innerHead; a < innerBranch; a += 4)
        loop.innerSteppedBefore |= code_.at(a).op == O::Addiu && code_.at(a).rt() == counter;
    // The same count in every column: from one base, known here; from
    // two that step alike, known where the columns start.
    if (start.base == end.base) {
        const uint32_t distance = uint32_t(step > 0 ? end.offset - start.offset : start.offset - end.offset);
        const uint32_t stride = uint32_t(step > 0 ? int64_t(step) : -int64_t(step));
        if (distance % stride != 0 || distance / stride < 1u + loop.innerSteppedBefore ||
            distance / stride > kMostColumnPasses)
            return std::nullopt;
        loop.passes = distance / stride + (loop.innerSteppedBefore ? 0 : 1);
    }
    for (const auto& [reg, by] : steps)
        loop.passStep[reg] = by;
    for (unsigned r : {counter, bound})
        if (value[r].exact && value[r].base != 0)
            loop.compared |= 1u << value[r].base;
    for (uint32_t a = innerHead; a <= innerBranch + 4; a += 4) {
        if (a == innerBranch) {
            read(back.rs());
            read(back.rt());
        } else {
            const Instruction& in = code_.at(a);
            if (in.op == O::Swc1 || in.op == O::Sw)
                return std::nullopt;
            word(in, true);
            loop.fprsInner |= fprUse(in).first | fprUse(in).second;
            loop.fprsInnerWritten |= fprUse(in).second;
            if (in.op == O::Lwc1 || in.op == O::Lw)
                loop.accesses.back().passStep = loop.passStep[in.rs()];
        }
    }
    for (const auto& [reg, by] : steps) {
        read(reg);
        write(reg, Value{value[reg].base, value[reg].offset + int64_t(by) * loop.passes, false, loop.passes == 0});
    }

    // After it, up to the loop's branch and its delay slot.
    for (uint32_t a = innerBranch + 8; a < b; a += 4)
        word(code_.at(a), false);
    const Value countAt = read(branch.rs()), boundAt = read(branch.rt());
    word(code_.at(b + 4), false);
    const bool rsSteps = (loop.written >> branch.rs()) & 1u, rtSteps = (loop.written >> branch.rt()) & 1u;
    if (rsSteps == rtSteps)
        return std::nullopt;
    loop.counter = rsSteps ? branch.rs() : branch.rt();
    loop.bound = rsSteps ? branch.rt() : branch.rs();
    loop.counterBeforeBranch = (rsSteps ? countAt : boundAt).offset;
    if ((rsSteps ? countAt : boundAt).base != loop.counter || (rsSteps ? countAt : boundAt).unknown ||
        loop.counter == 0)
        return std::nullopt;
    loop.compared |= (1u << loop.counter) | (loop.bound != 0 ? 1u << loop.bound : 0u);

    // Each column depends on the one before only through the steps of what it takes in.
    if ((loop.takenIn & loop.writtenBeforeInner) != 0 || (fprTakenIn & loop.fprsWritten) != 0)
        return std::nullopt;
    for (unsigned r = 1; r < 32; ++r) {
        if (!((loop.takenIn >> r) & 1u) || !((loop.written >> r) & 1u))
            continue;
        if (value[r].base != r || value[r].unknown)
            return std::nullopt;
        loop.columnStep[r] = value[r].offset;
    }
    loop.cycleEnd = value;
    for (unsigned r = 1; r < 32; ++r)
        if (((loop.written & ~loop.writtenBeforeInner & ~loop.takenIn) >> r) & 1u && value[r].unknown &&
            loop.passStep[r] == 0)
            return std::nullopt;
    if (loop.passes == 0 && (start.base == 0 ? 0 : loop.columnStep[start.base]) !=
                                (end.base == 0 ? 0 : loop.columnStep[end.base]))
        return std::nullopt;
    if (loop.columnStep[loop.counter] == 0 || (otherReads & loop.written) != 0)
        return std::nullopt;
    // Every access stays aligned from column to column and pass to pass.
    for (const ColumnLoop::Access& access : loop.accesses)
        if (access.base.unknown || loop.columnStep[access.base.base] % 4 != 0 || access.passStep % 4 != 0)
            return std::nullopt;
    loop.wordsSideBySide = loop.data == 0 && accessesSideBySide(loop);
    for (uint32_t a = head; a <= b + 4; a = a + 4 == innerHead ? innerBranch + 8 : a + 4)
        if (a != b && !fpuWordSideBySide(code_.at(a)) && copyWritten(code_.at(a)) == 0 && !code_.at(a).isNop())
            loop.wordsSideBySide = false;
    return loop;
}

// The locals a column loop's code names, and a value's words in a column.
struct ColumnLoopNames {
    const ColumnLoop& loop;

    static std::string head32(unsigned r) { return "head_" + wideLocal(r); }
    static std::string head64(unsigned r) { return "whole_" + wideLocal(r); }
    static std::string start(unsigned r) { return "start_" + wideLocal(r); }
    // The columns' copies of a register the straight loop computes, side by side.
    static std::string dataVector(unsigned r) { return "data_" + wideLocal(r); }
    static std::string data(unsigned r, int column) { return dataVector(r) + "[" + std::to_string(column) + "]"; }
    bool stepsPerColumn(unsigned r) const { return ((loop.written >> r) & 1u) != 0; }
    int64_t stepOf(unsigned base) const { return base == 0 ? 0 : loop.columnStep[base]; }
    // A value's low word and whole value in a column.
    HostCode low32(const ColumnLoop::Value& v, int column) const
    {
        const uint32_t k = uint32_t(v.offset + column * stepOf(v.base));
        return v.base == 0 ? HostCode(u32Literal(k)) : HostCode("uint32_t(" + head32(v.base) + " + " + u32Literal(k) + ")");
    }
    HostCode whole(const ColumnLoop::Value& v, int column) const
    {
        if (v.exact && v.base == 0)
            return "UINT64_C(0)";
        if (v.exact && (column == 0 || !((loop.written >> v.base) & 1u)))
            return head64(v.base);
        return "gen::sx32(" + low32(v, column) + ")";
    }
};

namespace {

// Whether the groups of columns may run at once: the passes and columns
// left, how many whole groups the countdown covers, and a test that every
// access of their span lies in RAM and no column's store meets a later
// column's load; it opens the block the groups run in.
HostCode columnGroupsFit(const ColumnLoopNames& names)
{
    using Value = ColumnLoop::Value;
    const ColumnLoop& loop = names.loop;
    constexpr int columns = kColumnsSideBySide;
    HostCode code;
    // The lowest and highest address of an access over columns and passes, from its base's start.
    struct Span {
        HostCode low, high;
    };
    // The last column is lastColumn (of the groups that run) less beforeLast.
    auto span = [&](const ColumnLoop::Access& access, int firstColumn, int beforeLast, bool allPasses) {
        const int64_t at = access.base.offset + access.in->simm(), perColumn = names.stepOf(access.base.base);
        auto plus = [](int64_t k) -> HostCode {
            const HostCode magnitude = std::to_string(k < 0 ? -k : k);
            if (k == 0)
                return {};
            return (k < 0 ? " - " : " + ") + (k > INT32_MAX || k < -INT32_MAX ? "INT64_C(" + magnitude + ")" : magnitude);
        };
        const HostCode first = plus(at + firstColumn * perColumn);
        const HostCode last = perColumn == 0 ? first
                                             : plus(at) + " + (lastColumn - " + std::to_string(beforeLast) + ") * " +
                                                   std::to_string(perColumn);
        const std::string from = access.base.base == 0 ? "INT64_C(0)" : names.start(access.base.base);
        const std::string passTerm =
            allPasses && access.passStep != 0 ? " + int64_t(passes - 1) * " + std::to_string(access.passStep) : "";
        return Span{"(" + from + (perColumn < 0 ? last : first) + (access.passStep < 0 ? passTerm : "") + ")",
                    "(" + from + (perColumn < 0 ? first : last) + (access.passStep > 0 ? passTerm : "") + ")"};
    };
    const uint32_t count32 = loop.counter, bound32 = loop.bound;
    const int64_t step = loop.columnStep[count32];
    const HostCode counterAt =
        "uint32_t(" + names.head32(count32) + " + " + u32Literal(uint32_t(loop.counterBeforeBranch)) + ")";
    const HostCode boundAt = bound32 == 0 ? HostCode("0u") : HostCode(names.head32(bound32));
    const HostCode left = step > 0 ? "uint32_t(" + boundAt + " - " + counterAt + ")" : "uint32_t(" + counterAt + " - " + boundAt + ")";
    const std::string stride = std::to_string(step > 0 ? step : -step);
    // The straight loop's passes in each column.
    const Value passFrom = loop.atInnerHead[loop.innerCounter], passTo = loop.atInnerHead[loop.innerBound];
    const int32_t passStep = loop.passStep[loop.innerCounter];
    code += "const uint32_t passDistance = uint32_t(" +
            (passStep > 0 ? names.low32(passTo, 0) + " - " + names.low32(passFrom, 0)
                          : names.low32(passFrom, 0) + " - " + names.low32(passTo, 0)) +
            ");\n";
    const std::string passStride = std::to_string(passStep > 0 ? int64_t(passStep) : -int64_t(passStep));
    code += "const uint32_t passes = passDistance / " + passStride + "u" + (loop.innerSteppedBefore ? "" : " + 1u") +
            ";\n";
    // Columns after this one, each pass charged as its back-edge would.
    code += "const uint32_t columnsLeft = " + left + ";\n";
    HostCode fits = "passDistance % " + passStride + "u == 0 && passes >= 2u && passes <= " +
                    std::to_string(kMostColumnPasses) + "u && budget >= (int64_t(passes) * " + std::to_string(columns) +
                    " - 1) * " + std::to_string(kBackEdgeUnits) + " &&\n    columnsLeft % " + stride +
                    "u == 0 && columnsLeft / " + stride + "u >= " + std::to_string(columns - 1) + "u";
    for (unsigned r = 1; r < 32; ++r)
        if ((loop.compared >> r) & 1u)
            fits += " &&\n    " + names.head64(r) + " == gen::sx32(" + names.head32(r) + ")";
    // As many whole groups of columns as there are and the countdown covers
    // (all their back-edges but the last pass's of the last column, which the
    // loop takes); then their accesses, as one span per access over them all.
    code += "uint32_t groups = " + fits + " ?\n    uint32_t(gen::smaller(int64_t(columnsLeft / " + stride + "u + 1u) / " +
            std::to_string(columns) + ", (budget / " + std::to_string(kBackEdgeUnits) + " + 1) / (int64_t(passes) * " +
            std::to_string(columns) + "))) : 0u;\n";
    HostCode test;
    std::vector<Span> stores, loads;
    for (const ColumnLoop::Access& access : loop.accesses) {
        const Span all = access.inner ? span(access, 0, 0, true) : span(access, 0, 1, false);
        test += HostCode(test.empty() ? "" : " &&\n    ") + all.low + " >= 0 &&\n    " + all.high +
                " <= INT64_C(0xfffffffc) &&\n    gen::directRam<4>(uint32_t(" + all.low +
                ")) &&\n    gen::directRam<4>(uint32_t(" + all.high + "))";
        if (!access.inner && (access.in->op == O::Swc1 || access.in->op == O::Sw))
            stores.push_back(all);
        if (access.inner)
            loads.push_back(span(access, 1, 0, true));
    }
    // A column's stores must miss the loads of the columns that now run
    // before them: in its group, those after it.
    for (const Span& store : stores)
        for (const Span& load : loads)
            test += " &&\n    (" + store.high + " + 4 <= " + load.low + " ||\n    " + load.high + " + 4 <= " + store.low +
                    ")";
    code += "auto spansFit = [&](uint32_t groups) {\nconst int64_t lastColumn = int64_t(groups) * " +
            std::to_string(columns) + " - 1;\nreturn " + (test.empty() ? HostCode("true") : test) + ";\n};\n";
    code += "if (groups > 1u && !spansFit(groups))\n    groups = 1u;\n";
    code += "if (groups > 0u && spansFit(groups)) {\n";
    return code;
}

}  // namespace

// A group's values at its first column's head: those that step per column
// move on with each group.
HostCode FunctionEmitter::columnHeads(const ColumnLoopNames& names) const
{
    const ColumnLoop& loop = names.loop;
    HostCode code;
    for (unsigned r = 1; r < 32; ++r)
        if ((loop.takenIn >> r) & 1u) {
            const std::string kept = names.stepsPerColumn(r) ? "" : "const ";
            code += kept + "uint32_t " + names.head32(r) + " = " + gprU32(r) + ";\n" + kept + "uint64_t " +
                    names.head64(r) + " = " + gprU64(r) + ";\n" + kept + "int64_t " + names.start(r) +
                    " = int64_t(int32_t(" + names.head32(r) + "));\n";
        }
    return code;
}

// The last column at its last pass, as the loop goes on there; what the
// columns changed goes back to the context too, which may be taken for
// clean at the straight loop's head.
HostCode FunctionEmitter::columnWriteBack(const ColumnLoopNames& names) const
{
    using Value = ColumnLoop::Value;
    const ColumnLoop& loop = names.loop;
    constexpr int columns = kColumnsSideBySide;
    HostCode code;
    for (unsigned r = 1; r < 32; ++r) {
        if ((loop.data >> r) & 1u) {
            const HostCode value = "gen::sx32(" + names.data(r, columns - 1) + ")";
            code += setU64(r, value) + "ctx->gpr[" + std::to_string(r) + "].u64[0] = " + value + ";\n";
            continue;
        }
        if (!((loop.written >> r) & 1u))
            continue;
        Value v = loop.atInnerHead[r];
        int column = columns - 1;
        HostCode value;
        if (loop.passStep[r] != 0) {
            value = "gen::sx32(uint32_t(" + names.low32(v, column) + " + (passes - 1u) * " +
                    u32Literal(uint32_t(loop.passStep[r])) + "))";
        } else if (!((loop.writtenBeforeInner >> r) & 1u) && !((loop.takenIn >> r) & 1u)) {
            // Written after the straight loop only: as the column before left it.
            v = loop.cycleEnd[r];
            column = columns - 2;
        }
        if (value.empty())
            value = names.whole(v, column);
        code += setU64(r, value) + "ctx->gpr[" + std::to_string(r) + "].u64[0] = " + value + ";\n";
    }
    for (unsigned f = 0; f < 32; ++f)
        if ((loop.fprsWritten >> f) & 1u)
            code += "f" + std::to_string(f) + " = f" + std::to_string(f) + "_col" + std::to_string(columns - 1) + ";\n";
    return code;
}

HostCode FunctionEmitter::columnsAtOnce(const ColumnLoop& loop)
{
    using Value = ColumnLoop::Value;
    RegisterForm& form = form_;
    const RegisterForm outer = beginAtOnce(loop.innerHead);
    const uint32_t node = flow_.nodeOf(loop.innerHead);
    constexpr int columns = kColumnsSideBySide;
    HostCode code = "{\n// A column loop: " + std::to_string(columns) +
                    " columns side by side, each its own sums in the guest's order.\n";
    const ColumnLoopNames names{loop};
    code += columnHeads(names);
    code += columnGroupsFit(names);
    nodes_[node].read |= form.read;

    // Each column's FPU registers; the first column's begin as they are.
    for (int column = 0; column < columns; ++column)
        for (unsigned f = 0; f < 32; ++f)
            if ((loop.fprs >> f) & 1u)
                code += "gen::FloatBits f" + std::to_string(f) + "_col" + std::to_string(column) + " = f" + std::to_string(f) + ";\n";
    // ... and their copies of what the straight loop computes, which begin
    // as the registers are; the columns' copies of one register side by side.
    for (unsigned r = 1; r < 32; ++r)
        if ((loop.data >> r) & 1u)
            code += "gen::U32x4 " + names.dataVector(r) + " = gen::splat(" + gprU32(r) + ");\n";
    // A value a computing word reads in a column: its copy, or a register the loop leaves alone.
    auto dataRead = [&](Translation& spell, unsigned r, int column) -> HostCode {
        return (loop.data >> r) & 1u ? HostCode(names.data(r, column)) : spell.gprU32(r);
    };
    // The last column's last pass before the loop goes on leaves HI/LO as its product did.
    bool setsProduct = false;
    auto computed = [&](Translation& spell, const Instruction& in, int column) -> HostCode {
        const HostCode rs = dataRead(spell, in.rs(), column), rt = dataRead(spell, in.rt(), column);
        switch (in.op) {
        case O::Addu: return names.data(in.rd(), column) + " = " + rs + " + " + rt + ";\n";
        case O::Subu: return names.data(in.rd(), column) + " = " + rs + " - " + rt + ";\n";
        default: break;
        }
        const HostCode product = in.op == O::Mult ? "uint64_t(int64_t(int32_t(" + rs + ")) * int64_t(int32_t(" + rt + ")))"
                                                  : "uint64_t(" + rs + ") * uint64_t(" + rt + ")";
        if (!(setsProduct && column == columns - 1))
            return in.rd() == 0 ? HostCode() : HostCode(names.data(in.rd(), column) + " = " + rs + " * " + rt + ";\n");
        HostCode out = "{\nconst uint64_t product = " + product + ";\n";
        out += spell.writeField(kLoField) + " = gen::sx32(uint32_t(product));\n";
        out += spell.writeField(kHiField) + " = gen::sx32(uint32_t(product >> 32));\n";
        if (in.rd() != 0)
            out += names.data(in.rd(), column) + " = uint32_t(product);\n";
        return out + "}\n";
    };
    // In 64 bits: the test above holds every access of the span in RAM.
    auto addressOf = [&](const ColumnLoop::Access& access, int column, const HostCode& pass) {
        const Value base = access.base;
        HostCode at = "rdram, " + (base.base == 0 ? std::string("INT64_C(0)") : names.start(base.base)) +
                      " + INT64_C(" +
                      std::to_string(base.offset + access.in->simm() + column * names.stepOf(base.base)) + ")";
        if (access.passStep != 0)
            at += " + int64_t(" + pass + ") * " + std::to_string(access.passStep);
        return at;
    };
    // The columns' copies of an FPU register side by side (from the group's
    // first column, or from the next group's).
    auto floatVector = [](unsigned f, int first = 0) {
        return "f" + std::to_string(f) + (first == 0 ? "_cols" : "_colsNext");
    };
    auto floatColumn = [](unsigned f, int column) { return "f" + std::to_string(f) + "_col" + std::to_string(column); };
    // A computing word, a word load or an FPU word for all columns at once.
    auto vectorWordCode = [&](const Instruction& in, const ColumnLoop::Access* access, const HostCode& pass,
                              int first = 0) -> HostCode {
        Translation spell = spelling();
        auto vector = [&](unsigned r) -> HostCode {
            return (loop.data >> r) & 1u ? HostCode(names.dataVector(r)) : "gen::splat(" + spell.gprU32(r) + ")";
        };
        if (in.op == O::Lwc1) {
            const int64_t apart = names.stepOf(access->base.base);
            if (apart == 4)
                return floatVector(in.ft(), first) + " = gen::directReadFloats4At(" + addressOf(*access, first, pass) +
                       ");\n";
            if (apart == 0)
                return floatVector(in.ft(), first) + " = gen::splatBits(gen::directReadAt<uint32_t>(" +
                       addressOf(*access, first, pass) + "));\n";
            HostCode lanes;
            for (int column = first; column < first + columns; ++column)
                lanes += HostCode(column != first ? ", " : "") + "gen::f32(gen::directReadAt<uint32_t>(" +
                         addressOf(*access, column, pass) + "))";
            return floatVector(in.ft(), first) + " = gen::F32x4{" + lanes + "};\n";
        }
        if (in.op == O::AddS || in.op == O::SubS || in.op == O::MulS) {
            const char* op = in.op == O::AddS ? " + " : in.op == O::SubS ? " - " : " * ";
            return floatVector(in.fd(), first) + " = " + floatVector(in.fs(), first) + op + floatVector(in.ft(), first) +
                   ";\n";
        }
        if (in.op == O::Swc1)
            return "gen::directWriteAt<gen::F32x4>(" + addressOf(*access, first, pass) + ", " +
                   floatVector(in.ft(), first) + ");\n";
        if (in.op == O::MovS)
            return floatVector(in.fd(), first) + " = " + floatVector(in.fs(), first) + ";\n";
        if (in.op == O::Mtc1)
            return floatVector(in.fs(), first) + " = gen::F32x4{};\n";
        if (in.op == O::Lw) {
            const int64_t apart = names.stepOf(access->base.base);
            if (apart == 4)
                return names.dataVector(in.rt()) + " = gen::directRead4At(" + addressOf(*access, 0, pass) + ");\n";
            if (apart == 0)
                return names.dataVector(in.rt()) + " = gen::splat(gen::directReadAt<uint32_t>(" +
                       addressOf(*access, 0, pass) + "));\n";
            HostCode lanes;
            for (int column = 0; column < columns; ++column)
                lanes += HostCode(column ? ", " : "") + "gen::directReadAt<uint32_t>(" + addressOf(*access, column, pass) + ")";
            return names.dataVector(in.rt()) + " = gen::U32x4{" + lanes + "};\n";
        }
        const char* op = in.op == O::Addu ? " + " : in.op == O::Subu ? " - " : " * ";
        return in.rd() == 0
                   ? HostCode()
                   : HostCode(names.dataVector(in.rd()) + " = " + vector(in.rs()) + op + vector(in.rt()) + ";\n");
    };
    auto columnWordCode = [&](const Instruction& in, int column, const ColumnLoop::Access* access, const HostCode& pass) {
        RegisterForm columnForm = form;
        columnForm.fprColumn = column;
        HostCode out;
        Translation spell(out, columnForm);
        if (access) {
            const HostCode at = addressOf(*access, column, pass);
            switch (in.op) {
            case O::Lwc1: out += spell.fpr(in.ft()) + " = gen::directReadAt<uint32_t>(" + at + ");\n"; break;
            case O::Swc1: out += "gen::directWriteAt<uint32_t>(" + at + ", uint32_t(" + spell.fpr(in.ft()) + "));\n"; break;
            case O::Lw: out += names.data(in.rt(), column) + " = gen::directReadAt<uint32_t>(" + at + ");\n"; break;
            default: out += "gen::directWriteAt<uint32_t>(" + at + ", " + dataRead(spell, in.rt(), column) + ");\n"; break;
            }
        } else if (computesData(in)) {
            out += computed(spell, in, column);
        } else if ((loop.data >> copyWritten(in)) & 1u) {
            // A copy's value set from a constant before the straight loop.
            out += names.data(copyWritten(in), column) + " = " +
                   u32Literal(in.op == O::Addiu ? uint32_t(int32_t(in.simm())) : 0u) + ";\n";
        } else if (fprUse(in).second != 0 || fprUse(in).first != 0) {
            translateInstruction(spell, in);
        }
        fieldsUsed_ |= columnForm.fieldsUsed;
        fieldNodes_[node].written |= columnForm.fieldsWritten;
        return out;
    };
    auto accessAt = [&](uint32_t address) -> const ColumnLoop::Access* {
        for (const ColumnLoop::Access& access : loop.accesses)
            if (access.in->address == address)
                return &access;
        return nullptr;
    };
    // The words before the straight loop of a column (the first column's
    // ran before the form).
    auto wordsBefore = [&](int column) {
        HostCode out;
        for (uint32_t a = loop.head; a < loop.innerHead; a += 4)
            out += columnWordCode(code_.at(a), column, nullptr, {});
        return out;
    };
    auto wordsAfter = [&](int column) {
        HostCode out;
        for (uint32_t a = loop.innerBranch + 8; a <= loop.branch + 4; a += 4)
            if (a != loop.branch)
                out += columnWordCode(code_.at(a), column, accessAt(a), {});
        return out;
    };
    // ... or those of all columns at once.
    auto wordsSideBySide = [&](uint32_t from, uint32_t to, int first, const HostCode& pass) {
        HostCode out;
        for (uint32_t a = from; a <= to; a += 4)
            if (a != loop.branch && a != loop.innerBranch &&
                (fprUse(code_.at(a)).first != 0 || fprUse(code_.at(a)).second != 0))
                out += vectorWordCode(code_.at(a), accessAt(a), pass, first);
        return out;
    };
    for (int column = 1; column < columns; ++column)
        code += wordsBefore(column);
    // A pass of every column computes their words side by side, apart from
    // the FPU's, which touch none of them.
    auto innerPass = [&](int lastColumn, const HostCode& pass) {
        HostCode out;
        const bool sideBySide = lastColumn == columns - 1 && !setsProduct;
        auto together = [&](const Instruction& in) {
            return sideBySide && (computesData(in) || fprUse(in).first != 0 || fprUse(in).second != 0);
        };
        for (uint32_t a = loop.innerHead; a <= loop.innerBranch + 4; a += 4)
            if (a != loop.innerBranch && together(code_.at(a)))
                out += vectorWordCode(code_.at(a), accessAt(a), pass);
        for (int column = 0; column <= lastColumn; ++column)
            for (uint32_t a = loop.innerHead; a <= loop.innerBranch + 4; a += 4)
                if (a != loop.innerBranch && !together(code_.at(a)))
                    out += columnWordCode(code_.at(a), column, accessAt(a), pass);
        return out;
    };
    // Into vector words for the passes all columns run, and back after them
    // (where the words around the straight loop run side by side too: for
    // the groups before the last, and back for the last).
    auto toVectors = [&](uint32_t fprs) {
        HostCode out;
        for (unsigned f = 0; f < 32; ++f) {
            if (!((fprs >> f) & 1u))
                continue;
            HostCode lanes;
            for (int column = 0; column < columns; ++column)
                lanes += HostCode(column ? ", " : "") + "gen::f32(" + floatColumn(f, column) + ")";
            out += "gen::F32x4 " + floatVector(f) + " = {" + lanes + "};\n";
        }
        return out;
    };
    auto fromVectors = [&](uint32_t fprs) {
        HostCode out;
        for (unsigned f = 0; f < 32; ++f)
            for (int column = 0; column < columns && ((fprs >> f) & 1u); ++column)
                out += floatColumn(f, column) + " = gen::bits(" + floatVector(f) + "[" + std::to_string(column) + "]);\n";
        return out;
    };
    const bool allSideBySide = loop.wordsSideBySide;
    if (allSideBySide) {
        code += toVectors(loop.fprs);
        for (unsigned f = 0; f < 32; ++f)
            if ((loop.fprs >> f) & 1u)
                code += "gen::F32x4 " + floatVector(f, columns) + " = " + floatVector(f) + ";\n";
    }
    auto stepHeads = [&](int byColumns) {
        HostCode out;
        for (unsigned r = 1; r < 32; ++r) {
            if (!((loop.takenIn >> r) & 1u) || !names.stepsPerColumn(r))
                continue;
            const int64_t by = int64_t(byColumns) * loop.columnStep[r];
            out += names.head32(r) + " = uint32_t(" + names.head32(r) + " + " + u32Literal(uint32_t(by)) + ");\n";
            out += names.start(r) + " += INT64_C(" + std::to_string(by) + ");\n";
            if (!loop.cycleEnd[r].exact)
                out += names.head64(r) + " = gen::sx32(" + names.head32(r) + ");\n";
        }
        return out;
    };
    code += "for (uint32_t group = 1;; ++group) {\n";
    if (!allSideBySide)
        code += toVectors(loop.fprsInner);
    if (allSideBySide) {
        // Two whole groups at once, each its own sums in flight.
        const uint32_t before = loop.innerHead - 4, after = loop.branch + 4;
        code += "if (group + 1 < groups) {\n" + wordsSideBySide(loop.head, before, columns, {});
        HostCode pass;
        for (uint32_t a = loop.innerHead; a <= loop.innerBranch + 4; a += 4)
            pass += wordsSideBySide(a, a, 0, "pass") + wordsSideBySide(a, a, columns, "pass");
        code += "for (uint32_t pass = 0; pass < passes; ++pass) {\n" + pass + "}\n";
        code += wordsSideBySide(loop.innerBranch + 8, after, 0, {}) + wordsSideBySide(loop.innerBranch + 8, after, columns, {});
        code += stepHeads(2 * columns) + wordsSideBySide(loop.head, before, 0, {}) + "++group;\ncontinue;\n}\n";
    }
    // A group before the last runs every pass of its columns side by side
    // and goes on to the next group's first column.
    code += "const uint32_t passesSideBySide = group < groups ? passes : passes - " +
            std::string(loop.products ? "2u" : "1u") + ";\n";
    code += "for (uint32_t pass = 0; pass < passesSideBySide; ++pass) {\n" + innerPass(columns - 1, "pass") + "}\n";
    if (!allSideBySide)
        code += fromVectors(loop.fprsInnerWritten);
    code += "if (group < groups) {\n";
    if (allSideBySide)
        code += wordsSideBySide(loop.innerBranch + 8, loop.branch + 4, 0, {});
    for (int column = 0; column < columns && !allSideBySide; ++column)
        code += wordsAfter(column);
    code += stepHeads(columns);
    if (allSideBySide)
        code += wordsSideBySide(loop.head, loop.innerHead - 4, 0, {});
    for (int column = 0; column < columns && !allSideBySide; ++column)
        code += wordsBefore(column);
    code += "continue;\n}\n";
    if (allSideBySide)
        code += fromVectors(loop.fprs);
    if (loop.products) {
        setsProduct = true;
        code += innerPass(columns - 1, "passes - 2u");
        setsProduct = false;
    }
    code += innerPass(columns - 2, "passes - 1u");
    for (int column = 0; column + 1 < columns; ++column)
        code += wordsAfter(column);
    code += "break;\n}\n";

    code += columnWriteBack(names);
    nodes_[node].read |= form.read;
    code += "budget -= (int64_t(passes) * " + std::to_string(columns) + " * groups - 1) * " +
            std::to_string(kBackEdgeUnits) + ";\n}\n}\n";
    form = outer;
    return code;
}

bool FunctionEmitter::needsLabel(uint32_t address) const
{
    if (function_.dense || isJumpedTo(address) || boundedExits_.count(address))
        return true;
    if (address < function_.start + 8)
        return false;
    const Instruction& pair = code_.at(address - 8);
    return isLoneSlot(address - 4) ||
           (pair.op == O::Jr && pair.rs() != 31 && !function_.jumpTables.count(pair.address));
}

bool FunctionEmitter::resumesHere(uint32_t address) const
{
    return body_ == Body::Sparse || body_ == Body::Narrow || (body_ == Body::Hot && !isDelaySlotWord(address));
}

std::string FunctionEmitter::toCopy() const
{
    countsDown_ = namesContext_ = true;
    return "return " +
           (body_ == Body::Narrow ? wideFunctionName(program_, function_.start)
                                  : anyWordFunctionName(program_, function_.start)) +
           "(rdram, ctx, runtime, budget, entryPc);\n";
}

bool FunctionEmitter::isDelaySlotWord(uint32_t address) const
{
    return address > function_.start && code_.at(address - 4).hasDelaySlot() &&
           !(address - 4 > function_.start && code_.at(address - 8).hasDelaySlot());
}

const Instruction& FunctionEmitter::delaySlotOf(const Instruction& branch) const
{
    const Instruction* slot = program_.instructionAt(branch.address + 4);
    if (!slot)
        throw EmitError(hex(branch.address) + ": '" + describe(branch) + "' has no delay slot in the code");
    if (slot->hasDelaySlot())
        throw EmitError(hex(slot->address) + ": '" + describe(*slot) + "' sits in the delay slot of '" +
                        describe(branch) + "'");
    return *slot;
}

void FunctionEmitter::emitEntryDispatch()
{
    resumeBlock_.clear();
    const std::string start = u32Literal(function_.start);
    if (body_ == Body::EveryWord) {
        // Called by the hot body's resume only. Every word is an entry;
        // a delay slot leads to its pair label.
        out_ += mark(Sync::ResumeLoads, 0, false) + "switch (entryPc) {\n";
        for (uint32_t a = function_.start + 4; a < function_.end; a += 4) {
            out_ += "case " + u32Literal(a) + ": ";
            out_ += isDelaySlotWord(a) ? "goto " + aloneLabel(a - 4) + ";\n" : jumpTo(a);
        }
        out_ += "default: ctx->pc = " + start + "; goto D_start;\n}\nD_start:;\n";
        return;
    }
    // A dense function's hot body resumes at its labels; entered at a
    // delay slot, the slot runs alone with its branch recorded, as only
    // the cold copy does.
    std::vector<uint32_t> labels;
    for (uint32_t address : function_.resumeLabels)
        if (resumesHere(address))
            labels.push_back(address);
    if (labels.empty()) {
        if (body_ == Body::Hot)
            out_ += "if (entryPc != " + start + ") [[unlikely]]\n    " + toCopy();
        if (body_ == Body::Narrow)
            out_ += mark(Sync::StartSignGuard, 0, false);
        return;
    }
    namesContext_ = true;
    out_ += "if (entryPc != " + start + ") [[unlikely]]\n    goto L_resume;\n" +
            (body_ == Body::Narrow ? HostCode(mark(Sync::StartSignGuard, 0, false)) : HostCode("L_start:;\n"));
    // Each label reloads what is live there.
    resumeBlock_ = "L_resume:;\nswitch (entryPc) {\n";
    for (uint32_t address : labels) {
        const uint32_t node = flow_.nodeOf(address);
        resumeBlock_ += "case " + u32Literal(address) + ":\n";
        if (body_ == Body::Hot || body_ == Body::Narrow)
            resumeBlock_ += mark(Sync::SignGuard, node, false);
        // The resume block follows the body: its jumps are no way into the end.
        resumeBlock_ += mark(Sync::LabelLoads, node, false) +
                        (boundedLoops_.count(address) ? enterLoopAt(address) : "goto " + label(address) + ";\n");
    }
    if (body_ == Body::Hot || body_ == Body::Narrow)
        resumeBlock_ += "default:\n    " + toCopy() + "}\n";
    else
        resumeBlock_ += "default:\n" + mark(Sync::LabelLoads, 0, false) + "goto L_start;\n}\n";
}

HostCode FunctionEmitter::delaySlot(const Instruction& branch, const Instruction& slot)
{
    HostCode code;
    if (slot.isNop())
        return code;
    const bool marks = marksDelaySlot(slot);
    namesContext_ |= marks;
    if (marks)
        code += "ctx->branchPc = " + u32Literal(branch.address) + ";\nctx->inDelaySlot = 1;\n";
    code += translateLocal(slot, false, branch.address);
    if (marks)
        code += "ctx->inDelaySlot = 0;\n";
    return code;
}

HostCode FunctionEmitter::chargeUnits(int units, uint32_t target, std::optional<uint32_t> resume) const
{
    return chargeUnits(units, u32Literal(target), resume);
}

HostCode FunctionEmitter::chargeUnits(int units, const std::string& target, std::optional<uint32_t> resume,
                    const std::string& afterRefill) const
{
    // Handing out the next budget touches no register: only a return
    // writes them back, those read where it goes on.
    countsDown_ = namesContext_ = true;
    FunctionEmitter* self = const_cast<FunctionEmitter*>(this);
    if (resume && resumesHere(function_.start + 4 * *resume))
        self->nodes_[afterNode_].resumes.push_back(*resume);
    else
        self->leavesFor(afterNode_, ~0u, kTrackedFields);
    return "if ((budget -= " + std::to_string(units) + ") < 0) [[unlikely]] {\n" +
           self->mark(Sync::BudgetSpill, afterNode_, true) +
           "if (runtime_entry::refillExecutionBudget(runtime)) {\n" + self->mark(Sync::ColdSpill, afterNode_, true) +
           "ctx->pc = " + target + ";\n" + kLeaveAfterRuntime + "}\n" +
           self->mark(Sync::BudgetReload, afterNode_, true) + afterRefill + "}\n";
}

HostCode FunctionEmitter::transfer(uint32_t from, uint32_t target) const
{
    if (copying_ && function_.contains(target)) {
        // In a bounded loop's copy: on inside it, or out with the passes charged.
        if (copying_->contains(target))
            return jumpTo(target);
        const int phase = copying_->phase.at(from + 4) + (writtenGpr(code_.at(from + 4)) == int(copying_->counter) ? 1 : 0);
        return boundedExitCharge(from + 4, phase) + jumpTo(target);
    }
    if (function_.contains(target)) {
        const uint32_t slot = flow_.nodeOf(from + 4), to = flow_.nodeOf(target);
        // A fill loop tries its stores at once again with each new countdown,
        // a bounded loop its copy.
        const std::string refilled = fillsAtOnce_.count(target) ? "goto " + fillLabel(target) + ";\n"
                                     : boundedLoops_.count(target) ? enterLoopAt(target) : "";
        if (countsDownOn(slot, target))
            return chargeUnits(kBackEdgeUnits, u32Literal(target), to, refilled) + jumpTo(target);
        // A jump into a loop: what the loop keeps may go back on the way in.
        if (loopHeads_[to] && flow_.successors[slot].size() == 1) {
            const_cast<FunctionEmitter*>(this)->fallsIntoLoops_.push_back({slot, to});
            FunctionEmitter* self = const_cast<FunctionEmitter*>(this);
            return self->mark(Sync::LoopEntrySpill, slot, true) + enterLoopAt(target);
        }
        return enterLoopAt(target);
    }
    // A hook may stand in the table for a hooked entry: the run loop
    // enters it from there.
    if (program_.hooked.count(target))
        return exitSpillHere() + storePc(target) + kLeave;
    if (const FunctionInfo* other = program_.functionContaining(target)) {
        // A jump into another function: a host tail call, which enters at pc.
        if (program_.stubByEntry.count(other->start) && other->start == target)
            return spillHere() + storePc(target) + hostFunctionName(program_, other->start) +
                   "(rdram, ctx, runtime);\n" + kLeaveAfterRuntime;
        if (other->start == target || other->dense || other->resumeLabels.count(target)) {
            countsDown_ = true;
            return exitSpillHere() + storePc(target) + "return " +
                   directEntryName(program_, other->start) +
                   "(rdram, ctx, runtime, budget, " + u32Literal(target) + ");\n";
        }
    }
    // Nothing here knows the target: the run loop continues there.
    return exitSpillHere() + storePc(target) + kLeave;
}

HostCode FunctionEmitter::condition(const Instruction& in) const
{
    // The whole 64-bit register, as the console compares, unless both
    // operands are known to be sign-extended 32-bit values, whose low
    // words give the same answer.
    const uint32_t sx = widths_.signExtendedBefore(in.address);
    const bool narrowRs = (sx >> in.rs()) & 1u, narrowBoth = narrowRs && ((sx >> in.rt()) & 1u);
    Translation spelled = spelling();
    if (std::optional<HostCode> test = branchTest(spelled, in, narrowRs, narrowBoth))
        return *test;
    switch (in.op) {
    case O::Bc1t: case O::Bc1tl: return fcr31() + " & 0x800000u) != 0";
    case O::Bc1f: case O::Bc1fl: return fcr31() + " & 0x800000u) == 0";
    default:
        throw EmitError(hex(in.address) + ": no translation for '" + describe(in) + "'");
    }
}

HostCode FunctionEmitter::branchTransfer(const Instruction& in) const
{
    const uint32_t target = in.branchTarget();
    if ((in.info().flags & kLink) && !function_.contains(target))
        return call(in, target) + jumpTo(in.address + 8);
    return transfer(in.address, target);
}

void FunctionEmitter::emitControl(const Instruction& in, const Instruction& slot)
{
    const uint32_t b = in.address;
    RegisterForm& form = form_;
    const uint32_t outerRead = form.read, outerWritten = form.written;
    form.read = form.written = 0;
    const uint32_t node = flow_.nodeOf(b);
    form.readAt = FormAt{node, false};
    form.writeAt = FormAt{node, true};
    afterNode_ = flow_.nodeOf(b + 4);
    // Only a slot that nothing enters on its own always ends in the call.
    if ((in.op == O::Jal || in.op == O::Jalr) && !function_.dense && !isLoneSlot(b + 4)) {
        nodes_[afterNode_].call = true;
        nodes_[afterNode_].keeps = registersKeptAcrossCall(program_, function_, b);
    }
    emitControlCode(in, slot);
    form.readAt = form.writeAt = FormAt{};
    nodes_[node].read |= form.read;
    nodes_[node].written |= form.written;
    form.read = outerRead;
    form.written = outerWritten;
}

void FunctionEmitter::emitControlCode(const Instruction& in, const Instruction& slot)
{
    const uint32_t b = in.address;
    if (function_.dense) {
        // Entered at the delay slot: run it alone and go on after the pair.
        namesContext_ = true;
        HostCode alone;
        if (!slot.isNop()) {
            const bool marks = marksDelaySlot(slot);
            alone += "ctx->branchPc = " + u32Literal(b) + ";\n";
            if (marks)
                alone += "ctx->inDelaySlot = 1;\n";
            alone += translateLocal(slot, false, b);
            if (marks)
                alone += "ctx->inDelaySlot = 0;\n";
        }
        out_ += "if (false) {\n" + aloneLabel(b) + ":;\n" + alone + jumpTo(b + 8) + "}\n";
    }
    const uint32_t flags = in.info().flags;
    const HostCode link = (flags & kLink) && in.op != O::Jalr ? setU64(31, u64Literal(uint64_t(int64_t(int32_t(b + 8))))) : HostCode();
    out_ += "{\n";
    if (flags & kBranch) {
        if (flags & kLikely) {
            out_ += link + "if (" + condition(in) + ") {\n" + delaySlot(in, slot) + branchTransfer(in) + "}\n";
        } else {
            out_ += "const bool taken = " + condition(in) + ";\n" + link + delaySlot(in, slot);
            out_ += "if (taken) {\n" + branchTransfer(in) + "}\n";
        }
    } else if (in.op == O::J) {
        out_ += delaySlot(in, slot) + transfer(b, in.jumpTarget());
    } else if (in.op == O::Jal) {
        const uint32_t target = in.jumpTarget();
        out_ += link + delaySlot(in, slot) + call(in, target);
    } else if (in.op == O::Jalr) {
        out_ += "const uint32_t target = " + gprU32(in.rs()) + ";\n";
        out_ += setU64(in.rd(), u64Literal(uint64_t(int64_t(int32_t(b + 8)))));
        const HostCode slotCode = delaySlot(in, slot);  // before the call, which looks at what it wrote
        out_ += slotCode + pointerCall(in);
    } else if (in.op == O::Jr && in.rs() == 31 && leaf()) {
        leavesFor(afterNode_, body_ == Body::WholeLeaf ? handedBack() : 1u << 2, 0);
        out_ += delaySlot(in, slot) + mark(Sync::LeafReturn, afterNode_, true);
    } else if (in.op == O::Jr && in.rs() == 31) {
        out_ += "const uint32_t target = " + gprU32(31) + ";\n" + delaySlot(in, slot) +
                "ctx->pc = target;\n" + returnSpillHere() + kLeave;
    } else {
        emitRegisterJump(in, slot);
    }
    out_ += "}\n";
}

void FunctionEmitter::emitRegisterJump(const Instruction& in, const Instruction& slot)
{
    const uint32_t b = in.address;
    out_ += "const uint32_t target = " + gprU32(in.rs()) + ";\n" + delaySlot(in, slot);
    const auto table = function_.jumpTables.find(b);
    if (table != function_.jumpTables.end()) {
        std::set<uint32_t> targets(table->second.targets.begin(), table->second.targets.end());
        out_ += "switch (target) {\n";
        for (uint32_t target : targets)
            out_ += "case " + u32Literal(target) + ": {\n" + transfer(b, target) + "}\n";
        out_ += "default: break;\n}\n";
    }
    // Any other target goes to the run loop by the dispatcher. Only a jump
    // with no resolved targets goes on after the pair when it says so.
    out_ += "ctx->pc = target;\n";
    const std::string dispatch =
        "runtime_entry::dispatchGuestBranch(runtime, rdram, ctx, target, " + u32Literal(b) + ", 0u, 2, \"JR\")";
    out_ += spillHere();
    if (table != function_.jumpTables.end())
        out_ += "(void)" + dispatch + ";\n" + kLeaveAfterRuntime;
    else
        out_ += "if (!" + dispatch + ")\n    " + kLeaveAfterRuntime + dispatchReloadHere() + jumpTo(b + 8);
}

}  // namespace recomp::emit
