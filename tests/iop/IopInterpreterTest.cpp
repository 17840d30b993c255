// Encoded R3000 instructions on the IOP interpreter: delay slots, exceptions
// with EPC and the branch-delay bit, DIV edges, unaligned loads and stores,
// and coprocessor 0.
#include "IopAsm.h"
#include "iop/IopInterpreter.h"

#include <gtest/gtest.h>

using namespace vaxo::iop;
using namespace iop_asm;

namespace {

constexpr uint32_t kCode = 0x1000;

// The bus is declared before the interpreter because the interpreter is built from it, and members
// are initialised in declaration order.
struct Machine {
    IopBus bus;
    IopInterpreter cpu{bus};
    IopCpuContext ctx;

    Machine(std::initializer_list<uint32_t> code)
    {
        place(bus, kCode, code);
        ctx.pc = kCode;
    }
    void run(int steps)
    {
        for (int i = 0; i < steps; ++i)
            cpu.step(ctx);
    }
};

}  // namespace

// A loaded value reaches its register one instruction late: the addu right after the lw still
// reads the old 7, and the next one reads 0x1234.
TEST(IopInterpreterTest, LoadDelaySlot)
{
    Machine m{lw(8, 9, 0), addu(10, 8, 0), addu(11, 8, 0)};
    m.bus.write32(0x2000, 0x1234);
    m.ctx.gpr[9] = 0x2000;
    m.ctx.gpr[8] = 7;
    m.run(3);
    EXPECT_EQ(m.ctx.gpr[10], 7u);
    EXPECT_EQ(m.ctx.gpr[11], 0x1234u);
}

TEST(IopInterpreterTest, AWriteInTheDelayDropsThePendingLoad)
{
    Machine m{lw(8, 9, 0), addiu(8, 0, 5), nop};
    m.bus.write32(0x2000, 0x1234);
    m.ctx.gpr[9] = 0x2000;
    m.run(3);
    EXPECT_EQ(m.ctx.gpr[8], 5u);
}

TEST(IopInterpreterTest, ABranchInADelaySlotDoesNotSteer)
{
    // beq taken to +0x20, its delay slot a taken branch to +0x40.
    Machine m{beq(0, 0, 7), beq(0, 0, 15), nop};
    // The first branch targets 0x1004 + 7 * 4 = 0x1020, and these two steps cover it and its delay
    // slot.
    m.run(2);
    EXPECT_EQ(m.ctx.pc, kCode + 0x20);
    EXPECT_FALSE(m.ctx.inDelaySlot);
}

TEST(IopInterpreterTest, JumpsAndLinks)
{
    Machine m{jal(0x1100), nop};
    m.run(2);
    EXPECT_EQ(m.ctx.pc, 0x1100u);
    // The link skips the delay slot: the jump sits at 0x1000 and its slot at 0x1004, so the return
    // address is 0x1008.
    EXPECT_EQ(m.ctx.gpr[31], kCode + 8);

    // The first operand selects the link register, yet 0 here still puts the return address in
    // register 31.
    Machine n{jalr(0, 9), nop};
    n.ctx.gpr[9] = 0x1200;
    n.run(2);
    EXPECT_EQ(n.ctx.pc, 0x1200u);
    EXPECT_EQ(n.ctx.gpr[31], kCode + 8);

    // The jump goes to rs as read after the link was written to it.
    Machine o{jalr(9, 9), nop};
    o.ctx.gpr[9] = 0x1200;
    o.run(2);
    EXPECT_EQ(o.ctx.pc, kCode + 8);
}

TEST(IopInterpreterTest, ExceptionsSetEpcCauseAndTheVector)
{
    struct Case {
        const char* name;
        uint32_t first, second;
        uint32_t r9;
        int steps;
        uint32_t code;
        uint32_t epc;
        bool delay;
        uint32_t badVAddr;
    };
    // A fault in a delay slot reports the branch before it, so the second row expects kCode with
    // the delay bit set although its addi sits at kCode + 4. Address errors also record the bad
    // address, 0x2000 + 2 = 0x2002 for the lw.
    const Case cases[] = {
        {"addi overflow", addi(8, 9, 1), nop, 0x7FFFFFFF, 1, 12, kCode, false, 0},
        {"addi overflow in a delay slot", beq(0, 0, 4), addi(8, 9, 1), 0x7FFFFFFF, 2, 12, kCode, true, 0},
        {"lh odd", lh(8, 9, 0), nop, 0x2001, 1, 4, kCode, false, 0x2001},
        {"lw unaligned", lw(8, 9, 2), nop, 0x2000, 1, 4, kCode, false, 0x2002},
        {"sh odd", sh(8, 9, 0), nop, 0x2003, 1, 5, kCode, false, 0x2003},
        {"syscall", syscallOp, nop, 0, 1, 8, kCode, false, 0},
        {"reserved (COP2)", 18u << 26, nop, 0, 1, 10, kCode, false, 0},
    };
    for (const Case& c : cases) {
        Machine m{c.first, c.second};
        m.ctx.gpr[9] = c.r9;
        m.ctx.gpr[8] = 0x55;
        m.ctx.cop0[cop0::status] = 1;
        m.run(c.steps);
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(m.ctx.exceptionTaken);
        EXPECT_EQ(m.ctx.pc, 0x80000080u);
        EXPECT_EQ(m.ctx.gpr[8], 0x55u);
        EXPECT_EQ((m.ctx.cop0[cop0::cause] >> 2) & 31, c.code);
        EXPECT_EQ(m.ctx.cop0[cop0::cause] >> 31, c.delay ? 1u : 0u);
        EXPECT_EQ(m.ctx.cop0[cop0::epc], c.epc);
        EXPECT_EQ(m.ctx.cop0[cop0::badVAddr], c.badVAddr);
        // Exception entry shifts the low status bits left by two, so the interrupt enable bit 1
        // becomes 4 and interrupts are off in the handler.
        EXPECT_EQ(m.ctx.cop0[cop0::status], 4u);
    }
}

TEST(IopInterpreterTest, DivideEdges)
{
    struct Case {
        bool isUnsigned;
        uint32_t a, b, lo, hi;
    };
    // Dividing by zero does not trap: hi takes the dividend, and lo is all ones for 7 but 1 for
    // -7. 0x80000000 / -1 has no 32-bit signed quotient and gives the dividend back with remainder
    // 0; the same signed division in C++ is undefined.
    const Case cases[] = {
        {false, 0x80000000, 0xFFFFFFFF, 0x80000000, 0},
        {false, 7, 0, 0xFFFFFFFF, 7},
        {false, uint32_t(-7), 0, 1, uint32_t(-7)},
        {false, uint32_t(-7), 2, uint32_t(-3), uint32_t(-1)},
        {true, 7, 0, 0xFFFFFFFF, 7},
        {true, 0xFFFFFFFF, 16, 0x0FFFFFFF, 15},
    };
    for (const Case& c : cases) {
        Machine m{c.isUnsigned ? divu(8, 9) : divs(8, 9)};
        m.ctx.gpr[8] = c.a;
        m.ctx.gpr[9] = c.b;
        m.run(1);
        EXPECT_EQ(m.ctx.lo, c.lo) << c.a << "/" << c.b;
        EXPECT_EQ(m.ctx.hi, c.hi) << c.a << "/" << c.b;
    }
}

TEST(IopInterpreterTest, UnalignedLoadsAndStores)
{
    struct Case {
        uint32_t instruction;
        uint32_t address;
        uint32_t rt;
        uint32_t expectRegister;  // loads
        uint32_t expectMemory;    // stores
    };
    // Memory holds the bytes 11 22 33 44 from 0x2000 upward. lwl at 0x2001 puts 22 11 in the top
    // half and keeps the register's CCDD; swr at 0x2001 writes DD CC BB upward from there and
    // leaves the 11 below.
    const Case cases[] = {
        {lwl(8, 9, 0), 0x2001, 0xAABBCCDD, 0x2211CCDD, 0x44332211},
        {lwl(8, 9, 0), 0x2003, 0xAABBCCDD, 0x44332211, 0x44332211},
        {lwr(8, 9, 0), 0x2000, 0xAABBCCDD, 0x44332211, 0x44332211},
        {lwr(8, 9, 0), 0x2002, 0xAABBCCDD, 0xAABB4433, 0x44332211},
        {swl(8, 9, 0), 0x2000, 0xAABBCCDD, 0xAABBCCDD, 0x443322AA},
        {swl(8, 9, 0), 0x2002, 0xAABBCCDD, 0xAABBCCDD, 0x44AABBCC},
        {swr(8, 9, 0), 0x2001, 0xAABBCCDD, 0xAABBCCDD, 0xBBCCDD11},
        {swr(8, 9, 0), 0x2003, 0xAABBCCDD, 0xAABBCCDD, 0xDD332211},
    };
    for (const Case& c : cases) {
        Machine m{c.instruction, nop};
        m.bus.write32(0x2000, 0x44332211);
        m.ctx.gpr[9] = c.address;
        m.ctx.gpr[8] = c.rt;
        m.run(2);
        EXPECT_EQ(m.ctx.gpr[8], c.expectRegister) << std::hex << c.instruction << " at " << c.address;
        EXPECT_EQ(m.bus.read32(0x2000), c.expectMemory) << std::hex << c.instruction << " at " << c.address;
    }
}

TEST(IopInterpreterTest, Coprocessor0)
{
    // mfc0 has a delay like a load: the first addu copies the old 0, the second the status 0xC.
    Machine m{mtc0(8, cop0::cause), mfc0(10, cop0::status), addu(11, 10, 0), addu(12, 10, 0), rfe};
    m.ctx.gpr[8] = 0x400;
    m.ctx.cop0[cop0::status] = 0xC;
    m.run(1);
    EXPECT_EQ(m.ctx.cop0[cop0::cause], 0x400u);
    m.run(3);
    EXPECT_EQ(m.ctx.gpr[11], 0u);
    EXPECT_EQ(m.ctx.gpr[12], 0xCu);
    m.run(1);
    // rfe shifts the status bits back right by two, so 0xC becomes 3.
    EXPECT_EQ(m.ctx.cop0[cop0::status], 3u);
}

TEST(IopInterpreterTest, RegisterZeroStaysZero)
{
    // Both write paths aim at register 0, a direct result and a delayed load; the nop lets the
    // load land before the check.
    Machine m{addiu(0, 0, 5), lw(0, 9, 0), nop};
    m.ctx.gpr[9] = 0x2000;
    m.bus.write32(0x2000, 9);
    m.run(3);
    EXPECT_EQ(m.ctx.gpr[0], 0u);
}
