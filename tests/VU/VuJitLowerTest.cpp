// The lower integer, load and store instructions against the interpreter:
// random programs of VI arithmetic and VI/VF loads and stores, in loops
// closed by IBNE on a counter, over random data memory.
#include "VuBackEnds.h"

#include "Config.h"

#include <random>
#include <string>

namespace {

using namespace vu_test;
namespace vu = lyr::test::vu;

constexpr uint32_t kCounter = 1;  // the loop counter; nothing else writes it

class VuJitLower : public VuJitTest {};

// A VI register the body may write: never the counter.
uint32_t writable(std::mt19937& rng) { return 2 + rng() % 14; }

uint32_t randomLower(std::mt19937& rng, std::string& name)
{
    static const char* const kOps[] = {"IADD", "ISUB", "IAND", "IOR",  "IADDI", "IADDIU", "ISUBIU", "ILW",
                                       "ILWR", "ISW",  "ISWR", "LQ",   "LQI",   "LQD",    "SQ",     "SQI",
                                       "SQD",  "MOVE", "MR32", "MFIR", "MTIR",  "RINIT",  "RGET",   "RNEXT",
                                       "RXOR", "XTOP", "XITOP"};
    name = kOps[rng() % std::size(kOps)];
    vu::Op op;
    op.dest = 1 + rng() % 15;
    op.fd = writable(rng);
    op.fs = rng() % 16;
    op.ft = writable(rng);
    op.imm = int32_t(rng() % 0x8000);
    if (name == "IADD" || name == "ISUB" || name == "IAND" || name == "IOR") {
        op.ft = rng() % 16;  // a source here
    } else if (name == "IADDI") {
        op.imm = int32_t(rng() % 32);
    } else if (name == "ILW" || name == "ISW" || name == "LQ" || name == "SQ") {
        op.imm = int32_t(rng() % 0x800);
    }
    if (name == "LQ" || name == "LQI" || name == "LQD") {
        op.ft = rng() % 32;  // the VF loaded
        if (name != "LQ" && op.fs == kCounter)
            op.fs = 0;  // the base is updated
    }
    if (name == "SQ" || name == "SQI" || name == "SQD") {
        op.fs = rng() % 32;  // the VF stored
        op.ft = writable(rng) % 16;
        if (rng() % 4 == 0)
            op.ft = 0;
    }
    if (name == "MOVE" || name == "MR32" || name == "MFIR" || name == "RGET" || name == "RNEXT") {
        op.ft = rng() % 32;  // the VF written
        op.fs = rng() % (name == "MFIR" ? 16 : 32);
    }
    if (name == "MTIR" || name == "RINIT" || name == "RXOR") {
        op.fs = rng() % 32;
        op.fsf = rng() % 4;
    }
    if (name == "ISW" || name == "ISWR")
        op.ft = rng() % 16;  // the VI stored
    if (name == "ISW" || name == "ISWR" || name == "ILW" || name == "ILWR")
        op.fs = rng() % 16;  // the base
    return vu::lower(name, op);
}

void randomIntegerAndMemoryLoops(uint32_t seeds)
{
    for (uint32_t seed = 1; seed <= seeds; ++seed) {
        std::mt19937 rng(seed);
        VuBackEnds both;
        for (uint32_t r = 2; r < 16; ++r)
            both.presetVi(r, uint16_t(rng() % 3 == 0 ? rng() : rng() % 0x400));
        for (uint32_t r = 1; r < 32; ++r) {
            const uint32_t v[4] = {uint32_t(rng()), uint32_t(rng()), uint32_t(rng()), uint32_t(rng())};
            both.presetVf(r, v);
        }
        std::vector<uint8_t> data(0x4000);
        for (auto& b : data)
            b = uint8_t(rng());
        both.presetData(data);
        both.presetR(0x3F800000 | (rng() & 0x7FFFFF));

        vu::Program& program = both.program();
        std::string listing;
        vu::Op counter;
        counter.ft = kCounter;
        counter.imm = int32_t(1 + rng() % 4);
        program.pair(vu::kUpperNop, vu::lower("IADDI", counter));
        const uint32_t body = program.nextAddress();
        const uint32_t pairs = 1 + rng() % 10;
        for (uint32_t p = 0; p < pairs; ++p) {
            std::string name;
            const uint32_t word = randomLower(rng, name);
            program.pair(vu::kUpperNop, word);
            listing += " " + name + ":" + std::to_string(word);
        }
        vu::Op down = counter;
        down.fs = kCounter;
        down.imm = 0x1F;  // -1
        program.pair(vu::kUpperNop, vu::lower("IADDI", down));
        if (rng() & 1)
            program.pair(vu::kUpperNop, vu::kLowerNop);  // past the branch's VI delay
        vu::Op loop;
        loop.fs = kCounter;
        loop.imm = int32_t(body / 8) - int32_t(program.nextAddress() / 8) - 1;
        program.pair(vu::kUpperNop, vu::lower("IBNE", loop));
        program.pair(vu::kUpperNop, vu::kLowerNop);
        program.pair(vu::kUpperNop, vu::kLowerNop, vu::kE);
        program.pair(vu::kUpperNop, vu::kLowerNop);

        VuOutcome jit = both.runJit(0, false);
        VuOutcome oracle = both.runInterpreter(0, kVu1SliceCycles, false);
        // Cycles are not compared: the load latencies of the two cycle
        // models differ (the recompiler stalls 4 cycles on ILW and LQ fields).
        jit.cycles = oracle.cycles = 0;
        ASSERT_TRUE(jit == oracle) << "seed " << seed << ":" << listing << "\njit vs interpreter:"
                                   << differences(jit, oracle);
    }
}

TEST_F(VuJitLower, RandomIntegerAndMemoryLoops) { randomIntegerAndMemoryLoops(1500); }

// With the Ibit fix the immediates are read from micro memory when the code
// runs: the same results.
TEST_F(VuJitLower, RandomIntegerAndMemoryLoopsUnderTheIbitFix)
{
    const auto saved = EmuConfig.VuFixes;
    EmuConfig.VuFixes |= 1u << 12;
    randomIntegerAndMemoryLoops(300);
    EmuConfig.VuFixes = saved;
}

// XGKICK of well-formed packets, one of them wrapping past the end of data
// memory, the kicks back to back or with stores between (which feed the
// gradual transfer its cycles): the PATH1 byte streams of both back ends are
// equal, whole packets and, under the XGKick fix, gradual ones.
TEST_F(VuJitLower, XgkickSendsThePacketsAtTheirQuadwords)
{
    std::vector<uint8_t> data(0x4000);
    for (size_t k = 0; k < data.size(); ++k)
        data[k] = uint8_t(k * 7 + 3);
    auto tag = [&data](uint32_t quadword, uint32_t nloop, bool eop) {
        const uint64_t low = nloop | (eop ? 1ull << 15 : 0) | (1ull << 60);  // PACKED, one register
        const uint64_t high = 0xE;                                          // A+D
        std::memcpy(&data[quadword * 16], &low, 8);
        std::memcpy(&data[quadword * 16 + 8], &high, 8);
    };
    tag(0x20, 3, true);
    tag(0x3FE, 2, true);  // its second data quadword is quadword 0
    tag(0x100, 1, false);
    tag(0x102, 1, true);
    const auto saved = EmuConfig.VuFixes;
    for (bool gradual : {false, true})
        for (uint32_t storesBetween : {0u, 1u, 3u}) {
            EmuConfig.VuFixes = gradual ? saved | 1u << 15 : saved & ~(1u << 15);
            VuBackEnds both;
            both.presetData(data);
            both.presetVi(2, 0x20);
            both.presetVi(3, 0x3FE);
            both.presetVi(4, 0x100);
            vu::Op kick, store;
            store.dest = vu::XYZW;
            store.fs = 1;
            store.imm = 0x200;
            // Programs are found again by their micro memory: each setting
            // gets its own, or the code of the other setting would run.
            vu::Op mark;
            mark.ft = 5;
            mark.imm = gradual;
            both.program().pair(vu::kUpperNop, vu::lower("IADDIU", mark));
            for (uint32_t reg : {2u, 3u, 4u}) {
                kick.fs = reg;
                both.program().pair(vu::kUpperNop, vu::lower("XGKICK", kick));
                for (uint32_t k = 0; k < storesBetween; ++k) {
                    both.program().pair(vu::kUpperNop, vu::lower("SQ", store));
                    both.program().pair(vu::kUpperNop, vu::kLowerNop);
                    ++store.imm;
                }
            }
            both.program().pair(vu::kUpperNop, vu::kLowerNop);
            both.program().pair(vu::kUpperNop, vu::kLowerNop, vu::kE);
            both.program().pair(vu::kUpperNop, vu::kLowerNop);
            VuOutcome jit = both.runJit(0, false);
            VuOutcome oracle = both.runInterpreter(0, kVu1SliceCycles, false);
            EXPECT_EQ(jit.path1.size(), (4u + 3u + 4u) * 16u) << "a chain runs on to its EOP";
            EXPECT_GT(both.jitPacketCount, gradual && storesBetween ? 3u : 2u) << gradual << storesBetween;
            jit.cycles = oracle.cycles = 0;
            EXPECT_TRUE(jit == oracle) << gradual << storesBetween << differences(jit, oracle);
        }
    EmuConfig.VuFixes = saved;
}

// A store into a packet from the pair right behind its XGKICK: the
// recompiler sends the packet after that pair, so the packet carries the
// stored quadword; the interpreter copies it in the cycle step after the
// kick, a cycle before the store lands. One pair or more later both send the
// packet as it was; the same for a kick in a branch's delay slot and the
// store at the target, in the next block. (The random programs keep their
// stores below their packet and never reach this; under the XGKick fix the
// transfer moves 8 bytes a cycle, and a store lands in what has not gone.)
TEST_F(VuJitLower, StoreIntoAPacketRightBehindItsKickReachesOnlyTheRecompilersPacket)
{
    std::vector<uint8_t> data(0x4000, 0);
    const uint64_t tag = 3 | (1ull << 15) | (1ull << 60);  // PACKED, EOP, one register
    const uint64_t regs = 0xE;                             // A+D
    std::memcpy(&data[0x20 * 16], &tag, 8);
    std::memcpy(&data[0x20 * 16 + 8], &regs, 8);
    const uint32_t stored[4] = {0x3F800000, 0x40000000, 0x40400000, 0x40800000};
    auto secondQuadword = [](const VuOutcome& o) {
        if (o.path1.size() < 32)
            return std::vector<uint8_t>();
        return std::vector<uint8_t>(o.path1.begin() + 16, o.path1.begin() + 32);
    };
    const std::vector<uint8_t> before(16, 0);
    const std::vector<uint8_t> after(reinterpret_cast<const uint8_t*>(stored),
                                     reinterpret_cast<const uint8_t*>(stored) + 16);
    const auto saved = EmuConfig.VuFixes;
    EmuConfig.VuFixes = saved & ~(1u << 15);
    for (const bool inSlot : {false, true})
        for (const uint32_t between : {0u, 1u, 2u}) {
            SCOPED_TRACE(testing::Message() << (inSlot ? "in a B's slot, " : "") << between << " pairs between");
            VuBackEnds both;
            both.presetData(data);
            both.presetVi(2, 0x20);
            both.presetVf(1, stored);
            // Each row its own program (a mark in VI5), or the code of
            // another row would run.
            both.program().pair(vu::kUpperNop, vu::lower("IADDIU", {.ft = 5, .imm = int32_t(inSlot * 4 + between)}));
            if (inSlot)
                both.program().pair(vu::kUpperNop, vu::lower("B", {.imm = 2}));  // over the pair after its slot
            both.program().pair(vu::kUpperNop, vu::lower("XGKICK", {.fs = 2}));
            if (inSlot)
                both.program().pair(vu::kUpperNop, vu::lower("IADDIU", {.ft = 6, .imm = 1}));  // jumped over
            for (uint32_t k = 0; k < between; ++k)
                both.program().pair(vu::kUpperNop, vu::kLowerNop);
            both.program().pair(vu::kUpperNop, vu::lower("SQ", {.dest = vu::XYZW, .fs = 1, .imm = 0x21}));
            both.program().pair(vu::kUpperNop, vu::kLowerNop, vu::kE);
            both.program().pair(vu::kUpperNop, vu::kLowerNop);
            VuOutcome jit = both.runJit(0, false);
            VuOutcome oracle = both.runInterpreter(0, kVu1SliceCycles, false);
            EXPECT_EQ(jit.vi[6], 0u) << "the branch was taken";
            EXPECT_EQ(secondQuadword(jit), between == 0 ? after : before);
            EXPECT_EQ(secondQuadword(oracle), before);
            if (between == 0)
                jit.path1 = oracle.path1;
            jit.cycles = oracle.cycles = 0;
            EXPECT_TRUE(jit == oracle) << differences(jit, oracle);
        }
    EmuConfig.VuFixes = saved;
}

} // namespace

namespace {

// Two VI registers held as 32 bits by the allocator: MFIR sign-extends only
// its copy (a later ISW still stores 0x8000), and FMEQ compares the low 16
// bits (0xFFFF + 1 is 0).
TEST_F(VuJitLower, CachedViKeepsItsSixteenBitsForIswAndFmeq)
{
    VuBackEnds both;
    both.presetVi(2, 0x8000);
    both.presetVi(3, 0xFFFF);
    vu::Op mfir;
    mfir.dest = vu::X;
    mfir.ft = 1;
    mfir.fs = 2;
    both.program().pair(vu::kUpperNop, vu::lower("MFIR", mfir));
    vu::Op isw;
    isw.dest = vu::X;
    isw.ft = 2;
    both.program().pair(vu::kUpperNop, vu::lower("ISW", isw));
    vu::Op inc;
    inc.ft = 3;
    inc.fs = 3;
    inc.imm = 1;
    both.program().pair(vu::kUpperNop, vu::lower("IADDI", inc));
    for (int k = 0; k < 3; ++k)
        both.program().pair(vu::kUpperNop, vu::kLowerNop);
    vu::Op fmeq;
    fmeq.ft = 4;
    fmeq.fs = 3;
    both.program().pair(vu::kUpperNop, vu::lower("FMEQ", fmeq));
    both.program().pair(vu::kUpperNop, vu::kLowerNop, vu::kE);
    both.program().pair(vu::kUpperNop, vu::kLowerNop);
    VuOutcome jit = both.runJit(0, false);
    VuOutcome oracle = both.runInterpreter(0, kVu1SliceCycles, false);
    EXPECT_EQ(jit.vf[1][0], 0xFFFF8000u);
    uint32_t stored;
    std::memcpy(&stored, jit.data.data(), 4);
    EXPECT_EQ(stored, 0x8000u);
    EXPECT_EQ(jit.vi[3], 0u);
    EXPECT_EQ(jit.vi[4], 1u) << "MAC 0 equals VI3's 16 bits";
    jit.cycles = oracle.cycles = 0;
    EXPECT_TRUE(jit == oracle) << differences(jit, oracle);
}

} // namespace

namespace {

// A loop kicking one 12 KiB packet 1,000 times: both engines' records of
// PATH1 keep a bounded part of the 12 MiB and still compare all of it (a
// continued edge program kicking a 64 KiB packet for its whole budget made
// the campaign hold tens of GiB until the system killed it).
TEST_F(VuJitLower, LongKickLoopsKeepABoundedRecordOfPath1)
{
    constexpr uint32_t kTag = 0x100, kDataQuadwords = 0x2FF, kKicks = 1000;
    constexpr uint64_t kPacketBytes = (kDataQuadwords + 1) * 16;
    std::vector<uint8_t> data(0x4000);
    for (size_t k = 0; k < data.size(); ++k)
        data[k] = uint8_t(k * 13 + 5);
    const uint64_t tag = kDataQuadwords | (1ull << 15) | (1ull << 60);  // PACKED, EOP, one register
    const uint64_t regs = 0xE;                                          // A+D
    std::memcpy(&data[kTag * 16], &tag, 8);
    std::memcpy(&data[kTag * 16 + 8], &regs, 8);
    VuBackEnds both;
    both.presetData(data);
    both.presetVi(2, kTag);
    vu::Program& program = both.program();
    program.pair(vu::kUpperNop, vu::lower("IADDIU", {.ft = 1, .imm = int32_t(kKicks)}));
    program.pair(vu::kUpperNop, vu::lower("XGKICK", {.fs = 2}));  // 0x08
    program.pair(vu::kUpperNop, vu::lower("IADDI", {.fs = 1, .ft = 1, .imm = 0x1F}));
    program.pair(vu::kUpperNop, vu::kLowerNop);
    program.pair(vu::kUpperNop, vu::lower("IBNE", {.fs = 1, .imm = -4}));
    program.pair(vu::kUpperNop, vu::kLowerNop);
    program.pair(vu::kUpperNop, vu::kLowerNop, vu::kE);
    program.pair(vu::kUpperNop, vu::kLowerNop);
    VuOutcome jit = both.runJit(0, false);
    VuOutcome oracle = both.runInterpreter(0, kVu1SliceCycles, false);
    for (const VuOutcome* o : {&jit, &oracle}) {
        EXPECT_LE(o->path1.size(), size_t(8) << 20);
        EXPECT_EQ(o->path1Bytes, kKicks * kPacketBytes);
    }
    jit.cycles = oracle.cycles = 0;
    EXPECT_TRUE(jit == oracle) << differences(jit, oracle);

    // The same stream cut into other pieces is the same record; one byte
    // changed in the last packet, past the kept part, still differs.
    std::vector<uint8_t> packet(data.begin() + kTag * 16, data.begin() + kTag * 16 + kPacketBytes);
    std::vector<uint8_t> stream;
    for (uint32_t k = 0; k < kKicks; ++k)
        stream.insert(stream.end(), packet.begin(), packet.end());
    Path1Record recut;
    for (size_t k = 0; k < stream.size(); k += 7)
        recut.add(stream.data() + k, uint32_t(std::min<size_t>(7, stream.size() - k)));
    VuOutcome same = oracle;
    recut.moveTo(same);
    EXPECT_TRUE(same == oracle);
    Path1Record changed;
    for (uint32_t k = 0; k < kKicks; ++k) {
        if (k + 1 == kKicks)
            packet[kPacketBytes - 3] ^= 1;
        changed.add(packet.data(), uint32_t(packet.size()));
    }
    VuOutcome other = oracle;
    changed.moveTo(other);
    EXPECT_EQ(other.path1, oracle.path1);
    EXPECT_FALSE(other == oracle);
}

} // namespace
