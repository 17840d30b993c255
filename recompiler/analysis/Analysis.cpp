#include "Analysis.h"

#include "Clobbers.h"
#include "Decoder.h"
#include "Disassembler.h"
#include "FunctionFlow.h"

#include <algorithm>
#include <cstdio>

namespace recomp {

namespace {

using O = Opcode;

// Code lives in the 32 MiB of user RAM; anything larger is not a guest program.
constexpr uint32_t kLargestCodeSegment = 0x2000000;

bool isLoad(Opcode op)
{
    switch (op) {
    case O::Lb: case O::Lbu: case O::Lh: case O::Lhu: case O::Lw: case O::Lwu: case O::Ld: case O::Lq:
    case O::Lwl: case O::Lwr: case O::Ldl: case O::Ldr:
        return true;
    default:
        return false;
    }
}

// An unconditional branch written as a conditional one ("b", "bal").
bool isAlwaysTaken(const Instruction& in)
{
    return (in.op == O::Beq && in.rs() == 0 && in.rt() == 0) || (in.op == O::Bgez && in.rs() == 0);
}

// Ends the straight-line flow: nothing after its delay slot runs by falling through.
bool endsFlow(const Instruction& in)
{
    return in.op == O::J || in.op == O::Jr || isAlwaysTaken(in);
}

// Abstract register values of the jump-table pattern.
struct PatternValue {
    enum Kind { Unknown, Constant, Index, ShiftedIndex, TableEntry } kind = Unknown;
    uint64_t value = 0;   // Constant; the offset of Index; the table base of TableEntry
    uint64_t scale = 0;   // Index: value = index * scale + offset; TableEntry: entry size
};

}  // namespace

std::optional<uint32_t> readGprs(const Instruction& in)
{
    const uint32_t rs = 1u << in.rs(), rt = 1u << in.rt();
    switch (in.info().format) {
    case OperandFormat::RdRsRt:
        return rs | rt | ((in.op == O::Movn || in.op == O::Movz) ? 1u << in.rd() : 0u);
    case OperandFormat::RdRtRs: return rs | rt;
    case OperandFormat::RdRtSa: return rt;
    case OperandFormat::RtRsSImm:
    case OperandFormat::RtRsUImm:
    case OperandFormat::BranchRs:
    case OperandFormat::JumpRegister:
        return rs;
    case OperandFormat::RtUImm:
    case OperandFormat::Jump:
        return 0u;
    case OperandFormat::BranchRsRt: return rs | rt;
    case OperandFormat::Mem: return rs;
    default: return std::nullopt;
    }
}

bool registerArithmetic(Opcode op)
{
    switch (op) {
    case O::Addu: case O::Subu: case O::Addiu: case O::Daddu: case O::Dsubu: case O::Daddiu:
    case O::And: case O::Andi: case O::Or: case O::Ori: case O::Xor: case O::Xori: case O::Nor: case O::Lui:
    case O::Sll: case O::Srl: case O::Sra: case O::Sllv: case O::Srlv: case O::Srav:
    case O::Dsll: case O::Dsrl: case O::Dsra: case O::Dsll32: case O::Dsrl32: case O::Dsra32:
    case O::Dsllv: case O::Dsrlv: case O::Dsrav:
    case O::Slt: case O::Sltu: case O::Slti: case O::Sltiu:
        return true;
    default:
        return false;
    }
}

int writtenGpr(const Instruction& in)
{
    const OpcodeInfo& info = in.info();
    if (info.flags & kLink)
        return in.op == O::Jalr ? in.rd() : 31;
    switch (info.format) {
    case OperandFormat::RdRsRt:
    case OperandFormat::RdRtRs:
    case OperandFormat::RdRtSa:
    case OperandFormat::Rd:
    case OperandFormat::MulRdRsRt:
    case OperandFormat::RdRs:
    case OperandFormat::RdRt:
    case OperandFormat::Pmfhl:
        return in.rd();
    case OperandFormat::FpuGpr:
        return in.op == O::Mfc1 ? in.rt() : -1;
    case OperandFormat::FpuControl:
        return in.op == O::Cfc1 ? in.rt() : -1;
    case OperandFormat::VuGprMove:
        return in.op == O::Qmfc2 ? in.rt() : -1;
    case OperandFormat::VuControl:
        return in.op == O::Cfc2 ? in.rt() : -1;
    case OperandFormat::RtRsSImm:
    case OperandFormat::RtRsUImm:
    case OperandFormat::RtUImm:
        return in.rt();
    case OperandFormat::Mem:
        return isLoad(in.op) ? in.rt() : -1;
    case OperandFormat::Cop0Move:
        return in.op == O::Mfc0 ? in.rt() : -1;
    default:
        return -1;
    }
}

const CodeSpace* ProgramAnalysis::codeSpaceOf(uint32_t address) const
{
    for (const CodeSpace& space : code)
        if (space.contains(address))
            return &space;
    return nullptr;
}

const Instruction* ProgramAnalysis::instructionAt(uint32_t address) const
{
    const CodeSpace* space = codeSpaceOf(address);
    return space ? &space->at(address) : nullptr;
}

const FunctionInfo* ProgramAnalysis::functionContaining(uint32_t address) const
{
    auto it = std::upper_bound(functions.begin(), functions.end(), address,
                               [](uint32_t a, const FunctionInfo& f) { return a < f.start; });
    if (it == functions.begin())
        return nullptr;
    --it;
    return it->contains(address) ? &*it : nullptr;
}

const FunctionInfo* ProgramAnalysis::functionAt(uint32_t entry) const
{
    const FunctionInfo* function = functionContaining(entry);
    return function && function->start == entry ? function : nullptr;
}

std::optional<JumpTable> resolveJumpTable(const CodeSpace& code, const ElfImage& elf, uint32_t functionStart,
                                          uint32_t functionEnd, uint32_t jrAddress)
{
    constexpr uint32_t kSearchWindow = 32;
    const uint32_t jumpRegister = code.at(jrAddress).rs();

    // The bounds check: sltiu rc, ri, N followed by beq rc, zero (or beql).
    uint32_t boundBranch = 0, compare = 0;
    for (uint32_t a = jrAddress; a > functionStart && jrAddress - a < kSearchWindow * 4;) {
        a -= 4;
        const Instruction& in = code.at(a);
        if ((in.op == O::Beq || in.op == O::Beql) && (in.rt() == 0 || in.rs() == 0)) {
            const uint8_t condition = in.rt() == 0 ? in.rs() : in.rt();
            for (uint32_t s = a; s > functionStart && a - s < 8 * 4;) {
                s -= 4;
                const Instruction& set = code.at(s);
                if (writtenGpr(set) != condition)
                    continue;
                if (set.op == O::Sltiu) {
                    boundBranch = a;
                    compare = s;
                }
                break;
            }
            if (boundBranch)
                break;
        }
        if (in.hasDelaySlot() && a + 4 != jrAddress)
            return std::nullopt;  // other control flow between the check and the JR
    }
    if (!boundBranch)
        return std::nullopt;
    const Instruction& bound = code.at(compare);
    const uint32_t count = uint32_t(bound.simm()) & 0xFFFFFFFFu;  // sltiu compares with the sign-extended immediate
    if (count == 0 || count > 4096)
        return std::nullopt;

    // Nothing else may jump into the pattern with other register values.
    for (uint32_t a = functionStart; a < functionEnd; a += 4) {
        const Instruction& in = code.at(a);
        if ((in.info().flags & (kBranch | kJump)) && in.op != O::Jal) {
            const uint32_t target = in.staticTarget();
            if (target > compare && target <= jrAddress)
                return std::nullopt;
        }
    }

    // A likely bound check runs its delay slot only on the default path.
    const bool slotOnTablePath = !(code.at(boundBranch).info().flags & kLikely);
    PatternValue regs[32];
    regs[bound.rs()] = {PatternValue::Index, 0, 1};
    for (uint32_t a = compare + 4; a < jrAddress; a += 4) {
        if (a == boundBranch || (a == boundBranch + 4 && !slotOnTablePath))
            continue;
        const Instruction& in = code.at(a);
        const int dest = writtenGpr(in);
        PatternValue result;
        const PatternValue& s = regs[in.rs()];
        const PatternValue& t = regs[in.rt()];
        auto constOf = [&](uint8_t r, const PatternValue& v) -> std::optional<uint64_t> {
            if (r == 0)
                return 0;
            if (v.kind == PatternValue::Constant)
                return v.value;
            return std::nullopt;
        };
        switch (in.op) {
        case O::Lui:
            result = {PatternValue::Constant, uint64_t(int64_t(int32_t(uint32_t(in.uimm()) << 16))), 0};
            break;
        case O::Addiu: case O::Daddiu: {
            if (auto c = constOf(in.rs(), s))
                result = {PatternValue::Constant, *c + uint64_t(int64_t(in.simm())), 0};
            else if (s.kind == PatternValue::Index)
                result = {PatternValue::Index, s.value + uint64_t(int64_t(in.simm())), s.scale};
            if (in.op == O::Addiu && result.kind == PatternValue::Constant)
                result.value = uint64_t(int64_t(int32_t(uint32_t(result.value))));
            break;
        }
        case O::Or:
            // A register move (OR with $zero) keeps the value.
            if (in.rt() == 0)
                result = in.rs() ? s : PatternValue{PatternValue::Constant, 0, 0};
            else if (in.rs() == 0)
                result = t;
            break;
        case O::Ori:
            if (auto c = constOf(in.rs(), s))
                result = {PatternValue::Constant, *c | in.uimm(), 0};
            break;
        case O::Sll: case O::Dsll:
            if (t.kind == PatternValue::Index)
                result = {PatternValue::Index, t.value << in.sa(), t.scale << in.sa()};
            break;
        case O::Dsll32:
            if (t.kind == PatternValue::Index && in.sa() == 0)
                result = {PatternValue::ShiftedIndex, t.value, t.scale};
            break;
        case O::Dsrl32:
            // dsll32 then dsrl32 by 32 zero-extends the small index: no change.
            if (t.kind == PatternValue::ShiftedIndex && in.sa() == 0)
                result = {PatternValue::Index, t.value, t.scale};
            break;
        case O::Addu: case O::Daddu: {
            const auto cs = constOf(in.rs(), s), ct = constOf(in.rt(), t);
            if (cs && t.kind == PatternValue::Index)
                result = {PatternValue::Index, t.value + *cs, t.scale};
            else if (ct && s.kind == PatternValue::Index)
                result = {PatternValue::Index, s.value + *ct, s.scale};
            else if (cs && ct)
                result = {PatternValue::Constant, *cs + *ct, 0};
            break;
        }
        case O::Lw: case O::Ld:
            if (s.kind == PatternValue::Index && s.scale == (in.op == O::Lw ? 4u : 8u))
                result = {PatternValue::TableEntry, s.value + uint64_t(int64_t(in.simm())), s.scale};
            break;
        default:
            break;
        }
        if (dest > 0)
            regs[dest] = result;
    }

    const PatternValue& target = regs[jumpRegister];
    if (target.kind != PatternValue::TableEntry)
        return std::nullopt;
    JumpTable table;
    table.tableAddress = uint32_t(target.value);
    table.entrySize = uint32_t(target.scale);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t entryAddress = table.tableAddress + i * table.entrySize;
        const std::optional<uint32_t> word = elf.readWord(entryAddress);
        if (!word || (*word & 3) != 0 || *word < functionStart || *word >= functionEnd)
            return std::nullopt;
        table.targets.push_back(*word);
    }
    return table;
}

namespace {

class ProgramAnalyzer {
public:
    ProgramAnalyzer(const ElfImage& elf, const RecompilerConfig& config, const std::vector<StubNamespace>& stubs)
        : elf_(elf), config_(config), knownStubs_(stubs)
    {
    }

    ProgramAnalysis run()
    {
        program_.entryPoint = elf_.entry;
        decodeSegments();
        bindStubs();
        collectHooked();
        for (const EntryRef& entry : config_.keepRegisterEntries)
            program_.keepRegisters.insert(resolveEntry(entry, "keepregisters"));
        collectEntries();
        partitionFunctions();
        for (FunctionInfo& function : program_.functions)
            findLabels(function);
        for (FunctionInfo& function : program_.functions)
            placeCountdowns(function);
        if (program_.functions.empty())
            throw AnalysisError("the ELF file yields no function to recompile");
        findClobbers(program_);
        return std::move(program_);
    }

private:
    void decodeSegments()
    {
        for (const ElfSegment& segment : elf_.segments) {
            if (!segment.executable() || segment.memSize < 4)
                continue;
            if (segment.memSize > kLargestCodeSegment)
                throw AnalysisError("executable segment at " + hexText(segment.vaddr) + " is larger than guest RAM");
            // Code spaces end at a 32-bit address; one ending at 4 GiB would wrap to 0.
            if (uint64_t(segment.vaddr) + segment.memSize > 0xFFFFFFFFull)
                throw AnalysisError("executable segment at " + hexText(segment.vaddr) +
                                    " reaches the end of the 32-bit address space");
            CodeSpace space;
            space.base = (segment.vaddr + 3) & ~3u;
            const uint32_t words = (segment.vaddr + segment.memSize - space.base) / 4;
            space.instructions.reserve(words);
            for (uint32_t i = 0; i < words; ++i) {
                const uint32_t address = space.base + i * 4;
                space.instructions.push_back(decodeInstruction(address, elf_.readWord(address).value_or(0)));
            }
            program_.code.push_back(std::move(space));
        }
        if (program_.code.empty())
            throw AnalysisError("the ELF file has no executable segment");
    }

    uint32_t resolveEntry(const EntryRef& entry, const std::string& where)
    {
        uint32_t address = entry.address;
        if (!entry.isAddress) {
            const ElfSymbol* symbol = elf_.findSymbol(entry.text);
            if (!symbol)
                throw AnalysisError(where + ": no symbol '" + entry.text + "' in the ELF file");
            address = symbol->value;
        }
        if (!program_.codeSpaceOf(address))
            throw AnalysisError(where + ": " + entry.text + " (" + hexText(address) +
                                ") is not a 4-aligned address of an executable segment");
        return address;
    }

    static std::string qualifiedStubName(const std::string& name)
    {
        return name.find("::") == std::string::npos ? "ps2_stubs::" + name : name;
    }

    bool isKnownStub(const std::string& qualified) const
    {
        const std::string ns = qualified.substr(0, qualified.find("::"));
        const std::string name = qualified.substr(qualified.find("::") + 2);
        const auto known = std::find_if(knownStubs_.begin(), knownStubs_.end(),
                                        [&](const StubNamespace& n) { return n.name == ns; });
        return known != knownStubs_.end() && known->stubs.count(name);
    }

    void bindStubs()
    {
        // Every unknown name at once, before any address is looked at.
        std::string unknown;
        for (const StubBinding& binding : config_.stubs)
            if (!isKnownStub(qualifiedStubName(binding.stubName)))
                unknown += "\n  " + binding.origin + ": " + binding.stubName;
        if (!unknown.empty())
            throw AnalysisError("bindings name stubs the runtime does not have:" + unknown);

        std::map<std::string, size_t> byName;
        for (const StubBinding& binding : config_.stubs) {
            const std::string qualified = qualifiedStubName(binding.stubName);
            auto [it, added] = byName.emplace(qualified, program_.stubs.size());
            if (added)
                program_.stubs.push_back({qualified, {}});
            for (const EntryRef& entry : binding.entries) {
                const uint32_t address = resolveEntry(entry, binding.origin);
                const auto [bound, fresh] = program_.stubByEntry.emplace(address, it->second);
                if (!fresh)
                    throw AnalysisError(binding.origin + ": " + hexText(address) + " is already bound to " +
                                        program_.stubs[bound->second].qualifiedName);
                program_.stubs[it->second].entries.push_back(address);
            }
        }
    }

    // A hooked entry in this ELF's code is a function entry of its own, so
    // that the table holds a function there for the hook to wrap. An address
    // outside its code is accepted and changes nothing: no code here can call
    // it but through the table.
    void collectHooked()
    {
        for (const EntryRef& entry : config_.hookedEntries) {
            if (!entry.isAddress) {
                program_.hooked.insert(resolveEntry(entry, "hooked entry"));
                continue;
            }
            if (entry.address & 3)
                throw AnalysisError("hooked entry " + entry.text + " is not 4-aligned");
            if (program_.codeSpaceOf(entry.address))
                program_.hooked.insert(entry.address);
        }
    }

    void collectEntries()
    {
        auto add = [&](uint32_t address) {
            if (program_.codeSpaceOf(address))
                entries_.insert(address);
        };
        if (!program_.codeSpaceOf(elf_.entry))
            throw AnalysisError("the entry point " + hexText(elf_.entry) +
                                " is not a 4-aligned address of an executable segment");
        add(elf_.entry);
        for (const ElfSymbol& symbol : elf_.symbols)
            if (symbol.isFunction && program_.codeSpaceOf(symbol.value)) {
                add(symbol.value);
                symbolAt_.emplace(symbol.value, &symbol);
            }
        for (const EntryRef& entry : config_.extraFunctions)
            add(resolveEntry(entry, "configuration"));
        for (const auto& [address, stub] : program_.stubByEntry)
            add(address);
        for (const uint32_t address : program_.hooked)
            add(address);
        for (const CodeSpace& space : program_.code)
            for (const Instruction& in : space.instructions) {
                if (in.op == O::Jal)
                    add(in.jumpTarget());
                // BAL-style calls: a branch and link always taken.
                if ((in.op == O::Bgezal || in.op == O::Bgezall) && in.rs() == 0)
                    add(in.branchTarget());
            }
    }

    // Where a function without a symbol size ends: after the last jump that no
    // branch of the function reaches past.
    uint32_t flowEnd(const CodeSpace& space, uint32_t start, uint32_t limit)
    {
        uint32_t reach = start;
        for (uint32_t a = start; a < limit; a += 4) {
            const Instruction& in = space.at(a);
            if (in.op == O::Invalid)
                return a;
            if ((in.info().flags & (kBranch | kJump)) && in.op != O::Jal) {
                const uint32_t target = in.staticTarget();
                if (target >= start && target < limit)
                    reach = std::max(reach, target);
            }
            if (in.op == O::Jr && in.rs() != 31)
                if (auto table = resolveJumpTable(space, elf_, start, limit, a))
                    for (uint32_t target : table->targets)
                        reach = std::max(reach, target);
            if (in.op == O::Eret && a + 4 > reach)
                return a + 4;
            if (endsFlow(in) && a + 8 > reach)
                return std::min(a + 8, limit);
        }
        return limit;
    }

    void partitionFunctions()
    {
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            const uint32_t start = *it;
            const CodeSpace& space = *program_.codeSpaceOf(start);
            const auto next = std::next(it);
            const uint32_t limit = (next != entries_.end() && *next < space.end()) ? *next : space.end();
            FunctionInfo function;
            function.start = start;
            if (auto symbol = symbolAt_.find(start); symbol != symbolAt_.end()) {
                function.name = symbol->second->name;
                function.end = symbol->second->size ? std::min<uint64_t>(uint64_t(start) + symbol->second->size, limit)
                                                    : flowEnd(space, start, limit);
            } else {
                function.end = program_.stubByEntry.count(start) ? start + 4 : flowEnd(space, start, limit);
            }
            function.end = std::max(function.end, start + 4);
            program_.functions.push_back(std::move(function));
        }
    }

    void addExternalLabel(uint32_t target)
    {
        for (FunctionInfo& other : program_.functions)
            if (other.contains(target) && other.start != target && !program_.stubByEntry.count(other.start)) {
                other.resumeLabels.insert(target);
                other.externalLabels.insert(target);
            }
    }

    void findLabels(FunctionInfo& function)
    {
        if (program_.stubByEntry.count(function.start))
            return;
        const CodeSpace& space = *program_.codeSpaceOf(function.start);
        auto addTarget = [&](uint32_t target) {
            if (function.contains(target))
                function.jumpTargets.insert(target);
            else if (!program_.functionAt(target))
                addExternalLabel(target);
        };
        for (uint32_t a = function.start; a < function.end; a += 4) {
            const Instruction& in = space.at(a);
            const uint32_t flags = in.info().flags;
            if ((flags & kLink) && a + 8 < function.end)
                function.resumeLabels.insert(a + 8);
            if (in.op == O::Syscall && a + 4 < function.end)
                function.resumeLabels.insert(a + 4);
            if (((flags & kBranch) && !(flags & kLink)) || in.op == O::J)
                addTarget(in.staticTarget());
            if ((flags & kBranch) && (flags & kLink))
                addTarget(in.staticTarget());
            if (in.op == O::Jalr)
                function.dense = true;
            if (in.op == O::Jr && in.rs() != 31) {
                if (auto table = resolveJumpTable(space, elf_, function.start, function.end, a)) {
                    for (uint32_t target : table->targets)
                        addTarget(target);
                    function.jumpTables.emplace(a, std::move(*table));
                } else {
                    function.dense = true;
                }
            }
        }
        // A last branch whose delay slot is the next function's first word goes
        // on after that slot, inside the next function: it needs a label there.
        if (const uint32_t next = pairWalkEnd(space, function); next != function.end)
            addExternalLabel(next);
    }

    // Loops count down on the edges back to their heads, and a yield there
    // resumes at the head: the way in from before the loop enters there too,
    // so the generated loop has one way in. A rotated loop, entered by a
    // jump to its test, would otherwise be entered at the test and, from a
    // resume, at the target of its backward branch. Flow that does not fit
    // (no single head, or an edge back whose host code has no one place)
    // counts down on every backward branch.
    void placeCountdowns(FunctionInfo& function)
    {
        if (program_.stubByEntry.count(function.start))
            return;
        const CodeSpace& space = *program_.codeSpaceOf(function.start);
        // A dense function entered at a delay slot alone goes on after the
        // pair from out of its loops: that way in closes no loop.
        const FunctionFlow flow = buildFunctionFlow(program_, function, true);
        std::vector<uint32_t> roots{0};
        for (uint32_t label : function.externalLabels)
            if (function.contains(label))
                roots.push_back(flow.nodeOf(label));
        std::optional<std::vector<NodeEdge>> edges = edgesToLoopHeads(flow, roots);
        if (edges) {
            std::set<uint32_t> heads;
            for (const NodeEdge& edge : *edges)
                heads.insert(function.start + 4 * edge.second);
            if (!std::all_of(edges->begin(), edges->end(),
                             [&](const NodeEdge& edge) { return hasOnePlace(space, function, flow, edge, heads); }))
                edges.reset();
        }
        if (!edges)
            edges = backwardEdges(flow);
        for (const auto& [from, to] : *edges) {
            const uint32_t target = function.start + 4 * to;
            function.countdowns.insert({function.start + 4 * from, target});
            if (target != function.start)
                function.resumeLabels.insert(target);
        }
    }

    // Whether the host code of an edge back to a loop head is one place: a
    // taken branch or jump (its transfer), or the way a word falls through
    // into the head's label: after a plain word, after the pair of a
    // conditional branch not taken. Not after a call, a jump through a
    // register or a delay slot also entered on its own.
    static bool hasOnePlace(const CodeSpace& space, const FunctionInfo& function, const FunctionFlow& flow,
                            const NodeEdge& edge, const std::set<uint32_t>& heads)
    {
        const auto [from, to] = edge;
        for (const FlowEdge& out : flow.successors[from])
            if (out.to == to && out.afterCall)
                return false;
        if (to != from + 1 && to != from + 2)
            return true;
        const uint32_t a = function.start + 4 * from;
        const Instruction& in = space.at(a);
        auto plainConditional = [](const Instruction& branch) {
            const uint32_t flags = branch.info().flags;
            return (flags & kBranch) && !(flags & kLink) && !isAlwaysTaken(branch);
        };
        auto enteredAlone = [&](uint32_t slot) {
            return function.jumpTargets.count(slot) || function.resumeLabels.count(slot) || heads.count(slot);
        };
        // A likely branch not taken skips its slot; nothing stands between
        // a branch and its own slot.
        if (in.hasDelaySlot())
            return to == from + 2 && (in.info().flags & kLikely) && plainConditional(in) && !enteredAlone(a + 4);
        const bool isSlot = a > function.start && space.at(a - 4).hasDelaySlot();
        if (!isSlot)
            return in.op != O::Eret;
        if (to == from + 2)  // a branch taken to the word after the next
            return true;
        // A likely branch's slot goes on only to its target, unless entered on its own.
        const Instruction& branch = space.at(a - 4);
        return plainConditional(branch) && !enteredAlone(a);
    }

    // Where walking a function's words, a branch and its delay slot at a time,
    // stops: its end, or the word after it when the last branch's slot lies
    // past the end.
    static uint32_t pairWalkEnd(const CodeSpace& space, const FunctionInfo& function)
    {
        uint32_t a = function.start;
        while (a < function.end)
            a += space.at(a).hasDelaySlot() ? 8 : 4;
        return a;
    }

    const ElfImage& elf_;
    const RecompilerConfig& config_;
    const std::vector<StubNamespace>& knownStubs_;
    ProgramAnalysis program_;
    std::set<uint32_t> entries_;
    std::map<uint32_t, const ElfSymbol*> symbolAt_;
};

}  // namespace

ProgramAnalysis analyzeProgram(const ElfImage& elf, const RecompilerConfig& config,
                               const std::vector<StubNamespace>& knownStubs)
{
    return ProgramAnalyzer(elf, config, knownStubs).run();
}

}  // namespace recomp
