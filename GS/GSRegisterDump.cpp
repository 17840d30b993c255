// The register text of a dumped draw: the global registers, then the
// registers of its context, one field a line.
#include "GSPsm.h"
#include "GSState.h"
#include "HostFile.h"

#include <cstdio>

namespace {

// Needs first below 64 and count from 1 to 32: the mask is formed in 64 bits, so a full 32-bit
// field works, while anything wider would be cut by the cast.
uint32_t Bits(uint64_t v, int first, int count) { return static_cast<uint32_t>((v >> first) & ((1ull << count) - 1)); }
int32_t SignedBits(uint64_t v, int first, int count)
{
    // Moves the field's top bit to bit 31, then shifts back arithmetically to copy the sign down.
    // For a 3-bit field holding 5, 5 << 29 is 0xA0000000, and shifting right by 29 gives -3. A
    // count of 0 would shift by 32, which is undefined.
    const uint32_t u = Bits(v, first, count);
    return static_cast<int32_t>(u << (32 - count)) >> (32 - count);
}

// Labels of DIMX in the order they are printed: row i, column j.
constexpr int kDimxOrder[16][2] = {{2, 2}, {2, 3}, {3, 1}, {0, 2}, {2, 1}, {1, 2}, {0, 3}, {0, 1},
                                   {3, 3}, {3, 0}, {1, 1}, {1, 0}, {2, 0}, {3, 2}, {0, 0}, {1, 3}};
// The blend inputs are indexed directly, without the bounds check of the name functions, so the
// selectors must stay within 0 to 3. Codes 2 and 3 share a label in both arrays, so the formula
// alone does not tell them apart; the numeric lines do.
constexpr const char* kColourInput[4] = {"Cs", "Cd", "0", "0"};
constexpr const char* kAlphaInput[4] = {"As", "Ad", "Af", "Af"};

}  // namespace

// Opens with "w" and so discards what the path held. It must therefore run before
// DumpContextRegisters when both write to one path. If the file can't be opened, nothing is
// written and the caller gets no sign of it.
void GSState::DumpEnvironmentRegisters(const GSEnvRegisters& e, const std::string& path)
{
    OwnedHostFile file = HostFile::openRegularStreamQuietly(path.c_str(), "w");
    if (!file)
        return;
    // A borrowed pointer: file keeps ownership and has to outlive every write through f.
    FILE* f = file.get();
    const uint64_t prim = e.PRIM;
    // The type field has three bits and GSPrimitiveTypeName has eight names, so a name is always
    // printed; 7 shows as INVALID.
    std::fprintf(f,
                 "PRIM:\n    PRIM: %u # %s\n    IIP: %u\n    TME: %u\n    FGE: %u\n    ABE: %u\n    AA1: %u\n"
                 "    FST: %u\n    CTXT: %u\n    FIX: %u\n\n",
                 Bits(prim, 0, 3), GSPrimitiveTypeName(Bits(prim, 0, 3)), Bits(prim, 3, 1), Bits(prim, 4, 1),
                 Bits(prim, 5, 1), Bits(prim, 6, 1), Bits(prim, 7, 1), Bits(prim, 8, 1), Bits(prim, 9, 1),
                 Bits(prim, 10, 1));
    std::fprintf(f, "PRMODECONT:\n    AC: %u # %s\n\n", Bits(e.PRMODECONT, 0, 1),
                 GSPrimSourceName(Bits(e.PRMODECONT, 0, 1)));
    std::fprintf(f, "TEXCLUT:\n    CBW: %u\n    COU: %u\n    COV: %u\n\n", Bits(e.TEXCLUT, 0, 6),
                 Bits(e.TEXCLUT, 6, 6), Bits(e.TEXCLUT, 12, 10));
    std::fprintf(f, "SCANMSK:\n    MSK: %u # %s\n\n", Bits(e.SCANMSK, 0, 2), GSScanMaskName(Bits(e.SCANMSK, 0, 2)));
    // Fields are printed in an order that need not follow their bit positions: AEM is bit 15 yet
    // comes before TA0 at bit 0. Match them by label, not by place.
    std::fprintf(f, "TEXA:\n    AEM: %u\n    TA0: %u\n    TA1: %u\n\n", Bits(e.TEXA, 15, 1), Bits(e.TEXA, 0, 8),
                 Bits(e.TEXA, 32, 8));
    std::fprintf(f, "FOGCOL:\n    FCG: %u\n    FCB: %u\n    FCR: %u\n\n", Bits(e.FOGCOL, 8, 8),
                 Bits(e.FOGCOL, 16, 8), Bits(e.FOGCOL, 0, 8));
    std::fprintf(f, "DIMX:\n");
    // The table holds each of the 16 cells once. Cells are four bits apart but only three bits
    // wide, and signed, so values run from -4 to 3. DM31, for example, starts at bit 16 * 3 + 4 *
    // 1 = 52.
    for (const auto& ij : kDimxOrder)
        std::fprintf(f, "    DM%d%d: %d\n", ij[0], ij[1], SignedBits(e.DIMX, 16 * ij[0] + 4 * ij[1], 3));
    std::fprintf(f, "\n");
    std::fprintf(f, "DTHE:\n    DTHE: %u\n\n", Bits(e.DTHE, 0, 1));
    std::fprintf(f, "COLCLAMP:\n    CLAMP: %u\n\n", Bits(e.COLCLAMP, 0, 1));
    std::fprintf(f, "PABE:\n    PABE: %u\n\n", Bits(e.PABE, 0, 1));
    const BITBLTBUFRegister b(e.BITBLTBUF);
    std::fprintf(f,
                 "BITBLTBUF:\n    SBW: %u\n    SBP: 0x%x\n    SPSM: %u # %s\n    DBW: %u\n    DPSM: %u # %s\n"
                 "    DBP: 0x%x\n\n",
                 static_cast<uint32_t>(b.SBW), static_cast<uint32_t>(b.SBP), static_cast<uint32_t>(b.SPSM),
                 GSPsmName(static_cast<uint32_t>(b.SPSM)), static_cast<uint32_t>(b.DBW),
                 static_cast<uint32_t>(b.DPSM), GSPsmName(static_cast<uint32_t>(b.DPSM)),
                 static_cast<uint32_t>(b.DBP));
    // A value of 3 is kXdirOff, meaning no transfer is active.
    std::fprintf(f, "TRXDIR:\n    XDIR: %u\n\n", Bits(e.TRXDIR, 0, 2));
    const TRXPOSRegister t(e.TRXPOS);
    std::fprintf(f, "TRXPOS:\n    DIRY: %u\n    SSAY: %u\n    SSAX: %u\n    DIRX: %u\n    DSAX: %u\n    DSAY: %u\n\n",
                 Bits(e.TRXPOS, 59, 1), static_cast<uint32_t>(t.SSAY), static_cast<uint32_t>(t.SSAX),
                 Bits(e.TRXPOS, 60, 1), static_cast<uint32_t>(t.DSAX), static_cast<uint32_t>(t.DSAY));
    const TRXREGRegister r(e.TRXREG);
    std::fprintf(f, "TRXREG:\n    RRH: %u\n    RRW: %u\n\n", static_cast<uint32_t>(r.RRH),
                 static_cast<uint32_t>(r.RRW));
}

// Opens with "a", so the text lands after whatever the file already holds, and a second call adds
// a second block.
void GSState::DumpContextRegisters(const GSDrawContext& c, const std::string& path)
{
    OwnedHostFile file = HostFile::openRegularStreamQuietly(path.c_str(), "a");
    if (!file)
        return;
    FILE* f = file.get();
    // Offsets have four fraction bits. Converting to double before dividing keeps them: 0x8008 is
    // 32776, printed as 2048.5000. Four decimals are exact, since the smallest step is 0.0625.
    std::fprintf(f, "XYOFFSET:\n    OFX: %.4f\n    OFY: %.4f\n\n", static_cast<double>(Bits(c.XYOFFSET, 0, 32)) / 16,
                 static_cast<double>(Bits(c.XYOFFSET, 32, 32)) / 16);
    for (int k = 0; k < 2; k++) {
        const uint64_t m = k == 0 ? c.MIPTBP1 : c.MIPTBP2;
        // Each register describes three mip levels, so the labels start at 1 for MIPTBP1 and at 4
        // for MIPTBP2. A level takes 20 bits, a 14-bit base and then a 6-bit width, hence the
        // starts at 0, 20 and 40.
        const int n = 1 + 3 * k;
        std::fprintf(f,
                     "MIPTBP%d:\n    TBP%d: 0x%x\n    TBW%d: %u\n    TBP%d: 0x%x\n    TBW%d: %u\n    TBP%d: 0x%x\n"
                     "    TBW%d: %u\n\n",
                     k + 1, n, Bits(m, 0, 14), n, Bits(m, 14, 6), n + 1, Bits(m, 20, 14), n + 1, Bits(m, 34, 6),
                     n + 2, Bits(m, 40, 14), n + 2, Bits(m, 54, 6));
    }
    const TEX0Register t(c.TEX0);
    // Variadic arguments are not converted to fit the format, so each field is brought to the 32
    // bits that %u and %x expect.
    const auto u = [](uint64_t v) { return static_cast<uint32_t>(v); };
    std::fprintf(f,
                 "TEX0:\n    TBP0: 0x%x\n    TBW: %u\n    PSM: 0x%x # %s\n    TW: %u\n    TH: %u\n    TCC: %u # %s\n"
                 "    TFX: %u # %s\n    CBP: 0x%x\n    CPSM: 0x%x # %s\n    CSM: %u\n    CSA: %u\n    CLD: %u\n\n",
                 u(t.TBP0), u(t.TBW), u(t.PSM), GSPsmName(u(t.PSM)), u(t.TW), u(t.TH), u(t.TCC),
                 GSTexColorComponentName(u(t.TCC)), u(t.TFX), GSTexFunctionName(u(t.TFX)), u(t.CBP), u(t.CPSM),
                 GSPsmName(u(t.CPSM)), u(t.CSM), u(t.CSA), u(t.CLD));
    const TEX1Register t1(c.TEX1);
    // MMIN has names for 0 to 5 only, so 6 or 7 leaves the text after # empty. K is taken from the
    // raw word to recover its sign: twelve bits with four of fraction, so 0xFF8 is -8 and prints
    // as -0.5000.
    std::fprintf(f,
                 "TEX1:\n    LCM: %u # %s\n    MXL: %u\n    MMAG: %u # %s\n    MMIN: %u # %s\n    MTBA: %u\n"
                 "    L: %u\n    K: %.4f\n\n",
                 u(t1.LCM), GSLodModeName(u(t1.LCM)), u(t1.MXL), u(t1.MMAG), GSMagFilterName(u(t1.MMAG)),
                 u(t1.MMIN), GSMinFilterName(u(t1.MMIN)), u(t1.MTBA), u(t1.L),
                 static_cast<double>(SignedBits(c.TEX1, 32, 12)) / 16);
    const CLAMPRegister cl(c.CLAMP);
    std::fprintf(f,
                 "CLAMP:\n    WMS: %u # %s\n    WMT: %u # %s\n    MINU: %u\n    MAXU: %u\n    MINV: %u\n    MAXV: %u\n\n",
                 u(cl.WMS), GSWrapModeName(u(cl.WMS)), u(cl.WMT), GSWrapModeName(u(cl.WMT)), u(cl.MINU),
                 u(cl.MAXU), u(cl.MINV), u(cl.MAXV));
    const SCISSORRegister sc(c.SCISSOR);
    // The GS counts both scissor ends as inside, unlike GSRect, so a 640-pixel width starting at 0
    // shows SCAX1 as 639.
    std::fprintf(f, "SCISSOR:\n    SCAX0: %u\n    SCAX1: %u\n    SCAY0: %u\n    SCAY1: %u\n\n", u(sc.SCAX0),
                 u(sc.SCAX1), u(sc.SCAY0), u(sc.SCAY1));
    const ALPHARegister a(c.ALPHA);
    std::fprintf(f, "ALPHA:\n    A: %u\n    B: %u\n    C: %u\n    D: %u\n    FIX: %u\n", u(a.A), u(a.B), u(a.C),
                 u(a.D), Bits(c.ALPHA, 32, 32));
    // Spells out the blend equation from the selectors: A 0, B 1, C 0, D 1 gives (Cs - Cd) * As +
    // Cd. The previous print ends with a single newline so that this line stays within the ALPHA
    // block.
    std::fprintf(f, "    # => (%s - %s) * %s + %s\n\n", kColourInput[a.A], kColourInput[a.B], kAlphaInput[a.C],
                 kColourInput[a.D]);
    const TESTRegister te(c.TEST);
    // The names of ATST and ZTST are printed even when ATE or ZTE is 0, so read each together with
    // its enable bit.
    std::fprintf(f,
                 "TEST:\n    ATE: %u\n    ATST: %u # %s\n    AREF: %u\n    AFAIL: %u # %s\n    DATE: %u\n"
                 "    DATM: %u # %s\n    ZTE: %u\n    ZTST: %u # %s\n\n",
                 u(te.ATE), u(te.ATST), GSAlphaTestName(u(te.ATST)), u(te.AREF), u(te.AFAIL),
                 GSAlphaFailName(u(te.AFAIL)), u(te.DATE), u(te.DATM), GSDestAlphaModeName(u(te.DATM)), u(te.ZTE),
                 u(te.ZTST), GSDepthTestName(u(te.ZTST)));
    std::fprintf(f, "FBA:\n    FBA: %u\n\n", Bits(c.FBA, 0, 1));
    const FRAMERegister fr(c.FRAME);
    // FBP counts in units 32 times larger than the texture base pointers. Scaling it makes the
    // number directly comparable with TBP0: 0x46 prints as 0x8c0. ZBP below is scaled for the same
    // reason.
    std::fprintf(f, "FRAME:\n    FBP: 0x%x # (*32)\n    FBW: %u\n    PSM: 0x%x # %s\n    FBMSK: 0x%x\n\n",
                 u(fr.FBP) * 32, u(fr.FBW), u(fr.PSM), GSPsmName(u(fr.PSM)), u(fr.FBMSK));
    const ZBUFRegister z(c.ZBUF);
    std::fprintf(f, "ZBUF:\n    ZBP: 0x%x # (*32)\n    PSM: 0x%x # %s\n    ZMSK: %u\n\n", u(z.ZBP) * 32, u(z.PSM),
                 GSPsmName(u(z.PSM)), u(z.ZMSK));
}
