// The instruction-form layer under both scanline code generators: each vector
// member picks the VEX or the legacy SSE encoding from the processor flags
// taken once per generator, and the small 16-bit lane helpers the draw stages
// share.
#pragma once

#include "GSScanlineKey.h"

#include <xbyak/xbyak.h>

#include <cstddef>
#include <cstdint>

// Two-operand forms: VEX with the destination repeated as first source.
#define GS_FORM2(name)                                                                                     \
    void name(const Xbyak::Xmm& d, const Xbyak::Operand& s)                                             \
    {                                                                                                    \
        if (hasAVX)                                                                                      \
            Xbyak::CodeGenerator::v##name(d, d, s);                                                      \
        else                                                                                             \
            Xbyak::CodeGenerator::name(d, s);                                                            \
    }
// Two-operand forms with an immediate (shifts by a count, shuffles with a source).
#define GS_FORM2I(name)                                                                                    \
    void name(const Xbyak::Xmm& d, int imm)                                                              \
    {                                                                                                    \
        if (hasAVX)                                                                                      \
            Xbyak::CodeGenerator::v##name(d, d, static_cast<uint8_t>(imm));                              \
        else                                                                                             \
            Xbyak::CodeGenerator::name(d, imm);                                                          \
    }
// Moves and conversions: the VEX move form takes the same two operands.
#define GS_MOVE(name)                                                                                      \
    void name(const Xbyak::Xmm& d, const Xbyak::Operand& s)                                             \
    {                                                                                                    \
        if (hasAVX)                                                                                      \
            Xbyak::CodeGenerator::v##name(d, s);                                                         \
        else                                                                                             \
            Xbyak::CodeGenerator::name(d, s);                                                            \
    }
// Shuffles that take all their lanes from s. Since d is not an input, the VEX form needs no
// repeated destination, unlike the arithmetic forms above.
#define GS_SHUFFLE(name)                                                                                   \
    void name(const Xbyak::Xmm& d, const Xbyak::Operand& s, uint8_t imm)                                \
    {                                                                                                    \
        if (hasAVX)                                                                                      \
            Xbyak::CodeGenerator::v##name(d, s, imm);                                                    \
        else                                                                                             \
            Xbyak::CodeGenerator::name(d, s, imm);                                                       \
    }
// Three-operand members: only on paths that chose VEX already.
#define GS_FORM3(name, flag)                                                                               \
    void name(const Xbyak::Xmm& d, const Xbyak::Xmm& a, const Xbyak::Operand& b)                        \
    {                                                                                                    \
        if (RequireFlag(flag, __func__))                                                                 \
            Xbyak::CodeGenerator::name(d, a, b);                                                         \
    }

// Generators built on this class write plain SSE names and get the encoding that suits the
// processor. The members hide the Xbyak ones of the same name, including operand forms not
// declared again here, and they are not virtual, so a call made through a reference to the Xbyak
// base bypasses the choice. A mnemonic that is not redeclared goes straight to Xbyak.
class GSNewCodeGenerator : public Xbyak::CodeGenerator {
public:
    // Over a caller's buffer: Xbyak never changes its protection.
    GSNewCodeGenerator(GSScanlineKey generatorKey, void* code, size_t maxSize);

    // This and the flags below are const, so the encoding cannot change halfway through a routine.
    const GSScanlineKey key;
    // Set when the mmin field of the key is not zero.
    const bool mipmapped;
    // Chooses between the two encodings in the SSE-named members, and must be true before the
    // three-operand members below emit anything.
    const bool hasAVX;
    // Needed by the broadcasts from a register and by the shifts with a separate count per lane,
    // which plain AVX does not have.
    const bool hasAVX2;
    // Kept apart from the level because processors report FMA as a feature of its own. It guards
    // vfmadd213ps.
    const bool hasFMA;

    // These overloads have a register as destination; stores need the separate overloads below,
    // which take the address first. With a memory operand, movaps and movdqa need 16-byte
    // alignment in both encodings.
    GS_MOVE(movaps)
    GS_MOVE(movdqa)
    GS_MOVE(movdqu)
    GS_MOVE(movddup)
    GS_MOVE(pmovzxbw)
    GS_MOVE(pmovsxwd)
    GS_MOVE(pmovzxwd)
    GS_MOVE(cvttps2dq)
    GS_MOVE(cvtdq2ps)
    GS_MOVE(cvtps2dq)
    GS_MOVE(cvtps2pd)
    GS_MOVE(cvtpd2dq)
    GS_MOVE(cvttpd2dq)
    GS_MOVE(cvtpd2ps)
    GS_SHUFFLE(pshufd)
    GS_SHUFFLE(pshuflw)
    GS_SHUFFLE(pshufhw)
    void movaps(const Xbyak::Address& m, const Xbyak::Xmm& s);
    // The address must be a multiple of 16 in either encoding; movdqu is the form for other
    // addresses.
    void movdqa(const Xbyak::Address& m, const Xbyak::Xmm& s);
    void movdqu(const Xbyak::Address& m, const Xbyak::Xmm& s);
    // Loading into a vector register fills lane 0 and clears lanes 1 to 3, so it cannot be used to
    // replace one lane of a live value.
    void movd(const Xbyak::Xmm& d, const Xbyak::Address& s);
    void movd(const Xbyak::Xmm& d, const Xbyak::Reg32& s);
    void movd(const Xbyak::Address& d, const Xbyak::Xmm& s);
    void movd(const Xbyak::Reg32& d, const Xbyak::Xmm& s);
    // Loads the low 64 bits and clears the high 64.
    void movq(const Xbyak::Xmm& d, const Xbyak::Address& s);
    void movq(const Xbyak::Address& d, const Xbyak::Xmm& s);
    // Fills the high 64 bits and keeps the low ones. To join two 64-bit halves, movq has to come
    // first, as it would clear a high half that was already loaded.
    void movhps(const Xbyak::Xmm& d, const Xbyak::Address& s);
    void movhps(const Xbyak::Address& d, const Xbyak::Xmm& s);
    // imm picks the 32-bit lane, 0 to 3; d can be a general register or memory.
    void pextrd(const Xbyak::Operand& d, const Xbyak::Xmm& s, uint8_t imm);
    // imm picks the 16-bit lane, 0 to 7, and the value is zero-extended into d, so a negative lane
    // does not arrive as a negative 32-bit number.
    void pextrw(const Xbyak::Reg32& d, const Xbyak::Xmm& s, uint8_t imm);
    // Puts the top bit of byte n into bit n of d and clears bits 16 to 31.
    void pmovmskb(const Xbyak::Reg32& d, const Xbyak::Xmm& s);
    // Replaces the one 32-bit lane that imm names and keeps the other three, which is why the VEX
    // form reads d as well.
    void pinsrd(const Xbyak::Xmm& d, const Xbyak::Operand& s, uint8_t imm);
    // Bit n of imm set takes word n from s, and clear keeps it from d: 0xF0 replaces the upper
    // four words.
    void pblendw(const Xbyak::Xmm& d, const Xbyak::Operand& s, uint8_t imm);

    GS_FORM2(pand)
    GS_FORM2(pandn)
    GS_FORM2(por)
    GS_FORM2(pxor)
    GS_FORM2(paddw)
    GS_FORM2(paddd)
    GS_FORM2(paddusb)
    GS_FORM2(psubw)
    GS_FORM2(psubd)
    GS_FORM2(pmulhw)
    GS_FORM2(pmullw)
    GS_FORM2(pmaxsw)
    GS_FORM2(pminsw)
    GS_FORM2(divps)
    GS_FORM2(pminud)
    GS_FORM2(pcmpeqw)
    GS_FORM2(pcmpeqd)
    GS_FORM2(pcmpgtd)
    GS_FORM2(packssdw)
    GS_FORM2(packuswb)
    GS_FORM2(punpcklwd)
    GS_FORM2(punpckhwd)
    GS_FORM2(punpcklqdq)
    GS_FORM2(punpckldq)
    GS_FORM2(punpckhdq)
    GS_FORM2(packusdw)
    GS_FORM2(addpd)
    GS_FORM2(addps)
    GS_FORM2(subps)
    GS_FORM2(mulps)
    GS_FORM2(mulpd)
    GS_FORM2(unpcklpd)
    GS_FORM2(minps)
    GS_FORM2(maxps)
    // Shifts by the count in the low 64 bits of a register.
    GS_FORM2(psrlw)
    GS_FORM2(psrad)
    GS_FORM2I(psllw)
    GS_FORM2I(psrlw)
    GS_FORM2I(psraw)
    GS_FORM2I(pslld)
    GS_FORM2I(psrld)
    GS_FORM2I(psrad)

    GS_FORM3(vpor, hasAVX)
    GS_FORM3(vpxor, hasAVX)
    GS_FORM3(vpcmpeqd, hasAVX)
    GS_FORM3(vpand, hasAVX)
    GS_FORM3(vpaddw, hasAVX)
    GS_FORM3(vpaddd, hasAVX)
    GS_FORM3(vpunpcklwd, hasAVX)
    GS_FORM3(vpunpckhwd, hasAVX)
    GS_FORM3(vpunpckldq, hasAVX)
    GS_FORM3(vpunpckhdq, hasAVX)
    GS_FORM3(vmulps, hasAVX)
    GS_FORM3(vdivps, hasAVX)
    GS_FORM3(vpsravd, hasAVX2)
    GS_FORM3(vpsrlvd, hasAVX2)
    GS_FORM3(vfmadd213ps, hasFMA)
    void vpsllw(const Xbyak::Xmm& d, const Xbyak::Xmm& s, uint8_t imm);
    // Source and destination can differ, which lets SplitBytes16 shift into a second register
    // without copying first.
    void vpsrlw(const Xbyak::Xmm& d, const Xbyak::Xmm& s, uint8_t imm);
    // The low two lanes of d come from a and the high two from b, with two bits of imm for each.
    // For example, 0x44 gives a0, a1, b0, b1.
    void vshufps(const Xbyak::Xmm& d, const Xbyak::Xmm& a, const Xbyak::Operand& b, uint8_t imm);
    // Takes a byte from b where the top bit of the mask byte is set and from a elsewhere. The mask
    // can be in any register, while the SSE form always reads it from xmm0.
    void vpblendvb(const Xbyak::Xmm& d, const Xbyak::Xmm& a, const Xbyak::Operand& b, const Xbyak::Xmm& mask);
    // Copies the lowest word of s into every lane of d.
    void vpbroadcastw(const Xbyak::Xmm& d, const Xbyak::Operand& s);
    void vpbroadcastd(const Xbyak::Xmm& d, const Xbyak::Operand& s);

    // The shared lane helpers (eight 16-bit lanes; the first operand is changed).
    void MulHighShift16(const Xbyak::Xmm& a, const Xbyak::Operand& f, int shift);
    // Leaves b + (a - b) * f in a, scaled as in MulHighShift16. With shift 0, a = 100, b = 20 and
    // f = 0x4000, the difference 80 becomes 40 and a ends as 60. a and b must be different
    // registers, since the first step subtracts b from a in place.
    void Interpolate16(const Xbyak::Xmm& a, const Xbyak::Xmm& b, const Xbyak::Operand& f, int shift);
    // The same blend with f in sixteenths: a = 100, b = 20 and f = 8 give 80 * 8 >> 4 = 40, so 60.
    // The product keeps only its low 16 bits, so (a - b) * f has to fit a signed 16-bit lane.
    void Interpolate16Q4(const Xbyak::Xmm& a, const Xbyak::Xmm& b, const Xbyak::Operand& f);
    // Lanes of b where mask is set, of a elsewhere; b and mask are clobbered.
    void BlendByMask(const Xbyak::Xmm& a, const Xbyak::Xmm& b, const Xbyak::Xmm& mask);
    // Jumps to `step` when every pixel of the group has failed.
    void SkipIfAllFail(const Xbyak::Xmm& test, const Xbyak::Label& step);
    // l and h: the low and high bytes of each 16-bit lane of src.
    void SplitBytes16(const Xbyak::Xmm& l, const Xbyak::Xmm& h, const Xbyak::Xmm& src);

private:
    // The result must guard the emission; calling this alone does not stop an instruction from
    // being written.
    bool RequireFlag(bool flag, const char* member);
};

#undef GS_FORM2
#undef GS_FORM2I
#undef GS_MOVE
#undef GS_SHUFFLE
#undef GS_FORM3
