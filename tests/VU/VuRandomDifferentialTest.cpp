// The random-microprogram differential's fixed share: programs of every
// family from seeds the campaign script leaves to CI, on both engines, each
// failure shrunk and listed; and the shrunk programs of the faults it found,
// one named case each.
#include "VuEdgeClasses.h"
#include "VuRandomMicroprogram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

using namespace vu_test;

// What a share's programs are: the generator's knobs, a continue, and
// whether each runs the campaign's way, under the program cache (on even
// seeds with one pair changed since the recompiler ran it; another
// entry always after a start at the first pair), or as built.
struct Share {
    bool seams = false, continued = false, wraps = false, entries = false, slotIBits = false, slotLinks = false;
    bool slotBranches = false, wideBranches = false, slotEnds = false;
    bool underTheCache = false;
};

class VuRandomDifferential : public VuJitTest {
protected:
    void expectAgreement(uint64_t firstSeed, uint32_t count, DataKind kind, uint32_t exclude, Share share = {})
    {
        const bool cached = share.underTheCache || share.entries;
        uint32_t failures = 0;
        for (uint64_t seed = firstSeed; seed < firstSeed + count && failures < 3; ++seed) {
            const SeedRun s = seedRun(seed, kind, exclude, share.seams, share.slotBranches, share.wideBranches, share.wraps, share.entries,
                                      share.slotIBits, share.slotLinks, share.slotEnds);
            Microprogram m = cached ? s.run : s.built;
            m.continued = share.continued;
            const Microprogram* before = cached ? s.before() : nullptr;
            const Verdict v = runOnBoth(m, before);
            if (!v.differs())
                continue;
            ++failures;
            const Microprogram small = shrink(m, v, before);
            const Verdict w = runOnBoth(small, before);
            ADD_FAILURE() << "seed " << seed << (w.jitHang ? " (recompiler ran out of cycles)" : "")
                          << (w.oracleHang ? " (interpreter ran out of cycles)" : "") << ":" << w.difference << "\n"
                          << listing(small);
        }
    }

    DifferentialSettings settings;
};

// CI's seeds: 1'000'000'000 and up; the campaign's default seeds start at 1.
constexpr uint64_t kCiSeeds = 1'000'000'000;

// Families whose programs still differ on normal data (docs/graphics.md
// lists the classes): the fixed share leaves them out until they agree.
constexpr uint32_t kNotYetAgreed = 0;

TEST_F(VuRandomDifferential, NormalData)
{
    expectAgreement(kCiSeeds, 2000, DataKind::Normal, kNotYetAgreed);
}

// With producers and their readers across block edges: flags, Q, P and
// loaded VI in flight at branch targets, delay slots and loop tops, and
// branches on a flag read right ahead of them.
TEST_F(VuRandomDifferential, NormalDataWithSeams)
{
    expectAgreement(kCiSeeds + 400'000, 1000, DataKind::Normal, kNotYetAgreed, {.seams = true});
}

// Each program continued once where its end or T stop left it: what was in
// flight there (Q, P, a kick, the VI the last pair wrote) as the continue
// finds it. Without the flag reads, whose instances the recompiler keeps
// exact only as far as its look-ahead sees readers, up to the end.
TEST_F(VuRandomDifferential, NormalDataContinued)
{
    expectAgreement(kCiSeeds + 700'000, 1000, DataKind::Normal, 1u << kFamFlag, {.continued = true});
}

// Each program placed across the end of micro memory: its pairs run on from
// pair 0, branches and calls reach across the end (a quarter end on the
// last pair, the end's delay slot at pair 0).
TEST_F(VuRandomDifferential, NormalDataAcrossTheEndOfMicroMemory)
{
    expectAgreement(kCiSeeds + 900'000, 1000, DataKind::Normal, kNotYetAgreed, {.wraps = true});
}

// Each program started at a subroutine's first pair or at a pair of its main
// program, after the same words ran from their first pair (on even seeds
// with one pair changed since): the program cache holds the program, but
// not the blocks of this start.
TEST_F(VuRandomDifferential, NormalDataFromAnotherEntry)
{
    expectAgreement(kCiSeeds + 1'100'000, 500, DataKind::Normal, kNotYetAgreed, {.entries = true});
}

// A quarter of the delay slots of branches, jumps and E bits hold an I bit:
// the slot's lower word is a value, no instruction.
TEST_F(VuRandomDifferential, NormalDataWithIBitsInDelaySlots)
{
    expectAgreement(kCiSeeds + 1'200'000, 500, DataKind::Normal, kNotYetAgreed,
                    {.slotIBits = true, .underTheCache = true});
}

// BAL, JR and JALR with another branch in their delay slot, and BAL in the
// slot of a forward branch: the links of a branch in a slot name the pair
// after the first target, known only at run time on the recompiler.
TEST_F(VuRandomDifferential, NormalDataWithLinksAndJumpsAroundDelaySlots)
{
    expectAgreement(kCiSeeds + 1'300'000, 500, DataKind::Normal, kNotYetAgreed,
                    {.slotLinks = true, .underTheCache = true});
}

// With the E bit on a branch in a delay slot (after VU_SLOT_ENDS seeds
// 1,001,400,000 on, before its fix) or on the branch whose slot holds one:
// two forward branches, a link or jump and a branch, a forward branch and a
// JR or JALR.
TEST_F(VuRandomDifferential, NormalDataWithEndsOnBranchesInDelaySlots)
{
    expectAgreement(kCiSeeds + 1'400'000, 500, DataKind::Normal, kNotYetAgreed,
                    {.slotLinks = true, .slotBranches = true, .wideBranches = true, .slotEnds = true,
                     .underTheCache = true});
}

// The knob builds what it names with wide branches too: the E bit on a JR
// or JALR in a forward branch's delay slot, and on a forward branch with one
// in its slot.
TEST(VuRandomGenerator, SlotEndsPutTheEBitOnJumpsInSlots)
{
    enum : uint32_t { kJr = 0x24, kJalr = 0x25 };
    bool onTheJump = false, onTheBranch = false;
    for (uint64_t seed = 1; seed <= 300; ++seed) {
        MicroprogramGenerator generator(seed, DataKind::Normal, 0, false, false, true, false, false, false, false,
                                        true);
        const Microprogram m = generator.build();
        for (size_t k = 0; k + 1 < m.pairs.size(); ++k) {
            const GenPair &branch = m.pairs[k], &jump = m.pairs[k + 1];
            const uint32_t op = branch.lower >> 25, next = jump.lower >> 25;
            if ((branch.upper & vu::kI) || (jump.upper & vu::kI) || op < 0x28 || op > 0x2F ||
                (next != kJr && next != kJalr))
                continue;
            onTheJump |= (jump.upper & vu::kE) != 0;
            onTheBranch |= (branch.upper & vu::kE) != 0;
        }
    }
    EXPECT_TRUE(onTheJump);
    EXPECT_TRUE(onTheBranch);
}

// The knob builds what it names: over a few seeds, each first branch (BAL,
// JR, JALR, a forward branch) with a branch in its slot, and BAL in a slot.
TEST(VuRandomGenerator, SlotLinksPutBranchesInTheSlotsOfLinksAndJumps)
{
    enum : uint32_t { kB = 0x20, kBal = 0x21, kJr = 0x24, kJalr = 0x25 };
    auto isBranch = [](uint32_t op) {
        return op == kB || op == kBal || op == kJr || op == kJalr || (op >= 0x28 && op <= 0x2F);
    };
    uint32_t firstSeen = 0;  // bit per first kind: BAL, JR, JALR, forward branch
    bool balInASlot = false;
    for (uint64_t seed = 1; seed <= 300; ++seed) {
        MicroprogramGenerator generator(seed, DataKind::Normal, 0, false, false, false, false, false, false, true);
        const Microprogram m = generator.build();
        for (size_t k = 0; k + 1 < m.pairs.size(); ++k) {
            const uint32_t op = m.pairs[k].lower >> 25, next = m.pairs[k + 1].lower >> 25;
            if ((m.pairs[k].upper & vu::kI) || (m.pairs[k + 1].upper & vu::kI) || !isBranch(op) || !isBranch(next))
                continue;
            firstSeen |= op == kBal ? 1u : op == kJr ? 2u : op == kJalr ? 4u : 8u;
            balInASlot |= next == kBal;
        }
    }
    EXPECT_EQ(firstSeen, 0xFu);
    EXPECT_TRUE(balInASlot);
}

// A start past the load of a jump's register, up to the jump, finds the
// register as the load leaves it: with wide branches (a JR or JALR in a
// forward branch's slot) as with slot links. Its preset sent the jump out
// of the program (VU_WIDE_BRANCHES with VU_ENTRIES seeds 51,403,920 and
// 51,424,212 ran for the whole budget on both engines; 23 of 300,000 did).
TEST(VuRandomGenerator, AStartPastAJumpsLoadFindsTheRegisterLoaded)
{
    enum : uint32_t { kJr = 0x24, kJalr = 0x25 };
    uint32_t starts = 0;
    for (uint64_t seed = 51'400'000; seed < 51'401'000; ++seed) {
        MicroprogramGenerator generator(seed, DataKind::Normal, 0, false, false, true, false, true);
        const Microprogram m = generator.build();
        for (uint32_t at = std::max(m.entry, 2u); at <= m.entry + 1 && at < m.pairs.size(); ++at) {
            const GenPair& jump = m.pairs[at];
            const GenPair& load = m.pairs[at - 2];
            const uint32_t op = jump.lower >> 25, reg = jump.lower >> 11 & 15, link = jump.lower >> 16 & 15;
            // Calls and returns link through VI15; the jumps in slots do not.
            const bool slotJump = (op == kJr && reg != kLinkReg) || (op == kJalr && link != kLinkReg);
            if ((jump.upper & vu::kI) || (load.upper & vu::kI) || !slotJump ||
                (load.lower & ~0x7FFu) != (lowerWord("IADDIU", reg, 0, 0) & ~0x7FFu))
                continue;
            ++starts;
            EXPECT_EQ(load.lower, lowerWord("IADDIU", reg, 0, int32_t(m.vi[reg]))) << "seed " << seed;
        }
    }
    EXPECT_GT(starts, 0u);
}

// Seeds whose normal-data programs loaded, with LQ, a word ISW or ISWR had
// stored, into a register MAX, MINI or ABS then read: the recompiler keeps
// the denormal, the interpreter reads zero (integers as floats, edge data).
// The last two are of the generator with seams.
TEST_F(VuRandomDifferential, NormalDataSeedsThatLoadedAnIntegerStore)
{
    for (const uint64_t seed : {921464ull, 997597ull})
        expectAgreement(seed, 1, DataKind::Normal, 0);
    for (const uint64_t seed : {4365031ull, 4444021ull})
        expectAgreement(seed, 1, DataKind::Normal, 0, {.seams = true});
}

// A difference in the sticky status bits alone is one of the sticky
// classes, after a continue as well (a continued edge program that differed
// in OS alone there fitted no class).
TEST(VuEdgeClassesTest, StickyBitsAloneAfterAContinueToo)
{
    const struct {
        const char* difference;
        uint32_t sticky;
    } cases[] = {{" sticky status: 880 vs a80;", 0x200},
                 {" continue: sticky status: 880 vs a80;", 0x200},
                 {" continue: vi3: 7 vs 27; sticky status: 880 vs a80;", 0},
                 {" continue: vf1: 0 vs 1;", 0}};
    for (const auto& c : cases) {
        Verdict v;
        v.difference = c.difference;
        EXPECT_EQ(edge_detail::stickyOnly(v), c.sticky) << c.difference;
    }
}

// What normal data promise of memory: no program both loads floats and
// stores integers (each with something in its dest), in the programs as
// built and in the pair the campaign changes under the cache.
TEST(VuRandomGenerator, NormalDataNeverLoadAWordAnIntegerStoreWrote)
{
    // The opcode of a lower word: bits 31..25, and the extended code for
    // the group at 0x40.
    auto opcode = [](uint32_t w) { return w >> 25 == 0x40 ? w & 0xFE0007FFu : w & 0xFE000000u; };
    const auto kinds = [&](std::initializer_list<const char*> names) {
        std::vector<uint32_t> codes;
        for (const char* name : names)
            codes.push_back(opcode(lowerWord(name, 0, 0, 0)));
        return codes;
    };
    const std::vector<uint32_t> loads = kinds({"LQ", "LQI", "LQD"}), stores = kinds({"ISW", "ISWR"});
    auto moves = [&](const std::vector<uint32_t>& codes, const GenPair& g) {
        const bool in = std::find(codes.begin(), codes.end(), opcode(g.lower)) != codes.end();
        return in && !(g.upper & vu::kI) && (g.lower >> 21 & 15) != 0;
    };
    uint32_t withLoads = 0, withStores = 0;
    for (const bool seams : {false, true}) {
        for (uint64_t seed = 1; seed <= 1500; ++seed) {
            MicroprogramGenerator generator(seed, DataKind::Normal, 0, seams);
            std::vector<GenPair> pairs = generator.build().pairs;
            pairs.push_back(generator.plain(false));
            bool load = false, store = false;
            for (const GenPair& g : pairs) {
                load |= moves(loads, g);
                store |= moves(stores, g);
            }
            EXPECT_FALSE(load && store) << "seed " << seed << (seams ? " with seams" : "");
            withLoads += load;
            withStores += store;
        }
    }
    // Both kinds are still drawn, in programs of their own.
    EXPECT_GT(withLoads, 1000u);
    EXPECT_GT(withStores, 500u);
}

// A seed names one program for good: the campaigns record the seed ranges
// they ran, and a build of another compiler must run those same programs.
// Two draws as the arguments of one call (or operands of one operator)
// would come in the order each compiler chose; this fingerprint of the
// programs, the pair the campaign changes under the cache included, is the
// one these seeds have built since the square sums and the sine on normal
// data read a never-written register (the seed ranges run before then ran
// other programs where those drew ESADD, ERSADD or ESIN).
TEST(VuRandomGenerator, SeedsBuildTheProgramsTheyAlwaysBuilt)
{
    struct Case {
        DataKind kind;
        bool seams;
        uint64_t fingerprint;
    };
    const Case cases[] = {{DataKind::Normal, false, 0x53D459B218548799ull},
                          {DataKind::Edge, false, 0x86D8B05A08709EB7ull},
                          {DataKind::Normal, true, 0x92ABC183466671B0ull}};
    for (const Case& c : cases) {
        uint64_t hash = 1469598103934665603ull;
        auto mix = [&](const void* bytes, size_t size) {
            for (size_t k = 0; k < size; ++k)
                hash = (hash ^ static_cast<const uint8_t*>(bytes)[k]) * 1099511628211ull;
        };
        for (uint64_t seed = 1; seed <= 200; ++seed) {
            MicroprogramGenerator generator(seed, c.kind, 0, c.seams);
            const Microprogram m = generator.build();
            std::vector<GenPair> pairs = m.pairs;
            pairs.push_back(generator.plain(false));
            for (const GenPair& g : pairs) {
                mix(&g.upper, 4);
                mix(&g.lower, 4);
            }
            const uint32_t words[] = {m.base, m.entry, m.i, m.q, m.p, m.r, m.tEnable};
            mix(words, sizeof(words));
            mix(m.vi, sizeof(m.vi));
            mix(m.vf, sizeof(m.vf));
            mix(m.acc, sizeof(m.acc));
            mix(m.data.data(), m.data.size());
        }
        EXPECT_EQ(hash, c.fingerprint) << (c.kind == DataKind::Edge ? "edge" : c.seams ? "seams" : "normal");
    }
}

// Every VU1 clamp mode and VU game fix leaves normal data alone: under each,
// both engines agree on programs of the agreed families.
// On edge data the engines differ in nearly every program, but only in the
// known classes (docs/graphics.md): each difference goes away with its
// class's setting or input change, or is one of the sticky-bit classes.
TEST_F(VuRandomDifferential, EdgeDataDiffersOnlyInKnownClasses)
{
    uint32_t differing = 0, failures = 0;
    for (uint64_t seed = kCiSeeds + 200'000; seed < kCiSeeds + 200'300 && failures < 3; ++seed) {
        MicroprogramGenerator generator(seed, DataKind::Edge);
        const Microprogram m = generator.build();
        if (!runOnBoth(m).differs())
            continue;
        ++differing;
        std::string rest;
        if (classifyEdgeDifference(m, nullptr, &rest) == kEdgeUnclassified) {
            ++failures;
            ADD_FAILURE() << "seed " << seed << ", shrunk with every class's change:" << rest;
        }
    }
    EXPECT_GT(differing, 200u);  // edge data reaches the classes at all
}

// A program written out as its pairs (upper, lower), for the classes the
// campaign's shrunk programs fall in.
Microprogram handWritten(std::initializer_list<std::pair<uint32_t, uint32_t>> pairs)
{
    Microprogram m;
    for (const auto& [upper, lower] : pairs) {
        GenPair g;
        g.upper = upper;
        g.lower = lower;
        m.pairs.push_back(g);
    }
    return m;
}

// Seeds whose normal-data programs, before the generator kept normal data
// inside the single range, grew values past it, so that the products using
// them set OS on the interpreter only; they must agree now. They wrote an
// EATAN of a near -1 (or EATANxy/xz of y near -x), whose series on a t far
// outside [-1, 1] fills P with the largest value (61165 to 7275091); a loop
// whose stalled back branch stepped over 0 and ran 65,536 passes of a
// product carried from pass to pass (427612); Q as the second factor of
// MADDq with a numerator the loop grew (487061); ESADD of a register MFP
// filled with the sum of squares ESADD left in P the pass before, which
// squares the value each pass (21071714, its pair changed under the cache).
TEST_F(VuRandomDifferential, NormalDataSeedsThatGrewPastTheRange)
{
    for (const uint64_t seed : {61165ull, 161666ull, 7258610ull, 7275091ull, 427612ull, 487061ull})
        expectAgreement(seed, 1, DataKind::Normal, 0);
    const SeedRun squares = seedRun(21071714, DataKind::Normal, 0, false, false, false);
    EXPECT_EQ(runOnBoth(squares.run, squares.before()).difference, "");
    // ESIN of a register MFP filled in a loop, P an ELENG of a sum the loop
    // grew (24207180, continued, with seams and every branch shape; its pair
    // changed under the cache): OS on the interpreter alone.
    SeedRun sine = seedRun(24207180, DataKind::Normal, 1u << kFamFlag, true, true, true);
    sine.run.continued = true;
    EXPECT_EQ(runOnBoth(sine.run, sine.before()).difference, "");
}

// Programs with a branch in a taken branch's delay slot, or an E bit there,
// that differed in a status or MAC read (VI 2 or 16 apart) after a write in
// a block ahead: the flag look-ahead of that block walked on from the first
// target, past the pairs the second branch jumps over, or from the pair
// after the E bit's slot, and missed the reader
// (VuShrunkCases.FlagReadBehindAChainedSlotBranchSeesTheWriteAhead and
// FlagReadInTheDelaySlotOfAnEBitInABranchsSlot).
TEST_F(VuRandomDifferential, NormalDataSeedsWithBranchesInSlots)
{
    const struct {
        uint64_t seed;
        const char* read;
        bool slotBranches, wideBranches;
    } seeds[] = {{12707218, "FSAND in a loop", true, false},
                 {13205400, "FMAND", true, false},
                 {13207198, "FMOR", true, false},
                 {13408246, "FSOR", true, false},
                 {13414480, "FMOR, IBNE in the slot", true, false},
                 {14216933, "FSOR", true, false},
                 {14225845, "FSOR", true, false},
                 {14246703, "FMOR", true, false},
                 {15000241, "FSAND behind an E bit in a slot", false, true},
                 {15000766, "FMEQ behind an E bit in a slot", false, true},
                 // The other seven of 50,000 from seed 15,000,000 that did so.
                 {15007632, "behind an E bit in a slot", false, true},
                 {15014172, "behind an E bit in a slot", false, true},
                 {15026696, "behind an E bit in a slot", false, true},
                 {15026704, "behind an E bit in a slot", false, true},
                 {15033761, "behind an E bit in a slot", false, true},
                 {15038661, "behind an E bit in a slot", false, true},
                 {15041927, "behind an E bit in a slot", false, true}};
    for (const auto& c : seeds) {
        const SeedRun s = seedRun(c.seed, DataKind::Normal, 0, false, c.slotBranches, c.wideBranches);
        EXPECT_EQ(runOnBoth(s.run, s.before()).difference, "") << "seed " << c.seed << ", " << c.read;
    }
}

// Programs across the end of micro memory (VU_WRAPS seeds 42,200,025 and
// 42,231,042 shrunk): a T stop on the last pair leaves the pc at pair 0,
// where the continue goes on, and sends the packet an XGKICK in the pair
// before it left due there. The recompiler left the pc at the end of
// memory, and once it wrapped the pc, took the kick for one due past it.
TEST_F(VuRandomDifferential, TStopOnTheLastPairLeavesThePcAtPairZero)
{
    for (const bool kick : {false, true}) {
        Microprogram m = handWritten({
            {vu::kUpperNop, kick ? vu::lower("XGKICK", {.fs = kKickReg}) : vu::kLowerNop},
            {vu::kUpperNop | vu::kT, vu::kLowerNop},
            {vu::kUpperNop | vu::kE, lowerWord("IADDIU", 1, 0, 1)},
            {vu::kUpperNop, vu::kLowerNop},
        });
        m.base = kMicroPairs - 2;
        m.tEnable = true;
        m.continued = true;
        m.data.assign(0x4000, 0);
        // PACKED with EOP, one loop of one register.
        const uint64_t tag = 1 | (1ull << 15) | (1ull << 60);
        std::memcpy(&m.data[kPacketQuadword * 16], &tag, 8);
        m.vi[kKickReg] = kPacketQuadword;
        const Verdict v = runOnBoth(m);
        EXPECT_EQ(v.difference, "") << (kick ? "with a kick ahead" : "");
        EXPECT_EQ(v.jitPc, 0u) << (kick ? "with a kick ahead" : "");
    }
}

// Those programs shrunk: EATAN of -0.998 fills P with the largest value and
// a multiply-add by it overflows. Past the range the flags are the
// overflow fix's business: without it the recompiler sets no OS.
TEST_F(VuRandomDifferential, ArctangentPastItsSeriesIsOfTheOverflowFixClass)
{
    Microprogram m = handWritten({
        {vu::kUpperNop, vu::lower("EATAN", {.fs = 1, .fsf = vu::kX})},
        {vu::kUpperNop, vu::lower("WAITP")},
        {vu::kUpperNop, vu::lower("MFP", {.dest = vu::XYZW, .ft = 2})},
        {vu::upper("MADDbc", {.dest = vu::Z, .fd = 3, .fs = 2, .ft = 4, .bc = vu::kW}), vu::kLowerNop},
        {vu::kUpperNop | vu::kE, vu::kLowerNop},
        {vu::kUpperNop, vu::kLowerNop},
    });
    const uint32_t nearMinusOne[4] = {0xBF7F7CEE, 0x3F800000, 0x3F800000, 0x3F800000};  // -0.998
    const uint32_t two[4] = {0x40000000, 0x40000000, 0x40000000, 0x40000000};
    std::memcpy(m.vf[1], nearMinusOne, sizeof(nearMinusOne));
    std::memcpy(m.vf[4], two, sizeof(two));
    const Verdict v = runOnBoth(m);
    EXPECT_EQ(edge_detail::stickyOnly(v), 0x200u) << v.difference;
    EXPECT_EQ(classifyEdgeDifference(m, nullptr), kEdgeOverflowFix);
}

// Seed 24207180 shrunk: the sine's series outside its quarter turn takes a
// P of 7 to 32, 8.8e7 and the largest value, so a loop that feeds P back
// through MFP overflows the sum after it (OS on the interpreter alone).
TEST_F(VuRandomDifferential, SineFedItsOwnResultIsOfTheOverflowFixClass)
{
    Microprogram m = handWritten({
        {vu::kUpperNop, lowerWord("IADDIU", kOuterCounter, 0, 3)},
        {vu::kUpperNop, vu::lower("ESIN", {.fs = 10, .fsf = vu::kW})},
        {vu::kUpperNop, vu::lower("WAITP")},
        {vu::kUpperNop, vu::lower("MFP", {.dest = vu::W, .ft = 10})},
        {vu::kUpperNop, lowerWord("ISUBIU", kOuterCounter, kOuterCounter, 1)},
        {vu::kUpperNop, lowerWord("IBNE", 0, kOuterCounter, -5)},
        {vu::kUpperNop, vu::kLowerNop},
        {vu::upper("ADD", {.dest = vu::W, .fd = 2, .fs = 10, .ft = 10}), vu::kLowerNop},
        {vu::kUpperNop | vu::kE, vu::kLowerNop},
        {vu::kUpperNop, vu::kLowerNop},
    });
    const uint32_t seven[4] = {0x3F800000, 0x3F800000, 0x3F800000, 0x40E00000};
    std::memcpy(m.vf[10], seven, sizeof(seven));
    const Verdict v = runOnBoth(m);
    EXPECT_EQ(edge_detail::stickyOnly(v), 0x200u) << v.difference;
    EXPECT_EQ(classifyEdgeDifference(m, nullptr), kEdgeOverflowFix);
}

// SQD stores VF1 over the packet's tag, XGKICK kicks it, and VI1 counts
// whether the pair after the kick ran.
Microprogram kickOfAStoredTag(const uint32_t (&stored)[4])
{
    Microprogram m = handWritten({
        {vu::kUpperNop, vu::lower("SQD", {.dest = vu::XYZW, .fs = 1, .ft = kStoreBase})},
        {vu::kUpperNop, vu::lower("XGKICK", {.fs = kKickReg})},
        {vu::kUpperNop, lowerWord("IADDIU", 1, 0, 1)},
        {vu::kUpperNop | vu::kE, vu::kLowerNop},
        {vu::kUpperNop, vu::kLowerNop},
    });
    m.vi[kStoreBase] = kPacketQuadword + 1;  // SQD steps it onto the tag
    m.vi[kKickReg] = kPacketQuadword;
    std::memcpy(m.vf[1], stored, sizeof(stored));
    m.data.assign(0x4000, 0);
    return m;
}

// Edge seed 25652722 continued, shrunk: SQD steps a store base past 0 onto
// the packet's tag, a float there has FLG 3, and the kick of it halts the
// interpreter (the pair after it never runs) while the recompiler runs on.
// (Edge seeds 25630080 and 25658548 did so with SQI stepping a base up.)
TEST_F(VuRandomDifferential, KickOfAStoredTagHaltsOnlyTheInterpreter)
{
    const uint32_t ones[4] = {0x3F800000, 0x3F800000, 0x3F800000, 0x3F800000};
    Microprogram m = kickOfAStoredTag(ones);
    const Verdict v = runOnBoth(m);
    EXPECT_TRUE(v.oracleKickFault) << v.difference;
    EXPECT_NE(v.difference.find("vi1: 1 vs 0;"), std::string::npos) << v.difference;
    EXPECT_EQ(classifyEdgeDifference(m, nullptr), kEdgeKickedStoredTag);
}

// Edge seed 38316825 with seams, slot and wide branches, continued: a tag
// stored over the packet's gives a packet of 32 KiB, under 64 KiB, which the
// interpreter sends (wrapping data memory) and the recompiler, measuring no
// packet of 16 KiB or more, drops; the program runs on on both. Kicked in a
// loop for the continue's whole budget it made 17 GB of PATH1 per run, and
// it fitted no class ahead of the shrinker.
TEST_F(VuRandomDifferential, KickOfAStoredTagPastTheRecompilersSizeSendsOnlyOnTheInterpreter)
{
    // PACKED, EOP, 0x7FF loops of one A+D register: 32 KiB with the tag.
    const uint32_t tag[4] = {0x87FF, 0x10000000, 0xE, 0};
    Microprogram m = kickOfAStoredTag(tag);
    const Verdict v = runOnBoth(m);
    EXPECT_TRUE(v.oracleKickFault) << v.difference;
    EXPECT_NE(v.difference.find("path1 bytes0: 0 vs 8000;"), std::string::npos) << v.difference;
    EXPECT_EQ(classifyEdgeDifference(m, nullptr), kEdgeKickedStoredTag);
}

// Edge seeds 42,138,175 and 42,146,286 with seams, slot and wide branches,
// continued: a store base SQD stepped down through data memory in a loop
// of 65,536 passes reached the packet, and the store right behind the kick
// went into the recompiler's packet only (it sends one instruction after
// the kick, the interpreter a cycle before the store lands). They fitted no
// class; shrunk to one pass.
TEST_F(VuRandomDifferential, StoreRightBehindAKickIntoItsPacketIsOfItsOwnClass)
{
    Microprogram m = handWritten({
        {vu::kUpperNop, vu::lower("XGKICK", {.fs = kKickReg})},
        {vu::kUpperNop, vu::lower("SQD", {.dest = vu::W, .fs = 1, .ft = kStoreBase})},
        {vu::kUpperNop | vu::kE, vu::kLowerNop},
        {vu::kUpperNop, vu::kLowerNop},
    });
    m.data.assign(0x4000, 0);
    // PACKED with EOP, three loops of one register.
    const uint64_t tag = 3 | (1ull << 15) | (1ull << 60);
    std::memcpy(&m.data[kPacketQuadword * 16], &tag, 8);
    m.vi[kKickReg] = kPacketQuadword;
    m.vi[kStoreBase] = kPacketQuadword + 4;  // SQD steps it onto the packet's last quadword
    const uint32_t two[4] = {0x40000000, 0x40000000, 0x40000000, 0x40000000};
    std::memcpy(m.vf[1], two, sizeof(two));
    const Verdict v = runOnBoth(m);
    EXPECT_EQ(v.difference, " path1 bytes differ;");
    EXPECT_EQ(classifyEdgeDifference(m, nullptr), kEdgeStoreBehindKick);
}


// A store right behind a kick whose words a later load reads: emptying the
// store changes what the program computes, so a difference anywhere but in
// the packet agrees once emptied too and is not of the store-behind-kick
// class. ESIN of a tiny value ERSADD made from the stored words steps
// through denormals the recompiler flushes; only the word SQ stores of it
// differs (the flushed-underflow class). The edge seeds (seams, slot and
// wide branches, continued) differ in their packets alone and are of it.
TEST_F(VuRandomDifferential, OnlyAPacketDifferenceIsOfTheStoreBehindKickClass)
{
    const uint32_t xyzw = vu::X | vu::Y | vu::Z | vu::W;
    Microprogram m = handWritten({
        {vu::kUpperNop, vu::lower("XGKICK", {.fs = kKickReg})},
        {vu::kUpperNop, vu::lower("SQ", {.dest = xyzw, .fs = 1, .ft = kStoreBase})},
        {vu::kUpperNop, vu::lower("LQ", {.dest = xyzw, .fs = kStoreBase, .ft = 4})},
        {vu::kUpperNop, vu::lower("ERSADD", {.dest = vu::X | vu::Y | vu::Z, .fs = 4})},
        {vu::kUpperNop, vu::lower("WAITP")},
        {vu::kUpperNop, vu::lower("MFP", {.dest = vu::X, .ft = 2})},
        {vu::kUpperNop, vu::lower("ESIN", {.fs = 2, .fsf = vu::kX})},
        {vu::kUpperNop, vu::lower("WAITP")},
        {vu::kUpperNop, vu::lower("MFP", {.dest = vu::X, .ft = 3})},
        {vu::kUpperNop, vu::lower("SQ", {.dest = vu::X, .fs = 3, .ft = kStoreBase, .imm = 1})},
        // The sine leaves VF3 and P: only the stored word differs.
        {vu::upper("SUB", {.dest = xyzw, .fd = 3, .fs = 3, .ft = 3}),
         vu::lower("ESADD", {.dest = vu::X | vu::Y | vu::Z, .fs = 0})},
        {vu::kUpperNop, vu::lower("WAITP")},
        {vu::kUpperNop | vu::kE, vu::kLowerNop},
        {vu::kUpperNop, vu::kLowerNop},
    });
    m.data.assign(0x4000, 0);
    const uint64_t tag = 3 | (1ull << 15) | (1ull << 60);  // PACKED with EOP, three loops of one register
    std::memcpy(&m.data[kPacketQuadword * 16], &tag, 8);
    m.vi[kKickReg] = kPacketQuadword;
    m.vi[kStoreBase] = 0x100;
    // Emptied, the store leaves ones for LQ: the sum's reciprocal a third.
    const uint32_t ones[4] = {0x3F800000, 0x3F800000, 0x3F800000, 0x3F800000};
    std::memcpy(&m.data[0x100 * 16], ones, sizeof(ones));
    const uint32_t large[4] = {0x4EA00000, 0x4EA00000, 0x4EA00000, 0x3F800000};  // 2^30 * 1.25
    std::memcpy(m.vf[1], large, sizeof(large));
    EXPECT_EQ(runOnBoth(m).difference, " data@4112: 205a740d vs 205a740c;");
    EXPECT_EQ(classifyEdgeDifference(m, nullptr), kEdgeFlushedUnderflow);

    for (const uint64_t seed : {42138175ull, 42146286ull}) {
        SeedRun s = seedRun(seed, DataKind::Edge, 1u << kFamFlag, true, true, true);
        s.run.continued = true;
        ASSERT_TRUE(runOnBoth(s.run, s.before()).differs()) << seed;
        EXPECT_EQ(classifyEdgeDifference(s.run, s.before()), kEdgeStoreBehindKick) << seed;
    }
}

// Edge seed 7531087 shrunk: MUL squaring VF1 in a loop takes its y past
// the largest value (OS on the interpreter only) and its z below the
// smallest normal (US, flushed on the recompiler), from inputs the growth
// change leaves as they are. It fitted no class.
TEST_F(VuRandomDifferential, SquaringInALoopLeavesBothEndsOfTheRange)
{
    Microprogram m = handWritten({
        {vu::kUpperNop, lowerWord("IADDIU", kOuterCounter, 0, 4)},
        {vu::upper("MUL", {.dest = vu::Y | vu::Z, .fd = 1, .fs = 1, .ft = 1}), vu::kLowerNop},
        {vu::kUpperNop, lowerWord("ISUBIU", kOuterCounter, kOuterCounter, 1)},
        {vu::kUpperNop, lowerWord("IBNE", 0, kOuterCounter, -3)},
        {vu::kUpperNop, vu::kLowerNop},
        {vu::kUpperNop | vu::kE, vu::kLowerNop},
        {vu::kUpperNop, vu::kLowerNop},
    });
    const uint32_t ends[4] = {0x3F800000, 0x4F000000, 0x30000000, 0x3F800000};  // 1, 2^31, 2^-31, 1
    std::memcpy(m.vf[1], ends, sizeof(ends));
    const Verdict v = runOnBoth(m);
    EXPECT_EQ(edge_detail::stickyOnly(v), 0x300u) << v.difference;
    EXPECT_EQ(classifyEdgeDifference(m, nullptr), kEdgeStickyBothEnds);
}

// Edge seed 34903054 shrunk: ERSADD of fields near 2^30 gives 1.7e-19,
// MFP takes it to a register and ESIN's series of it steps through
// denormals the interpreter keeps and the recompiler's SSE word flushes, so
// the two sines differ in their last bit. No input change reaches a value
// the program computed; with FTZ and DAZ off both agree.
TEST_F(VuRandomDifferential, SineOfATinyComputedValueIsOfTheFlushedUnderflowClass)
{
    Microprogram m = handWritten({
        {vu::kUpperNop, vu::lower("ERSADD", {.dest = vu::X | vu::Y | vu::Z, .fs = 1})},
        {vu::kUpperNop, vu::lower("WAITP")},
        {vu::kUpperNop, vu::lower("MFP", {.dest = vu::X, .ft = 2})},
        {vu::kUpperNop, vu::lower("ESIN", {.fs = 2, .fsf = vu::kX})},
        {vu::kUpperNop, vu::lower("WAITP")},
        {vu::kUpperNop | vu::kE, vu::kLowerNop},
        {vu::kUpperNop, vu::kLowerNop},
    });
    const uint32_t large[4] = {0x4EA00000, 0x4EA00000, 0x4EA00000, 0x3F800000};  // 2^30 * 1.25
    std::memcpy(m.vf[1], large, sizeof(large));
    const Verdict v = runOnBoth(m);
    EXPECT_EQ(v.difference, " p0: 205a740d vs 205a740c;");
    EXPECT_EQ(classifyEdgeDifference(m, nullptr), kEdgeFlushedUnderflow);
    const SeedRun seed = seedRun(34903054, DataKind::Edge, 0, false, false, false);
    EXPECT_EQ(classifyEdgeDifference(seed.run, seed.before()), kEdgeFlushedUnderflow);
}

TEST_F(VuRandomDifferential, EachClampModeAndGameFixOnNormalData)
{
    const auto savedOptions = EmuConfig.RecompilerOptions[1];
    const auto savedFixes = EmuConfig.VuFixes;
    const struct {
        const char* name;
        uint8_t clampBits;  // VU1's overflow (0x10), extra (0x20) and sign (0x40) clamp
        uint32_t fixes;     // VuFixes bits
    } settings[] = {
        {"no clamp", 0x00, 0},
        {"overflow clamp", 0x10, 0},
        {"extra clamp", 0x30, 0},
        {"sign clamp", 0x70, 0},
        {"add/sub fix", 0x10, 1u << 11},
        {"Ibit fix", 0x10, 1u << 12},
        {"VUSync fix", 0x10, 1u << 13},
        {"XGKick fix", 0x10, 1u << 15},
        {"FullVU0Sync fix", 0x10, 1u << 17},
    };
    for (const auto& setting : settings) {
        SCOPED_TRACE(setting.name);
        EmuConfig.RecompilerOptions[1] = static_cast<uint8_t>((savedOptions & 0x0F) | setting.clampBits);
        EmuConfig.VuFixes = setting.fixes;
        expectAgreement(kCiSeeds + 100'000, 200, DataKind::Normal, kNotYetAgreed);
        expectAgreement(kCiSeeds + 500'000, 200, DataKind::Normal, kNotYetAgreed, {.seams = true});
    }
    EmuConfig.RecompilerOptions[1] = savedOptions;
    EmuConfig.VuFixes = savedFixes;
}

// The shrunk programs of the faults the differential found.
class VuShrunkCases : public VuJitTest {
protected:
    static uint32_t lower(const char* mnemonic, uint32_t it, uint32_t is, int32_t imm)
    {
        return lowerWord(mnemonic, it, is, imm);
    }
    void pair(uint32_t lowerWord, uint32_t bits = 0) { both.program().pair(vu::kUpperNop, lowerWord, bits); }

    // Both engines end in the same visible state; returns the recompiler's.
    VuOutcome expectSame(bool tEnable = false)
    {
        const VuOutcome jit = both.runJit(0, tEnable);
        const uint32_t jitStatus = both.jitStatus;
        const VuOutcome oracle = both.runInterpreter(0, kOracleBudget, tEnable);
        EXPECT_EQ(visibleDifference(jit, oracle, jitStatus, both.oracleStatus), "");
        return jit;
    }

    // vf1 = (-1, -1, 1, 1): ADD.dest vfFd, vf1, vf1 writes -2 (S) to x and
    // y, 2 to z and w.
    vu::Op addOfVf1(uint32_t dest, uint32_t fd)
    {
        const uint32_t v[4] = {0xBF800000, 0xBF800000, 0x3F800000, 0x3F800000};
        both.presetVf(1, v);
        vu::Op op;
        op.dest = dest;
        op.fd = fd;
        op.fs = 1;
        op.ft = 1;
        return op;
    }

    // FSAND VI5 with 0xFFF and the end: the status both engines read there.
    uint16_t statusAtTheEnd()
    {
        pair(vu::lower("FSAND", {.ft = 5, .imm = 0xFFF}));
        pair(vu::kLowerNop, vu::kE);
        pair(vu::kLowerNop);
        return expectSame().vi[5];
    }

    // The generator's GIF packet at kPacketQuadword, VI12 pointing at it.
    void presetPacket()
    {
        std::vector<uint8_t> data(0x4000, 0);
        const uint64_t tag = 3 | (1ull << 15) | (1ull << 60);
        std::memcpy(&data[kPacketQuadword * 16], &tag, 8);
        const uint64_t regs = 0xE;
        std::memcpy(&data[kPacketQuadword * 16 + 8], &regs, 8);
        both.presetData(data);
        both.presetVi(kKickReg, kPacketQuadword);
    }

    DifferentialSettings settings;
    VuBackEnds both;
};

// A branch reads its register from before the write in the pair right ahead
// of it, in its own block; the backup the previous block's delay slot left
// (here JR's, which wrote the same register) is not that value.
TEST_F(VuShrunkCases, BranchAfterAWriteInItsBlockIgnoresThePreviousBlocksBackup)
{
    both.presetVi(6, 7);
    pair(lower("BAL", 15, 0, 8));         // 0 -> 9
    pair(vu::kLowerNop);
    pair(lower("IADDIU", 5, 0, 7));       // 2: the return's block
    pair(lower("IADDIU", 5, 0, 7));       // the branch sees 7 from pair 2
    pair(lower("IBNE", 6, 5, 2));         // 4 -> 7 when VI5 != VI6
    pair(vu::kLowerNop);
    pair(lower("IADDIU", 3, 0, 1));       // 6: not taken
    pair(vu::kLowerNop, vu::kE);          // 7
    pair(vu::kLowerNop);
    pair(lower("JR", 0, 15, 0));          // 9
    pair(lower("IADDIU", 5, 0, 3));       // its delay slot writes VI5
    EXPECT_EQ(expectSame().vi[3], 1u);
}

// A JR or JALR whose target is known at compile time (loaded from VI0) with
// a branch in its delay slot: that branch's delay slot is the pair at the
// jump's target, so a BAL there links the pair after that target, and one not
// taken goes on there (after VU_SLOT_LINKS seeds 1,001,300,026 and
// 1,001,300,013; the target stands several pairs past the slot branch, so a
// plain link or fall-through behind the slot branch gives other values). The
// recompiler took both from the address a jump read at run time leaves,
// which a known target never stored: the link came out stale and the branch
// not taken ran off.
TEST_F(VuShrunkCases, BalInTheSlotOfAJumpToAKnownTargetLinksPastIt)
{
    pair(lower("IADDIU", 4, 0, 7));  // 0
    pair(vu::kLowerNop);
    pair(lower("JALR", 5, 4, 0));    // 2 -> 7
    pair(lower("BAL", 3, 0, 6));     // 3: its slot is pair 7, then on to 10
    pair(lower("IADDIU", 6, 0, 1));  // 4: jumped over
    pair(vu::kLowerNop);
    pair(vu::kLowerNop);
    pair(vu::kLowerNop);             // 7
    pair(lower("IADDIU", 7, 0, 1));  // 8: jumped over
    pair(vu::kLowerNop);
    pair(vu::kLowerNop, vu::kE);     // 10
    pair(vu::kLowerNop);
    const VuOutcome jit = expectSame();
    EXPECT_EQ(jit.vi[3], 8u);  // a plain BAL at pair 3 links 5
    EXPECT_EQ(jit.vi[5], 4u);
    EXPECT_EQ(jit.vi[6], 0u);
    EXPECT_EQ(jit.vi[7], 0u);
}

TEST_F(VuShrunkCases, BranchNotTakenInTheSlotOfAJumpToAKnownTargetGoesOnPastIt)
{
    // Gone on at a stale pair 1, the recompiler ran into the load again, in
    // one block with the jump, and round for the whole budget.
    pair(vu::kLowerNop);
    pair(lower("IADDIU", 6, 0, 8));  // 1
    pair(vu::kLowerNop);
    pair(lower("JR", 0, 6, 0));      // 3 -> 8
    pair(lower("IBLTZ", 0, 6, 8));   // 4: VI6 is not below 0; on past pair 8
    pair(vu::kLowerNop);
    pair(lower("IADDIU", 5, 0, 1));  // 6: where a plain branch not taken goes on
    pair(vu::kLowerNop, vu::kE);
    pair(vu::kLowerNop);             // 8: its slot
    pair(lower("IADDIU", 7, 0, 1));  // 9: runs
    pair(vu::kLowerNop, vu::kE);
    pair(vu::kLowerNop);
    const VuOutcome jit = expectSame();
    EXPECT_EQ(jit.vi[5], 0u);
    EXPECT_EQ(jit.vi[7], 1u);
    EXPECT_EQ(jit.pc, 12u * 8);
}

// An E bit on the pair a jump goes to, with a branch in the jump's slot: the
// E bit stands in that branch's delay slot, so the branch's target is the
// end's delay slot and runs before the program ends behind it (VU_SLOT_LINKS
// with VU_ENTRIES seeds 49,169,328 and 49,241,318 shrunk; the jump read a
// register the skipped start never loaded). The recompiler ended at once,
// the target's pair not run and the pc left on it.
TEST_F(VuShrunkCases, EBitAtAJumpsTargetWithABranchInItsSlotEndsPastThatBranchsTarget)
{
    // Not taken, the slot branch goes on after its delay slot: the end's
    // delay slot is then the pair after the E bit.
    const struct {
        const char* name;
        uint32_t jump, slotBranch;
        uint16_t vi6, vi7;
        uint32_t endPair;
    } cases[] = {
        {"JR, BAL", lower("JR", 0, 1, 0), lower("BAL", 3, 0, 2), 1, 0, 5},
        {"JALR, IBGEZ taken", lower("JALR", 2, 1, 0), lower("IBGEZ", 0, 0, 2), 1, 0, 5},
        {"JR, IBLTZ not taken", lower("JR", 0, 1, 0), lower("IBLTZ", 0, 0, 2), 0, 1, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        both.program() = vu::Program{};
        both.presetVi(1, 5);             // VI1 = pair 5
        pair(c.jump);                    // 0 -> 5
        pair(c.slotBranch);              // 1 -> 4 when taken
        pair(vu::kLowerNop);
        pair(vu::kLowerNop);
        pair(lower("IADDIU", 6, 0, 1));  // 4: the end's delay slot when taken
        pair(vu::kLowerNop, vu::kE);     // 5: the slot branch's delay slot
        pair(lower("IADDIU", 7, 0, 1));  // 6: the end's delay slot when not taken
        pair(vu::kLowerNop);
        const VuOutcome jit = expectSame();
        EXPECT_EQ(jit.vi[6], c.vi6);
        EXPECT_EQ(jit.vi[7], c.vi7);
        EXPECT_EQ(jit.pc, c.endPair * 8);
    }
}

// Three branches in a row: a jump, a branch in its slot, and at the jump's
// target a third branch with the E bit. The E bit's delay slot is the second
// branch's target (a branch there is dropped, link and all); the program
// ends after it with the pc where the third branch leaves it. The recompiler
// ran on through that target to the next E bit.
TEST_F(VuShrunkCases, EBitOnAThirdBranchInARowEndsAfterTheSecondsTarget)
{
    const uint32_t setVi6 = lower("IADDIU", 6, 0, 1);
    const struct {
        const char* name;
        uint32_t third, slot;
        uint16_t vi6;
        uint32_t endPair;
    } cases[] = {
        {"B", lower("B", 0, 0, 2), setVi6, 1, 9},
        {"IBGEZ taken", lower("IBGEZ", 0, 0, 2), setVi6, 1, 9},
        {"IBLTZ not taken", lower("IBLTZ", 0, 0, 2), setVi6, 1, 4},
        {"JR", lower("JR", 0, 2, 0), setVi6, 1, 9},
        {"B, BAL in the end's slot", lower("B", 0, 0, 2), lower("BAL", 6, 0, 4), 0, 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        both.program() = vu::Program{};
        both.presetVi(1, 6);
        both.presetVi(2, 9);
        pair(lower("JR", 0, 1, 0));      // 0 -> 6
        pair(lower("B", 0, 0, 1));       // 1 -> 3
        pair(vu::kLowerNop);
        pair(c.slot);                    // 3: the end's delay slot
        pair(vu::kLowerNop);
        pair(vu::kLowerNop);
        pair(c.third, vu::kE);           // 6 -> 9
        pair(vu::kLowerNop);
        pair(vu::kLowerNop);
        pair(lower("IADDIU", 7, 0, 1));  // 9: never runs
        pair(vu::kLowerNop, vu::kE);
        pair(vu::kLowerNop);
        const VuOutcome jit = expectSame();
        EXPECT_EQ(jit.vi[6], c.vi6);
        EXPECT_EQ(jit.vi[7], 0u);
        EXPECT_EQ(jit.pc, c.endPair * 8);
    }
}

// The pair after a third branch in a row is not that branch's delay slot
// (the second branch's target is): an E bit there is no end, and the program
// goes on at the third branch's target (VU_SLOT_LINKS with every knob, seed
// 49,046,939 without the jump register's preset, shrunk). The recompiler took
// it for an E bit in the branch's slot and ended after the second's target.
TEST_F(VuShrunkCases, EBitBehindAThirdBranchInARowIsNoEnd)
{
    both.presetVi(1, 6);
    pair(lower("JR", 0, 1, 0));      // 0 -> 6
    pair(lower("B", 0, 0, 1));       // 1 -> 3
    pair(vu::kLowerNop);
    pair(lower("IADDIU", 6, 0, 1));  // 3: the third branch's delay slot
    pair(lower("IADDIU", 5, 0, 1));  // 4: never runs
    pair(vu::kLowerNop);
    pair(lower("B", 0, 0, 2));       // 6 -> 9
    pair(vu::kLowerNop, vu::kE);     // 7: never runs
    pair(vu::kLowerNop);
    pair(lower("IADDIU", 7, 0, 1));  // 9
    pair(vu::kLowerNop, vu::kE);
    pair(vu::kLowerNop);
    const VuOutcome jit = expectSame();
    EXPECT_EQ(jit.vi[5], 0u);
    EXPECT_EQ(jit.vi[6], 1u);
    EXPECT_EQ(jit.vi[7], 1u);
    EXPECT_EQ(jit.pc, 12u * 8);
}

// An E bit on a branch in a jump's delay slot: the pair at the jump's target
// is the delay slot of both the branch and the end, and the program ends
// after it with the pc where the branch leaves it (its target, or the pair
// after the jump's target when not taken); a link names that pair.
TEST_F(VuShrunkCases, EBitOnABranchInAJumpsSlotEndsAfterTheJumpsTarget)
{
    const uint32_t knownTarget = lower("IADDIU", 4, 0, 8);
    const struct {
        const char* name;
        uint32_t load, jump, slotBranch;
        uint16_t vi3;
        uint32_t endPair;
        bool firstGoes = true;
    } cases[] = {
        {"JR, B", vu::kLowerNop, lower("JR", 0, 1, 0), lower("B", 0, 0, 7), 0, 11},
        {"JR known, IBEQ taken", knownTarget, lower("JR", 0, 4, 0), lower("IBEQ", 0, 0, 7), 0, 11},
        {"JR known, IBNE not taken", knownTarget, lower("JR", 0, 4, 0), lower("IBNE", 0, 0, 7), 0, 9},
        {"JALR, BAL", vu::kLowerNop, lower("JALR", 15, 1, 0), lower("BAL", 3, 0, 7), 9, 11},
        {"JALR known, JR", knownTarget, lower("JALR", 15, 4, 0), lower("JR", 0, 2, 0), 0, 11},
        {"B, JALR", vu::kLowerNop, lower("B", 0, 0, 5), lower("JALR", 3, 2, 0), 9, 11},
        {"B, IBNE not taken", vu::kLowerNop, lower("B", 0, 0, 5), lower("IBNE", 0, 0, 7), 0, 9},
        {"BAL, IBGEZ taken", vu::kLowerNop, lower("BAL", 15, 0, 5), lower("IBGEZ", 0, 0, 7), 0, 11},
        {"BAL, BAL", vu::kLowerNop, lower("BAL", 15, 0, 5), lower("BAL", 3, 0, 7), 9, 11},
        {"IBEQ taken, B", vu::kLowerNop, lower("IBEQ", 0, 0, 5), lower("B", 0, 0, 7), 0, 11},
        {"IBEQ taken, JR", vu::kLowerNop, lower("IBEQ", 0, 0, 5), lower("JR", 0, 2, 0), 0, 11},
        {"IBNE not taken, B", vu::kLowerNop, lower("IBNE", 0, 0, 5), lower("B", 0, 0, 7), 0, 11, false},
        {"IBNE not taken, BAL", vu::kLowerNop, lower("IBNE", 0, 0, 5), lower("BAL", 3, 0, 7), 5, 11, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        both.program() = vu::Program{};
        both.presetVi(1, 8);
        both.presetVi(2, 11);
        pair(c.load);                    // 0
        pair(vu::kLowerNop);
        pair(c.jump);                    // 2 -> 8
        pair(c.slotBranch, vu::kE);      // 3 -> 11 when taken
        pair(lower("IADDIU", 5, 0, 1));  // 4: the end's delay slot when the first does not go
        pair(vu::kLowerNop);
        pair(vu::kLowerNop);
        pair(vu::kLowerNop);
        pair(lower("IADDIU", 6, 0, 1));  // 8: the end's delay slot when it goes
        pair(lower("IADDIU", 7, 0, 1));  // 9: never runs
        pair(vu::kLowerNop);
        pair(lower("IADDIU", 8, 0, 1), vu::kE);  // 11: never runs
        pair(vu::kLowerNop);
        const VuOutcome jit = expectSame();
        EXPECT_EQ(jit.vi[3], c.vi3);
        EXPECT_EQ(jit.vi[5], c.firstGoes ? 0u : 1u);
        EXPECT_EQ(jit.vi[6], c.firstGoes ? 1u : 0u);
        EXPECT_EQ(jit.vi[7], 0u);
        EXPECT_EQ(jit.vi[8], 0u);
        EXPECT_EQ(jit.pc, c.endPair * 8);
    }
}

// An E bit on a branch or jump with another branch in its delay slot: the
// slot is the end's, its branch dropped, link and all; the program ends with
// the pc where the first leaves it. This pins the shape VU_SLOT_ENDS builds
// with the E bit on the first branch; both engines already ended it so.
TEST_F(VuShrunkCases, EBitOnABranchWithABranchInItsSlotDropsTheSlotBranch)
{
    const struct {
        const char* name;
        uint32_t first, slotBranch;
        uint16_t vi3, vi4;
        uint32_t endPair;
    } cases[] = {
        {"B, BAL", lower("B", 0, 0, 5), lower("BAL", 3, 0, 7), 0, 0, 8},
        {"BAL, B", lower("BAL", 4, 0, 5), lower("B", 0, 0, 7), 0, 4, 8},
        {"JR, IBEQ", lower("JR", 0, 1, 0), lower("IBEQ", 0, 0, 7), 0, 0, 8},
        {"JALR, JALR", lower("JALR", 4, 1, 0), lower("JALR", 3, 2, 0), 0, 4, 8},
        {"IBEQ taken, BAL", lower("IBEQ", 0, 0, 5), lower("BAL", 3, 0, 7), 0, 0, 8},
        {"IBNE not taken, B", lower("IBNE", 0, 0, 5), lower("B", 0, 0, 7), 0, 0, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        both.program() = vu::Program{};
        both.presetVi(1, 8);
        both.presetVi(2, 11);
        pair(vu::kLowerNop);             // 0
        pair(vu::kLowerNop);
        pair(c.first, vu::kE);           // 2 -> 8
        pair(c.slotBranch);              // 3: the end's delay slot
        pair(lower("IADDIU", 5, 0, 1));  // 4: never runs
        pair(vu::kLowerNop);
        pair(vu::kLowerNop);
        pair(vu::kLowerNop);
        pair(lower("IADDIU", 6, 0, 1));  // 8: never runs
        pair(lower("IADDIU", 7, 0, 1));
        pair(vu::kLowerNop);
        pair(lower("IADDIU", 8, 0, 1), vu::kE);  // 11: never runs
        pair(vu::kLowerNop);
        const VuOutcome jit = expectSame();
        EXPECT_EQ(jit.vi[3], c.vi3);
        EXPECT_EQ(jit.vi[4], c.vi4);
        for (int r = 5; r <= 8; ++r)
            EXPECT_EQ(jit.vi[r], 0u) << "vi" << r;
        EXPECT_EQ(jit.pc, c.endPair * 8);
    }
}

// A disabled T stop leaves the code after it the Q and P instances it found:
// a DIV or an EFU result pending across it lands as without the T bit, on a
// plain pair and on a branch or jump (there the stop's advance flipped the
// lane choice of the code that goes on, and P came from the other lane).
TEST_F(VuShrunkCases, DisabledTStopKeepsAPendingQAndP)
{
    const uint32_t a[4] = {0x40000000, 0x40400000, 0x40800000, 0x40A00000};  // 2, 3, 4, 5
    both.presetVf(1, a);
    both.presetVi(4, 1);
    both.presetVi(5, 4);
    for (const std::string stop : {"plain pair", "B", "IBGTZ", "JR"}) {
        for (const char* unit : {"DIV", "ERSQRT"}) {
            both.program() = {};
            vu::Op op;
            op.fs = 1;
            op.ft = 1;
            op.ftf = 2;
            pair(vu::lower(unit, op));
            const uint32_t word = stop == "plain pair" ? vu::kLowerNop
                                  : stop == "JR"       ? lower("JR", 0, 5, 0)
                                                       : lower(stop.c_str(), 0, 4, 2);  // -> 4
            pair(word, vu::kT);
            for (int k = 2; k < 16; ++k)
                pair(vu::kLowerNop);
            pair(vu::kLowerNop, vu::kE);
            pair(vu::kLowerNop);
            const VuOutcome jit = expectSame(false);
            EXPECT_NE(std::string(unit) == "DIV" ? jit.q : jit.p, 0u) << stop << ", " << unit;
        }
    }
}

// LQ, LQI, SQ and SQI with an empty dest move no field; the I forms still
// step their address register.
TEST_F(VuShrunkCases, LoadsAndStoresWithAnEmptyDestMoveNothing)
{
    const uint32_t v[4] = {0x3F800000, 0x40000000, 0x40400000, 0x40800000};
    const uint32_t w[4] = {0x41000000, 0x41100000, 0x41200000, 0x41300000};
    both.presetVf(8, v);
    std::vector<uint8_t> data(0x100, 0);
    std::memcpy(&data[0x20], w, 16);
    both.presetData(data);
    both.presetVi(1, 2);
    for (const char* name : {"LQ", "LQI", "SQ", "SQI"}) {
        both.program() = {};
        vu::Op op;  // dest 0
        const bool load = name[0] == 'L';
        (load ? op.ft : op.fs) = 8;
        (load ? op.fs : op.ft) = 1;
        pair(vu::lower(name, op));
        pair(vu::kLowerNop, vu::kE);
        pair(vu::kLowerNop);
        const VuOutcome jit = expectSame();
        EXPECT_EQ(jit.vf[8][0], v[0]) << name;
        uint32_t stored;
        std::memcpy(&stored, &jit.data[0x20], 4);
        EXPECT_EQ(stored, w[0]) << name;
    }
}

// Under the Ibit fix the I value stays out of the ranges a cached program is
// compared on: the same program with another I value runs from the program
// compiled first, and reads the new value.
TEST_F(VuShrunkCases, IbitFixKeepsTheIValueOutOfTheComparedRanges)
{
    const uint32_t savedFixes = EmuConfig.VuFixes;
    EmuConfig.VuFixes |= 1u << 12;
    for (const float value : {1.0f, 2.0f}) {
        both.program() = {};
        both.program().pairWithI(vu::kUpperNop, value);
        pair(lower("IADDIU", 1, 0, 5));
        pair(vu::kLowerNop, vu::kE);
        pair(vu::kLowerNop);
        EXPECT_EQ(expectSame().i, std::bit_cast<uint32_t>(value));
    }
    EXPECT_EQ(vu1State().programCount, 1);
    EmuConfig.VuFixes = savedFixes;
}

// Where a branch reads a VI register written in the pair right ahead of it:
// the old value after the integer writes that arm the hazard, the new one
// after XTOP/XITOP, and the new one when the branch stalls (here on the
// ILW result it compares with).
TEST_F(VuShrunkCases, BranchAfterAVIWriteReadsTheValueBothEnginesAgreeOn)
{
    struct Case {
        const char* what;
        std::vector<uint32_t> before;  // lower words ahead of the IBNE VI2, VI5
        uint16_t taken;                // VI3 is 1 when the branch is not taken
    };
    vu::Op ilw;
    ilw.dest = vu::X;
    ilw.ft = 5;
    const Case cases[] = {
        {"IADDIU right ahead: old value", {lower("IADDIU", 2, 0, 0)}, 1},
        {"XITOP right ahead: new value", {vu::lower("XITOP", {.ft = 2})}, 0},
        {"stalled on ILW: new value", {vu::lower("ILW", ilw), lower("IADDIU", 2, 0, 0)}, 0},
    };
    for (const Case& c : cases) {
        both.program() = {};
        both.presetVi(2, 9);
        for (uint32_t word : c.before)
            pair(word);
        pair(lower("IBNE", 5, 2, 2));
        pair(vu::kLowerNop);
        pair(lower("IADDIU", 3, 0, 1));
        pair(vu::kLowerNop, vu::kE);
        pair(vu::kLowerNop);
        EXPECT_EQ(expectSame().vi[3], c.taken ? 0u : 1u) << c.what;
    }
}

// A branch to a pair whose delay slot holds another branch, both taken: the
// pair at the first target runs as the second's delay slot and the second
// goes to its target. A flag write in the block ahead, read two pairs after
// that one, is seen: the look-ahead of the block's branch keeps every flag
// exact, as for a jump (it walked on from the first target, whose fourth
// pair ended the walk short of the reader; neither that code nor the
// second target's is in the program's ranges, so a changed reader, the
// second row, ran the blocks compiled for the first). Shrunk from random seeds
// 13,408,246, 14,246,703 and 13,414,480 with slot branches.
TEST_F(VuShrunkCases, FlagReadBehindAChainedSlotBranchSeesTheWriteAhead)
{
    const vu::Op negative = addOfVf1(vu::X, 3);  // vf3.x = -2: S
    const vu::Op positive = addOfVf1(vu::Z, 4);  // vf4.z = 2, no S
    both.presetVi(1, 1);
    const uint32_t fsand = vu::lower("FSAND", {.ft = 5, .imm = 0xFFF});
    const uint32_t fmor = vu::lower("FMOR", {.ft = 5});
    const struct {
        const char* what;
        uint32_t second;  // in the slot of the B at pair 3, to pair 9
        uint32_t read;    // into VI5
        uint16_t expected;
    } cases[] = {
        {"B, status", lower("B", 0, 0, 4), fsand, 0x82},
        {"B, MAC", lower("B", 0, 0, 4), fmor, 0x80},
        {"IBNE taken, status", lower("IBNE", 0, 1, 4), fsand, 0x82},
    };
    for (const auto& c : cases) {
        both.program() = {};
        both.program().pair(vu::upper("ADD", negative), lower("B", 0, 0, 2));  // 0 -> 3
        pair(vu::kLowerNop);
        pair(vu::kLowerNop);
        pair(lower("B", 0, 0, 2));                                         // 3 -> 6
        pair(c.second);                                                    // 4 -> 9
        pair(vu::kLowerNop);
        both.program().pair(vu::upper("ADD", positive), vu::kLowerNop);  // 6: the second's delay slot
        pair(vu::kLowerNop);
        pair(vu::kLowerNop);
        pair(vu::kLowerNop);                                               // 9
        pair(c.read);
        pair(vu::kLowerNop, vu::kE);
        pair(vu::kLowerNop);
        EXPECT_EQ(expectSame().vi[5], c.expected) << c.what;
    }
}

// The same when the branch in the slot goes to the pair right after its own
// slot, behind the first target: in a slot it is no dropped branch, so the
// reader there, run after the first target, sees the write (the look-ahead
// took it for a dropped one, as it judged the slot by the block being
// compiled, went on at the first target and ended short of the reader).
TEST_F(VuShrunkCases, FlagReadBehindASlotBranchToThePairAfterItsSlot)
{
    const vu::Op negative = addOfVf1(vu::X, 3);  // vf3.x = -2: S
    both.presetVi(1, 1);
    const uint32_t fsand = vu::lower("FSAND", {.ft = 5, .imm = 0xFFF});
    const struct {
        const char* what;
        uint32_t second;  // in the slot of the B at pair 3, to pair 6
        uint32_t read;    // into VI5
        uint16_t expected;
    } cases[] = {
        {"B, status", lower("B", 0, 0, 1), fsand, 0x82},
        {"B, MAC", lower("B", 0, 0, 1), vu::lower("FMOR", {.ft = 5}), 0x80},
        {"IBNE taken, status", lower("IBNE", 0, 1, 1), fsand, 0x82},
        {"BAL vi0, status", lower("BAL", 0, 0, 1), fsand, 0x82},
    };
    uint32_t lead = 0;
    for (const auto& c : cases) {
        // Each row a program length further on: the analysis of one row's
        // pairs is no help to the next.
        both.program() = {};
        for (uint32_t k = 0; k < lead; ++k)
            pair(vu::kLowerNop);
        lead += 12;
        both.program().pair(vu::upper("ADD", negative), lower("B", 0, 0, 2));  // 0 -> 3
        pair(vu::kLowerNop);
        pair(vu::kLowerNop);
        pair(lower("B", 0, 0, 5));  // 3 -> 9
        pair(c.second);             // 4 -> 6
        pair(vu::kLowerNop);
        pair(c.read);               // 6
        pair(vu::kLowerNop);
        pair(vu::kLowerNop, vu::kE);
        pair(vu::kLowerNop);        // 9: the second's delay slot, then the end's
        pair(vu::kLowerNop, vu::kE);
        pair(vu::kLowerNop);
        EXPECT_EQ(expectSame().vi[5], c.expected) << c.what;
    }
}

// An E bit in a taken branch's delay slot: the pair at the target runs as
// its delay slot, and a status or MAC read there of a write in the block
// before sees it (that block's flag look-ahead went on from the pair after
// the slot, found no reader and left the write's non-sticky bits out;
// shrunk from random seeds 15,000,241 and 15,000,766 with wide branches).
TEST_F(VuShrunkCases, FlagReadInTheDelaySlotOfAnEBitInABranchsSlot)
{
    const vu::Op negative = addOfVf1(vu::X, 3);  // vf3.x = -2: S
    both.presetVi(1, 1);
    const struct {
        const char* what;
        uint32_t branch;  // pair 3, to pair 6
        uint32_t read;    // into VI5
        uint16_t expected;
    } cases[] = {
        {"B, status", lower("B", 0, 0, 2), vu::lower("FSAND", {.ft = 5, .imm = 0xFFF}), 0x82},
        {"B, MAC", lower("B", 0, 0, 2), vu::lower("FMOR", {.ft = 5}), 0x80},
        {"IBNE taken, status", lower("IBNE", 0, 1, 2), vu::lower("FSAND", {.ft = 5, .imm = 0xFFF}), 0x82},
    };
    for (const auto& c : cases) {
        both.program() = {};
        both.program().pair(vu::upper("ADD", negative), lower("B", 0, 0, 2));  // 0 -> 3
        pair(vu::kLowerNop);
        pair(vu::kLowerNop);
        pair(c.branch);  // 3
        pair(vu::kLowerNop, vu::kE);
        pair(vu::kLowerNop);
        pair(c.read);  // 6
        EXPECT_EQ(expectSame().vi[5], c.expected) << c.what;
    }
}

// MSUBAq of the product MULAq just left in ACC: +0 on both engines, and the
// MAC flag says zero, not negative (the product is rounded before the
// subtraction).
TEST_F(VuShrunkCases, MsubOfEqualTermsFlagsZero)
{
    const uint32_t v[4] = {0x3FC90FDB, 0x3F9E0652, 0x3F35E4A1, 0x3FF1C2B8};
    both.presetVf(1, v);
    both.presetQ(0x3FA8F5C3);
    vu::Op op;
    op.dest = vu::X;
    op.fs = 1;
    both.program().pair(vu::upper("MULAq", op), vu::kLowerNop);
    both.program().pair(vu::upper("MSUBAq", op), vu::kLowerNop);
    for (int k = 0; k < 4; ++k)
        pair(vu::kLowerNop);
    pair(vu::lower("FMOR", {.ft = 2}));
    pair(vu::kLowerNop, vu::kE);
    pair(vu::kLowerNop);
    const VuOutcome jit = expectSame();
    EXPECT_EQ(jit.acc[0], 0u);
    EXPECT_EQ(jit.vi[2], 0x8u) << std::hex << jit.vi[2];
}

// An FMAC instruction with an empty dest mask writes no field but still
// writes the flags: MAC 0 and the non-sticky Z and S cleared. The negative
// x of the ADD before it is gone by the time FMOR and FSAND read.
TEST_F(VuShrunkCases, AnEmptyDestStillWritesTheFlags)
{
    const uint32_t v[4] = {0xBF800000, 0x3F800000, 0x3F800000, 0x3F800000};  // -1, 1, 1, 1
    both.presetVf(2, v);
    both.presetVf(4, v);
    both.presetAcc(v);
    const vu::Op add = addOfVf1(vu::X, 3);  // vf3.x = -2
    vu::Op empty;
    empty.fd = 4;
    empty.fs = 1;
    empty.ft = 2;
    for (const char* name : {"SUB", "MSUBA", "MADDbc", "MULAi", "SUBq", "OPMSUB", "OPMULA"}) {
        both.program() = {};
        both.program().pair(vu::upper("ADD", add), vu::kLowerNop);
        both.program().pair(vu::upper(name, empty), vu::kLowerNop);
        for (int k = 0; k < 4; ++k)
            pair(vu::kLowerNop);
        pair(vu::lower("FMOR", {.ft = 2}));
        pair(vu::lower("FSAND", {.ft = 5, .imm = 0xFFF}));
        pair(vu::kLowerNop, vu::kE);
        pair(vu::kLowerNop);
        const VuOutcome jit = expectSame();
        EXPECT_EQ(jit.vi[2], 0u) << name;
        EXPECT_EQ(jit.vi[5] & 0xF, 0u) << name;
        EXPECT_EQ(jit.vf[4][0], v[0]) << name;
    }
}

// FSSET starts from the status before its pair (the upper of its own pair
// is cancelled), so the status write ahead of it must survive in full when
// the read is in the next block.
TEST_F(VuShrunkCases, FssetBesideAStatusWriteKeepsTheWriteBeforeIt)
{
    const vu::Op negative = addOfVf1(vu::X, 3);  // vf3.x = -2: S
    const vu::Op positive = addOfVf1(vu::Z, 3);  // ACC.z = 2
    both.program().pair(vu::upper("ADD", negative), vu::kLowerNop);
    pair(vu::kLowerNop);
    pair(vu::kLowerNop);
    both.program().pair(vu::upper("ADDA", positive), vu::lower("FSSET", {.imm = 0x040}));
    pair(vu::kLowerNop);
    pair(vu::kLowerNop);
    pair(lower("B", 0, 0, 2));  // the read is in the next block
    pair(vu::kLowerNop);
    pair(vu::kLowerNop, vu::kE);
    pair(vu::kLowerNop);
    EXPECT_EQ(statusAtTheEnd(), 0x42u);
}

// The outer product waits on the dest fields of its sources: with dest xyz
// it stalls on the ADD's vf2.y and the FMOR beside it sees that ADD's MAC;
// with an empty dest it reads nothing, issues at once and sees the MAC from
// before.
TEST_F(VuShrunkCases, OuterProductWaitsOnItsDestFieldsOnly)
{
    const vu::Op add = addOfVf1(vu::Y, 2);  // vf2.y = -2
    for (const char* name : {"OPMSUB", "OPMULA"}) {
        for (const uint32_t dest : {0u, vu::XYZ}) {
            both.program() = {};
            vu::Op outer;
            outer.dest = dest;
            outer.fd = 4;
            outer.fs = 2;
            outer.ft = 2;
            both.program().pair(vu::upper("ADD", add), vu::kLowerNop);
            pair(vu::kLowerNop);
            pair(vu::kLowerNop);
            both.program().pair(vu::upper(name, outer), vu::lower("FMOR", {.ft = 3}));
            pair(vu::kLowerNop, vu::kE);
            pair(vu::kLowerNop);
            EXPECT_EQ(expectSame().vi[3], dest ? 0x40u : 0u) << name << " dest " << dest;
        }
    }
}

// A move waits on the fields it takes (MR32's rotated ones), even when it
// writes VF0 or its own register. The FMOR after it sees the ADD's MAC only
// when the move waited for vf2.y.
TEST_F(VuShrunkCases, MovesWaitOnTheFieldsTheyTake)
{
    const vu::Op add = addOfVf1(vu::Y, 2);  // vf2.y = -2
    const struct {
        const char* name;
        uint32_t dest, ft;
        uint16_t mac;
    } cases[] = {
        {"MOVE", vu::Y, 3, 0x40}, {"MOVE", vu::Y, 0, 0x40}, {"MOVE", vu::Y, 2, 0x40}, {"MOVE", vu::X, 3, 0},
        {"MR32", vu::X, 3, 0x40}, {"MR32", vu::X, 0, 0x40}, {"MR32", vu::W, 3, 0},    {"MR32", vu::Y, 3, 0},
    };
    for (const auto& c : cases) {
        both.program() = {};
        vu::Op move;
        move.dest = c.dest;
        move.ft = c.ft;
        move.fs = 2;
        both.program().pair(vu::upper("ADD", add), vu::kLowerNop);
        pair(vu::lower(c.name, move));
        pair(vu::lower("FMOR", {.ft = 3}));
        pair(vu::kLowerNop, vu::kE);
        pair(vu::kLowerNop);
        EXPECT_EQ(expectSame().vi[3], c.mac) << c.name << " dest " << c.dest << " to vf" << c.ft;
    }
}

// A VI register a load (4 cycles) has in flight keeps what reads it waiting:
// after an integer op (1 cycle) wrote it again, and in a branch to the pair
// right after its delay slot, which goes nowhere. The FMOR after the wait
// sees the ADD's MAC (and, after the integer op, that op's value).
TEST_F(VuShrunkCases, AReadWaitsForTheLoadInFlight)
{
    const vu::Op add = addOfVf1(vu::Y, 2);  // vf2.y = -2
    vu::Op ilw;
    ilw.dest = vu::X;
    ilw.ft = 8;
    ilw.imm = 4;
    const struct {
        const char* what;
        uint32_t between;  // the lower word after the load
        uint32_t fmorIs;
        uint16_t vi3;
    } cases[] = {
        {"an integer op wrote it again", lower("IADDIU", 8, 0, 1), 8, 0x41},
        {"a branch that goes nowhere compares it", lower("IBNE", 6, 8, 1), 0, 0x40},
    };
    for (const auto& c : cases) {
        both.program() = {};
        both.program().pair(vu::upper("ADD", add), vu::lower("ILW", ilw));
        pair(c.between);
        pair(vu::lower("FMOR", {.fs = c.fmorIs, .ft = 3}));
        pair(vu::kLowerNop, vu::kE);
        pair(vu::kLowerNop);
        EXPECT_EQ(expectSame().vi[3], c.vi3) << c.what;
    }
}

// An FSSET at the start of a block carries the Z and S of the status write
// before it, here in the previous block's delay slot.
TEST_F(VuShrunkCases, FssetAtABlockStartKeepsTheStatusFromBeforeTheBlock)
{
    const vu::Op negative = addOfVf1(vu::X, 3);  // vf3.x = -2: S
    const vu::Op positive = addOfVf1(vu::Z, 4);  // MUL: vf4.z = 1
    pair(lower("B", 0, 0, 2));  // -> 4
    both.program().pair(vu::upper("ADD", negative), vu::kLowerNop);
    pair(vu::kLowerNop);
    pair(vu::kLowerNop);
    both.program().pair(vu::upper("MUL", positive), vu::lower("FSSET", {.imm = 0x040}));
    for (int k = 0; k < 3; ++k)
        pair(vu::kLowerNop);
    EXPECT_EQ(statusAtTheEnd(), 0x42u);
}

// Where both halves of a pair write one register the lower's write is
// dropped and leaves no field busy: the ADD reading vf9.z right after does
// not wait, so the FMOR beside it sees the MAC from before.
TEST_F(VuShrunkCases, ADroppedLowerWriteLeavesNoFieldBusy)
{
    const vu::Op add = addOfVf1(vu::X, 9);  // vf9.x = -2
    vu::Op lq;  // vf9.z, dropped
    lq.dest = vu::Z;
    lq.ft = 9;
    vu::Op reader;  // reads vf9.z
    reader.dest = vu::Z;
    reader.fd = 4;
    reader.fs = 9;
    reader.ft = 9;
    both.program().pair(vu::upper("ADD", add), vu::lower("LQ", lq));
    both.program().pair(vu::upper("ADD", reader), vu::lower("FMOR", {.ft = 3}));
    pair(vu::kLowerNop, vu::kE);
    pair(vu::kLowerNop);
    EXPECT_EQ(expectSame().vi[3], 0u);
}

// EATAN's series: atan(x) = pi/4 + atan((x - 1) / (x + 1)); with t near 1
// a wrong coefficient of t^9 shows in full.
TEST_F(VuShrunkCases, EatanIsCloseToTheArctangentOnBothEngines)
{
    for (const float x : {1000.0f, 3.0f, 0.001f}) {
        const uint32_t v[4] = {std::bit_cast<uint32_t>(x), 0, 0, 0};
        both.presetVf(1, v);
        both.program() = {};
        vu::Op op;
        op.fs = 1;
        pair(vu::lower("EATAN", op));
        pair(vu::lower("WAITP", {}));
        pair(vu::kLowerNop, vu::kE);
        pair(vu::kLowerNop);
        const VuOutcome jit = expectSame();
        EXPECT_NEAR(std::bit_cast<float>(jit.p), std::atan(x), 2e-6f) << x;
    }
}

// A disabled T stop on the pair of an XGKICK, inside a loop: the stop's path
// sends the kick and empties the register slots it flushed; the code behind
// the stop still holds the loop counter's decrement in its slot, and must
// write it back (it did not: the loop never ended).
TEST_F(VuShrunkCases, DisabledTStopOnAKickKeepsTheCachedLoopCounter)
{
    for (const bool tOnBranch : {false, true}) {
        both.program() = {};
        presetPacket();
        pair(lower("IADDIU", kInnerCounter, 0, 4));
        pair(vu::kLowerNop);                                              // 1: top
        pair(lower("ISUBIU", kInnerCounter, kInnerCounter, 1));
        pair(vu::lower("XGKICK", {.fs = kKickReg}), vu::kT);
        pair(lower("IBNE", 0, kInnerCounter, -4), tOnBranch ? vu::kT : 0); // -> 1
        pair(vu::kLowerNop);
        pair(vu::kLowerNop, vu::kE);
        pair(vu::kLowerNop);
        EXPECT_EQ(expectSame().path1.size(), 4u * 0x40) << "T on the branch too: " << tOnBranch;
    }
}

// The divide unit's I and D flags reach the status in the cycle Q lands, on
// both engines: read by FSAND one pair at a time after SQRT of a negative
// number, after WAITQ (the stall runs past the point where the recompiler
// marks them), and with FSSET at the pair they land with (the sticky I flag
// stays) or before it.
TEST_F(VuShrunkCases, DivisionFlagsReachTheStatusWhenQLands)
{
    const uint32_t v[4] = {0xC0800000, 0x40800000, 0, 0};  // -4, 4
    both.presetVf(1, v);
    vu::Op sqrt;
    sqrt.ft = 1;  // field x: -4
    vu::Op fsand;
    fsand.ft = 2;
    fsand.imm = 0xFFF;
    vu::Op fsset;
    fsset.imm = 0x3C0;  // the sticky Z, S, U and O bits
    const uint32_t waitq = vu::lower("WAITQ", {});
    for (int wait = 0; wait < 2; ++wait) {
        for (uint32_t gap = 0; gap < 10; ++gap) {
            for (int reader = 0; reader < 2; ++reader) {
                both.program() = {};
                pair(vu::lower("SQRT", sqrt));
                if (wait)
                    pair(waitq);
                for (uint32_t k = 0; k < gap; ++k)
                    pair(vu::kLowerNop);
                pair(reader ? vu::lower("FSSET", fsset) : vu::lower("FSAND", fsand));
                for (int k = 0; k < 5; ++k)
                    pair(vu::kLowerNop);
                pair(vu::lower("FSAND", {.ft = 3, .imm = 0xFFF}));
                pair(vu::kLowerNop, vu::kE);
                pair(vu::kLowerNop);
                SCOPED_TRACE(testing::Message() << (wait ? "WAITQ, " : "") << gap << " pairs, then "
                                                << (reader ? "FSSET" : "FSAND"));
                const VuOutcome jit = expectSame();
                if (!reader && (wait || gap >= 6)) {
                    EXPECT_EQ(jit.vi[2] & 0x410, 0x410) << std::hex << jit.vi[2];
                }
            }
        }
    }
    // A reader whose own pair stalls past the mark (its upper waits a cycle
    // for ABS's VF5) still reads before Q lands, three cycles on; an FSSET
    // there lands after Q and replaces its sticky I.
    vu::Op abs;
    abs.dest = vu::XYZW;
    abs.fs = 1;
    abs.ft = 5;
    vu::Op ftoi = abs;
    ftoi.fs = 5;
    ftoi.ft = 6;
    for (int reader = 0; reader < 2; ++reader) {
        both.program() = {};
        both.program().pair(vu::upper("ABS", abs), vu::lower("SQRT", sqrt));
        pair(vu::kLowerNop);
        pair(vu::kLowerNop);
        both.program().pair(vu::upper("FTOI0", ftoi), reader ? vu::lower("FSSET", fsset) : vu::lower("FSAND", fsand));
        for (int k = 0; k < 5; ++k)
            pair(vu::kLowerNop);
        pair(vu::lower("FSAND", {.ft = 3, .imm = 0xFFF}));
        pair(vu::kLowerNop, vu::kE);
        pair(vu::kLowerNop);
        const VuOutcome jit = expectSame();
        EXPECT_EQ(jit.vi[reader ? 3 : 2] & (reader ? 0x410 : 0x10), reader ? 0x10u : 0u) << reader;
    }
}

// An enabled T stop settles what was pending right after its pair, on that
// pair's own record: an XGKICK on the stopping pair or due there goes out
// once, one behind the stop in the same block never runs, nor does a DIV
// or an EFU result started behind it; at a branch the kick the branch pair
// already sent is not sent again.
TEST_F(VuShrunkCases, EnabledTStopSettlesWhatWasPendingAtItsPair)
{
    const uint32_t a[4] = {0x40000000, 0x40400000, 0x40800000, 0x40A00000};  // 2, 3, 4, 5
    const uint32_t kick = vu::lower("XGKICK", {.fs = kKickReg});
    const uint32_t div = vu::lower("DIV", {.fs = 1, .ft = 1, .ftf = 2});
    const uint32_t ersqrt = vu::lower("ERSQRT", {.fs = 1, .fsf = 1});
    const uint32_t branch = lower("IBGTZ", 0, 4, 2);  // VI4 = 1: taken
    struct Case {
        const char* what;
        std::vector<std::pair<uint32_t, uint32_t>> pairs;  // lower word, bits
        size_t path1;
    };
    const Case cases[] = {
        {"kick on the stopping pair", {{kick, vu::kT}}, 0x40},
        {"kick in the pair before the stop", {{kick, 0}, {vu::kLowerNop, vu::kT}}, 0x40},
        {"kick behind the stop", {{vu::kLowerNop, vu::kT}, {kick, 0}}, 0},
        {"DIV and ERSQRT behind the stop", {{vu::kLowerNop, vu::kT}, {div, 0}, {ersqrt, 0}}, 0},
        {"kick before a stopping branch", {{kick, 0}, {branch, vu::kT}, {vu::kLowerNop, 0}}, 0x40},
        {"kick in a stopping branch's delay slot", {{branch, vu::kT}, {kick, 0}}, 0x40},
    };
    for (const Case& c : cases) {
        both.program() = {};
        presetPacket();
        both.presetVf(1, a);
        both.presetVi(4, 1);
        both.presetQ(0x3F800000);
        both.presetP(0x3F800000);
        for (const auto& [word, bits] : c.pairs)
            pair(word, bits);
        for (int k = 0; k < 3; ++k)
            pair(vu::kLowerNop);
        pair(vu::kLowerNop, vu::kE);
        pair(vu::kLowerNop);
        const VuOutcome jit = expectSame(true);
        EXPECT_TRUE(jit.tStopped) << c.what;
        EXPECT_EQ(jit.path1.size(), c.path1) << c.what;
        EXPECT_EQ(jit.q, 0x3F800000u) << c.what;
        EXPECT_EQ(jit.p, 0x3F800000u) << c.what;
    }
}

// A T stop on a jump (BAL, JR, JALR, and their delay slot's XGKICK) sends
// the kicks the program issued, once: it settled on the target pair's
// record, whose kick mark an earlier program (here one kicking at that
// pair) had left, and sent a packet that was never kicked.
TEST_F(VuShrunkCases, StopOnAJumpSendsOnlyTheKicksItsProgramIssued)
{
    const uint32_t kick = vu::lower("XGKICK", {.fs = kKickReg});
    for (const char* jump : {"BAL", "JR", "JALR"}) {
        for (const bool kickInSlot : {false, true}) {
            // An earlier program with a kick due at pair 7.
            both.program() = {};
            presetPacket();
            for (int k = 0; k < 6; ++k)
                pair(vu::kLowerNop);
            pair(kick);
            pair(vu::kLowerNop);
            pair(vu::kLowerNop, vu::kE);
            pair(vu::kLowerNop);
            (void)both.runJit(0, true);

            both.program() = {};
            both.presetVi(5, 7);
            pair(std::string(jump) == "BAL" ? lower("BAL", 15, 0, 6) : lower(jump, 15, 5, 0), vu::kT);  // -> 7
            pair(kickInSlot ? kick : vu::kLowerNop);
            pair(vu::kLowerNop, vu::kE);
            for (int k = 3; k < 7; ++k)
                pair(vu::kLowerNop);
            pair(lower("IADDIU", 3, 0, 1));  // 7
            pair(vu::kLowerNop, vu::kE);
            pair(vu::kLowerNop);
            const VuOutcome jit = expectSame(true);
            EXPECT_EQ(jit.path1.size(), kickInSlot ? 0x40u : 0u) << jump << (kickInSlot ? ", kick in its slot" : "");
            EXPECT_EQ(jit.vi[3], 0u) << jump;
        }
    }
}

// An upper instruction with an empty dest mask writes nothing: a later read
// of its destination in the block gets the register, not the instruction's
// result left in a cached slot marked clean.
TEST_F(VuShrunkCases, EmptyDestWriteLeavesNoCachedResult)
{
    const uint32_t a[4] = {0x40000000, 0x40400000, 0x40800000, 0x40A00000};
    const uint32_t b[4] = {0x3F800000, 0x3F800000, 0x3F800000, 0x3F800000};
    vu::Op none;  // dest 0: VF1 = f(VF2, VF2)
    none.fd = 1;
    none.fs = 2;
    none.ft = 2;
    const uint32_t sum[4] = {a[0], a[1], a[2], 0x40C00000};  // VF1 + VF0: w + 1
    vu::Op add;  // VF3 = VF1 + VF0
    add.dest = vu::XYZW;
    add.fd = 3;
    add.fs = 1;
    for (const char* name : {"MINIi", "MSUB", "MSUBi"}) {
        both.program() = {};
        both.presetVf(1, a);
        both.presetVf(2, b);
        both.presetI(0x40E00000);
        both.program().pair(vu::upper(name, none), vu::kLowerNop);
        both.program().pair(vu::upper("ADD", add), vu::kLowerNop);
        pair(vu::kLowerNop, vu::kE);
        pair(vu::kLowerNop);
        const VuOutcome jit = expectSame();
        EXPECT_EQ(std::memcmp(jit.vf[3], sum, 16), 0) << name;
    }
}

// A T stop or an E end at a conditional branch follows the flag link
// set-up, which leaves a flag read exactly behind the branch (here by FCAND
// and FSAND) with its youngest value in instance 3: the stop reports that
// one (it took the instance the block's write cycles named: the clip flag
// FCSET wrote in the delay slot was lost).
TEST_F(VuShrunkCases, StopAtAConditionalBranchReportsTheFlagsWrittenLast)
{
    const uint32_t fcset = vu::lower("FCSET", {.imm = 0x3BDA64});
    const uint32_t fsset = vu::lower("FSSET", {.imm = 0xFC0});
    for (const uint32_t bit : {vu::kT, vu::kE}) {
        for (const char* branch : {"IBGTZ", "IBLTZ"}) {  // VI4 = 1: taken, not taken
            for (const uint32_t setter : {fcset, fsset}) {
                both.program() = {};
                both.presetVi(4, 1);
                pair(lower(branch, 0, 4, 6), bit);
                pair(setter);
                pair(vu::lower("FCAND", {.ft = 1, .imm = 0xFFFFFF}));
                pair(vu::lower("FSAND", {.ft = 2, .imm = 0xFFF}));
                for (int k = 0; k < 6; ++k)
                    pair(vu::kLowerNop);
                pair(vu::kLowerNop, vu::kE);
                pair(vu::kLowerNop);
                SCOPED_TRACE(testing::Message() << (bit == vu::kT ? "T on " : "E on ") << branch
                                                << (setter == fcset ? ", FCSET" : ", FSSET"));
                const VuOutcome jit = expectSame(true);
                if (setter == fcset) {
                    EXPECT_EQ(jit.clip, 0x3BDA64u);
                }
            }
        }
    }
}

// A loop whose first pair has a T bit, its stop disabled: the look-ahead at
// the back branch must walk past the T bit, or the link leaves the MAC flag
// MSUBA wrote in the last trip in an instance the FMOR behind the stop does
// not read (it read 0). The T bit on each pair of the loop in turn.
TEST_F(VuShrunkCases, FlagReadBehindADisabledTStopAtALoopTop)
{
    const uint32_t one[4] = {0x3F800000, 0x3F800000, 0x3F800000, 0x3F800000};
    const uint32_t two[4] = {0x40000000, 0x40000000, 0x40000000, 0x40000000};
    vu::Op msuba;  // ACC.zw = 1 - 2 * VF0.w: negative z and w
    msuba.dest = vu::Z | vu::W;
    msuba.fs = 20;
    msuba.bc = 3;
    for (uint32_t tAt = 1; tAt < 8; ++tAt) {
        both.program() = {};
        both.presetAcc(one);
        both.presetVf(20, two);
        auto bit = [tAt](uint32_t k) { return k == tAt ? vu::kT : 0u; };
        pair(lower("IADDIU", kOuterCounter, 0, 2));
        pair(vu::kLowerNop, bit(1));  // 1: top
        both.program().pair(vu::upper("MSUBAbc", msuba), vu::lower("FMOR", {.fs = 0, .ft = 7}), bit(2));
        for (uint32_t k = 3; k < 6; ++k)
            pair(vu::kLowerNop, bit(k));
        pair(lower("ISUBIU", kOuterCounter, kOuterCounter, 1), bit(6));
        pair(vu::kLowerNop, bit(7));
        pair(lower("IBNE", 0, kOuterCounter, -8));  // -> 1
        pair(vu::kLowerNop);
        pair(vu::kLowerNop, vu::kE);
        pair(vu::kLowerNop);
        EXPECT_EQ(expectSame().vi[7], 0x30u) << "T on pair " << tAt;
    }
}

// SQRT takes the root of the magnitude: -0 (here from a product with VF0's
// zero y) gives +0, and no invalid flag.
TEST_F(VuShrunkCases, SqrtOfMinusZeroIsPlusZero)
{
    const uint32_t v[4] = {0x80000000, 0, 0, 0};
    both.presetVf(1, v);
    vu::Op sqrt;
    sqrt.ft = 1;
    pair(vu::lower("SQRT", sqrt));
    pair(vu::lower("WAITQ", {}));
    pair(vu::lower("FSAND", {.ft = 2, .imm = 0xFFF}));
    pair(vu::kLowerNop, vu::kE);
    pair(vu::kLowerNop);
    const VuOutcome jit = expectSame();
    EXPECT_EQ(jit.q, 0u) << std::hex << jit.q;
    EXPECT_EQ(jit.vi[2] & 0x410, 0u) << std::hex << jit.vi[2];
}

// A pair that stalls on the divide unit (DIV behind RSQRT) past the point
// where the earlier division's flags land, with a status write of its own:
// that write still lands four cycles after the pair issues. Read across a
// branch, the recompiler showed it at once (ADDA's clear S two cycles early).
TEST_F(VuShrunkCases, StatusWriteOfAPairStalledPastTheDivisionFlags)
{
    const uint32_t v[4] = {0xBF800000, 0x3F800000, 0x3F800000, 0x3F800000};  // -1, 1, 1, 1
    vu::Op negative;  // VF3.x = -1: S
    negative.dest = vu::X;
    negative.fd = 3;
    negative.fs = 2;
    vu::Op positive;  // ACC.y = 1: S clear
    positive.dest = vu::Y;
    positive.fs = 2;
    const vu::Op division{.fs = 2, .ft = 2, .fsf = 1, .ftf = 1};
    for (const char* branch : {"B", "IBEQ", "none"}) {
        for (uint32_t gap = 0; gap < 4; ++gap) {
            both.program() = {};
            both.presetVf(2, v);
            both.program().pair(vu::upper("ADD", negative), vu::lower("RSQRT", division));
            pair(std::string(branch) == "none" ? vu::kLowerNop : lower(branch, 0, 0, 2));  // -> 4
            both.program().pair(vu::upper("ADDA", positive), vu::lower("DIV", division));  // stalls
            pair(vu::kLowerNop);
            pair(vu::kLowerNop);  // 4
            for (uint32_t k = 0; k < gap; ++k)
                pair(vu::kLowerNop);
            pair(vu::lower("FSAND", {.ft = 5, .imm = 0xFFF}));
            pair(vu::kLowerNop, vu::kE);
            pair(vu::kLowerNop);
            // The ADDA's status is visible from the fourth cycle after it
            // (the taken branch skips pair 3).
            const uint32_t after = (std::string(branch) == "none" ? 3 : 2) + gap;
            EXPECT_EQ(expectSame().vi[5] & 2, after < 4 ? 2u : 0u) << branch << ", " << gap << " pairs";
        }
    }
}

// A loop block entered twice with the same flag instances: first with no
// write in flight, then from a delay slot whose MOVE wrote VF2 (four status
// writes a round bring the instances back). The second time ADD's read of
// VF2 stalls the pair that holds the IBNE, so the branch sees the ISUBIU's
// new counter and the loop ends; a block shared by its quick key alone kept
// the first entry's unstalled branch and went round again (VI1 wrapped).
TEST_F(VuShrunkCases, BlockEnteredWithAVfWriteInFlightStallsItsBranch)
{
    const uint32_t one[4] = {0x3F800000, 0x3F800000, 0x3F800000, 0x3F800000};
    both.presetVf(1, one);
    both.presetVf(2, one);
    const vu::Op readVf2{.dest = vu::X, .fd = 3, .fs = 2, .ft = 2};
    const vu::Op status{.dest = vu::X, .fd = 4, .fs = 1, .ft = 1};  // a status write of its own
    const vu::Op move{.dest = vu::XYZW, .fs = 1, .ft = 2};
    const uint32_t add = vu::upper("ADD", status);
    pair(lower("IADDIU", 1, 0, 2));                                          // 0
    pair(lower("B", 0, 0, 2));                                               // 1 -> 4
    pair(vu::kLowerNop);
    pair(vu::kLowerNop);
    both.program().pair(add, lower("ISUBIU", 1, 1, 1));                      // 4: the loop block
    both.program().pair(vu::upper("ADD", readVf2), lower("IBNE", 0, 1, 3));  // 5 -> 9
    pair(vu::kLowerNop);
    pair(lower("IADDIU", 3, 0, 1), vu::kE);                                  // 7: the loop ended
    pair(vu::kLowerNop);
    both.program().pair(add, lower("B", 0, 0, -6));                          // 9 -> 4
    both.program().pair(add, vu::lower("MOVE", move));
    const VuOutcome jit = expectSame();
    EXPECT_EQ(jit.vi[1], 0u);
    EXPECT_EQ(jit.vi[3], 1u);
}

// ILW loads 7 into VI2 (9 before it) and IADDIU writes 0 there while the
// load may still be in flight; IBNE VI2, VI5 (VI5 = 7) comes right after the
// IADDIU. Unstalled, the branch reads VI2 as it stood before the IADDIU in
// program order, the loaded 7, and falls through; stalled on the load, it
// reads the IADDIU's 0 and is taken. The interpreter read 9, the value from
// before the load, when the load was still in flight at the IADDIU.
TEST_F(VuShrunkCases, BranchAfterAnIntegerWriteBehindALoadInFlightReadsTheLoadedValue)
{
    std::vector<uint8_t> data(0x100, 0);
    data[0] = 7;
    const vu::Op ilw{.dest = vu::X, .ft = 2};
    for (uint32_t gap = 0; gap < 5; ++gap) {
        both.program() = {};
        both.presetData(data);
        both.presetVi(2, 9);
        both.presetVi(5, 7);
        pair(vu::lower("ILW", ilw));
        for (uint32_t k = 0; k < gap; ++k)
            pair(vu::kLowerNop);
        pair(lower("IADDIU", 2, 0, 0));
        pair(lower("IBNE", 5, 2, 2));
        pair(vu::kLowerNop);
        pair(lower("IADDIU", 3, 0, 1));  // not taken
        pair(vu::kLowerNop, vu::kE);
        pair(vu::kLowerNop);
        const VuOutcome jit = expectSame();
        EXPECT_EQ(jit.vi[3], gap < 2 ? 0u : 1u) << gap << " pairs between ILW and IADDIU";
        EXPECT_EQ(jit.vi[2], 0u);
    }
}

// EATANxy and EATANxz wait only on the fields they read (x and y, x and z):
// a write of VF31.w just ahead does not hold their pair back, so the MULq
// beside them still reads the Q from before the DIV. The recompiler waited
// on all four fields, and its MULq read the new Q where the wait ran past
// the point the division lands.
TEST_F(VuShrunkCases, EatanWaitsOnlyOnTheFieldsItReads)
{
    const uint32_t a[4] = {0x3F800000, 0x3F800000, 0x40000000, 0x40800000};  // 1, 1, 2, 4
    both.presetVf(1, a);
    both.presetVf(7, a);
    both.presetVf(25, a);
    both.presetVf(31, a);
    both.presetQ(0x40400000);  // 3; the DIV gives 2
    const vu::Op division{.fs = 7, .ft = 1, .fsf = 3, .ftf = 2};
    const vu::Op msub{.dest = vu::W, .fd = 31, .fs = 1, .ft = 1};  // VF31.w
    const vu::Op mulq{.dest = vu::Z, .fd = 8, .fs = 25};
    for (const char* efu : {"EATANxy", "EATANxz"}) {
        for (uint32_t gap = 0; gap < 4; ++gap) {
            both.program() = {};
            pair(vu::lower("DIV", division));
            for (uint32_t k = 0; k < gap; ++k)
                pair(vu::kLowerNop);
            both.program().pair(vu::upper("MSUB", msub), vu::kLowerNop);
            const vu::Op eatan{.dest = std::string(efu) == "EATANxy" ? vu::X | vu::Y : vu::X | vu::Z, .fs = 31};
            both.program().pair(vu::upper("MULq", mulq), vu::lower(efu, eatan));
            pair(vu::kLowerNop, vu::kE);
            pair(vu::kLowerNop);
            EXPECT_EQ(expectSame().vf[8][2], 0x40C00000u) << efu << ", " << gap << " pairs after the DIV";  // 2 x 3
        }
    }
}

// WAITP holds its pair until the P result has landed, as WAITQ does for Q:
// the MULq right after it reads the DIV's (or SQRT's, RSQRT's) new Q when
// that lands in the WAITP's last cycle. The recompiler ended the wait one
// cycle early (pDelay - 1, the rule of an EFU operation behind another), so
// its MULq read the old Q at that one distance.
TEST_F(VuShrunkCases, WaitpWaitsUntilPHasLanded)
{
    const uint32_t a[4] = {0x3F800000, 0x3F800000, 0x40000000, 0x40800000};  // 1, 1, 2, 4
    both.presetVf(1, a);
    both.presetVf(7, a);
    both.presetVf(25, a);
    both.presetQ(0x40400000);  // 3
    const vu::Op mulq{.dest = vu::Z, .fd = 8, .fs = 25};
    for (const char* unit : {"DIV", "SQRT", "RSQRT"}) {
        for (uint32_t gap = 0; gap < 12; ++gap) {
            both.program() = {};
            pair(vu::lower("ERSQRT", {.fs = 1, .fsf = 3}));
            for (uint32_t k = 0; k < gap; ++k)
                pair(vu::kLowerNop);
            pair(vu::lower(unit, {.fs = 7, .ft = 1, .fsf = 3, .ftf = 2}));
            pair(vu::kLowerNop);
            pair(vu::lower("WAITP", {}));
            both.program().pair(vu::upper("MULq", mulq), vu::kLowerNop);
            pair(vu::kLowerNop, vu::kE);
            pair(vu::kLowerNop);
            const VuOutcome jit = expectSame();
            if (std::string(unit) == "DIV" && gap == 11) {  // Q lands in the WAITP's last cycle
                EXPECT_EQ(jit.vf[8][2], 0x40800000u);       // 2 x the new 2
            }
        }
    }
}

// SQRT of a negative field; two pairs on, an ADD with a status write of its
// own stalls three cycles for the VF2 the pair before wrote, past the point
// where the division's flags are due, and Q lands two cycles after it
// issues. Its I and IS are visible from then on, ahead of the ADD's own
// status four cycles on, in its block and behind a branch (the recompiler
// held them back to the ADD's write).
TEST_F(VuShrunkCases, DivisionFlagsBesideAStalledStatusWriteLandWithQ)
{
    const uint32_t v[4] = {0xC0800000, 0x3F800000, 0x3F800000, 0x3F800000};  // -4, 1, 1, 1
    both.presetVf(1, v);
    const vu::Op sqrt{.ft = 1};
    const vu::Op write{.dest = vu::XYZW, .fd = 2, .fs = 1, .ft = 1};
    const vu::Op stalled{.dest = vu::X, .fd = 3, .fs = 2, .ft = 2};
    for (const char* branch : {"none", "B", "IBEQ"}) {
        // The ADD issues in cycle 5, Q lands in cycle 7.
        for (uint32_t readAt = 6; readAt < 10; ++readAt) {
            both.program() = {};
            pair(vu::lower("SQRT", sqrt));
            both.program().pair(vu::upper("ADD", write), vu::kLowerNop);
            const bool jumps = std::string(branch) != "none";
            both.program().pair(vu::upper("ADD", stalled), jumps ? lower(branch, 0, 0, 2) : vu::kLowerNop);  // -> 5
            const uint32_t fsand = vu::lower("FSAND", {.ft = 5, .imm = 0x410});
            pair(readAt == 6 ? fsand : vu::kLowerNop);
            if (jumps)
                pair(vu::kLowerNop);  // skipped
            for (uint32_t k = 7; k < readAt; ++k)
                pair(vu::kLowerNop);
            if (readAt > 6)
                pair(fsand);
            pair(vu::kLowerNop, vu::kE);
            pair(vu::kLowerNop);
            SCOPED_TRACE(testing::Message() << branch << ", read in cycle " << readAt);
            EXPECT_EQ(expectSame().vi[5], readAt >= 7 ? 0x410u : 0u);
        }
    }
}

// As above with RSQRT, and status writes in the three pairs ahead of the
// stalled one: the pair's own write then takes the instance visible when it
// issues (no reader needs it after), and the division's one that is free.
TEST_F(VuShrunkCases, DivisionFlagsBesideAStalledStatusWriteBehindThreeOthers)
{
    const uint32_t v[4] = {0xC0800000, 0x3F800000, 0x3F800000, 0x3F800000};  // -4, 1, 1, 1
    both.presetVf(1, v);
    const vu::Op status{.dest = vu::X, .fd = 3, .fs = 1, .ft = 1};
    const vu::Op stalled{.dest = vu::X, .fd = 4, .fs = 2, .ft = 2};
    // RSQRT in cycle 0, Q lands in cycle 13; the MOVE's VF2 in cycle 10.
    for (uint32_t readAt = 11; readAt < 15; ++readAt) {
        both.program() = {};
        pair(vu::lower("RSQRT", {.fs = 1, .ft = 1, .fsf = 1}));
        for (int k = 0; k < 5; ++k)
            pair(vu::kLowerNop);
        both.program().pair(vu::upper("ADD", status), vu::lower("MOVE", {.dest = vu::XYZW, .fs = 1, .ft = 2}));
        both.program().pair(vu::upper("ADD", status), vu::kLowerNop);
        both.program().pair(vu::upper("ADD", status), vu::kLowerNop);
        both.program().pair(vu::upper("ADD", stalled), vu::kLowerNop);  // issues in cycle 10
        for (uint32_t k = 11; k < readAt; ++k)
            pair(vu::kLowerNop);
        pair(vu::lower("FSAND", {.ft = 5, .imm = 0x410}));
        pair(vu::kLowerNop, vu::kE);
        pair(vu::kLowerNop);
        SCOPED_TRACE(testing::Message() << "read in cycle " << readAt);
        EXPECT_EQ(expectSame().vi[5], readAt >= 13 ? 0x410u : 0u);
    }
}

// An enabled T stop on a pair that stalls while Q is due: the division's I
// flag reached the pair's status as it ran, once. Where the stalled pair's
// FSSET lands after Q, its sticky bits replace IS; the stop settled the
// division flags a second time and brought IS back.
TEST_F(VuShrunkCases, TStopBesideAStalledFssetSettlesTheDivisionOnce)
{
    const uint32_t v[4] = {0xC0800000, 0x3F800000, 0x3F800000, 0x3F800000};  // -4, 1, 1, 1
    both.presetVf(1, v);
    const vu::Op first{.dest = vu::XYZW, .fd = 3, .fs = 1, .ft = 1};
    const vu::Op stalled{.dest = vu::XYZW, .fd = 4, .fs = 3, .ft = 3};  // waits three cycles for VF3
    // SQRT of -4 in cycle 0; the FSSET pair issues 4 + gap cycles on, before
    // Q, with it or after it.
    for (const bool tBit : {true, false}) {
        for (uint32_t gap = 0; gap < 6; ++gap) {
            both.program() = {};
            pair(vu::lower("SQRT", {.ft = 1}));
            for (uint32_t k = 0; k < gap; ++k)
                pair(vu::kLowerNop);
            both.program().pair(vu::upper("ADD", first), vu::kLowerNop);
            both.program().pair(vu::upper("ADD", stalled), vu::lower("FSSET", {.imm = 0x800}), tBit ? vu::kT : 0);
            pair(vu::kLowerNop, vu::kE);
            pair(vu::kLowerNop);
            SCOPED_TRACE(testing::Message() << gap << " pairs, " << (tBit ? "T stop" : "end"));
            expectSame(true);
        }
    }
}

} // namespace

namespace {

using namespace vu_test;

// Each VU1 clamp mode and VU game fix on edge data: the answer of each
// engine as its design gives it. The interpreter clamps every operand,
// result and I load to the largest finite value whatever the settings; the
// recompiler clamps where the mode says (overflow: MUL operands and the I
// load; extra: operands and results of every operation, NaN to +max; sign:
// operands by integer bounds, keeping a NaN's sign, results not).
class VuClampModes : public VuJitTest {
protected:
    DifferentialSettings settings;
};

TEST_F(VuClampModes, EachModeAndFixOnBothEngines)
{
    enum Readout { kVf3x, kI, kVi2 };
    const struct Case {
        const char* what;
        uint8_t clamp;   // VU1's overflow (0x10), extra (0x20) and sign (0x40) bits
        uint32_t fixes;  // VuFixes bits
        const char* op;  // upper: VF3 = op(VF1, VF2) (ADDi: VF3.x = VF1.x + I, I = b); "I": an I-bit pair with a
        uint32_t a, b;
        Readout readout;
        uint32_t jit, interpreter;
    } cases[] = {
        {"no clamp: MUL of +inf", 0x00, 0, "MUL", 0x7F800000, 0x40000000, kVf3x, 0x7F800000, 0x7F7FFFFF},
        {"overflow clamp: MUL of +inf", 0x10, 0, "MUL", 0x7F800000, 0x40000000, kVf3x, 0x7F7FFFFF, 0x7F7FFFFF},
        {"overflow clamp: ADD of +inf", 0x10, 0, "ADD", 0x7F800000, 0x3F800000, kVf3x, 0x7F800000, 0x7F7FFFFF},
        {"extra clamp: ADD of +inf", 0x30, 0, "ADD", 0x7F800000, 0x3F800000, kVf3x, 0x7F7FFFFF, 0x7F7FFFFF},
        {"extra clamp: ADD of a negative NaN", 0x30, 0, "ADD", 0xFFC00000, 0x3F800000, kVf3x, 0x7F7FFFFF, 0xFF7FFFFE},
        {"sign clamp: ADD of a negative NaN", 0x70, 0, "ADD", 0xFFC00000, 0x3F800000, kVf3x, 0xFF7FFFFE, 0xFF7FFFFE},
        {"sign clamp: SUB of -inf", 0x70, 0, "SUB", 0xFF800000, 0x3F800000, kVf3x, 0xFF7FFFFF, 0xFF7FFFFF},
        {"no add/sub fix: ADDi.x 1 - 2^-30", 0x10, 0, "ADDi", 0x3F800000, 0xB0800000, kVf3x, 0x3F7FFFFF, 0x3F7FFFFF},
        {"add/sub fix: ADDi.x 1 - 2^-30", 0x10, 1u << 11, "ADDi", 0x3F800000, 0xB0800000, kVf3x, 0x3F800000, 0x3F7FFFFF},
        {"no Ibit fix: I = +inf", 0x10, 0, "I", 0x7F800000, 0, kI, 0x7F7FFFFF, 0x7F7FFFFF},
        {"Ibit fix: I = +inf", 0x10, 1u << 12, "I", 0x7F800000, 0, kI, 0x7F800000, 0x7F7FFFFF},
        {"no overflow fix: MUL max * 2, O flag", 0x10, 0, "MUL+FSAND", 0x7F7FFFFF, 0x40000000, kVi2, 0, 0x208},
        {"overflow fix: MUL max * 2, O flag", 0x10, 1u << 14, "MUL+FSAND", 0x7F7FFFFF, 0x40000000, kVi2, 0x208, 0x208},
        {"VUSync fix: MUL of +inf", 0x10, 1u << 13, "MUL", 0x7F800000, 0x40000000, kVf3x, 0x7F7FFFFF, 0x7F7FFFFF},
        {"XGKick fix: MUL of +inf", 0x10, 1u << 15, "MUL", 0x7F800000, 0x40000000, kVf3x, 0x7F7FFFFF, 0x7F7FFFFF},
        {"FullVU0Sync fix: MUL of +inf", 0x10, 1u << 17, "MUL", 0x7F800000, 0x40000000, kVf3x, 0x7F7FFFFF, 0x7F7FFFFF},
    };
    const auto savedOptions = EmuConfig.RecompilerOptions[1];
    const auto savedFixes = EmuConfig.VuFixes;
    for (const Case& c : cases) {
        EmuConfig.RecompilerOptions[1] = static_cast<uint8_t>((savedOptions & 0x0F) | c.clamp);
        EmuConfig.VuFixes = c.fixes;
        // The settings hold at compile time: a new cache for each.
        VuBackEnds both;
        auto pair = [&both](uint32_t lowerWord) { both.program().pair(vu::kUpperNop, lowerWord); };
        const uint32_t a[4] = {c.a, c.a, c.a, c.a}, b[4] = {c.b, c.b, c.b, c.b};
        both.presetVf(1, a);
        both.presetVf(2, b);
        both.presetI(c.b);
        vu::Op op;
        op.dest = std::string(c.op) == "ADDi" ? vu::X : vu::XYZW;
        op.fd = 3;
        op.fs = 1;
        op.ft = 2;
        const std::string name = c.op;
        if (name == "I")
            both.program().pairWithI(vu::kUpperNop, std::bit_cast<float>(c.a));
        else
            both.program().pair(vu::upper(name == "MUL+FSAND" ? "MUL" : c.op, op), vu::kLowerNop);
        for (int k = 0; k < 4; ++k)
            pair(vu::kLowerNop);
        pair(vu::lower("FSAND", {.ft = 2, .imm = 0xFFF}));
        both.program().pair(vu::kUpperNop, vu::kLowerNop, vu::kE);
        pair(vu::kLowerNop);
        auto read = [&](const VuOutcome& o) { return c.readout == kVf3x ? o.vf[3][0] : c.readout == kI ? o.i : uint32_t(o.vi[2]); };
        const uint32_t jit = read(both.runJit(0, false));
        const uint32_t oracle = read(both.runInterpreter(0, kOracleBudget, false));
        EXPECT_EQ(jit, c.jit) << c.what << std::hex << " recompiler " << jit;
        EXPECT_EQ(oracle, c.interpreter) << c.what << std::hex << " interpreter " << oracle;
    }
    EmuConfig.RecompilerOptions[1] = savedOptions;
    EmuConfig.VuFixes = savedFixes;
}

} // namespace

// Upper seed 200 (clang's draw) shrunk: ERSADD assembled with a w bit waited
// for a write of fs.w it never reads, and FMOR after it saw a MAC flag one
// cycle early; an ESADD word without z must still wait for a write of z.
// VF1 = (-1, -1, 1, 1): ADD.x gives -2 (MAC sign x, 0x80); SUB.z VF6 =
// VF0 - VF1 gives -1 (sign z, 0x20).
TEST_F(VuShrunkCases, VectorEfuWaitsOnTheFieldsItReadsNotItsDestBits)
{
    vu::Op minusZ = addOfVf1(vu::Z, 6);
    minusZ.fs = 0;
    const struct {
        const char* name;
        uint32_t writeUpper;  // pair 0
        uint32_t macUpper;    // pair 2, right before the EFU pair: its flags
                              // reach FMOR only if the EFU pair stalls
        const char* efu;
        uint32_t efuDest;
        uint16_t mac;
    } cases[] = {
        {"a w bit on ERSADD", vu::upper("MAX", addOfVf1(vu::W, 6)), vu::upper("ADD", addOfVf1(vu::X, 7)), "ERSADD",
         vu::XYZW, 0},
        {"ESADD without z", vu::kUpperNop, vu::upper("SUB", minusZ), "ESADD", vu::X | vu::Y, 0x20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        both.program() = {};
        both.program().pair(c.writeUpper, vu::kLowerNop);
        both.program().pair(vu::kUpperNop, vu::kLowerNop);
        both.program().pair(c.macUpper, vu::kLowerNop);
        both.program().pair(vu::kUpperNop, vu::lower(c.efu, {.dest = c.efuDest, .fs = 6}));
        both.program().pair(vu::kUpperNop, vu::kLowerNop);
        both.program().pair(vu::kUpperNop, vu::lower("FMOR", {.fs = 0, .ft = 13}));
        pair(vu::kLowerNop, vu::kE);
        pair(vu::kLowerNop);
        EXPECT_EQ(expectSame().vi[13], c.mac);
    }
}
