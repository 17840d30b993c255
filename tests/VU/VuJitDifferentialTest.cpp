// The recompiler against the interpreter over NOP, branch and jump programs:
// hand-written cases and random programs with preset VI registers. VI (links
// included), I, the program counter, the T stop, the end and the cycles must
// come out equal.
#include "VuBackEnds.h"

#include <random>
#include <string>
#include <vector>

namespace {

using namespace vu_test;
namespace vu = lyr::test::vu;

uint32_t lower(const char* mnemonic, uint32_t it, uint32_t is, int32_t imm)
{
    vu::Op op;
    op.ft = it;
    op.fs = is;
    op.imm = imm;
    return vu::lower(mnemonic, op);
}

class VuJitDifferential : public VuJitTest {
protected:
    void SetUp() override
    {
        VuJitTest::SetUp();
        for (uint32_t r = 1; r < 16; ++r)
            both.presetVi(r, static_cast<uint16_t>(r * 0x111));
    }

    void expectSame(uint32_t pc = 0, bool tEnable = false)
    {
        const VuOutcome jit = both.runJit(pc, tEnable);
        const VuOutcome oracle = both.runInterpreter(pc, kVu1SliceCycles, tEnable);
        EXPECT_EQ(jit, oracle);
    }

    // The same outcome but for the cycles: the recompiler counts none for
    // a load or result still in flight at the end.
    static void expectSameState(VuOutcome jit, VuOutcome oracle, const std::string& what)
    {
        jit.cycles = oracle.cycles = 0;
        EXPECT_EQ(jit, oracle) << what;
    }

    // The run from 0 and its continue on both engines, each compared but for
    // the cycles; returns the recompiler's continue.
    VuOutcome runAndContinue(bool tEnable, const std::string& what)
    {
        expectSameState(both.runJit(0, tEnable), both.runInterpreter(0, kVu1SliceCycles, tEnable), what);
        const VuOutcome jit = both.continueJit();
        expectSameState(jit, both.continueInterpreter(kVu1SliceCycles), what);
        return jit;
    }

    // 0x77 in data quadword 0x40's x, for ILW VI1, 0x40(VI0).
    void presetLoadedWord()
    {
        std::vector<uint8_t> data(0x4000, 0);
        data[0x40 * 16] = 0x77;
        both.presetData(data);
    }

    vu::Program& program() { return both.program(); }
    void nop(uint32_t bits = 0) { program().pair(vu::kUpperNop, vu::kLowerNop, bits); }
    void end()
    {
        nop(vu::kE);
        nop();
    }

    VuBackEnds both;
};

TEST_F(VuJitDifferential, EBitEndStoresTheFollowingPair)
{
    nop();
    nop();
    end();
    expectSame();
}

TEST_F(VuJitDifferential, IBitLoadsI)
{
    program().pairWithI(vu::kUpperNop, 2.5f);
    end();
    expectSame();
}

TEST_F(VuJitDifferential, ForwardBranchesAndBothSidesOfAConditional)
{
    // 0x00 IBNE VI1, VI2 -> 0x20 (taken); 0x20 IBEQ VI1, VI1 -> 0x38; 0x38 end.
    program().pair(vu::kUpperNop, lower("IBNE", 2, 1, 3));
    nop();
    nop();
    nop();
    program().pair(vu::kUpperNop, lower("IBEQ", 2, 1, 2));  // not taken
    nop();
    program().pair(vu::kUpperNop, lower("B", 0, 0, 1));  // dropped: lands on its fall-through
    nop();
    end();
    expectSame();
}

TEST_F(VuJitDifferential, BalAndJrReturnThroughTheJumpCache)
{
    // main: BAL VI15 sub twice, then end; sub: JR VI15.
    program().pair(vu::kUpperNop, lower("BAL", 15, 0, 5));  // 0x00 -> 0x30
    nop();
    program().pair(vu::kUpperNop, lower("BAL", 15, 0, 3));  // 0x10 -> 0x30
    nop();
    end();                                                  // 0x20
    program().pair(vu::kUpperNop, lower("JR", 0, 15, 0));   // 0x30
    nop();
    expectSame();
}

TEST_F(VuJitDifferential, AJrLoopRunsThroughTheJumpCache)
{
    // 0x08 VI3 -= 1; 0x18 IBEQ VI3, VI0 -> 0x38; 0x28 JR VI1 (-> 0x08). The
    // JR of the program from 0 misses once, so does the JR of the program
    // from 0x08 on the second pass; from the third on that one finds its
    // target in its cache.
    both.presetVi(1, 0x08 / 8);
    both.presetVi(3, 200);
    nop();
    program().pair(vu::kUpperNop, lower("IADDI", 3, 3, -1));  // 0x08
    nop();
    program().pair(vu::kUpperNop, lower("IBEQ", 0, 3, 3));  // 0x18
    nop();
    program().pair(vu::kUpperNop, lower("JR", 0, 1, 0));  // 0x28
    nop();
    end();  // 0x38
    expectSame();
    EXPECT_EQ(vuJit::vuRegs[1].vi[3].lane[0], 0u);
}

TEST_F(VuJitDifferential, JrToATargetKnownAtCompileTime)
{
    // VI1 = 4 (pair 0x20) by IADDI from VI0; the JR links straight to it,
    // once plainly and once with an E bit on the jump.
    for (uint32_t bits : {0u, vu::kE}) {
        program() = {};
        program().pair(vu::kUpperNop, lower("IADDI", 1, 0, 4));
        nop();
        program().pair(vu::kUpperNop, lower("JR", 0, 1, 0), bits);
        nop();
        program().pair(vu::kUpperNop, lower("IADDIU", 2, 0, 7));  // 0x20
        end();
        expectSame();
    }
}

TEST_F(VuJitDifferential, JumpsReadTheirRegisterFromBeforeAWriteRightAhead)
{
    // VI1 = 0x111 (pair 0x888) before the IADDI, 4 (pair 0x20) after it.
    for (const char* jump : {"JR", "JALR"}) {
        program() = {};
        program().pair(vu::kUpperNop, lower("IADDI", 1, 0, 4));
        program().pair(vu::kUpperNop, lower(jump, 2, 1, 0));
        nop();
        end();
        program().pair(vu::kUpperNop, lower("IADDIU", 3, 0, 7));  // 0x20
        end();
        while (program().nextAddress() < 0x888)
            nop();
        program().pair(vu::kUpperNop, lower("IADDIU", 3, 0, 9));
        end();
        expectSame();
        EXPECT_EQ(vuJit::vuRegs[1].vi[3].lane[0], 9u) << jump;
    }
}

TEST_F(VuJitDifferential, TBitStopsWhenEnabledAndIsSkippedWhenNot)
{
    nop();
    nop(vu::kT);
    nop();
    end();
    expectSame(0, true);
    expectSame(0, false);
}

TEST_F(VuJitDifferential, TBitOnIbneStopsAtEitherSide)
{
    program().pair(vu::kUpperNop, lower("IBNE", 2, 1, 2), vu::kT);
    nop();
    end();
    nop();
    end();
    expectSame(0, true);
    both.presetVi(2, both.preset[1]);
    expectSame(0, true);
}

// A T bit on an E bit's pair stops there, before the end's delay slot, when
// that pair is no branch (on a branch the end wins, below). One on the delay
// slot itself is no stop: the program ends after that pair as it would
// without it, with no T stop reported (VPU_STAT's T bit and the interrupt
// the stop raises). The recompiler stopped on the T bit in the pair right
// after the E bit; at the target of a taken branch whose delay slot holds
// the E bit, the slot there, it already ran on, as it never stops in the
// one pair of such a block. A continue goes on behind the pair on both
// engines.
TEST_F(VuJitDifferential, TBitInAnEBitsDelaySlotIsNoStop)
{
    const struct {
        const char* what;
        bool inBranchSlot;  // the E bit in the delay slot of a taken B
        uint32_t eBits, slotBits;
        bool stops;  // with the T stop enabled
    } cases[] = {{"T on the E bit's pair", false, vu::kE | vu::kT, 0, true},
                 {"T in the E bit's slot", false, vu::kE, vu::kT, false},
                 {"T in the slot of an E bit in a B's slot", true, vu::kE, vu::kT, false}};
    for (const bool tEnable : {false, true}) {
        for (const auto& c : cases) {
            const std::string what = std::string(c.what) + (tEnable ? ", enabled" : "");
            program() = {};
            program().pair(vu::kUpperNop, c.inBranchSlot ? lower("B", 0, 0, 2) : vu::kLowerNop);
            program().pair(vu::kUpperNop, lower("IADDIU", 2, 0, 5), c.eBits);
            if (c.inBranchSlot)
                program().pair(vu::kUpperNop, lower("IADDIU", 4, 0, 9));  // jumped over
            program().pair(vu::kUpperNop, lower("IADDIU", 3, 0, 1), c.slotBits);  // the end's delay slot
            program().pair(vu::kUpperNop, lower("IADDIU", 4, 0, 1));           // the continue's first pair
            end();
            const VuOutcome jit = runAndContinue(tEnable, what);
            EXPECT_EQ(jit.vi[4], 1u) << what;
            VuOutcome stopped = both.runJit(0, tEnable);
            EXPECT_EQ(stopped.tStopped, tEnable && c.stops) << what;
            EXPECT_EQ(stopped.vi[3], tEnable && c.stops ? 0x333u : 1u) << what;
        }
    }
}

// A branch or jump at 0x10 (target 0x28) behind a prologue pair at 0x00:
// 0x18 is its delay slot (VI2 = 5), 0x20 the pair after the slot (VI3 = 1),
// 0x28 the target (VI4 = 1), then the end. VI7 holds the target for JR and
// JALR, preset or set by the prologue, which the recompiler follows at
// compile time.
struct BranchAt0x10 {
    const char* what;
    uint32_t prologue;
    uint32_t word;
    bool taken;
};

const BranchAt0x10 kBranchesAt0x10[] = {
    {"B", vu::kLowerNop, lower("B", 0, 0, 2), true},
    {"IBEQ taken", vu::kLowerNop, lower("IBEQ", 0, 0, 2), true},
    {"IBNE not taken", vu::kLowerNop, lower("IBNE", 0, 0, 2), false},
    {"JR", vu::kLowerNop, lower("JR", 0, 7, 0), true},
    {"JALR", vu::kLowerNop, lower("JALR", 6, 7, 0), true},
    {"JR to a known target", lower("IADDI", 7, 0, 5), lower("JR", 0, 7, 0), true},
    {"JALR to a known target", lower("IADDI", 7, 0, 5), lower("JALR", 6, 7, 0), true},
};

void buildBranchAt0x10(vu::Program& program, const BranchAt0x10& b, uint32_t bits)
{
    program = {};
    program.pair(vu::kUpperNop, b.prologue);
    program.pair(vu::kUpperNop, vu::kLowerNop);
    program.pair(vu::kUpperNop, b.word, bits);
    program.pair(vu::kUpperNop, lower("IADDIU", 2, 0, 5));  // 0x18
    program.pair(vu::kUpperNop, lower("IADDIU", 3, 0, 1));  // 0x20
    program.pair(vu::kUpperNop, lower("IADDIU", 4, 0, 1));  // 0x28
    program.pair(vu::kUpperNop, vu::kLowerNop, vu::kE);
    program.pair(vu::kUpperNop, vu::kLowerNop);
}

// An enabled T bit on a jump stops after its delay slot at the target, with
// the T stop reported, also when the recompiler knows the target at compile
// time: it linked straight to the target there and ran on to the end.
TEST_F(VuJitDifferential, TBitOnAJumpToAKnownTargetStops)
{
    both.presetVi(7, 0x28 / 8);
    for (const auto& b : kBranchesAt0x10) {
        for (const bool tEnable : {false, true}) {
            const std::string what = std::string(b.what) + (tEnable ? ", enabled" : "");
            buildBranchAt0x10(program(), b, vu::kT);
            expectSame(0, tEnable);
            const VuOutcome stopped = both.runJit(0, tEnable);
            EXPECT_EQ(stopped.tStopped, tEnable) << what;
            EXPECT_EQ(stopped.vi[2], 5u) << what;
            EXPECT_EQ(stopped.vi[4], tEnable ? 0x444u : 1u) << what;
            if (tEnable) {
                EXPECT_EQ(stopped.pc, b.taken ? 0x28u : 0x20u) << what;
            }
            runAndContinue(tEnable, what);
        }
    }
}

// T and E on one branch or jump: the E bit's end wins on both engines, as
// the interpreter takes a stop bit on a branch for the end when the E bit is
// set. The delay slot runs and the program ends at the target (or after the
// slot when not taken) with no T stop reported; the recompiler reported one
// there. A continue goes on from that pc.
TEST_F(VuJitDifferential, TBitOnABranchWithAnEBitIsNoStop)
{
    both.presetVi(7, 0x28 / 8);
    for (const auto& b : kBranchesAt0x10) {
        for (const bool tEnable : {false, true}) {
            const std::string what = std::string(b.what) + (tEnable ? ", enabled" : "");
            buildBranchAt0x10(program(), b, vu::kT | vu::kE);
            expectSame(0, tEnable);
            const VuOutcome ended = both.runJit(0, tEnable);
            EXPECT_FALSE(ended.tStopped) << what;
            EXPECT_EQ(ended.vi[2], 5u) << what;
            EXPECT_EQ(ended.vi[3], 0x333u) << what;
            EXPECT_EQ(ended.vi[4], 0x444u) << what;
            EXPECT_EQ(ended.pc, b.taken ? 0x28u : 0x20u) << what;
            runAndContinue(tEnable, what);
        }
    }
}

// An E bit in an E bit's delay slot is no second end: the program ends
// after that slot on both engines, also when the slot holds a branch, which
// is dropped as in any E bit's slot. The recompiler took it for a new end
// and ran one more pair (and the branch).
TEST_F(VuJitDifferential, EBitInAnEBitsDelaySlotEndsAfterTheSlot)
{
    const struct {
        const char* what;
        uint32_t slotLower;
    } slots[] = {{"a plain slot", lower("IADDIU", 3, 0, 1)}, {"a B in the slot", lower("B", 0, 0, 3)}};
    for (const auto& s : slots) {
        for (const bool tEnable : {false, true}) {
            const std::string what = std::string(s.what) + (tEnable ? ", enabled" : "");
            program() = {};
            nop();
            program().pair(vu::kUpperNop, lower("IADDIU", 2, 0, 5), vu::kE);
            program().pair(vu::kUpperNop, s.slotLower, vu::kE | (tEnable ? vu::kT : 0));  // 0x10
            program().pair(vu::kUpperNop, lower("IADDIU", 4, 0, 1));                     // 0x18
            end();
            program().pair(vu::kUpperNop, lower("IADDIU", 5, 0, 1));  // 0x30, the B's target
            end();
            expectSame(0, tEnable);
            const VuOutcome ended = both.runJit(0, tEnable);
            EXPECT_FALSE(ended.tStopped) << what;
            EXPECT_EQ(ended.pc, 0x18u) << what;
            EXPECT_EQ(ended.vi[4], 0x444u) << what;
            EXPECT_EQ(ended.vi[5], 0x555u) << what;
            const VuOutcome continued = runAndContinue(tEnable, what);
            EXPECT_EQ(continued.vi[4], 1u) << what;
            EXPECT_EQ(continued.vi[5], 0x555u) << what;
        }
    }
}

// A branch in the delay slot of a taken branch or jump: the first one's
// target pair runs once, as the slot branch's delay slot, then the slot
// branch goes to its target, or on past that pair when not taken. VI3 and
// VI5 mark the pairs after the slot and after the first target, VI4 the
// first target, VI6 the slot branch's target.
TEST_F(VuJitDifferential, BranchInTheDelaySlotOfATakenBranch)
{
    const struct {
        const char* first;
        uint32_t word;
    } firsts[] = {{"JR", lower("JR", 0, 1, 0)},
                  {"JALR", lower("JALR", 2, 1, 0)},
                  {"B", lower("B", 0, 0, 5)},
                  {"IBEQ", lower("IBEQ", 0, 0, 5)}};
    const struct {
        const char* slot;
        bool taken;
    } slots[] = {{"IBEQ", true}, {"IBNE", false}};
    both.presetVi(1, 0x30 / 8);
    for (const auto& f : firsts) {
        for (const auto& s : slots) {
            program() = {};
            program().pair(vu::kUpperNop, f.word);                    // 0x00 -> 0x30
            program().pair(vu::kUpperNop, lower(s.slot, 0, 0, 8));    // 0x08 -> 0x50
            program().pair(vu::kUpperNop, lower("IADDIU", 3, 0, 1));  // 0x10
            end();
            nop();
            program().pair(vu::kUpperNop, lower("IADDIU", 4, 0, 2));  // 0x30
            program().pair(vu::kUpperNop, lower("IADDIU", 5, 0, 3));  // 0x38
            end();
            nop();
            program().pair(vu::kUpperNop, lower("IADDIU", 6, 0, 4));  // 0x50
            end();
            expectSame();
            const auto& vi = vuJit::vuRegs[1].vi;
            const std::string what = std::string(f.first) + " with " + s.slot;
            EXPECT_EQ(vi[3].lane[0], 0x333u) << what;
            EXPECT_EQ(vi[4].lane[0], 2u) << what;
            EXPECT_EQ(vi[5].lane[0], s.taken ? 0x555u : 3u) << what;
            EXPECT_EQ(vi[6].lane[0], s.taken ? 4u : 0x666u) << what;
            EXPECT_EQ(vi[2].lane[0], std::string(f.first) == "JALR" ? 2u : 0x222u) << what;
        }
    }
}

// The pair at the first target, the slot branch's delay slot, writes the
// register the branch at the slot branch's target tests: that branch reads
// the value from before the write, as after any delay slot (shrunk from
// random seed 12,708,370 with slot branches).
TEST_F(VuJitDifferential, BranchAfterASlotBranchsDelaySlotReadsTheOldValue)
{
    program().pair(vu::kUpperNop, lower("IBEQ", 0, 0, 3));  // 0x00 -> 0x20
    program().pair(vu::kUpperNop, lower("B", 0, 0, 3));     // 0x08 -> 0x28
    nop();
    nop();
    program().pair(vu::kUpperNop, lower("IADDIU", 4, 0, 0));  // 0x20
    program().pair(vu::kUpperNop, lower("IBEQ", 0, 4, 4));    // 0x28 -> 0x50 on the new value
    nop();
    program().pair(vu::kUpperNop, lower("IADDIU", 5, 0, 1));  // 0x38
    end();
    program().pair(vu::kUpperNop, lower("IADDIU", 6, 0, 2));  // 0x50
    end();
    expectSame();
    EXPECT_EQ(vuJit::vuRegs[1].vi[5].lane[0], 1u);
}

// BAL or JALR in the slot of a jump to the last pair: that pair is their
// delay slot, so the link names pair 0, wrapped like the pc (0x800 was
// one past the end).
TEST_F(VuJitDifferential, LinkInTheDelaySlotOfAJumpToTheLastPairWraps)
{
    both.presetVi(1, 0x3FF8 / 8);
    both.presetVi(7, 0x20 / 8);
    const struct {
        const char* link;
        uint32_t word;
    } links[] = {{"BAL", lower("BAL", 2, 0, 2)}, {"JALR", lower("JALR", 2, 7, 0)}};
    for (const auto& [link, word] : links) {
        program() = {};
        program().pair(vu::kUpperNop, lower("JR", 0, 1, 0));      // 0x00
        program().pair(vu::kUpperNop, word);                      // 0x08 -> 0x20
        program().pair(vu::kUpperNop, lower("IADDIU", 3, 0, 1));  // 0x10
        nop();
        program().pair(vu::kUpperNop, lower("IADDIU", 5, 0, 3));  // 0x20
        end();
        while (program().nextAddress() < 0x3FF8)
            nop();
        program().pair(vu::kUpperNop, lower("IADDIU", 4, 0, 5));  // 0x3FF8
        expectSame();
        const auto& vi = vuJit::vuRegs[1].vi;
        EXPECT_EQ(vi[2].lane[0], 0u) << link;
        EXPECT_EQ(vi[3].lane[0], 0x333u) << link;
        EXPECT_EQ(vi[4].lane[0], 5u) << link;
        EXPECT_EQ(vi[5].lane[0], 3u) << link;
    }
}

// A branch or jump in an E bit's delay slot is dropped on both engines, a
// link with it: the program stops after that pair and MSCNT goes on at the
// pair behind it (the interpreter left the branch pending, so a continue ran
// one pair and jumped, and BAL and JALR wrote their link).
TEST_F(VuJitDifferential, BranchInTheDelaySlotOfAnEBitIsDropped)
{
    both.presetVi(7, 0x30 / 8);
    const struct {
        const char* what;
        uint32_t word;
    } branches[] = {{"B", lower("B", 0, 0, 4)},
                    {"BAL", lower("BAL", 2, 0, 4)},
                    {"IBNE taken", lower("IBNE", 0, 1, 4)},
                    {"JR", lower("JR", 0, 7, 0)},
                    {"JALR", lower("JALR", 2, 7, 0)}};
    for (const auto& [what, word] : branches) {
        program() = {};
        nop(vu::kE);                                              // 0x00
        program().pair(vu::kUpperNop, word);                      // 0x08 -> 0x30
        program().pair(vu::kUpperNop, lower("IADDIU", 3, 0, 1));  // 0x10: the continue starts here
        program().pair(vu::kUpperNop, lower("IADDIU", 4, 0, 1));
        end();
        program().pair(vu::kUpperNop, lower("IADDIU", 5, 0, 1));  // 0x30
        end();
        EXPECT_EQ(both.runJit(0, false), both.runInterpreter(0, kVu1SliceCycles, false)) << what;
        const VuOutcome jit = both.continueJit();
        EXPECT_EQ(jit, both.continueInterpreter(kVu1SliceCycles)) << what;
        EXPECT_EQ(jit.vi[2], 0x222u) << what;
        EXPECT_EQ(jit.vi[4], 1u) << what;
        EXPECT_EQ(jit.vi[5], 0x555u) << what;
    }
}

// A branch dropped in an E bit's delay slot was analysed as a branch first:
// it waited on the load or write in the E bit's pair, kept that pair's old
// VI for itself, and BAL and JALR noted a link write. None of it may reach
// the code after the end: the continue reads VI1 as the E bit's pair left
// it and VI2 as it was, with the E bit on the pair before the slot and in
// the delay slot of a taken branch.
TEST_F(VuJitDifferential, BranchDroppedInAnEBitsSlotLeavesNoIntegerStateBehind)
{
    presetLoadedWord();
    both.presetVi(7, 0x40 / 8);
    both.presetVi(8, 0x222);
    const uint32_t load = vu::lower("ILW", {.dest = vu::X, .ft = 1, .imm = 0x40});
    const struct {
        const char* what;
        uint32_t ePair;  // lower of the E bit's pair
        uint32_t slot;   // the dropped branch
        uint16_t vi1;    // VI1 after the E bit's pair
    } cases[] = {{"IBNE on a load in flight", load, lower("IBNE", 0, 1, 4), 0x77},
                 {"IBEQ on a write right ahead", lower("IADDIU", 1, 0, 0x55), lower("IBEQ", 0, 1, 4), 0x55},
                 {"JR on a write right ahead", lower("IADDIU", 1, 0, 0x55), lower("JR", 0, 1, 0), 0x55},
                 {"BAL", vu::kLowerNop, lower("BAL", 2, 0, 4), 0x111},
                 {"JALR", load, lower("JALR", 2, 7, 0), 0x77}};
    for (const bool inBranchSlot : {false, true}) {
        for (const auto& c : cases) {
            const std::string what = std::string(c.what) + (inBranchSlot ? ", E bit in a slot" : "");
            program() = {};
            if (inBranchSlot)
                program().pair(vu::kUpperNop, lower("B", 0, 0, 2));  // -> the slot pair
            else
                nop();
            program().pair(vu::kUpperNop, c.ePair, vu::kE);
            if (inBranchSlot)
                program().pair(vu::kUpperNop, lower("IADDIU", 3, 0, 1));  // jumped over
            program().pair(vu::kUpperNop, c.slot);
            // The continue: VI1 into VI5, and VI6 = 0x22 while VI2 is 0x222.
            program().pair(vu::kUpperNop, vu::lower("IADD", {.fd = 5, .fs = 1}));
            program().pair(vu::kUpperNop, lower("IBEQ", 8, 2, 3));
            nop();
            program().pair(vu::kUpperNop, lower("IADDIU", 6, 0, 0x11));
            end();
            program().pair(vu::kUpperNop, lower("IADDIU", 6, 0, 0x22));
            end();
            while (program().nextAddress() < 0x100)
                program().pair(vu::kUpperNop, lower("IADDIU", 4, 0, 1));
            const VuOutcome jit = runAndContinue(false, what);
            EXPECT_EQ(jit.vi[5], c.vi1) << what;
            EXPECT_EQ(jit.vi[2], 0x222u) << what;
            EXPECT_EQ(jit.vi[6], 0x22u) << what;
            EXPECT_EQ(jit.vi[4], 0x444u) << what;
        }
    }
}

// The last pair a run ran before its end or T stop writes VI1 (0x111): a
// branch opening the continue reads VI1 from before an integer write (0x55),
// as one right behind it in the same run does, but the value a load (0x77)
// brought, which has landed by then; it branches on VI1 == 0x111, and the
// code behind it reads the new value.
TEST_F(VuJitDifferential, BranchOpeningAContinueReadsTheLastPairsOldVi)
{
    presetLoadedWord();
    both.presetVi(8, 0x111);
    constexpr uint32_t kWrite = ~0u;  // the write under test
    const struct {
        const char* what;
        std::vector<std::pair<uint32_t, uint32_t>> pairs;  // (lower, bits) from 0x00; the continue at 0x20
        bool tEnable;
    } cases[] = {
        {"E bit's slot", {{vu::kLowerNop, 0}, {vu::kLowerNop, 0}, {vu::kLowerNop, vu::kE}, {kWrite, 0}}, false},
        {"E bit in a taken branch's slot",
         {{vu::kLowerNop, 0}, {lower("B", 0, 0, 1), 0}, {vu::kLowerNop, vu::kE}, {kWrite, 0}},
         false},
        {"E bit in a not-taken branch's slot",
         {{vu::kLowerNop, 0}, {lower("IBNE", 0, 0, 1), 0}, {vu::kLowerNop, vu::kE}, {kWrite, 0}},
         false},
        {"E bit on a branch", {{vu::kLowerNop, 0}, {vu::kLowerNop, 0}, {lower("B", 0, 0, 1), vu::kE}, {kWrite, 0}}, false},
        {"T stop", {{vu::kLowerNop, 0}, {vu::kLowerNop, 0}, {vu::kLowerNop, 0}, {kWrite, vu::kT}}, true},
        {"T stop on a branch", {{vu::kLowerNop, 0}, {vu::kLowerNop, 0}, {lower("B", 0, 0, 1), vu::kT}, {kWrite, 0}}, true},
    };
    const struct {
        const char* what;
        uint32_t word;
        uint16_t vi6;  // 0x22: the branch read 0x111
    } writes[] = {{"IADDIU", lower("IADDIU", 1, 0, 0x55), 0x22},
                  {"ILW", vu::lower("ILW", {.dest = vu::X, .ft = 1, .imm = 0x40}), 0x11}};
    for (const auto& w : writes) {
        for (const auto& c : cases) {
            const std::string what = std::string(w.what) + ", " + c.what;
            program() = {};
            for (const auto& [word, bits] : c.pairs)
                program().pair(vu::kUpperNop, word == kWrite ? w.word : word, bits);
            program().pair(vu::kUpperNop, lower("IBEQ", 8, 1, 3));  // 0x20 -> 0x40
            program().pair(vu::kUpperNop, vu::lower("IADD", {.fd = 5, .fs = 1}));
            program().pair(vu::kUpperNop, lower("IADDIU", 6, 0, 0x11));
            end();
            program().pair(vu::kUpperNop, lower("IADDIU", 6, 0, 0x22));  // 0x40
            end();
            const VuOutcome jit = runAndContinue(c.tEnable, what);
            EXPECT_EQ(jit.vi[6], w.vi6) << what;
            EXPECT_EQ(jit.vi[5], w.word == writes[0].word ? 0x55u : 0x77u) << what;
        }
    }
}

// The last run ends on a pair that writes VI1 (0x111 -> 0x55), in an E bit's
// slot or under a T stop, and the pair behind it opens with IBEQ VI8 (0x111),
// VI1. A continue from there reads VI1 from before the write and branches
// (VI6 0x22); a start there opens a new program: it reads 0x55, goes on
// (0x11) and runs the block an earlier start there compiled. The program stays
// loaded between the runs.
TEST_F(VuJitDifferential, BranchOpeningAStartReadsTheLastRunsNewVi)
{
    both.presetVi(8, 0x111);
    const struct {
        const char* what;
        uint32_t endBits, writeBits;
        bool tEnable;
    } ends[] = {{"E bit's slot", vu::kE, 0, false}, {"T stop", 0, vu::kT, true}};
    const struct {
        const char* what;
        bool start;
        uint16_t vi6;
    } runs[] = {{"start", true, 0x11}, {"continue", false, 0x22}};
    for (const auto& e : ends) {
        program() = {};
        nop(e.endBits);                                                           // 0x00
        program().pair(vu::kUpperNop, lower("IADDIU", 1, 0, 0x55), e.writeBits);
        program().pair(vu::kUpperNop, lower("IBEQ", 8, 1, 4));  // 0x10 -> 0x38
        nop();
        program().pair(vu::kUpperNop, lower("IADDIU", 6, 0, 0x11));
        end();
        program().pair(vu::kUpperNop, lower("IADDIU", 6, 0, 0x22));  // 0x38
        end();
        for (const auto& r : runs) {
            const std::string what = std::string(e.what) + ", " + r.what;
            expectSame(0x10, e.tEnable);
            const size_t blocks = vu1State().quick[0x10 / 8].blockList->quickVector.size();
            EXPECT_EQ(both.startJitAgain(0), both.startInterpreterAgain(0, kVu1SliceCycles)) << what;
            const VuOutcome jit = r.start ? both.startJitAgain(0x10) : both.continueJit();
            const VuOutcome oracle =
                r.start ? both.startInterpreterAgain(0x10, kVu1SliceCycles) : both.continueInterpreter(kVu1SliceCycles);
            EXPECT_EQ(jit, oracle) << what;
            EXPECT_EQ(jit.vi[6], r.vi6) << what;
            if (r.start) {
                EXPECT_EQ(vu1State().quick[0x10 / 8].blockList->quickVector.size(), blocks) << what;
            }
        }
    }
}

// The same at the target of a taken branch whose delay slot holds the E bit:
// that pair is the E bit's delay slot, so a branch or jump there is dropped,
// link and all (the recompiler ran it in the one-pair block there, and BAL
// and JALR wrote their link).
TEST_F(VuJitDifferential, BranchAtTheTargetOfABranchWithAnEBitInItsSlotIsDropped)
{
    both.presetVi(7, 0x40 / 8);
    const struct {
        const char* what;
        uint32_t word;
    } branches[] = {{"B", lower("B", 0, 0, 3)},
                    {"BAL", lower("BAL", 2, 0, 3)},
                    {"JALR", lower("JALR", 2, 7, 0)}};
    for (const auto& [what, word] : branches) {
        program() = {};
        program().pair(vu::kUpperNop, lower("B", 0, 0, 3));       // 0x00 -> 0x20
        nop(vu::kE);                                              // 0x08
        program().pair(vu::kUpperNop, lower("IADDIU", 3, 0, 1));  // skipped
        nop();
        program().pair(vu::kUpperNop, word);                      // 0x20 -> 0x40
        program().pair(vu::kUpperNop, lower("IADDIU", 4, 0, 1));  // 0x28: the continue starts here
        end();
        program().pair(vu::kUpperNop, lower("IADDIU", 5, 0, 1));  // 0x40
        end();
        EXPECT_EQ(both.runJit(0, false), both.runInterpreter(0, kVu1SliceCycles, false)) << what;
        const VuOutcome jit = both.continueJit();
        EXPECT_EQ(jit, both.continueInterpreter(kVu1SliceCycles)) << what;
        EXPECT_EQ(jit.vi[2], 0x222u) << what;
        EXPECT_EQ(jit.vi[3], 0x333u) << what;
        EXPECT_EQ(jit.vi[4], 1u) << what;
        EXPECT_EQ(jit.vi[5], 0x555u) << what;
    }
}

// Random valid programs: forward branches (backward ones only when never
// taken), subroutines called by BAL/JALR and left by JR, I bits, T and D
// bits; no branch in a delay slot and no E bit on a branch.
class RandomProgram {
public:
    explicit RandomProgram(uint32_t seed) : rng(seed) {}

    void build(VuBackEnds& both)
    {
        for (uint32_t r = 1; r < 16; ++r)
            vi[r] = static_cast<uint16_t>(pick(4) == 0 ? 0 : (pick(3) == 0 ? 0x8000 | rng() : rng() % 8));
        const uint32_t subs = 1 + pick(3);
        const uint32_t mainPairs = 8 + pick(40);
        const uint32_t subPairs = 4 + pick(8);
        std::vector<uint32_t> subStart;
        for (uint32_t s = 0; s < subs; ++s)
            subStart.push_back((mainPairs + 2 + s * subPairs) * 8);
        words.assign((mainPairs + 2 + subs * subPairs) * 2, 0);
        for (size_t p = 0; p < words.size() / 2; ++p)
            set(uint32_t(p), vu::kLowerNop, vu::kUpperNop);
        fill(0, mainPairs, subStart, true);
        set(mainPairs, vu::kLowerNop, vu::kUpperNop | vu::kE);
        for (uint32_t s = 0; s < subs; ++s) {
            const uint32_t first = subStart[s] / 8;
            fill(first, first + subPairs - 2, {}, false);
            // JR through the link register the callers use.
            set(first + subPairs - 2, lower("JR", 0, kLink, 0), vu::kUpperNop);
        }
        for (uint32_t r = 1; r < 16; ++r)
            both.presetVi(r, vi[r]);
        auto& out = both.program();
        for (size_t p = 0; p < words.size() / 2; ++p)
            out.pair(words[2 * p + 1], words[2 * p]);
        both.presetI(0);
    }

private:
    static constexpr uint32_t kLink = 15;

    uint32_t pick(uint32_t n) { return rng() % n; }
    void set(uint32_t pair, uint32_t lowerWord, uint32_t upperWord)
    {
        words[2 * pair] = lowerWord;
        words[2 * pair + 1] = upperWord;
    }
    bool taken(const char* kind, uint32_t is, uint32_t it) const
    {
        const auto s = static_cast<int16_t>(vi[is]);
        const std::string k = kind;
        if (k == "IBEQ")
            return vi[is] == vi[it];
        if (k == "IBNE")
            return vi[is] != vi[it];
        if (k == "IBLTZ")
            return s < 0;
        if (k == "IBGTZ")
            return s > 0;
        if (k == "IBLEZ")
            return s <= 0;
        return s >= 0;
    }

    // Pairs [first, last): a branch never in a delay slot, forward targets
    // inside the range (the range's last pair is a fall-through pair).
    void fill(uint32_t first, uint32_t last, const std::vector<uint32_t>& subs, bool calls)
    {
        static const char* const kConditional[] = {"IBEQ", "IBNE", "IBLTZ", "IBGTZ", "IBLEZ", "IBGEZ"};
        for (uint32_t p = first; p + 2 < last; ++p) {
            uint32_t upperWord = vu::kUpperNop;
            if (pick(12) == 0)
                upperWord |= vu::kT;
            if (pick(12) == 0)
                upperWord |= vu::kD;
            const uint32_t roll = pick(10);
            if (roll < 3) {
                set(p, vu::kLowerNop, upperWord);
                continue;
            }
            if (roll == 3) {
                const float value = float(int32_t(rng() % 2001) - 1000) / 8.0f;
                uint32_t bits;
                std::memcpy(&bits, &value, 4);
                set(p, bits, upperWord | vu::kI);
                continue;
            }
            if (roll == 4 && calls && !subs.empty()) {
                const uint32_t target = subs[pick(uint32_t(subs.size()))];
                const int32_t offset = int32_t(target / 8) - int32_t(p + 1);
                set(p, lower("BAL", kLink, 0, offset), upperWord);
                ++p;  // the delay slot stays a plain pair
                continue;
            }
            if (roll == 5 && calls && !subs.empty()) {
                // JALR through a register preset to the subroutine's pair index.
                const uint32_t reg = 9 + pick(3);
                vi[reg] = static_cast<uint16_t>(subs[pick(uint32_t(subs.size()))] / 8);
                set(p, lower("JALR", kLink, reg, 0), upperWord);
                ++p;
                continue;
            }
            const char* kind = kConditional[pick(6)];
            const uint32_t is = 1 + pick(8), it = 1 + pick(8);
            const bool backward = p > first + 2 && pick(4) == 0;
            int32_t offset;
            if (backward && !taken(kind, is, it)) {
                offset = -int32_t(1 + pick(p - first));
            } else {
                const uint32_t room = last - (p + 2);
                offset = int32_t(1 + pick(room));
                if (pick(3) == 0)
                    kind = "B";
            }
            set(p, lower(kind, it, is, offset), upperWord);
            ++p;
        }
    }

public:
    uint16_t vi[16] = {};

private:
    std::mt19937 rng;
    std::vector<uint32_t> words;
};

TEST_F(VuJitDifferential, RandomBranchPrograms)
{
    for (uint32_t seed = 1; seed <= 2000; ++seed) {
        VuBackEnds fresh;
        RandomProgram generator(seed);
        generator.build(fresh);
        const bool tEnable = (seed & 1) != 0;
        const VuOutcome jit = fresh.runJit(0, tEnable);
        const VuOutcome oracle = fresh.runInterpreter(0, kVu1SliceCycles, tEnable);
        std::string listing;
        const auto& w = fresh.program().words();
        for (size_t k = 0; k + 1 < w.size(); k += 2)
            listing += "\n" + std::to_string(k * 4) + ": " + std::to_string(w[k]) + " " + std::to_string(w[k + 1]);
        ASSERT_EQ(jit, oracle) << "seed " << seed << listing;
    }
}

} // namespace
