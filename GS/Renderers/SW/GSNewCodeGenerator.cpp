/*
 * Emits vector instructions through Xbyak so that one call sequence can generate code for AVX and
 * for older processors: where both encodings exist the member tests hasAVX, and where only the VEX
 * form exists it asks RequireFlag first. The lane helpers at the end are built from those members,
 * so they follow the same choice without testing it themselves, except where VEX saves a copy.
 * Nothing here computes pixel values; the described effects happen when the generated code runs.
 */
#include "GSNewCodeGenerator.h"

#include "Assertions.h"
#include "VectorIsa.h"

#include <string>

using Xbyak::Address;
using Xbyak::Operand;
using Xbyak::Xmm;
using Base = Xbyak::CodeGenerator;

// The flags are copied from g_vectorIsa here, so it must be filled in before a generator is
// constructed. The comparisons are strict: the SSE4.1 level sets neither AVX flag, and the AVX
// level itself does not set hasAVX2.
GSNewCodeGenerator::GSNewCodeGenerator(GSScanlineKey generatorKey, void* code, size_t maxSize)
    : Xbyak::CodeGenerator(maxSize, code), key(generatorKey), mipmapped(generatorKey.mmin != 0),
      hasAVX(g_vectorIsa.level > VectorIsaSse41), hasAVX2(g_vectorIsa.level > VectorIsaAvx),
      hasFMA(g_vectorIsa.hasFma != 0)
{
}

// Gives the flag back so that the caller emits nothing when it is false. The class name is added
// here because __func__ holds only the bare member name.
bool GSNewCodeGenerator::RequireFlag(bool flag, const char* member)
{
    if (flag)
        return true;
    const std::string function = std::string("GSNewCodeGenerator::") + member;
    ReportAssertionFailure(__FILE__, __LINE__, function.c_str(), "used AVX instruction in SSE code");
    return false;
}

void GSNewCodeGenerator::movaps(const Address& m, const Xmm& s)
{
    hasAVX ? Base::vmovaps(m, s) : Base::movaps(m, s);
}
void GSNewCodeGenerator::movdqa(const Address& m, const Xmm& s)
{
    hasAVX ? Base::vmovdqa(m, s) : Base::movdqa(m, s);
}
void GSNewCodeGenerator::movdqu(const Address& m, const Xmm& s)
{
    hasAVX ? Base::vmovdqu(m, s) : Base::movdqu(m, s);
}
void GSNewCodeGenerator::movd(const Xmm& d, const Address& s)
{
    hasAVX ? Base::vmovd(d, s) : Base::movd(d, s);
}
void GSNewCodeGenerator::movd(const Xmm& d, const Xbyak::Reg32& s)
{
    hasAVX ? Base::vmovd(d, s) : Base::movd(d, s);
}
void GSNewCodeGenerator::movd(const Address& d, const Xmm& s)
{
    hasAVX ? Base::vmovd(d, s) : Base::movd(d, s);
}
void GSNewCodeGenerator::movd(const Xbyak::Reg32& d, const Xmm& s)
{
    hasAVX ? Base::vmovd(d, s) : Base::movd(d, s);
}
void GSNewCodeGenerator::movq(const Xmm& d, const Address& s)
{
    hasAVX ? Base::vmovq(d, s) : Base::movq(d, s);
}
void GSNewCodeGenerator::movq(const Address& d, const Xmm& s)
{
    hasAVX ? Base::vmovq(d, s) : Base::movq(d, s);
}
// The VEX load names the source of the low half separately; passing d there keeps its low 64 bits,
// as the SSE form does.
void GSNewCodeGenerator::movhps(const Xmm& d, const Address& s)
{
    hasAVX ? Base::vmovhps(d, d, s) : Base::movhps(d, s);
}
void GSNewCodeGenerator::movhps(const Address& d, const Xmm& s)
{
    hasAVX ? Base::vmovhps(d, s) : Base::movhps(d, s);
}
void GSNewCodeGenerator::pextrd(const Operand& d, const Xmm& s, uint8_t imm)
{
    hasAVX ? Base::vpextrd(d, s, imm) : Base::pextrd(d, s, imm);
}
void GSNewCodeGenerator::pextrw(const Xbyak::Reg32& d, const Xmm& s, uint8_t imm)
{
    hasAVX ? Base::vpextrw(d, s, imm) : Base::pextrw(d, s, imm);
}
void GSNewCodeGenerator::pmovmskb(const Xbyak::Reg32& d, const Xmm& s)
{
    hasAVX ? Base::vpmovmskb(d, s) : Base::pmovmskb(d, s);
}
void GSNewCodeGenerator::pinsrd(const Xmm& d, const Operand& s, uint8_t imm)
{
    hasAVX ? Base::vpinsrd(d, d, s, imm) : Base::pinsrd(d, s, imm);
}
void GSNewCodeGenerator::pblendw(const Xmm& d, const Operand& s, uint8_t imm)
{
    hasAVX ? Base::vpblendw(d, d, s, imm) : Base::pblendw(d, s, imm);
}

void GSNewCodeGenerator::vpsllw(const Xmm& d, const Xmm& s, uint8_t imm)
{
    if (RequireFlag(hasAVX, __func__))
        Base::vpsllw(d, s, imm);
}
void GSNewCodeGenerator::vpsrlw(const Xmm& d, const Xmm& s, uint8_t imm)
{
    if (RequireFlag(hasAVX, __func__))
        Base::vpsrlw(d, s, imm);
}
void GSNewCodeGenerator::vshufps(const Xmm& d, const Xmm& a, const Operand& b, uint8_t imm)
{
    if (RequireFlag(hasAVX, __func__))
        Base::vshufps(d, a, b, imm);
}
void GSNewCodeGenerator::vpblendvb(const Xmm& d, const Xmm& a, const Operand& b, const Xmm& mask)
{
    if (RequireFlag(hasAVX, __func__))
        Base::vpblendvb(d, a, b, mask);
}
void GSNewCodeGenerator::vpbroadcastw(const Xmm& d, const Operand& s)
{
    if (RequireFlag(hasAVX2, __func__))
        Base::vpbroadcastw(d, s);
}
void GSNewCodeGenerator::vpbroadcastd(const Xmm& d, const Operand& s)
{
    if (RequireFlag(hasAVX2, __func__))
        Base::vpbroadcastd(d, s);
}

// Leaves (a << (shift + 1)) * f >> 16 in each signed lane. With shift 0, a = 100 and f = 0x4000
// this is 200 * 16384 >> 16 = 50. Bits shifted out of the 16-bit lane are lost before the
// multiply.
void GSNewCodeGenerator::MulHighShift16(const Xmm& a, const Operand& f, int shift)
{
    psllw(a, shift + 1);
    pmulhw(a, f);
}

void GSNewCodeGenerator::Interpolate16(const Xmm& a, const Xmm& b, const Operand& f, int shift)
{
    psubw(a, b);
    MulHighShift16(a, f, shift);
    paddw(a, b);
}

void GSNewCodeGenerator::Interpolate16Q4(const Xmm& a, const Xmm& b, const Operand& f)
{
    psubw(a, b);
    pmullw(a, f);
    psraw(a, 4);
    paddw(a, b);
}

void GSNewCodeGenerator::BlendByMask(const Xmm& a, const Xmm& b, const Xmm& mask)
{
    // b has to be masked first, because the next instruction overwrites mask with the lanes kept
    // from a.
    pand(b, mask);
    pandn(mask, a);
    if (hasAVX) {
        vpor(a, b, mask);
    } else {
        por(b, mask);
        movdqa(a, b);
    }
}

void GSNewCodeGenerator::SkipIfAllFail(const Xmm& test, const Xbyak::Label& step)
{
    // Collects the top bit of each of the 16 bytes, so 0xFFFF means that every byte of test is
    // marked as failed. The old value of eax is lost.
    pmovmskb(eax, test);
    cmp(eax, 0xFFFF);
    // T_NEAR reserves a 32-bit displacement, since a short jump reaches only 127 bytes forward.
    je(step, T_NEAR);
}

void GSNewCodeGenerator::SplitBytes16(const Xmm& l, const Xmm& h, const Xmm& src)
{
    if (hasAVX) {
        // When src shares a register with l or h, the other output is written first, while the
        // source is still whole. A lane of 0xABCD ends as 0x00CD in l and 0x00AB in h.
        if (src.getIdx() == h.getIdx()) {
            vpsllw(l, src, 8);
            vpsrlw(h, h, 8);
        } else if (src.getIdx() == l.getIdx()) {
            vpsrlw(h, src, 8);
            vpsllw(l, l, 8);
        } else {
            vpsllw(l, src, 8);
            vpsrlw(h, src, 8);
        }
        vpsrlw(l, l, 8);
        return;
    }
    // Both copies come before the shifts, so src is still intact for the second copy whichever
    // output it shares a register with.
    if (src.getIdx() != l.getIdx())
        movdqa(l, src);
    if (src.getIdx() != h.getIdx())
        movdqa(h, src);
    psllw(l, 8);
    psrlw(l, 8);
    psrlw(h, 8);
}
