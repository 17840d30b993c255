// The upper FMAC family against the interpreter: random programs of every
// operand form with random dest masks and registers on data that is zero or
// of magnitude 2^-20 to 2^20; and the clamp and ordering cases as both back
// ends answer them.
#include "VuBackEnds.h"

#include "Config.h"

#include <cmath>
#include <random>
#include <string>

namespace {

using namespace vu_test;
namespace vu = lyr::test::vu;

const char* const kFmac[] = {
    "ADDbc", "SUBbc",  "MADDbc", "MSUBbc", "MAXbc",  "MINIbc", "MULbc",  "MULq",    "MAXi",   "MULi",
    "MINIi", "ADDq",   "MADDq",  "ADDi",   "MADDi",  "SUBq",   "MSUBq",  "SUBi",    "MSUBi",  "ADD",
    "MADD",  "MUL",    "MAX",    "SUB",    "MSUB",   "MINI",   "ADDAbc", "SUBAbc",  "MADDAbc", "MSUBAbc",
    "MULAbc", "MULAq", "ADDAq",  "MADDAq", "ADDAi",  "MADDAi", "SUBAq",  "MSUBAq",  "SUBAi",  "MSUBAi",
    "ADDA",  "MADDA",  "MULA",   "SUBA",   "MSUBA",  "MULAi",  "ITOF0",  "ITOF4",   "ITOF12", "ITOF15",
    "FTOI0", "FTOI4",  "FTOI12", "FTOI15", "ABS",    "CLIP",   "OPMULA", "OPMSUB",
};

uint32_t randomFloat(std::mt19937& rng)
{
    if (rng() % 8 == 0)
        return (rng() & 1) ? 0x80000000u : 0;
    // The exponent is drawn first, in a statement of its own: as arguments
    // of one call the two draws came in the order each compiler chose, and a
    // seed drew other programs in the gcc and clang builds.
    const int exponent = int(rng() % 40) - 20;
    const float magnitude = std::ldexp(1.0f + float(rng() % 0x800000) / float(0x800000), exponent);
    uint32_t bits;
    const float value = (rng() & 1) ? -magnitude : magnitude;
    std::memcpy(&bits, &value, 4);
    return bits;
}

// The status-flag hack drops status writes no reader is near, sticky bits
// included: the differential compares the exact flags.
class VuJitUpper : public VuJitTest {
protected:
    void SetUp() override
    {
        VuJitTest::SetUp();
        savedSpeedHacks = EmuConfig.SpeedHacks;
        EmuConfig.SpeedHacks &= ~(1u << 3);
    }
    void TearDown() override { EmuConfig.SpeedHacks = savedSpeedHacks; }

    decltype(EmuConfig.SpeedHacks) savedSpeedHacks{};
};

TEST_F(VuJitUpper, RandomFmacPrograms)
{
    for (uint32_t seed = 1; seed <= 2000; ++seed) {
        std::mt19937 rng(seed);
        VuBackEnds both;
        for (uint32_t r = 1; r < 32; ++r) {
            uint32_t v[4] = {randomFloat(rng), randomFloat(rng), randomFloat(rng), randomFloat(rng)};
            for (uint32_t& field : v)
                if (r >= 24 && r < 28 && (field & 0x7FFFFFFF) == 0)
                    field = 0x3F800000;  // divisors are never zero
            both.presetVf(r, v);
        }
        const uint32_t acc[4] = {randomFloat(rng), randomFloat(rng), randomFloat(rng), randomFloat(rng)};
        both.presetAcc(acc);
        both.presetQ(randomFloat(rng));
        both.presetI(randomFloat(rng));
        both.presetP(randomFloat(rng));
        std::string listing;
        // The status readers stay out of programs with FDIV operations: the
        // two back ends fold the I and D flags into the status at different
        // cycles.
        const bool withFdiv = rng() % 2;
        const uint32_t pairs = 1 + rng() % 16;
        for (uint32_t p = 0; p < pairs; ++p) {
            if (rng() % 8 == 0) {
                const uint32_t bits = randomFloat(rng);
                float value;
                std::memcpy(&value, &bits, 4);
                both.program().pairWithI(vu::kUpperNop, value);
                listing += " I";
                continue;
            }
            const char* name = kFmac[rng() % std::size(kFmac)];
            vu::Op op;
            op.dest = 1 + rng() % 15;
            if (std::string(name).rfind("OPM", 0) == 0)
                op.dest = vu::XYZ;  // the outer product is encoded on x, y and z
            // FTOI results (integers, denormal as floats) live in VF28-31,
            // which only ITOF reads: float operands stay in the domain.
            const std::string mnemonic = name;
            op.fd = rng() % 24;
            op.fs = rng() % 28;
            op.ft = rng() % 8 == 0 ? op.fs : rng() % 28;
            if (mnemonic.rfind("FTOI", 0) == 0)
                op.ft = 28 + rng() % 4;
            else if (mnemonic.rfind("ITOF", 0) == 0 || mnemonic == "ABS")
                op.ft = rng() % 24;
            if (mnemonic.rfind("ITOF", 0) == 0)
                op.fs = 28 + rng() % 4;
            op.bc = rng() % 4;
            // Now and then an FDIV operation beside it; divisors come from
            // VF24-27, which nothing writes, so they stay non-zero.
            uint32_t lowerWord = vu::kLowerNop;
            if (rng() % 3 == 0) {
                // A flag reader or setter into VI2-15.
                static const char* const kFlags[] = {"FMAND", "FMOR", "FMEQ",  "FCAND", "FCOR", "FCEQ",
                                                     "FCGET", "FCSET", "FSAND", "FSOR", "FSEQ", "FSSET"};
                const char* flag = kFlags[rng() % (withFdiv ? 8 : std::size(kFlags))];
                vu::Op f;
                f.ft = 2 + rng() % 14;
                f.fs = rng() % 16;
                f.imm = int32_t(rng() & 0xFFFFFF);
                const std::string fname = flag;
                if (fname.rfind("FS", 0) == 0)
                    f.imm &= 0xFFF;
                lowerWord = vu::lower(flag, f);
                listing += std::string(" +") + flag + " vi" + std::to_string(f.ft) + " vi" + std::to_string(f.fs) + " " +
                           std::to_string(f.imm);
            } else if (withFdiv && rng() % 4 == 0) {
                static const char* const kFdiv[] = {"DIV",   "SQRT",    "RSQRT",   "WAITQ", "ESADD", "ERSADD",
                                                    "ELENG", "ERLENG",  "EATANxy", "EATANxz", "ESUM", "ESQRT",
                                                    "ERSQRT", "ERCPR", "ESIN",    "EATAN",   "EEXP", "WAITP",
                                                    "MFP"};
                vu::Op f;
                f.fs = rng() % 24;
                f.ft = 24 + rng() % 4;
                f.fsf = rng() % 4;
                f.ftf = rng() % 4;
                f.dest = vu::XYZW;
                const char* fdiv = kFdiv[rng() % std::size(kFdiv)];
                if (std::string(fdiv) == "MFP") {
                    f.ft = rng() % 24;
                    f.dest = 1 + rng() % 15;
                } else if (std::string(fdiv).rfind("E", 0) == 0 && std::string(fdiv).find("SADD") == std::string::npos &&
                           std::string(fdiv).find("LENG") != std::string::npos) {
                    f.dest = vu::XYZ;
                }
                lowerWord = vu::lower(fdiv, f);
                listing += std::string(" +") + fdiv + " " + std::to_string(f.fs) + "." + std::to_string(f.fsf) + "," +
                           std::to_string(f.ft) + "." + std::to_string(f.ftf);
            }
            both.program().pair(vu::upper(name, op), lowerWord);
            listing += std::string(" ") + name + "." + std::to_string(op.dest) + " " + std::to_string(op.fd) + "," +
                       std::to_string(op.fs) + "," + std::to_string(op.ft) + "/" + std::to_string(op.bc);
        }
        both.program().pair(vu::kUpperNop, vu::kLowerNop, vu::kE);
        both.program().pair(vu::kUpperNop, vu::kLowerNop);
        VuOutcome jit = both.runJit(0, false);
        VuOutcome oracle = both.runInterpreter(0, kVu1SliceCycles, false);
        // The interpreter counts the cycles its pipeline drains after the
        // end; the recompiler stops counting at the end.
        EXPECT_LE(jit.cycles, oracle.cycles);
        jit.cycles = oracle.cycles = 0;
        ASSERT_TRUE(jit == oracle) << "seed " << seed << ":" << listing << "\n(vfRF: register R field F) jit vs interpreter:"
                                   << differences(jit, oracle);
    }
}

} // namespace

namespace {

// Operands outside the random domain: both back ends' answers, so that a
// change on either side shows. The interpreter clamps every operand; the
// recompiler clamps only where it is meant to (the MUL forms on all fields).
TEST_F(VuJitUpper, ClampAndOrderingCasesOnBothBackEnds)
{
    const struct {
        const char* op;
        uint32_t a, b;
        uint32_t jit, interpreter;
    } cases[] = {
        {"MAX", 0x80000000, 0x00000000, 0x00000000, 0x00000000},
        {"MAX", 0x00000000, 0x80000000, 0x80000000, 0x80000000},
        {"MINI", 0x00000000, 0x80000000, 0x80000000, 0x80000000},
        {"MINI", 0x7F800001, 0x3F800000, 0x3F800000, 0x3F800000},
        {"MAX", 0x7F800001, 0x3F800000, 0x7F800001, 0x7F7FFFFF},
        {"ADD", 0x7F800000, 0x3F800000, 0x7F800000, 0x7F7FFFFF},
        {"MUL", 0x7F800000, 0x40000000, 0x7F7FFFFF, 0x7F7FFFFF},
        {"MUL", 0xFFC00000, 0x40000000, 0x7F7FFFFF, 0xFF7FFFFF},
    };
    for (const auto& c : cases) {
        VuBackEnds both;
        const uint32_t a[4] = {c.a, c.a, c.a, c.a}, b[4] = {c.b, c.b, c.b, c.b};
        both.presetVf(1, a);
        both.presetVf(2, b);
        vu::Op op;
        op.dest = vu::XYZW;
        op.fd = 3;
        op.fs = 1;
        op.ft = 2;
        both.program().pair(vu::upper(c.op, op), vu::kLowerNop);
        both.program().pair(vu::kUpperNop, vu::kLowerNop, vu::kE);
        both.program().pair(vu::kUpperNop, vu::kLowerNop);
        EXPECT_EQ(both.runJit(0, false).vf[3][0], c.jit) << c.op << std::hex << ' ' << c.a << ' ' << c.b;
        EXPECT_EQ(both.runInterpreter(0, 1000, false).vf[3][0], c.interpreter)
            << c.op << std::hex << ' ' << c.a << ' ' << c.b;
    }
}

} // namespace
