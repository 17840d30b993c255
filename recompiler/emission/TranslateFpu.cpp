// COP1: binary32 arithmetic on the raw bits of `fpr`, the condition and
// divide-by-zero bits of `fcr31`. Only DIV.S by zero and CVT.W.S have rules of
// their own; nothing is clamped and the host's floating-point state is never
// touched. The accumulator forms keep ACC in `fpuSpare`.
#include "Translate.h"

namespace recomp {

namespace {

using namespace text;
using O = Opcode;

constexpr uint32_t kFcrCondition = 0x00800000u;
constexpr uint32_t kFcrDivideByZero = 0x00100000u;
// The implementation and revision word that CFC1 from register 0 answers.
constexpr uint32_t kFpuRevision = 0x2E00u;

HostCode f32(Translation& out, unsigned reg) { return "gen::f32(" + out.fpr(reg) + ")"; }
HostCode setFpr(Translation& out, unsigned reg, const HostCode& floatValue)
{
    return out.fpr(reg) + " = gen::bits(" + floatValue + ");\n";
}
HostCode acc(Translation& out) { return "gen::f32(" + out.readField(kAccField) + ")"; }

void mfc1(Translation& out, const Instruction& in) { out += out.setSx32(in.rt(), out.fpr(in.fs())); }
void mtc1(Translation& out, const Instruction& in) { out += out.fpr(in.fs()) + " = " + out.gprU32(in.rt()) + ";\n"; }

void cfc1(Translation& out, const Instruction& in)
{
    if (in.fs() == 31)
        out += out.setSx32(in.rt(), out.readField(kFcr31Field));
    else if (in.fs() == 0)
        out += out.setSx32(in.rt(), u32Literal(kFpuRevision));
    else
        out += out.setU64(in.rt(), "UINT64_C(0)");
}

void ctc1(Translation& out, const Instruction& in)
{
    // Only the control and status word is writable.
    if (in.fs() == 31)
        out += out.writeField(kFcr31Field) + " = " + out.gprU32(in.rt()) + ";\n";
}

void movS(Translation& out, const Instruction& in) { out += out.fpr(in.fd()) + " = " + out.fpr(in.fs()) + ";\n"; }
void negS(Translation& out, const Instruction& in) { out += out.fpr(in.fd()) + " = " + out.fpr(in.fs()) + " ^ 0x80000000u;\n"; }
void absS(Translation& out, const Instruction& in) { out += out.fpr(in.fd()) + " = " + out.fpr(in.fs()) + " & 0x7FFFFFFFu;\n"; }

void addS(Translation& out, const Instruction& in) { out += setFpr(out, in.fd(), f32(out, in.fs()) + " + " + f32(out, in.ft())); }
void subS(Translation& out, const Instruction& in) { out += setFpr(out, in.fd(), f32(out, in.fs()) + " - " + f32(out, in.ft())); }
void mulS(Translation& out, const Instruction& in) { out += setFpr(out, in.fd(), f32(out, in.fs()) + " * " + f32(out, in.ft())); }

// A zero divisor (either sign) gives the infinity signed like a * (+0.0) and
// sets the sticky divide-by-zero flag.
void divS(Translation& out, const Instruction& in)
{
    out += "{\n    const float a = " + f32(out, in.fs()) + ", b = " + f32(out, in.ft()) + ";\n";
    out += "    if (b == 0.0f) {\n        " + out.updateField(kFcr31Field) + " |= " + u32Literal(kFcrDivideByZero) + ";\n";
    out += "        " + out.fpr(in.fd()) + " = 0x7F800000u | (gen::bits(a * 0.0f) & 0x80000000u);\n";
    out += "    } else {\n        " + setFpr(out, in.fd(), "a / b") + "    }\n}\n";
}

// SQRT.S fd, ft reads ft alone. The GNU assembler writes the operand into fs
// and leaves ft zero; the R5900 then takes the root of f0, and so do we.
void sqrtS(Translation& out, const Instruction& in)
{
    out += setFpr(out, in.fd(), "__builtin_sqrtf(" + f32(out, in.ft()) + ")");
}

void rsqrtS(Translation& out, const Instruction& in)
{
    out += setFpr(out, in.fd(), f32(out, in.fs()) + " / __builtin_sqrtf(" + f32(out, in.ft()) + ")");
}

void cvtSW(Translation& out, const Instruction& in)
{
    out += setFpr(out, in.fd(), "float(int32_t(" + out.fpr(in.fs()) + "))");
}

// |value| >= 2^31, infinities and NaNs saturate by their sign bit.
void cvtWS(Translation& out, const Instruction& in)
{
    out += "{\n    const uint32_t v = " + out.fpr(in.fs()) + ";\n";
    out += "    " + out.fpr(in.fd()) + " = (v & 0x7F800000u) > 0x4E800000u ? ((v >> 31) ? 0x80000000u : 0x7FFFFFFFu)\n";
    out += "                                                : uint32_t(int32_t(gen::f32(v)));\n}\n";
}

void compare(Translation& out, const HostCode& test)
{
    // Noted in the order written: the assignment comes first.
    const HostCode fcr31 = out.writeField(kFcr31Field);
    out += fcr31 + " = (" + out.readField(kFcr31Field) + " & " + u32Literal(~kFcrCondition) + ") | (uint32_t(" + test +
           ") << 23);\n";
}

// Quiet comparisons: a NaN operand gives false and raises nothing.
void cEqS(Translation& out, const Instruction& in) { compare(out, f32(out, in.fs()) + " == " + f32(out, in.ft())); }
void cLtS(Translation& out, const Instruction& in)
{
    compare(out, "__builtin_isless(" + f32(out, in.fs()) + ", " + f32(out, in.ft()) + ")");
}
void cLeS(Translation& out, const Instruction& in)
{
    compare(out, "__builtin_islessequal(" + f32(out, in.fs()) + ", " + f32(out, in.ft()) + ")");
}
void cFS(Translation& out, const Instruction&)
{
    out += out.updateField(kFcr31Field) + " &= " + u32Literal(~kFcrCondition) + ";\n";
}

// The accumulator forms: each product is rounded before it is added.
void addaS(Translation& out, const Instruction& in)
{
    out += out.writeField(kAccField) + " = gen::bits(" + f32(out, in.fs()) + " + " + f32(out, in.ft()) + ");\n";
}
void subaS(Translation& out, const Instruction& in)
{
    out += out.writeField(kAccField) + " = gen::bits(" + f32(out, in.fs()) + " - " + f32(out, in.ft()) + ");\n";
}
void mulaS(Translation& out, const Instruction& in)
{
    out += out.writeField(kAccField) + " = gen::bits(" + f32(out, in.fs()) + " * " + f32(out, in.ft()) + ");\n";
}
// MADD.S and MSUB.S (op "+" or "-"): fd = ACC op the rounded product.
void multiplyAccumulate(Translation& out, const Instruction& in, const char* op)
{
    out += "{\n    const float p = " + f32(out, in.fs()) + " * " + f32(out, in.ft()) + ";\n    " +
           setFpr(out, in.fd(), acc(out) + " " + op + " p") + "}\n";
}
void maddS(Translation& out, const Instruction& in) { multiplyAccumulate(out, in, "+"); }
void msubS(Translation& out, const Instruction& in) { multiplyAccumulate(out, in, "-"); }

// MADDA.S and MSUBA.S: the same into ACC.
void multiplyAccumulateIntoAcc(Translation& out, const Instruction& in, const char* op)
{
    // Noted in the order written: the assignment comes first.
    const HostCode product = "{\n    const float p = " + f32(out, in.fs()) + " * " + f32(out, in.ft()) + ";\n";
    const HostCode accTarget = out.writeField(kAccField);
    out += product + "    " + accTarget + " = gen::bits(" + acc(out) + " " + op + " p);\n}\n";
}
void maddaS(Translation& out, const Instruction& in) { multiplyAccumulateIntoAcc(out, in, "+"); }
void msubaS(Translation& out, const Instruction& in) { multiplyAccumulateIntoAcc(out, in, "-"); }

void maxS(Translation& out, const Instruction& in)
{
    out += "{\n    const float a = " + f32(out, in.fs()) + ", b = " + f32(out, in.ft()) + ";\n    " + setFpr(out, in.fd(), "a > b ? a : b") + "}\n";
}
void minS(Translation& out, const Instruction& in)
{
    out += "{\n    const float a = " + f32(out, in.fs()) + ", b = " + f32(out, in.ft()) + ";\n    " + setFpr(out, in.fd(), "a < b ? a : b") + "}\n";
}

}  // namespace

void registerFpuTranslators(TranslatorTable& t)
{
    t[size_t(O::Mfc1)] = mfc1;
    t[size_t(O::Mtc1)] = mtc1;
    t[size_t(O::Cfc1)] = cfc1;
    t[size_t(O::Ctc1)] = ctc1;
    t[size_t(O::MovS)] = movS;
    t[size_t(O::NegS)] = negS;
    t[size_t(O::AbsS)] = absS;
    t[size_t(O::AddS)] = addS;
    t[size_t(O::SubS)] = subS;
    t[size_t(O::MulS)] = mulS;
    t[size_t(O::DivS)] = divS;
    t[size_t(O::SqrtS)] = sqrtS;
    t[size_t(O::RsqrtS)] = rsqrtS;
    t[size_t(O::CvtSW)] = cvtSW;
    t[size_t(O::CvtWS)] = cvtWS;
    t[size_t(O::CEqS)] = cEqS;
    t[size_t(O::CLtS)] = cLtS;
    t[size_t(O::CLeS)] = cLeS;
    t[size_t(O::CFS)] = cFS;
    t[size_t(O::AddaS)] = addaS;
    t[size_t(O::SubaS)] = subaS;
    t[size_t(O::MulaS)] = mulaS;
    t[size_t(O::MaddS)] = maddS;
    t[size_t(O::MsubS)] = msubS;
    t[size_t(O::MaddaS)] = maddaS;
    t[size_t(O::MsubaS)] = msubaS;
    t[size_t(O::MaxS)] = maxS;
    t[size_t(O::MinS)] = minS;
}

}  // namespace recomp
