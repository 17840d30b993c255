// The translation of single instructions into C++ statements: one translator
// per opcode, grouped by instruction class in the Translate*.cpp files, and
// the small text helpers they share. Control flow is the function emitter's.
#pragma once

#include "Instruction.h"

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace recomp {

// The points of a body where the function emitter puts what the register
// liveness asks for once the whole body is laid out: write-backs to the
// context, reloads from it, the countdown's hand-over, guards and the
// calls whose form depends on what is live there.
enum class Sync : char {
    Spill,           // everything the runtime may read, and the countdown, before it runs
    Reload,          // ... and what is still needed after it
    BudgetSpill,     // around a guarded access, which touches no register: the countdown
    BudgetReload,    // to the runtime and back
    ExitSpill,       // where control leaves: the countdown goes back as the result
    ExceptionSpill,  // after an access that raised an exception, a cold path
    ColdSpill,       // before a refill that leaves for the scheduler
    LeafSpill,       // before a call to a pure leaf: what it reads or may change
    CallReload,      // after a direct call: what the callee may have changed
    DispatchReload,  // ... and after a call through the runtime, the countdown too
    LoopEntrySpill,  // where code falls into a loop: what the loop leaves clean
    DeferredLoads,   // where the first branch falls through: start values only that side needs
    ResumeLoads,     // a dense function's resume: each register in the forms its entries need
    LabelLoads,      // a resume label: what is live there
    SignGuard,       // a label's test of the 32-bit values it counts on
    StartSignGuard,  // ... at the function's start, inline
    LeafReturn,      // a leaf's return of its registers
    InlineLeafCall,  // a direct call to an inline leaf, its body here
    LeafCallTry,     // a call through a register tried as an argument leaf first
    HeadLeafTry,     // a direct call whose callee's early way out is tried on the locals first
    FastWayLanding,  // ... and where such a tried way goes on after the call: its label, if tried
    TableReturn,     // after a call through the table: what a call that might have kept them went elsewhere for
};

// A sync point; node and after say which word's liveness it takes, before or
// after the word (its control code). A translation leaves them unset: the
// emitter places its points at the word it translates.
struct SyncPoint {
    Sync kind;
    uint32_t node = 0;
    bool after = false;
    bool placed = false;
};

// Where a register read or written in a body takes its form (its 64-bit
// local or its int32_t one) from: the forms of a word, before or after it,
// which the emitter decides once the whole body is laid out; kNoWord is the
// 64-bit local always.
struct FormAt {
    static constexpr uint32_t kNoWord = ~0u;
    uint32_t node = kNoWord;
    bool after = false;
};

// How a read spells a register's low bits.
enum class Spell : char { U64, S64, U32, S32 };

// Generated statements as the emitter lays them out, a list of typed pieces:
// text; the sync points that become statements once liveness is known; and
// the reads and assignments of register locals, spelled once the forms of
// the values are known. An assignment is its start, the value's pieces and
// its end.
class HostCode {
public:
    enum class Kind : char { Text, Sync, Read, AssignStart, AssignEnd };
    struct Piece {
        Kind kind = Kind::Text;
        std::string text;  // a Text piece's only
        SyncPoint sync{};  // a Sync piece's only
        uint8_t reg = 0;   // Read, AssignStart, AssignEnd
        Spell spell = Spell::U64;
        FormAt at;
    };

    HostCode() = default;
    HostCode(std::string text) { *this += text; }
    HostCode(const char* text) { *this += std::string(text); }
    HostCode(SyncPoint sync) { *this += sync; }

    HostCode& operator+=(const std::string& text);
    HostCode& operator+=(const char* text) { return *this += std::string(text); }
    HostCode& operator+=(SyncPoint sync);
    HostCode& operator+=(const HostCode& code);
    HostCode& operator+=(HostCode&& code);
    HostCode& operator+=(const Piece& piece);
    // A piece of a register local (Read, AssignStart, AssignEnd).
    HostCode& add(Kind kind, unsigned reg, Spell spell, FormAt at);

    bool empty() const { return pieces_.empty(); }
    void clear() { pieces_.clear(); }
    const std::vector<Piece>& pieces() const { return pieces_; }
    // The text of code that holds only text (throws EmitError otherwise).
    std::string plainText() const;

private:
    std::vector<Piece> pieces_;
};

HostCode operator+(HostCode code, const HostCode& more);
HostCode operator+(HostCode code, HostCode&& more);
HostCode operator+(HostCode code, const std::string& text);
HostCode operator+(HostCode code, const char* text);
HostCode operator+(const std::string& text, HostCode code);
HostCode operator+(const char* text, HostCode code);
HostCode operator+(HostCode code, SyncPoint sync);
HostCode operator+(const std::string& text, SyncPoint sync);
HostCode operator+(const char* text, SyncPoint sync);

class EmitError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Translation;
using Translator = void (*)(Translation& out, const Instruction& in);
using TranslatorTable = std::array<Translator, kOpcodeCount>;

void registerIntegerTranslators(TranslatorTable& table);
void registerMemoryTranslators(TranslatorTable& table);
void registerSystemTranslators(TranslatorTable& table);
void registerFpuTranslators(TranslatorTable& table);
void registerMmiTranslators(TranslatorTable& table);
void registerVu0Translators(TranslatorTable& table);

// The translator of an instruction that has no effect in this machine model
// (SYNC, cache control and prefetch, VNOP, VWAITQ): no statements.
void translateNoEffect(Translation& out, const Instruction& in);

// A load or store whose effective address is known at translation time: one
// plain RAM access, or a direct guarded call for the device windows. False when
// the instruction has no such form (the caller then translates it normally).
bool translateKnownAddressAccess(Translation& out, const Instruction& in, uint32_t address);

// The table of every opcode's translator; null where none exists yet.
const TranslatorTable& translatorTable();

// Appends the statements of one non-control-flow instruction; throws
// EmitError naming the address and mnemonic when it has no translation.
void translateInstruction(Translation& out, const Instruction& in);

namespace text {

// Context fields that live in host locals alongside the general registers in
// the local form: HI/LO of both pipelines, the FPU control word and the FPU
// accumulator. (The FPU registers have locals fN of their own.)
struct LocalField {
    const char* field;  // the field of R5900Context
    const char* local;
    const char* type;
};
inline constexpr LocalField kLocalFields[] = {
    {"hi1", "regHi1", "uint64_t"}, {"lo1", "regLo1", "uint64_t"}, {"hi", "regHi", "uint64_t"},
    {"lo", "regLo", "uint64_t"},   {"fcr31", "regFcr31", "uint32_t"}, {"fpuSpare", "regAcc", "uint32_t"},
};
inline constexpr size_t kLocalFieldCount = sizeof(kLocalFields) / sizeof(kLocalFields[0]);
inline constexpr size_t kHi1Field = 0, kLo1Field = 1, kHiField = 2, kLoField = 3, kFcr31Field = 4, kAccField = 5;

// How a translation spells general registers. In the local form the low 64
// bits of each register live in a host local named by its ABI name (`sp`,
// and `sp_32` for its 32-bit value) that the function emitter declares,
// loads and writes back (which of the two a value lives in is decided after
// the whole body is laid out); the translation notes which registers it read
// and wrote. The upper halves always stay in the context.
struct RegisterForm {
    bool locals = false;
    uint32_t read = 0;       // bit per register
    uint32_t written = 0;
    uint32_t branchPc = 0;   // the branch whose delay slot is being translated, or 0
    bool syncEmitted = false;  // the translation placed its own sync points
    // The translation reaches whole registers in the context, or calls into
    // the runtime (or leaves the function): in the local form the emitter
    // then writes the registers back before it and reloads them after it.
    bool wholeRegisters = false;
    bool entersRuntime = false;
    // The statements name the context, the runtime or the countdown, not
    // only register locals and guest memory.
    bool context = false;
    // The FPU registers and local fields (bits of kLocalFields) it used in
    // the local form; of the fields, those it read before it wrote them and
    // those it wrote.
    uint32_t fprUsed = 0;
    uint32_t fieldsUsed = 0;
    uint32_t fieldsRead = 0;
    uint32_t fieldsWritten = 0;
    uint32_t signExtended = 1;   // registers known to hold sign-extended 32-bit values here
    FormAt readAt;               // the forms of the values read here
    FormAt writeAt;              // ... and written here
    // A left/right pair of unaligned accesses to one word or doubleword,
    // translated as one access where all of it lies in plain RAM: 1 for the
    // pair's first word, 2 for its second; the offset of its lowest byte.
    int pairPart = 0;
    int32_t pairLowOffset = 0;
    // A column of a loop's passes run side by side: its own copies of the
    // FPU registers (fN_colC), or -1 for the registers' own locals.
    int fprColumn = -1;
    // The body of a leaf called with its arguments in host registers: a
    // load outside plain RAM gives up instead of taking the slow path.
    bool leafBody = false;
    // ... and gave up there: the translation holds the leaf's way out.
    bool givesUp = false;
};
// The host locals of a register's 64-bit and 32-bit values.
std::string wideLocal(unsigned reg);
std::string narrowLocal(unsigned reg);
// A read of a register's local in the form given.
std::string spellRead(unsigned reg, Spell spell, bool narrow);
// The start and end of an assignment to a register's local.
std::string assignStart(unsigned reg, bool narrow);
std::string assignEnd(bool narrow);

inline constexpr const char* kLeave = "return budget;\n";
// Leaving right after a runtime call, which holds the countdown then.
inline constexpr const char* kLeaveAfterRuntime = "return runtime_entry::executionBudgetLeft(runtime);\n";

std::string hex(uint64_t value);          // "0x1f"
std::string u32Literal(uint32_t value);   // "0x1fu"
std::string u64Literal(uint64_t value);   // "UINT64_C(0x1f)"
// The instruction's 16-bit immediate sign-extended, as a 64-bit literal.
HostCode simm64Literal(const Instruction& in);
std::string gprUpper(unsigned reg);       // bits 64..127, always in the context
std::string storePc(uint32_t address);

}  // namespace text

// One instruction's translation while it is written: the statements so far,
// and the register form, in which the register helpers note what they read
// and wrote. In the local form a register's read or assignment is a typed
// piece of the statements, spelled once the value's form is decided.
class Translation {
public:
    Translation(HostCode& code, text::RegisterForm& form) : code_(code), form_(form) {}

    Translation& operator+=(const HostCode& statements)
    {
        code_ += statements;
        return *this;
    }
    text::RegisterForm& form() { return form_; }

    HostCode gprU64(unsigned reg);  // r0 reads as a literal 0
    HostCode gprS64(unsigned reg);
    HostCode gprU32(unsigned reg);
    HostCode gprS32(unsigned reg);
    // Statements writing the low 64 bits of a register; nothing for r0.
    HostCode setU64(unsigned reg, const HostCode& value);
    // The low 64 bits = value (a 32-bit expression) sign-extended.
    HostCode setSx32(unsigned reg, const HostCode& value);
    // The effective address base + offset of a memory instruction.
    HostCode effectiveAddress(const Instruction& in);
    // True when the register holds a sign-extended 32-bit value here, so
    // that a 32-bit compare of two such gives the 64-bit answer.
    bool narrow(unsigned reg) const { return (form_.signExtended >> reg) & 1u; }
    // All 128 bits of a register, in the context.
    std::string gpr128(unsigned reg);
    // The raw bits of an FPU register.
    std::string fpr(unsigned reg);
    // A local field (kHiField ...) read, assigned, or updated in place (|=).
    std::string readField(size_t field);
    std::string writeField(size_t field);
    std::string updateField(size_t field);
    // Notes that the statements call into the runtime or leave the function.
    void noteRuntimeCall() { form_.entersRuntime = true; }
    // Notes that the statements reach state that lives in the context only
    // (COP0, VU0, SA, the upper halves).
    void noteContext() { form_.context = true; }
    // A register's bits 64..127, in the context.
    std::string gprUpper(unsigned reg);
    // The statement storing pc.
    std::string storePc(uint32_t address);
    HostCode leaveAfterException(uint32_t pc);

private:
    HostCode readGpr(unsigned reg, Spell spell, const char* field, const char* zero);
    std::string spellField(size_t field);

    HostCode& code_;
    text::RegisterForm& form_;
};

}  // namespace recomp
