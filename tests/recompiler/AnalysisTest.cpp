// Function, label and jump-table analysis, and the build failure for an
// instruction without a translation, on small hand-assembled programs and on
// the compiled guest program.
#include "Analysis.h"
#include "Clobbers.h"
#include "Emitter.h"
#include "FunctionEmitter.h"
#include "FunctionPrinter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace recomp;

// A few encoders, enough for the fixtures below.
namespace enc {
uint32_t addiu(unsigned rt, unsigned rs, int16_t imm) { return 9u << 26 | rs << 21 | rt << 16 | uint16_t(imm); }
uint32_t j(uint32_t target) { return 2u << 26 | ((target >> 2) & 0x3FFFFFF); }
uint32_t jal(uint32_t target) { return 3u << 26 | ((target >> 2) & 0x3FFFFFF); }
uint32_t bgez(unsigned rs, int16_t words) { return 1u << 26 | rs << 21 | 1u << 16 | uint16_t(words); }
uint32_t jr(unsigned rs) { return rs << 21 | 8; }
uint32_t jalr(unsigned rs, unsigned rd = 31) { return rs << 21 | rd << 11 | 9; }
uint32_t syscall() { return 12; }
uint32_t tlbwi() { return 0x42000002u; }
uint32_t sltiu(unsigned rt, unsigned rs, int16_t imm) { return 11u << 26 | rs << 21 | rt << 16 | uint16_t(imm); }
uint32_t beql(unsigned rs, unsigned rt, int16_t words) { return 20u << 26 | rs << 21 | rt << 16 | uint16_t(words); }
uint32_t sll(unsigned rd, unsigned rt, unsigned sa) { return rt << 16 | rd << 11 | sa << 6; }
uint32_t lui(unsigned rt, uint16_t imm) { return 15u << 26 | rt << 16 | imm; }
uint32_t addu(unsigned rd, unsigned rs, unsigned rt) { return rs << 21 | rt << 16 | rd << 11 | 33; }
uint32_t lw(unsigned rt, unsigned base, int16_t offset) { return 35u << 26 | base << 21 | rt << 16 | uint16_t(offset); }
uint32_t bne(unsigned rs, unsigned rt, int16_t words) { return 5u << 26 | rs << 21 | rt << 16 | uint16_t(words); }
uint32_t beq(unsigned rs, unsigned rt, int16_t words) { return 4u << 26 | rs << 21 | rt << 16 | uint16_t(words); }
uint32_t b(int16_t words) { return 4u << 26 | uint16_t(words); }
uint32_t lwl(unsigned rt, unsigned base, int16_t offset) { return 34u << 26 | base << 21 | rt << 16 | uint16_t(offset); }
uint32_t lwr(unsigned rt, unsigned base, int16_t offset) { return 38u << 26 | base << 21 | rt << 16 | uint16_t(offset); }
uint32_t mult(unsigned rs, unsigned rt) { return rs << 21 | rt << 16 | 0x18; }
uint32_t mult(unsigned rd, unsigned rs, unsigned rt) { return rs << 21 | rt << 16 | rd << 11 | 0x18; }
uint32_t mflo(unsigned rd) { return rd << 11 | 0x12; }
uint32_t mfhi(unsigned rd) { return rd << 11 | 0x10; }
uint32_t dsll(unsigned rd, unsigned rt, unsigned sa) { return rt << 16 | rd << 11 | sa << 6 | 56; }
uint32_t daddu(unsigned rd, unsigned rs, unsigned rt) { return rs << 21 | rt << 16 | rd << 11 | 45; }
uint32_t dsll32(unsigned rd, unsigned rt, unsigned sa) { return rt << 16 | rd << 11 | sa << 6 | 60; }
uint32_t sd(unsigned rt, unsigned base, int16_t offset) { return 63u << 26 | base << 21 | rt << 16 | uint16_t(offset); }
uint32_t ld(unsigned rt, unsigned base, int16_t offset) { return 55u << 26 | base << 21 | rt << 16 | uint16_t(offset); }
uint32_t sw(unsigned rt, unsigned base, int16_t offset) { return 43u << 26 | base << 21 | rt << 16 | uint16_t(offset); }
uint32_t move(unsigned rd, unsigned rs) { return rs << 21 | rd << 11 | 37; }
uint32_t sb(unsigned rt, unsigned base, int16_t offset) { return 40u << 26 | base << 21 | rt << 16 | uint16_t(offset); }
uint32_t bnel(unsigned rs, unsigned rt, int16_t words) { return 21u << 26 | rs << 21 | rt << 16 | uint16_t(words); }
uint32_t movz(unsigned rd, unsigned rs, unsigned rt) { return rs << 21 | rt << 16 | rd << 11 | 10; }
uint32_t lwc1(unsigned ft, unsigned base, int16_t offset) { return 49u << 26 | base << 21 | ft << 16 | uint16_t(offset); }
uint32_t swc1(unsigned ft, unsigned base, int16_t offset) { return 57u << 26 | base << 21 | ft << 16 | uint16_t(offset); }
uint32_t mtc1(unsigned rt, unsigned fs) { return 0x11u << 26 | 4u << 21 | rt << 16 | fs << 11; }
// Single-precision COP1 arithmetic: ADD.S 0, MUL.S 2, NEG.S 7.
uint32_t fpuS(unsigned funct, unsigned fd, unsigned fs, unsigned ft = 0)
{
    return 0x11u << 26 | 16u << 21 | ft << 16 | fs << 11 | fd << 6 | funct;
}
uint32_t andi(unsigned rt, unsigned rs, uint16_t imm) { return 12u << 26 | rs << 21 | rt << 16 | imm; }
uint32_t srl(unsigned rd, unsigned rt, unsigned sa) { return rt << 16 | rd << 11 | sa << 6 | 2; }
constexpr uint32_t nop = 0;
}  // namespace enc

ElfImage programAt0x100000(const std::vector<uint32_t>& words)
{
    ElfImage image;
    image.entry = 0x100000;
    ElfSegment text;
    text.vaddr = 0x100000;
    text.flags = 5;
    text.memSize = uint32_t(words.size() * 4);
    for (uint32_t word : words)
        for (int i = 0; i < 4; ++i)
            text.bytes.push_back(uint8_t(word >> (8 * i)));
    image.segments.push_back(text);
    return image;
}

// Registers as a bit set.
uint32_t regs(std::initializer_list<unsigned> list)
{
    uint32_t bits = 0;
    for (const unsigned r : list)
        bits |= 1u << r;
    return bits;
}

// A function's body laid out on its records, nothing printed: its sync
// points' decisions and its values' forms. A dense function's is its hot
// body, which sees it as a sparse one.
struct LaidOut {
    LaidOut(const ProgramAnalysis& program, uint32_t entry)
        : info(sparse(*program.functionAt(entry))),
          emitter(program, info, program.functionAt(entry)->dense ? emit::Body::Hot : emit::Body::Sparse), start(entry)
    {
        emitter.lay();
        decisions = emitter.syncDecisions();
    }
    // The one decision of a kind at a word.
    emit::SyncDecision at(Sync kind, uint32_t address) const
    {
        std::vector<emit::SyncDecision> found;
        for (const emit::SyncDecision& d : decisions)
            if (d.kind == kind && d.address == address)
                found.push_back(d);
        EXPECT_EQ(found.size(), 1u) << "sync points of kind " << int(kind) << " at " << std::hex << address;
        return found.empty() ? emit::SyncDecision{kind, address, false} : found.front();
    }
    // Registers in their int32_t local after the word's instruction.
    uint32_t narrowAfter(uint32_t address) const { return emitter.forms().after[(address - start) / 4]; }

    static FunctionInfo sparse(FunctionInfo function)
    {
        function.dense = false;
        return function;
    }

    const FunctionInfo info;
    emit::FunctionEmitter emitter;
    uint32_t start;
    std::vector<emit::SyncDecision> decisions;
};

// The loop heads whose iterations a function f of these words tries at once.
std::set<uint32_t> loopsAtOnceIn(const std::vector<uint32_t>& words)
{
    ElfImage elf = programAt0x100000(words);
    elf.symbols.push_back({"f", 0x100000, uint32_t(4 * words.size()), true});
    const ProgramAnalysis program = analyzeProgram(elf, {}, {});
    return LaidOut(program, 0x100000).emitter.loopsAtOnce();
}

TEST(Analysis, FindsResumeLabelsOfASparseFunction)
{
    // 0x100000: entry; a call, a loop and a SYSCALL; a second function called.
    const ElfImage elf = programAt0x100000({
        enc::addiu(2, 0, 6),         // 100000
        enc::jal(0x100028),          // 100004
        enc::nop,                    // 100008
        enc::addiu(2, 2, -1),        // 10000c  <- return point, loop head
        enc::bgez(2, -2),            // 100010  back to 10000c
        enc::nop,                    // 100014
        enc::syscall(),              // 100018
        enc::jr(31),                 // 10001c  <- after SYSCALL
        enc::nop,                    // 100020
        enc::nop,                    // 100024  padding
        enc::jr(31),                 // 100028  callee
        enc::nop,                    // 10002c
    });
    const ProgramAnalysis program = analyzeProgram(elf, {}, {});
    ASSERT_EQ(program.functions.size(), 2u);
    const FunctionInfo& main = program.functions[0];
    EXPECT_FALSE(main.dense);
    EXPECT_EQ(main.end, 0x100024u);
    EXPECT_EQ(main.resumeLabels, (std::set<uint32_t>{0x10000c, 0x10001c}));
    EXPECT_EQ(program.functions[1].start, 0x100028u);
}

// Where a loop counts down and resumes: on the way back to the word every
// way into the loop passes, where there is one; else at every backward branch.
TEST(Analysis, LoopsCountDownOnTheWayBackToTheirHead)
{
    using Edges = std::set<std::pair<uint32_t, uint32_t>>;
    struct Case {
        const char* name;
        std::vector<uint32_t> words;
        Edges countdowns;
        std::set<uint32_t> resumeLabels;
    };
    const Case cases[] = {
        {"entered by a jump to its test: back where the body falls into the test",
         {
             enc::b(3),               // 100000  to 100010
             enc::nop,                // 100004
             enc::addiu(2, 2, -1),    // 100008  body
             enc::addiu(3, 3, 1),     // 10000c
             enc::bgez(2, -3),        // 100010  head: to 100008
             enc::nop,                // 100014
             enc::jr(31),             // 100018
             enc::nop,                // 10001c
         },
         {{0x10000c, 0x100010}},
         {0x100010}},
        {"back by a likely branch not taken",
         {
             enc::b(3),               // 100000  to 100010
             enc::nop,                // 100004
             enc::beql(2, 5, 4),      // 100008  to 10001c when at the limit
             enc::nop,                // 10000c
             enc::addiu(2, 2, 1),     // 100010  head
             enc::bne(2, 4, -4),      // 100014  to 100008
             enc::nop,                // 100018
             enc::jr(31),             // 10001c
             enc::nop,                // 100020
         },
         {{0x100008, 0x100010}, {0x10000c, 0x100010}},
         {0x100010}},
        {"two ways in, no head: every backward branch",
         {
             enc::bne(4, 0, 2),       // 100000  to 10000c
             enc::nop,                // 100004
             enc::addiu(2, 2, 1),     // 100008
             enc::addiu(2, 2, 2),     // 10000c
             enc::bne(2, 5, -3),      // 100010  to 100008
             enc::nop,                // 100014
             enc::jr(31),             // 100018
             enc::nop,                // 10001c
         },
         {{0x100014, 0x100008}},
         {0x100008}},
        {"a jump back to an earlier return closes no loop",
         {
             enc::bne(4, 0, 3),       // 100000  to 100010
             enc::nop,                // 100004
             enc::jr(31),             // 100008
             enc::nop,                // 10000c
             enc::addiu(2, 0, 1),     // 100010
             enc::b(-4),              // 100014  to 100008
             enc::nop,                // 100018
         },
         {},
         {}},
    };
    for (const Case& c : cases) {
        ElfImage elf = programAt0x100000(c.words);
        elf.symbols.push_back({"f", 0x100000, uint32_t(c.words.size() * 4), true});
        const ProgramAnalysis program = analyzeProgram(elf, {}, {});
        const FunctionInfo& f = program.functions.at(0);
        EXPECT_EQ(f.countdowns, c.countdowns) << c.name;
        EXPECT_EQ(f.resumeLabels, c.resumeLabels) << c.name;
    }
}

// What a function hands back changed: a register it saves and takes back
// from the same slot, with $sp back where it was, counts as kept; so does one
// it never writes, unless something it calls or jumps to may change it.
TEST(Analysis, AFunctionKeepsWhatItLeavesAloneOrPutsBack)
{
    using namespace enc;
    constexpr uint32_t v0 = 1u << 2, v1 = 1u << 3, a0 = 1u << 4, t0 = 1u << 8, s0 = 1u << 16, sp = 1u << 29;
    constexpr uint32_t allButSp = ~(sp | 1u);
    // The callee at 0x100100 (g) changes only $v1.
    struct Case {
        const char* what;
        std::vector<uint32_t> f;
        uint32_t clobbers;
    } const cases[] = {
        {"saves $s0 and $ra around a call, writes $v0 and $t0",
         {addiu(29, 29, -16), sd(16, 29, 0), sd(31, 29, 8), addiu(16, 4, 1), jal(0x100100), addiu(8, 0, 3),
          addu(2, 16, 2), ld(16, 29, 0), ld(31, 29, 8), jr(31), addiu(29, 29, 16)},
         v0 | v1 | t0},
        {"changes $s0 without saving it", {addiu(16, 16, 1), jr(31), nop}, s0},
        {"takes $s0 back from another slot",
         {addiu(29, 29, -16), sd(16, 29, 0), addiu(16, 0, 5), ld(16, 29, 8), jr(31), addiu(29, 29, 16)}, s0},
        {"overwrites the slot before taking $s0 back",
         {addiu(29, 29, -16), sd(16, 29, 0), sw(4, 29, 4), addiu(16, 0, 5), ld(16, 29, 0), jr(31), addiu(29, 29, 16)},
         s0},
        {"puts $sp back on one way out only",
         {addiu(29, 29, -16), bgez(4, 3), nop, jr(31), addiu(29, 29, 16), jr(31), nop}, sp},
        {"keeps $s0 in another register and moves it back",
         {move(8, 16), addiu(16, 0, 1), move(16, 8), jr(31), nop}, t0},
        {"calls through a register",
         {addiu(29, 29, -16), sd(16, 29, 0), sd(31, 29, 8), jalr(25), nop, ld(16, 29, 0), ld(31, 29, 8), jr(31),
          addiu(29, 29, 16)},
         allButSp & ~(s0 | (1u << 31))},
        {"makes a system call", {syscall(), jr(31), nop}, allButSp},
        {"jumps on into g", {addiu(4, 0, 1), j(0x100100), nop}, a0 | v1},
        {"calls itself", {addiu(29, 29, -16), sd(31, 29, 0), bgez(4, 4), addiu(4, 4, -1), jal(0x100000), nop,
                          addiu(2, 2, 1), ld(31, 29, 0), jr(31), addiu(29, 29, 16)},
         v0 | a0},
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> words = c.f;
        words.resize(0x40, nop);
        words.insert(words.end(), {addiu(3, 0, 1), jr(31), nop});
        ElfImage elf = programAt0x100000(words);
        elf.symbols.push_back({"f", 0x100000, uint32_t(c.f.size() * 4), true});
        elf.symbols.push_back({"g", 0x100100, 12, true});
        const ProgramAnalysis program = analyzeProgram(elf, {}, {});
        ASSERT_NE(program.functionAt(0x100100), nullptr) << c.what;
        EXPECT_EQ(program.functionAt(0x100100)->clobbers, v1) << c.what;
        EXPECT_EQ(program.functionAt(0x100000)->clobbers, c.clobbers) << c.what << std::hex << " got 0x"
                                                                        << program.functionAt(0x100000)->clobbers;
    }
}

TEST(Analysis, AnExecutableWithoutAFunctionToRecompileIsAnError)
{
    // Each of these once gave a module without functions and a success.
    struct Case {
        const char* name;
        ElfImage elf;
        const char* message;
    };
    ElfImage atTheTop = programAt0x100000({enc::jr(31), enc::nop});
    atTheTop.segments[0].vaddr = 0xFFFFFFF8;  // ends exactly at 4 GiB
    atTheTop.entry = 0xFFFFFFF8;
    ElfImage unaligned = programAt0x100000({enc::jr(31), enc::nop});
    unaligned.entry = 0x100002;
    ElfImage outside = programAt0x100000({enc::jr(31), enc::nop});
    outside.entry = 0x200000;
    const Case cases[] = {
        {"segment ending at 4 GiB", atTheTop, "executable segment at 0xfffffff8 reaches the end of the 32-bit address space"},
        {"unaligned entry", unaligned, "the entry point 0x100002 is not a 4-aligned address of an executable segment"},
        {"entry outside the code", outside, "the entry point 0x200000 is not a 4-aligned address"},
    };
    for (const Case& c : cases) {
        try {
            analyzeProgram(c.elf, {}, {});
            ADD_FAILURE() << c.name << ": no error";
        } catch (const AnalysisError& e) {
            EXPECT_THAT(e.what(), testing::HasSubstr(c.message)) << c.name;
        }
    }
}

TEST(Analysis, JalrMakesAFunctionDense)
{
    const ElfImage elf = programAt0x100000({enc::jalr(2), enc::nop, enc::jr(31), enc::nop});
    const ProgramAnalysis program = analyzeProgram(elf, {}, {});
    ASSERT_EQ(program.functions.size(), 1u);
    EXPECT_TRUE(program.functions[0].dense);
}

TEST(Analysis, ResolvesTheCompilersJumpTables)
{
    const ElfImage elf = loadElfFile(RECOMP_INTEGER_ELF);
    const ProgramAnalysis program = analyzeProgram(elf, {}, {});
    for (const auto& [name, cases] : {std::pair{"dispatch_switch", 8u}, std::pair{"dispatch_offset", 6u}}) {
        const ElfSymbol* symbol = elf.findSymbol(name);
        ASSERT_NE(symbol, nullptr);
        const FunctionInfo* function = program.functionAt(symbol->value);
        ASSERT_NE(function, nullptr) << name;
        EXPECT_FALSE(function->dense) << name;
        ASSERT_EQ(function->jumpTables.size(), 1u) << name;
        EXPECT_EQ(function->jumpTables.begin()->second.targets.size(), cases) << name;
    }
}

TEST(Analysis, ABoundCheckThatIsLikelySkipsItsSlotOnTheTablePath)
{
    // The slot of the BEQL runs only on the default path: the table is indexed
    // by $a0 * 4 at 0x200000, not by ($a0 + 1) * 4.
    ElfImage elf = programAt0x100000({
        enc::sltiu(1, 4, 3),          // 100000
        enc::beql(1, 0, 0xD),         // 100004  to the default at 10003c
        enc::addiu(4, 4, 1),          // 100008  default path only
        enc::sll(4, 4, 2),            // 10000c
        enc::lui(8, 0x20),            // 100010
        enc::addu(8, 8, 4),           // 100014
        enc::lw(8, 8, 0),             // 100018
        enc::jr(8),                   // 10001c
        enc::nop,                     // 100020
        enc::jr(31), enc::addiu(2, 0, 1),   // 100024 case 0
        enc::jr(31), enc::addiu(2, 0, 2),   // 10002c case 1
        enc::jr(31), enc::addiu(2, 0, 3),   // 100034 case 2
        enc::jr(31), enc::addiu(2, 0, -1),  // 10003c default
    });
    ElfSegment table;
    table.vaddr = 0x200000;
    table.flags = 4;
    for (uint32_t target : {0x100024u, 0x10002cu, 0x100034u, 0x10003cu})
        for (int i = 0; i < 4; ++i)
            table.bytes.push_back(uint8_t(target >> (8 * i)));
    table.memSize = uint32_t(table.bytes.size());
    elf.segments.push_back(table);
    const ProgramAnalysis program = analyzeProgram(elf, {}, {});
    ASSERT_FALSE(program.functions.empty());
    const FunctionInfo& function = program.functions[0];
    ASSERT_EQ(function.jumpTables.size(), 1u);
    const JumpTable& resolved = function.jumpTables.begin()->second;
    EXPECT_EQ(resolved.tableAddress, 0x200000u);
    EXPECT_EQ(resolved.targets, (std::vector<uint32_t>{0x100024, 0x10002c, 0x100034}));
}

TEST(Emitter, AnInstructionWithoutTranslationFailsWithItsAddress)
{
    const ElfImage elf = programAt0x100000({enc::addiu(2, 0, 1), enc::tlbwi(), enc::jr(31), enc::nop});
    const ProgramAnalysis program = analyzeProgram(elf, {}, {});
    try {
        emitFunction(program, program.functions.at(0));
        FAIL() << "emitted code for tlbwi";
    } catch (const EmitError& error) {
        EXPECT_NE(std::string(error.what()).find("0x100004: no translation for 'tlbwi'"), std::string::npos)
            << error.what();
    }
}

TEST(Emitter, ARunOfAccessesThroughAConstantBaseFoldsToPlainRam)
{
    const ElfImage elf = programAt0x100000({
        enc::lui(8, 0x20), enc::lw(2, 8, 0x10), enc::lw(3, 8, 0x14), enc::lw(4, 8, 0x18), enc::jr(31), enc::nop});
    const ProgramAnalysis program = analyzeProgram(elf, {}, {});
    const std::string code = emitFunction(program, program.functions.at(0));
    EXPECT_EQ(code.find("gen::load32"), std::string::npos) << code;
    for (const char* offset : {"0x200010u", "0x200014u", "0x200018u"})
        EXPECT_NE(code.find(std::string("loadRam<uint32_t>(rdram, ") + offset), std::string::npos) << offset;
}

// $a0 arrives with 64 unknown bits and then counts a loop: the argument stays
// in the 64-bit local, the counter gets the 32-bit one, widened only where
// the context sees it (a yield: the return leaves $a0 dead).
TEST(Emitter, ARegistersValuesAreTypedEachOnItsOwn)
{
    const ElfImage elf = programAt0x100000({enc::addu(2, 4, 4), enc::addiu(4, 0, 0), enc::addiu(4, 4, 1),
                                            enc::bne(4, 2, -2), enc::nop, enc::jr(31), enc::nop});
    const ProgramAnalysis program = analyzeProgram(elf, {}, {});
    const LaidOut f(program, 0x100000);
    EXPECT_EQ(f.emitter.forms().start & regs({4}), 0u) << "$a0 arrives in 64 bits";
    EXPECT_EQ(f.emitter.startLive(), regs({4, 31}));
    for (const uint32_t word : {0x100004u, 0x100008u})
        EXPECT_NE(f.narrowAfter(word) & regs({4}), 0u) << std::hex << word;
    // The yield at the back-edge widens it.
    const emit::SyncDecision yield = f.at(Sync::ColdSpill, 0x100010);
    EXPECT_EQ(yield.stored & yield.narrow & regs({4}), regs({4}));
    const std::string code = emitFunction(program, program.functions.at(0));
    EXPECT_EQ(code.find("_wide"), std::string::npos) << "the loop carries no start value\n" << code;
}

// $a0 arrives with 64 unknown bits and a loop carries it on, or reads it in
// every pass: the body takes it for a 32-bit value once its entry has checked
// it, and a copy with the 64-bit local runs otherwise.
TEST(Emitter, AValueALoopTakesInIsCheckedAtTheStart)
{
    const std::vector<uint32_t> programs[] = {
        {
            enc::addiu(2, 0, 0),     // 100000
            enc::addu(2, 2, 4),      // 100004  loop: v0 += a0
            enc::addiu(4, 4, -1),    // 100008
            enc::bne(4, 0, -3),      // 10000c  to 100004
            enc::nop,                // 100010
            enc::jr(31),             // 100014
            enc::nop,                // 100018
        },
        {
            enc::addiu(2, 0, 0),     // 100000
            enc::addiu(2, 2, 1),     // 100004  loop: v0 += 1 up to a0
            enc::bne(2, 4, -2),      // 100008  to 100004
            enc::nop,                // 10000c
            enc::jr(31),             // 100010
            enc::nop,                // 100014
        },
    };
    for (const std::vector<uint32_t>& words : programs) {
        const ElfImage elf = programAt0x100000(words);
        const ProgramAnalysis program = analyzeProgram(elf, {}, {});
        const std::string code = emitFunction(program, program.functions.at(0));
        const size_t hot = code.find("int64_t guestEntry_100000(");
        ASSERT_NE(hot, std::string::npos) << code;
        const std::string wide = code.substr(0, hot), narrow = code.substr(hot);
        EXPECT_NE(wide.find("static int64_t guestEntry_100000_wide("), std::string::npos) << code;
        EXPECT_NE(wide.find("uint64_t a0 = ctx->gpr[4].u64[0];"), std::string::npos) << wide;
        for (const char* line : {"int32_t a0_32 = ctx->gpr[4].s32[0];",
                                 "if (ctx->gpr[4].u64[0] != gen::sx32(ctx->gpr[4].u32[0])) [[unlikely]]",
                                 "return guestEntry_100000_wide(rdram, ctx, runtime, budget, entryPc);",
                                 "if (!gen::signExtendedWords(ctx, "})
            EXPECT_NE(narrow.find(line), std::string::npos) << line << "\n" << narrow;
        EXPECT_EQ(narrow.find("uint64_t a0 "), std::string::npos) << narrow;
    }
}

// Control never goes on after a return pair: the return behind it writes back
// only what its own path changed.
TEST(Emitter, AReturnWritesBackOnlyWhatItsOwnPathChanged)
{
    const ElfImage elf = programAt0x100000({
        enc::bne(4, 0, 4),      // 100000  to 100014
        enc::nop,               // 100004
        enc::addiu(16, 0, 5),   // 100008
        enc::jr(31),            // 10000c
        enc::nop,               // 100010
        enc::jr(31),            // 100014
        enc::addiu(2, 0, 1),    // 100018
    });
    const ProgramAnalysis program = analyzeProgram(elf, {}, {});
    const LaidOut f(program, 0x100000);
    EXPECT_EQ(f.at(Sync::ExitSpill, 0x100010).stored, regs({16}));
    EXPECT_EQ(f.at(Sync::ExitSpill, 0x100018).stored, regs({2}));
}

// A caller reads only what the calling convention keeps from a return: $t0
// and HI stay in their locals, unless the configuration keeps every register
// for the function.
TEST(Emitter, AReturnWritesBackWhatTheCallerMayRead)
{
    const ElfImage elf = programAt0x100000({
        enc::addiu(8, 4, 5),     // 100000  t0 = a0 + 5
        enc::mult(4, 5),         // 100004  HI:LO = a0 * a1
        enc::mflo(2),            // 100008
        enc::addu(2, 2, 8),      // 10000c  v0 = LO + t0
        enc::jr(31),             // 100010
        enc::nop,                // 100014
    });
    constexpr uint32_t hiLo = 1u << text::kHiField | 1u << text::kLoField;
    for (const bool keep : {false, true}) {
        RecompilerConfig config;
        if (keep)
            parseConfigText("keepregisters 0x100000\n", "test", config);
        const ProgramAnalysis program = analyzeProgram(elf, config, {});
        const emit::SyncDecision ret = LaidOut(program, 0x100000).at(Sync::ExitSpill, 0x100014);
        EXPECT_EQ(ret.stored, keep ? regs({2, 8}) : regs({2})) << keep;
        EXPECT_EQ(ret.fieldsStored & hiLo, keep ? hiLo : 0u) << keep;
    }
    RecompilerConfig unknown;
    parseConfigText("keepregisters noSuchSymbol\n", "test", unknown);
    EXPECT_THROW(analyzeProgram(elf, unknown, {}), AnalysisError);
    EXPECT_THROW(parseConfigText("keepregisters\n", "test", unknown), ConfigError);
}

// $t1 is written at the loop head before anything reads it: the yield at the
// back-edge leaves it out, the registers the loop reads go back.
TEST(Emitter, AYieldWritesBackWhatItsResumeLabelReads)
{
    const ElfImage elf = programAt0x100000({
        enc::addiu(2, 0, 0),     // 100000
        enc::addiu(9, 4, 3),     // 100004  loop: t1 = a0 + 3
        enc::addu(2, 2, 9),      // 100008  v0 += t1
        enc::addiu(4, 4, -1),    // 10000c
        enc::bne(4, 0, -4),      // 100010  to 100004
        enc::nop,                // 100014
        enc::jr(31),             // 100018
        enc::nop,                // 10001c
    });
    RecompilerConfig config;
    parseConfigText("keepregisters 0x100000\n", "test", config);
    const ProgramAnalysis program = analyzeProgram(elf, config, {});
    const LaidOut f(program, 0x100000);
    EXPECT_EQ(f.at(Sync::ColdSpill, 0x100014).stored, regs({2, 4}));
    // The return keeps it for hand-written callers.
    EXPECT_EQ(f.at(Sync::ExitSpill, 0x10001c).stored & regs({9}), regs({9}));
}

TEST(Emitter, ALastBranchWhoseSlotStartsTheNextFunctionGoesOnAfterTheSlot)
{
    ElfImage elf = programAt0x100000({
        enc::bgez(4, 8),          // 100000  f: its slot is g's first word
        enc::addiu(2, 2, 1),      // 100004  g
        enc::jr(31),              // 100008  where f goes on when not taken
        enc::nop,                 // 10000c
    });
    elf.symbols.push_back({"f", 0x100000, 4, true});
    elf.symbols.push_back({"g", 0x100004, 12, true});
    const ProgramAnalysis program = analyzeProgram(elf, {}, {});
    ASSERT_EQ(program.functions.size(), 2u);
    EXPECT_EQ(program.functions[1].resumeLabels, (std::set<uint32_t>{0x100008}));
    const std::string code = emitFunction(program, program.functions[0]);
    EXPECT_EQ(code.find("ctx->pc = 0x100004u;"), std::string::npos) << "the slot must not run twice:\n" << code;
    std::string flat;  // without the indentation
    for (size_t at = 0; at < code.size(); ++at)
        if (code[at] != ' ' || (at > 0 && code[at - 1] != '\n' && code[at - 1] != ' '))
            flat += code[at];
    EXPECT_NE(flat.find("ctx->pc = 0x100008u;\nreturn guestEntry_100004(rdram, ctx, runtime, budget, 0x100008u);"),
              std::string::npos)
        << code;
}

TEST(Emitter, SymbolNamesCannotEscapeTheirComment)
{
    for (const char* name : {"evil\nctx->pc = 0;", "spliced\\", "cr\rctx->pc = 0;"}) {
        ElfImage elf = programAt0x100000({enc::jr(31), enc::addiu(2, 0, 1)});
        elf.symbols.push_back({name, 0x100000, 8, true});
        const ProgramAnalysis program = analyzeProgram(elf, {}, {});
        std::istringstream lines(emitFunction(program, program.functions.at(0)));
        for (std::string line; std::getline(lines, line);) {
            const size_t comment = line.find("//");
            if (const size_t injected = line.find("ctx->pc = 0;"); injected != std::string::npos) {
                EXPECT_LT(comment, injected) << "code from a symbol name: " << line;
            }
            if (comment == std::string::npos)
                continue;
            EXPECT_EQ(line.find('\r'), std::string::npos) << line;
            EXPECT_NE(line.back(), '\\') << "splices the next line: " << line;
        }
    }
}

TEST(Analysis, StubBindingsAreCheckedAgainstTheRuntimesStubs)
{
    const ElfImage elf = programAt0x100000({enc::jr(31), enc::nop, enc::jr(31), enc::nop});
    RecompilerConfig config;
    parseConfigText("stub memcpy 0x100000 0x100008\n", "test", config);
    const std::vector<StubNamespace> known{{"ps2_stubs", {"memcpy"}}};
    const ProgramAnalysis program = analyzeProgram(elf, config, known);
    ASSERT_EQ(program.stubs.size(), 1u);
    EXPECT_EQ(program.stubs[0].entries, (std::vector<uint32_t>{0x100000, 0x100008}));
    EXPECT_EQ(hostFunctionName(program, 0x100000), hostFunctionName(program, 0x100008));

    RecompilerConfig unknown;
    parseConfigText("stub noSuchStub 0x100000\n", "test", unknown);
    EXPECT_THROW(analyzeProgram(elf, unknown, known), AnalysisError);
    for (const char* line : {"stub memcpy 0x10zz\n", "stub memcpy 0x+100000\n", "stub memcpy 0x-1\n", "stub memcpy 0x\n",
                             "function 0x100000000\n", "stub memcpy\n", "bogus 0x100000\n", "stub mem-cpy 0x100000\n"}) {
        RecompilerConfig malformed;
        EXPECT_THROW(parseConfigText(line, "test", malformed), ConfigError) << line;
    }
    RecompilerConfig padded;
    parseConfigText("function 0x0000000000100000  # leading zeros\n", "test", padded);
    ASSERT_EQ(padded.extraFunctions.size(), 1u);
    EXPECT_EQ(padded.extraFunctions[0].address, 0x100000u);
}

// Generated code without the indentation.
std::string flatCode(const std::string& code)
{
    std::string flat;
    for (size_t at = 0; at < code.size(); ++at)
        if (code[at] != ' ' || (at > 0 && code[at - 1] != '\n' && code[at - 1] != ' '))
            flat += code[at];
    return flat;
}

// A hook put into the table at a hooked entry sees every call and jump of
// generated code to it: those go through the table, not by host calls.
TEST(Analysis, HookedEntriesAreFunctionsReachedOnlyThroughTheTable)
{
    ElfImage elf = programAt0x100000({
        enc::jal(0x100010),      // 100000  f: a call to g
        enc::nop,                // 100004
        enc::j(0x100010),        // 100008  a tail jump to g
        enc::nop,                // 10000c
        enc::jr(31),             // 100010  g
        enc::addiu(2, 0, 1),     // 100014
        enc::jr(31),             // 100018  h: neither a symbol nor called
        enc::nop,                // 10001c
    });
    elf.symbols.push_back({"f", 0x100000, 16, true});
    elf.symbols.push_back({"g", 0x100010, 8, true});
    const std::vector<StubNamespace> known{{"ps2_stubs", {"memcpy"}}};
    struct Case {
        const char* config;
        bool hooked;
    };
    for (const Case c : {Case{"", false}, Case{"hooked 0x100010 0x100018 0x400000\n", true},
                         Case{"hooked g\n", true}, Case{"stub memcpy 0x100010\nhooked 0x100010\n", true},
                         Case{"stub memcpy 0x100010\n", false}}) {
        SCOPED_TRACE(c.config);
        RecompilerConfig config;
        parseConfigText(c.config, "test", config);
        const ProgramAnalysis program = analyzeProgram(elf, config, known);
        EXPECT_EQ(program.hooked.count(0x100010), c.hooked ? 1u : 0u);
        EXPECT_EQ(program.hooked.count(0x400000), 0u) << "no code of this ELF";
        const std::string code = flatCode(emitFunction(program, program.functions.at(0)));
        const std::string g = hostFunctionName(program, 0x100010);
        EXPECT_EQ(code.find("runtime_entry::callThroughTable(runtime, rdram, ctx, 0x100010u, 0x100000u, 0x100008u)") !=
                      std::string::npos,
                  c.hooked)
            << code;
        // Neither the call nor the tail jump calls g's host function: the
        // tail jump leaves for the run loop, which enters g through the table.
        // (A stub's thunk is called as it is, a function by its direct entry.)
        const bool callsG = code.find(g + "(rdram, ctx, runtime);") != std::string::npos ||
                            code.find(directEntryName(program, 0x100010) + "(rdram, ctx, runtime, budget, 0x100010u);") !=
                                std::string::npos;
        EXPECT_EQ(!callsG, c.hooked) << code;
    }
    // The hooked word that nothing calls became a function of its own.
    RecompilerConfig config;
    parseConfigText("hooked 0x100018\n", "test", config);
    const ProgramAnalysis program = analyzeProgram(elf, config, known);
    ASSERT_NE(program.functionAt(0x100018), nullptr);
    EXPECT_EQ(program.functionAt(0x100018)->start, 0x100018u);
}

// A JAL to a known function calls its direct entry with the countdown in a
// register and checks the return address once (a stop asked for in a system
// call leaves at once from there, elsewhere); the countdown goes to the
// runtime only at its calls, and the table's function hands it over. What
// is read after the call and nothing else comes back from the context.
TEST(Emitter, ACallToAKnownFunctionEntersItDirectly)
{
    ElfImage elf = programAt0x100000({
        enc::addiu(16, 4, 1),     // 100000  f: $s0 is read after the call, $a0 is not
        enc::jal(0x100000),       // 100004  a call to f itself
        enc::addiu(4, 0, 7),      // 100008
        enc::addu(2, 16, 2),      // 10000c
        enc::jal(0x100024),       // 100010  a call to g
        enc::nop,                 // 100014
        enc::addiu(2, 2, 1),      // 100018
        enc::jr(31),              // 10001c
        enc::nop,                 // 100020
        enc::syscall(),           // 100024  g
        enc::jr(31),              // 100028
        enc::nop,                 // 10002c
    });
    elf.symbols.push_back({"f", 0x100000, 0x24, true});
    elf.symbols.push_back({"g", 0x100024, 12, true});
    const ProgramAnalysis program = analyzeProgram(elf, {}, {});
    // f's call of itself enters its inline copy, which comes first and
    // calls f's direct entry.
    const std::string all = flatCode(emitFunction(program, *program.functionAt(0x100000)));
    const size_t direct = all.find("int64_t guestEntry_100000(");
    ASSERT_NE(direct, std::string::npos) << all;
    const std::string f = all.substr(direct);
    EXPECT_NE(all.substr(0, direct).find("budget = guestEntry_100000(rdram, ctx, runtime, budget, 0x100000u);\n"),
              std::string::npos)
        << all;
    for (const char* line : {
             "int64_t guestEntry_100000(uint8_t* rdram, R5900Context* __restrict ctx, PS2Runtime* runtime, int64_t "
             "budget, uint32_t entryPc)\n",
             "budget = guestSelf_100000(rdram, ctx, runtime, budget, 0x100000u);\n"
             "if (ctx->pc != 0x10000cu) [[unlikely]]\nreturn budget;\n",
             "\nbudget = guestEntry_100024(rdram, ctx, runtime, budget, 0x100024u);\n",
             "if (entryPc != 0x100000u) [[unlikely]]\n",
             "runtime_entry::setExecutionBudget(runtime, guestEntry_100000(rdram, ctx, runtime, runtime_entry::executionBudget(runtime), ctx->pc));",
         })
        EXPECT_NE(f.find(line), std::string::npos) << line << "\n" << f;
    const size_t firstCall = f.find("budget = guestSelf_100000(");
    const size_t afterFirst = f.find("return budget;\n", firstCall) + 15;
    const std::string reload = f.substr(afterFirst, f.find('}', afterFirst) - afterFirst);
    EXPECT_NE(reload.find("s0 = ctx->gpr[16]"), std::string::npos) << reload;
    EXPECT_NE(reload.find("v0 = ctx->gpr[2]"), std::string::npos) << reload;
    for (const char* dead : {"gpr[4]", "gpr[31]", "budget"})
        EXPECT_EQ(reload.find(dead), std::string::npos) << dead << "\n" << reload;
    // f calls nothing of the runtime: the countdown leaves its register only
    // when it runs out; g, which counts nothing down, takes it in a register too.
    const std::string entry = f.substr(0, f.find("void guestFunction_"));
    auto count = [&](const std::string& text) {
        size_t n = 0;
        for (size_t at = 0; (at = entry.find(text, at)) != std::string::npos; at += text.size())
            ++n;
        return n;
    };
    EXPECT_EQ(count("runtime_entry::setExecutionBudget(runtime, "), 2u) << entry;
    EXPECT_EQ(count("runtime_entry::refillExecutionBudget(runtime)"), 2u) << entry;

    // g hands the countdown to the runtime for the system call and back what
    // the call left, or leaves at once when it asked for a stop; its table
    // function hands it the runtime's countdown and leaves what is left there.
    const std::string g = flatCode(emitFunction(program, *program.functionAt(0x100024)));
    for (const char* line : {"runtime_entry::setExecutionBudget(runtime, budget);\nctx->pc = 0x100028u;\n",
                             "budget = runtime_entry::executionBudget(runtime);\nif (runtime_entry::isStopRequested(runtime)) [[unlikely]]\nreturn budget;\n",
                             "(void)guestEntry_100024(rdram, ctx, runtime, runtime_entry::executionBudgetLeft(runtime), ctx->pc);"})
        EXPECT_NE(g.find(line), std::string::npos) << line << "\n" << g;
}

// The whole shape of one function, as the module's file holds it: a counted
// loop over memory with its countdown and resume, locals by ABI names, the
// write-back at the return, the table's function. A change of form shows
// here as a whole.
TEST(Emitter, ALoopOverMemoryHasItsGoldenShape)
{
    using namespace enc;
    ElfImage elf = programAt0x100000({
        addiu(2, 0, 0),  // 100000  v0 = 0
        lw(9, 4, 0),     // 100004  loop: t1 = *a0
        addiu(5, 5, -1), // 100008  a1 -= 1
        addu(2, 2, 9),   // 10000c  v0 += t1
        bne(5, 0, -4),   // 100010  while a1 != 0
        addiu(4, 4, 4),  // 100014  a0 += 4, in the slot
        jr(31),          // 100018
        nop,             // 10001c
    });
    elf.symbols.push_back({"sum_words", 0x100000, 0x20, true});
    const ProgramAnalysis program = analyzeProgram(elf, {}, {});
    const std::string emitted = printer::wrapLongLines(emitFunction(program, *program.functionAt(0x100000)));
    const std::string path = std::string(RECOMP_GOLDEN_DIR) + "/sum_words.cpp.txt";
    // A deliberate change of form rewrites the file, to be read in the diff.
    if (std::getenv("RECOMP_UPDATE_GOLDEN"))
        std::ofstream(path, std::ios::binary) << emitted;
    std::ifstream file(path, std::ios::binary);
    std::stringstream golden;
    golden << file.rdbuf();
    EXPECT_EQ(emitted, golden.str());
}

// After a call, a caller takes back from the context what its callee may
// have changed, and of the rest only what the call stored: after g, which
// keeps $s0, $v1 and the $s0 the call stored; after a call through a
// register, which stores nothing, the callee-saved registers where the call
// went through the table only.
TEST(Emitter, ACallTakesBackOnlyWhatItsCalleeMayChange)
{
    using namespace enc;
    std::vector<uint32_t> words = {
        addiu(29, 29, -16), sd(31, 29, 0), sd(16, 29, 8), addiu(16, 4, 1),  // 100000
        jal(0x100100), nop, addu(4, 16, 3),                                  // 100010
        jalr(25), nop, addu(2, 16, 2),                                       // 10001c
        ld(31, 29, 0), ld(16, 29, 8), jr(31), addiu(29, 29, 16),             // 100028
    };
    words.resize(0x40, nop);
    words.insert(words.end(), {lw(3, 4, 0), jr(31), nop});
    ElfImage elf = programAt0x100000(words);
    elf.symbols.push_back({"f", 0x100000, 0x38, true});
    elf.symbols.push_back({"g", 0x100100, 12, true});
    const ProgramAnalysis program = analyzeProgram(elf, {}, {});
    const LaidOut f(program, 0x100000);
    // After g: $v1 it changes, $s0 the call stored; not $a0, dead there.
    const uint32_t afterG = f.at(Sync::CallReload, 0x100014).reloaded;
    EXPECT_EQ(afterG & regs({3, 16}), regs({3, 16}));
    EXPECT_EQ(afterG & regs({4}), 0u);
    EXPECT_EQ(f.at(Sync::TableReturn, 0x100020).reloaded & regs({16}), regs({16}));
    const uint32_t afterPointer = f.at(Sync::CallReload, 0x100020).reloaded;
    EXPECT_EQ(afterPointer & regs({2, 16}), regs({2}));
}

// Nothing but a pure leaf runs while it does: a call to one stores only the
// dirty registers it reads or may change; the others stay dirty across it
// and go back where the caller next needs them in the context (its return).
TEST(Emitter, ACallToAPureLeafStoresOnlyWhatTheLeafSees)
{
    using namespace enc;
    ElfImage elf = programAt0x100000({
        addiu(16, 4, 1),    // 100000  f: $s0 dirty, g neither reads nor changes it
        addiu(4, 16, 2),    // 100004  $a0 dirty, g reads it
        jal(0x100020),      // 100008
        addiu(8, 0, 5),     // 10000c  $t0 dirty, g does not see it
        addu(2, 2, 8),      // 100010
        jr(31),             // 100014
        addu(2, 2, 16),     // 100018
        nop,                // 10001c
        jr(31),             // 100020  g: pure, reading $t1 too
        addu(2, 4, 9),      // 100024
    });
    elf.symbols.push_back({"f", 0x100000, 0x20, true});
    elf.symbols.push_back({"g", 0x100020, 8, true});
    const ProgramAnalysis program = analyzeProgram(elf, {}, {});
    ASSERT_TRUE(program.functionAt(0x100020)->pure);
    ASSERT_FALSE(program.functionAt(0x100020)->inlineLeaf);
    const LaidOut f(program, 0x100000);
    EXPECT_EQ(f.at(Sync::LeafSpill, 0x10000c).stored, regs({4, 31})) << "what g reads";
    EXPECT_EQ(f.at(Sync::ExitSpill, 0x100018).stored & regs({16}), regs({16}));

    // Whatever may reach the runtime is not pure: an access through another
    // register, a call, a loop.
    const std::vector<std::vector<uint32_t>> impure = {
        {lw(2, 4, 0), jr(31), nop},
        {jal(0x100000), nop, jr(31), nop},
        {addiu(4, 4, -1), bne(4, 0, -2), nop, jr(31), nop},
    };
    for (const std::vector<uint32_t>& g : impure) {
        std::vector<uint32_t> words = {jal(0x100010), nop, jr(31), nop};
        words.insert(words.end(), g.begin(), g.end());
        ElfImage other = programAt0x100000(words);
        other.symbols.push_back({"f", 0x100000, 0x10, true});
        other.symbols.push_back({"g", 0x100010, uint32_t(g.size() * 4), true});
        EXPECT_FALSE(analyzeProgram(other, {}, {}).functionAt(0x100010)->pure) << std::hex << g[0];
    }
}

// Only the compiler's fill loop itself stores at once: a step of its store's
// width, a likely branch back, the store through the stepped pointer.
TEST(Emitter, OnlyTheFillLoopsOwnShapeStoresAtOnce)
{
    using namespace enc;
    struct Shape {
        const char* what;
        uint32_t step, branch, store;
        bool atOnce;
    } const shapes[] = {
        {"the fill loop", addiu(2, 2, 1), bnel(2, 5, -2), sb(3, 2, 0), true},
        {"a step of another size", addiu(2, 2, 2), bnel(2, 5, -2), sb(3, 2, 0), false},
        {"a branch that is not likely", addiu(2, 2, 1), bne(2, 5, -2), sb(3, 2, 0), false},
        {"a store at an offset", addiu(2, 2, 1), bnel(2, 5, -2), sb(3, 2, 1), false},
        {"a store through another register", addiu(2, 2, 1), bnel(2, 5, -2), sb(3, 4, 0), false},
    };
    for (const Shape& shape : shapes) {
        const std::set<uint32_t> atOnce = loopsAtOnceIn({
            sb(3, 2, 0),     // 100000
            shape.step,      // 100004  head
            shape.branch,    // 100008  back to 100004
            shape.store,     // 10000c
            jr(31),          // 100010
            nop,             // 100014
        });
        EXPECT_EQ(atOnce, shape.atOnce ? std::set<uint32_t>{0x100004} : std::set<uint32_t>{}) << shape.what;
    }
}

// A loop of word loads, a product and a sum over pointers that step by whole
// words runs its passes at once where the code falls into it; not where what
// it computes moves an address, the counter or the bound.
TEST(Emitter, AnIntegerStraightLoopRunsAtOnceOnlyWhereItsAddressesStep)
{
    using namespace enc;
    struct Shape {
        const char* what;
        uint32_t secondLoad, rowStep, slot, branch;
        bool atOnce;
    } const shapes[] = {
        {"a row times a column", lw(10, 6, 0), addiu(6, 6, 96), addu(2, 2, 9), bne(5, 0, -7), true},
        {"the product stored", lw(10, 6, 0), addiu(6, 6, 96), sw(9, 6, 0), bne(5, 0, -7), true},
        {"a load through a loaded word", lw(10, 9, 0), addiu(6, 6, 96), addu(2, 2, 9), bne(5, 0, -7), false},
        {"a pointer stepped by less than a word", lw(10, 6, 0), addiu(6, 6, 2), addu(2, 2, 9), bne(5, 0, -7), false},
        {"a sum into the counter", lw(10, 6, 0), addiu(6, 6, 96), addu(5, 5, 9), bne(5, 0, -7), false},
        {"a sum into the bound", lw(10, 6, 0), addiu(6, 6, 96), addu(7, 7, 9), bne(5, 7, -7), false},
        {"a sum into a pointer", lw(10, 6, 0), addiu(6, 6, 96), addu(4, 4, 9), bne(5, 0, -7), false},
    };
    for (const Shape& shape : shapes) {
        const std::set<uint32_t> atOnce = loopsAtOnceIn({
            addiu(2, 0, 0),     // 100000
            lw(9, 4, 0),        // 100004  head
            shape.secondLoad,   // 100008
            mult(9, 9, 10),     // 10000c
            addiu(4, 4, 4),     // 100010
            shape.rowStep,      // 100014
            addiu(5, 5, -1),    // 100018
            shape.branch,       // 10001c  back to 100004
            shape.slot,         // 100020
            jr(31),             // 100024
            nop,                // 100028
        });
        EXPECT_EQ(atOnce, shape.atOnce ? std::set<uint32_t>{0x100004} : std::set<uint32_t>{}) << shape.what;
    }
}

// A loop of two paths, each stepping a counter once before a test of it
// against a register the loop leaves alone that ends the loop where they are
// equal (a Collatz walk cut at a limit), is a bounded loop; not where a path
// skips the step or steps by another amount, the loop moves the bound, the
// test ends the loop where they differ, or a word stores.
TEST(Emitter, ABoundedLoopStepsItsCounterOnceOnEveryPass)
{
    using namespace enc;
    struct Shape {
        const char* what;
        uint32_t oddWord, oddStep, test, evenStep;
        bool bounded;
        int32_t step = 1;
    } const shapes[] = {
        {"a walk cut at a limit", addiu(3, 3, 7), addiu(6, 6, 1), beql(6, 8, 10), addiu(6, 6, 1), true},
        {"the test the other way round", addiu(3, 3, 7), addiu(6, 6, 1), beql(8, 6, 10), addiu(6, 6, 1), true},
        {"steps of three", addiu(3, 3, 7), addiu(6, 6, 3), beql(6, 8, 10), addiu(6, 6, 3), true, 3},
        {"a path without the step", addiu(3, 3, 7), addiu(6, 6, 1), beql(6, 8, 10), nop, false},
        {"steps of two sizes", addiu(3, 3, 7), addiu(6, 6, 1), beql(6, 8, 10), addiu(6, 6, 2), false},
        {"a bound the loop moves", addiu(8, 8, 7), addiu(6, 6, 1), beql(6, 8, 10), addiu(6, 6, 1), false},
        {"a test that ends where they differ", addiu(3, 3, 7), addiu(6, 6, 1), bnel(6, 8, 10), addiu(6, 6, 1), false},
        {"a store", sw(3, 29, 0), addiu(6, 6, 1), beql(6, 8, 10), addiu(6, 6, 1), false},
    };
    for (const Shape& shape : shapes) {
        ElfImage elf = programAt0x100000({
            addiu(6, 0, 0),       // 100000  counter
            addiu(8, 0, 400),     // 100004  bound
            b(6),                 // 100008  to the head
            nop,                  // 10000c
            shape.oddWord,        // 100010  odd
            beq(3, 7, 10),        // 100014  out at 100040 where v1 == a3
            shape.oddStep,        // 100018
            shape.test,           // 10001c  out at 100048 where equal
            nop,                  // 100020
            andi(5, 3, 1),        // 100024  head
            bne(5, 0, -7),        // 100028  to 100010
            nop,                  // 10002c
            srl(3, 3, 1),         // 100030  even
            bne(3, 7, -7),        // 100034  to 10001c
            shape.evenStep,       // 100038
            addu(2, 2, 6),        // 10003c  falls out here
            jr(31),               // 100040
            nop,                  // 100044
            jr(31),               // 100048
            nop,                  // 10004c
        });
        elf.symbols.push_back({"f", 0x100000, 0x50, true});
        const ProgramAnalysis program = analyzeProgram(elf, {}, {});
        const LaidOut laid(program, 0x100000);
        const auto& loops = laid.emitter.boundedLoops();
        ASSERT_EQ(loops.count(0x100024), shape.bounded ? 1u : 0u) << shape.what;
        if (!shape.bounded)
            continue;
        const emit::BoundedLoop& loop = loops.at(0x100024);
        EXPECT_EQ(loop.counter, 6u) << shape.what;
        EXPECT_EQ(loop.bound, 8u) << shape.what;
        EXPECT_EQ(loop.step, shape.step) << shape.what;
        EXPECT_EQ(loop.tests, std::set<uint32_t>{0x10001c}) << shape.what;
        EXPECT_EQ(loop.testPhase, 1) << shape.what;
        EXPECT_EQ(loop.first, 0x100010u) << shape.what;
        EXPECT_EQ(loop.last, 0x100038u) << shape.what;
        // At the ways out: the steps taken in the pass so far.
        EXPECT_EQ(loop.phase.at(0x100014), 0) << shape.what;
        EXPECT_EQ(loop.phase.at(0x100020), 1) << shape.what;
    }
}

// A loop over columns around an integer sum over a row and a column runs its
// columns side by side, each with its own copies of what the sum computes;
// not where a column takes the sum in from the one before, reads it other
// than to store it, or multiplies by a register the loop steps.
TEST(Emitter, AnIntegerColumnLoopKeepsItsSumsPerColumn)
{
    using namespace enc;
    struct Shape {
        const char* what;
        uint32_t clear, product, store;
        bool columns;
    } const shapes[] = {
        {"a matrix product", move(5, 0), mult(3, 3, 6), sw(5, 10, 0), true},
        {"a sum taken in from the column before", nop, mult(3, 3, 6), sw(5, 10, 0), false},
        {"a sum copied after the straight loop", move(5, 0), mult(3, 3, 6), move(13, 5), false},
        {"a product by the column counter", move(5, 0), mult(3, 3, 9), sw(5, 10, 0), false},
    };
    for (const Shape& shape : shapes) {
        ElfImage elf = programAt0x100000({
            addiu(9, 0, 0),      // 100000  t1 = 0
            addiu(12, 0, 8),     // 100004  t4 = 8
            addiu(2, 7, -384),   // 100008  columns: v0 = a3 - 384
            move(4, 11),        // 10000c  a0 = t3
            shape.clear,         // 100010  a1 = 0
            lw(3, 4, 0),         // 100014  straight loop: v1 = *a0
            lw(6, 2, 0),         // 100018  a2 = *v0
            addiu(2, 2, 96),     // 10001c
            addiu(4, 4, 4),      // 100020
            shape.product,       // 100024  v1 *= a2
            bne(2, 7, -6),       // 100028  back to 100014
            addu(5, 5, 3),       // 10002c  a1 += v1
            addiu(9, 9, 1),      // 100030
            shape.store,         // 100034  *t2 = a1
            addiu(7, 2, 4),      // 100038  a3 = v0 + 4
            bne(9, 12, -14),     // 10003c  back to 100008
            addiu(10, 10, 4),    // 100040
            jr(31),              // 100044
            nop,                 // 100048
        });
        elf.symbols.push_back({"f", 0x100000, 0x4c, true});
        const ProgramAnalysis program = analyzeProgram(elf, {}, {});
        const LaidOut laid(program, 0x100000);
        const auto& loops = laid.emitter.columnLoops();
        ASSERT_EQ(loops.count(0x100014), shape.columns ? 1u : 0u) << shape.what;
        if (shape.columns) {
            EXPECT_EQ(loops.at(0x100014).data, (1u << 3) | (1u << 5) | (1u << 6)) << shape.what;
            EXPECT_TRUE(loops.at(0x100014).products) << shape.what;
            EXPECT_EQ(loops.at(0x100014).passes, 4u) << shape.what;
            // Integer sums keep the words around them per column.
            EXPECT_FALSE(loops.at(0x100014).wordsSideBySide) << shape.what;
        }
    }
}

// A float matrix product's loop over columns runs its words around the sum
// side by side too where each column reads and writes its result in place
// with FPU words only; not after a sign change or where a column stores a
// word past the one it read.
TEST(Emitter, AFloatColumnLoopRunsItsWordsSideBySideWhereEachColumnKeepsToItsWord)
{
    using namespace enc;
    struct Shape {
        const char* what;
        uint32_t scale, store;
        bool sideBySide;
    } const shapes[] = {
        {"a product updating its column in place", fpuS(2, 0, 0, 3), swc1(0, 5, -4), true},
        {"a sign change after the sum", fpuS(7, 0, 0), swc1(0, 5, -4), false},
        {"a result stored a word past the one read", fpuS(2, 0, 0, 3), swc1(0, 5, 0), false},
    };
    for (const Shape& shape : shapes) {
        ElfImage elf = programAt0x100000({
            addiu(9, 0, 0),     // 100000  t1 = 0
            addiu(12, 0, 8),    // 100004  t4 = 8
            mtc1(0, 1),         // 100008  columns: f1 = 0
            addiu(2, 4, -320),  // 10000c  v0 = a0 - 320
            move(3, 7),         // 100010  v1 = a3
            lwc1(0, 3, 0),      // 100014  straight loop: f0 = *v1
            lwc1(2, 2, 0),      // 100018  f2 = *v0
            addiu(2, 2, 80),    // 10001c
            addiu(3, 3, 4),     // 100020
            fpuS(2, 0, 0, 2),   // 100024  f0 *= f2
            bne(4, 2, -6),      // 100028  back to 100014
            fpuS(0, 1, 1, 0),   // 10002c  f1 += f0
            lwc1(0, 5, 0),      // 100030  f0 = *a1
            addiu(9, 9, 1),     // 100034
            addiu(5, 5, 4),     // 100038
            shape.scale,        // 10003c
            fpuS(0, 0, 0, 1),   // 100040  f0 += f1
            addiu(4, 4, 4),     // 100044
            bne(9, 12, -17),    // 100048  back to 100008
            shape.store,        // 10004c
            jr(31),             // 100050
            nop,                // 100054
        });
        elf.symbols.push_back({"f", 0x100000, 0x58, true});
        const ProgramAnalysis program = analyzeProgram(elf, {}, {});
        const LaidOut laid(program, 0x100000);
        const auto& loops = laid.emitter.columnLoops();
        ASSERT_EQ(loops.count(0x100014), 1u) << shape.what;
        const emit::ColumnLoop& loop = loops.at(0x100014);
        EXPECT_EQ(loop.wordsSideBySide, shape.sideBySide) << shape.what;
        EXPECT_EQ(loop.fprsInner, regs({0, 1, 2})) << shape.what;
        EXPECT_EQ(loop.passes, 4u) << shape.what;
        EXPECT_EQ(loop.data, 0u) << shape.what;
    }
}

// A leaf that takes $a0 and $a1, hands back $v0, changes nothing its caller
// keeps and reaches the runtime only by loads runs with its arguments in host
// registers, giving up at a load outside plain RAM; a call through a register
// tries it first where nothing but $v0 is live after the call.
TEST(Emitter, ALeafRunsWithItsArgumentsInHostRegisters)
{
    using namespace enc;
    struct Leaf {
        const char* what;
        std::vector<uint32_t> words;
        bool leaf;
        bool entry;  // its body needs nothing but its arguments and guest memory
    } const leaves[] = {
        {"a load and an add", {lw(2, 4, 0), jr(31), addu(2, 2, 5)}, true, true},
        {"a third argument", {lw(2, 6, 0), jr(31), nop}, false, false},
        {"a store", {sw(5, 4, 0), jr(31), addu(2, 4, 5)}, false, false},
        {"$v0 handed back as it came", {jr(31), nop}, false, false},
        {"a callee-saved register changed", {addiu(16, 4, 1), jr(31), addu(2, 16, 5)}, false, false},
        {"HI and LO written before they are read", {mult(4, 5), mflo(2), jr(31), nop}, true, true},
        {"HI read as it came", {mfhi(2), jr(31), addu(2, 2, 4)}, false, false},
        {"a move of all 128 bits, whose upper half lives in the context", {addiu(2, 0, 0), movz(2, 4, 5), jr(31), nop},
         true, false},
    };
    // f calls g through $t9 and reads $v0 after it; h does the same and reads $t0 too.
    auto program = [](const std::vector<uint32_t>& g) {
        std::vector<uint32_t> words = {
            addiu(29, 29, -16), sd(31, 29, 0), jalr(25), nop, ld(31, 29, 0), jr(31), addiu(29, 29, 16), nop,
            addiu(29, 29, -16), sd(31, 29, 0), jalr(25), nop, ld(31, 29, 0), addu(2, 2, 8), jr(31), addiu(29, 29, 16),
        };
        words.insert(words.end(), g.begin(), g.end());
        ElfImage elf = programAt0x100000(words);
        elf.symbols.push_back({"f", 0x100000, 0x20, true});
        elf.symbols.push_back({"h", 0x100020, 0x20, true});
        elf.symbols.push_back({"g", 0x100040, uint32_t(g.size() * 4), true});
        return analyzeProgram(elf, {}, {});
    };
    for (const Leaf& leaf : leaves) {
        const ProgramAnalysis analysis = program(leaf.words);
        const FunctionInfo& g = *analysis.functionAt(0x100040);
        EXPECT_EQ(g.argumentLeaf, leaf.leaf) << leaf.what;
        const std::string emitted = emitLeafFunction(analysis, g);
        EXPECT_EQ(emitted.find("GuestLeafResult guestLeaf_100040(uint8_t* rdram, uint64_t arg0, uint64_t arg1)") !=
                      std::string::npos,
                  leaf.entry)
            << leaf.what;
        EXPECT_EQ(emitted.find("ctx"), std::string::npos) << leaf.what << "\n" << emitted;
    }
    const ProgramAnalysis analysis = program(leaves[0].words);
    const std::string leaf = emitLeafFunction(analysis, *analysis.functionAt(0x100040));
    EXPECT_NE(leaf.find("return GuestLeafResult{0, 0};"), std::string::npos) << leaf;
    EXPECT_EQ(leaf.find("ctx"), std::string::npos) << leaf;
    EXPECT_TRUE(LaidOut(analysis, 0x100000).at(Sync::LeafCallTry, 0x10000c).tried);
    EXPECT_FALSE(LaidOut(analysis, 0x100020).at(Sync::LeafCallTry, 0x10002c).tried) << "$t0 is live after the call";

    // A call that links elsewhere than $ra does not come back where the leaf returns.
    ElfImage other = programAt0x100000({addiu(29, 29, -16), sd(31, 29, 0), jalr(25, 8), nop, ld(31, 29, 0), jr(31),
                                        addiu(29, 29, 16), nop, lw(2, 4, 0), jr(31), addu(2, 2, 5)});
    other.symbols.push_back({"f", 0x100000, 0x20, true});
    other.symbols.push_back({"g", 0x100020, 12, true});
    const ProgramAnalysis linked = analyzeProgram(other, {}, {});
    EXPECT_TRUE(linked.functionAt(0x100020)->argumentLeaf);
    EXPECT_FALSE(LaidOut(linked, 0x100000).at(Sync::LeafCallTry, 0x10000c).tried);
}

// The compiler's multiply by a constant, a chain of shifts and adds, is one
// product of the chain's start: the host compiler sees no chain.
TEST(Emitter, AMultiplyChainIsOneProduct)
{
    using namespace enc;
    ElfImage elf = programAt0x100000({dsll(8, 4, 3), daddu(8, 8, 4), dsll(9, 8, 6), daddu(2, 8, 9), jr(31), nop});
    elf.symbols.push_back({"f", 0x100000, 24, true});
    const ProgramAnalysis analysis = analyzeProgram(elf, {}, {});
    const std::string f = flatCode(emitFunction(analysis, *analysis.functionAt(0x100000)));
    EXPECT_NE(f.find("v0 = a0 * UINT64_C(0x249);"), std::string::npos) << f;  // 9 + 9 * 64
}

// $t0 holds a 64-bit value on the way into a loop that sets it afresh
// before any read: the loop's 32-bit value gets a 32-bit local all the same.
TEST(Emitter, AValueDeadWhereWaysMeetDoesNotWidenTheNextOne)
{
    using namespace enc;
    ElfImage elf = programAt0x100000({
        dsll32(8, 4, 0),     // 100000
        sd(8, 29, 0),        // 100004  the 64-bit value is used
        addiu(9, 0, 4),      // 100008
        addiu(8, 5, 1),      // 10000c  loop
        addu(2, 2, 8),       // 100010
        addiu(9, 9, -1),     // 100014
        bne(9, 0, -4),       // 100018  to 10000c
        nop,                 // 10001c
        jr(31),              // 100020
        nop,                 // 100024
    });
    elf.symbols.push_back({"f", 0x100000, 40, true});
    const ProgramAnalysis analysis = analyzeProgram(elf, {}, {});
    const LaidOut f(analysis, 0x100000);
    EXPECT_EQ(f.narrowAfter(0x100000) & regs({8}), 0u);
    EXPECT_EQ(f.narrowAfter(0x10000c) & regs({8}), regs({8}));
}

// A small function that calls itself runs one level of those calls inline:
// its direct self-calls enter its inline copy, with the write-backs and
// reloads of the usual call; more sites, a larger body or calls of another
// function keep the usual call.
TEST(Emitter, SelfCallsOfASmallFunctionEnterItsInlineCopy)
{
    using namespace enc;
    const auto program = [](unsigned sites, unsigned padding, uint32_t callee) {
        std::vector<uint32_t> words = {
            addiu(29, 29, -16),  // 100000
            sd(31, 29, 0),       // 100004
            sd(16, 29, 8),       // 100008
            move(16, 4),         // 10000c
            beq(4, 0, int16_t(2 * sites + padding + 1)),  // 100010
            nop,                 // 100014
        };
        for (unsigned i = 0; i < padding; ++i)
            words.push_back(addiu(16, 16, 1));
        for (unsigned i = 0; i < sites; ++i) {
            words.push_back(jal(callee));
            words.push_back(addiu(4, 16, -1));
        }
        for (uint32_t w : {ld(31, 29, 0), addu(2, 2, 16), ld(16, 29, 8), jr(31), addiu(29, 29, 16)})
            words.push_back(w);
        const uint32_t size = uint32_t(words.size() * 4);
        for (uint32_t w : {jr(31), addiu(2, 4, 1)})
            words.push_back(w);
        ElfImage elf = programAt0x100000(words);
        elf.symbols.push_back({"f", 0x100000, size, true});
        elf.symbols.push_back({"g", 0x100000 + size, 8, true});
        return analyzeProgram(elf, {}, {});
    };
    struct Case {
        unsigned sites, padding;
        bool self;
        bool inlined;
    } const cases[] = {{1, 0, true, true}, {2, 0, true, true}, {3, 0, true, false}, {1, 60, true, false},
                       {1, 0, false, false}};
    for (const Case& c : cases) {
        const uint32_t words = 11 + c.padding + 2 * c.sites;
        const ProgramAnalysis analysis = program(c.sites, c.padding, c.self ? 0x100000 : 0x100000 + 4 * words);
        const FunctionInfo& f = *analysis.functionAt(0x100000);
        EXPECT_EQ(inlinesSelfCalls(analysis, f), c.inlined) << c.sites << " " << c.padding << " " << c.self;
        if (!c.inlined)
            continue;
        emit::FunctionEmitter usual(analysis, f, emit::Body::Sparse);
        emit::FunctionEmitter copied(analysis, f, emit::Body::Sparse);
        copied.callSelfCopy(true);
        usual.lay();
        copied.lay();
        // The call slots, and nothing else: each sync point decides as before.
        std::set<uint32_t> slots;
        for (unsigned i = 0; i < c.sites; ++i)
            slots.insert(7 + c.padding + 2 * i);
        EXPECT_EQ(copied.selfCopyCalls(), slots) << c.sites;
        EXPECT_TRUE(usual.selfCopyCalls().empty());
        const std::vector<emit::SyncDecision> a = usual.syncDecisions(), b = copied.syncDecisions();
        ASSERT_EQ(a.size(), b.size());
        for (size_t i = 0; i < a.size(); ++i) {
            EXPECT_EQ(a[i].kind, b[i].kind) << i;
            EXPECT_EQ(a[i].stored, b[i].stored) << i;
            EXPECT_EQ(a[i].reloaded, b[i].reloaded) << i;
            EXPECT_EQ(a[i].narrow, b[i].narrow) << i;
        }
    }
}

// A direct call to a leaf of plain arithmetic on $a0 and $a1 runs its body
// inline and takes back every register it changes; nothing goes through the
// context. A leaf that changes a register on one way only is called as usual.
TEST(Emitter, ADirectCallRunsAnInlineLeafWithNothingWrittenBack)
{
    using namespace enc;
    const auto program = [](const std::vector<uint32_t>& g) {
        std::vector<uint32_t> words = {
            addiu(16, 4, 1),  // 100000  f
            addiu(4, 16, 2),  // 100004
            jal(0x100020),    // 100008
            addiu(8, 0, 5),   // 10000c
            addu(2, 2, 3),    // 100010  reads both of g's results
            jr(31),           // 100014
            addu(2, 2, 16),   // 100018
            nop,              // 10001c
        };
        words.insert(words.end(), g.begin(), g.end());
        ElfImage elf = programAt0x100000(words);
        elf.symbols.push_back({"f", 0x100000, 0x20, true});
        elf.symbols.push_back({"g", 0x100020, uint32_t(g.size() * 4), true});
        return analyzeProgram(elf, {}, {});
    };
    const ProgramAnalysis both = program({dsll32(3, 4, 0), jr(31), daddu(2, 3, 5)});
    const FunctionInfo& g = *both.functionAt(0x100020);
    ASSERT_TRUE(g.inlineLeaf);
    ASSERT_TRUE(hasWholeLeafFunction(both, g));
    const std::string body = emitWholeLeafFunction(both, g);
    EXPECT_EQ(body.find("ctx"), std::string::npos) << body;
    // The call writes nothing back and takes both results as new values.
    const LaidOut f(both, 0x100000);
    EXPECT_EQ(f.at(Sync::InlineLeafCall, 0x10000c).reloaded, regs({2, 3}));
    for (const emit::SyncDecision& d : f.decisions) {
        if (d.address == 0x10000c && d.kind != Sync::ColdSpill) {
            EXPECT_EQ(d.stored, 0u) << int(d.kind);
        }
    }
    EXPECT_EQ(flatCode(emitFunction(both, *both.functionAt(0x100000))).find("guestEntry_100020("), std::string::npos);

    // $v1 changes only where $a0 is not zero.
    const ProgramAnalysis oneWay = program({beq(4, 0, 2), nop, addiu(3, 0, 1), jr(31), addiu(2, 4, 1)});
    EXPECT_TRUE(oneWay.functionAt(0x100020)->argumentLeaf);
    EXPECT_FALSE(oneWay.functionAt(0x100020)->inlineLeaf);
    const std::string usual = flatCode(emitFunction(oneWay, *oneWay.functionAt(0x100000)));
    EXPECT_EQ(usual.find("guestLeafWhole_"), std::string::npos) << usual;
    EXPECT_NE(usual.find("budget = guestHead_100020(rdram, ctx, runtime, budget);"), std::string::npos) << usual;
}

// A function that starts with arithmetic, a branch and a return on one side
// has that way out as a head its direct callers inline; the rest is its
// entry's, which runs the start again: a start that changes a register it
// took from the caller, or touches memory, has none.
TEST(Emitter, AnEarlyWayOutIsAHeadTheCallerInlines)
{
    using namespace enc;
    const auto program = [](const std::vector<uint32_t>& g) {
        std::vector<uint32_t> words = {addiu(29, 29, -16), sd(31, 29, 0), jal(0x100020), nop,
                                       ld(31, 29, 0),     jr(31),        addiu(29, 29, 16), nop};
        words.insert(words.end(), g.begin(), g.end());
        ElfImage elf = programAt0x100000(words);
        elf.symbols.push_back({"f", 0x100000, 0x20, true});
        elf.symbols.push_back({"g", 0x100020, uint32_t(g.size() * 4), true});
        return analyzeProgram(elf, {}, {});
    };
    // g: $v0 = $a0 below 2, else a load; the way out is the taken side.
    const std::vector<uint32_t> rest = {lw(2, 4, 0), jr(31), nop, jr(31), addu(2, 4, 0)};
    std::vector<uint32_t> early = {sltiu(2, 4, 2), bne(2, 0, 4), nop};
    early.insert(early.end(), rest.begin(), rest.end());
    const ProgramAnalysis analysis = program(early);
    const std::string head = emitHeadFunction(analysis, *analysis.functionAt(0x100020));
    EXPECT_NE(head.find("inline int64_t guestHead_100020("), std::string::npos) << head;
    EXPECT_NE(head.find("if (taken) {"), std::string::npos) << head;
    EXPECT_NE(head.find("return guestEntry_100020(rdram, ctx, runtime, budget, 0x100020u);"), std::string::npos)
        << head;
    EXPECT_EQ(head.find("rdram +"), std::string::npos) << head;
    const std::string f = flatCode(emitFunction(analysis, *analysis.functionAt(0x100000)));
    EXPECT_NE(f.find("budget = guestHead_100020(rdram, ctx, runtime, budget);"), std::string::npos) << f;

    std::vector<uint32_t> bumped = {addiu(4, 4, 1), bne(4, 0, 4), nop};
    bumped.insert(bumped.end(), rest.begin(), rest.end());
    std::vector<uint32_t> loads = {lw(2, 4, 0), bne(2, 0, 4), nop};
    loads.insert(loads.end(), rest.begin(), rest.end());
    for (const std::vector<uint32_t>& g : {bumped, loads}) {
        const ProgramAnalysis other = program(g);
        EXPECT_EQ(emitHeadFunction(other, *other.functionAt(0x100020)), "") << std::hex << g[0];
    }
}

// A direct call tries g's early way out on the locals where nothing live
// after it is a register g may change elsewhere. That way writes back the
// dirty registers the usual way would leave clean ($t0, which g changes on
// its other way) where a later write-back may look at them (h's call), and
// only then is there a label for it to go on at.
TEST(Emitter, ADirectCallTriesAnEarlyWayOutOnTheLocals)
{
    using namespace enc;
    struct Case {
        const char* what;
        uint32_t after, later;  // the words at 100014 and 100018
        bool tried;
        uint32_t stored;
    } const cases[] = {
        {"$t0 seen by h's call", nop, jal(0x100034), true, regs({8})},
        {"$t0 read after the call", addu(2, 2, 8), jal(0x100034), false, 0},
        {"$t0 seen by nothing before the return", nop, nop, true, 0},
    };
    for (const Case& c : cases) {
        ElfImage elf = programAt0x100000({
            addiu(29, 29, -16),  // 100000  f
            sd(31, 29, 0),       // 100004
            addiu(8, 4, 40),     // 100008
            jal(0x100040),       // 10000c
            move(4, 0),          // 100010
            c.after,             // 100014
            c.later,             // 100018
            nop,                 // 10001c
            ld(31, 29, 0),       // 100020
            jr(31),              // 100024
            addiu(29, 29, 16),   // 100028
            nop, nop,            // 10002c
            jr(31),              // 100034  h, which reads $t0
            lw(2, 8, 0),         // 100038
            nop,                 // 10003c
            sltiu(2, 4, 2),      // 100040  g: $a0 below 2 goes out
            bne(2, 0, 4),        // 100044  to 100058
            nop,                 // 100048
            addiu(8, 4, 5),      // 10004c
            jr(31),              // 100050
            addu(2, 8, 8),       // 100054
            jr(31),              // 100058
            move(2, 4),          // 10005c
        });
        elf.symbols.push_back({"f", 0x100000, 0x34, true});
        elf.symbols.push_back({"h", 0x100034, 0xc, true});
        elf.symbols.push_back({"g", 0x100040, 0x20, true});
        const ProgramAnalysis analysis = analyzeProgram(elf, {}, {});
        ASSERT_TRUE(hasHeadLeafFunction(analysis, *analysis.functionAt(0x100040)));
        const LaidOut f(analysis, 0x100000);
        const emit::SyncDecision tried = f.at(Sync::HeadLeafTry, 0x100010);
        EXPECT_EQ(tried.tried, c.tried) << c.what;
        EXPECT_EQ(tried.stored, c.stored) << c.what;
        EXPECT_EQ(f.at(Sync::FastWayLanding, 0x100010).tried, c.tried) << c.what;
        const std::string code = flatCode(emitFunction(analysis, *analysis.functionAt(0x100000)));
        EXPECT_EQ(code.find("J_100014:;") != std::string::npos, c.tried) << c.what << "\n" << code;
    }
}

// $s0 is set before a loop that calls g and never changes it: it goes back
// to the context once, where the code falls or jumps into the loop, and not
// at each call; the counter the loop changes goes back at the call.
TEST(Emitter, ARegisterALoopKeepsGoesBackOnceBeforeTheLoop)
{
    struct Layout {
        const char* what;
        std::vector<uint32_t> words;  // f, then g at gAt
        uint32_t wayIn, callSlot, gAt;
    } const layouts[] = {
        {"falls into its head",
         {
             enc::addiu(16, 4, 1),     // 100000  f
             enc::addiu(17, 0, 3),     // 100004
             enc::jal(0x100024),       // 100008  loop: a call to g
             enc::nop,                 // 10000c
             enc::addiu(17, 17, -1),   // 100010
             enc::bne(17, 0, -4),      // 100014  to 100008
             enc::nop,                 // 100018
             enc::jr(31),              // 10001c
             enc::nop,                 // 100020
             enc::jr(31),              // 100024  g, which reads through a pointer
             enc::lw(2, 4, 0),         // 100028
         },
         0x100004, 0x10000c, 0x100024},
        {"is entered by a jump to its head",
         {
             enc::addiu(16, 4, 1),     // 100000  f
             enc::addiu(17, 0, 3),     // 100004
             enc::b(2),                // 100008  to 100014
             enc::nop,                 // 10000c
             enc::addiu(17, 17, -1),   // 100010
             enc::jal(0x10002c),       // 100014  head: a call to g
             enc::nop,                 // 100018
             enc::bne(17, 0, -4),      // 10001c  to 100010
             enc::nop,                 // 100020
             enc::jr(31),              // 100024
             enc::nop,                 // 100028
             enc::jr(31),              // 10002c  g
             enc::lw(2, 4, 0),         // 100030
         },
         0x10000c, 0x100018, 0x10002c},
    };
    for (const Layout& layout : layouts) {
        ElfImage elf = programAt0x100000(layout.words);
        elf.symbols.push_back({"f", 0x100000, layout.gAt - 0x100000, true});
        elf.symbols.push_back({"g", layout.gAt, 8, true});
        const ProgramAnalysis program = analyzeProgram(elf, {}, {});
        const LaidOut f(program, 0x100000);
        EXPECT_EQ(f.at(Sync::LoopEntrySpill, layout.wayIn).stored, regs({16})) << layout.what;
        const uint32_t atCall = f.at(Sync::ExitSpill, layout.callSlot).stored;
        EXPECT_EQ(atCall & regs({16, 17}), regs({17})) << layout.what;
    }
}

// An early way out: $s0 and $s1 are needed only past the first branch, so
// they are loaded there, and $a0 at the start; with a jump back to the start
// everything is loaded there.
TEST(Emitter, StartValuesOnlyTheWayOnNeedsAreLoadedPastTheFirstBranch)
{
    for (const bool loopsToStart : {false, true}) {
        ElfImage elf = programAt0x100000({
            enc::bne(4, 0, 4),                          // 100000  to 100014
            enc::nop,                                   // 100004
            enc::addu(2, 16, 17),                       // 100008
            loopsToStart ? enc::bne(2, 0, -4) : enc::nop,  // 10000c  to 100000
            enc::nop,                                   // 100010
            enc::jr(31),                                // 100014
            enc::addu(2, 4, 0),                         // 100018
        });
        const ProgramAnalysis program = analyzeProgram(elf, {}, {});
        const LaidOut f(program, 0x100000);
        EXPECT_EQ(f.emitter.startLive() & regs({4, 16, 17}), regs({4, 16, 17})) << loopsToStart;
        EXPECT_EQ(f.at(Sync::DeferredLoads, 0x100008).reloaded, loopsToStart ? 0u : regs({16, 17})) << loopsToStart;
    }
}

// A left/right pair is one access only where nothing can come between its
// halves: not when the second half is a label, nor when a load overwrites
// its own base.
TEST(Emitter, AnUnalignedPairIsOneAccessWhereNothingComesBetweenItsHalves)
{
    struct Case {
        const char* name;
        std::vector<uint32_t> words;
        bool fused;
    };
    const Case cases[] = {
        {"side by side", {enc::lwl(2, 4, 3), enc::lwr(2, 4, 0), enc::jr(31), enc::nop}, true},
        {"right half first", {enc::lwr(2, 4, 8), enc::lwl(2, 4, 11), enc::jr(31), enc::nop}, true},
        {"offsets of two words", {enc::lwl(2, 4, 7), enc::lwr(2, 4, 0), enc::jr(31), enc::nop}, false},
        {"the base overwritten", {enc::lwl(4, 4, 3), enc::lwr(4, 4, 0), enc::jr(31), enc::nop}, false},
        {"the second half a branch target",
         {enc::bne(5, 0, 2), enc::nop, enc::lwl(2, 4, 3), enc::lwr(2, 4, 0), enc::jr(31), enc::nop}, false},
    };
    for (const Case& c : cases) {
        const ElfImage elf = programAt0x100000(c.words);
        const ProgramAnalysis program = analyzeProgram(elf, {}, {});
        const std::string f = emitFunction(program, program.functions.at(0));
        EXPECT_EQ(f.find("gen::directRam<1>(") != std::string::npos, c.fused) << c.name << "\n" << f;
    }
}

TEST(Analysis, AHookedEntryMustBeAnAlignedAddressOrAKnownSymbol)
{
    const ElfImage elf = programAt0x100000({enc::jr(31), enc::nop});
    for (const char* text : {"hooked 0x100002\n", "hooked noSuchSymbol\n"}) {
        RecompilerConfig config;
        parseConfigText(text, "test", config);
        EXPECT_THROW(analyzeProgram(elf, config, {}), AnalysisError) << text;
    }
    RecompilerConfig config;
    EXPECT_THROW(parseConfigText("hooked\n", "test", config), ConfigError);
    EXPECT_THROW(parseConfigText("hooked 0x1zz\n", "test", config), ConfigError);
}

}  // namespace

namespace {

TEST(GameBindings, ParseAndHoldTheTellingRows)
{
    recomp::RecompilerConfig config;
    recomp::readConfigFile(GAME_BINDINGS, config);
    std::map<std::string, std::vector<uint32_t>> entries;
    std::set<uint32_t> seen;
    size_t total = 0;
    for (const recomp::StubBinding& binding : config.stubs) {
        // One row per stub: the recompiler gives each stub one thunk.
        EXPECT_TRUE(entries.find(binding.stubName) == entries.end()) << "second row: " << binding.origin;
        for (const recomp::EntryRef& entry : binding.entries) {
            ASSERT_TRUE(entry.isAddress) << binding.origin;
            EXPECT_TRUE(seen.insert(entry.address).second) << "bound twice: " << std::hex << entry.address;
            entries[binding.stubName].push_back(entry.address);
            ++total;
        }
    }
    // 188 bindings counting sceSifSetDma's forwarder, which shares its thunk.
    EXPECT_EQ(entries.size() + 1, 188u);
    EXPECT_EQ(entries["sceSifSetDma"].size(), 2u);
    EXPECT_EQ(total, 237u);
    EXPECT_EQ(entries["ps2_syscalls::noOpSyscall"].size(), 24u);
    for (uint32_t address : {0x2EF328u, 0x2F0090u, 0x2FE840u})
        EXPECT_NE(std::count(entries["ps2_syscalls::noOpSyscall"].begin(), entries["ps2_syscalls::noOpSyscall"].end(),
                             address), 0) << std::hex << address;
    EXPECT_EQ(entries["returnOneStub"], (std::vector<uint32_t>{0x2F3168, 0x2F3230, 0x2F6150, 0x2F7C48, 0x2FD518}));
    EXPECT_EQ(entries["ps2_syscalls::CopyGuestMemory"], (std::vector<uint32_t>{0x2FD950, 0x2FDB38, 0x2FED50}));
    EXPECT_EQ(entries["ps2_syscalls::ReadSyscallVector"], (std::vector<uint32_t>{0x2FD998, 0x2FDB80, 0x2FED98}));
    EXPECT_EQ(entries["scePadInit"], (std::vector<uint32_t>{0x2F2558, 0x2F26F0}));
    EXPECT_EQ(entries["memcpy"], (std::vector<uint32_t>{0x305624}));
    EXPECT_EQ(entries["memset"], (std::vector<uint32_t>{0x3057CC}));
    EXPECT_EQ(entries["exit"], (std::vector<uint32_t>{0x307CA8}));
    EXPECT_EQ(entries["sceGsSyncV"], (std::vector<uint32_t>{0x2F0198}));
    // A mask or request state the game sets must reach the stubs that keep it.
    EXPECT_EQ(entries["padSetRequestState"], (std::vector<uint32_t>{0x2F2D40}));
    EXPECT_EQ(entries["padSetPressureMask"], (std::vector<uint32_t>{0x2F3308}));
    EXPECT_EQ(entries["padFixedAnswer"], (std::vector<uint32_t>{0x2F34A8}));

    // Stubs by owner: guest kernel, disc and memory cards, SDK library, graphics data path.
    size_t kernel = 0, disc = 0, graphics = 0;
    for (const auto& [name, addresses] : entries) {
        if (name.rfind("ps2_syscalls::", 0) == 0 || name == "returnOneStub")
            kernel += name.find("Sif") == std::string::npos;
        else if (name.rfind("cd", 0) == 0 || name.rfind("sceCd", 0) == 0 || name.rfind("sceMc", 0) == 0 ||
                 name == "mcResetState")
            ++disc;
        else if (name.rfind("sceGs", 0) == 0 || name.rfind("sceDma", 0) == 0 || name == "gsFrameBufferPages")
            ++graphics;
    }
    EXPECT_EQ(kernel, 40u);
    EXPECT_EQ(disc, 24u);
    EXPECT_EQ(graphics, 11u);
    EXPECT_EQ(entries.size() + 1 - kernel - disc - graphics, 113u);
}

TEST(GameBindings, HoldEveryEntryTheGameLayerHooks)
{
    recomp::RecompilerConfig config;
    recomp::readConfigFile(GAME_BINDINGS, config);
    std::set<uint32_t> hooked;
    for (const recomp::EntryRef& entry : config.hookedEntries) {
        ASSERT_TRUE(entry.isAddress) << entry.text;
        EXPECT_EQ(entry.address % 4, 0u) << entry.text;
        EXPECT_TRUE(hooked.insert(entry.address).second) << "listed twice: " << entry.text;
    }
    EXPECT_EQ(hooked.size(), 53u);
    // The synthesizer's poll, movie audio, the pad and screen hooks, the venue
    // switch and its trace, the flares, and a few of the traces'.
    for (uint32_t address : {0x22DC68u, 0x2F6920u, 0x2F2E58u, 0x2F2CC0u, 0x212F40u, 0x26F6B8u, 0x213140u, 0x2F0688u,
                             0x13C498u, 0x2F74A0u, 0x105A88u, 0x3D88D8u, 0x19AF38u, 0x2F2C48u, 0x2CEF40u})
        EXPECT_EQ(hooked.count(address), 1u) << std::hex << address;
}

TEST(GameBindings, EveryStubExistsInTheRuntime)
{
    recomp::RecompilerConfig config;
    recomp::readConfigFile(GAME_BINDINGS, config);
    std::set<std::string> stubs, syscalls;
    for (const std::string& name : recomp::readStubList(RUNTIME_STUB_LIST))
        stubs.insert(name);
    for (const std::string& name : recomp::readStubList(RUNTIME_SYSCALL_LIST))
        syscalls.insert(name);
    for (const recomp::StubBinding& binding : config.stubs) {
        const std::string& name = binding.stubName;
        const size_t colon = name.find("::");
        const std::string ns = colon == std::string::npos ? "ps2_stubs" : name.substr(0, colon);
        const std::string bare = colon == std::string::npos ? name : name.substr(colon + 2);
        const std::set<std::string>& list = ns == "ps2_syscalls" ? syscalls : stubs;
        EXPECT_TRUE(ns == "ps2_stubs" || ns == "ps2_syscalls") << binding.origin;
        EXPECT_TRUE(list.count(bare)) << binding.origin << ": " << name;
    }
}

TEST(GameBindings, ABadRowFailsWithItsLine)
{
    const ElfImage elf = programAt0x100000({enc::jr(31), enc::nop, enc::jr(31), enc::nop});
    const std::vector<StubNamespace> known{{"ps2_stubs", {"memcpy", "memset"}}};
    struct Case { const char* text; const char* line; };
    for (const Case c : {Case{"stub memcpy 0x100000\n\nstub noSuchStub 0x100008\n", "rows:3"},
                         Case{"stub memcpy 0x100000\nstub memset 0x100000\n", "rows:2"},
                         Case{"stub memcpy 0x100000 0x100000\n", "rows:1"},
                         Case{"stub memcpy 0x100000\nstub memset 0x200000\n", "rows:2"}}) {
        RecompilerConfig config;
        parseConfigText(c.text, "rows", config);
        try {
            analyzeProgram(elf, config, known);
            ADD_FAILURE() << c.text;
        } catch (const AnalysisError& error) {
            EXPECT_NE(std::string(error.what()).find(c.line), std::string::npos) << error.what();
        }
    }
}

}  // namespace
