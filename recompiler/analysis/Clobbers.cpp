#include "Clobbers.h"

#include "FunctionFlow.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace recomp {
namespace {

using O = Opcode;

constexpr uint32_t kSp = 1u << 29;
// What a call or a way out that the analysis cannot follow may change: $sp
// comes back as it was from anything that returns.
constexpr uint32_t kAllButSp = ~(kSp | 1u);

// What a register holds, as far as its function can tell.
struct Value {
    enum Kind : uint8_t { Unknown, Entry, Stack };
    Kind kind = Unknown;
    uint8_t reg = 0;     // Entry: the register whose start value it is
    int32_t offset = 0;  // Stack: $sp at the start plus this
    bool operator==(const Value&) const = default;
};

// A value stored in the function's frame, at an offset from $sp at the start.
struct Slot {
    int32_t offset = 0;
    int32_t size = 0;
    Value value;
    bool operator==(const Slot&) const = default;
};

struct State {
    bool reached = false;
    std::array<Value, 32> regs{};
    std::vector<Slot> slots;
};

Value entryValue(unsigned r) { return r == 29 ? Value{Value::Stack, 0, 0} : Value{Value::Entry, uint8_t(r), 0}; }

State startState()
{
    State state;
    state.reached = true;
    for (unsigned r = 1; r < 32; ++r)
        state.regs[r] = entryValue(r);
    return state;
}

void forget(State& state, uint32_t registers)
{
    for (unsigned r = 1; r < 32; ++r)
        if ((registers >> r) & 1u)
            state.regs[r] = Value{};
}

// The meet of two ways in: what both agree on.
bool meetInto(State& to, const State& from)
{
    if (!to.reached) {
        to = from;
        return true;
    }
    bool changed = false;
    for (unsigned r = 1; r < 32; ++r)
        if (to.regs[r].kind != Value::Unknown && to.regs[r] != from.regs[r]) {
            to.regs[r] = Value{};
            changed = true;
        }
    const size_t before = to.slots.size();
    std::erase_if(to.slots, [&](const Slot& slot) {
        return std::find(from.slots.begin(), from.slots.end(), slot) == from.slots.end();
    });
    return changed || to.slots.size() != before;
}

bool isStore(Opcode op)
{
    switch (op) {
    case O::Sb: case O::Sh: case O::Sw: case O::Sd: case O::Sq: case O::Swl: case O::Swr: case O::Sdl: case O::Sdr:
    case O::Swc1: case O::Sqc2:
        return true;
    default:
        return false;
    }
}

// The bytes a store may write around its address, as [low, high).
std::pair<int32_t, int32_t> storeReach(Opcode op, int32_t at)
{
    switch (op) {
    case O::Sb: return {at, at + 1};
    case O::Sh: return {at, at + 2};
    case O::Sw: case O::Swc1: return {at, at + 4};
    case O::Sd: return {at, at + 8};
    case O::Swl: case O::Swr: return {at - 3, at + 4};
    case O::Sdl: case O::Sdr: return {at - 7, at + 8};
    default: return {at - 15, at + 16};  // SQ and SQC2 ignore the low four bits
    }
}

// Stores through anything but $sp are taken to leave the saved registers
// alone: compiled code never writes its callers' save slots but through $sp.
void step(State& state, const Instruction& in)
{
    auto set = [&](int r, Value value) {
        if (r > 0)
            state.regs[size_t(r)] = value;
    };
    const OpcodeInfo& info = in.info();
    switch (in.op) {
    case O::Addiu: case O::Daddiu: {
        const Value base = state.regs[in.rs()];
        set(in.rt(), base.kind == Value::Stack ? Value{Value::Stack, 0, base.offset + in.simm()} : Value{});
        return;
    }
    case O::Or: case O::Daddu: case O::Addu:
        if (in.rs() == 0 || in.rt() == 0) {
            const Value value = state.regs[in.rs() == 0 ? in.rt() : in.rs()];
            // ADDU sign-extends: only addresses pass through it unchanged.
            set(in.rd(), in.op != O::Addu || value.kind == Value::Stack ? value : Value{});
            return;
        }
        break;
    default:
        break;
    }
    if (info.cls == InstructionClass::Memory) {
        const Value base = state.regs[in.rs()];
        const int32_t at = base.offset + in.simm();
        if (isStore(in.op)) {
            if (base.kind != Value::Stack)
                return;
            const std::pair<int32_t, int32_t> reach = storeReach(in.op, at);
            const int32_t low = reach.first, high = reach.second;
            std::erase_if(state.slots,
                          [&](const Slot& slot) { return slot.offset < high && low < slot.offset + slot.size; });
            const Value value = state.regs[in.rt()];
            const int32_t size = in.op == O::Sd ? 8 : 16;
            if ((in.op == O::Sd || in.op == O::Sq) && at % size == 0 && value.kind != Value::Unknown)
                state.slots.push_back({at, size, value});
            return;
        }
        Value loaded;
        if ((in.op == O::Ld || in.op == O::Lq) && base.kind == Value::Stack && at % (in.op == O::Ld ? 8 : 16) == 0)
            for (const Slot& slot : state.slots)
                if (slot.offset == at)
                    loaded = slot.value;
        set(writtenGpr(in), loaded);
        return;
    }
    if (info.cls == InstructionClass::Unknown ||
        (info.cls == InstructionClass::System && (info.flags & kEntersRuntime) && in.op != O::Mfc0)) {
        forget(state, kAllButSp);  // system calls, traps, ERET: the kernel may change anything
        return;
    }
    set(writtenGpr(in), Value{});
}

uint32_t handedBack(const State& state)
{
    uint32_t changed = 0;
    for (unsigned r = 1; r < 32; ++r)
        if (state.regs[r] != entryValue(r))
            changed |= 1u << r;
    return changed;
}

// The function a call or a jump enters directly, as generated code.
const FunctionInfo* generatedEntry(const ProgramAnalysis& program, uint32_t target)
{
    const FunctionInfo* callee = program.functionAt(target);
    if (!callee || callee->start != target || program.stubByEntry.count(target) || program.hooked.count(target))
        return nullptr;
    return callee;
}

uint32_t calleeClobbers(const ProgramAnalysis& program, const Instruction& branch)
{
    if (branch.op == O::Jalr)
        return kAllButSp;
    const FunctionInfo* callee = generatedEntry(program, branch.staticTarget());
    return callee ? callee->clobbers : kAllButSp;
}

// A jump out of the function: a tail call hands back what the callee leaves.
uint32_t leavesBy(const ProgramAnalysis& program, uint32_t target, State state)
{
    const FunctionInfo* callee = generatedEntry(program, target);
    if (!callee)
        return kAllButSp;
    forget(state, callee->clobbers);
    return handedBack(state);
}

uint32_t functionClobbers(const ProgramAnalysis& program, const FunctionInfo& function)
{
    const FunctionFlow flow = buildFunctionFlow(program, function);
    const CodeSpace& code = *program.codeSpaceOf(function.start);
    const uint32_t n = flow.words;
    if (n == 0)
        return 0;
    std::vector<State> in(n);
    in[0] = startState();
    std::vector<uint32_t> work{0};
    std::vector<bool> queued(n, false);
    queued[0] = true;
    uint32_t clobbers = 0;
    while (!work.empty()) {
        const uint32_t i = work.back();
        work.pop_back();
        queued[i] = false;
        const uint32_t a = function.start + 4 * i;
        const Instruction& word = code.at(a);
        State state = in[i];
        step(state, word);
        const bool slot = a > function.start && code.at(a - 4).hasDelaySlot() && !word.hasDelaySlot();
        // The last branch's slot lies in the next function: the word stands for the pair.
        const bool pair = !slot && word.hasDelaySlot() && a + 4 >= function.end;
        if (pair) {
            if (const Instruction* next = program.instructionAt(a + 4))
                step(state, *next);
            else
                clobbers |= kAllButSp;
        }
        const Instruction& branch = slot ? code.at(a - 4) : word;
        for (const FlowEdge& edge : flow.successors[i]) {
            State out = state;
            if (edge.afterCall)
                forget(out, calleeClobbers(program, branch));
            if (meetInto(in[edge.to], out) && !queued[edge.to]) {
                queued[edge.to] = true;
                work.push_back(edge.to);
            }
        }

        // The ways out of the function from here.
        if (slot || pair) {
            const uint32_t b = branch.address, flags = branch.info().flags;
            const bool alwaysTaken = branch.op == O::Beq && branch.rs() == 0 && branch.rt() == 0;
            if (flags & kLink) {
                if (b + 8 >= function.end)
                    clobbers |= kAllButSp;  // comes back into the next function
            } else if (branch.op == O::Jr) {
                if (branch.rs() == 31)
                    clobbers |= handedBack(state);
                else if (!function.jumpTables.count(b))
                    clobbers |= kAllButSp;
            } else if (branch.op == O::J) {
                if (!function.contains(branch.jumpTarget()))
                    clobbers |= leavesBy(program, branch.jumpTarget(), state);
            } else if (flags & kBranch) {
                if (!function.contains(branch.branchTarget()))
                    clobbers |= leavesBy(program, branch.branchTarget(), state);
                if (!alwaysTaken && !(flags & kLikely) && b + 8 >= function.end)
                    clobbers |= kAllButSp;
            }
        } else if (word.op == O::Eret) {
            clobbers |= kAllButSp;
        } else if (!word.hasDelaySlot() && a + 4 >= function.end) {
            clobbers |= kAllButSp;  // runs on into the next function
        } else if ((word.info().flags & kLikely) && a + 8 >= function.end) {
            clobbers |= kAllButSp;  // not taken, it skips its slot into the next function
        }
    }
    return clobbers & ~1u;
}

bool isPlainLoad(Opcode op)
{
    switch (op) {
    case O::Lb: case O::Lbu: case O::Lh: case O::Lhu: case O::Lw: case O::Lwu: case O::Ld:
        return true;
    default:
        return false;
    }
}

// Accesses the emitter makes straight to RAM, without a way into the runtime.
bool plainStackAccess(const Instruction& in)
{
    uint32_t bytes = 0;
    switch (in.op) {
    case O::Lb: case O::Lbu: case O::Sb: bytes = 1; break;
    case O::Lh: case O::Lhu: case O::Sh: bytes = 2; break;
    case O::Lw: case O::Lwu: case O::Sw: bytes = 4; break;
    case O::Ld: case O::Sd: bytes = 8; break;
    case O::Lq: case O::Sq: return in.rs() == 29 || in.rs() == 28;
    default: return false;
    }
    return (in.rs() == 29 || in.rs() == 28) && (uint32_t(in.simm()) & (bytes - 1)) == 0;
}

// A leaf that can never enter the runtime: integer arithmetic, accesses
// through $sp or $gp, branches inside itself and returns by $ra; no loop
// (its countdown may refill), no call (its countdown, too). What it may read
// from the context: every register it names as a source, and $ra.
std::optional<uint32_t> pureReads(const ProgramAnalysis& program, const FunctionInfo& function, bool anyLoad = false)
{
    if (function.dense || !function.countdowns.empty() || function.end <= function.start)
        return std::nullopt;
    uint32_t reads = 1u << 31;
    for (uint32_t a = function.start; a < function.end; a += 4) {
        const Instruction* in = program.instructionAt(a);
        if (!in)
            return std::nullopt;
        const OpcodeInfo& info = in->info();
        reads |= (1u << in->rs()) | (1u << in->rt());
        if (in->op == O::Movn || in->op == O::Movz)
            reads |= 1u << in->rd();
        if (info.cls == InstructionClass::Integer && !(info.flags & kEntersRuntime))
            continue;
        if (info.cls == InstructionClass::Memory && (anyLoad ? isPlainLoad(in->op) : plainStackAccess(*in)))
            continue;
        if (in->op == O::Jr && in->rs() == 31)
            continue;
        const bool inside = function.contains(in->staticTarget());
        if ((in->op == O::J && inside) || ((info.flags & kBranch) && !(info.flags & kLink) && inside))
            continue;
        return std::nullopt;
    }
    // Nothing may run on into the next function: the last pair returns or
    // jumps back, and a branch's way on past the end counts as running on.
    const FunctionFlow flow = buildFunctionFlow(program, function);
    const CodeSpace& code = *program.codeSpaceOf(function.start);
    for (uint32_t i = 0; i < flow.words; ++i) {
        const uint32_t a = function.start + 4 * i;
        const Instruction& word = code.at(a);
        const bool slot = a > function.start && code.at(a - 4).hasDelaySlot() && !word.hasDelaySlot();
        if (word.hasDelaySlot() && a + 4 >= function.end)
            return std::nullopt;  // its slot lies in the next function
        bool leaves = false;
        uint32_t next = a + 4;
        if (slot) {
            const Instruction& branch = code.at(a - 4);
            leaves = branch.op == O::Jr || branch.op == O::J ||
                     (branch.op == O::Beq && branch.rs() == 0 && branch.rt() == 0);
        } else if (word.hasDelaySlot()) {
            leaves = !(word.info().flags & kLikely);  // a likely branch not taken skips its slot
            next = a + 8;
        }
        if (!leaves && next >= function.end)
            return std::nullopt;
    }
    return reads & ~1u;
}

// HI/LO of both pipelines as bits above the general registers, for the
// liveness of an argument leaf.
constexpr uint64_t kHiLo = uint64_t(3) << 32, kHiLo1 = uint64_t(3) << 34;

// HI/LO an instruction reads and writes: multiplies and divides write both
// of their pipeline, the accumulating ones read them first.
uint64_t hiLoRead(const Instruction& in)
{
    switch (in.op) {
    case O::Mfhi: return uint64_t(1) << 32;
    case O::Mflo: return uint64_t(1) << 33;
    case O::Mfhi1: return uint64_t(1) << 34;
    case O::Mflo1: return uint64_t(1) << 35;
    case O::Madd: case O::Maddu: return kHiLo;
    case O::Madd1: case O::Maddu1: return kHiLo1;
    default: return 0;
    }
}

uint64_t hiLoWritten(const Instruction& in)
{
    switch (in.op) {
    case O::Mthi: return uint64_t(1) << 32;
    case O::Mtlo: return uint64_t(1) << 33;
    case O::Mthi1: return uint64_t(1) << 34;
    case O::Mtlo1: return uint64_t(1) << 35;
    case O::Mult: case O::Multu: case O::Madd: case O::Maddu: case O::Div: case O::Divu: return kHiLo;
    case O::Mult1: case O::Multu1: case O::Madd1: case O::Maddu1: case O::Div1: case O::Divu1: return kHiLo1;
    default: return 0;
    }
}

// The general registers an instruction of an argument leaf reads.
std::optional<uint32_t> leafSources(const Instruction& in)
{
    const uint32_t rs = 1u << in.rs(), rt = 1u << in.rt();
    if (hiLoRead(in) | hiLoWritten(in))
        return in.op == O::Mfhi || in.op == O::Mflo || in.op == O::Mfhi1 || in.op == O::Mflo1 ? 0u
               : in.op == O::Mthi || in.op == O::Mtlo || in.op == O::Mthi1 || in.op == O::Mtlo1 ? rs
                                                                                                 : rs | rt;
    return readGprs(in);
}

// Whether a function is an argument leaf (see FunctionInfo::argumentLeaf):
// loop-free integer code and loads, returns by $ra only, reading nothing
// but $a0 and $a1 before writing it and $v0 where it returns. HI/LO it may
// write, as the caller's are dead after a call; read them it may only after.
// written, if given, gets the general registers that every way through the
// leaf writes before it returns.
bool argumentLeafShape(const ProgramAnalysis& program, const FunctionInfo& function, uint32_t* written = nullptr)
{
    if (function.dense || !function.countdowns.empty() || !pureReads(program, function, true))
        return false;
    if (function.clobbers & (kCalleeSaved | (1u << 31)))
        return false;
    const FunctionFlow flow = buildFunctionFlow(program, function);
    const CodeSpace& code = *program.codeSpaceOf(function.start);
    const uint32_t n = flow.words;
    std::vector<uint64_t> sources(n, 0), defines(n, 0), live(n, 0);
    std::vector<bool> returns(n, false);
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t a = function.start + 4 * i;
        const Instruction& in = code.at(a);
        const std::optional<uint32_t> read = leafSources(in);
        if (!read)
            return false;
        sources[i] = *read | hiLoRead(in);
        const int dest = writtenGpr(in);
        defines[i] = (dest > 0 ? uint64_t(1) << dest : 0) | hiLoWritten(in);
        returns[i] = a > function.start && code.at(a - 4).op == O::Jr;
    }
    // Live before each word, backward over the loop-free flow; a return
    // hands back $v0.
    for (bool changed = true; changed;) {
        changed = false;
        for (uint32_t i = n; i-- > 0;) {
            uint64_t out = returns[i] ? 1u << 2 : 0u;
            for (const FlowEdge& edge : flow.successors[i])
                out |= live[edge.to];
            const uint64_t in = sources[i] | (out & ~defines[i]);
            if (in != live[i]) {
                live[i] = in;
                changed = true;
            }
        }
    }
    if (n == 0 || (live[0] & ~uint64_t((3u << 4) | (1u << 31) | 1u)) != 0)
        return false;
    if (written) {
        // Forward over the loop-free flow: what every way to a word has written.
        std::vector<uint32_t> before(n, ~0u);
        before[0] = 0;
        for (bool changed = true; changed;) {
            changed = false;
            for (uint32_t i = 0; i < n; ++i)
                for (const FlowEdge& edge : flow.successors[i]) {
                    const uint32_t met = before[edge.to] & (before[i] | uint32_t(defines[i]));
                    if (edge.to != 0 && met != before[edge.to]) {
                        before[edge.to] = met;
                        changed = true;
                    }
                }
        }
        *written = ~0u;
        for (uint32_t i = 0; i < n; ++i)
            if (returns[i])
                *written &= before[i] | uint32_t(defines[i]);
    }
    return true;
}

}  // namespace

void findClobbers(ProgramAnalysis& program)
{
    for (FunctionInfo& function : program.functions) {
        const bool replaced = program.stubByEntry.count(function.start) || program.hooked.count(function.start);
        const std::optional<uint32_t> reads = replaced ? std::nullopt : pureReads(program, function);
        function.pure = reads.has_value();
        function.reads = reads.value_or(~0u);
    }
    std::vector<FunctionInfo>& functions = program.functions;
    // Who calls or jumps to each function's first word: they depend on it.
    std::map<uint32_t, std::vector<size_t>> dependents;
    for (size_t k = 0; k < functions.size(); ++k) {
        FunctionInfo& function = functions[k];
        const bool replaced = program.stubByEntry.count(function.start) || program.hooked.count(function.start);
        function.clobbers = replaced ? kAllButSp : 0;
        if (replaced)
            continue;
        for (uint32_t a = function.start; a < function.end; a += 4) {
            const Instruction* in = program.instructionAt(a);
            if (in && (in->info().flags & (kBranch | kJump)) && !function.contains(in->staticTarget()))
                dependents[in->staticTarget()].push_back(k);
        }
    }
    // Each estimate only grows: the least fixed point, by a work list.
    std::vector<size_t> work;
    std::vector<bool> queued(functions.size(), true);
    for (size_t k = functions.size(); k-- > 0;)
        work.push_back(k);
    while (!work.empty()) {
        const size_t k = work.back();
        work.pop_back();
        queued[k] = false;
        FunctionInfo& function = functions[k];
        if (program.stubByEntry.count(function.start) || program.hooked.count(function.start))
            continue;
        const uint32_t clobbers = function.clobbers | functionClobbers(program, function);
        if (clobbers == function.clobbers)
            continue;
        function.clobbers = clobbers;
        if (const auto it = dependents.find(function.start); it != dependents.end())
            for (size_t caller : it->second)
                if (!queued[caller]) {
                    queued[caller] = true;
                    work.push_back(caller);
                }
    }
    for (FunctionInfo& function : functions) {
        uint32_t written = 0;
        function.argumentLeaf = !program.stubByEntry.count(function.start) && !program.hooked.count(function.start) &&
                                argumentLeafShape(program, function, &written);
        function.inlineLeaf = function.argumentLeaf && function.pure &&
                              function.end - function.start <= 4 * kInlineLeafWords &&
                              (function.clobbers & ~(written | (3u << 4)) & ~1u) == 0;
    }
}

namespace {

// The call at branchAddress, where it is the only way through its slot: a
// delay slot entered on its own goes on after the pair without the call.
const Instruction* soleCall(const ProgramAnalysis& program, const FunctionInfo& caller, uint32_t branchAddress)
{
    const Instruction* branch = program.instructionAt(branchAddress);
    if (!branch || caller.dense || caller.resumeLabels.count(branchAddress + 4) ||
        caller.jumpTargets.count(branchAddress + 4))
        return nullptr;
    return branch;
}

}  // namespace

uint32_t registersKeptAcrossCall(const ProgramAnalysis& program, const FunctionInfo& caller, uint32_t branchAddress)
{
    const Instruction* branch = soleCall(program, caller, branchAddress);
    if (!branch)
        return 0;
    if (branch->op == O::Jalr)
        return kCalleeSaved;
    if (branch->op != O::Jal)
        return 0;
    const FunctionInfo* callee = generatedEntry(program, branch->jumpTarget());
    return callee ? ~callee->clobbers & ~1u : 0;
}

bool keepsCalleeSaved(const FunctionInfo& function) { return (function.clobbers & kCalleeSaved) == 0; }

const FunctionInfo* pureCallee(const ProgramAnalysis& program, const FunctionInfo& caller, uint32_t branchAddress)
{
    const Instruction* branch = soleCall(program, caller, branchAddress);
    if (!branch || branch->op != O::Jal)
        return nullptr;
    const FunctionInfo* callee = generatedEntry(program, branch->jumpTarget());
    return callee && callee->pure ? callee : nullptr;
}

}  // namespace recomp
