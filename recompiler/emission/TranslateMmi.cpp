// MMI: lane operations on whole 128-bit general registers, as SSE vector
// code on the context's registers. Every result replaces all 128 bits of rd.
#include "Translate.h"

namespace recomp {

namespace {

using namespace text;
using O = Opcode;

// The rs and rt helpers only build source text: they return the expression for a register, and
// nothing is read until the generated code runs.
HostCode rs(Translation& out, const Instruction& in) { return out.gpr128(in.rs()); }
HostCode rt(Translation& out, const Instruction& in) { return out.gpr128(in.rt()); }

// Handles the result of every instruction in this table except pmthi and pmtlo. The caller has
// already built the value text, so any calls it made on out have happened even when nothing is
// appended here.
void write(Translation& out, const Instruction& in, const HostCode& value)
{
    // Register 0 is hardwired to zero on MIPS, so an instruction that targets it emits no
    // statement at all.
    if (in.rd() != 0)
        out += out.gpr128(in.rd()) + " = " + value + ";\n";
}

// Keeps the instruction's operand order, rs then rt. That order matters for the subtractions and
// the greater-than compares: psubw with rs lane 7 and rt lane 2 gives 5.
void binary(Translation& out, const Instruction& in, const char* intrinsic)
{
    write(out, in, HostCode(intrinsic) + "(" + rs(out, in) + ", " + rt(out, in) + ")");
}

// Interleaves and packs take rt's lanes first.
void binaryRtFirst(Translation& out, const Instruction& in, const char* intrinsic)
{
    // The SSE unpack intrinsics put the first argument in the even result lanes. For pextlw with
    // rt words 0, 1 = A, B and rs words 0, 1 = C, D, the result from lane 0 up is A, C, B, D.
    write(out, in, HostCode(intrinsic) + "(" + rt(out, in) + ", " + rs(out, in) + ")");
}

// The console takes the shift count modulo the lane width (4 bits of sa for
// halfwords); SSE would clear the lane for a count of 16 or more.
void shiftImmediate(Translation& out, const Instruction& in, const char* intrinsic, unsigned laneBits)
{
    // The mask works only because laneBits is a power of two. With 16-bit lanes an sa of 20
    // becomes 20 & 15 = 4; with 32-bit lanes the mask is 31. The count is folded into the text as
    // a literal, and the source is rt, not rs.
    write(out, in, HostCode(intrinsic) + "(" + rt(out, in) + ", " + std::to_string(in.sa() & (laneBits - 1)) + ")");
}

// These macros define one function per instruction, because the table stores plain functions with
// no room for an intrinsic name. The lowercase name must match the one used in
// registerMmiTranslators.
#define MMI_BINARY(name, intrinsic) \
    void name(Translation& out, const Instruction& in) { binary(out, in, intrinsic); }
#define MMI_RT_FIRST(name, intrinsic) \
    void name(Translation& out, const Instruction& in) { binaryRtFirst(out, in, intrinsic); }
#define MMI_SHIFT(name, intrinsic, laneBits) \
    void name(Translation& out, const Instruction& in) { shiftImmediate(out, in, intrinsic, laneBits); }

MMI_BINARY(paddw, "_mm_add_epi32")
MMI_BINARY(paddh, "_mm_add_epi16")
MMI_BINARY(paddb, "_mm_add_epi8")
MMI_BINARY(psubw, "_mm_sub_epi32")
MMI_BINARY(psubh, "_mm_sub_epi16")
MMI_BINARY(psubb, "_mm_sub_epi8")
MMI_BINARY(paddsh, "_mm_adds_epi16")
MMI_BINARY(paddsb, "_mm_adds_epi8")
MMI_BINARY(psubsh, "_mm_subs_epi16")
MMI_BINARY(psubsb, "_mm_subs_epi8")
MMI_BINARY(padduh, "_mm_adds_epu16")
MMI_BINARY(paddub, "_mm_adds_epu8")
MMI_BINARY(psubuh, "_mm_subs_epu16")
MMI_BINARY(psubub, "_mm_subs_epu8")
MMI_BINARY(pcgtw, "_mm_cmpgt_epi32")
MMI_BINARY(pcgth, "_mm_cmpgt_epi16")
MMI_BINARY(pcgtb, "_mm_cmpgt_epi8")
MMI_BINARY(pceqw, "_mm_cmpeq_epi32")
MMI_BINARY(pceqh, "_mm_cmpeq_epi16")
MMI_BINARY(pceqb, "_mm_cmpeq_epi8")
MMI_BINARY(pmaxw, "_mm_max_epi32")
MMI_BINARY(pmaxh, "_mm_max_epi16")
MMI_BINARY(pminw, "_mm_min_epi32")
MMI_BINARY(pminh, "_mm_min_epi16")
MMI_BINARY(pand, "_mm_and_si128")
MMI_BINARY(por, "_mm_or_si128")
MMI_BINARY(pxor, "_mm_xor_si128")
MMI_RT_FIRST(pextlb, "_mm_unpacklo_epi8")
MMI_RT_FIRST(pextub, "_mm_unpackhi_epi8")
MMI_RT_FIRST(pextlh, "_mm_unpacklo_epi16")
MMI_RT_FIRST(pextuh, "_mm_unpackhi_epi16")
MMI_RT_FIRST(pextlw, "_mm_unpacklo_epi32")
MMI_RT_FIRST(pextuw, "_mm_unpackhi_epi32")
MMI_RT_FIRST(pcpyld, "_mm_unpacklo_epi64")
MMI_RT_FIRST(ppacb, "gen::packEvenBytes")
MMI_RT_FIRST(ppach, "gen::packEvenHalfwords")
MMI_RT_FIRST(ppacw, "gen::packEvenWords")
MMI_SHIFT(psllh, "_mm_slli_epi16", 16)
MMI_SHIFT(psrlh, "_mm_srli_epi16", 16)
MMI_SHIFT(psrah, "_mm_srai_epi16", 16)
MMI_SHIFT(psllw, "_mm_slli_epi32", 32)
MMI_SHIFT(psrlw, "_mm_srli_epi32", 32)
MMI_SHIFT(psraw, "_mm_srai_epi32", 32)

void pnor(Translation& out, const Instruction& in)
{
    // SSE has no NOR, so the OR is inverted by an XOR with all ones.
    write(out, in, "_mm_xor_si128(_mm_or_si128(" + rs(out, in) + ", " + rt(out, in) + "), _mm_set1_epi32(-1))");
}

// Takes rs first, unlike pcpyld: the upper doubleword of rs lands in the low half of rd and the
// upper doubleword of rt in the high half.
void pcpyud(Translation& out, const Instruction& in) { binary(out, in, "_mm_unpackhi_epi64"); }

void pcpyh(Translation& out, const Instruction& in)
{
    // Selector 0 repeats the first halfword of each 64-bit half. The low shuffle fills lanes 0 to
    // 3 from halfword 0 and leaves the upper half alone; the high shuffle then fills lanes 4 to 7
    // from halfword 4.
    write(out, in, "_mm_shufflehi_epi16(_mm_shufflelo_epi16(" + rt(out, in) + ", 0), 0)");
}

void qfsrv(Translation& out, const Instruction& in)
{
    out.noteContext();
    // The shift amount is read from ctx->sa when the generated code runs, so it can't be folded
    // into a literal as the sa field is in shiftImmediate.
    write(out, in, "gen::funnelShiftRight(" + rs(out, in) + ", " + rt(out, in) + ", ctx->sa)");
}

void pmfhi(Translation& out, const Instruction& in)
{
    // Reading HI1 into a local fixes the order of the two readField calls, which the operands of +
    // would leave open. _mm_set_epi64x takes the high half first, so HI1 fills bits 64 to 127 and
    // HI bits 0 to 63.
    const HostCode hi1 = out.readField(kHi1Field);
    write(out, in, "_mm_set_epi64x(int64_t(" + hi1 + "), int64_t(" + out.readField(kHiField) + "))");
}
void pmflo(Translation& out, const Instruction& in)
{
    const HostCode lo1 = out.readField(kLo1Field);
    write(out, in, "_mm_set_epi64x(int64_t(" + lo1 + "), int64_t(" + out.readField(kLoField) + "))");
}

void pmthi(Translation& out, const Instruction& in)
{
    // The generated braces keep v local, so several of these blocks can follow one another in one
    // function. Copying rs into v gives access to its two 64-bit halves: u64[0] goes to HI and
    // u64[1] to HI1. There is no rd, so write isn't used.
    const HostCode value = "{\n    const GuestRegister128 v{" + rs(out, in) + "};\n";
    const HostCode hi = out.writeField(kHiField);
    out += value + "    " + hi + " = v.u64[0];\n    " + out.writeField(kHi1Field) + " = v.u64[1];\n}\n";
}
void pmtlo(Translation& out, const Instruction& in)
{
    const HostCode value = "{\n    const GuestRegister128 v{" + rs(out, in) + "};\n";
    // LO is requested before LO1, in a statement of its own, so the order of the writeField calls
    // is fixed.
    const HostCode lo = out.writeField(kLoField);
    out += value + "    " + lo + " = v.u64[0];\n    " + out.writeField(kLo1Field) + " = v.u64[1];\n}\n";
}

}  // namespace

void registerMmiTranslators(TranslatorTable& t)
{
    // Each slot is indexed by the opcode's numeric value. The functions have internal linkage, so
    // a new one also needs its row here to be reachable from outside.
    t[size_t(O::Paddw)] = paddw;
    t[size_t(O::Paddh)] = paddh;
    t[size_t(O::Paddb)] = paddb;
    t[size_t(O::Psubw)] = psubw;
    t[size_t(O::Psubh)] = psubh;
    t[size_t(O::Psubb)] = psubb;
    t[size_t(O::Paddsh)] = paddsh;
    t[size_t(O::Paddsb)] = paddsb;
    t[size_t(O::Psubsh)] = psubsh;
    t[size_t(O::Psubsb)] = psubsb;
    t[size_t(O::Padduh)] = padduh;
    t[size_t(O::Paddub)] = paddub;
    t[size_t(O::Psubuh)] = psubuh;
    t[size_t(O::Psubub)] = psubub;
    t[size_t(O::Pcgtw)] = pcgtw;
    t[size_t(O::Pcgth)] = pcgth;
    t[size_t(O::Pcgtb)] = pcgtb;
    t[size_t(O::Pceqw)] = pceqw;
    t[size_t(O::Pceqh)] = pceqh;
    t[size_t(O::Pceqb)] = pceqb;
    t[size_t(O::Pmaxw)] = pmaxw;
    t[size_t(O::Pmaxh)] = pmaxh;
    t[size_t(O::Pminw)] = pminw;
    t[size_t(O::Pminh)] = pminh;
    t[size_t(O::Pand)] = pand;
    t[size_t(O::Por)] = por;
    t[size_t(O::Pxor)] = pxor;
    t[size_t(O::Pnor)] = pnor;
    t[size_t(O::Pextlb)] = pextlb;
    t[size_t(O::Pextub)] = pextub;
    t[size_t(O::Pextlh)] = pextlh;
    t[size_t(O::Pextuh)] = pextuh;
    t[size_t(O::Pextlw)] = pextlw;
    t[size_t(O::Pextuw)] = pextuw;
    t[size_t(O::Pcpyld)] = pcpyld;
    t[size_t(O::Pcpyud)] = pcpyud;
    t[size_t(O::Pcpyh)] = pcpyh;
    t[size_t(O::Ppacb)] = ppacb;
    t[size_t(O::Ppach)] = ppach;
    t[size_t(O::Ppacw)] = ppacw;
    t[size_t(O::Psllh)] = psllh;
    t[size_t(O::Psrlh)] = psrlh;
    t[size_t(O::Psrah)] = psrah;
    t[size_t(O::Psllw)] = psllw;
    t[size_t(O::Psrlw)] = psrlw;
    t[size_t(O::Psraw)] = psraw;
    t[size_t(O::Qfsrv)] = qfsrv;
    t[size_t(O::Pmfhi)] = pmfhi;
    t[size_t(O::Pmflo)] = pmflo;
    t[size_t(O::Pmthi)] = pmthi;
    t[size_t(O::Pmtlo)] = pmtlo;
}

}  // namespace recomp
