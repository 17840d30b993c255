// Integer arithmetic, logic, shifts, compares, conditional moves, HI/LO with
// multiply and divide, and the shift-amount register.
#include "Translate.h"

namespace recomp {

namespace {

using namespace text;
using O = Opcode;

// The sum or difference is taken in 32 bits, so the upper halves of rs and rt play no part, and
// the wrapped word is then sign-extended by setSx32. Example: 0x7FFFFFFF + 1 gives the word
// 0x80000000, and rd holds 0xFFFFFFFF80000000. Nothing traps here; the trapping forms go through
// trapping().
void binary32(Translation& out, const Instruction& in, const char* op)
{
    out += out.setSx32(in.rd(), "uint32_t(" + out.gprU32(in.rs()) + " " + op + " " + out.gprU32(in.rt()) + ")");
}

// Works on the full 64-bit values and wraps modulo 2^64. The logical operations come here too,
// since there is no 32-bit form of them that would drop the upper half.
void binary64(Translation& out, const Instruction& in, const char* op)
{
    out += out.setU64(in.rd(), out.gprU64(in.rs()) + " " + op + " " + out.gprU64(in.rt()));
}

void addu(Translation& out, const Instruction& in) { binary32(out, in, "+"); }
void subu(Translation& out, const Instruction& in) { binary32(out, in, "-"); }
void daddu(Translation& out, const Instruction& in) { binary64(out, in, "+"); }
void dsubu(Translation& out, const Instruction& in) { binary64(out, in, "-"); }
void and_(Translation& out, const Instruction& in) { binary64(out, in, "&"); }
void or_(Translation& out, const Instruction& in) { binary64(out, in, "|"); }
void xor_(Translation& out, const Instruction& in) { binary64(out, in, "^"); }

void nor(Translation& out, const Instruction& in)
{
    out += out.setU64(in.rd(), "~(" + out.gprU64(in.rs()) + " | " + out.gprU64(in.rt()) + ")");
}

// Of two sign-extended 32-bit values the low words compare the same, signed
// and unsigned.
void slt(Translation& out, const Instruction& in)
{
    // narrow() is asked while translating, so just one of the two comparisons is emitted. Both
    // operands have to be narrow: with 0x100000000 in rs and 1 in rt the low words would say 0 <
    // 1, although the full comparison is false.
    if (out.narrow(in.rs()) && out.narrow(in.rt()))
        out += out.setU64(in.rd(), "uint64_t(" + out.gprS32(in.rs()) + " < " + out.gprS32(in.rt()) + ")");
    else
        out += out.setU64(in.rd(), "uint64_t(" + out.gprS64(in.rs()) + " < " + out.gprS64(in.rt()) + ")");
}

void sltu(Translation& out, const Instruction& in)
{
    // Sign extension keeps unsigned order as well: -1 against 1 is 0xFFFFFFFF < 1 in the low words
    // and 0xFFFFFFFFFFFFFFFF < 1 in full, false both ways.
    if (out.narrow(in.rs()) && out.narrow(in.rt()))
        out += out.setU64(in.rd(), "uint64_t(" + out.gprU32(in.rs()) + " < " + out.gprU32(in.rt()) + ")");
    else
        out += out.setU64(in.rd(), "uint64_t(" + out.gprU64(in.rs()) + " < " + out.gprU64(in.rt()) + ")");
}

// Selects both the width and the operator in trapping(). The caller has to pass a right-hand side
// of the same width: 32-bit text for Add32 and Sub32, 64-bit text for Add64 and Sub64.
enum class Trap { Add32, Sub32, Add64, Sub64 };

// Trapping add/subtract: on overflow the destination keeps its value.
void trapping(Translation& out, const Instruction& in, unsigned dest, const HostCode& rhs, Trap op)
{
    const bool subtract = op == Trap::Sub32 || op == Trap::Sub64;
    const bool wide = op == Trap::Add64 || op == Trap::Sub64;
    const std::string type = wide ? "uint64_t" : "uint32_t";
    const std::string signBit = wide ? "63" : "31";
    // The pc is stored ahead of the arithmetic, so that it names this instruction if the exception
    // below is raised.
    out += out.storePc(in.address);
    // The operands are copied into locals inside their own block; the destination may therefore be
    // the same register as a source, and the names a, b and r do not clash with those of the next
    // instruction.
    out += "{\n    const " + type + " a = " + (wide ? out.gprU64(in.rs()) : out.gprU32(in.rs())) + ", b = " + rhs +
           ";\n";
    out += "    const " + type + " r = a " + (subtract ? "-" : "+") + " b;\n";
    // The sign bit of this expression is set exactly on signed overflow: for an add when r differs
    // in sign from both operands, for a subtract when a and b differ in sign and r differs from a.
    // Add example: a = 0x7FFFFFFF, b = 1, r = 0x80000000 gives 0xFFFFFFFF & 0x80000001, and
    // shifted right by 31 that is 1. The arithmetic is unsigned, so the wrap itself is well
    // defined in the generated C++.
    const std::string overflow = (subtract ? "((a ^ b) & (a ^ r)) >> " : "((a ^ r) & (b ^ r)) >> ") + signBit;
    out.noteRuntimeCall();
    out += "    if (" + overflow + ")\n        raiseGuestException(runtime, ctx, 12);\n";
    // With register zero as destination no else branch is written, but the overflow test stays,
    // because the exception is an effect of its own.
    if (dest)
        out += "    else\n        " + (wide ? out.setU64(dest, "r") : out.setSx32(dest, "r"));
    out += "}\n";
}

void add(Translation& out, const Instruction& in)
{
    trapping(out, in, in.rd(), out.gprU32(in.rt()), Trap::Add32);
}
void sub(Translation& out, const Instruction& in)
{
    trapping(out, in, in.rd(), out.gprU32(in.rt()), Trap::Sub32);
}
void dadd(Translation& out, const Instruction& in)
{
    trapping(out, in, in.rd(), out.gprU64(in.rt()), Trap::Add64);
}
void dsub(Translation& out, const Instruction& in)
{
    trapping(out, in, in.rd(), out.gprU64(in.rt()), Trap::Sub64);
}
// The immediate is sign-extended to 32 bits before it is added: -1 becomes 0xFFFFFFFF. Adding it
// to 0x80000000 gives 0x7FFFFFFF, which the sign test reports as overflow. The destination is rt,
// as in the other immediate forms.
void addi(Translation& out, const Instruction& in)
{
    trapping(out, in, in.rt(), u32Literal(uint32_t(in.simm())), Trap::Add32);
}
void daddi(Translation& out, const Instruction& in)
{
    trapping(out, in, in.rt(), simm64Literal(in), Trap::Add64);
}

void addiu(Translation& out, const Instruction& in)
{
    // Register zero plus an immediate is a constant, so the sign-extended 64-bit literal is
    // written directly and no addition is left for the generated code.
    if (in.rs() == 0) {
        out += out.setU64(in.rt(), simm64Literal(in));
        return;
    }
    out += out.setSx32(in.rt(), "uint32_t(" + out.gprU32(in.rs()) + " + " + u32Literal(uint32_t(in.simm())) + ")");
}

void daddiu(Translation& out, const Instruction& in)
{
    out += out.setU64(in.rt(), out.gprU64(in.rs()) + " + " + simm64Literal(in));
}

// The immediate is signed and goes into the text as a decimal number. The wide form wraps it in
// INT64_C to match the 64-bit operand.
void slti(Translation& out, const Instruction& in)
{
    if (out.narrow(in.rs()))
        out += out.setU64(in.rt(), "uint64_t(" + out.gprS32(in.rs()) + " < " + std::to_string(in.simm()) + ")");
    else
        out += out.setU64(in.rt(), "uint64_t(" + out.gprS64(in.rs()) + " < INT64_C(" + std::to_string(in.simm()) + "))");
}

// The immediate is sign-extended first and only then compared as unsigned. An immediate of -1 is
// thus the largest value of the chosen width, and the result is 1 for every rs except all ones.
void sltiu(Translation& out, const Instruction& in)
{
    if (out.narrow(in.rs()))
        out += out.setU64(in.rt(), "uint64_t(" + out.gprU32(in.rs()) + " < " + u32Literal(uint32_t(in.simm())) + ")");
    else
        out += out.setU64(in.rt(), "uint64_t(" + out.gprU64(in.rs()) + " < " + simm64Literal(in) + ")");
}

// The logical immediates are zero-extended, unlike the arithmetic ones: ANDI clears everything
// from bit 16 up, while ORI and XORI leave those bits as they are in rs.
void andi(Translation& out, const Instruction& in)
{
    out += out.setU64(in.rt(), out.gprU64(in.rs()) + " & " + u64Literal(in.uimm()));
}
void ori(Translation& out, const Instruction& in)
{
    out += out.setU64(in.rt(), out.gprU64(in.rs()) + " | " + u64Literal(in.uimm()));
}
void xori(Translation& out, const Instruction& in)
{
    out += out.setU64(in.rt(), out.gprU64(in.rs()) + " ^ " + u64Literal(in.uimm()));
}

void lui(Translation& out, const Instruction& in)
{
    // The shift is done unsigned, then the word is reinterpreted as signed and widened. An
    // immediate of 0x8000 gives 0x80000000 and so the constant 0xFFFFFFFF80000000.
    out += out.setU64(in.rt(), u64Literal(uint64_t(int64_t(int32_t(uint32_t(in.uimm()) << 16)))));
}

// The amount is C++ text and must evaluate to 0..31, since shifting a 32-bit value by more is
// undefined on the host. The result is sign-extended for each kind, SRL included: 0x80000000
// shifted right by 0 gives 0xFFFFFFFF80000000. Any kind other than "sra" and "sll" is emitted as a
// logical right shift.
void shift32(Translation& out, const Instruction& in, const HostCode& amount, const char* kind)
{
    // Copied into a std::string so that == compares the characters and not the pointers.
    const std::string s = kind;
    if (s == "sra")
        out += out.setSx32(in.rd(), "uint32_t(" + out.gprS32(in.rt()) + " >> " + amount + ")");
    else
        out += out.setSx32(in.rd(), "uint32_t(" + out.gprU32(in.rt()) + (s == "sll" ? " << " : " >> ") + amount + ")");
}

// The 64-bit counterpart of shift32; here the amount must lie in 0..63 and the result needs no
// extension.
void shift64(Translation& out, const Instruction& in, const HostCode& amount, const char* kind)
{
    const std::string s = kind;
    if (s == "sra")
        out += out.setU64(in.rd(), "uint64_t(" + out.gprS64(in.rt()) + " >> " + amount + ")");
    else
        out += out.setU64(in.rd(), out.gprU64(in.rt()) + (s == "sll" ? " << " : " >> ") + amount);
}

void sll(Translation& out, const Instruction& in) { shift32(out, in, std::to_string(in.sa()), "sll"); }
void srl(Translation& out, const Instruction& in) { shift32(out, in, std::to_string(in.sa()), "srl"); }
void sra(Translation& out, const Instruction& in) { shift32(out, in, std::to_string(in.sa()), "sra"); }
void dsll(Translation& out, const Instruction& in) { shift64(out, in, std::to_string(in.sa()), "sll"); }
void dsrl(Translation& out, const Instruction& in) { shift64(out, in, std::to_string(in.sa()), "srl"); }
void dsra(Translation& out, const Instruction& in) { shift64(out, in, std::to_string(in.sa()), "sra"); }
// The sa field reaches only 31, so these three forms add 32 to cover 32..63: sa = 4 shifts by 36.
void dsll32(Translation& out, const Instruction& in) { shift64(out, in, std::to_string(in.sa() + 32), "sll"); }
void dsrl32(Translation& out, const Instruction& in) { shift64(out, in, std::to_string(in.sa() + 32), "srl"); }
void dsra32(Translation& out, const Instruction& in) { shift64(out, in, std::to_string(in.sa() + 32), "sra"); }

// Masks the register's count to the width of the shift, 31 or 63, which keeps the host shift
// defined: a count of 33 becomes 1 under mask 31 and stays 33 under mask 63. The outer parentheses
// are needed because & binds more loosely than << and >>.
HostCode amount(Translation& out, const Instruction& in, unsigned mask)
{
    return "(" + out.gprU32(in.rs()) + " & " + std::to_string(mask) + "u)";
}

void sllv(Translation& out, const Instruction& in) { shift32(out, in, amount(out, in, 31), "sll"); }
void srlv(Translation& out, const Instruction& in) { shift32(out, in, amount(out, in, 31), "srl"); }
void srav(Translation& out, const Instruction& in) { shift32(out, in, amount(out, in, 31), "sra"); }
void dsllv(Translation& out, const Instruction& in) { shift64(out, in, amount(out, in, 63), "sll"); }
void dsrlv(Translation& out, const Instruction& in) { shift64(out, in, amount(out, in, 63), "srl"); }
void dsrav(Translation& out, const Instruction& in) { shift64(out, in, amount(out, in, 63), "sra"); }

// MOVZ and MOVN move all 128 bits.
void conditionalMove(Translation& out, const Instruction& in, const char* test)
{
    // Register zero cannot change, so the whole instruction vanishes, including the write of the
    // upper half.
    if (in.rd() == 0)
        return;
    // The destination keeps its value when the condition fails: it is read.
    (void)out.gprU64(in.rd());
    // The condition looks at all 64 bits of rt and is evaluated once, before either half is
    // written, so rd may be the same register as rt.
    out += "if (" + out.gprU64(in.rt()) + " " + test + " 0) {\n    " + out.setU64(in.rd(), out.gprU64(in.rs()));
    out += "    " + out.gprUpper(in.rd()) + " = " + out.gprUpper(in.rs()) + ";\n}\n";
}
void movz(Translation& out, const Instruction& in) { conditionalMove(out, in, "=="); }
void movn(Translation& out, const Instruction& in) { conditionalMove(out, in, "!="); }

void moveFrom(Translation& out, const Instruction& in, size_t field)
{
    out += out.setU64(in.rd(), out.readField(field));
}
void moveTo(Translation& out, const Instruction& in, size_t field)
{
    out += out.writeField(field) + " = " + out.gprU64(in.rs()) + ";\n";
}
void mfhi(Translation& out, const Instruction& in) { moveFrom(out, in, kHiField); }
void mflo(Translation& out, const Instruction& in) { moveFrom(out, in, kLoField); }
void mfhi1(Translation& out, const Instruction& in) { moveFrom(out, in, kHi1Field); }
void mflo1(Translation& out, const Instruction& in) { moveFrom(out, in, kLo1Field); }
void mthi(Translation& out, const Instruction& in) { moveTo(out, in, kHiField); }
void mtlo(Translation& out, const Instruction& in) { moveTo(out, in, kLoField); }
void mthi1(Translation& out, const Instruction& in) { moveTo(out, in, kHi1Field); }
void mtlo1(Translation& out, const Instruction& in) { moveTo(out, in, kLo1Field); }

// The product lands in LO/HI (LO1/HI1 for pipeline 1) and, three-operand
// form, in rd.
void multiply(Translation& out, const Instruction& in, bool isSigned, bool pipeline1, bool accumulate)
{
    // The accumulating forms read both before they write them.
    const size_t loField = pipeline1 ? kLo1Field : kLoField, hiField = pipeline1 ? kHi1Field : kHiField;
    // The returned text serves below both as the target of the assignments and, in the
    // accumulating forms, as an operand. updateField is used there because the old value is
    // needed; writeField is enough when it is simply replaced.
    const HostCode lo = accumulate ? out.updateField(loField) : out.writeField(loField);
    const HostCode hi = accumulate ? out.updateField(hiField) : out.writeField(hiField);
    out += "{\n";
    if (isSigned)
        out += "    const uint64_t p = uint64_t(int64_t(" + out.gprS32(in.rs()) + ") * int64_t(" + out.gprS32(in.rt()) + "));\n";
    else
        out += "    const uint64_t p = uint64_t(" + out.gprU32(in.rs()) + ") * uint64_t(" + out.gprU32(in.rt()) + ");\n";
    if (accumulate) {
        // The accumulator is the low words of HI and LO joined. Casting LO to uint32_t drops its
        // sign extension, whose ones would otherwise spill into the HI half. Example: HI = 0, LO =
        // 0xFFFFFFFFFFFFFFFF, p = 1 gives 0xFFFFFFFF + 1 = 0x100000000, so LO becomes 0 and HI
        // becomes 1. The sum is held in a local because the next line overwrites LO.
        out += "    const uint64_t acc = ((uint64_t(uint32_t(" + hi + ")) << 32) | uint32_t(" + lo + ")) + p;\n";
        out += "    " + lo + " = gen::sx32(uint32_t(acc));\n";
        out += "    " + hi + " = gen::sx32(uint32_t(acc >> 32));\n";
    } else {
        // The low word in 32 bits: where HI is dead the host keeps no 64-bit product.
        out += "    " + lo + " = gen::sx32(" + out.gprU32(in.rs()) + " * " + out.gprU32(in.rt()) + ");\n";
        // The high word is where signedness matters: 0xFFFFFFFF times 2 leaves 0xFFFFFFFF here
        // when signed and 1 when unsigned, while the low word is 0xFFFFFFFE both ways.
        out += "    " + hi + " = gen::sx32(uint32_t(p >> 32));\n";
    }
    // rd comes last, after the final read of rs and rt, so it may name either of them. It receives
    // the new LO, already sign-extended.
    if (in.rd())
        out += "    " + out.setU64(in.rd(), lo);
    out += "}\n";
}
void mult(Translation& out, const Instruction& in) { multiply(out, in, true, false, false); }
void multu(Translation& out, const Instruction& in) { multiply(out, in, false, false, false); }
void mult1(Translation& out, const Instruction& in) { multiply(out, in, true, true, false); }
void multu1(Translation& out, const Instruction& in) { multiply(out, in, false, true, false); }
void madd(Translation& out, const Instruction& in) { multiply(out, in, true, false, true); }
void maddu(Translation& out, const Instruction& in) { multiply(out, in, false, false, true); }
void madd1(Translation& out, const Instruction& in) { multiply(out, in, true, true, true); }
void maddu1(Translation& out, const Instruction& in) { multiply(out, in, false, true, true); }

// What a zero divisor leaves: LO all ones (1 for a negative signed
// dividend) and the dividend in HI; every line begins with indent. The signed
// form tests the generated local `n`, so the caller must have declared it as
// the int32_t dividend.
HostCode zeroDivisorResult(const HostCode& lo, const HostCode& hi, const HostCode& dividend, bool isSigned,
                           const std::string& indent)
{
    // For example, a signed 5 / 0 leaves LO = -1 and HI = 5, and -5 / 0 leaves LO = 1 and HI = -5.
    const char* quotient = isSigned ? " = n < 0 ? UINT64_C(1) : ~UINT64_C(0);\n" : " = ~UINT64_C(0);\n";
    return indent + lo + quotient + indent + hi + " = gen::sx32(" + dividend + ");\n";
}

// The special cases come first: the host never divides by zero or
// 0x80000000 by -1. By the zero register the zero divisor's result is all
// there is: no division is written for the host compiler to warn about.
void divide(Translation& out, const Instruction& in, bool isSigned, bool pipeline1)
{
    // Every path below assigns both fields, so they are noted as plain writes: no old value of LO
    // or HI is needed.
    const HostCode lo = out.writeField(pipeline1 ? kLo1Field : kLoField);
    const HostCode hi = out.writeField(pipeline1 ? kHi1Field : kHiField);
    out += "{\n";
    if (in.rt() == 0 && isSigned) {
        out += "    const int32_t n = " + out.gprS32(in.rs()) + ";\n";
        out += zeroDivisorResult(lo, hi, "uint32_t(n)", true, "    ");
    } else if (in.rt() == 0) {
        // No local `n` is declared on this path, which is fine because the unsigned form takes its
        // dividend from the text passed in.
        out += zeroDivisorResult(lo, hi, out.gprU32(in.rs()), false, "    ");
    } else if (isSigned) {
        out += "    const int32_t n = " + out.gprS32(in.rs()) + ", d = " + out.gprS32(in.rt()) + ";\n";
        out += "    if (d == 0) {\n" + zeroDivisorResult(lo, hi, "uint32_t(n)", true, "        ");
        // The true quotient, 2^31, does not fit an int32_t and the division would be undefined in
        // C++. LO gets the sign-extended 0x80000000 and HI a remainder of 0. This test has to
        // stand before the general branch.
        out += "    } else if (n == INT32_MIN && d == -1) {\n        " + lo + " = UINT64_C(0xffffffff80000000);\n        " +
               hi + " = 0;\n";
        // C++ division truncates toward zero and the remainder takes the dividend's sign: -7 / 2
        // leaves LO = -3 and HI = -1.
        out += "    } else {\n        " + lo + " = gen::sx32(uint32_t(n / d));\n        " + hi +
               " = gen::sx32(uint32_t(n % d));\n    }\n";
    } else {
        out += "    const uint32_t n = " + out.gprU32(in.rs()) + ", d = " + out.gprU32(in.rt()) + ";\n";
        out += "    if (d == 0) {\n" + zeroDivisorResult(lo, hi, "n", false, "        ");
        // The division is unsigned, yet both results are stored sign-extended: 0xFFFFFFFE / 1
        // leaves LO = 0xFFFFFFFFFFFFFFFE.
        out += "    } else {\n        " + lo + " = gen::sx32(n / d);\n        " + hi + " = gen::sx32(n % d);\n    }\n";
    }
    out += "}\n";
}
void div(Translation& out, const Instruction& in) { divide(out, in, true, false); }
void divu(Translation& out, const Instruction& in) { divide(out, in, false, false); }
void div1(Translation& out, const Instruction& in) { divide(out, in, true, true); }
void divu1(Translation& out, const Instruction& in) { divide(out, in, false, true); }

void mfsa(Translation& out, const Instruction& in)
{
    // The shift amount is reached through ctx directly and not through a field accessor, so the
    // use of the context has to be noted here; the three writers below do the same.
    out.noteContext();
    out += out.setU64(in.rd(), "uint64_t(ctx->sa)");
}
void mtsa(Translation& out, const Instruction& in)
{
    out.noteContext();
    // The amount is kept in bits, and the mask limits it to 0..127, the positions within a
    // quadword.
    out += "ctx->sa = " + out.gprU32(in.rs()) + " & 0x7Fu;\n";
}
// The byte (halfword) count of an unaligned quadword as a bit count; the
// immediate is XORed in as the console does.
void mtsab(Translation& out, const Instruction& in)
{
    out.noteContext();
    // Example: rs = 5 and immediate 3 give 5 ^ 3 = 6 bytes, stored as 48 bits. The largest result
    // is 15 * 8 = 120.
    out += "ctx->sa = ((" + out.gprU32(in.rs()) + " ^ " + u32Literal(in.uimm()) + ") & 0xFu) * 8u;\n";
}
void mtsah(Translation& out, const Instruction& in)
{
    out.noteContext();
    // Example: rs = 5 and immediate 1 give 5 ^ 1 = 4 halfwords, stored as 64 bits. Three bits of
    // count suffice, for at most 7 * 16 = 112.
    out += "ctx->sa = ((" + out.gprU32(in.rs()) + " ^ " + u32Literal(in.uimm()) + ") & 0x7u) * 16u;\n";
}

}  // namespace

// Fills the slots of the integer opcodes, indexed by the opcode's numeric value, and leaves the
// other slots of the table alone. A new translator in this namespace takes effect only once it is
// entered here.
void registerIntegerTranslators(TranslatorTable& t)
{
    t[size_t(O::Add)] = add;
    t[size_t(O::Addu)] = addu;
    t[size_t(O::Sub)] = sub;
    t[size_t(O::Subu)] = subu;
    t[size_t(O::Dadd)] = dadd;
    t[size_t(O::Daddu)] = daddu;
    t[size_t(O::Dsub)] = dsub;
    t[size_t(O::Dsubu)] = dsubu;
    t[size_t(O::And)] = and_;
    t[size_t(O::Or)] = or_;
    t[size_t(O::Xor)] = xor_;
    t[size_t(O::Nor)] = nor;
    t[size_t(O::Slt)] = slt;
    t[size_t(O::Sltu)] = sltu;
    t[size_t(O::Movz)] = movz;
    t[size_t(O::Movn)] = movn;
    t[size_t(O::Addi)] = addi;
    t[size_t(O::Addiu)] = addiu;
    t[size_t(O::Daddi)] = daddi;
    t[size_t(O::Daddiu)] = daddiu;
    t[size_t(O::Slti)] = slti;
    t[size_t(O::Sltiu)] = sltiu;
    t[size_t(O::Andi)] = andi;
    t[size_t(O::Ori)] = ori;
    t[size_t(O::Xori)] = xori;
    t[size_t(O::Lui)] = lui;
    t[size_t(O::Sll)] = sll;
    t[size_t(O::Srl)] = srl;
    t[size_t(O::Sra)] = sra;
    t[size_t(O::Dsll)] = dsll;
    t[size_t(O::Dsrl)] = dsrl;
    t[size_t(O::Dsra)] = dsra;
    t[size_t(O::Dsll32)] = dsll32;
    t[size_t(O::Dsrl32)] = dsrl32;
    t[size_t(O::Dsra32)] = dsra32;
    t[size_t(O::Sllv)] = sllv;
    t[size_t(O::Srlv)] = srlv;
    t[size_t(O::Srav)] = srav;
    t[size_t(O::Dsllv)] = dsllv;
    t[size_t(O::Dsrlv)] = dsrlv;
    t[size_t(O::Dsrav)] = dsrav;
    t[size_t(O::Mfhi)] = mfhi;
    t[size_t(O::Mflo)] = mflo;
    t[size_t(O::Mthi)] = mthi;
    t[size_t(O::Mtlo)] = mtlo;
    t[size_t(O::Mfhi1)] = mfhi1;
    t[size_t(O::Mflo1)] = mflo1;
    t[size_t(O::Mthi1)] = mthi1;
    t[size_t(O::Mtlo1)] = mtlo1;
    t[size_t(O::Mult)] = mult;
    t[size_t(O::Multu)] = multu;
    t[size_t(O::Mult1)] = mult1;
    t[size_t(O::Multu1)] = multu1;
    t[size_t(O::Madd)] = madd;
    t[size_t(O::Maddu)] = maddu;
    t[size_t(O::Madd1)] = madd1;
    t[size_t(O::Maddu1)] = maddu1;
    t[size_t(O::Div)] = div;
    t[size_t(O::Divu)] = divu;
    t[size_t(O::Div1)] = div1;
    t[size_t(O::Divu1)] = divu1;
    t[size_t(O::Mfsa)] = mfsa;
    t[size_t(O::Mtsa)] = mtsa;
    t[size_t(O::Mtsab)] = mtsab;
    t[size_t(O::Mtsah)] = mtsah;
}

}  // namespace recomp
