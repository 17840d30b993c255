/*
 * Emits, for one set-up key, straight-line SSE or AVX code that fills a primitive's per-pixel
 * constants. The emitted code takes the vertices in rcx, the index list in rdx, the gradients in
 * r8 and the local data in r9. Generate loads the lane offsets into xmm3 and up; the depth,
 * texture and colour steps then share them, with colour last because it overwrites xmm3. Key tests
 * run while generating, so the routine itself holds no branches.
 */
#include "GSSetupPrimCodeGenerator.h"

#include "GSDrawScanlineCodeGenerator.h"
#include "GSRegisterFields.h"
#include "GSScanlineData.h"
#include "JitRoutineRegistry.h"

using namespace Xbyak;

namespace {

#define LD(field) static_cast<int>(offsetof(GSScanlineLocalData, field))
#define SK(field) static_cast<int>(offsetof(GSScanlineLocalData::Skip, field))
#define VX(field) static_cast<int>(offsetof(GSVertexSW, field))
// Skip records lie back to back, so LD(skip) + i * kSkipBytes + SK(field) addresses one field of
// record i.
constexpr int kSkipBytes = sizeof(GSScanlineLocalData::Skip);
// The index slot of a primitive's last vertex by class: point, line, triangle, sprite.
constexpr int kLastIndex[4] = {0, 1, 2, 1};

} // namespace

namespace isa_native {

// Offsets(0), xmm3, holds the four-pixel step factor, and Offsets(i + 1) holds the lane offsets of
// skip record i. With notest only record 0 is written, which leaves xmm5 to xmm7 without offsets.
GSSetupPrimCodeGenerator::GSSetupPrimCodeGenerator(GSScanlineKey generatorKey, void* code, size_t maxSize)
    : GSNewCodeGenerator(generatorKey, code, maxSize),
      useDepth(generatorKey.zb() != 0),
      useFog(generatorKey.fb() != 0 && generatorKey.fge),
      useTexture(generatorKey.fb() != 0 && generatorKey.tfx != kTfxNone),
      useColor(generatorKey.fb() != 0 && !(generatorKey.tfx == kTfxDecal && generatorKey.tcc)),
      records(generatorKey.notest ? 1 : 4),
      offsets{&xmm3, &xmm4, &xmm5, &xmm6, &xmm7}
{
}

void GSSetupPrimCodeGenerator::BroadcastScalar(const Xmm& x, const Address& m)
{
    if (hasAVX) {
        vbroadcastss(x, m);
    } else {
        movss(x, m);
        shufps(x, x, 0);
    }
}

// d = a x b, without the copy of a under AVX.
void GSSetupPrimCodeGenerator::MultiplyPs(const Xmm& d, const Xmm& a, const Operand& b)
{
    // Without AVX, d is overwritten before b is read, so d and b must be different registers.
    if (hasAVX) {
        vmulps(d, a, b);
    } else {
        movaps(d, a);
        mulps(d, b);
    }
}

void GSSetupPrimCodeGenerator::EmitLow16Pairs(const Xmm& x)
{
    // 0xA0 picks words 0, 0, 2, 2 of each half: a lane of 0x00051234 becomes 0x12341234.
    pshuflw(x, x, 0xA0);
    pshufhw(x, x, 0xA0);
}

// rax = the vertex named by index[slot].
void GSSetupPrimCodeGenerator::EmitLastVertex(int slot)
{
    // The flag does not record the slot. That holds because a sprite's depth and colour steps both
    // ask for slot 1, and other classes load a vertex in the colour step only.
    if (lastVertexLoaded)
        return;
    movzx(eax, word[rdx + 2 * slot]);
    // A vertex is 64 bytes, so index 3 becomes byte offset 192. The 32-bit load has already zeroed
    // the upper half of rax.
    shl(eax, 6);
    add(rax, rcx);
    lastVertexLoaded = true;
}

void GSSetupPrimCodeGenerator::Generate()
{
    // xmm6-xmm8 are the caller's (xmm8, the 16-bit mask, and xmm7 go unused with one record).
    const int saved = key.notest ? 1 : 3;
    // The return address leaves rsp 8 bytes off a 16-byte boundary. The extra 8 restores the
    // alignment movdqa needs: three saved registers take 56 bytes.
    sub(rsp, 8 + 16 * saved);
    for (int i = 0; i < saved; i++)
        movdqa(ptr[rsp + 16 * i], Xmm(6 + i));

    const bool sprite = key.prim == 3;
    // Sprite depth and fog and flat colour are constants that use no offsets. rax is only borrowed
    // here, before EmitLastVertex puts the vertex address in it.
    if (((useDepth || useFog) && !sprite) || useTexture || (useColor && key.iip)) {
        mov(rax, reinterpret_cast<uint64_t>(&ScanlineConstants.laneOffsets));
        for (int i = 0; i <= records; i++)
            movaps(Offsets(i), ptr[rax + 16 * i]);
    }
    EmitDepthSetup();
    EmitTextureSetup();
    EmitColorSetup();

    for (int i = 0; i < saved; i++)
        movdqa(Xmm(6 + i), ptr[rsp + 16 * i]);
    add(rsp, 8 + 16 * saved);
    ret();
}

void GSSetupPrimCodeGenerator::EmitDepthSetup()
{
    if (key.prim == 3) {
        if (!useFog && !useDepth)
            return;
        EmitLastVertex(1);
        if (useFog) {
            // Spreads the low word of the truncated p.w over all eight 16-bit lanes. A vertex
            // keeps fog in p.w and integer depth in t.w, unlike the gradients.
            cvttps2dq(xmm0, ptr[rax + VX(p)]);
            pshufhw(xmm0, xmm0, 0xAA);
            pshufd(xmm0, xmm0, 0xAA);
            movdqa(ptr[r9 + LD(flat.fog)], xmm0);
        }
        if (useDepth) {
            pshufd(xmm0, ptr[rax + VX(t)], 0xFF);
            movdqa(ptr[r9 + LD(flat.z)], xmm0);
        }
        return;
    }
    if (useFog) {
        BroadcastScalar(xmm1, ptr[r8 + VX(t) + 12]);
        // Pass -1 multiplies by Offsets(0) and fills step4; the later passes fill the skip
        // records.
        for (int i = -1; i < records; i++) {
            MultiplyPs(xmm0, xmm1, Offsets(i + 1));
            cvttps2dq(xmm0, xmm0);
            EmitLow16Pairs(xmm0);
            movdqa(ptr[r9 + (i < 0 ? LD(step4.fog) : LD(skip) + i * kSkipBytes + SK(fog))], xmm0);
        }
    }
    if (useDepth) {
        movddup(xmm0, ptr[r8 + VX(p) + 8]);
        // The step stays in double precision, while the skip lanes use dz rounded to float before
        // the multiplication. Rounding after it could give other bits than the C++ routine.
        cvtps2pd(xmm1, xmm3);
        mulpd(xmm1, xmm0);
        movaps(ptr[r9 + LD(step4.z)], xmm1);
        cvtpd2ps(xmm0, xmm0);
        unpcklpd(xmm0, xmm0);
        for (int i = 0; i < records; i++) {
            MultiplyPs(xmm1, xmm0, Offsets(i + 1));
            movaps(ptr[r9 + LD(skip) + i * kSkipBytes + SK(z)], xmm1);
        }
    }
}

void GSSetupPrimCodeGenerator::EmitTextureSetup()
{
    if (!useTexture)
        return;
    movaps(xmm0, ptr[r8 + VX(t)]);
    MultiplyPs(xmm1, xmm0, xmm3);
    if (key.fst)
        cvttps2dq(xmm1, xmm1);
    movaps(ptr[r9 + LD(step4.stq)], xmm1);
    const int fields[3] = {SK(s), SK(t), SK(q)};
    // With fst the coordinates are integers and q is not written. 0x55 * j repeats component j in
    // all four lanes.
    for (int j = 0; j < (key.fst ? 2 : 3); j++) {
        pshufd(xmm1, xmm0, static_cast<uint8_t>(0x55 * j));
        for (int i = 0; i < records; i++) {
            MultiplyPs(xmm2, xmm1, Offsets(i + 1));
            if (key.fst)
                cvttps2dq(xmm2, xmm2);
            movaps(ptr[r9 + LD(skip) + i * kSkipBytes + fields[j]], xmm2);
        }
    }
}

void GSSetupPrimCodeGenerator::EmitColorSetup()
{
    if (!useColor)
        return;
    if (!key.iip) {
        EmitLastVertex(kLastIndex[key.prim]);
        cvttps2dq(xmm0, ptr[rax + VX(c)]);
        // Swapping the halves and interleaving words puts (R, B) in dword 0 and (G, A) in dword 2,
        // which the two shuffles below broadcast.
        pshufd(xmm1, xmm0, 0x4E);
        punpcklwd(xmm0, xmm1);
        if (key.tfx == kTfxNone)
            psrlw(xmm0, 7);
        pshufd(xmm1, xmm0, 0x00);
        movdqa(ptr[r9 + LD(flat.rb)], xmm1);
        pshufd(xmm1, xmm0, 0xAA);
        movdqa(ptr[r9 + LD(flat.ga)], xmm1);
        return;
    }
    // The 16-bit mask in xmm8 (xmm6 with one record).
    const Xmm& low16 = key.notest ? xmm6 : xmm8;
    pcmpeqd(low16, low16);
    psrld(low16, 16);
    movaps(xmm1, ptr[r8 + VX(c)]);
    mulps(xmm1, xmm3);
    cvttps2dq(xmm1, xmm1);
    // Reorders R, G, B, A to R, B, G, A. The mask must come before packusdw, which would clamp a
    // negative step to 0: -8 is masked to 0xFFF8 and survives the pack.
    pshufd(xmm1, xmm1, 0xD8);
    pand(xmm1, low16);
    packusdw(xmm1, xmm1);
    movdqa(ptr[r9 + LD(step4.color)], xmm1);
    // Per record: channel pairs (R, B) into rb, (G, A) into ga.
    const int pairs[2][3] = {{0, 2, SK(rb)}, {1, 3, SK(ga)}};
    for (const auto& pair : pairs) {
        BroadcastScalar(xmm2, ptr[r8 + VX(c) + 4 * pair[0]]);
        // From here xmm3 no longer holds the step factor, so step4.color has to be computed above.
        BroadcastScalar(xmm3, ptr[r8 + VX(c) + 4 * pair[1]]);
        for (int i = 0; i < records; i++) {
            MultiplyPs(xmm0, xmm2, Offsets(i + 1));
            cvttps2dq(xmm0, xmm0);
            pand(xmm0, low16);
            MultiplyPs(xmm1, xmm3, Offsets(i + 1));
            cvttps2dq(xmm1, xmm1);
            pslld(xmm1, 16);
            por(xmm1, xmm0);
            movdqa(ptr[r9 + LD(skip) + i * kSkipBytes + pair[2]], xmm1);
        }
    }
}

} // namespace isa_native

// An exception thrown while generating leaves before the registration, so a failed key registers
// nothing. The returned size is what the function map commits in the code area.
GSGeneratedRoutine GenerateSetupPrimRoutine(uint64_t key, uint8_t* code, size_t limit)
{
    isa_native::GSSetupPrimCodeGenerator generator(GSScanlineKey::FromValue(key), code, limit);
    generator.Generate();
    const uint8_t* start = generator.getCode();
    RegisterJitRoutine(start, generator.getSize(), "GSSetupPrim_", key);
    return {start, generator.getSize()};
}
