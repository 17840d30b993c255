// The CLUT: CLD decisions, loads against per-pixel reads, invalidation,
// expansion, the GPU palette step with fakes, and palette textures read
// through the texture readers.
#include "GSActiveConfig.h"
#include "GSPaletteServices.h"
#include "GSTestSupport.h"
#include "RecordingDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

using namespace gstest;

namespace {

// Members that no argument names keep what TEX0Register's default constructor gives them. Tests
// that only expand the palette pass CLD 0, while tests that go through Load mostly pass 1.
TEX0Register ClutTex0(uint32_t psm, uint32_t cbp, uint32_t cpsm, uint32_t csm, uint32_t csa, uint32_t cld)
{
    TEX0Register t;
    t.PSM = psm;
    t.CBP = cbp;
    t.CPSM = cpsm;
    t.CSM = csm;
    t.CSA = csa;
    t.CLD = cld;
    return t;
}

TEXCLUTRegister Texclut(uint32_t cbw, uint32_t cou, uint32_t cov)
{
    TEXCLUTRegister t;
    t.CBW = cbw;
    t.COU = cou;
    t.COV = cov;
    return t;
}

TEXARegister Texa(uint32_t ta0, uint32_t aem, uint32_t ta1)
{
    TEXARegister t;
    t.TA0 = ta0;
    t.AEM = aem;
    t.TA1 = ta1;
    return t;
}

// Returns the one CLUT inside the shared test memory, reset. A reference taken earlier names the
// same object, so calling this again also resets what that reference sees. Tests that depend on
// buffer contents fill the buffer or load it after this call.
GSClut& FreshClut()
{
    GSClut& clut = Memory().clut;
    clut.Reset();
    return clut;
}

// ---- Reference loads: the same entries read pixel by pixel ----

// Position of entry e of a 256-entry CLUT stored as a 16 x 16 rectangle:
// entries 8-15 and 16-23 of every 32 trade places.
void CsmRectPosition(uint32_t e, int& x, int& y)
{
    // Clears bits 3 and 4 of the entry number and puts each back in the other's place. Entry 8
    // becomes 16 and sits at (0, 1), entry 16 becomes 8 and sits at (8, 0), and entry 24 has both
    // bits set, so it stays at (8, 1).
    const uint32_t j = (e & ~0x18u) | ((e & 8) << 1) | ((e & 16) >> 1);
    x = static_cast<int>(j % 16);
    y = static_cast<int>(j / 16);
}

// C_24 counts as a 32-bit CLUT here: its entries are read as whole 32-bit words and take two
// halves in the buffer, just as C_32 entries do.
bool Is32BitClut(uint32_t cpsm) { return cpsm == PSM_C_32 || cpsm == PSM_C_24; }
bool Is16BitClut(uint32_t cpsm) { return cpsm == PSM_C_16 || cpsm == PSM_C_16S; }

// Entries a routine loads for (CSM, CPSM, PSM): 256, 16 or 0 (no routine).
int LoadedEntries(uint32_t csm, uint32_t cpsm, uint32_t psm)
{
    if (csm == 0) {
        if (!Is32BitClut(cpsm) && !Is16BitClut(cpsm))
            return 0;
        // With CSM 0 just the low three bits of PSM choose the routine, so a value such as 0x0B,
        // which is none of the palette formats named below, still loads 256 entries. Of the 64 PSM
        // values, eight end in 3 and eight in 4.
        return (psm & 7) == 3 ? 256 : (psm & 7) == 4 ? 16 : 0;
    }
    if (!Is32BitClut(cpsm) && !Is16BitClut(cpsm))
        return 0;
    // CSM 1 compares the whole PSM, so only these five palette formats load anything; 0x0B,
    // accepted for CSM 0, gives 0 here.
    if (psm == PSM_P_8 || psm == PSM_P_8H)
        return 256;
    if (psm == PSM_P_4 || psm == PSM_P_4HL || psm == PSM_P_4HH)
        return 16;
    return 0;
}

// Applies to buffer what Load is expected to do, one ReadPixel at a time. Elements that no entry
// reaches are left alone, so the caller can hand in a copy of the CLUT buffer and compare all of
// it afterwards. When there is no routine, count is 0 and nothing changes.
void ReferenceLoad(const GSLocalMemory& mem, const TEX0Register& tex0, const TEXCLUTRegister& texclut,
                   uint16_t* buffer)
{
    const uint32_t csm = static_cast<uint32_t>(tex0.CSM), cpsm = static_cast<uint32_t>(tex0.CPSM);
    const int count = LoadedEntries(csm, cpsm, static_cast<uint32_t>(tex0.PSM));
    const uint32_t cbp = static_cast<uint32_t>(tex0.CBP);
    const bool wide = Is32BitClut(cpsm);
    // A 32-bit CLUT uses four bits of CSA, because each entry also needs a place 256 elements
    // further on: CSA 17 starts at 16, like CSA 1. A 16-bit CLUT uses all five bits, so CSA 31
    // starts at 496.
    const uint32_t start = wide ? static_cast<uint32_t>(tex0.CSA & 15) * 16 : static_cast<uint32_t>(tex0.CSA) * 16;
    // C_24 is read through the C_32 layout so that the top byte is loaded as well. The C_16S
    // layout is used only with CSM 1; a CSM 0 load of C_16S reads its pixels in the C_16
    // arrangement.
    const GSPixelFormatDesc& layout =
        GSLocalMemory::Format(wide ? PSM_C_32 : (csm == 1 && cpsm == PSM_C_16S) ? PSM_C_16S : PSM_C_16);
    for (int e = 0; e < count; e++) {
        int x, y;
        // A CSM 0 CLUT is at most 16 pixels wide, so a buffer width of 1 is enough. CSM 1 replaces
        // it with CBW, because its row lies anywhere in a larger buffer.
        uint32_t bw = 1;
        if (csm == 1) {
            // COU counts in steps of 16 pixels and COV in single rows: COU 2 and COV 5 put entry 0
            // at (32, 5) and entry 255 at (287, 5).
            x = static_cast<int>(texclut.COU) * 16 + e;
            y = static_cast<int>(texclut.COV);
            bw = static_cast<uint32_t>(texclut.CBW);
        } else if (count == 16) {
            x = e % 8;
            y = e / 8;
        } else {
            CsmRectPosition(static_cast<uint32_t>(e), x, y);
        }
        const uint32_t v = layout.ReadPixel(mem, x, y, cbp, bw);
        if (!wide) {
            // No wrap is needed here: the highest start is 496, so a 256-entry load ends at
            // element 751 of 1024.
            buffer[start + e] = static_cast<uint16_t>(v);
            continue;
        }
        // A CSM 0 256-entry load keeps each group at its own place and skips
        // the groups below the start.
        uint32_t at = start + static_cast<uint32_t>(e);
        // With CSA 1, start is 16: entries 0-15 are dropped and entry 16 is stored at 16, not at
        // 32. The other 32-bit loads do shift by start, so entry 0 of a CSM 1 load with CSA 1 is
        // stored at 16.
        if (csm == 0 && count == 256) {
            if (static_cast<uint32_t>(e) < start)
                continue;
            at = static_cast<uint32_t>(e);
        }
        // The low half goes to at and the high half 256 elements later. Even for a shifted
        // 256-entry load the halves do not collide: low halves fill start to start + 255 and high
        // halves start + 256 to start + 511, which is 751 at most.
        buffer[at] = static_cast<uint16_t>(v);
        buffer[256 + at] = static_cast<uint16_t>(v >> 16);
    }
}

// Writes 1024 elements, the full length the tests compare, so the pointer must have room for that
// many. The same seed gives the same contents, which keeps failures repeatable.
void FillBuffer(uint16_t* buffer, uint32_t seed)
{
    std::mt19937 rng(seed);
    for (int i = 0; i < 1024; i++)
        buffer[i] = static_cast<uint16_t>(rng());
}

// X() of a 16-bit colour.
uint32_t Expand16(uint16_t c, const TEXARegister& texa)
{
    // Each five-bit channel moves to the top of its byte and the low three bits stay zero, so full
    // intensity becomes 0xF8 and not 0xFF.
    const uint32_t rgb = ((c & 0x1Fu) << 3) | (((c >> 5) & 0x1Fu) << 11) | (((c >> 10) & 0x1Fu) << 19);
    uint32_t a = (c & 0x8000) ? static_cast<uint32_t>(texa.TA1) : static_cast<uint32_t>(texa.TA0);
    // AEM zeroes alpha only when all 16 bits are zero. Black with bit 15 set, 0x8000, keeps TA1.
    if (texa.AEM && c == 0)
        a = 0;
    return rgb | a << 24;
}

// Joins the two halves that a 32-bit load stores apart: bits 0-15 at n, bits 16-31 at 256 + n.
// Valid for n up to 255.
uint32_t Entry32(const uint16_t* buffer, uint32_t n)
{
    return buffer[n] | static_cast<uint32_t>(buffer[256 + n]) << 16;
}

}  // namespace

// ---- Decisions ----

TEST(GSClut, CldDecisions)
{
    // Each case starts with 100 and 200 as the stored pointers. kOther equals neither, so a
    // pointer that changes to 300 shows that this CLD stored CBP, and which of the two it stored.
    constexpr uint32_t kCbp0 = 100, kCbp1 = 200, kOther = 300;
    struct Case {
        uint32_t cld;
        bool equal;  // CBP equal to the stored pointer of its CLD (cbp1 for 3 and 5, else cbp0)
        bool valid;  // the buffer holds this CLUT
        bool canLoad, needsLoad;
        uint32_t cbp0After, cbp1After;
    };
    const Case cases[] = {
        {0, true, true, false, false, kCbp0, kCbp1},   {0, false, false, false, false, kCbp0, kCbp1},
        {1, true, true, true, false, kCbp0, kCbp1},    {1, true, false, true, true, kCbp0, kCbp1},
        {1, false, true, true, false, kCbp0, kCbp1},   {1, false, false, true, true, kCbp0, kCbp1},
        // CLD 2 and 3 store CBP even when no load follows.
        {2, true, true, true, false, kCbp0, kCbp1},    {2, false, true, true, false, kOther, kCbp1},
        {2, false, false, true, true, kOther, kCbp1},  {3, true, false, true, true, kCbp0, kCbp1},
        {3, false, true, true, false, kCbp0, kOther},  {3, false, false, true, true, kCbp0, kOther},
        // CLD 4 and 5 with an unchanged CBP load nothing, even when invalid.
        {4, true, true, false, false, kCbp0, kCbp1},   {4, true, false, false, false, kCbp0, kCbp1},
        {4, false, true, true, false, kOther, kCbp1},  {4, false, false, true, true, kOther, kCbp1},
        {5, true, false, false, false, kCbp0, kCbp1},  {5, false, true, true, false, kCbp0, kOther},
        {5, false, false, true, true, kCbp0, kOther},  {6, false, false, false, false, kCbp0, kCbp1},
        {7, true, false, false, false, kCbp0, kCbp1},  {7, false, true, false, false, kCbp0, kCbp1},
    };
    // The cases use CSM 0, where TEXCLUT is not compared, so these values only have to be the same
    // in Load and NeedsLoad.
    const TEXCLUTRegister texclut = Texclut(4, 1, 2);
    // 0x0B shows that the decision goes by the low bits of PSM, as the CSM 0 loads do. C_16 is no
    // palette format: for it every answer has to be false and both stored pointers have to stay as
    // they were.
    for (uint32_t psm : {0x0Bu, static_cast<uint32_t>(PSM_P_4), static_cast<uint32_t>(PSM_C_16)}) {
        const bool palette = psm != PSM_C_16;
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "psm " << psm << " cld " << c.cld << " equal " << c.equal << " valid "
                                            << c.valid);
            // An equal case must match the pointer its own CLD compares: 200 for CLD 3 and 5, 100
            // for the rest. Using 100 with CLD 3 would really be a changed CBP.
            const uint32_t cbp = !c.equal ? kOther : (c.cld == 3 || c.cld == 5) ? kCbp1 : kCbp0;
            const TEX0Register tex0 = ClutTex0(psm, cbp, PSM_C_32, 0, 1, c.cld);
            // Builds the starting state in a fixed order. CanLoad with CLD 2 and then 3 stores the
            // two pointers, and Load with CLD 1 makes the buffer hold this case's CLUT without
            // touching them. An invalid case then sets a pending TEX0 with the same CBP before
            // invalidating exactly that block, so the range is sure to hit.
            auto prepare = [&] {
                GSClut& clut = FreshClut();
                clut.CanLoad(ClutTex0(PSM_P_8, kCbp0, 0, 0, 0, 2), true);
                clut.CanLoad(ClutTex0(PSM_P_8, kCbp1, 0, 0, 0, 3), true);
                clut.Load(ClutTex0(psm, cbp, PSM_C_32, 0, 1, 1), texclut);
                if (!c.valid) {
                    clut.SetPendingTex0(tex0.u64);
                    clut.InvalidateBlockRange(cbp, cbp, false);
                }
                EXPECT_EQ(clut.GetWriteState(), c.valid ? 0 : GSClut::kInvalid);
                return &clut;
            };

            GSClut& clut = *prepare();
            // With false as the second argument CanLoad only answers; the two checks after it
            // prove that the pointers did not move. NeedsLoad, called next on the same state, does
            // store them.
            EXPECT_EQ(clut.CanLoad(tex0, false), palette && c.canLoad);
            EXPECT_EQ(clut.GetCbp0(), kCbp0);
            EXPECT_EQ(clut.GetCbp1(), kCbp1);
            EXPECT_EQ(clut.NeedsLoad(tex0, texclut), palette && c.needsLoad);
            EXPECT_EQ(clut.GetCbp0(), palette ? c.cbp0After : kCbp0);
            EXPECT_EQ(clut.GetCbp1(), palette ? c.cbp1After : kCbp1);

            // The state has to be rebuilt because NeedsLoad above may have moved a pointer. The
            // result can be dropped, since clut already refers to the same object. This time
            // CanLoad gets true and must store the pointers itself.
            prepare();
            EXPECT_EQ(clut.CanLoad(tex0, true), palette && c.canLoad);
            EXPECT_EQ(clut.GetCbp0(), palette ? c.cbp0After : kCbp0);
            EXPECT_EQ(clut.GetCbp1(), palette ? c.cbp1After : kCbp1);
        }
    }
}

TEST(GSClut, NeedsLoadComparesClutFieldsPaletteSizeAndCsm1Texclut)
{
    GSClut& clut = FreshClut();
    const TEX0Register base = ClutTex0(PSM_P_8, 500, PSM_C_16, 1, 3, 1);
    const TEXCLUTRegister texclut = Texclut(4, 2, 7);
    clut.Load(base, texclut);
    EXPECT_EQ(clut.GetLastCBP(), 500u);
    EXPECT_EQ(clut.GetLastCPSM(), static_cast<uint32_t>(PSM_C_16));

    // Each case flips bits of one field and leaves the rest equal to base. Bits 0-13 of TEX0 are
    // the texture base, 20-25 PSM, bit 37 the lowest bit of CBP and bit 60 the highest of CSA,
    // which turns CSA 3 into 19. In TEXCLUT, bit 0 turns CBW 4 into 5, while bit 40 lies above all
    // the fields.
    const struct {
        const char* what;
        uint64_t tex0, texclut;
        bool needs;
    } cases[] = {
        {"same", base.u64, texclut.u64, false},
        {"texture base only", base.u64 ^ 0x3FFF, texclut.u64, false},
        {"P_8H has the same palette size", (base.u64 & ~(uint64_t{0x3F} << 20)) | uint64_t{PSM_P_8H} << 20,
         texclut.u64, false},
        {"P_4 has another", (base.u64 & ~(uint64_t{0x3F} << 20)) | uint64_t{PSM_P_4} << 20, texclut.u64, true},
        {"CBP", base.u64 ^ (uint64_t{1} << 37), texclut.u64, true},
        {"CSA", base.u64 ^ (uint64_t{1} << 60), texclut.u64, true},
        {"TEXCLUT low half", base.u64, texclut.u64 ^ 1, true},
        {"TEXCLUT high half", base.u64, texclut.u64 ^ (uint64_t{1} << 40), false},
    };
    for (const auto& c : cases) {
        // Loaded again for each case because NeedsLoad records its arguments when it answers
        // false. Without this, a case would be compared with the one before it and not with base.
        clut.Load(base, texclut);
        EXPECT_EQ(clut.NeedsLoad(TEX0Register(c.tex0), TEXCLUTRegister(c.texclut)), c.needs) << c.what;
    }
    // With CSM 0 TEXCLUT does not count.
    const TEX0Register csm0 = ClutTex0(PSM_P_8, 500, PSM_C_16, 0, 3, 1);
    clut.Load(csm0, texclut);
    EXPECT_FALSE(clut.NeedsLoad(csm0, Texclut(9, 9, 9)));
    // A load found not needed records the TEX0 and all of TEXCLUT.
    EXPECT_FALSE(clut.NeedsLoad(TEX0Register(csm0.u64 ^ 0x3FFF), TEXCLUTRegister(texclut.u64 ^ (uint64_t{1} << 40))));
    const TEX0Register csm1 = ClutTex0(PSM_P_8, 500, PSM_C_16, 1, 3, 1);
    // What was recorded last differs from this call in the texture base, in bit 40 of TEXCLUT and
    // in CSM. The first two do not count, so the change of CSM alone must ask for a load.
    EXPECT_TRUE(clut.NeedsLoad(csm1, texclut));
}

// ---- Loads ----

TEST(GSClut, EveryRoutineMatchesPerPixelReads)
{
    GSLocalMemory& mem = Memory();
    FillRandom(mem, 2901);
    std::mt19937 rng(29);
    // Covers the whole buffer, so a load that writes outside its own entries fails the comparison
    // too. The alignment matches 32-byte vectors.
    alignas(32) uint16_t expected[1024];
    // Used for CSA 31 only, to be sure that the ends of memory are reached. From block 16383 a 16
    // x 16 CLUT of 32-bit pixels, which takes four blocks, runs past the last one.
    const uint32_t cbps[] = {0, 5, 16380, 16383};
    int routines = 0;
    for (uint32_t csm = 0; csm < 2; csm++) {
        for (uint32_t cpsm = 0; cpsm < 16; cpsm++) {
            for (uint32_t psm = 0; psm < 64; psm++) {
                // A random number is drawn only when there is no routine, because && stops early.
                // Adding or removing a draw anywhere in these loops changes all the inputs that
                // follow.
                if (LoadedEntries(csm, cpsm, psm) == 0 && rng() % 8 != 0)
                    continue;  // a sample of the combinations without a routine
                const bool loads = LoadedEntries(csm, cpsm, psm) != 0;
                routines += loads;
                // A combination with a routine visits all 32 CSA values. One without starts at 0
                // and then jumps ahead by 1 to 16 at a time.
                for (uint32_t csa = 0; csa < 32; csa += loads ? 1 : 1 + rng() % 16) {
                    const uint32_t cbp = (csa == 31) ? cbps[rng() % 4] : static_cast<uint32_t>(rng() % 16384);
                    // CLD is random because Load has to load whatever it says; acting on CLD is
                    // left to CanLoad and NeedsLoad.
                    const TEX0Register tex0 = ClutTex0(psm, cbp, cpsm, csm, csa, static_cast<uint32_t>(rng() % 8));
                    // The fields from the last to the first, as the seeds were first drawn.
                    const uint32_t cov = rng() % 1024, cou = rng() % 64, cbw = rng() % 64;
                    const TEXCLUTRegister texclut = Texclut(cbw, cou, cov);
                    GSClut& clut = Memory().clut;
                    // Both buffers start from the same noise, so an element that should have been
                    // left alone shows up as a difference if either side writes it.
                    FillBuffer(clut.ClutBuffer(), csa + 7 * psm);
                    std::memcpy(expected, clut.ClutBuffer(), sizeof(expected));
                    ReferenceLoad(mem, tex0, texclut, expected);
                    clut.Load(tex0, texclut);
                    ASSERT_EQ(std::memcmp(expected, clut.ClutBuffer(), sizeof(expected)), 0)
                        << "csm " << csm << " cpsm " << cpsm << " psm " << psm << " csa " << csa << " cbp " << cbp;
                    // Recorded even without a routine.
                    EXPECT_EQ(clut.GetWriteState(), 0);
                    EXPECT_EQ(clut.GetLastCBP(), cbp);
                    EXPECT_EQ(clut.GetLastCPSM(), cpsm);
                    // The dirty flag is what makes the next UpdatePalette expand again even when
                    // TEX0 and TEXA are the same as before.
                    EXPECT_TRUE(clut.GetReadState().dirty);
                }
            }
        }
    }
    // 4 CPSMs x 16 PSMs with low bits 3 or 4 for CSM 0, 4 x 5 for CSM 1.
    EXPECT_EQ(routines, 64 + 20);
}

TEST(GSClut, LoadEdgesOfTheBuffer)
{
    GSLocalMemory& mem = Memory();
    FillRandom(mem, 77);
    GSClut& clut = FreshClut();
    uint16_t* buffer = clut.ClutBuffer();

    // CSA 1 with a 32-bit 256-entry load keeps entries 0-15 and 256-271.
    FillBuffer(buffer, 1);
    // A copy, because buffer points into the live CLUT and changes with the load below.
    std::vector<uint16_t> before(buffer, buffer + 1024);
    clut.Load(ClutTex0(PSM_P_8, 40, PSM_C_32, 0, 1, 1), TEXCLUTRegister());
    for (int i = 0; i < 16; i++) {
        EXPECT_EQ(buffer[i], before[i]);
        EXPECT_EQ(buffer[256 + i], before[256 + i]);
    }
    // CSA 17 acts as 1.
    std::vector<uint16_t> csa1(buffer, buffer + 1024);
    // Puts the old contents back, 1024 elements of two bytes, so that both loads start alike and
    // the whole buffers can be compared, the entries that are kept included.
    std::memcpy(buffer, before.data(), 2048);
    clut.Load(ClutTex0(PSM_P_8, 40, PSM_C_32, 0, 17, 1), TEXCLUTRegister());
    EXPECT_EQ(std::vector<uint16_t>(buffer, buffer + 1024), csa1);

    // A 16-bit 256-entry load with CSA 31 fills 496-751 and nothing past it.
    FillBuffer(buffer, 2);
    before.assign(buffer, buffer + 1024);
    // All TEXCLUT fields and CBP are at their largest. CSA 31 starts at 31 * 16 = 496, and 256
    // entries end at 751, so the loops below check both sides of that range.
    clut.Load(ClutTex0(PSM_P_8H, 16383, PSM_C_16S, 1, 31, 1), Texclut(63, 63, 1023));
    for (int i = 0; i < 496; i++)
        ASSERT_EQ(buffer[i], before[i]) << i;
    for (int i = 752; i < 1024; i++)
        ASSERT_EQ(buffer[i], before[i]) << i;
}

// ---- Invalidation ----

TEST(GSClut, InvalidateBlockRange)
{
    // In these cases the CLUT covers four blocks from CBP and both ends of the range count. With
    // CBP 100, a range starting at 103 still hits and one starting at 104 misses; one ending at
    // 100 hits and one ending at 99 misses. A start above the end means a wrap: 16352 to 32 covers
    // blocks 16352-16383 and 0-32, so CBP 4 and 16380 are hit and 40 is not.
    const struct {
        uint32_t cbp, start, end;
        bool byDraw, invalid;
        uint8_t state;
    } cases[] = {
        {100, 0, 99, false, false, 0},       {100, 103, 200, false, true, GSClut::kInvalid},
        {100, 104, 200, false, false, 0},    {100, 96, 100, false, true, GSClut::kInvalid},
        {100, 101, 102, true, true, GSClut::kInvalidByDraw}, {100, 50, 60, true, false, 0},
        // Ranges wrapping past block 16,383.
        {4, 16352, 32, false, true, GSClut::kInvalid},       {16380, 16352, 32, false, true, GSClut::kInvalid},
        {40, 16352, 32, false, false, 0},    {100, 16352, 32, false, false, 0},
        {0, 16380, 10, true, true, GSClut::kInvalidByDraw},
    };
    for (const auto& c : cases) {
        GSClut& clut = FreshClut();
        clut.Load(ClutTex0(PSM_P_8, c.cbp, PSM_C_32, 0, 0, 1), TEXCLUTRegister());
        clut.SetPendingTex0(ClutTex0(PSM_P_8, c.cbp, PSM_C_32, 0, 0, 1).u64);
        // The return value says whether the buffer is invalid now, for either reason. The state
        // tells the reasons apart: a hit sets kInvalidByDraw if a draw caused it and kInvalid if
        // not.
        EXPECT_EQ(clut.InvalidateBlockRange(c.start, c.end, c.byDraw), c.invalid)
            << c.cbp << ": " << c.start << "-" << c.end;
        EXPECT_EQ(clut.GetWriteState(), c.state) << c.cbp << ": " << c.start << "-" << c.end;
    }

    // An invalid buffer stays reported invalid by a range that misses.
    GSClut& clut = FreshClut();
    // After a reset nothing has been loaded, so the state is already kInvalid before any range is
    // tested.
    clut.SetPendingTex0(ClutTex0(PSM_P_8, 100, 0, 0, 0, 1).u64);
    EXPECT_TRUE(clut.InvalidateBlockRange(0, 10, false));
    EXPECT_EQ(clut.GetWriteState(), GSClut::kInvalid);
    // A draw-caused invalidation answers at once and changes nothing.
    EXPECT_TRUE(clut.InvalidateBlockRange(90, 110, true));
    EXPECT_EQ(clut.GetWriteState(), GSClut::kInvalid | GSClut::kInvalidByDraw);
    // A miss never clears a flag: with both set, the answer stays true and both remain.
    EXPECT_TRUE(clut.InvalidateBlockRange(0, 10, false));
    EXPECT_EQ(clut.GetWriteState(), GSClut::kInvalid | GSClut::kInvalidByDraw);
    // Takes away kInvalidByDraw and leaves kInvalid. The second call finds nothing to take away
    // and must change nothing.
    clut.ClearPendingReload();
    EXPECT_EQ(clut.GetWriteState(), GSClut::kInvalid);
    clut.ClearPendingReload();
    EXPECT_EQ(clut.GetWriteState(), GSClut::kInvalid);

    // A load clears both flags. The pending TEX0 set earlier still has CBP 100, so the one-block
    // range that follows hits.
    clut.Load(ClutTex0(PSM_P_8, 100, 0, 0, 0, 1), TEXCLUTRegister());
    EXPECT_TRUE(clut.InvalidateBlockRange(100, 100, true));
    EXPECT_EQ(clut.GetWriteState(), GSClut::kInvalidByDraw);
    EXPECT_TRUE(clut.NeedsLoad(ClutTex0(PSM_P_8, 100, 0, 0, 0, 1), TEXCLUTRegister()));
    // Here kInvalidByDraw was the only flag, and it turns into kInvalid: the pending reload is
    // gone but the buffer still does not count as valid. On a valid buffer, as at the end of this
    // test, the call leaves the state at 0.
    clut.ClearPendingReload();
    EXPECT_EQ(clut.GetWriteState(), GSClut::kInvalid);
    clut.Load(ClutTex0(PSM_P_8, 100, 0, 0, 0, 1), TEXCLUTRegister());
    clut.ClearPendingReload();
    EXPECT_EQ(clut.GetWriteState(), 0);
}

// ---- Expansion ----

TEST(GSClut, Expand16BitColours)
{
    // TA0 is 0x40 and TA1 0xC0, so the top byte shows which one was used. 0x0421 has 1 in each
    // channel and gives 0x08 in each byte; 0xFC1F has bit 15, full red and blue and no green,
    // hence 0xC0F800F8. AEM changes only the all-zero colour.
    const struct {
        uint16_t c;
        uint32_t aem, expected;
    } cases[] = {
        {0x0000, 0, 0x40000000}, {0x0000, 1, 0x00000000}, {0x8000, 0, 0xC0000000}, {0x8000, 1, 0xC0000000},
        {0x7FFF, 0, 0x40F8F8F8}, {0x7FFF, 1, 0x40F8F8F8}, {0x0421, 1, 0x40080808}, {0xFC1F, 0, 0xC0F800F8},
    };
    for (const auto& c : cases) {
        GSClut& clut = FreshClut();
        // Element 32 is the first entry of CSA 2 (2 * 16), the CSA given to UpdatePalette, so the
        // colour must come out as palette entry 0.
        clut.ClutBuffer()[32] = c.c;
        clut.UpdatePalette(ClutTex0(PSM_P_4, 0, PSM_C_16, 0, 2, 0), Texa(0x40, c.aem, 0xC0));
        EXPECT_EQ(clut.Palette32()[0], c.expected) << std::hex << c.c << " aem " << c.aem;
    }
}

TEST(GSClut, ExpansionMatchesTheBufferForEveryFormat)
{
    std::mt19937 rng(5);
    for (uint32_t cpsm : {PSM_C_32, PSM_C_24, PSM_C_16, PSM_C_16S}) {
        for (uint32_t psm : {PSM_P_8, PSM_P_8H, PSM_P_4, PSM_P_4HL, PSM_P_4HH}) {
            for (uint32_t csa : {0u, 1u, 15u, 17u, 31u}) {
                GSClut& clut = FreshClut();
                FillBuffer(clut.ClutBuffer(), csa * 64 + psm);
                // The fields from the last to the first, as the seeds were first drawn.
                const uint32_t ta1 = rng() & 0xFF, aem = rng() & 1, ta0 = rng() & 0xFF;
                const TEXARegister texa = Texa(ta0, aem, ta1);
                const TEX0Register tex0 = ClutTex0(psm, 0, cpsm, 0, csa, 0);
                clut.UpdatePalette(tex0, texa);
                const int count = GSLocalMemory::Format(psm).paletteSize;
                const uint16_t* buffer = clut.ClutBuffer();
                for (int k = 0; k < count; k++) {
                    uint32_t expected;
                    if (Is16BitClut(cpsm)) {
                        // A 16-bit palette reads straight on from its start: CSA 31 with an 8-bit
                        // texture uses elements 496 to 751.
                        expected = Expand16(buffer[csa * 16 + k], texa);
                    } else {
                        // A 32-bit palette moves in groups of 16 and stops at the last one. With
                        // CSA 15, k = 5 reads entry 245, and k = 21 would be in group 256, so it
                        // is held at 240 and reads 245 again. C_24 entries keep the alpha found in
                        // the buffer; TEXA is not applied to them here.
                        const uint32_t start = (csa & 15) * 16;
                        const uint32_t group = std::min(start + (k & ~15), 240u);
                        expected = Entry32(buffer, group + (k & 15));
                    }
                    ASSERT_EQ(clut.Palette32()[k], expected) << cpsm << " " << psm << " " << csa << " " << k;
                }
                // For 4-bit textures each byte holds two indices, so there is a ready pair of
                // colours for every byte: the low four bits choose the lower 32 bits and the high
                // four bits the upper.
                if (count == 16) {
                    for (int b = 0; b < 256; b++)
                        ASSERT_EQ(clut.PalettePairs()[b],
                                  clut.Palette32()[b & 15] | static_cast<uint64_t>(clut.Palette32()[b >> 4]) << 32);
                }
            }
        }
    }
}

TEST(GSClut, ExpansionSpecialCases)
{
    GSLocalMemory& mem = Memory();
    FillRandom(mem, 31);
    GSClut& clut = FreshClut();
    // This pointer follows the live buffer, so the expectations after each Load below are taken
    // from what that load stored.
    const uint16_t* buffer = clut.ClutBuffer();

    // An 8-bit texture over a 32-bit CLUT with CSA 1: the last two groups
    // both repeat entries 240-255.
    FillBuffer(clut.ClutBuffer(), 9);
    clut.UpdatePalette(ClutTex0(PSM_P_8, 0, PSM_C_32, 0, 1, 0), TEXARegister());
    for (int k = 0; k < 16; k++) {
        EXPECT_EQ(clut.Palette32()[224 + k], Entry32(buffer, 240 + k));
        EXPECT_EQ(clut.Palette32()[240 + k], Entry32(buffer, 240 + k));
        EXPECT_EQ(clut.Palette32()[k], Entry32(buffer, 16 + k));
    }

    // A 4-bit CSM 1 read right after a CSM 0 load takes entries 0-7 and 16-23
    // of the CSA group.
    clut.Load(ClutTex0(PSM_P_4, 64, PSM_C_32, 0, 2, 1), TEXCLUTRegister());
    // The buffer layout is remembered from the last load, while CSM 1 comes from this TEX0. For
    // CSA 2 the palette takes entries 32-39 and then 48-55, so k = 8 reads entry 48.
    clut.UpdatePalette(ClutTex0(PSM_P_4, 64, PSM_C_32, 1, 2, 0), TEXARegister());
    for (int k = 0; k < 16; k++)
        EXPECT_EQ(clut.Palette32()[k], Entry32(buffer, 32 + (k < 8 ? k : k + 8))) << k;
    // The same read after a CSM 1 load takes 0-15.
    clut.Load(ClutTex0(PSM_P_4, 64, PSM_C_32, 1, 2, 1), Texclut(2, 1, 3));
    clut.UpdatePalette(ClutTex0(PSM_P_4, 64, PSM_C_32, 1, 2, 0), TEXARegister());
    for (int k = 0; k < 16; k++)
        EXPECT_EQ(clut.Palette32()[k], Entry32(buffer, 32 + k)) << k;
    // Byte 0x21 has index 1 in its low four bits and index 2 in its high ones, so colour 1 must be
    // in the lower half of the pair.
    EXPECT_EQ(clut.PalettePairs()[0x21], clut.Palette32()[1] | static_cast<uint64_t>(clut.Palette32()[2]) << 32);

    // A PSM or CPSM without an expansion writes nothing, yet is recorded.
    std::vector<uint32_t> palette(clut.Palette32(), clut.Palette32() + 256);
    // The load marks the palette dirty, so the next call cannot return early as unchanged and
    // really meets the unsupported PSM. 0x0B has a CSM 0 load routine but no expansion.
    clut.Load(ClutTex0(PSM_P_8, 64, PSM_C_32, 0, 0, 1), TEXCLUTRegister());
    clut.UpdatePalette(ClutTex0(0x0B, 64, PSM_C_32, 0, 0, 0), TEXARegister());
    clut.UpdatePalette(ClutTex0(PSM_P_8, 64, 5, 0, 0, 0), TEXARegister());
    EXPECT_EQ(std::vector<uint32_t>(clut.Palette32(), clut.Palette32() + 256), palette);
    EXPECT_EQ(clut.GetReadState().tex0.CPSM, 5u);
    EXPECT_FALSE(clut.GetReadState().dirty);
}

TEST(GSClut, ExpandsOnlyWhenSomethingThatMattersChanged)
{
    const TEXARegister base = Texa(0x10, 0, 0x20);
    // Each case flips single bits of TEX0 or TEXA after a first expansion. TA0 starts at bit 0 of
    // TEXA, AEM is bit 15 and TA1 starts at bit 32. TA0 and AEM count for C_24 although its
    // palette keeps the stored alpha, because the alpha range depends on them.
    const struct {
        const char* what;
        uint32_t cpsm;
        uint64_t tex0Xor, texaXor;
        bool expands;
    } cases[] = {
        {"nothing C_16", PSM_C_16, 0, 0, false},
        {"TA1 C_16", PSM_C_16, 0, uint64_t{1} << 32, true},
        {"TA1 C_16S", PSM_C_16S, 0, uint64_t{0x80} << 32, true},
        {"TA1 C_24", PSM_C_24, 0, uint64_t{1} << 32, false},
        {"TA1 C_32", PSM_C_32, 0, uint64_t{1} << 32, false},
        {"TA0 C_16", PSM_C_16, 0, 1, true},
        {"TA0 C_24", PSM_C_24, 0, 1, true},
        {"TA0 C_32", PSM_C_32, 0, 1, false},
        {"AEM C_24", PSM_C_24, 0, 0x8000, true},
        {"AEM C_32", PSM_C_32, 0, 0x8000, false},
        {"unused TEXA bits", PSM_C_16, 0, 0x7F00 | uint64_t{0xFF} << 40, false},
        {"CSA", PSM_C_32, uint64_t{1} << 56, 0, true},
        {"CBP", PSM_C_32, uint64_t{1} << 37, 0, true},
        {"texture base", PSM_C_32, 0x3FFF, 0, false},
        {"P_4 to P_4HH", PSM_C_32, uint64_t{PSM_P_4 ^ PSM_P_4HH} << 20, 0, false},
        {"P_4 to P_8", PSM_C_32, uint64_t{PSM_P_4 ^ PSM_P_8} << 20, 0, true},
    };
    for (const auto& c : cases) {
        GSClut& clut = FreshClut();
        const TEX0Register tex0 = ClutTex0(PSM_P_4, 10, c.cpsm, 0, 0, 0);
        clut.UpdatePalette(tex0, base);
        int32_t lo, hi;
        // There is no direct sign of an expansion, so alphaStale serves as one: GetAlphaRange
        // clears it and an expansion sets it. Without this call the flag would still be set from
        // the first expansion and prove nothing.
        clut.GetAlphaRange(lo, hi);
        EXPECT_FALSE(clut.GetReadState().alphaStale);
        clut.UpdatePalette(TEX0Register(tex0.u64 ^ c.tex0Xor), TEXARegister(base.u64 ^ c.texaXor));
        EXPECT_EQ(clut.GetReadState().alphaStale, c.expands) << c.what;
        EXPECT_EQ(clut.GetReadState().texa.u64, base.u64 ^ c.texaXor) << c.what;
    }
    // A load makes the next call expand.
    GSClut& clut = FreshClut();
    const TEX0Register tex0 = ClutTex0(PSM_P_4, 10, PSM_C_32, 0, 0, 1);
    clut.UpdatePalette(tex0, base);
    int32_t lo, hi;
    clut.GetAlphaRange(lo, hi);
    // TEX0 and TEXA are the same in both UpdatePalette calls, so only the load can be the cause of
    // the second expansion.
    clut.Load(tex0, TEXCLUTRegister());
    clut.UpdatePalette(tex0, base);
    EXPECT_TRUE(clut.GetReadState().alphaStale);
}

TEST(GSClut, AlphaRange)
{
    GSClut& clut = FreshClut();
    uint16_t* buffer = clut.ClutBuffer();
    // Bit 15 is clear everywhere except in entry 200, so one entry gets TA1 and the others TA0.
    // That makes the range 0x10 to 0x90 and puts its upper end outside the first 16 entries.
    for (int i = 0; i < 256; i++)
        buffer[i] = static_cast<uint16_t>(0x1234 | (i == 200 ? 0x8000 : 0));
    int32_t lo, hi;
    clut.UpdatePalette(ClutTex0(PSM_P_8, 0, PSM_C_16, 0, 0, 0), Texa(0x10, 0, 0x90));
    clut.GetAlphaRange(lo, hi);
    EXPECT_EQ(lo, 0x10);
    EXPECT_EQ(hi, 0x90);
    // Cached until the next expansion.
    clut.Palette32()[3] = 0xFF000000;
    clut.GetAlphaRange(lo, hi);
    EXPECT_EQ(hi, 0x90);
    // A 4-bit palette scans its 16 entries only.
    clut.UpdatePalette(ClutTex0(PSM_P_4, 0, PSM_C_16, 0, 0, 0), Texa(0x10, 0, 0x90));
    clut.GetAlphaRange(lo, hi);
    EXPECT_EQ(lo, 0x10);
    EXPECT_EQ(hi, 0x10);

    // C_24 without AEM: TA0 for both, whatever the palette holds.
    for (int i = 0; i < 256; i++) {
        buffer[i] = 0;
        // Alpha is the top byte of the high half, so entry i gets alpha i and the stored alphas
        // run from 0 to 255. A fixed 0x33 below can therefore not come from a scan. No load is
        // needed to see the new data, because the change of CPSM makes UpdatePalette expand.
        buffer[256 + i] = static_cast<uint16_t>(i << 8);
    }
    clut.UpdatePalette(ClutTex0(PSM_P_8, 0, PSM_C_24, 0, 0, 0), Texa(0x33, 0, 0x90));
    clut.GetAlphaRange(lo, hi);
    EXPECT_EQ(lo, 0x33);
    EXPECT_EQ(hi, 0x33);
    // With AEM the palette's own alpha.
    clut.UpdatePalette(ClutTex0(PSM_P_8, 0, PSM_C_24, 0, 0, 0), Texa(0x33, 1, 0x90));
    clut.GetAlphaRange(lo, hi);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 255);
}

// ---- GPU palette step ----

namespace {

// The arguments of one lookup as the CLUT passed them, with the offsets from before the renderer
// changes them.
struct FindCall {
    uint32_t cbp, cpsm, cbw;
    int32_t offsetX, offsetY, width, height;
};

// Stands in for the renderer. It records every lookup, the unsuccessful ones too, and then answers
// with whatever texture the test put in source.
struct FakeRenderer : GSPaletteSourceRenderer {
    GSTexture* FindPaletteSourceTexture(uint32_t cbp, uint32_t cpsm, uint32_t cbw, int32_t& offsetX,
                                        int32_t& offsetY, float& scale, int32_t width, int32_t height) override
    {
        calls.push_back({cbp, cpsm, cbw, offsetX, offsetY, width, height});
        if (!source)
            return nullptr;
        // The offsets are both input and output: the CLUT asks for a position and gets back where
        // that position lies in the returned texture. Adding the shift, instead of assigning it,
        // keeps the position that was asked for.
        offsetX += shift[0];
        offsetY += shift[1];
        scale = 2.0f;
        return source;
    }
    GSTexture* source = nullptr;
    int32_t shift[2] = {0, 0};
    std::vector<FindCall> calls;
};

// The CLUT keeps the palette textures it made until the memory goes at the
// end of the program, so the device that counts them is never destroyed.
RecordingDevice& PaletteDevice()
{
    static RecordingDevice* device = new RecordingDevice;
    return *device;
}

// Puts the fakes in place for one test and takes them away after it.
struct GpuPaletteFixture {
    GpuPaletteFixture()
    {
        // The setting and both pointers are globals, and the destructor sets them to 0 and null,
        // not to what they were before. Fixtures must therefore not be nested, and a test may
        // change the setting without putting it back.
        ActiveGSConfig.paletteFromTargets = 2;
        GSRendererInUse = &renderer;
        GSDeviceInUse = &device;
        // The device lives on from test to test, so conversions recorded by an earlier test have
        // to go before this one counts its own.
        device.clutWrites.clear();
    }
    ~GpuPaletteFixture()
    {
        ActiveGSConfig.paletteFromTargets = 0;
        GSRendererInUse = nullptr;
        GSDeviceInUse = nullptr;
    }
    FakeRenderer renderer;
    RecordingDevice& device = PaletteDevice();
    // Declaration order matters here: device must be bound before its count is read, and
    // sourceAlive must exist before the two textures are given its address.
    const int aliveAtStart = device.texturesAlive;
    int sourceAlive = 0;
    RecordingTexture sourceA{0, 8, 2, 1, GSTexture::PixelFormat::Color, &sourceAlive};
    RecordingTexture sourceB{0, 8, 2, 1, GSTexture::PixelFormat::Color, &sourceAlive};
};

}  // namespace

TEST(GSClut, GpuPaletteStep)
{
    GpuPaletteFixture f;
    GSClut& clut = FreshClut();
    const TEXARegister texa;
    // CSA 0x13 is not zero on purpose: if the entry offset depended on CSA, the check for 0
    // further down would fail.
    const TEX0Register p4 = ClutTex0(PSM_P_4, 300, PSM_C_32, 0, 0x13, 1);

    // Setting at 0: no lookup, no palette.
    ActiveGSConfig.paletteFromTargets = 0;
    clut.UpdatePalette(p4, texa);
    EXPECT_EQ(clut.CurrentPaletteTexture(), nullptr);
    EXPECT_TRUE(f.renderer.calls.empty());
    ActiveGSConfig.paletteFromTargets = 2;

    // No source: null. CSM 0 asks for an 8 x 2 area at (0, 0) of any width.
    clut.Load(p4, TEXCLUTRegister());
    clut.UpdatePalette(p4, texa);
    EXPECT_EQ(clut.CurrentPaletteTexture(), nullptr);
    ASSERT_EQ(f.renderer.calls.size(), 1u);
    // A reference into the vector of calls: it must not be used after another lookup, since
    // push_back may move the elements.
    const FindCall& first = f.renderer.calls[0];
    EXPECT_EQ(first.cbp, 300u);
    EXPECT_EQ(first.cpsm, static_cast<uint32_t>(PSM_C_32));
    EXPECT_EQ(first.cbw, 0u);
    EXPECT_EQ(first.offsetX, 0);
    EXPECT_EQ(first.width, 8);
    EXPECT_EQ(first.height, 2);

    // A device that gives no texture: nothing written, and the next
    // expansion tries again.
    f.renderer.source = &f.sourceA;
    f.device.failAllCreates = true;
    clut.Load(p4, TEXCLUTRegister());
    clut.UpdatePalette(p4, texa);
    EXPECT_EQ(clut.CurrentPaletteTexture(), nullptr);
    EXPECT_TRUE(f.device.clutWrites.empty());
    f.device.failAllCreates = false;
    clut.Load(p4, TEXCLUTRegister());
    clut.UpdatePalette(p4, texa);
    ASSERT_EQ(f.device.clutWrites.size(), 1u);
    // Kept for comparison: later 16-entry conversions must draw into this same texture again
    // instead of creating another.
    GSTexture* palette16 = clut.CurrentPaletteTexture();
    ASSERT_NE(palette16, nullptr);
    // An auxiliary render target from the pool, not cleared.
    EXPECT_EQ(palette16->width, 16);
    EXPECT_EQ(palette16->height, 1);
    EXPECT_EQ(palette16->usage, GSTexture::UsageRenderTarget | GSTexture::UsageFeedback);
    EXPECT_EQ(palette16->format, GSTexture::PixelFormat::Color);
    EXPECT_EQ(palette16->state, GSTexture::ContentState::Dirty);
    const RecordingDevice::ClutWrite w = f.device.clutWrites[0];
    EXPECT_EQ(w.source, &f.sourceA);
    EXPECT_EQ(w.target, palette16);
    EXPECT_EQ(w.scale, 2.0f);
    EXPECT_EQ(w.count, 16);
    // The image is the loaded CLUT from its first entry (checked by pixel in
    // the OpenGL tests).
    EXPECT_EQ(w.entryOffset, 0);
    EXPECT_EQ(clut.LastPaletteSource(), &f.sourceA);

    // The same source at the same offset is reused without a conversion.
    clut.Load(p4, TEXCLUTRegister());
    clut.UpdatePalette(p4, texa);
    EXPECT_EQ(f.device.clutWrites.size(), 1u);
    EXPECT_EQ(clut.CurrentPaletteTexture(), palette16);
    // Nothing changed: no lookup at all.
    const size_t finds = f.renderer.calls.size();
    clut.UpdatePalette(p4, texa);
    EXPECT_EQ(f.renderer.calls.size(), finds);

    // A changed offset converts again: CSM 1 asks at (COU, COV) for 16 x 1 of
    // the CBW buffer, and the renderer's offset inside its target is passed on.
    const TEX0Register p4csm1 = ClutTex0(PSM_P_4, 300, PSM_C_32, 1, 0x13, 1);
    // The fake records the position asked for and then adds the shift, so the lookup shows (2, 9)
    // and the conversion gets 2 + 3 = 5 and 9 + 5 = 14.
    f.renderer.shift[0] = 3;
    f.renderer.shift[1] = 5;
    clut.Load(p4csm1, Texclut(6, 2, 9));
    clut.UpdatePalette(p4csm1, texa);
    EXPECT_EQ(f.renderer.calls.back().cbw, 6u);
    EXPECT_EQ(f.renderer.calls.back().offsetX, 2);
    EXPECT_EQ(f.renderer.calls.back().offsetY, 9);
    EXPECT_EQ(f.renderer.calls.back().width, 16);
    EXPECT_EQ(f.renderer.calls.back().height, 1);
    ASSERT_EQ(f.device.clutWrites.size(), 2u);
    EXPECT_EQ(f.device.clutWrites[1].offsetX, 5);
    EXPECT_EQ(f.device.clutWrites[1].offsetY, 14);
    EXPECT_EQ(f.device.clutWrites[1].target, palette16);

    // Another source converts again too.
    f.renderer.source = &f.sourceB;
    clut.Load(p4csm1, Texclut(6, 2, 9));
    clut.UpdatePalette(p4csm1, texa);
    ASSERT_EQ(f.device.clutWrites.size(), 3u);
    EXPECT_EQ(f.device.clutWrites[2].source, &f.sourceB);

    // An 8-bit texture gets the 256-entry palette; a 16-bit CLUT's image
    // starts at its first entry too.
    const TEX0Register p8 = ClutTex0(PSM_P_8, 300, PSM_C_16, 0, 0x13, 1);
    clut.Load(p8, TEXCLUTRegister());
    clut.UpdatePalette(p8, texa);
    EXPECT_EQ(f.renderer.calls.back().width, 16);
    EXPECT_EQ(f.renderer.calls.back().height, 16);
    ASSERT_NE(clut.CurrentPaletteTexture(), nullptr);
    EXPECT_EQ(clut.CurrentPaletteTexture()->width, 256);
    ASSERT_EQ(f.device.clutWrites.size(), 4u);
    EXPECT_EQ(f.device.clutWrites[3].count, 256);
    EXPECT_EQ(f.device.clutWrites[3].entryOffset, 0);
    EXPECT_NE(clut.CurrentPaletteTexture(), palette16);
    // The 16-entry and the 256-entry palette each have a texture of their own, and both stay
    // alive. They are counted from the fixture's start because the device is shared.
    EXPECT_EQ(f.device.texturesAlive - f.aliveAtStart, 2);

    // No source any more: null again; setting at 0: null too.
    f.renderer.source = nullptr;
    clut.Load(p8, TEXCLUTRegister());
    clut.UpdatePalette(p8, texa);
    EXPECT_EQ(clut.CurrentPaletteTexture(), nullptr);
    f.renderer.source = &f.sourceA;
    clut.Load(p8, TEXCLUTRegister());
    clut.UpdatePalette(p8, texa);
    EXPECT_NE(clut.CurrentPaletteTexture(), nullptr);
    ActiveGSConfig.paletteFromTargets = 0;
    clut.Load(p8, TEXCLUTRegister());
    clut.UpdatePalette(p8, texa);
    EXPECT_EQ(clut.CurrentPaletteTexture(), nullptr);
}

// A draw into the target the GPU palette came from makes the next expansion
// read the palette again; an older draw number or another target does not.
TEST(GSClut, DrawIntoThePaletteSourceMakesThePaletteStale)
{
    GpuPaletteFixture f;
    GSClut& clut = FreshClut();
    const TEXARegister texa;
    const TEX0Register p4 = ClutTex0(PSM_P_4, 300, PSM_C_32, 0, 0x13, 1);
    f.renderer.source = &f.sourceA;
    // Returns the total number of conversions so far. The load forces a lookup each time; whether
    // a conversion follows then depends only on whether the remembered source is still up to date.
    const auto expand = [&] {
        clut.Load(p4, TEXCLUTRegister());
        clut.UpdatePalette(p4, texa);
        return f.device.clutWrites.size();
    };
    ASSERT_EQ(expand(), 1u);
    ASSERT_EQ(clut.LastPaletteSource(), &f.sourceA);
    // The expected totals in order: another target changes nothing, draw 5 into the source
    // converts again, and then neither a second 5 nor a 3 does, because the number must be higher
    // than the last one seen. The 9 given with sourceB or null must not be remembered for sourceA,
    // or the final draw 6 would be missed.
    const struct {
        const GSTexture* target;
        int64_t draw;
        size_t writes;
    } steps[] = {{&f.sourceB, 9, 1}, {&f.sourceA, 5, 2}, {&f.sourceA, 5, 2}, {&f.sourceA, 3, 2}, {nullptr, 9, 2},
                 {&f.sourceA, 6, 3}};
    for (const auto& s : steps) {
        clut.NoteDrawIntoPaletteSource(s.target, s.draw);
        EXPECT_EQ(expand(), s.writes) << s.draw;
    }
}

TEST(GSClut, BaseRendererFindsNoPaletteSource)
{
    // Overrides nothing, so the call reaches the base class. The odd starting values show that it
    // leaves the offsets and the scale alone as well as returning null.
    struct PlainRenderer : GSPaletteSourceRenderer {
    } renderer;
    int32_t x = 4, y = 5;
    float scale = 3.0f;
    EXPECT_EQ(renderer.FindPaletteSourceTexture(1, 0, 0, x, y, scale, 16, 1), nullptr);
    EXPECT_EQ(x, 4);
    EXPECT_EQ(y, 5);
    EXPECT_EQ(scale, 3.0f);
}

// ---- Palette textures through the texture readers ----

namespace {

// Writes a rectangle through the format's own transfer routine, so the tests do not repeat its
// pixel order. T must be as wide as one transferred pixel, except for 4-bit formats, where each
// element holds one index.
template <class T>
void WriteImage(GSLocalMemory& mem, uint32_t psm, uint32_t bp, uint32_t bw, int x, int y, int w, int h,
                const std::vector<T>& pixels)
{
    std::vector<uint8_t> bytes;
    const int bpp = GSLocalMemory::Format(psm).transferBpp;
    // Two indices share a byte, the first in the low four bits. The loop reads pixels[i + 1], so
    // the number of pixels must be even.
    if (bpp == 4) {
        for (size_t i = 0; i < pixels.size(); i += 2)
            bytes.push_back(static_cast<uint8_t>((pixels[i] & 0xF) | (pixels[i + 1] & 0xF) << 4));
    } else {
        bytes.resize(pixels.size() * sizeof(T));
        std::memcpy(bytes.data(), pixels.data(), bytes.size());
    }
    int tx = x, ty = y;
    GSLocalMemory::Format(psm).WriteImage(mem, tx, ty, bytes.data(), static_cast<int>(bytes.size()),
                                          Bitbltbuf(bp, bw, psm, 0, 0, 0), Trxpos(0, 0, static_cast<uint32_t>(x),
                                                                                   static_cast<uint32_t>(y)),
                                          Trxreg(static_cast<uint32_t>(w), static_cast<uint32_t>(h)));
}

// No palette is passed in: for palette formats the colours come from the CLUT in the same memory,
// so Load and UpdatePalette must run first. Rows are w * 4 bytes apart, with no gap between them.
std::vector<uint32_t> ReadTexels(const GSLocalMemory& mem, uint32_t tbp, uint32_t tbw, uint32_t psm, int w, int h,
                                 const TEXARegister& texa)
{
    std::vector<uint32_t> texels(static_cast<size_t>(w) * h);
    mem.ReadTexture(GSAddressHelper::Make(tbp, tbw, psm), GSRect{0, 0, w, h},
                    reinterpret_cast<uint8_t*>(texels.data()), w * 4, texa);
    return texels;
}

}  // namespace

TEST(GSClut, P8WithA16BitCsm1ClutReadsThroughTheTextureReaders)
{
    GSLocalMemory& mem = Memory();
    FillRandom(mem, 8);
    std::mt19937 rng(80);
    constexpr int kW = 64, kH = 32;
    std::vector<uint8_t> indices(kW * kH);
    for (uint8_t& i : indices)
        i = static_cast<uint8_t>(rng());
    WriteImage(mem, PSM_P_8, 0, 1, 0, 0, kW, kH, indices);

    // The CLUT: one row of 256 C_16 pixels at (32, 5) of a 1024-wide buffer.
    const uint32_t cbp = 2048, cbw = 16, cou = 2, cov = 5;
    std::vector<uint16_t> colours(256);
    for (uint16_t& c : colours)
        c = static_cast<uint16_t>(rng());
    // With AEM set below, an all-zero colour must come out with alpha 0 and not TA0, so one entry
    // is made zero for certain.
    colours[7] = 0;
    WriteImage(mem, PSM_C_16, cbp, cbw, static_cast<int>(cou * 16), static_cast<int>(cov), 256, 1, colours);

    GSClut& clut = FreshClut();
    const TEX0Register tex0 = ClutTex0(PSM_P_8, cbp, PSM_C_16, 1, 3, 1);
    const TEXCLUTRegister texclut = Texclut(cbw, cou, cov);
    const TEXARegister texa = Texa(0x22, 1, 0xEE);
    ASSERT_TRUE(clut.NeedsLoad(tex0, texclut));
    clut.Load(tex0, texclut);
    clut.UpdatePalette(tex0, texa);

    const std::vector<uint32_t> texels = ReadTexels(mem, 0, 1, PSM_P_8, kW, kH, texa);
    // CSA 3 does not appear in the expectation: Load stores the colours from that group on and
    // UpdatePalette reads them from there, so index i still means colour i.
    for (int i = 0; i < kW * kH; i++)
        ASSERT_EQ(texels[i], Expand16(colours[indices[i]], texa)) << i;
}

TEST(GSClut, P4HLWithA32BitCsm0ClutReadsThroughTheTextureReaders)
{
    GSLocalMemory& mem = Memory();
    FillRandom(mem, 4);
    std::mt19937 rng(40);
    constexpr int kW = 64, kH = 64;
    std::vector<uint8_t> indices(kW * kH);
    for (uint8_t& i : indices)
        i = static_cast<uint8_t>(rng() & 15);
    // A P_4HL texture over a C_24 image whose colour bits must not show.
    std::vector<uint32_t> under(kW * kH);
    for (uint32_t& v : under)
        v = rng();
    // This write has to come first. It sets all 32 bits of each pixel, and P_4HL keeps its indices
    // in the upper byte of the same words, so in the other order the indices would be lost.
    WriteImage(mem, PSM_C_32, 640, 1, 0, 0, kW, kH, under);
    WriteImage(mem, PSM_P_4HL, 640, 1, 0, 0, kW, kH, indices);

    // The CLUT: 8 x 2 C_32 pixels at block 9000.
    const uint32_t cbp = 9000;
    std::vector<uint32_t> colours(16);
    for (uint32_t& c : colours)
        c = rng();
    WriteImage(mem, PSM_C_32, cbp, 1, 0, 0, 8, 2, colours);

    GSClut& clut = FreshClut();
    // CSA 5 puts the 16 colours at entries 80-95 of the buffer. The CLUT is C_32, so the expected
    // texels are the stored colours with their own alpha, and a default TEXA is enough.
    const TEX0Register tex0 = ClutTex0(PSM_P_4HL, cbp, PSM_C_32, 0, 5, 1);
    ASSERT_TRUE(clut.NeedsLoad(tex0, TEXCLUTRegister()));
    clut.Load(tex0, TEXCLUTRegister());
    clut.UpdatePalette(tex0, TEXARegister());

    const std::vector<uint32_t> texels = ReadTexels(mem, 640, 1, PSM_P_4HL, kW, kH, TEXARegister());
    for (int i = 0; i < kW * kH; i++)
        ASSERT_EQ(texels[i], colours[indices[i]]) << i;
}
