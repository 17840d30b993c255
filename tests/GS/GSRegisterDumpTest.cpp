// The register text of a dumped draw.
#include "GSDrawAnalysisSupport.h"
#include "GSPsm.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

// Feeds known bit patterns to GSState's two register dumps and checks the text they write to a
// temporary file. The first test packs many different field values into the context registers, so
// that a wrong shift or width shows up, and compares the whole file. The second runs both dumps on
// one path: the environment dump replaces what is there and the context dump appends, so they must
// run in that order. ReadFile gives an empty string for a file it can't open.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The process id keeps test programs running at the same time off each other's files.
std::string TempPath(const char* name) { return "/tmp/lyr_gsdump_" + std::to_string(getpid()) + "_" + name; }

// The expected names come from the GS name lookups, so the test checks which value is looked up,
// not how its name is spelled.
std::string Named(const std::string& line, const char* name) { return line + " # " + name + "\n"; }

}  // namespace

TEST(GSRegisterDump, ContextWithDistinctFields)
{
    GSDrawContext c{};
    // Offsets have four fraction bits: 0x8000 / 16 is 2048.0, and 0x123 is 291, which gives
    // 18.1875.
    c.XYOFFSET = 0x8000 | uint64_t{0x123} << 32;
    // Each base takes 14 bits and each width 6, so the pairs start at bits 0, 20 and 40.
    c.MIPTBP1 = 1 | uint64_t{2} << 14 | uint64_t{3} << 20 | uint64_t{4} << 34 | uint64_t{5} << 40 | uint64_t{6} << 54;
    c.MIPTBP2 = 7 | uint64_t{8} << 14 | uint64_t{9} << 20 | uint64_t{10} << 34 | uint64_t{11} << 40 |
                uint64_t{12} << 54;
    TEX0Register t;
    t.TBP0 = 0x123, t.TBW = 5, t.PSM = 0x13, t.TW = 7, t.TH = 6, t.TCC = 1, t.TFX = 2, t.CBP = 0x456, t.CPSM = 2,
    t.CSM = 1, t.CSA = 17, t.CLD = 3;
    c.TEX0 = t.u64;
    // K is 12 bits, signed, with four fraction bits: 0xFFF is -1, printed as -0.0625.
    c.TEX1 = 1 | 3 << 2 | 1 << 5 | 4 << 6 | 1 << 9 | 2 << 19 | uint64_t{0xFFF} << 32;
    c.CLAMP = 1 | 3 << 2 | 10 << 4 | 20 << 14 | uint64_t{30} << 24 | uint64_t{40} << 34;
    c.SCISSOR = 1 | 2 << 16 | uint64_t{3} << 32 | uint64_t{4} << 48;
    c.ALPHA = 0 | 1 << 2 | 2 << 4 | 2 << 6 | uint64_t{0x80} << 32;
    c.TEST = 1 | 5 << 1 | 0x7F << 4 | 3 << 12 | 1 << 14 | 1 << 15 | 1 << 16 | 2 << 17;
    c.FBA = 1;
    // The dump prints bases times 32: 3 becomes 0x60 here, and the 0x40 in ZBUF becomes 0x800.
    c.FRAME = 3 | 10 << 16 | 2 << 24 | uint64_t{0xFF00} << 32;
    c.ZBUF = 0x40 | 0x31 << 24 | uint64_t{1} << 32;
    const std::string path = TempPath("context.txt");
    // The context dump appends, so a leftover file would end up in front of the expected text.
    std::remove(path.c_str());
    GSState::DumpContextRegisters(c, path);

    std::string want = "XYOFFSET:\n    OFX: 2048.0000\n    OFY: 18.1875\n\n";
    want += "MIPTBP1:\n    TBP1: 0x1\n    TBW1: 2\n    TBP2: 0x3\n    TBW2: 4\n    TBP3: 0x5\n    TBW3: 6\n\n";
    want += "MIPTBP2:\n    TBP4: 0x7\n    TBW4: 8\n    TBP5: 0x9\n    TBW5: 10\n    TBP6: 0xb\n    TBW6: 12\n\n";
    want += "TEX0:\n    TBP0: 0x123\n    TBW: 5\n" + Named("    PSM: 0x13", GSPsmName(0x13)) + "    TW: 7\n    TH: 6\n" +
            Named("    TCC: 1", GSTexColorComponentName(1)) + Named("    TFX: 2", GSTexFunctionName(2)) +
            "    CBP: 0x456\n" + Named("    CPSM: 0x2", GSPsmName(2)) + "    CSM: 1\n    CSA: 17\n    CLD: 3\n\n";
    want += "TEX1:\n" + Named("    LCM: 1", GSLodModeName(1)) + "    MXL: 3\n" + Named("    MMAG: 1", GSMagFilterName(1)) +
            Named("    MMIN: 4", GSMinFilterName(4)) + "    MTBA: 1\n    L: 2\n    K: -0.0625\n\n";
    want += "CLAMP:\n" + Named("    WMS: 1", GSWrapModeName(1)) + Named("    WMT: 3", GSWrapModeName(3)) +
            "    MINU: 10\n    MAXU: 20\n    MINV: 30\n    MAXV: 40\n\n";
    want += "SCISSOR:\n    SCAX0: 1\n    SCAX1: 2\n    SCAY0: 3\n    SCAY1: 4\n\n";
    // A, B, C and D of 0, 1, 2 and 2 select Cs, Cd, FIX and zero, which the dump spells out as a
    // formula.
    want += "ALPHA:\n    A: 0\n    B: 1\n    C: 2\n    D: 2\n    FIX: 128\n    # => (Cs - Cd) * Af + 0\n\n";
    want += "TEST:\n    ATE: 1\n" + Named("    ATST: 5", GSAlphaTestName(5)) + "    AREF: 127\n" +
            Named("    AFAIL: 3", GSAlphaFailName(3)) + "    DATE: 1\n" + Named("    DATM: 1", GSDestAlphaModeName(1)) +
            "    ZTE: 1\n" + Named("    ZTST: 2", GSDepthTestName(2)) + "\n";
    want += "FBA:\n    FBA: 1\n\n";
    want += "FRAME:\n    FBP: 0x60 # (*32)\n    FBW: 10\n" + Named("    PSM: 0x2", GSPsmName(2)) + "    FBMSK: 0xff00\n\n";
    want += "ZBUF:\n    ZBP: 0x800 # (*32)\n" + Named("    PSM: 0x31", GSPsmName(0x31)) + "    ZMSK: 1\n\n";
    EXPECT_EQ(ReadFile(path), want);
    std::remove(path.c_str());
}

TEST(GSRegisterDump, EnvironmentThenContext)
{
    GSEnvRegisters e{};
    e.PRIM = 6 | 1 << 3 | 1 << 8;
    e.TEXA = 0x80 | 1 << 15 | uint64_t{0x40} << 32;
    e.FOGCOL = 1 | 2 << 8 | 3 << 16;
    // Each 4-bit entry holds 4, binary 100, which is -4 as a signed 3-bit number.
    e.DIMX = 0x4444444444444444ull;
    e.TRXPOS = uint64_t{1} << 59 | 5 | uint64_t{6} << 16;
    e.TRXREG = 7 | uint64_t{9} << 32;
    const std::string path = TempPath("env.txt");
    std::FILE* old = std::fopen(path.c_str(), "w");
    std::fputs("stale\n", old);
    std::fclose(old);
    GSState::DumpEnvironmentRegisters(e, path);
    GSDrawContext c{};
    GSState::DumpContextRegisters(c, path);
    const std::string text = ReadFile(path);
    // Searching backwards from position 0 can match only at the very start, so this tests a
    // prefix.
    EXPECT_EQ(text.rfind("PRIM:\n" + Named("    PRIM: 6", GSPrimitiveTypeName(6)) + "    IIP: 1\n", 0), 0u);
    EXPECT_EQ(text.find("stale"), std::string::npos);
    EXPECT_NE(text.find("TEXA:\n    AEM: 1\n    TA0: 128\n    TA1: 64\n\n"), std::string::npos);
    EXPECT_NE(text.find("FOGCOL:\n    FCG: 2\n    FCB: 3\n    FCR: 1\n\n"), std::string::npos);
    std::string dimx = "DIMX:\n";
    for (const char* l : {"22", "23", "31", "02", "21", "12", "03", "01", "33", "30", "11", "10", "20", "32", "00",
                          "13"})
        dimx += std::string("    DM") + l + ": -4\n";
    EXPECT_NE(text.find(dimx + "\n"), std::string::npos);
    EXPECT_NE(text.find("TRXPOS:\n    DIRY: 1\n    SSAY: 6\n    SSAX: 5\n    DIRX: 0\n"), std::string::npos);
    EXPECT_NE(text.find("TRXREG:\n    RRH: 9\n    RRW: 7\n\n"), std::string::npos);
    EXPECT_EQ(text.find("PRMODE:"), std::string::npos);
    const size_t trxreg = text.find("TRXREG:"), xyoffset = text.find("XYOFFSET:");
    // npos is the largest size_t, so a missing XYOFFSET would pass the comparison below.
    ASSERT_NE(xyoffset, std::string::npos);
    EXPECT_LT(trxreg, xyoffset);
    std::remove(path.c_str());
    // A folder that does not exist: nothing written, no failure.
    GSState::DumpEnvironmentRegisters(e, "/nonexistent-folder/x.txt");
    GSState::DumpContextRegisters(c, "/nonexistent-folder/x.txt");
}
