#include "GSDrawScanlineCodeGenerator.h"

#include "GSDrawScanline.h"
#include "GSDrawScanlineChoiceFile.h"
#include "GSRegisterFields.h"
#include "JitRoutineRegistry.h"

#include <cstring>

using namespace Xbyak;

namespace {

constexpr int32_t kAll = -1;
constexpr int kFifthArgument = 0x108;
constexpr int kFrameBytes = 0xB0;
constexpr int kLastGroupMasks = 0x70;  // laneMasks[7] - 7 x 16: indexed by min(steps, 0) x 16
constexpr uint32_t kPixelOffset[4] = {0, 4, 16, 20};

#define LD(field) static_cast<int>(offsetof(GSScanlineLocalData, field))
#define SK(field) static_cast<int>(offsetof(GSScanlineLocalData::Skip, field))
#define PA(field) static_cast<int>(offsetof(GSScanlineDrawParams, field))
#define VX(field) static_cast<int>(offsetof(GSVertexSW, field))

} // namespace

const ScanlineConstantTable ScanlineConstants = {
    {{0, 0, 0, 0},
     {kAll, 0, 0, 0},
     {kAll, kAll, 0, 0},
     {kAll, kAll, kAll, 0},
     {0, kAll, kAll, kAll},
     {0, 0, kAll, kAll},
     {0, 0, 0, kAll},
     {0, 0, 0, 0}},
    {{4, 4, 4, 4}, {0, 1, 2, 3}, {-1, 0, 1, 2}, {-2, -1, 0, 1}, {-3, -2, -1, 0}},
    {{0x3E515A4B, 0x3E515A4B, 0x3E515A4B, 0x3E515A4B},
     {0xBF8649E9, 0xBF8649E9, 0xBF8649E9, 0xBF8649E9},
     {0x401221A2, 0x401221A2, 0x401221A2, 0x401221A2},
     {0x3F800000, 0x3F800000, 0x3F800000, 0x3F800000}},
    {0xC1E00000000FFFFFull, 0xC1E00000000FFFFFull},
};

bool JumpWithinReach(const void* from, const void* target)
{
    const int64_t d = reinterpret_cast<intptr_t>(target) - reinterpret_cast<intptr_t>(from);
    return d >= INT32_MIN && d <= INT32_MAX;
}

bool ConstantTableWithinReach(const void* routineStart, const void* table)
{
    // The lea sits a few bytes into the routine; the margin covers it.
    const int64_t d = reinterpret_cast<intptr_t>(table) - reinterpret_cast<intptr_t>(routineStart);
    return d >= -0x7FF00000ll && d < 0x80000000ll;
}

namespace isa_native {

GSDrawScanlineCodeGenerator::GSDrawScanlineCodeGenerator(GSScanlineKey generatorKey, void* code, size_t maxSize)
    : GSNewCodeGenerator(generatorKey, code, maxSize)
{
}

// A span of whole groups keeps its test mask across groups; where depth
// holds xmm8, the late stages borrow xmm15 instead and put the mask back.
bool GSDrawScanlineCodeGenerator::SpillsTestMask() const
{
    return key.notest && key.prim != 3 && key.zb() && key.fwrite;
}

void GSDrawScanlineCodeGenerator::EmitReferenceTailJump()
{
    const void* target = reinterpret_cast<const void*>(&DrawScanlineReference);
    if (JumpWithinReach(getCurr() + 5, target)) {
        jmp(target, T_NEAR);
    } else {
        mov(rax, reinterpret_cast<uint64_t>(target));
        jmp(rax);
    }
}

void GSDrawScanlineCodeGenerator::Generate()
{
    if (UseReferenceDrawScanline(key.key)) {
        EmitReferenceTailJump();
        return;
    }
    if (key.debugBreak)
        int3();
    EmitPrologue();
    mov(r10, ptr[rsp + kFifthArgument]);
    if (ConstantTableWithinReach(getCurr(), &ScanlineConstants))
        lea(r14, ptr[rip + &ScanlineConstants]);
    else
        mov(r14, reinterpret_cast<uint64_t>(&ScanlineConstants));
    mov(r12, ptr[r10 + LD(params)]);
    if (key.fb() && key.tfx != kTfxNone && key.tlu)
        mov(r11, ptr[r12 + PA(clut)]);

    EmitSpanSetup();
    if (!key.edge)
        align(16);

    L(loop);
    if (key.tfx != kTfxNone)
        EmitDepthTest(xmm5, xmm6);
    else
        EmitDepthTest(xmm2, xmm3);
    EmitTextureSample();
    EmitAlphaFunction();
    EmitLoadWriteMasks();
    EmitAlphaTest();
    EmitColorFunction();
    EmitFog();
    EmitFrameRead();
    EmitDestAlphaTest();
    EmitPackWriteMask();
    EmitDepthWrite();
    if (SpillsTestMask())
        movdqa(ptr[r10 + LD(work.vf)], xmm15);
    EmitAlphaBlend();
    EmitFrameWrite();
    if (SpillsTestMask())
        movdqa(xmm15, ptr[r10 + LD(work.vf)]);

    L(step);
    if (!key.edge) {
        test(ecx, ecx);
        jle(exit, T_NEAR);
        EmitStep();
        jmp(loop, T_NEAR);
    }
    L(exit);
    EmitEpilogue();
}

void GSDrawScanlineCodeGenerator::EmitPrologue()
{
    push(rbx);
    push(rsi);
    push(rdi);
    push(r12);
    push(r13);
    push(r14);
    sub(rsp, kFrameBytes);
    for (int i = 0; i < 10; i++)
        movdqa(ptr[rsp + 8 + 16 * i], Xmm(6 + i));
}

void GSDrawScanlineCodeGenerator::EmitEpilogue()
{
    for (int i = 0; i < 10; i++)
        movdqa(Xmm(6 + i), ptr[rsp + 8 + 16 * i]);
    add(rsp, kFrameBytes);
    pop(r14);
    pop(r13);
    pop(r12);
    pop(rdi);
    pop(rsi);
    pop(rbx);
    ret();
}

// A register free in the blend and frame-write stages. The test mask of a
// whole-group span lives for the whole span (a failure stays failed, as in
// the C++ routine), so there the unused depth register serves, or the mask's
// own register while it waits in the local data.
const Xmm& GSDrawScanlineCodeGenerator::LateScratch() const
{
    return key.notest && !SpillsTestMask() ? xmm8 : xmm15;
}

void GSDrawScanlineCodeGenerator::EmitAllOnes(const Xmm& x)
{
    pcmpeqd(x, x);
}

// xmm15 = laneMasks[7 + min(steps, 0)] for the group about to be drawn.
void GSDrawScanlineCodeGenerator::EmitLaneMask()
{
    mov(eax, ecx);
    sar(eax, 31);
    and_(eax, ecx);
    shl(eax, 4);
    movsxd(rax, eax);
}

void GSDrawScanlineCodeGenerator::EmitSpanSetup()
{
    const bool sprite = key.prim == 3;
    const bool coloured = key.fb() && !(key.tfx == kTfxDecal && key.tcc);
    const bool fogged = key.fwrite && key.fge;

    // rdi: the group index (left >> 2); its column wraps at 512 groups, the row at 2048.
    mov(edi, edx);
    sar(edi, 2);
    if (key.notest) {
        xor_(edx, edx);
        sub(ecx, 4);
        pxor(xmm15, xmm15);
    } else {
        and_(edx, 3);
        lea(ecx, ptr[rcx + rdx - 4]);
        EmitLaneMask();
        shl(edx, 4);
        movdqa(xmm15, ptr[rdx + r14]);
        por(xmm15, ptr[rax + r14 + kLastGroupMasks]);
    }
    if (key.fwrite && key.dthe && key.fpsm == 2)
        mov(ptr[rsp], r8);
    and_(r8d, 2047);
    mov(rsi, ptr[r12 + PA(pixelOffsets[0])]);
    lea(rsi, ptr[rsi + r8 * 8]);
    // rdx: the skip record of the first group, 128 bytes each.
    lea(rdx, ptr[r10 + rdx * 8]);

    if (!sprite && fogged) {
        cvttss2si(eax, ptr[r9 + VX(t) + 12]);
        movd(xmm9, eax);
        punpcklwd(xmm9, xmm9);
        pshufd(xmm9, xmm9, 0);
        paddw(xmm9, ptr[rdx + SK(fog)]);
    } else if (sprite && fogged) {
        movdqa(xmm9, ptr[r10 + LD(flat.fog)]);
    }

    if (!sprite && key.zb()) {
        if (key.zequal) {
            cvttsd2si(rax, ptr[r9 + VX(p) + 8]);
            movd(xmm8, eax);
            if (hasAVX2)
                vpbroadcastd(xmm8, xmm8);
            else
                pshufd(xmm8, xmm8, 0);
        } else {
            movddup(xmm1, ptr[r9 + VX(p) + 8]);
            cvtps2pd(xmm7, ptr[rdx + SK(z)]);
            addpd(xmm7, xmm1);
            movaps(ptr[r10 + LD(work.z)], xmm7);
            cvtps2pd(xmm8, ptr[rdx + SK(z) + 8]);
            addpd(xmm8, xmm1);
        }
    }

    const bool textured = key.fb() && key.tfx != kTfxNone;
    const bool constantV = sprite && key.mmin == 0;
    if (textured) {
        if (key.fst) {
            cvttps2dq(xmm6, ptr[r9 + VX(t)]);
            pshufd(xmm10, xmm6, 0x00);
            paddd(xmm10, ptr[rdx + SK(s)]);
            pshufd(xmm11, xmm6, 0x55);
            if (!constantV)
                paddd(xmm11, ptr[rdx + SK(t)]);
            if (constantV && key.ltf) {
                pshuflw(xmm6, xmm11, 0xA0);
                pshufhw(xmm6, xmm6, 0xA0);
                psrlw(xmm6, 12);
                movdqa(ptr[r10 + LD(work.vf)], xmm6);
            }
            if (mipmapped && !key.lcm) {
                // The level comes from Q, which integer coordinates never step.
                pshufd(xmm12, ptr[r9 + VX(t)], 0xAA);
                addps(xmm12, ptr[rdx + SK(q)]);
            }
        } else {
            movaps(xmm6, ptr[r9 + VX(t)]);
            pshufd(xmm10, xmm6, 0x00);
            addps(xmm10, ptr[rdx + SK(s)]);
            pshufd(xmm11, xmm6, 0x55);
            addps(xmm11, ptr[rdx + SK(t)]);
            pshufd(xmm12, xmm6, 0xAA);
            addps(xmm12, ptr[rdx + SK(q)]);
        }
    }

    if (coloured) {
        if (key.iip) {
            cvttps2dq(xmm6, ptr[r9 + VX(c)]);
            pshufd(xmm5, xmm6, 0x4E);
            punpcklwd(xmm6, xmm5);
            pshufd(xmm13, xmm6, 0x00);
            paddw(xmm13, ptr[rdx + SK(rb)]);
            pshufd(xmm14, xmm6, 0xAA);
            paddw(xmm14, ptr[rdx + SK(ga)]);
        } else {
            movdqa(xmm13, ptr[r10 + LD(flat.rb)]);
            movdqa(xmm14, ptr[r10 + LD(flat.ga)]);
        }
        movdqa(xmm5, xmm13);
        movdqa(xmm6, xmm14);
    }

    if (key.fb() && key.edge) {
        if (hasAVX2) {
            vpbroadcastw(xmm3, word[r9 + VX(p)]);
        } else {
            movzx(eax, word[r9 + VX(p)]);
            movd(xmm3, eax);
            punpcklwd(xmm3, xmm3);
            pshufd(xmm3, xmm3, 0);
        }
        psrlw(xmm3, 9);
        movdqa(ptr[r10 + LD(work.cov)], xmm3);
    }

    mov(r9, ptr[r12 + PA(vm)]);
    if (textured && mipmapped)
        lea(r13, ptr[r12 + PA(tex)]);
    else if (textured)
        mov(r13, ptr[r12 + PA(tex)]);
}

void GSDrawScanlineCodeGenerator::EmitStep()
{
    const bool sprite = key.prim == 3;
    const bool coloured = key.fb() && !(key.tfx == kTfxDecal && key.tcc);
    const bool fogged = key.fwrite && key.fge;

    sub(ecx, 4);
    inc(edi);
    if (!sprite) {
        if (key.zb() && !key.zequal) {
            movddup(xmm7, ptr[r10 + LD(step4.z)]);
            addpd(xmm8, xmm7);
            addpd(xmm7, ptr[r10 + LD(work.z)]);
            movaps(ptr[r10 + LD(work.z)], xmm7);
        }
        if (fogged)
            paddw(xmm9, ptr[r10 + LD(step4.fog)]);
    }
    if (key.fb() && key.tfx != kTfxNone) {
        if (key.fst) {
            movdqa(xmm0, ptr[r10 + LD(step4.stq)]);
            pshufd(xmm1, xmm0, 0x00);
            paddd(xmm10, xmm1);
            if (!(sprite && key.mmin == 0)) {
                pshufd(xmm1, xmm0, 0x55);
                paddd(xmm11, xmm1);
            }
        } else {
            movaps(xmm0, ptr[r10 + LD(step4.stq)]);
            pshufd(xmm1, xmm0, 0x00);
            addps(xmm10, xmm1);
            pshufd(xmm1, xmm0, 0x55);
            addps(xmm11, xmm1);
            pshufd(xmm1, xmm0, 0xAA);
            addps(xmm12, xmm1);
        }
    }
    if (coloured) {
        if (key.iip) {
            movdqa(xmm0, ptr[r10 + LD(step4.color)]);
            pshufd(xmm1, xmm0, 0x00);
            paddw(xmm13, xmm1);
            pshufd(xmm1, xmm0, 0x55);
            paddw(xmm14, xmm1);
            pxor(xmm0, xmm0);
            pmaxsw(xmm13, xmm0);
            pmaxsw(xmm14, xmm0);
        }
        movdqa(xmm5, xmm13);
        movdqa(xmm6, xmm14);
    }
    if (!key.notest) {
        EmitLaneMask();
        movdqa(xmm15, ptr[rax + r14 + kLastGroupMasks]);
    }
}

// rax = the group's pair of column offsets {frame, depth}.
void GSDrawScanlineCodeGenerator::EmitColumnPointer()
{
    mov(eax, edi);
    and_(eax, 511);
    shl(eax, 3);
    add(rax, ptr[r12 + PA(pixelOffsets[1])]);
}

void GSDrawScanlineCodeGenerator::EmitDepthTest(const Xmm& s1, const Xmm& s2)
{
    if (!key.zb())
        return;
    const bool sprite = key.prim == 3;
    EmitColumnPointer();
    mov(r8d, ptr[rsi + 4]);
    add(r8d, ptr[rax + 4]);
    and_(r8d, kGSHalfwordMask);

    if (sprite) {
        movdqa(xmm0, ptr[r10 + LD(flat.z)]);
    } else if (key.zequal) {
        movdqa(xmm0, xmm8);
    } else if (key.zoverflow) {
        movddup(s1, ptr[r14 + static_cast<int>(offsetof(ScanlineConstantTable, overflowBias))]);
        addpd(xmm7, s1);
        addpd(s1, xmm8);
        cvtpd2dq(xmm0, xmm7);
        cvtpd2dq(s1, s1);
        punpcklqdq(xmm0, s1);
        EmitAllOnes(s1);
        pslld(s1, 31);
        paddd(xmm0, s1);
    } else {
        cvttpd2dq(xmm0, xmm7);
        cvttpd2dq(s1, xmm8);
        punpcklqdq(xmm0, s1);
    }
    if (key.zclamp && !sprite) {
        EmitAllOnes(s1);
        if (key.zpsm)
            psrld(s1, 8 * key.zpsm);
        pminud(xmm0, s1);
    }
    if (key.zwrite && !sprite)
        movdqa(ptr[r10 + LD(work.zs)], xmm0);
    if (!key.ztest)
        return;

    EmitReadPixels(s2, r8);
    if (key.zwrite && key.zpsm < 2)
        movdqa(ptr[r10 + LD(work.zd)], s2);
    if (key.zpsm == 0) {
        EmitAllOnes(s1);
        pslld(s1, 31);
        psubd(xmm0, s1);
        psubd(s2, s1);
    } else if (key.zpsm != 3) {
        // Class 3 compares the stored words whole, signed.
        const int bits = key.zpsm == 1 ? 8 : 16;
        pslld(s2, bits);
        psrld(s2, bits);
    }
    if (key.ztst == kZtstGequal) {
        pcmpgtd(s2, xmm0);
        por(xmm15, s2);
    } else if (key.ztst == kZtstGreater) {
        pcmpgtd(xmm0, s2);
        EmitAllOnes(s1);
        pxor(xmm0, s1);
        por(xmm15, xmm0);
    }
    SkipIfAllFail(xmm15, step);
}

void GSDrawScanlineCodeGenerator::EmitAlphaFunction()
{
    if (!key.fb())
        return;
    if (key.tfx == kTfxNone) {
        if (key.iip)
            psrlw(xmm6, 7);
    } else if (key.tfx == kTfxModulate) {
        MulHighShift16(xmm6, xmm14, 1);
        EmitClamp8(xmm6);
        if (!key.tcc)
            EmitReplaceAlphaByVertexAlpha();
    } else if (!key.tcc) {
        EmitReplaceAlphaByVertexAlpha();
    } else if (key.tfx == kTfxHighlight) {
        // min(255, vertex alpha + texel alpha) in words: a stepped vertex
        // alpha can pass 255, which a byte-saturating add would wrap.
        movdqa(xmm0, xmm14);
        psrlw(xmm0, 7);
        paddw(xmm0, xmm6);
        EmitAllOnes(xmm1);
        psrlw(xmm1, 8);
        pminsw(xmm0, xmm1);
        pblendw(xmm6, xmm0, 0xAA);
    }
    if (!key.aa1)
        return;
    // The coverage: the edge's, or 0x0080 inside the primitive.
    if (key.edge) {
        movdqa(xmm1, ptr[r10 + LD(work.cov)]);
    } else {
        EmitAllOnes(xmm1);
        psllw(xmm1, 15);
        psrlw(xmm1, 8);
    }
    if (!key.abe) {
        pblendw(xmm6, xmm1, 0xAA);
        return;
    }
    EmitAllOnes(xmm0);
    psllw(xmm0, 15);
    psrlw(xmm0, 8);
    pcmpeqw(xmm0, xmm6);
    psrld(xmm0, 16);
    pslld(xmm0, 16);
    if (hasAVX)
        vpblendvb(xmm6, xmm6, xmm1, xmm0);
    else
        Xbyak::CodeGenerator::pblendvb(xmm6, xmm1);
}

void GSDrawScanlineCodeGenerator::EmitLoadWriteMasks()
{
    if (key.fwrite)
        movdqa(xmm3, ptr[r12 + PA(fm)]);
    if (key.zwrite)
        movdqa(xmm4, ptr[r12 + PA(zm)]);
}

void GSDrawScanlineCodeGenerator::EmitAlphaTest()
{
    // Only where a failure changes something, as the C++ routine decides.
    const bool matters = key.afail == kAfailKeep || (key.afail == kAfailFbOnly && key.zwrite) ||
                         (key.afail == kAfailZbOnly && key.fwrite) ||
                         (key.afail == kAfailRgbOnly && (key.zwrite || key.fpsm != 1));
    if (!key.fb() || key.atst == kAtstAlways || !matters)
        return;
    const Address aref = ptr[r12 + PA(aref)];
    movdqa(xmm1, xmm6);
    psrld(xmm1, 16);
    switch (key.atst) {
    case kAtstNever: EmitAllOnes(xmm1); break;
    case kAtstLess:
    case kAtstLequal: pcmpgtd(xmm1, aref); break;
    case kAtstEqual:
        pcmpeqd(xmm1, aref);
        EmitAllOnes(xmm0);
        pxor(xmm1, xmm0);
        break;
    case kAtstGequal:
    case kAtstGreater:
        movdqa(xmm0, aref);
        pcmpgtd(xmm0, xmm1);
        movdqa(xmm1, xmm0);
        break;
    default: pcmpeqd(xmm1, aref); break;
    }
    switch (key.afail) {
    case kAfailKeep:
        por(xmm15, xmm1);
        SkipIfAllFail(xmm15, step);
        break;
    case kAfailFbOnly: por(xmm4, xmm1); break;
    case kAfailZbOnly: por(xmm3, xmm1); break;
    default:
        por(xmm4, xmm1);
        psrld(xmm1, 24);
        pslld(xmm1, 24);
        por(xmm3, xmm1);
        break;
    }
}

// Each signed lane saturated to 0..255.
void GSDrawScanlineCodeGenerator::EmitClamp8(const Xmm& x)
{
    packuswb(x, x);
    pmovzxbw(x, x);
}

void GSDrawScanlineCodeGenerator::EmitReplaceAlphaByVertexAlpha()
{
    movdqa(xmm0, xmm14);
    psrlw(xmm0, 7);
    pblendw(xmm6, xmm0, 0xAA);
}

void GSDrawScanlineCodeGenerator::EmitColorFunction()
{
    if (!key.fwrite)
        return;
    switch (key.tfx) {
    case kTfxModulate:
        MulHighShift16(xmm5, xmm13, 1);
        EmitClamp8(xmm5);
        break;
    case kTfxHighlight:
    case kTfxHighlight2:
        // The vertex alpha of each pixel in both words of its pair.
        pshuflw(xmm2, xmm14, 0xF5);
        pshufhw(xmm2, xmm2, 0xF5);
        psrlw(xmm2, 7);
        movdqa(xmm1, xmm6);
        MulHighShift16(xmm6, xmm14, 1);
        paddw(xmm6, xmm2);
        EmitClamp8(xmm6);
        pblendw(xmm6, xmm1, 0xAA);
        MulHighShift16(xmm5, xmm13, 1);
        paddw(xmm5, xmm2);
        EmitClamp8(xmm5);
        break;
    case kTfxNone:
        if (key.iip)
            psrlw(xmm5, 7);
        break;
    default: break;
    }
}

void GSDrawScanlineCodeGenerator::EmitTextureSample()
{
    if (!key.fb() || key.tfx == kTfxNone)
        return;
    if (mipmapped) {
        EmitMipTextureSample();
        return;
    }
    EmitCoordinates();
    movdqa(xmm5, ptr[r12 + PA(texMin)]);
    movdqa(xmm6, ptr[r12 + PA(texMax)]);
    // The draw set-up moved integer coordinates half a texel already.
    EmitSampleLevel(!key.fst, key.prim == 3 && key.fst, 0);
}

// U and V, 16.16, in xmm2 and xmm3: the stepped integers, or S / Q and T / Q truncated.
void GSDrawScanlineCodeGenerator::EmitCoordinates()
{
    if (key.fst) {
        movdqa(xmm2, xmm10);
        movdqa(xmm3, xmm11);
    } else {
        movaps(xmm2, xmm10);
        divps(xmm2, xmm12);
        movaps(xmm3, xmm11);
        divps(xmm3, xmm12);
        cvttps2dq(xmm2, xmm2);
        cvttps2dq(xmm3, xmm3);
    }
}

void GSDrawScanlineCodeGenerator::EmitBroadcast(const Xmm& x, uint32_t value)
{
    mov(eax, value);
    movd(x, eax);
    pshufd(x, x, 0);
}

// One level: U, V (16.16) in xmm2, xmm3 and the bounds in xmm5, xmm6 to rb
// in xmm5 and ga in xmm6.
void GSDrawScanlineCodeGenerator::EmitSampleLevel(bool halfTexel, bool spriteWeight, int levelOffset)
{
    if (key.ltf) {
        if (halfTexel) {
            EmitBroadcast(xmm0, 0x8000);
            psubd(xmm2, xmm0);
            psubd(xmm3, xmm0);
        }
        pshuflw(xmm4, xmm2, 0xA0);
        pshufhw(xmm4, xmm4, 0xA0);
        psrlw(xmm4, 12);
        if (spriteWeight) {
            movdqa(xmm7, ptr[r10 + LD(work.vf)]);
        } else {
            pshuflw(xmm7, xmm3, 0xA0);
            pshufhw(xmm7, xmm7, 0xA0);
            psrlw(xmm7, 12);
        }
    }
    psrad(xmm2, 16);
    psrad(xmm3, 16);
    packssdw(xmm2, xmm3);
    if (key.ltf) {
        EmitAllOnes(xmm3);
        psrlw(xmm3, 15);
        paddw(xmm3, xmm2);
    }
    EmitUvWrap(xmm2, key.ltf ? &xmm3 : nullptr);
    EmitTexelFetch(levelOffset);
}

// Per lane of texMask: repeat ((uv & min) | max) or clamp into [min, max],
// the bounds in xmm5 and xmm6, whatever the parameters hold.
void GSDrawScanlineCodeGenerator::EmitUvWrap(const Xmm& uv0, const Xmm* uv1)
{
    movdqa(xmm0, ptr[r12 + PA(texMask)]);
    for (const Xmm* uv : {&uv0, uv1}) {
        if (!uv)
            continue;
        movdqa(xmm1, *uv);
        pand(xmm1, xmm5);
        por(xmm1, xmm6);
        pmaxsw(*uv, xmm5);
        pminsw(*uv, xmm6);
        if (hasAVX)
            vpblendvb(*uv, *uv, xmm1, xmm0);
        else
            Xbyak::CodeGenerator::pblendvb(*uv, xmm1);
    }
}

// One index vector u + (v << pitch) from a uv vector (both sign-extended).
void GSDrawScanlineCodeGenerator::EmitTexelIndex(const Xmm& dst, const Xmm& uSource, const Xmm& vSource)
{
    pmovsxwd(xmm1, uSource);
    pshufd(dst, vSource, 0xEE);
    pmovsxwd(dst, dst);
    pslld(dst, key.tw + 3);
    paddd(dst, xmm1);
}

// rbx = the level base of pixel `lane` (lane < 0: the draw's fixed level),
// one level further with offset 1.
void GSDrawScanlineCodeGenerator::EmitMipBase(int lane, int levelOffset)
{
    if (lane < 0)
        mov(ebx, ptr[r12 + PA(lod)]);
    else
        mov(ebx, ptr[r10 + LD(work.lodLevel) + 4 * lane]);
    mov(rbx, ptr[r13 + rbx * 8 + 8 * levelOffset]);
}

void GSDrawScanlineCodeGenerator::EmitReadTexel(const Xmm& dst, const Xmm& index, int lane, int levelOffset)
{
    if (lane == 0)
        movd(eax, index);
    else
        pextrd(eax, index, static_cast<uint8_t>(lane));
    movsxd(rax, eax);
    // Mipmapped reads take the base of their level; a level per pixel with lcm 0.
    if (mipmapped && !key.lcm)
        EmitMipBase(lane, levelOffset);
    const Reg64& base = mipmapped ? rbx : r13;
    if (key.tlu) {
        movzx(eax, byte[base + rax]);
        if (lane == 0)
            movd(dst, ptr[r11 + rax * 4]);
        else
            pinsrd(dst, ptr[r11 + rax * 4], static_cast<uint8_t>(lane));
    } else {
        if (lane == 0)
            movd(dst, ptr[base + rax * 4]);
        else
            pinsrd(dst, ptr[base + rax * 4], static_cast<uint8_t>(lane));
    }
}

void GSDrawScanlineCodeGenerator::EmitTexelFetch(int levelOffset)
{
    if (mipmapped && key.lcm)
        EmitMipBase(-1, levelOffset);
    if (!key.ltf) {
        EmitTexelIndex(xmm2, xmm2, xmm2);
        for (int lane = 0; lane < 4; lane++)
            EmitReadTexel(xmm5, xmm2, lane, levelOffset);
        SplitBytes16(xmm5, xmm6, xmm5);
        return;
    }
    // uv0 = xmm2 (u0, v0), uv1 = xmm3 (u1, v1); the weights stay in xmm4 and xmm7.
    // Indices: xmm0 (u1, v1), xmm1 is scratch, xmm5 (u1, v0), xmm6 (u0, v1), xmm2 (u0, v0).
    EmitTexelIndex(xmm0, xmm3, xmm3);
    EmitTexelIndex(xmm5, xmm3, xmm2);
    EmitTexelIndex(xmm6, xmm2, xmm3);
    EmitTexelIndex(xmm2, xmm2, xmm2);
    // Texels: T11 -> xmm3, T10 -> xmm5, T01 -> xmm6, T00 -> xmm2 (in place).
    for (int lane = 0; lane < 4; lane++)
        EmitReadTexel(xmm3, xmm0, lane, levelOffset);
    // A texel vector may replace its own index vector only after its last lane.
    for (const Xmm* v : {&xmm5, &xmm6, &xmm2}) {
        for (int lane = 0; lane < 4; lane++)
            EmitReadTexel(xmm0, *v, lane, levelOffset);
        movdqa(*v, xmm0);
    }
    // top = T00 toward T10 by uf; bottom = T01 toward T11 by uf; then by vf.
    SplitBytes16(xmm0, xmm1, xmm2);   // T00
    SplitBytes16(xmm2, xmm5, xmm5);   // T10: rb xmm2, ga xmm5
    Interpolate16Q4(xmm2, xmm0, xmm4);
    Interpolate16Q4(xmm5, xmm1, xmm4);
    SplitBytes16(xmm0, xmm1, xmm6);   // T01
    SplitBytes16(xmm6, xmm3, xmm3);   // T11: rb xmm6, ga xmm3
    Interpolate16Q4(xmm6, xmm0, xmm4);
    Interpolate16Q4(xmm3, xmm1, xmm4);
    // rb: top xmm2 toward bottom xmm6; ga: top xmm5 toward bottom xmm3.
    Interpolate16Q4(xmm6, xmm2, xmm7);
    Interpolate16Q4(xmm3, xmm5, xmm7);
    movdqa(xmm5, xmm6);
    movdqa(xmm6, xmm3);
}

// Mipmapped sampling: a level per pixel from Q (lcm 0) or the draw's level
// (lcm 1), coordinates and bounds shifted to it; with mmin 2 the next level
// too, the two blended by the level's fraction.
void GSDrawScanlineCodeGenerator::EmitMipTextureSample()
{
    EmitCoordinates();
    if (!key.lcm) {
        EmitLevelOfDetail();
        EmitPerPixelShift();
    } else {
        movd(xmm0, ptr[r12 + PA(lod)]);
        psrad(xmm2, xmm0);
        psrad(xmm3, xmm0);
        movdqa(ptr[r10 + LD(work.lodU)], xmm2);
        movdqa(ptr[r10 + LD(work.lodV)], xmm3);
        // BeginDraw shifted the bounds to the draw's level.
        movdqa(xmm5, ptr[r10 + LD(work.uvMin)]);
        movdqa(xmm6, ptr[r10 + LD(work.uvMax)]);
    }
    EmitSampleLevel(true, false, 0);
    if (key.mmin != 2)
        return;

    movdqa(ptr[r10 + LD(work.mipRb)], xmm5);
    movdqa(ptr[r10 + LD(work.mipGa)], xmm6);
    movdqa(xmm2, ptr[r10 + LD(work.lodU)]);
    psrad(xmm2, 1);
    movdqa(xmm3, ptr[r10 + LD(work.lodV)]);
    psrad(xmm3, 1);
    movdqa(xmm5, ptr[r10 + LD(work.uvMin)]);
    psrlw(xmm5, 1);
    movdqa(xmm6, ptr[r10 + LD(work.uvMax)]);
    psrlw(xmm6, 1);
    EmitSampleLevel(true, false, 1);

    // first + ((second - first) << 1) x (fraction >> 1), high halves.
    movdqa(xmm0, key.lcm ? ptr[r12 + PA(lodFrac)] : ptr[r10 + LD(work.lodFrac)]);
    psrlw(xmm0, 1);
    movdqa(xmm2, ptr[r10 + LD(work.mipRb)]);
    movdqa(xmm3, ptr[r10 + LD(work.mipGa)]);
    Interpolate16(xmm5, xmm2, xmm0, 0);
    Interpolate16(xmm6, xmm3, xmm0, 0);
}

// From Q in xmm12: xmm0 = the level of each pixel, also in lodLevel, and
// with mmin 2 the level's fraction in lodFrac. log2 is a polynomial on the
// float's bits, in the C++ routine's order of operations.
void GSDrawScanlineCodeGenerator::EmitLevelOfDetail()
{
    const int coefficients = static_cast<int>(offsetof(ScanlineConstantTable, log2Coefficients));
    const Address c0 = ptr[r14 + coefficients];
    const Address c1 = ptr[r14 + coefficients + 16];
    const Address c2 = ptr[r14 + coefficients + 32];
    const Address one = ptr[r14 + coefficients + 48];
    // The exponent, sign dropped, unbiased.
    movdqa(xmm0, xmm12);
    pslld(xmm0, 1);
    psrld(xmm0, 24);
    EmitAllOnes(xmm1);
    psrld(xmm1, 25);
    psubd(xmm0, xmm1);
    cvtdq2ps(xmm0, xmm0);
    // The mantissa as m in [1, 2).
    movdqa(xmm4, xmm12);
    pslld(xmm4, 9);
    psrld(xmm4, 9);
    por(xmm4, one);
    movaps(xmm5, c0);
    if (hasFMA) {
        // Each multiply-add rounds once: the lowest bits may differ from the C++ routine's.
        vfmadd213ps(xmm5, xmm4, c1);
        vfmadd213ps(xmm5, xmm4, c2);
        subps(xmm4, one);
        vfmadd213ps(xmm4, xmm5, xmm0);
        movaps(xmm1, ptr[r12 + PA(l)]);
        vfmadd213ps(xmm4, xmm1, ptr[r12 + PA(k)]);
    } else {
        mulps(xmm5, xmm4);
        addps(xmm5, c1);
        mulps(xmm5, xmm4);
        addps(xmm5, c2);
        subps(xmm4, one);
        mulps(xmm4, xmm5);
        addps(xmm4, xmm0);
        mulps(xmm4, ptr[r12 + PA(l)]);
        addps(xmm4, ptr[r12 + PA(k)]);
    }
    // Clamped as the C++ routine does: a NaN becomes 0.
    pxor(xmm1, xmm1);
    maxps(xmm4, xmm1);
    minps(xmm4, ptr[r12 + PA(mxl)]);
    cvtps2dq(xmm4, xmm4);
    if (key.mmin == 1) {
        // The nearest level.
        EmitBroadcast(xmm1, 0x8000);
        paddd(xmm4, xmm1);
    }
    movdqa(xmm0, xmm4);
    psrad(xmm0, 16);
    movdqa(ptr[r10 + LD(work.lodLevel)], xmm0);
    if (key.mmin == 2) {
        pshuflw(xmm1, xmm4, 0xA0);
        pshufhw(xmm1, xmm1, 0xA0);
        movdqa(ptr[r10 + LD(work.lodFrac)], xmm1);
    }
}

// U, V (xmm2, xmm3) and the wrap bounds shifted right by each pixel's level
// (xmm0): coordinates to lodU, lodV, bounds to uvMin, uvMax and xmm5, xmm6.
void GSDrawScanlineCodeGenerator::EmitPerPixelShift()
{
    const Address lodU = ptr[r10 + LD(work.lodU)];
    const Address lodV = ptr[r10 + LD(work.lodV)];
    const Address uvMin = ptr[r10 + LD(work.uvMin)];
    const Address uvMax = ptr[r10 + LD(work.uvMax)];
    if (hasAVX2) {
        vpsravd(xmm2, xmm2, xmm0);
        vpsravd(xmm3, xmm3, xmm0);
        movdqa(lodU, xmm2);
        movdqa(lodV, xmm3);
        const int bounds[2] = {PA(texMin), PA(texMax)};
        for (int b = 0; b < 2; b++) {
            const Xmm& x = b ? xmm6 : xmm5;
            pmovzxwd(x, ptr[r12 + bounds[b]]);
            vpsrlvd(x, x, xmm0);
            pmovzxwd(xmm1, ptr[r12 + bounds[b] + 8]);
            vpsrlvd(xmm1, xmm1, xmm0);
            packusdw(x, xmm1);
        }
        movdqa(uvMin, xmm5);
        movdqa(uvMax, xmm6);
        return;
    }
    // One pixel at a time by the scalar-count shifts: pairs (U0, V0, U1, V1)
    // in xmm2 and xmm5, (U2, V2, U3, V3) in xmm3 and xmm6; each pixel's
    // shifted bound quadruple is passed through the local data.
    movq(xmm4, ptr[r12 + PA(texMinMax)]);
    movdqa(xmm1, xmm2);
    punpckldq(xmm2, xmm3);
    punpckhdq(xmm1, xmm3);
    movdqa(xmm3, xmm1);
    movdqa(xmm5, xmm2);
    movdqa(xmm6, xmm3);
    const Xmm* pairs[4] = {&xmm2, &xmm5, &xmm3, &xmm6};
    const int boundPlace[4] = {LD(work.uvMin), LD(work.uvMax), LD(work.uvMin) + 8, LD(work.uvMax) + 8};
    for (int i = 0; i < 4; i++) {
        movd(xmm0, ptr[r10 + LD(work.lodLevel) + 4 * i]);
        psrad(*pairs[i], xmm0);
        movdqa(xmm1, xmm4);
        psrlw(xmm1, xmm0);
        movq(ptr[r10 + boundPlace[i]], xmm1);
    }
    pblendw(xmm2, xmm5, 0xF0);
    pblendw(xmm3, xmm6, 0xF0);
    // (U0, V0, U1, V1), (U2, V2, U3, V3) back to (U0..U3), (V0..V3).
    movdqa(xmm1, xmm2);
    punpckldq(xmm2, xmm3);
    punpckhdq(xmm1, xmm3);
    movdqa(xmm3, xmm2);
    punpckldq(xmm2, xmm1);
    punpckhdq(xmm3, xmm1);
    movdqa(lodU, xmm2);
    movdqa(lodV, xmm3);
    // The quadruples (min U, min V, max U, max V) of pixels 0 and 2 in uvMin,
    // 1 and 3 in uvMax, transposed to the minima and the maxima.
    movdqa(xmm5, uvMin);
    movdqa(xmm1, uvMax);
    movdqa(xmm6, xmm5);
    punpcklwd(xmm5, xmm1);
    punpckhwd(xmm6, xmm1);
    movdqa(xmm1, xmm5);
    punpckldq(xmm5, xmm6);
    punpckhdq(xmm1, xmm6);
    movdqa(xmm6, xmm1);
    movdqa(uvMin, xmm5);
    movdqa(uvMax, xmm6);
}

void GSDrawScanlineCodeGenerator::EmitFog()
{
    if (!(key.fwrite && key.fge))
        return;
    movdqa(xmm1, xmm6);
    movdqa(xmm0, ptr[r12 + PA(fogRB)]);
    Interpolate16(xmm5, xmm0, xmm9, 0);
    movdqa(xmm0, ptr[r12 + PA(fogGA)]);
    Interpolate16(xmm6, xmm0, xmm9, 0);
    pblendw(xmm6, xmm1, 0xAA);
}

static bool BlendReadsDestination(GSScanlineKey k)
{
    if (!k.fwrite || !(k.abe || k.aa1))
        return false;
    if (k.aba == k.abb)
        return k.abd == 1;
    return k.aba == 1 || k.abb == 1 || k.abc == 1 || k.abd == 1;
}

void GSDrawScanlineCodeGenerator::EmitFrameRead()
{
    if (!key.fb())
        return;
    EmitColumnPointer();
    mov(ebx, ptr[rsi]);
    add(ebx, ptr[rax]);
    and_(ebx, kGSHalfwordMask);
    if (key.rfb || key.date || BlendReadsDestination(key))
        EmitReadPixels(xmm2, rbx);
}

void GSDrawScanlineCodeGenerator::EmitDestAlphaTest()
{
    // Only 32-bit and 16-bit frames carry the bit.
    if (!key.fb() || !key.date || key.fpsm == 1 || key.fpsm == 3)
        return;
    if (key.fpsm == 0) {
        if (key.datm) {
            EmitAllOnes(xmm1);
            pxor(xmm1, xmm2);
        } else {
            movdqa(xmm1, xmm2);
        }
        psrad(xmm1, 31);
    } else {
        movdqa(xmm1, xmm2);
        pslld(xmm1, 16);
        psrad(xmm1, 31);
        if (key.datm) {
            pxor(xmm0, xmm0);
            pcmpeqd(xmm1, xmm0);
        }
    }
    por(xmm15, xmm1);
    SkipIfAllFail(xmm15, step);
}

void GSDrawScanlineCodeGenerator::EmitPackWriteMask()
{
    // A span known to be whole groups keeps failed pixels in its masks: the
    // C++ routine writes them unmasked there too.
    const bool maskByTest = !key.notest;
    if (key.fwrite && key.zwrite) {
        if (maskByTest) {
            por(xmm3, xmm15);
            por(xmm4, xmm15);
        }
        EmitAllOnes(xmm1);
        movdqa(xmm0, xmm1);
        pcmpeqd(xmm0, xmm4);
        pcmpeqd(xmm1, xmm3);
        packssdw(xmm1, xmm0);
    } else if (key.fwrite || key.zwrite) {
        const Xmm& m = key.fwrite ? xmm3 : xmm4;
        if (maskByTest)
            por(m, xmm15);
        EmitAllOnes(xmm1);
        pcmpeqd(xmm1, m);
        packssdw(xmm1, xmm1);
    } else {
        return;
    }
    pmovmskb(edx, xmm1);
    not_(edx);
}

void GSDrawScanlineCodeGenerator::EmitDepthWrite()
{
    if (!key.zwrite)
        return;
    const bool sprite = key.prim == 3;
    movdqa(xmm1, ptr[r10 + (sprite ? LD(flat.z) : LD(work.zs))]);
    if (key.ztest && key.zpsm < 2) {
        if (hasAVX) {
            vpblendvb(xmm1, xmm1, ptr[r10 + LD(work.zd)], xmm4);
        } else {
            movdqa(xmm0, xmm4);
            movdqa(xmm7, ptr[r10 + LD(work.zd)]);
            Xbyak::CodeGenerator::pblendvb(xmm1, xmm7);
        }
    }
    const bool fast = (key.ztest && key.zpsm < 2) || (!key.ztest && key.zpsm == 0 && key.notest);
    EmitWritePixels(xmm1, r8, dh, fast, key.zpsm);
}

// One of the blend's rb or ga halves: ((A - B) x C >> 7) + D in c.
void GSDrawScanlineCodeGenerator::EmitBlendChannel(const Xmm& c, const Xmm& d, const Xmm& saved, bool& factorReady)
{
    if (key.aba == key.abb) {
        if (key.abd == 1)
            movdqa(c, d);
        else if (key.abd == 2)
            pxor(c, c);
        return;
    }
    if (key.aba == 1)
        movdqa(c, d);
    else if (key.aba == 2)
        pxor(c, c);
    if (key.abb == 1)
        psubw(c, d);
    else if (key.abb == 0)
        psubw(c, saved);
    if (!(key.abc == 1 && key.fpsm == 1)) {
        if (!factorReady) {
            if (key.abc == 2) {
                movdqa(LateScratch(), ptr[r12 + PA(afix)]);
            } else {
                // Source alpha from the ga pairs before they blend, destination alpha from xmm1.
                pshuflw(LateScratch(), key.abc == 1 ? xmm1 : xmm6, 0xF5);
                pshufhw(LateScratch(), LateScratch(), 0xF5);
                psllw(LateScratch(), 7);
            }
            factorReady = true;
        }
        MulHighShift16(c, LateScratch(), 1);
    }
    if (key.abd == 1)
        paddw(c, d);
    else if (key.abd == 0)
        paddw(c, saved);
}

void GSDrawScanlineCodeGenerator::EmitAlphaBlend()
{
    if (!key.fwrite || !(key.abe || key.aa1))
        return;
    if (BlendReadsDestination(key)) {
        if (key.fpsm == 2) {
            // 5:5:5:1 pixels to rb and ga pairs of 8-bit channels.
            EmitAllOnes(xmm0);
            psrld(xmm0, 27);             // 0x001F
            movdqa(xmm4, xmm0);
            pslld(xmm4, 10);             // 0x7C00
            pand(xmm4, xmm2);
            pslld(xmm4, 9);
            pand(xmm0, xmm2);
            pslld(xmm0, 3);
            por(xmm0, xmm4);
            EmitAllOnes(xmm1);
            psrld(xmm1, 27);
            pslld(xmm1, 5);              // 0x03E0
            pand(xmm1, xmm2);
            psrld(xmm1, 2);
            EmitAllOnes(xmm4);
            psllw(xmm4, 15);             // 0x8000 per word
            psrld(xmm4, 16);
            pslld(xmm4, 16);
            psrld(xmm4, 16);             // 0x00008000
            pand(xmm4, xmm2);
            pslld(xmm4, 8);
            por(xmm1, xmm4);
        } else {
            SplitBytes16(xmm0, xmm1, xmm2);
        }
    }
    // Saved sources: rb in xmm4, ga in xmm7 (xmm7's depth is restored by the step).
    movdqa(xmm4, xmm5);
    movdqa(xmm7, xmm6);
    bool factorReady = false;
    EmitBlendChannel(xmm5, xmm0, xmm4, factorReady);
    EmitBlendChannel(xmm6, xmm1, xmm7, factorReady);
    if (key.pabe) {
        movdqa(xmm0, xmm7);
        pslld(xmm0, 8);
        psrad(xmm0, 31);
        if (hasAVX) {
            vpblendvb(xmm5, xmm4, xmm5, xmm0);
            psrld(xmm0, 16);
            vpblendvb(xmm6, xmm7, xmm6, xmm0);
        } else {
            Xbyak::CodeGenerator::pblendvb(xmm4, xmm5);
            movdqa(xmm5, xmm4);
            psrld(xmm0, 16);
            Xbyak::CodeGenerator::pblendvb(xmm7, xmm6);
            movdqa(xmm6, xmm7);
        }
    } else if (key.fpsm != 1) {
        pblendw(xmm6, xmm7, 0xAA);
    }
}

void GSDrawScanlineCodeGenerator::EmitFrameWrite()
{
    if (!key.fwrite)
        return;
    if (key.dthe && key.fpsm == 2) {
        mov(rax, ptr[rsp]);
        and_(eax, 3);
        shl(eax, 5);
        add(rax, ptr[r12 + PA(dimx)]);
        movdqu(xmm0, ptr[rax]);
        paddw(xmm5, xmm0);
        movdqu(xmm0, ptr[rax + 16]);
        paddw(xmm6, xmm0);
    }
    if (!key.colclamp) {
        EmitAllOnes(LateScratch());
        psrlw(LateScratch(), 8);
        pand(xmm5, LateScratch());
        pand(xmm6, LateScratch());
    }
    movdqa(LateScratch(), xmm5);
    punpckhwd(LateScratch(), xmm6);
    punpcklwd(xmm5, xmm6);
    packuswb(xmm5, LateScratch());
    if (key.fba && key.fpsm != 1) {
        EmitAllOnes(xmm0);
        pslld(xmm0, 31);
        por(xmm5, xmm0);
    }
    if (key.fpsm == 2) {
        mov(eax, 0x00F800F8);
        movd(xmm0, eax);
        pshufd(xmm0, xmm0, 0);
        mov(eax, 0x8000F800);
        movd(xmm1, eax);
        pshufd(xmm1, xmm1, 0);
        pand(xmm0, xmm5);
        pand(xmm1, xmm5);
        movdqa(xmm5, xmm0);
        psrld(xmm5, 9);
        psrld(xmm0, 3);
        por(xmm5, xmm0);
        movdqa(xmm0, xmm1);
        psrld(xmm0, 16);
        por(xmm5, xmm0);
        psrld(xmm1, 6);
        por(xmm5, xmm1);
    }
    if (key.rfb)
        BlendByMask(xmm5, xmm2, xmm3);
    const bool fast = key.rfb ? key.fpsm < 2 : (key.fpsm == 0 && key.notest);
    EmitWritePixels(xmm5, rbx, dl, fast, key.fpsm);
}

void GSDrawScanlineCodeGenerator::EmitReadPixels(const Xmm& dst, const Reg64& address)
{
    movq(dst, ptr[r9 + address * 2]);
    movhps(dst, ptr[r9 + address * 2 + 16]);
}

void GSDrawScanlineCodeGenerator::EmitWritePixels(const Xmm& src, const Reg64& address, const Reg8& mask, bool fast,
                                                  uint32_t format)
{
    if (fast) {
        for (int half = 0; half < 2; half++) {
            Label skip;
            if (!key.notest) {
                test(mask, half ? 0xF0 : 0x0F);
                je(skip);
            }
            if (half)
                movhps(ptr[r9 + address * 2 + 16], src);
            else
                movq(ptr[r9 + address * 2], src);
            L(skip);
        }
        return;
    }
    for (int i = 0; i < 4; i++) {
        Label skip;
        if (!key.notest) {
            test(mask, 3 << (2 * i));
            je(skip);
        }
        EmitWritePixel(src, address, i, format);
        L(skip);
    }
}

void GSDrawScanlineCodeGenerator::EmitWritePixel(const Xmm& src, const Reg64& address, int i, uint32_t format)
{
    const Address at = ptr[r9 + address * 2 + kPixelOffset[i]];
    if (format == 2) {
        if (i == 0)
            movd(eax, src);
        else
            pextrw(eax, src, static_cast<uint8_t>(2 * i));
        mov(at, ax);
        return;
    }
    if (i == 0)
        movd(eax, src);
    else
        pextrd(eax, src, static_cast<uint8_t>(i));
    if (format == 1) {
        // The stored top byte stays.
        xor_(eax, at);
        and_(eax, 0x00FFFFFF);
        xor_(at, eax);
    } else {
        mov(at, eax);
    }
}

} // namespace isa_native

GSGeneratedRoutine GenerateDrawScanlineRoutine(uint64_t key, uint8_t* code, size_t limit)
{
    isa_native::GSDrawScanlineCodeGenerator generator(GSScanlineKey::FromValue(key), code, limit);
    generator.Generate();
    if (generator.hasUndefinedLabel())
        throw Xbyak::Error(Xbyak::ERR_LABEL_IS_NOT_FOUND);
    const uint8_t* start = generator.getCode();
    RegisterJitRoutine(start, generator.getSize(), "GSDrawScanline_", key);
    return {start, generator.getSize()};
}
