// Analysis of a decoded program: where guest functions start and end, which
// are stub thunks, which are dense, their resume labels and jump targets, and
// the jump tables of the compiler's switch statements.
#pragma once

#include "Config.h"
#include "ElfImage.h"
#include "Instruction.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace recomp {

class AnalysisError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The decoded words of one executable segment.
struct CodeSpace {
    uint32_t base = 0;
    std::vector<Instruction> instructions;
    uint32_t end() const { return base + uint32_t(instructions.size() * 4); }
    bool contains(uint32_t address) const { return address >= base && address < end() && (address & 3) == 0; }
    const Instruction& at(uint32_t address) const { return instructions[(address - base) / 4]; }
};

// A switch's table of guest code addresses, read from the data section.
struct JumpTable {
    uint32_t tableAddress = 0;
    uint32_t entrySize = 0;
    std::vector<uint32_t> targets;  // in table order; may repeat
};

struct StubInfo {
    std::string qualifiedName;      // the C++ name the thunk calls
    std::vector<uint32_t> entries;
};

struct FunctionInfo {
    uint32_t start = 0;
    uint32_t end = 0;               // exclusive
    std::string name;               // symbol name, when there is one
    bool dense = false;
    std::set<uint32_t> resumeLabels;                 // of the sparse form (a dense function's hot body); never the entry
    std::set<uint32_t> externalLabels;               // of those, the ones other functions jump to
    std::set<uint32_t> jumpTargets;                  // host labels inside the function
    std::map<uint32_t, JumpTable> jumpTables;        // by address of the JR
    // The flow edges a loop's countdown is charged on, as (word, target)
    // addresses: a branch's taken edge leaves from its delay slot.
    std::set<std::pair<uint32_t, uint32_t>> countdowns;
    // The general registers it may hand back changed to its caller (bit r: $r).
    uint32_t clobbers = ~0u;
    // A leaf that never enters the runtime (plain arithmetic, accesses through
    // $sp or $gp, no loop, no call), and the registers it may read.
    bool pure = false;
    uint32_t reads = ~0u;
    // A leaf that takes only $a0 and $a1, hands back only $v0 and changes no
    // register its caller keeps, whose only ways into the runtime are loads:
    // callable with its arguments in host registers, giving up at any load
    // outside plain RAM before it has changed anything.
    bool argumentLeaf = false;
    // An argument leaf of plain arithmetic that every way through writes each
    // register it changes, but $a0/$a1: direct callers run its body inline,
    // taking every register it changes back from it.
    bool inlineLeaf = false;
    bool contains(uint32_t address) const { return address >= start && address < end; }
};

struct ProgramAnalysis {
    std::vector<CodeSpace> code;
    std::vector<FunctionInfo> functions;             // sorted by start, never overlapping
    std::vector<StubInfo> stubs;
    std::map<uint32_t, size_t> stubByEntry;          // entry -> index into stubs
    // Entries that host hooks may replace: reached only through the table.
    // Only those in this ELF's code: nothing calls another address directly.
    std::set<uint32_t> hooked;
    // Hand-written code that hands values back in any register: the returns
    // of the functions holding these write back everything they changed.
    std::set<uint32_t> keepRegisters;
    uint32_t entryPoint = 0;

    const CodeSpace* codeSpaceOf(uint32_t address) const;
    const Instruction* instructionAt(uint32_t address) const;
    // The function that covers an address, or null.
    const FunctionInfo* functionContaining(uint32_t address) const;
    const FunctionInfo* functionAt(uint32_t entry) const;
};

// Resolves stub names against the known runtime stubs: a name without a
// namespace means "ps2_stubs::name". Names are checked per namespace.
struct StubNamespace {
    std::string name;                 // "ps2_stubs"
    std::set<std::string> stubs;
};

ProgramAnalysis analyzeProgram(const ElfImage& elf, const RecompilerConfig& config,
                               const std::vector<StubNamespace>& knownStubs);

// The jump table feeding the JR at jrAddress (bounds check, table base, scaled
// index, load, JR), when the pattern is found and every target lies inside
// [functionStart, functionEnd).
std::optional<JumpTable> resolveJumpTable(const CodeSpace& code, const ElfImage& elf, uint32_t functionStart,
                                          uint32_t functionEnd, uint32_t jrAddress);

// The general register an instruction writes in its low half, or -1.
int writtenGpr(const Instruction& instruction);

// The general registers an integer, branch or memory instruction reads, by
// its operand format (a conditional move reads its destination too); none
// for the other formats.
std::optional<uint32_t> readGprs(const Instruction& instruction);

// Integer arithmetic, logic, shifts and compares of general registers: one
// register written from others (or an immediate), never a trap.
bool registerArithmetic(Opcode op);

}  // namespace recomp
