// Cross-check with an independent decoder: every SIMD form of the table and
// every general-purpose form, emitted with SSE and with VEX into one buffer,
// disassembled by objdump and compared instruction by instruction.
#include "EmitterTestSupport.h"

#include <cstdlib>
#include <regex>
#include <unistd.h>

namespace {

using namespace x86Emitter;
using namespace emitter_test;

// The shape counts operands as the VEX form names them. With SSE the first source must be the
// destination, so the TwoSources shapes lose one operand in the expected text, while the OneSource
// shapes read the same in both passes.
enum class Shape {
    TwoSources,          // dst, src1, src2
    TwoSourcesImm,       // dst, src1, src2, imm
    OneSource,           // dst, src
    OneSourceImm,        // dst, src, imm
};

// The mnemonic is stored without the VEX "v", which AddSimdForms puts in front when needed. A new
// form therefore needs one row here and is checked in both passes.
struct SimdForm {
    const char* mnemonic;
    SimdOpInfo info;
    Shape shape;
};

// Rows must stay in static storage, because the listing entries keep references to them and run
// after AddSimdForms has returned. Scalar forms such as sqrtss are TwoSources although sqrtps is
// OneSource: the VEX scalar form takes the upper lanes from an extra first source. Compares such
// as ptest and comiss write only flags and have no such operand. The shift rows use byRegister,
// with the count in an XMM register; immediate counts are listed separately.
const SimdForm kSimdForms[] = {
    {"pand", xPAND, Shape::TwoSources}, {"pandn", xPANDN, Shape::TwoSources}, {"por", xPOR, Shape::TwoSources},
    {"pxor", xPXOR, Shape::TwoSources}, {"ptest", xPTEST, Shape::OneSource},
    {"psraw", xPSRAW.byRegister, Shape::TwoSources}, {"psrad", xPSRAD.byRegister, Shape::TwoSources},
    {"psrlw", xPSRLW.byRegister, Shape::TwoSources}, {"psrld", xPSRLD.byRegister, Shape::TwoSources},
    {"psrlq", xPSRLQ.byRegister, Shape::TwoSources}, {"psllw", xPSLLW.byRegister, Shape::TwoSources},
    {"pslld", xPSLLD.byRegister, Shape::TwoSources}, {"psllq", xPSLLQ.byRegister, Shape::TwoSources},
    {"paddb", xPADDB, Shape::TwoSources}, {"paddw", xPADDW, Shape::TwoSources}, {"paddd", xPADDD, Shape::TwoSources},
    {"paddq", xPADDQ, Shape::TwoSources}, {"paddsb", xPADDSB, Shape::TwoSources},
    {"paddsw", xPADDSW, Shape::TwoSources}, {"paddusb", xPADDUSB, Shape::TwoSources},
    {"paddusw", xPADDUSW, Shape::TwoSources}, {"psubb", xPSUBB, Shape::TwoSources},
    {"psubw", xPSUBW, Shape::TwoSources}, {"psubd", xPSUBD, Shape::TwoSources}, {"psubq", xPSUBQ, Shape::TwoSources},
    {"psubsb", xPSUBSB, Shape::TwoSources}, {"psubsw", xPSUBSW, Shape::TwoSources},
    {"psubusb", xPSUBUSB, Shape::TwoSources}, {"psubusw", xPSUBUSW, Shape::TwoSources},
    {"pmullw", xPMULLW, Shape::TwoSources}, {"pmulhw", xPMULHW, Shape::TwoSources},
    {"pmulhuw", xPMULHUW, Shape::TwoSources}, {"pmuludq", xPMULUDQ, Shape::TwoSources},
    {"pmaddwd", xPMADDWD, Shape::TwoSources}, {"pmulhrsw", xPMULHRSW, Shape::TwoSources},
    {"pmulld", xPMULLD, Shape::TwoSources}, {"pmuldq", xPMULDQ, Shape::TwoSources},
    {"pmaddubsw", xPMADDUBSW, Shape::TwoSources}, {"pabsb", xPABSB, Shape::OneSource},
    {"pabsw", xPABSW, Shape::OneSource}, {"pabsd", xPABSD, Shape::OneSource}, {"psignb", xPSIGNB, Shape::TwoSources},
    {"psignw", xPSIGNW, Shape::TwoSources}, {"psignd", xPSIGND, Shape::TwoSources},
    {"pcmpeqb", xPCMPEQB, Shape::TwoSources}, {"pcmpeqw", xPCMPEQW, Shape::TwoSources},
    {"pcmpeqd", xPCMPEQD, Shape::TwoSources}, {"pcmpgtb", xPCMPGTB, Shape::TwoSources},
    {"pcmpgtw", xPCMPGTW, Shape::TwoSources}, {"pcmpgtd", xPCMPGTD, Shape::TwoSources},
    {"pminub", xPMINUB, Shape::TwoSources}, {"pminsw", xPMINSW, Shape::TwoSources},
    {"pminsb", xPMINSB, Shape::TwoSources}, {"pminsd", xPMINSD, Shape::TwoSources},
    {"pminuw", xPMINUW, Shape::TwoSources}, {"pminud", xPMINUD, Shape::TwoSources},
    {"pmaxub", xPMAXUB, Shape::TwoSources}, {"pmaxsw", xPMAXSW, Shape::TwoSources},
    {"pmaxsb", xPMAXSB, Shape::TwoSources}, {"pmaxsd", xPMAXSD, Shape::TwoSources},
    {"pmaxuw", xPMAXUW, Shape::TwoSources}, {"pmaxud", xPMAXUD, Shape::TwoSources},
    {"pshufd", xPSHUFD, Shape::OneSourceImm}, {"pshuflw", xPSHUFLW, Shape::OneSourceImm},
    {"pshufhw", xPSHUFHW, Shape::OneSourceImm}, {"pshufb", xPSHUFB, Shape::TwoSources},
    {"shufps", xSHUFPS, Shape::TwoSourcesImm}, {"punpcklbw", xPUNPCKLBW, Shape::TwoSources},
    {"punpcklwd", xPUNPCKLWD, Shape::TwoSources}, {"punpckldq", xPUNPCKLDQ, Shape::TwoSources},
    {"punpcklqdq", xPUNPCKLQDQ, Shape::TwoSources}, {"punpckhbw", xPUNPCKHBW, Shape::TwoSources},
    {"punpckhwd", xPUNPCKHWD, Shape::TwoSources}, {"punpckhdq", xPUNPCKHDQ, Shape::TwoSources},
    {"punpckhqdq", xPUNPCKHQDQ, Shape::TwoSources}, {"packsswb", xPACKSSWB, Shape::TwoSources},
    {"packssdw", xPACKSSDW, Shape::TwoSources}, {"packuswb", xPACKUSWB, Shape::TwoSources},
    {"packusdw", xPACKUSDW, Shape::TwoSources}, {"unpckhps", xUNPCKHPS, Shape::TwoSources},
    {"unpcklps", xUNPCKLPS, Shape::TwoSources}, {"unpckhpd", xUNPCKHPD, Shape::TwoSources},
    {"unpcklpd", xUNPCKLPD, Shape::TwoSources}, {"andps", xANDPS, Shape::TwoSources},
    {"andpd", xANDPD, Shape::TwoSources}, {"orps", xORPS, Shape::TwoSources}, {"orpd", xORPD, Shape::TwoSources},
    {"xorps", xXORPS, Shape::TwoSources}, {"xorpd", xXORPD, Shape::TwoSources},
    {"andnps", xANDNPS, Shape::TwoSources}, {"andnpd", xANDNPD, Shape::TwoSources},
    {"addps", xADDPS, Shape::TwoSources}, {"addpd", xADDPD, Shape::TwoSources}, {"addss", xADDSS, Shape::TwoSources},
    {"addsd", xADDSD, Shape::TwoSources}, {"subps", xSUBPS, Shape::TwoSources}, {"subpd", xSUBPD, Shape::TwoSources},
    {"subss", xSUBSS, Shape::TwoSources}, {"subsd", xSUBSD, Shape::TwoSources}, {"mulps", xMULPS, Shape::TwoSources},
    {"mulpd", xMULPD, Shape::TwoSources}, {"mulss", xMULSS, Shape::TwoSources}, {"mulsd", xMULSD, Shape::TwoSources},
    {"divps", xDIVPS, Shape::TwoSources}, {"divpd", xDIVPD, Shape::TwoSources}, {"divss", xDIVSS, Shape::TwoSources},
    {"divsd", xDIVSD, Shape::TwoSources}, {"haddps", xHADDPS, Shape::TwoSources},
    {"haddpd", xHADDPD, Shape::TwoSources}, {"dpps", xDPPS, Shape::TwoSourcesImm},
    {"dppd", xDPPD, Shape::TwoSourcesImm}, {"minps", xMINPS, Shape::TwoSources}, {"minpd", xMINPD, Shape::TwoSources},
    {"minss", xMINSS, Shape::TwoSources}, {"minsd", xMINSD, Shape::TwoSources}, {"maxps", xMAXPS, Shape::TwoSources},
    {"maxpd", xMAXPD, Shape::TwoSources}, {"maxss", xMAXSS, Shape::TwoSources}, {"maxsd", xMAXSD, Shape::TwoSources},
    {"sqrtps", xSQRTPS, Shape::OneSource}, {"sqrtss", xSQRTSS, Shape::TwoSources},
    {"sqrtpd", xSQRTPD, Shape::OneSource}, {"sqrtsd", xSQRTSD, Shape::TwoSources},
    {"rsqrtps", xRSQRTPS, Shape::OneSource}, {"rsqrtss", xRSQRTSS, Shape::TwoSources},
    {"rcpps", xRCPPS, Shape::OneSource}, {"rcpss", xRCPSS, Shape::TwoSources},
    {"roundps", xROUNDPS, Shape::OneSourceImm}, {"roundpd", xROUNDPD, Shape::OneSourceImm},
    {"roundss", xROUNDSS, Shape::TwoSourcesImm}, {"roundsd", xROUNDSD, Shape::TwoSourcesImm},
    {"comiss", xCOMISS, Shape::OneSource}, {"comisd", xCOMISD, Shape::OneSource},
    {"ucomiss", xUCOMISS, Shape::OneSource}, {"ucomisd", xUCOMISD, Shape::OneSource},
    {"blendps", xBLENDPS, Shape::TwoSourcesImm}, {"blendpd", xBLENDPD, Shape::TwoSourcesImm},
    {"pblendw", xPBLENDW, Shape::TwoSourcesImm}, {"movss", xMOVSS, Shape::TwoSources},
    {"movsldup", xMOVSLDUP, Shape::OneSource}, {"movshdup", xMOVSHDUP, Shape::OneSource},
    {"pmovsxbw", xPMOVSXBW, Shape::OneSource}, {"pmovzxbw", xPMOVZXBW, Shape::OneSource},
    {"cvtdq2ps", xCVTDQ2PS, Shape::OneSource}, {"cvttps2dq", xCVTTPS2DQ, Shape::OneSource},
    {"insertps", xINSERTPS, Shape::TwoSourcesImm},
};

using Texts = std::vector<std::string>;

// Each entry emits its form and returns objdump's text for it.
struct Listing {
    // The test runs these in order. Each call writes code at the current emit pointer and hands
    // back its texts, so the order of the entries is the order of both the bytes and the expected
    // instructions.
    std::vector<std::function<Texts()>> entries;

    // For forms whose text doesn't depend on where they land. One emission may be given several
    // texts when it is expected to produce several instructions.
    void add(Emission emission, Texts texts)
    {
        // The closure owns both the emission and its texts, since the caller's temporaries are
        // gone long before the test runs the entry.
        entries.push_back([emission = std::move(emission), texts = std::move(texts)] {
            emission();
            return texts;
        });
    }
    // For forms whose text holds a position. The entry works out its text while emitting, when
    // xGetPtr() is finally known.
    void addPlaced(std::function<Texts()> entry) { entries.push_back(std::move(entry)); }
};

// The SIMD table in the current encoding. XMM9/XMM10 as destination and
// first source exercise REX.R / VEX.R and vvvv.
void AddSimdForms(Listing& listing, bool vex)
{
    // Chosen while the listing is built, whereas the encoding itself follows xEmitUseVex when the
    // entry runs. The caller has to keep the two in step, or every text is compared with the wrong
    // encoding.
    const std::string v = vex ? "v" : "";
    for (const SimdForm& form : kSimdForms) {
        const std::string m = v + form.mnemonic;
        switch (form.shape) {
        case Shape::TwoSources:
            // With SSE, passing XMM9 as both destination and first source avoids the extra copy
            // that a differing first source would need, so one text is enough. With VEX, XMM10
            // shows that the first source is really carried through: pand gives "vpand
            // xmm9,xmm10,xmm3".
            listing.add([&form, vex] { xEmitSimd(form.info, XMM9, vex ? XMM10 : XMM9, XMM3); },
                        {m + (vex ? " xmm9,xmm10,xmm3" : " xmm9,xmm3")});
            break;
        case Shape::TwoSourcesImm:
            // The immediate comes last, after whichever registers the encoding names, and objdump
            // prints it in hexadecimal: 5 becomes 0x5.
            listing.add([&form, vex] { xEmitSimd(form.info, XMM9, vex ? XMM10 : XMM9, XMM3, uint8_t{5}); },
                        {m + (vex ? " xmm9,xmm10,xmm3,0x5" : " xmm9,xmm3,0x5")});
            break;
        case Shape::OneSource:
            // No vex capture is needed, because these forms pass the same two registers in both
            // encodings and only the mnemonic changes.
            listing.add([&form] { xEmitSimd(form.info, XMM9, XMM3); }, {m + " xmm9,xmm3"});
            break;
        case Shape::OneSourceImm:
            listing.add([&form] { xEmitSimd(form.info, XMM9, XMM3, uint8_t{5}); }, {m + " xmm9,xmm3,0x5"});
            break;
        }
    }
    // Shifts by an immediate count use their own record type and emitter, so they can't be rows of
    // kSimdForms. With VEX the source may differ from the destination, hence XMM3 there; with SSE
    // the register is shifted in place.
    const struct {
        const char* mnemonic;
        xSimdShift op;
    } shifts[] = {{"psraw", xPSRAW}, {"psrad", xPSRAD}, {"psrlw", xPSRLW}, {"psrld", xPSRLD},
                  {"psrlq", xPSRLQ}, {"psllw", xPSLLW}, {"pslld", xPSLLD}, {"psllq", xPSLLQ}};
    for (const auto& shift : shifts) {
        // Copied by value, because the shifts array is local and no longer exists when the entry
        // runs.
        const xSimdShift op = shift.op;
        listing.add([op, vex] { xEmitSimdShift(op, XMM9, vex ? XMM3 : XMM9, 4); },
                    {v + shift.mnemonic + (vex ? " xmm9,xmm3,0x4" : " xmm9,0x4")});
    }
    // The order has to follow the numeric values of xComparePredicate, since the loop casts the
    // index to it. Objdump folds the predicate into the mnemonic instead of printing an immediate:
    // p = 4 gives "cmpneqps", or "vcmpneqps" with VEX.
    const char* predicates[] = {"eq", "lt", "le", "unord", "neq", "nlt", "nle", "ord"};
    for (uint8_t p = 0; p < 8; ++p) {
        const std::string operands = vex ? " xmm9,xmm10,xmm3" : " xmm9,xmm3";
        listing.add([p, vex] { xEmitCmpps(XMM9, vex ? XMM10 : XMM9, XMM3, static_cast<xComparePredicate>(p)); },
                    {v + "cmp" + predicates[p] + "ps" + operands});
        listing.add([p, vex] { xEmitCmpss(XMM9, vex ? XMM10 : XMM9, XMM3, static_cast<xComparePredicate>(p)); },
                    {v + "cmp" + predicates[p] + "ss" + operands});
    }
    // Register-file moves, memory moves, control.
    const std::string x = vex ? "xmm9,xmm10," : "xmm9,";
    // This load replaces only the high half, so the low half has to come from somewhere: the
    // destination itself with SSE, a named first source with VEX. That is why the text takes the
    // prefix x, unlike the stores that follow.
    listing.add([vex] { xEmitSimd(xMOVHPS, XMM9, vex ? XMM10 : XMM9, xPtr64(RAX)); },
                {v + "movhps " + x + "QWORD PTR [rax]"});
    listing.add([vex] { xEmitSimd(xMOVLPS, XMM9, vex ? XMM10 : XMM9, xPtr64(RAX + 8)); },
                {v + "movlps " + x + "QWORD PTR [rax+0x8]"});
    // A store merges nothing into a register, so it has two operands in both encodings. The
    // addresses needn't be valid here or in the other entries, as the code is disassembled and not
    // run.
    listing.add([] { xEmitSimdStore(xMOVHPS, xPtr64(RAX), XMM9); }, {v + "movhps QWORD PTR [rax],xmm9"});
    listing.add([] { xEmitSimdStore(xMOVLPS, xPtr64(RAX), XMM9); }, {v + "movlps QWORD PTR [rax],xmm9"});
    listing.add([] { xEmitMovssLoad(XMM9, xPtr32(RCX)); }, {v + "movss xmm9,DWORD PTR [rcx]"});
    listing.add([] { xEmitMovssStore(xPtr32(RCX), XMM9); }, {v + "movss DWORD PTR [rcx],xmm9"});
    listing.add([] { xEmitMovd(XMM9, EAX); }, {v + "movd xmm9,eax"});
    // The 64-bit move needs REX.W, or VEX.W, on top of the extension bit for R8. If the width bit
    // were lost, objdump would print movd with a 32-bit register.
    listing.add([] { xEmitMovq(XMM9, R8); }, {v + "movq xmm9,r8"});
    listing.add([] { xEmitMovd(EAX, XMM9); }, {v + "movd eax,xmm9"});
    listing.add([] { xEmitMovq(RAX, XMM9); }, {v + "movq rax,xmm9"});
    listing.add([] { xEmitMovd(XMM9, xPtr32(RAX)); }, {v + "movd xmm9,DWORD PTR [rax]"});
    listing.add([] { xEmitMovq(xPtr64(RAX), XMM9); }, {v + "movq QWORD PTR [rax],xmm9"});
    listing.add([] { xEmitMovmskps(EAX, XMM9); }, {v + "movmskps eax,xmm9"});
    // Here the extended register is the general-purpose destination and the XMM source is a low
    // one, the reverse of the movmskps entry.
    listing.add([] { xEmitPmovmskb(R8D, XMM3); }, {v + "pmovmskb r8d,xmm3"});
    listing.add([] { xEmitExtractps(xPtr32(RAX), XMM9, 1); }, {v + "extractps DWORD PTR [rax],xmm9,0x1"});
    // Destination and first source are equal, so SSE needs no copy beforehand. The VEX text still
    // names xmm1 twice, because its first source is a separate field.
    listing.add([] { xEmitShufps(XMM1, XMM1, XMM2, 0x1B); }, {v + (vex ? "shufps xmm1,xmm1,xmm2,0x1b" : "shufps xmm1,xmm2,0x1b")});
    listing.add([] { xEmitCvtdq2ps(XMM1, XMM2); }, {v + "cvtdq2ps xmm1,xmm2"});
    listing.add([] { xEmitCvttps2dq(XMM1, XMM2); }, {v + "cvttps2dq xmm1,xmm2"});
    listing.add([] { xEmitInsertps(XMM1, XMM1, XMM2, 0x10); }, {v + (vex ? "insertps xmm1,xmm1,xmm2,0x10" : "insertps xmm1,xmm2,0x10")});
    listing.add([] { xEmitLdmxcsr(xPtr32(RSP + 8)); }, {v + "ldmxcsr DWORD PTR [rsp+0x8]"});
    // The text has a fixed "v" and no prefix variable, because the instruction exists only in VEX
    // form and is expected in the SSE pass as well.
    listing.add([] { xEmitVzeroupper(); }, {"vzeroupper"});
    listing.add([] { xEmitMovaps(XMM0, XMM8); }, {v + "movaps xmm0,xmm8"});
    // The register form of movss keeps the upper lanes of the first source, so VEX prints three
    // operands, where the movss load above has two.
    listing.add([] { xEmitMovss(XMM1, XMM1, XMM9); }, {v + (vex ? "movss xmm1,xmm1,xmm9" : "movss xmm1,xmm9")});

    const struct {
        const char* mnemonic;
        // Only the SSE texts use this flag. It decides which of the two legacy moves stands in for
        // the record: movdqa is expected as "movaps" and movdqu as "movups", while VEX keeps
        // "vmovdqa" and "vmovdqu".
        bool aligned;
        xSimdMove op;
    } moves[] = {{"movaps", true, xMOVAPS}, {"movups", false, xMOVUPS}, {"movdqa", true, xMOVDQA},
                 {"movdqu", false, xMOVDQU}, {"movapd", true, xMOVAPD}, {"movupd", false, xMOVUPD}};
    for (const auto& move : moves) {
        const xSimdMove op = move.op;
        // With SSE every record becomes MOVAPS or MOVUPS.
        const std::string m = vex ? std::string("v") + move.mnemonic : move.aligned ? "movaps" : "movups";
        listing.add([op] { xEmitLoadVector(op, XMM9, xPtr128(RAX + 16)); }, {m + " xmm9,XMMWORD PTR [rax+0x10]"});
        // R12 as a base can't be encoded in ModRM alone and needs a SIB byte, so the store covers
        // a different address path from the load with its displacement.
        listing.add([op] { xEmitStoreVector(op, xPtr128(R12), XMM2); }, {m + " XMMWORD PTR [r12],xmm2"});
    }
    // The paired records choose between an aligned and an unaligned move. The alignment of an
    // address held in RAX is unknown at emission, and the unaligned member of the pair is
    // expected. With SSE all three pairs end up as movups.
    listing.add([] { xEmitLoadVector(xMOVAPS_MOVUPS, XMM1, xPtr128(RAX)); }, {v + "movups xmm1,XMMWORD PTR [rax]"});
    listing.add([] { xEmitStoreVector(xMOVDQA_MOVDQU, xPtr128(RAX), XMM1); },
                {vex ? "vmovdqu XMMWORD PTR [rax],xmm1" : "movups XMMWORD PTR [rax],xmm1"});
    listing.add([] { xEmitStoreVector(xMOVAPD_MOVUPD, xPtr128(RAX), XMM1); },
                {vex ? "vmovupd XMMWORD PTR [rax],xmm1" : "movups XMMWORD PTR [rax],xmm1"});
    if (!vex) {
        // The automatic moves of the legacy encoding.
        listing.add([] { xEmitSimd(xADDPS, XMM1, XMM2, XMM3); }, {"movaps xmm1,xmm2", "addps xmm1,xmm3"});
        // The copy is expected to match the operation's type: movaps before a single-precision
        // operation, movdqa before an integer one and movapd before a double-precision one.
        listing.add([] { xEmitSimd(xPADDD, XMM1, XMM2, XMM3); }, {"movdqa xmm1,xmm2", "paddd xmm1,xmm3"});
        listing.add([] { xEmitSimd(xMAXPD, XMM1, XMM2, XMM3); }, {"movapd xmm1,xmm2", "maxpd xmm1,xmm3"});
        // The copy loads the memory operand and the register becomes the second operand, so the
        // sources have changed places. The result holds because multiplication commutes; a
        // subtraction could not be treated this way.
        listing.add([] { xEmitSimd(xMULPS, XMM1, XMM2, xPtr128(RAX)); },
                    {"movaps xmm1,XMMWORD PTR [rax]", "mulps xmm1,xmm2"});
    } else {
        // YMM operands need the VEX length bit and have no SSE counterpart, so this form belongs
        // to the VEX pass only.
        listing.add([] { xEmitSimd(xADDPS, YMM1, YMM2, YMM3); }, {"vaddps ymm1,ymm2,ymm3"});
        // The expected text has the sources swapped. The two-byte VEX prefix can't extend the last
        // operand but can name any register as first source, so moving XMM9 there saves a byte.
        // Only a commutative operation allows it.
        listing.add([] { xEmitSimd(xMULPS, XMM1, XMM2, XMM9); }, {"vmulps xmm1,xmm9,xmm2"});
    }
}

// Matches objdump's number style: lower case, "0x" in front and no leading zeros. The longest
// result is 18 characters plus the terminator, which fits the 24. The cast makes the argument
// agree with %llx on platforms where uint64_t is unsigned long.
std::string Hex64(uint64_t value)
{
    char text[24];
    std::snprintf(text, sizeof(text), "0x%llx", static_cast<unsigned long long>(value));
    return text;
}

// These texts don't depend on the SIMD encoding, so the test adds them to the SSE pass only. An
// entry with two texts records that the emitter replaces one request with a cheaper pair of
// instructions.
void AddGeneralForms(Listing& listing)
{
    listing.add([] { xEmitMov(EAX, ECX); }, {"mov eax,ecx"});
    listing.add([] { xEmitMov(R9, RSP); }, {"mov r9,rsp"});
    // SIL can only be named with a REX prefix; without one the same register number means DH.
    listing.add([] { xEmitMov(SIL, AL); }, {"mov sil,al"});
    listing.add([] { xEmitMov(xPtr32(RAX + 8), ECX); }, {"mov DWORD PTR [rax+0x8],ecx"});
    listing.add([] { xEmitMov(R8D, xPtr32(R9 + R10 * 2)); }, {"mov r8d,DWORD PTR [r9+r10*2]"});
    // RBP as a base has no encoding without a displacement, so a zero byte is emitted and objdump
    // shows it as "+0x0".
    listing.add([] { xEmitMov(AX, xPtr16(RBP)); }, {"mov ax,WORD PTR [rbp+0x0]"});
    listing.add([] { xEmitMov(RAX, xPtr64(R13 + RAX * 8 + 0x1000)); }, {"mov rax,QWORD PTR [r13+rax*8+0x1000]"});
    // There is no scale of 9, so the address becomes base plus index times 8 with RDX in both
    // roles: 1 + 8 = 9.
    listing.add([] { xEmitMov(ECX, xPtr32(RDX * 9)); }, {"mov ecx,DWORD PTR [rdx+rdx*8]"});
    listing.add([] { xEmitMov(xPtr8(RAX), 5); }, {"mov BYTE PTR [rax],0x5"});
    listing.add([] { xEmitMov(xPtr16(RAX), 0x1234); }, {"mov WORD PTR [rax],0x1234"});
    listing.add([] { xEmitMov(xPtr32(R8), 7); }, {"mov DWORD PTR [r8],0x7"});
    // A 64-bit store takes a 32-bit immediate that the processor sign-extends, and objdump prints
    // the extended value. Hence -1 appears with sixteen f digits.
    listing.add([] { xEmitMov(xPtr64(RSP + 8), -1); }, {"mov QWORD PTR [rsp+0x8],0xffffffffffffffff"});
    // Zero is loaded with xor, which overwrites the flags. The next entry passes true and gets a
    // plain mov, which leaves them alone; code that loads zero between a compare and its jump
    // depends on that difference.
    listing.add([] { xEmitMovImm(EAX, 0); }, {"xor eax,eax"});
    listing.add([] { xEmitMovImm(R10D, 0, true); }, {"mov r10d,0x0"});
    // The mnemonic matters here. "mov" means the sign-extended 32-bit immediate, whereas objdump
    // would print "movabs" for a full eight-byte one. The value 1 << 33 in the R11 entry doesn't
    // fit 32 bits and therefore has to be movabs.
    listing.add([] { xEmitMovImm(RAX, -1); }, {"mov rax,0xffffffffffffffff"});
    listing.add([] { xEmitMovImm(CL, 0x12); }, {"mov cl,0x12"});
    listing.add([] { xEmitMovImm(DX, 0x1234); }, {"mov dx,0x1234"});
    listing.add([] { xEmitMovImm64(R11, INT64_C(1) << 33); }, {"movabs r11,0x200000000"});
    listing.add([] { xEmitMovExtend(EAX, CX, false); }, {"movzx eax,cx"});
    listing.add([] { xEmitMovExtend(R8D, xPtr16(RAX), true); }, {"movsx r8d,WORD PTR [rax]"});
    listing.add([] { xEmitMovsxd(RAX, ECX); }, {"movsxd rax,ecx"});
    listing.add([] { xEmitMovsxd(R9, xPtr32(RAX)); }, {"movsxd r9,DWORD PTR [rax]"});
    // A register plus a constant turns into mov and add, which changes the flags. Passing true, as
    // in the next entry, keeps the real lea, which doesn't.
    listing.add([] { xEmitLea(EAX, xPtr32(RCX + 4)); }, {"mov eax,ecx", "add eax,0x4"});
    listing.add([] { xEmitLea(EAX, xPtr32(RCX + 4), true); }, {"lea eax,[rcx+0x4]"});
    // When the destination is already one of the two addends, a single add does the work. With RAX
    // = RCX + RAX a lea is expected instead, and objdump writes its unscaled index as "*1".
    listing.add([] { xEmitLea(RCX, xPtr64(RCX + RAX)); }, {"add rcx,rax"});
    listing.add([] { xEmitLea(RAX, xPtr64(RCX + RAX)); }, {"lea rax,[rcx+rax*1]"});
    // A scaled index without a base becomes a copy and a shift: times 4 is a shift by 2.
    listing.add([] { xEmitLea(EDX, xPtr32(RCX * 4)); }, {"mov edx,ecx", "shl edx,0x2"});
    listing.add([] { xEmitLea(RAX, xPtr64(RSP + 16)); }, {"mov rax,rsp", "add rax,0x10"});

    // This array and kinds are read with the same index, so their orders have to agree. The shift
    // and group3 tables below follow the same rule.
    const char* alu[] = {"add", "or", "adc", "sbb", "and", "sub", "xor", "cmp"};
    const xAluKind kinds[] = {xADD, xOR, xADC, xSBB, xAND, xSUB, xXOR, xCMP};
    for (int i = 0; i < 8; ++i) {
        const xAluKind op = kinds[i];
        const std::string m = alu[i];
        listing.add([op] { xEmitAlu(op, ECX, EDX); }, {m + " ecx,edx"});
        listing.add([op] { xEmitAlu(op, xPtr64(RAX), R9); }, {m + " QWORD PTR [rax],r9"});
        listing.add([op] { xEmitAlu(op, BL, xPtr8(RSI)); }, {m + " bl,BYTE PTR [rsi]"});
        // 100 fits a sign-extended byte and 1000 doesn't, so this entry and the next take
        // different immediate sizes. The EAX and AL entries cover the accumulator, which has
        // opcodes of its own.
        listing.add([op] { xEmitAlu(op, R12D, 100); }, {m + " r12d,0x64"});
        listing.add([op] { xEmitAlu(op, ESI, 1000); }, {m + " esi,0x3e8"});
        listing.add([op] { xEmitAlu(op, EAX, 1000); }, {m + " eax,0x3e8"});
        listing.add([op] { xEmitAlu(op, AL, 3); }, {m + " al,0x3"});
        // Objdump prints the immediate at operand width, after sign extension: -2 on a DWORD is
        // 0xfffffffe.
        listing.add([op] { xEmitAlu(op, xPtr32(RDI + 4), -2); }, {m + " DWORD PTR [rdi+0x4],0xfffffffe"});
        listing.add([op] { xEmitAlu(op, xPtr16(RDI), 0x1234); }, {m + " WORD PTR [rdi],0x1234"});
        listing.add([op] { xEmitAlu(op, xPtr8(RDI), 0x12); }, {m + " BYTE PTR [rdi],0x12"});
    }
    const char* shifts[] = {"rol", "ror", "rcl", "rcr", "shl", "shr", "sar"};
    const xShiftKind shiftKinds[] = {xROL, xROR, xRCL, xRCR, xSHL, xSHR, xSAR};
    for (int i = 0; i < 7; ++i) {
        const xShiftKind op = shiftKinds[i];
        // The two ways of writing a count tell the opcodes apart. Objdump prints a bare "1" for
        // the form with an implied count and "0x7" for the form with an immediate byte.
        listing.add([op] { xEmitShift(op, EAX, 1); }, {std::string(shifts[i]) + " eax,1"});
        listing.add([op] { xEmitShift(op, R9, 7); }, {std::string(shifts[i]) + " r9,0x7"});
        listing.add([op] { xEmitShift(op, DL, 1); }, {std::string(shifts[i]) + " dl,1"});
    }
    const char* group3[] = {"not", "neg", "mul", "div", "idiv"};
    const xGroup3Kind group3Kinds[] = {xNOT, xNEG, xMUL, xDIV, xIDIV};
    for (int i = 0; i < 5; ++i) {
        const xGroup3Kind op = group3Kinds[i];
        listing.add([op] { xEmitGroup3(op, ECX); }, {std::string(group3[i]) + " ecx"});
        listing.add([op] { xEmitGroup3(op, R10B); }, {std::string(group3[i]) + " r10b"});
    }
    listing.add([] { xEmitTest(EAX, 0x10); }, {"test eax,0x10"});
    listing.add([] { xEmitTest(AL, 1); }, {"test al,0x1"});
    // TEST has no sign-extended byte immediate for wider operands, so even small masks take a
    // full-size one. With R11 the 32-bit mask comes together with REX.W.
    listing.add([] { xEmitTest(R11, 0x100); }, {"test r11,0x100"});
    listing.add([] { xEmitTest(xPtr8(RAX), 1); }, {"test BYTE PTR [rax],0x1"});
    listing.add([] { xEmitTest(xPtr32(RAX), 0x1000); }, {"test DWORD PTR [rax],0x1000"});
    // The one-byte INC and DEC opcodes of 32-bit code are REX prefixes in 64-bit mode, so the
    // longer ModRM forms have to be used.
    listing.add([] { xEmitIncDec(xINC, EAX); }, {"inc eax"});
    listing.add([] { xEmitIncDec(xDEC, CL); }, {"dec cl"});
    listing.add([] { xEmitIncDec(xINC, R12); }, {"inc r12"});
    listing.add([] { xEmitPush(RBX); }, {"push rbx"});
    listing.add([] { xEmitPush(R12); }, {"push r12"});
    listing.add([] { xEmitPop(R15); }, {"pop r15"});
    listing.add([] { xEmitPop(RBP); }, {"pop rbp"});
    listing.add([] { xEmitRet(); }, {"ret"});
    listing.add([] { xEmitCallIndirect(RAX); }, {"call rax"});
    listing.add([] { xEmitCallIndirect(xPtr64(R8 + 8)); }, {"call QWORD PTR [r8+0x8]"});
    listing.add([] { xEmitJumpIndirect(R11); }, {"jmp r11"});
    listing.add([] { xEmitJumpIndirect(xPtr64(RCX + RDX * 8)); }, {"jmp QWORD PTR [rcx+rdx*8]"});

    // The address needs 37 bits, so it fits no 32-bit immediate, and it is expected to lie too far
    // from the buffer for a RIP-relative lea. What remains is the eight-byte immediate.
    // AddBranches covers the near case.
    listing.add([] { xLoadAddress64(R9, reinterpret_cast<void*>(INT64_C(0x123456789A))); },
                {"movabs r9,0x123456789a"});
}

// Objdump decodes the raw file from address 0, so a branch target appears as its distance from the
// start of the buffer.
std::string Offset(const uint8_t* p, const uint8_t* buffer)
{
    return Hex64(static_cast<uint64_t>(p - buffer));
}

// Jumps and calls name their targets by offset in the buffer, so their
// texts are made where they are emitted.
void AddBranches(Listing& listing, uint8_t* buffer)
{
    // Listed in the processor's condition-code order, 0 to 15, because the loop casts the index to
    // xCondition. The value -1 stands for the unconditional jump and is never used as an index.
    static const char* conditions[] = {"jo", "jno", "jb", "jae", "je", "jne", "jbe", "ja",
                                       "js", "jns", "jp", "jnp", "jl", "jge", "jle", "jg"};
    for (int c = -1; c < 16; ++c) {
        const xCondition condition = static_cast<xCondition>(c);
        const std::string m = c < 0 ? "jmp " : std::string(conditions[c]) + " ";
        listing.addPlaced([=] {
            // The target 100 bytes back is within reach of a one-byte displacement, while the one
            // 0x1000 ahead needs four bytes. Both must be computed just before their own jump, as
            // the pointer moves with each emission.
            uint8_t* back = xGetPtr() - 100;
            xEmitJump(condition, back);
            uint8_t* ahead = xGetPtr() + 0x1000;
            xEmitJump(condition, ahead);
            // The target is given as if the jump took its long form, and the code behind it is
            // assumed to move down when the short form is used. A jmp shrinks from 5 bytes to 2
            // and a conditional jump from 6 to 2, so the encoded target lies 3 or 4 bytes lower.
            uint8_t* slid = xGetPtr() + 40;
            xEmitJumpSlide(condition, slid, true);
            return Texts{m + Offset(back, buffer), m + Offset(ahead, buffer),
                         m + Offset(slid - (c < 0 ? 3 : 4), buffer)};
        });
        listing.addPlaced([=] {
            // Both jumps are emitted with an open displacement of one or four bytes and patched
            // later. They meet at the same point behind the ret, so the short one has to skip the
            // whole long jump as well.
            const xForwardJumpRecord shortJump = xEmitForwardJump(1, condition);
            const xForwardJumpRecord longJump = xEmitForwardJump(4, condition);
            xEmitRet();
            xSetForwardJumpTarget(shortJump);
            xSetForwardJumpTarget(longJump);
            // Taken right after the two patches and before anything else is emitted, so it is the
            // address both jumps were given.
            uint8_t* end = xGetPtr();
            // The returned pointer marks the displacement field, not the end of the instruction.
            // The processor counts from the end, so the target is the field plus its 4 bytes plus
            // 0x20.
            uint8_t* rel32 = xEmitJumpRel32(condition, 0x20);
            return Texts{m + Offset(end, buffer), m + Offset(end, buffer), "ret",
                         m + Offset(rel32 + 4 + 0x20, buffer)};
        });
    }
    listing.addPlaced([=] {
        uint8_t* target = xGetPtr() - 50;
        // The first argument picks the instruction: 1 gives a jump and 0 a call to the same
        // target.
        xEmitCallDirect(1, target);
        xEmitCallDirect(0, target);
        return Texts{"jmp " + Offset(target, buffer), "call " + Offset(target, buffer)};
    });
    listing.addPlaced([=] {
        using Callee = void(LYR_MS_ABI*)();
        // A made-up function pointer, 64 bytes before the first call, so that a direct call can
        // reach it. It is only encoded as a target.
        const Callee callee = reinterpret_cast<Callee>(xGetPtr() - 64);
        const std::string target = "call " + Offset(reinterpret_cast<const uint8_t*>(callee), buffer);
        xEmitCall(callee);
        // The arguments go to ECX and EDX, and here each source is the other's destination. Two
        // moves in either order would lose a value, so the stack serves as the temporary.
        xEmitCall(callee, EDX, ECX);
        // The second argument has to be moved first: writing RCX with the first one would destroy
        // the value still needed for RDX.
        xEmitCall(callee, RAX, RCX);
        xEmitCall(callee, 0, R8);
        xEmitCall(callee, 7);
        xEmitCall(callee, xPtr32(RSP + 0x28));
        return Texts{target, "push rdx", "mov edx,ecx", "pop rcx", target, "mov rdx,rcx", "mov rcx,rax", target,
                     "mov rdx,r8", "xor ecx,ecx", target, "mov ecx,0x7", target, "mov ecx,DWORD PTR [rsp+0x28]",
                     target};
    });
    listing.addPlaced([=] {
        const uint8_t* target = xGetPtr() + 0x200;
        xLoadAddress64(RAX, target);
        // Read after the emission, since a RIP-relative displacement counts from the end of the
        // instruction. The lea is 7 bytes long, so a target 0x200 ahead is shown as 0x1f9.
        const uint8_t* end = xGetPtr();
        return Texts{"lea rax,[rip+" + Hex64(static_cast<uint64_t>(target - end)) + "]"};
    });
}

void AddFrame(Listing& listing, bool vex)
{
    const std::string movaps = vex ? "vmovaps" : "movaps";
    // On entry RSP is 8 bytes off a 16-byte boundary, and eight pushes (64 bytes) keep it so.
    // Adding -8 restores the alignment, which the movaps saves below need, and 0xa0 makes room for
    // ten registers of 16 bytes.
    Texts texts = {"push rbp", "mov rbp,rsp", "push rbx", "push r12", "push r13", "push r14", "push r15",
                   "push rdi", "push rsi", "add rsp,0xfffffffffffffff8", "sub rsp,0xa0"};
    // XMM6 to XMM15 must survive a call in the Microsoft x64 convention. Slots are 16 bytes apart,
    // from [rsp] for XMM6 to [rsp+0x90] for XMM15; the zero offset is special because objdump
    // leaves it out.
    for (int i = 6; i < 16; ++i) {
        const std::string at = i == 6 ? "[rsp]" : "[rsp+" + Hex64(16 * (i - 6)) + "]";
        texts.push_back(movaps + " XMMWORD PTR " + at + ",xmm" + std::to_string(i));
    }
    // These 0x20 bytes match the shadow space a Microsoft x64 caller provides. The reservation and
    // its release stand side by side only because the frame in this test has no body.
    texts.push_back("sub rsp,0x20");
    texts.push_back("add rsp,0x20");
    for (int i = 6; i < 16; ++i) {
        const std::string at = i == 6 ? "[rsp]" : "[rsp+" + Hex64(16 * (i - 6)) + "]";
        texts.push_back(movaps + " xmm" + std::to_string(i) + ",XMMWORD PTR " + at);
    }
    for (const char* text : {"add rsp,0xa0", "add rsp,0x8", "pop rsi", "pop rdi", "pop r15", "pop r14", "pop r13",
                             "pop r12", "pop rbx", "leave"})
        texts.push_back(text);
    // The constructor emits the prologue and the destructor the epilogue, so one short-lived
    // object yields the whole listing. No ret is expected, as the epilogue ends with leave.
    listing.add([] { xScopedStackFrame frame(true, false, 0); }, texts);
}

struct Decoded {
    Texts texts;
    // Counts the bytes on every recognised line, including continuation lines without text, so the
    // test can compare it with the size of the emitted code.
    size_t bytes = 0;
    // Empty means success. Otherwise the texts may be missing or meaningless, and the caller has
    // to look here first.
    std::string problem;
};

// objdump's Intel-syntax text per instruction, with spacing collapsed and
// the address comments of RIP-relative operands dropped.
Decoded Disassemble(const Bytes& code)
{
    Decoded decoded;
    char path[] = "/tmp/lyr-emitter-XXXXXX";
    // Replaces the X characters in path with a unique name, which is why path is a writable array.
    const int fd = ::mkstemp(path);
    if (fd < 0) {
        decoded.problem = "no temporary file";
        return decoded;
    }
    // A short write counts as failure, since a truncated file would decode into a misleading list.
    // In that case objdump isn't started, and the null pipe leads to the shared error exit.
    const bool written = ::write(fd, code.data(), code.size()) == static_cast<ssize_t>(code.size());
    ::close(fd);
    // -D together with the binary format decodes every byte as code from offset 0, which is what
    // Offset relies on.
    const std::string command = std::string("objdump -D -b binary -m i386:x86-64 -M intel ") + path;
    FILE* pipe = written ? ::popen(command.c_str(), "r") : nullptr;
    if (!pipe) {
        ::unlink(path);
        decoded.problem = "objdump did not run";
        return decoded;
    }
    // Matches an offset, the byte pairs and optionally a tab with the instruction text. Objdump's
    // header and blank lines don't match and are skipped.
    static const std::regex line(R"(^\s*[0-9a-f]+:\t((?:[0-9a-f]{2} )+)\s*(?:\t(.*))?$)");
    char buffer[512];
    while (std::fgets(buffer, sizeof(buffer), pipe)) {
        std::string text(buffer);
        if (!text.empty() && text.back() == '\n')
            text.pop_back();
        std::smatch match;
        if (!std::regex_match(text, match, line))
            continue;
        // Each byte is printed as two digits and a space, so "8b 45 00 " is 9 characters and
        // counts as 3 bytes.
        decoded.bytes += match[1].length() / 3;
        if (!match[2].matched)
            continue;  // the rest of a long instruction's bytes
        std::string instruction = match[2].str();
        if (const size_t comment = instruction.find('#'); comment != std::string::npos)
            instruction.erase(comment);
        std::string collapsed;
        for (char ch : instruction) {
            const bool space = ch == ' ' || ch == '\t';
            // Drops leading blanks and all but the first of a run, so the padding between mnemonic
            // and operands becomes one space.
            if (space && (collapsed.empty() || collapsed.back() == ' '))
                continue;
            collapsed += space ? ' ' : ch;
        }
        // Cutting off the address comment, or an instruction without operands, can leave a blank
        // at the end that would spoil an exact comparison.
        while (!collapsed.empty() && collapsed.back() == ' ')
            collapsed.pop_back();
        // Reading goes on after a bad instruction so that objdump's output is drained; the caller
        // sees the problem once the function returns.
        if (collapsed.find("(bad)") != std::string::npos)
            decoded.problem = "undecodable bytes";
        decoded.texts.push_back(collapsed);
    }
    ::pclose(pipe);
    ::unlink(path);
    return decoded;
}

TEST_F(EmitterTest, ObjdumpDecodesEveryFormAsExpected)
{
    if (std::system("objdump --version > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "objdump is not installed";
    for (const bool vex : {false, true}) {
        SCOPED_TRACE(vex ? "VEX" : "SSE");
        // Must be set before the entries run, because they emit according to this global and not
        // to the vex value their texts were built from.
        xEmitUseVex = vex ? 1 : 0;
        Listing listing;
        AddSimdForms(listing, vex);
        AddFrame(listing, vex);
        if (!vex) {
            AddGeneralForms(listing);
            AddBranches(listing, g_emitBuffer);
        }
        // Both passes write from the start of the same buffer. The pointer is set after the
        // listing is built and before any entry runs, as the placed entries read it.
        xSetPtr(g_emitBuffer);
        Texts expected;
        for (const auto& entry : listing.entries) {
            const Texts texts = entry();
            expected.insert(expected.end(), texts.begin(), texts.end());
        }
        const Bytes code(g_emitBuffer, xGetPtr());
        const Decoded decoded = Disassemble(code);
        ASSERT_TRUE(decoded.problem.empty()) << decoded.problem;
        // Finds output lines that the pattern in Disassemble didn't recognise, which could
        // otherwise go unnoticed.
        EXPECT_EQ(decoded.bytes, code.size()) << "bytes left undecoded";
        // Fatal on purpose: the loop below indexes both lists with the same i.
        ASSERT_EQ(decoded.texts.size(), expected.size());
        int mismatches = 0;
        // Stops after 20 differences, because one instruction of the wrong length can throw off
        // the decoding of everything behind it.
        for (size_t i = 0; i < expected.size() && mismatches < 20; ++i) {
            if (decoded.texts[i] != expected[i])
                ++mismatches;
            EXPECT_EQ(decoded.texts[i], expected[i]) << "instruction " << i;
        }
    }
    // Checked once for both passes: no listed form may have raised an emitter assertion.
    EXPECT_TRUE(Reports().empty());
}

} // namespace
