#include "ValueWidths.h"

#include "Clobbers.h"
#include "FunctionFlow.h"

namespace recomp {

namespace {

using O = Opcode;

constexpr uint32_t kNothingKnown = 1u;  // r0 only

bool has(uint32_t mask, unsigned reg) { return (mask >> reg) & 1u; }

// The registers holding sign-extended 32-bit values after one instruction.
uint32_t transfer(const Instruction& in, uint32_t known)
{
    const InstructionClass cls = in.info().cls;
    // Whole-register and coprocessor moves, and anything that enters the
    // runtime other than a load or store: nothing stays known.
    if (cls == InstructionClass::Mmi || cls == InstructionClass::Vu0 || cls == InstructionClass::Unknown ||
        cls == InstructionClass::System)
        return kNothingKnown;
    const int dest = writtenGpr(in);
    if (dest <= 0)
        return known;
    bool result = false;
    switch (in.op) {
    case O::Addu: case O::Subu: case O::Addiu: case O::Sll: case O::Srl: case O::Sra: case O::Sllv: case O::Srlv:
    case O::Srav: case O::Lui: case O::Lb: case O::Lbu: case O::Lh: case O::Lhu: case O::Lw: case O::Lwl:
    case O::Slt: case O::Sltu: case O::Slti: case O::Sltiu: case O::Andi: case O::Mult: case O::Multu:
    case O::Mult1: case O::Multu1: case O::Madd: case O::Maddu: case O::Madd1: case O::Maddu1: case O::Mfc1:
    case O::Cfc1: case O::Jal: case O::Jalr: case O::Bltzal: case O::Bgezal: case O::Bltzall: case O::Bgezall:
        result = true;
        break;
    case O::And: case O::Or: case O::Xor: case O::Nor:
        result = has(known, in.rs()) && has(known, in.rt());
        break;
    case O::Ori: case O::Xori:
        result = has(known, in.rs());
        break;
    case O::Movz: case O::Movn:
        result = has(known, in.rs()) && has(known, unsigned(dest));
        break;
    // A 64-bit add of nothing is a move.
    case O::Daddu: case O::Dsubu:
        result = in.rt() == 0 && has(known, in.rs());
        break;
    case O::Daddiu:
        result = in.simm() == 0 && has(known, in.rs());
        break;
    default:
        result = false;
        break;
    }
    return result ? known | (1u << dest) : known & ~(1u << dest);
}

}  // namespace

ValueWidths::ValueWidths(const ProgramAnalysis& program, const FunctionInfo& function, uint32_t startKnown)
    : program_(program), start_(function.start)
{
    const uint32_t words = (function.end - function.start) / 4;
    // Optimistic start; entries know nothing.
    before_.assign(words, ~0u);
    std::vector<bool> entry(words, function.dense);
    entry[0] = true;
    // Code of other functions may jump to these with anything in any
    // register. The other resume labels are entered with what the context
    // held where this function left: after a call or a system call (nothing
    // known, by the flow below), or at a loop back-edge (what held there).
    for (uint32_t label : function.externalLabels)
        if (function.contains(label))
            entry[(label - start_) / 4] = true;
    for (uint32_t i = 0; i < words; ++i)
        if (entry[i])
            before_[i] = kNothingKnown;
    if (words != 0 && !function.dense)
        before_[0] = startKnown | kNothingKnown;

    const FunctionFlow flow = buildFunctionFlow(program, function);
    std::vector<uint32_t> work;
    std::vector<bool> queued(words, true);
    for (uint32_t i = words; i-- > 0;)
        work.push_back(i);
    while (!work.empty()) {
        const uint32_t i = work.back();
        work.pop_back();
        queued[i] = false;
        const uint32_t after = signExtendedAfter(start_ + 4 * i);
        for (const FlowEdge& edge : flow.successors[i]) {
            // The callee may leave anything in any register but those it keeps.
            const uint32_t met =
                before_[edge.to] &
                (edge.afterCall ? kNothingKnown | (after & registersKeptAcrossCall(program, function, start_ + 4 * i - 4))
                                : after);
            if (met != before_[edge.to]) {
                before_[edge.to] = met;
                if (!queued[edge.to]) {
                    queued[edge.to] = true;
                    work.push_back(edge.to);
                }
            }
        }
    }
}

uint32_t ValueWidths::signExtendedAfter(uint32_t address) const
{
    const uint32_t i = (address - start_) / 4;
    if (i >= before_.size())
        return kNothingKnown;
    const Instruction& in = *program_.instructionAt(address);
    uint32_t after = transfer(in, before_[i]);
    // A branch whose slot lies past the end stands for the pair.
    if (i + 1 == before_.size() && in.hasDelaySlot())
        if (const Instruction* slot = program_.instructionAt(address + 4))
            after = transfer(*slot, after);
    return after;
}

uint32_t ValueWidths::signExtendedBefore(uint32_t address) const
{
    const uint32_t i = (address - start_) / 4;
    return i < before_.size() ? before_[i] : kNothingKnown;
}

}  // namespace recomp
