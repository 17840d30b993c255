// VU0 programs through the recompiler (VU0 never runs in the program; here it
// gets a code area of its own) against the interpreter's unit 0; the VU0
// window onto VU1's registers in the load and store addresses; and the main
// CPU's cycle-rate setting scaling the cycles VU0's blocks count.
#include "VuBackEnds.h"
#include "VuRandomMicroprogram.h"

#include "Config.h"

#include <cmath>

namespace {

using namespace vu_test;
namespace vu = lyr::test::vu;
using vuJit::vuRegs;

constexpr uint32_t kVu0Bytes = 0x1000;

struct alignas(64) Vu0Memories {
    uint8_t micro[kVu0Bytes] = {};
    uint8_t data[kVu0Bytes] = {};
};

uint32_t lower(const char* mnemonic, uint32_t dest, uint32_t ft, uint32_t fs, int32_t imm)
{
    vu::Op op;
    op.dest = dest;
    op.ft = ft;
    op.fs = fs;
    op.imm = imm;
    return vu::lower(mnemonic, op);
}

uint32_t upper(const char* mnemonic, uint32_t fd, uint32_t fs, uint32_t ft)
{
    vu::Op op;
    op.dest = vu::XYZW;
    op.fd = fd;
    op.fs = fs;
    op.ft = ft;
    return vu::upper(mnemonic, op);
}

class VuJitVu0 : public VuJitTest {
protected:
    void SetUp() override
    {
        VuJitTest::SetUp();
        // VU1 once, so the runner has chosen the encodings; then VU0 in the
        // software renderer's window of the code region, unused here.
        static bool ready = false;
        if (!ready) {
            VuBackEnds vu1;
            vu1.program().pair(vu::kUpperNop, vu::kLowerNop, vu::kE);
            vu1.program().pair(vu::kUpperNop, vu::kLowerNop);
            vu1.runJit(0, false);
            // Offsets in the code region: VU1's code at 0xB000000, the software
            // renderer's from 0xF100000 to its end at 0x13100000.
            uint8_t* vu1Code = vuJit::vuJitStates[1].codeBase;
            vuJit::initialize(vuJit::vuJitStates[0], 0, vu1Code + (0xF100000 - 0xB000000),
                              vu1Code + (0x13100000 - 0xB000000));
            ready = true;
        }
        EmuConfig.Vu0SseControl = EmuConfig.Vu1SseControl;
        savedRate = EmuConfig.VuBytes[0];
    }
    void TearDown() override { EmuConfig.VuBytes[0] = savedRate; }

    // Runs the program on the recompiler's VU0 from a fresh cache; returns
    // the cycles it counted.
    uint64_t runJit(uint32_t pc = 0, uint32_t budget = 0x10000)
    {
        program.copyTo(memories.micro, kVu0Bytes);
        vuJit::VuRegisters& regs = vuRegs[0];
        regs.mem = memories.data;
        regs.micro = memories.micro;
        regs.index = 0;
        regs.vf[0] = {{0, 0, 0, 0x3F800000}};
        for (uint32_t r = 1; r < 16; ++r)
            regs.vi[r].lane[0] = presetVi[r];
        for (uint32_t r = 1; r < 32; ++r)
            std::memcpy(regs.vf[r].lane, presetVf[r], 16);
        for (uint32_t k = 0; k < 4; ++k)
            regs.statusFlagInstances[k] = regs.macFlagInstances[k] = regs.clipFlagInstances[k] = 0;
        vuJit::resetState(vuJit::vuJitStates[0]);
        vuJit::vpuStat() |= vuJit::kVpuStatVu0Running;
        regs.vi[vuJit::kViTpc].lane[0] = pc / 8;
        const uint64_t before = regs.cycle;
        vuJitCpu0.execute(budget);
        return regs.cycle - before;
    }

    // A start (or a continue) on the recompiler's VU0 behind its last run,
    // the cache kept.
    void runJitAgain(bool start, uint32_t pc)
    {
        vuJit::vpuStat() |= vuJit::kVpuStatVu0Running;
        if (start) {
            vuRegs[0].vi[vuJit::kViTpc].lane[0] = pc / 8;
            vuJitCpu0.beginProgram();
        }
        vuJitCpu0.execute(0x10000);
    }

    // Runs on through the M-bit pauses until the program ends.
    uint32_t runJitToEnd()
    {
        runJit();
        uint32_t pauses = 0;
        while ((vuJit::vpuStat() & vuJit::kVpuStatVu0Running) && pauses < 16) {
            ++pauses;
            vuJitCpu0.execute(0x10000);
        }
        return pauses;
    }

    // runJitToEnd, with VI1-15 as the program left them; returns the pauses.
    uint32_t runJitToEnd(uint16_t (&vi)[16])
    {
        const uint32_t pauses = runJitToEnd();
        for (uint32_t r = 0; r < 16; ++r)
            vi[r] = uint16_t(vuRegs[0].vi[r].lane[0]);
        return pauses;
    }

    // The same on the interpreter's unit 0, with the same presets.
    void runInterpreter(lyr::test::VuTestRig& rig, uint32_t pc = 0)
    {
        rig.vu->reset();
        for (uint32_t r = 1; r < 16; ++r)
            rig.vu->regs.vi[r] = presetVi[r];
        for (uint32_t r = 1; r < 32; ++r)
            std::memcpy(rig.vu->regs.vf[r], presetVf[r], 16);
        std::copy(memories.data, memories.data + kVu0Bytes, rig.data.begin());
        rig.program = program;
        rig.start(pc, 0x10000);
    }

    void end()
    {
        program.pair(vu::kUpperNop, vu::kLowerNop, vu::kE);
        program.pair(vu::kUpperNop, vu::kLowerNop);
    }

    Vu0Memories memories;
    vu::Program program;
    uint16_t presetVi[16] = {};
    uint32_t presetVf[32][4] = {};
    uint8_t savedRate = 0;
};

// A loop of loads, FMAC work, stores and VI arithmetic closed by IBNE, inside
// VU0's 4 KiB: registers and data memory equal the interpreter's.
TEST_F(VuJitVu0, LoopOfLoadsArithmeticAndStoresMatchesTheInterpreter)
{
    for (uint32_t r = 1; r < 32; ++r)
        for (uint32_t k = 0; k < 4; ++k) {
            const float value = std::ldexp(float(r * 4 + k + 1), -3);
            std::memcpy(&presetVf[r][k], &value, 4);
        }
    presetVi[1] = 6;     // iterations
    presetVi[2] = 0x10;  // source quadword
    presetVi[3] = 0x40;  // destination quadword
    for (uint32_t q = 0; q < 0x100; ++q)
        for (uint32_t k = 0; k < 4; ++k) {
            const float value = float(q) * 0.25f - float(k);
            std::memcpy(&memories.data[q * 16 + k * 4], &value, 4);
        }
    // 0x00: VF4 = [VI2]; VI2 += 1
    program.pair(upper("MUL", 5, 1, 2), lower("LQI", vu::XYZW, 4, 2, 0));
    program.pair(upper("ADD", 6, 4, 5), lower("IADDI", 0, 1, 1, -1));
    program.pair(upper("MADD", 7, 6, 3), lower("SQI", vu::XYZW, 3, 6, 0));
    program.pair(upper("MAX", 8, 7, 4), lower("ISW", vu::X, 1, 3, 0x80));
    program.pair(vu::kUpperNop, lower("IBNE", 0, 0, 1, -5));
    program.pair(upper("SUB", 9, 8, 6), lower("SQ", vu::X | vu::Z, 3, 8, 0x90));
    end();
    const uint64_t cycles = runJit();
    lyr::test::VuTestRig rig(0, kVu0Bytes);
    runInterpreter(rig);
    for (uint32_t r = 1; r < 16; ++r)
        EXPECT_EQ(uint16_t(vuRegs[0].vi[r].lane[0]), uint16_t(rig.vu->regs.vi[r])) << "vi" << r;
    for (uint32_t r = 1; r < 32; ++r)
        EXPECT_EQ(std::memcmp(vuRegs[0].vf[r].lane, rig.vu->regs.vf[r], 16), 0) << "vf" << r;
    EXPECT_EQ(std::memcmp(memories.data, rig.data.data(), kVu0Bytes), 0);
    EXPECT_EQ(vuRegs[0].vi[3].lane[0], 0x46u);
    EXPECT_GT(cycles, 6u * 5u);
}

// A JR to the last pair with a conditional branch in its delay slot: not
// taken, the program goes on past the target, which wraps to pair 0 (it
// was 0x1000, a slot VU0's program tables do not have).
TEST_F(VuJitVu0, NotTakenBranchInAJrSlotWrapsPastTheLastPair)
{
    presetVi[1] = 0xFF8 / 8;
    program.pair(vu::kUpperNop, lower("IADDIU", 0, 3, 0, 9), vu::kE);  // 0x000, reached by the wrap
    program.pair(vu::kUpperNop, vu::kLowerNop);
    program.pair(vu::kUpperNop, lower("JR", 0, 0, 1, 0));    // 0x010
    program.pair(vu::kUpperNop, lower("IBNE", 0, 0, 0, 4));  // 0x018: never taken
    while (program.nextAddress() < 0xFF8)
        program.pair(vu::kUpperNop, lower("IADDIU", 0, 4, 0, 1));  // skipped
    program.pair(vu::kUpperNop, lower("IADDIU", 0, 2, 0, 7));  // 0xFF8
    runJit(0x10);
    lyr::test::VuTestRig rig(0, kVu0Bytes);
    runInterpreter(rig, 0x10);
    ASSERT_EQ(rig.vu->regs.vi[2], 7);
    ASSERT_EQ(rig.vu->regs.vi[3], 9);
    for (uint32_t r = 1; r < 16; ++r)
        EXPECT_EQ(uint16_t(vuRegs[0].vi[r].lane[0]), uint16_t(rig.vu->regs.vi[r])) << "vi" << r;
    EXPECT_FALSE(vuJit::vpuStat() & vuJit::kVpuStatVu0Running);
}

// BAL or JALR in the slot of a jump to VU0's last pair: that pair is their
// delay slot and the link wraps to pair 0 (it was 0x200).
TEST_F(VuJitVu0, LinkInTheDelaySlotOfAJumpToTheLastPairWraps)
{
    presetVi[1] = 0xFF8 / 8;
    presetVi[7] = 0x20 / 8;
    presetVi[2] = presetVi[3] = 0x77;
    const struct {
        const char* link;
        uint32_t word;
    } links[] = {{"BAL", lower("BAL", 0, 2, 0, 2)}, {"JALR", lower("JALR", 0, 2, 7, 0)}};
    for (const auto& [link, word] : links) {
        program = {};
        program.pair(vu::kUpperNop, lower("JR", 0, 0, 1, 0));      // 0x000
        program.pair(vu::kUpperNop, word);                         // 0x008 -> 0x020
        program.pair(vu::kUpperNop, lower("IADDIU", 0, 3, 0, 1));  // 0x010: skipped
        program.pair(vu::kUpperNop, vu::kLowerNop);
        program.pair(vu::kUpperNop, lower("IADDIU", 0, 5, 0, 3));  // 0x020
        end();
        while (program.nextAddress() < 0xFF8)
            program.pair(vu::kUpperNop, vu::kLowerNop);
        program.pair(vu::kUpperNop, lower("IADDIU", 0, 4, 0, 5));  // 0xFF8
        uint16_t vi[16];
        runJitToEnd(vi);
        lyr::test::VuTestRig rig(0, kVu0Bytes);
        runInterpreter(rig);
        for (uint32_t r = 1; r < 16; ++r)
            EXPECT_EQ(vi[r], uint16_t(rig.vu->regs.vi[r])) << link << " vi" << r;
        EXPECT_EQ(vi[2], 0) << link;
        EXPECT_EQ(vi[3], 0x77) << link;
        EXPECT_EQ(vi[4], 5) << link;
        EXPECT_EQ(vi[5], 3) << link;
    }
}

// Quadword addresses with bit 10 set reach VU1's register record: VF0-VF31
// at 0x400-0x41F, the VI slots from 0x420; through an offset with VI0 and
// through a base register.
TEST_F(VuJitVu0, WindowOntoVu1Registers)
{
    vuRegs[1].vi[1].lane[0] = 0x1234;
    const uint32_t vu1vf3[4] = {0x40400000, 0x40800000, 0x40A00000, 0x40C00000};
    std::memcpy(vuRegs[1].vf[3].lane, vu1vf3, 16);
    const uint32_t two[4] = {0x40000000, 0x40000000, 0x40000000, 0x40000000};
    std::memcpy(presetVf[2], two, 16);
    presetVi[2] = 0x403;
    presetVi[4] = 0x7FF;  // 0x3FF + 0x400 as a base with bit 10: slot 0x3F
    program.pair(vu::kUpperNop, lower("LQ", vu::XYZW, 1, 0, 0x421));   // VU1's VI1 slot
    program.pair(vu::kUpperNop, lower("SQ", vu::XYZW, 0, 2, 0x405));   // VF2 into VU1's VF5
    program.pair(vu::kUpperNop, lower("LQ", vu::XYZW, 3, 2, 0));       // VU1's VF3 through VI2
    program.pair(vu::kUpperNop, lower("LQ", vu::XYZW, 5, 0, -0x400));  // bit 10 of -1024: VU1's VF0
    program.pair(vu::kUpperNop, lower("LQ", vu::XYZW, 6, 0, 0x30));    // plain data memory
    program.pair(vu::kUpperNop, lower("ISW", vu::X, 4, 4, 0));         // VU1's VI slot 31, not data
    const uint32_t data30[4] = {1, 2, 3, 4};
    std::memcpy(&memories.data[0x30 * 16], data30, 16);
    end();
    runJit();
    EXPECT_EQ(vuRegs[0].vf[1].lane[0], 0x1234u);
    EXPECT_EQ(std::memcmp(vuRegs[1].vf[5].lane, two, 16), 0);
    EXPECT_EQ(std::memcmp(vuRegs[0].vf[3].lane, vu1vf3, 16), 0);
    EXPECT_EQ(vuRegs[0].vf[5].lane[3], 0x3F800000u) << "VU1's VF0.w";
    EXPECT_EQ(std::memcmp(vuRegs[0].vf[6].lane, data30, 16), 0);
    EXPECT_EQ(vuRegs[1].vi[31].lane[0], 0x7FFu);
    for (uint32_t q = 0; q < 0x100; ++q) {
        if (q != 0x30) {
            ASSERT_EQ(memories.data[q * 16], 0) << "nothing reached data quadword " << q;
        }
    }
}

// The cycle-rate setting (signed, -3 to 3) scales the cycles of each VU0
// block: 1.3, 1.8 and 3 times fewer for 1-3, 1.33, 1.67 and 2 times more for
// -1 to -3.
TEST_F(VuJitVu0, CycleRateScalesTheBlockCycles)
{
    for (int k = 0; k < 28; ++k)
        program.pair(vu::kUpperNop, vu::kLowerNop);
    end();
    EmuConfig.VuBytes[0] = 0;
    const uint64_t plain = runJit();
    ASSERT_GE(plain, 30u);
    const struct {
        int8_t rate;
        double factor;
    } cases[] = {{1, 1 / 1.3}, {2, 1 / 1.8}, {3, 1 / 3.0}, {-1, 4 / 3.0}, {-2, 5 / 3.0}, {-3, 2.0}};
    for (const auto& c : cases) {
        EmuConfig.VuBytes[0] = static_cast<uint8_t>(c.rate);
        const uint64_t scaled = runJit();
        EXPECT_NEAR(double(scaled), double(plain) * c.factor, 1.0) << int(c.rate);
    }
}

// A branch with the M bit pauses VU0 after its delay slot; the program goes
// on from the branch's target when resumed, and ends as without the M bit.
// The pause keeps the registers cached at the branch (the unconditional form
// called the state copy before they were written back: VI3 came back as an
// address) and the four status instances in order (the conditional form
// reordered them a second time: the status reads after it changed).
TEST_F(VuJitVu0, MBitBranchPausesKeepRegistersAndStatusInstances)
{
    const uint32_t one[4] = {0x3F800000, 0x3F800000, 0x3F800000, 0x3F800000};
    const uint32_t minusTwo[4] = {0xC0000000, 0xC0000000, 0, 0x40000000};
    std::memcpy(presetVf[1], one, 16);
    std::memcpy(presetVf[2], minusTwo, 16);
    for (const char* branch : {"B", "IBEQ"}) {
        uint16_t vi[2][16] = {};
        for (const uint32_t bit : {0u, vu::kM}) {
            program = {};
            // Status writes in the pairs ahead of the branch: S, Z and S, so
            // the instances differ.
            program.pair(upper("ADD", 3, 2, 0), lower("IADDIU", 0, 3, 0, 5));
            program.pair(upper("SUB", 4, 1, 1), vu::kLowerNop);
            program.pair(upper("MUL", 5, 2, 1), lower("IADDIU", 0, 4, 0, 6));
            program.pair(vu::kUpperNop, lower(branch, 0, 0, 0, 2), bit);  // -> 6
            program.pair(vu::kUpperNop, lower("IADDIU", 0, 5, 0, 7));  // delay slot
            program.pair(vu::kUpperNop, lower("IADDIU", 0, 6, 0, 1));  // skipped
            for (const uint32_t reader : {1u, 2u, 7u, 8u, 9u})
                program.pair(vu::kUpperNop, lower("FSAND", 0, reader, 0, 0xFFF));
            end();
            EXPECT_EQ(runJitToEnd(vi[bit != 0]), bit ? 1u : 0u) << branch;
        }
        for (uint32_t r = 1; r < 16; ++r)
            EXPECT_EQ(vi[1][r], vi[0][r]) << branch << " vi" << r;
        lyr::test::VuTestRig rig(0, kVu0Bytes);
        runInterpreter(rig);
        for (uint32_t r = 3; r <= 6; ++r)
            EXPECT_EQ(vi[1][r], uint16_t(rig.vu->regs.vi[r])) << branch << " vi" << r;
    }
}

// The status instances rotated at a conditional M-bit branch: a first block
// leaves `lead` status writes, the branch's block four more whose values
// differ (S, Z, S, none), and status reads follow the branch's target. The
// pause's link set-up brings the four instances into age order once; run a
// second time it rotates them again and the reads after the resume change.
TEST_F(VuJitVu0, ConditionalMBitBranchOrdersTheStatusInstancesOnce)
{
    const DifferentialSettings settings;  // the status-flag speed hack off: every write kept
    const uint32_t one[4] = {0x3F800000, 0x3F800000, 0x3F800000, 0x3F800000};
    const uint32_t minusTwo[4] = {0xC0000000, 0xC0000000, 0xC0000000, 0xC0000000};
    std::memcpy(presetVf[1], one, 16);
    std::memcpy(presetVf[2], minusTwo, 16);
    const uint32_t writes[4] = {upper("ADD", 3, 2, 0), upper("SUB", 4, 1, 1), upper("MUL", 5, 2, 1),
                                upper("ADD", 6, 1, 1)};
    for (uint32_t lead = 0; lead < 4; ++lead) {
        uint16_t vi[2][16] = {};
        for (const uint32_t bit : {0u, vu::kM}) {
            program = {};
            for (uint32_t k = 0; k < lead; ++k)
                program.pair(writes[k], vu::kLowerNop);
            program.pair(vu::kUpperNop, lower("FSAND", 0, 10, 0, 0xF));  // keeps the lead writes
            program.pair(vu::kUpperNop, lower("B", 0, 0, 0, 2));  // -> the branch's block
            program.pair(vu::kUpperNop, vu::kLowerNop);
            program.pair(vu::kUpperNop, lower("IADDIU", 0, 9, 0, 1));  // skipped
            program.pair(writes[0], vu::kLowerNop);
            program.pair(writes[1], vu::kLowerNop);
            program.pair(writes[2], vu::kLowerNop);
            program.pair(writes[3], lower("IBEQ", 0, 0, 0, 2), bit);  // -> past the skipped pair
            program.pair(vu::kUpperNop, vu::kLowerNop);               // delay slot
            program.pair(vu::kUpperNop, lower("IADDIU", 0, 9, 0, 1));  // skipped
            for (const uint32_t reader : {1u, 2u, 3u, 4u, 5u})
                program.pair(vu::kUpperNop, lower("FSAND", 0, reader, 0, 0xF));
            end();
            EXPECT_EQ(runJitToEnd(vi[bit != 0]), bit ? 1u : 0u) << lead;
        }
        lyr::test::VuTestRig rig(0, kVu0Bytes);
        runInterpreter(rig);
        for (const uint32_t r : {1u, 2u, 3u, 4u, 5u, 10u}) {
            EXPECT_EQ(vi[1][r], vi[0][r]) << lead << " status writes ahead, vi" << r;
            EXPECT_EQ(vi[1][r], uint16_t(rig.vu->regs.vi[r])) << lead << " status writes ahead, vi" << r;
        }
    }
}

// The pair at a taken branch's target that is a slot branch's delay slot
// with an M bit: no pause, as in any delay slot (VU0 paused there and went
// on at the pair after it, not at the slot branch's target, and kept no old
// value of the VI register it writes for the branch there).
TEST_F(VuJitVu0, MBitInTheDelaySlotOfASlotBranchDoesNotPause)
{
    presetVi[1] = 1;
    const struct {
        const char* what;
        uint32_t first, second;
    } cases[] = {{"B in a B's slot", lower("B", 0, 0, 0, 2), lower("B", 0, 0, 0, 3)},
                 {"IBNE in an IBNE's slot", lower("IBNE", 0, 0, 1, 2), lower("IBNE", 0, 0, 1, 3)}};
    for (const auto& c : cases) {
        uint16_t vi[2][16] = {};
        for (const uint32_t bit : {0u, vu::kM}) {
            program = {};
            program.pair(vu::kUpperNop, c.first);                           // 0 -> 3
            program.pair(vu::kUpperNop, c.second);                          // 1 -> 5
            program.pair(vu::kUpperNop, lower("IADDIU", 0, 2, 0, 1));       // skipped
            program.pair(vu::kUpperNop, lower("IADDIU", 0, 3, 0, 1), bit);  // 3: the second's delay slot
            program.pair(vu::kUpperNop, lower("IADDIU", 0, 4, 0, 1));       // skipped
            program.pair(vu::kUpperNop, lower("IBEQ", 0, 0, 3, 2));         // 5: on VI3's old 0 -> 8
            program.pair(vu::kUpperNop, vu::kLowerNop);
            program.pair(vu::kUpperNop, lower("IADDIU", 0, 6, 0, 1));       // skipped
            program.pair(vu::kUpperNop, lower("IADDIU", 0, 5, 0, 1));       // 8
            end();
            EXPECT_EQ(runJitToEnd(vi[bit != 0]), 0u) << c.what;
        }
        lyr::test::VuTestRig rig(0, kVu0Bytes);
        runInterpreter(rig);
        for (uint32_t r = 2; r <= 6; ++r) {
            EXPECT_EQ(vi[1][r], vi[0][r]) << c.what << " vi" << r;
            EXPECT_EQ(vi[1][r], uint16_t(rig.vu->regs.vi[r])) << c.what << " vi" << r;
        }
        EXPECT_EQ(vi[1][4] | vi[1][6], 0) << c.what;
        EXPECT_EQ(vi[1][5], 1) << c.what;
    }
}

// An E bit whose slot writes VI1 (0x111 -> 0x55) ends the first run; the
// pair behind it opens with IBEQ VI8 (0x111), VI1. A continue reads VI1 from
// before the write and branches (VI6 0x22); a start there opens a new
// program, reads 0x55 and goes on (0x11).
TEST_F(VuJitVu0, BranchOpeningAStartReadsTheLastRunsNewVi)
{
    presetVi[1] = presetVi[8] = 0x111;
    program.pair(vu::kUpperNop, vu::kLowerNop, vu::kE);  // 0x00
    program.pair(vu::kUpperNop, lower("IADDIU", 0, 1, 0, 0x55));
    program.pair(vu::kUpperNop, lower("IBEQ", 0, 8, 1, 4));  // 0x10 -> 0x38
    program.pair(vu::kUpperNop, vu::kLowerNop);
    program.pair(vu::kUpperNop, lower("IADDIU", 0, 6, 0, 0x11));
    end();
    program.pair(vu::kUpperNop, lower("IADDIU", 0, 6, 0, 0x22));  // 0x38
    end();
    const struct {
        const char* what;
        bool start;
        uint16_t vi6;
    } runs[] = {{"continue", false, 0x22}, {"start", true, 0x11}};
    for (const auto& r : runs) {
        runJit();
        runJitAgain(r.start, 0x10);
        lyr::test::VuTestRig rig(0, kVu0Bytes);
        runInterpreter(rig);
        if (r.start)
            rig.start(0x10);
        else
            rig.resume(0x10000);
        for (uint32_t k = 1; k < 16; ++k)
            EXPECT_EQ(uint16_t(vuRegs[0].vi[k].lane[0]), uint16_t(rig.vu->regs.vi[k])) << r.what << " vi" << k;
        EXPECT_EQ(rig.vu->regs.vi[6], r.vi6) << r.what;
    }
}

} // namespace
