// The function emitter: one guest function's host body in the sparse, dense
// or leaf form. The class is shared by the files of its jobs: Emitter.cpp
// lays out a body and its entries, RegisterHomes.cpp keeps the registers'
// homes (write-backs, reloads, the sync points and what resolves them),
// ControlFlow.cpp the labels, branches, resumes and the countdown, Calls.cpp
// the calls (direct, leaf, head, through the table and the runtime). The
// recognisers of code shapes are Patterns.h, the printer FunctionPrinter.h.
#pragma once

#include "Emitter.h"
#include "Clobbers.h"
#include "FunctionPrinter.h"
#include "Patterns.h"
#include "Disassembler.h"
#include "FunctionFlow.h"
#include "RegisterLiveness.h"
#include "ValueWebs.h"
#include "ValueWidths.h"
#include "GuestMemoryAccess.h"

#include <algorithm>
#include <array>
#include <set>
#include <cctype>
#include <cstdio>
#include <map>
#include <optional>
#include <string_view>

namespace recomp::emit {

using namespace text;
using namespace printer;
using O = Opcode;

// Execution units charged per loop back-edge and per call.
inline constexpr int kBackEdgeUnits = 32;
inline constexpr int kCallUnits = 8;
// The passes of a column loop run side by side: each an add chain of its own.
inline constexpr int kColumnsSideBySide = 4;
// The largest function, in words, whose table function holds a copy of its body.
inline constexpr uint32_t kInlinedWords = 64;

// Of the local fields (kLocalFields), HI/LO of both pipelines go back only
// where something may read them; the FPU fields wherever the general
// registers go back.
inline constexpr uint32_t kTrackedFields = 0xF;

// What a caller may read after a return, by the calling convention: $v0/$v1,
// $s0-$s7, $gp, $sp, $fp and $ra. The argument and temporary registers, $at,
// $k0/$k1 and HI/LO are dead there.
inline constexpr uint32_t kReturnRegisters = 0xF0FF000Cu;

// A branch's test of general registers in the current form: in 32 bits where
// the operands are known to be sign-extended; none for the FPU's branches.
std::optional<HostCode> branchTest(Translation& t, const Instruction& in, bool narrowRs, bool narrowBoth);

// A dense function's host function is its hot body, shaped as a sparse
// function and entered at the sparse form's labels only, so that its loops
// stay loops with few merge points and its registers live only where that
// form needs them. Entered at any other word it hands over to a cold,
// out-of-line copy in which every word is a label, and which never comes back.
//
// A sparse function whose loops carry a value in from its start (an argument,
// a register it returns unchanged on some path) takes those values to be
// sign-extended 32-bit ones, as compiled code keeps them, and checks that at
// entry: otherwise a copy that assumes nothing runs instead.
enum class Body {
    Sparse,     // a sparse function (and, under another name, a Narrow one's copy)
    Hot,        // a dense function at the sparse form's labels
    EveryWord,  // ... and its copy for the other words
    Narrow,     // a sparse function taking 32-bit values at its start
    Leaf,       // an argument leaf, called with $a0 and $a1 in host registers
    WholeLeaf,  // ... and its inline body for direct calls: it hands back what it changes
};

// The copy of a dense function for entry at any word: its direct entry's shape.
std::string anyWordFunctionName(const ProgramAnalysis& program, uint32_t entry);
// The copy of a Narrow body that takes nothing for 32 bits.
std::string wideFunctionName(const ProgramAnalysis& program, uint32_t entry);

// What a sync point of a body comes to, decided on the records before
// anything is printed: the registers it writes back to the context or takes
// back (from it, or from an inline leaf), in the forms given.
struct SyncDecision {
    Sync kind;
    uint32_t address;           // the word whose liveness it takes
    bool after;                 // ... after the word's instruction
    uint32_t stored = 0;        // general registers written back
    uint32_t fieldsStored = 0;  // tracked local fields written back (bits of kLocalFields)
    uint32_t reloaded = 0;      // general registers taken back
    uint32_t narrow = 0;        // of those, the ones in their int32_t local
    uint32_t guarded = 0;       // registers whose sign extension is tested
    uint32_t handedBack = 0;    // what a leaf's return hands back
    bool tried = false;         // a call tries its fast way first (an argument leaf, an early way out)
};

// A loop whose every pass (a column) runs a straight loop and depends on
// the other passes only through registers that step by constants: a matrix
// product's loop over the columns around its sum over a row and a column.
// Its words outside the straight loop are register copies, constant steps,
// FPU arithmetic that sets no flag and, after the straight loop, FPU loads
// and stores and word stores of what it computed; the straight loop stores
// nothing and runs the same number of passes in every column.
struct ColumnLoopNames;

struct ColumnLoop {
    // The low 32 bits of a register's value at the loop's head plus an
    // offset (base 0: the offset alone); exact: the register's whole 64-bit
    // value, no step taken.
    struct Value {
        unsigned base = 0;
        int64_t offset = 0;
        bool exact = true;
        bool unknown = false;  // depends on a count of passes known only where the columns start
    };
    struct Access {
        const Instruction* in = nullptr;
        Value base;            // of the first pass, in the first column
        int32_t passStep = 0;  // per pass of the straight loop
        bool inner = false;    // inside the straight loop
    };
    uint32_t head = 0, branch = 0;            // the loop over the columns
    uint32_t innerHead = 0, innerBranch = 0;  // the straight loop
    uint32_t passes = 0;  // of the straight loop, in every column (0: known only where the columns start)
    unsigned innerCounter = 0, innerBound = 0;  // of the straight loop's branch
    bool innerSteppedBefore = false;            // ... the counter stepped before it compares
    uint32_t takenIn = 0;   // registers read before the loop writes them
    uint32_t written = 0;   // registers the loop writes
    uint32_t writtenBeforeInner = 0;  // ... before its straight loop
    std::array<int64_t, 32> columnStep{};    // per column, of the registers taken in
    std::array<int32_t, 32> passStep{};      // per pass of the straight loop
    std::array<Value, 32> atInnerHead{};     // at the straight loop's entry, in the first column
    uint32_t compared = 0;  // registers taken in whose 64-bit values the branches compare
    unsigned counter = 0, bound = 0;  // of the loop's branch, taken in
    int64_t counterBeforeBranch = 0;  // the counter's step before the branch compares it
    std::array<Value, 32> cycleEnd{};  // after a column's words, in the first column
    uint32_t fprs = 0, fprsWritten = 0;
    // The FPU registers the straight loop reads and writes: where all columns
    // run a pass, their copies go side by side in vector words.
    uint32_t fprsInner = 0, fprsInnerWritten = 0;
    // The words before and after the straight loop run side by side too:
    // FPU words only (no sign operations), each column's accesses at one
    // address a word from its neighbour's, so that no column's store meets
    // another column's load.
    bool wordsSideBySide = false;
    // General registers the straight loop computes (word loads, products,
    // sums): each column has its own copies, as of the FPU registers.
    uint32_t data = 0;
    bool products = false;  // ... among them a product, which sets HI/LO
    std::vector<Access> accesses;
};

// A loop of any number of blocks, calling nothing and touching neither
// memory nor the runtime, whose every pass back to its head steps a counter
// by a constant once and passes a test of it against a register the loop
// leaves alone: where the test finds them equal the loop ends. Its passes
// are then bounded at its entry by the counter's distance to that value,
// and where the countdown covers them all a copy without the countdown
// runs (no refill can fall inside, so none is lost), charging at its exits
// the passes the counter moved.
struct BoundedLoop {
    uint32_t head = 0;
    uint32_t first = 0, last = 0;  // the words of the loop and its branches' slots
    std::set<uint32_t> tests;      // the branches that end the loop where counter == bound
    unsigned counter = 0, bound = 0;
    int32_t step = 0;
    int testPhase = 0;              // steps taken in a pass before the test reads the counter
    std::map<uint32_t, int> phase;  // ... before each word of the span
    std::set<uint32_t> labels;      // the words of the copy that its branches go to
    bool contains(uint32_t address) const { return address >= first && address <= last; }
};

class FunctionEmitter {
public:
    FunctionEmitter(const ProgramAnalysis& program, const FunctionInfo& function, Body body, uint32_t startKnown = 0);

    // The body's records and the forms of its values, then its text. An
    // argument leaf's is empty when the body turns out to need the context
    // or the runtime after all.
    void lay();
    std::string emit();

    // After lay: whether a leaf's body runs on $a0, $a1 and guest memory alone.
    bool leafFits() const;
    // After lay: each sync point's decision, in the order of the body (the
    // resume block last); the forms of the values.
    std::vector<SyncDecision> syncDecisions() const;
    const ValueForms& forms() const { return forms_; }
    // ... and the loop heads whose iterations it tries at once (fill and straight loops).
    const std::set<uint32_t>& loopsAtOnce() const { return fillsAtOnce_; }
    // ... and the bounded loops it copies without the countdown, by head.
    const std::map<uint32_t, BoundedLoop>& boundedLoops() const { return boundedLoops_; }
    // ... and the column loops among them, by the head of their straight loop.
    const std::map<uint32_t, ColumnLoop>& columnLoops() const { return columnLoops_; }

    // An argument leaf's body with $a0 and $a1 as its parameters.
    std::string leafFunction(uint32_t loaded, uint32_t narrow, const std::string& body) const;

    // The sparse body just emitted as the copy a Narrow body hands over to
    // when a value it takes to be 32 bits is not one. The copy runs whenever
    // code before the call left a 64-bit value in a register dead to it: it
    // is compiled for speed.
    std::string wideCopy() const;
    // Before lay: direct calls of the function itself enter its inline copy
    // (inlinesSelfCalls), which selfCopy prints from a sparse body just emitted.
    void callSelfCopy(bool on) { callsSelfCopy_ = on; }
    std::string selfCopy() const;
    // After lay: the call slots whose call enters that copy.
    const std::set<uint32_t>& selfCopyCalls() const { return selfCopyCalls_; }

    bool leaf() const { return body_ == Body::Leaf || body_ == Body::WholeLeaf; }
    // What an inline leaf hands back: every general register it changes.
    uint32_t handedBack() const { return function_.clobbers & ~1u; }

    // What the last emit found at the function's start: the registers live
    // there, those loaded as 32 bits, and (for a Narrow body) those whose
    // start value shares a web with a computed one.
    uint32_t startLive() const { return startLive_; }
    uint32_t startNarrow() const { return startNarrow_; }
    uint32_t startJoined() const { return startJoined_; }

    // How the function uses the start values of its registers: read by an
    // instruction inside a loop (between a back-edge's target and the
    // back-edge), a limit or a base the loop uses in every pass; and read
    // anywhere or handed on where the function leaves (not counting the
    // write-backs after an access that raised an exception).
    struct StartUses {
        uint32_t inLoops = 0;
        uint32_t needed = 0;
    };
    StartUses startUses() const;

    // Whether some loop counts down: only then does a loop carry a value.
    bool loops() const { return !function_.countdowns.empty(); }

    // The body's records, once: its code, which spells each register
    // local in the form that is decided after it, and what each word
    // reads, writes and where it syncs.
    RegisterLiveness emitBody(std::vector<uint32_t>& entries);

    // A function that starts with an early way out (a base case, a null
    // test) loads what only the other way needs where its first branch falls
    // through: the host compiler then need not set up the whole frame for
    // the way out. Safe for values the function has not touched yet: the
    // context holds them until then. The words up to there are entered
    // only from the start, call nothing and take no value from the context.
    uint32_t deferredLoads(const RegisterLiveness& liveness) const;

    // A register that a loop writes back at its calls or yields while it
    // never changes it in the loop goes back once, where the code before
    // the loop falls or jumps into its head: in the loop it stays clean. (A
    // call leaves clean what it wrote back, so only the way in makes it
    // dirty.)
    bool writeBackBeforeLoops(const RegisterLiveness& liveness);

private:
    // The head of a direct entry (or of a copy): the entry pc is named where
    // the body dispatches on it.
    std::string signature(const std::string& prefix, const std::string& name) const;

    // The hot body of a dense function counts on the 32-bit values it found
    // at a label; the cold copy, entered anywhere, may arrive there with a
    // context that breaks them, and then goes on in the copy.
    // At a sparse function's start the test is inline: a call to the cold
    // test would make the host compiler take all that follows for cold.
    // otherwise: where a register is not, instead of the copy.
    std::string signExtensionGuard(uint32_t registers, bool atStart = false, const std::string& otherwise = {}) const;

    // What the write-back of a call stores, of the registers dirty after its slot.
    uint32_t storedByCall(const RegisterLiveness& liveness, uint32_t node) const;

    // Where the runtime or other guest code may look at the context, the
    // registers whose locals may be newer go back to it, and afterwards the
    // ones still needed are taken back.
    std::string resolveSyncPoints(const HostCode& body, const RegisterLiveness& liveness, const ValueForms& forms,
                                  const std::string& fieldReload);
    SyncDecision decideSync(const SyncPoint& sync, const RegisterLiveness& liveness, const ValueForms& forms) const;

    // Declarations, write-backs and reloads of the localized fields; a
    // write-back stores the tracked fields in tracked only.
    std::string fieldLines(int kind, uint32_t tracked = kTrackedFields, bool cold = false) const;

    // One instruction with the registers in host locals where its translation
    // allows; one that reaches whole registers in the context or calls the
    // runtime gets the write-back before and the reload after it.
    HostCode translateLocal(const Instruction& in, bool tracked, uint32_t branchPc = 0);

    // The sync points of one word's own translation, before its control code.
    HostCode placeSyncPoints(const HostCode& code, uint32_t node);

    SyncPoint mark(Sync kind, uint32_t node, bool after);
    // What a write-back of a word leaves to code outside the function.
    void leavesFor(uint32_t node, uint32_t registers, uint32_t fields);

    // An access that raised an exception leaves for the guest's handler, which
    // may go on at the access again (at its branch, in a delay slot) or after it.
    void leavesAfterException(uint32_t node);

    // A function of hand-written code may hand values back in any register.
    bool keepsRegisters() const;

    // Sync points of the control code of afterNode_, after its instruction. A
    // write-back for a call, a jump out or the runtime leaves every register
    // to whatever runs next; a return only those its caller may read.
    // A write-back where control leaves (X) hands the countdown on in a
    // register instead of through the runtime.
    HostCode spillHere(Sync kind = Sync::Spill) const;
    HostCode exitSpillHere() const { return spillHere(Sync::ExitSpill); }
    HostCode returnSpillHere();
    HostCode returnReloadHere() const
    {
        return const_cast<FunctionEmitter*>(this)->mark(Sync::CallReload, afterNode_, true);
    }
    HostCode dispatchReloadHere() const
    {
        return const_cast<FunctionEmitter*>(this)->mark(Sync::DispatchReload, afterNode_, true);
    }

    static bool endsStraightLine(const Instruction& in)
    {
        return in.op == Opcode::J || in.op == Opcode::Jr || in.op == Opcode::Eret ||
               (in.op == Opcode::Beq && in.rs() == 0 && in.rt() == 0);
    }

    // Registers whose value is known here (set from constants since the last
    // label or runtime call): accesses through them fold to plain RAM accesses.
    void forgetKnownValues() { values_.forget(); }

    // A step of such a chain (one whose source is a multiple already) as the
    // product it is.
    bool translateMultiple(Translation& out, const Instruction& in) const;

    void translateTracked(Translation& out, const Instruction& in);

    void noteWrite(const Instruction& in, bool callsNothing = false) { values_.note(in, callsNothing); }

    bool isJumpedTo(uint32_t address) const;

    // A delay slot that a jump or a resume enters on its own.
    bool isLoneSlot(uint32_t address) const;

    std::optional<FillLoop> fillLoopAt(uint32_t a) const;

    std::string fillLabel(uint32_t head) const { return "F_" + upperHex(head); }

    // Code run at once where the code falls into a loop: registers spelled
    // in the forms before the head, whose word takes what the code reads.
    // The form as it was, for the caller to put back.
    RegisterForm beginAtOnce(uint32_t head);

    // On the way from the word before into the loop's head.
    HostCode fillAtOnce(uint32_t head, uint32_t from, const FillLoop& fill);

    // A loop of one straight block (FPU or word loads and stores over
    // pointers that step by a constant, FPU arithmetic, integer products
    // and sums of other registers) whose back-edge counts down: the branch
    // word, when the loop at head has that shape.
    std::optional<uint32_t> straightLoopAt(uint32_t head) const;
    // On the way in: as many iterations as both the trip count and the
    // countdown cover at once, without the countdown or the RAM tests, when
    // every access of theirs lies in RAM; the loop runs the rest.
    HostCode straightAtOnce(uint32_t head, uint32_t branch);

    // A loop of one block storing at a stride a register holds, whose
    // back-edge counts down: the branch word and the loop's shape.
    std::optional<std::pair<uint32_t, StrideLoop>> strideLoopAt(uint32_t head) const;
    // On the way in: as many passes as both the compare and the countdown
    // cover at once, without the countdown or the RAM test, when the first
    // and the last store lie in RAM; the loop runs the rest.
    HostCode strideAtOnce(uint32_t head, const StrideLoop& loop);

    // The column loop around the straight loop at innerHead, if it is one.
    std::optional<ColumnLoop> columnLoopAt(uint32_t innerHead, uint32_t innerBranch) const;
    // Where the code falls into the straight loop of a column's first pass:
    // that column and the next ones up to the last pass of the last (left to
    // the loop) side by side, each column's add chain in the guest's order,
    // when the countdown covers them all, every access lies in RAM and no
    // column's store meets a later column's loads.
    HostCode columnsAtOnce(const ColumnLoop& loop);
    // Its steps before and after the groups' loop.
    HostCode columnHeads(const ColumnLoopNames& names) const;
    HostCode columnWriteBack(const ColumnLoopNames& names) const;

    // The bounded loop at head, if it is one (BoundedLoop).
    std::optional<BoundedLoop> boundedLoopAt(uint32_t head) const;
    // Its entry test and its copy without the countdown, after the body:
    // every way into the loop from outside goes through the test.
    void emitBoundedCopy(const BoundedLoop& loop);
    // What the copy charges where it leaves from the word at source, the
    // counter's steps in the pass so far given.
    HostCode boundedExitCharge(uint32_t source, int phase) const;
    std::string boundedEntry(uint32_t head) const { return "E_" + upperHex(head); }
    // The way into a loop head from outside it: through a bounded loop's entry test.
    std::string enterLoopAt(uint32_t head) const
    {
        if (boundedLoops_.count(head) && !copying_) {
            jumpedTo_.insert(head);
            return "goto " + boundedEntry(head) + ";\n";
        }
        return jumpTo(head);
    }

    // The word after a lone slot is where that slot goes on, and the word
    // after a register jump without resolved targets where the dispatcher
    // may send it (only in the hot body of a dense function).
    bool needsLabel(uint32_t address) const;

    // A jump to a word's label, noted: the emitter asks where code jumps.
    std::string jumpTo(uint32_t address) const
    {
        jumpedTo_.insert(address);
        return "goto " + label(address) + ";\n";
    }
    std::string label(uint32_t address) const
    {
        if (copying_ && copying_->contains(address))
            return "B_" + upperHex(address);
        return (body_ == Body::EveryWord ? "D_" : "L_") + upperHex(address);
    }

    // Whether a resume at the address goes on in this body: the copy of a
    // dense function hands its loop heads to the hot body, which hands its
    // delay slots to the copy.
    bool resumesHere(uint32_t address) const;

    // A host tail call into the copy: nothing has run yet. The copy may
    // count down, so the table function of the hot body takes back what is left.
    std::string toCopy() const;

    // The second word of a branch pair.
    bool isDelaySlotWord(uint32_t address) const;

    const Instruction& delaySlotOf(const Instruction& branch) const;

    // Entered elsewhere than at the start: a jump to the cold block at the
    // end, which reloads the registers any entry needs and finds the label.
    void emitEntryDispatch();

    // The delay-slot instruction with its bookkeeping; a NOP produces nothing.
    // Loads and stores hand the branch pc to their slow path themselves.
    static bool marksDelaySlot(const Instruction& slot)
    {
        return (slot.info().flags & kEntersRuntime) != 0 && slot.info().cls != InstructionClass::Memory;
    }

    HostCode delaySlot(const Instruction& branch, const Instruction& slot);

    // Control reaching a static target after the delay slot.
    // The countdown: a sub and a branch; the cold path hands the runtime
    // what was used and leaves for the scheduler at target when it asks.
    // resume: the word of this function the run loop goes on at, or none
    // when it goes on in a callee.
    HostCode chargeUnits(int units, uint32_t target, std::optional<uint32_t> resume = std::nullopt) const;

    HostCode chargeUnits(int units, const std::string& target, std::optional<uint32_t> resume = std::nullopt,
                            const std::string& afterRefill = {}) const;

    // A call through a register: the countdown as for a direct call, then
    // the target's direct entry where it has one (a generated function's
    // first word, looked up in the module's own table), with the countdown in
    // a register; else the function table, with the countdown through the
    // runtime. A direct entry is no look-up of the runtime's: like a direct
    // call, it leaves the ring of recent pcs alone.
    HostCode pointerCall(const Instruction& branch) const;

    // A leaf's call takes $a0 and $a1 from the locals; the slot's own value of
    // them is its local already.
    static void readsArguments(NodeRegisters& slot) { slot.read |= (3u << 4) & ~slot.written; }

    static std::string leafReturn(const Instruction& branch) { return "J_" + upperHex(branch.address + 8); }

    // A call through a register to an argument leaf: its arguments in host
    // registers and nothing written back but what a later write-back may
    // look at (fastWayStores), where nothing live after the call but $v0
    // may change and no HI/LO is waiting to go back.
    bool triesLeaf(const RegisterLiveness& liveness, uint32_t node) const;
    std::string leafCall(const SyncDecision& d, const ValueForms& forms, uint32_t node) const;
    // A direct call whose callee's early way out is tried on the locals
    // first, where what is live after the call allows it.
    bool triesHeadLeaf(const RegisterLiveness& liveness, uint32_t node) const;
    std::string headLeafCall(const SyncDecision& d, const ValueForms& forms, uint32_t node) const;
    // What such a fast way writes back before it goes on: the dirty
    // registers the usual way would have left clean, less what it hands back.
    uint32_t fastWayStores(const RegisterLiveness& liveness, uint32_t node) const;
    // The call of a call's slot, or the call itself where the slot lies past the end.
    const Instruction& callOf(uint32_t node) const
    {
        const Instruction& word = code_.at(function_.start + 4 * node);
        return word.hasDelaySlot() ? word : code_.at(word.address - 4);
    }

    // A call to a hooked entry: the countdown as for a direct call, then the
    // function table; a target without a function ends the run here.
    HostCode tableCall(const Instruction& branch, const std::string& target) const;

    // The function table's call, with the countdown through the runtime.
    static std::string throughTable(const Instruction& branch, const std::string& target);

    HostCode transfer(uint32_t from, uint32_t target) const;

    // A call to a known guest function is a direct host call; the callee
    // leaves pc at the return address unless it yielded, raised an exception
    // or was stopped.
    HostCode directCall(const Instruction& branch, uint32_t target) const;

    HostCode call(const Instruction& branch, uint32_t target) const;

    HostCode call(const Instruction& branch, const std::string& target, const char* kind, const char* op) const;

    std::string fcr31() const
    {
        fieldsUsed_ |= 1u << kFcr31Field;
        return std::string("(") + kLocalFields[kFcr31Field].local;
    }

    HostCode condition(const Instruction& in) const;

    // A taken branch-and-link outside the function is a call.
    HostCode branchTransfer(const Instruction& in) const;

    // The words at a and a + 4 as the two halves of one unaligned access
    // (unalignedPairOffset), the second word entered only from the first.
    std::optional<int32_t> pairAt(uint32_t a) const;

    // Whether a loop counts down on the way from a word (a branch's taken
    // way: from its delay slot) to a target.
    bool countsDownOn(uint32_t fromNode, uint32_t target) const
    {
        return function_.countdowns.count({function_.start + 4 * fromNode, target}) != 0;
    }

    // A dense function entered at a delay slot runs it alone from here.
    std::string aloneLabel(uint32_t branch) const { return label(branch + 4) + "_alone"; }

    void emitControl(const Instruction& in, const Instruction& slot);

    void emitControlCode(const Instruction& in, const Instruction& slot);

    void emitRegisterJump(const Instruction& in, const Instruction& slot);

    // How the translations spell registers here, and what they noted they
    // read and wrote; spelling a register from a const method notes too.
    mutable RegisterForm form_;
    mutable HostCode spelled_;
    Translation spelling() const { return Translation(spelled_, form_); }
    HostCode gprU64(unsigned reg) const { return spelling().gprU64(reg); }
    HostCode gprU32(unsigned reg) const { return spelling().gprU32(reg); }
    HostCode setU64(unsigned reg, const HostCode& value) const { return spelling().setU64(reg, value); }
    HostCode setSx32(unsigned reg, const HostCode& value) const { return spelling().setSx32(reg, value); }

    const ProgramAnalysis& program_;
    const FunctionInfo& function_;
    const Body body_;
    const CodeSpace& code_;
    const ValueWidths widths_;
    const FunctionFlow flow_;
    std::vector<NodeRegisters> nodes_;
    std::vector<NodeRegisters> fieldNodes_;   // the same for HI/LO (bits of kLocalFields)
    RegisterLiveness fieldLiveness_;
    uint32_t afterNode_ = 0;   // the word whose control code is being emitted
    uint32_t pairSecond_ = 0;  // the second word of the left/right pair being emitted
    HostCode out_;
    HostCode resumeBlock_;
    RegisterValues values_;
    std::map<uint32_t, uint32_t> inlineLeaves_;  // call slot node -> the inline leaf it calls
    std::map<uint32_t, uint32_t> headLeaves_;    // ... -> the callee whose way out it tries on the locals
    std::set<uint32_t> inlineCallees_;
    std::set<uint32_t> headCallees_;
    mutable bool countsDown_ = false;   // charges, or hands the countdown to other guest code
    // The body names the context, the runtime or the countdown somewhere:
    // an argument leaf, which has none of them, is then not one.
    mutable bool namesContext_ = false;
    bool handsBudgetOn_ = false;        // hands the countdown to the runtime or takes it back
    bool givesUp_ = false;              // a leaf body's way out, for its caller to take
    mutable std::set<uint32_t> jumpedTo_;  // the words whose labels code jumps to
    uint32_t fprUsed_ = 0;
    mutable uint32_t fieldsUsed_ = 0;
    uint32_t startLive_ = 0;
    uint32_t startNarrow_ = 0;
    uint32_t startJoined_ = 0;
    bool pastFirstBranch_ = false;
    uint32_t deferred_ = 0;                // start loads deferred to the first branch's way on
    std::vector<bool> loopHeads_;          // where a loop's countdown goes back to
    std::map<uint32_t, FillLoop> fillLoops_;  // by head
    std::map<uint32_t, uint32_t> straightLoops_;  // by head: the back-edge's branch
    std::map<uint32_t, ColumnLoop> columnLoops_;  // by the head of their straight loop
    std::map<uint32_t, StrideLoop> strideLoops_;  // by head
    std::map<uint32_t, BoundedLoop> boundedLoops_;  // by head
    std::set<uint32_t> boundedExits_;               // the words their copies fall out to
    const BoundedLoop* copying_ = nullptr;          // the bounded loop whose copy is being emitted
    std::set<uint32_t> fillsAtOnce_;          // the heads whose iterations this body tries at once
    // A word that falls or jumps into a loop head, and the head.
    std::vector<std::pair<uint32_t, uint32_t>> fallsIntoLoops_;
    RegisterLiveness liveness_;            // what lay found
    ValueForms forms_;
    std::string rendered_;                 // a sparse body's locals and code, for wideCopy
    bool callsSelfCopy_ = false;
    mutable std::set<uint32_t> selfCopyCalls_;
    NamedLocals named_;                    // the register locals the printed body names
};

}  // namespace recomp::emit
