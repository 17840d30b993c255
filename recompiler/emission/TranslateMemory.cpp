// Loads and stores: the pc store, the effective address, and the access
// through the support header's fast/slow path routines; the left/right forms
// merge through the aligned unit that holds the address.
#include "Translate.h"

#include "GuestMemoryAccess.h"

namespace recomp {

namespace {

using namespace text;
using O = Opcode;

const HostCode kAccessArgs = "rdram, ctx, runtime, ";

struct Width {
    unsigned bytes;
    const char* type;   // host type of the raw value
    const char* bits;   // suffix of the slow-path routines
};

constexpr Width kByte{1, "uint8_t", "8"}, kHalf{2, "uint16_t", "16"}, kWord{4, "uint32_t", "32"},
    kDouble{8, "uint64_t", "64"}, kQuad{16, "__m128i", "128"};

// The stack and global pointers always point into RAM: an access through them
// at an offset aligned to its width goes straight to RAM.
bool knownRamBase(const Instruction& in, const Width& width)
{
    return (in.rs() == 29 || in.rs() == 28) && (width.bytes == 16 || (uint32_t(in.simm()) & (width.bytes - 1)) == 0);
}

HostCode slowArgs(Translation& out, const Instruction& in)
{
    return ", " + u32Literal(in.address) + ", " + u32Literal(out.form().branchPc) + ")";
}

// Before and after a slow access: the countdown to the runtime and back;
// an access that raised an exception (pc is then the vector) writes the
// registers back and leaves.
SyncPoint beforeSlow(Translation& out)
{
    out.noteRuntimeCall();
    out.noteContext();
    return SyncPoint{Sync::BudgetSpill};
}
HostCode afterSlow(Translation& out, const Instruction& in) { return out.leaveAfterException(in.address); }

// The read of a plain RAM view at `address`.
HostCode plainRead(const Width& width)
{
    return width.bytes == 16 ? "gen::ramRead128(rdram, address)"
                             : HostCode("gen::ramRead<") + width.type + ">(rdram, address)";
}

// The guarded access at `address` into dest: the direct path, the other plain
// views, and the slow path, whose result goes to slowTarget and, once the
// access is known not to have raised an exception, through then.
HostCode readPaths(Translation& out, const Instruction& in, const Width& width, const HostCode& dest,
                   const HostCode& slowTarget, const HostCode& then)
{
    const HostCode bytes = std::to_string(width.bytes);
    const HostCode fast = plainRead(width);
    const HostCode first = width.bytes == 16 ? "gen::directRead128(rdram, address)"
                                                : HostCode("gen::directRead<") + width.type + ">(rdram, address)";
    HostCode code = "if (gen::directRam<" + bytes + ">(address)) [[likely]]\n    " + dest + " = " + first + ";\n";
    code += "else if (gen::plainRam<" + bytes + ">(address))\n    " + dest + " = " + fast + ";\n";
    if (out.form().leafBody) {
        out.form().syncEmitted = true;  // giving up touches no register
        out.form().givesUp = true;
        out.noteRuntimeCall();
        return code + "else\n    return GuestLeafResult{0, 0};\n";
    }
    code += "else {\n" + beforeSlow(out) + "    " + slowTarget + " = gen::slowRead" + width.bits + "(" + kAccessArgs + "address" +
            slowArgs(out, in) + ";\n" + afterSlow(out, in) + then + "}\n";
    return code;
}

// Statements that define `value` (of the width's type) from the access at
// `address` (a name already defined).
HostCode readValue(Translation& out, const Instruction& in, const Width& width, bool direct)
{
    if (direct)
        return HostCode("const ") + width.type + " value = " + plainRead(width) + ";\n";
    return HostCode(width.type) + " value;\n" + readPaths(out, in, width, "value", "value", "");
}

HostCode writeValue(Translation& out, const Instruction& in, const Width& width, const HostCode& value, bool direct)
{
    const HostCode fast = width.bytes == 16 ? "gen::ramWrite128(rdram, address, " + value + ");\n"
                                               : HostCode("gen::ramWrite<") + width.type + ">(rdram, address, " + value + ");\n";
    if (direct)
        return fast;
    const HostCode bytes = std::to_string(width.bytes);
    const HostCode first = width.bytes == 16 ? "gen::directWrite128(rdram, address, " + value + ");\n"
                                                : HostCode("gen::directWrite<") + width.type + ">(rdram, address, " + value + ");\n";
    HostCode code = "if (gen::directRam<" + bytes + ">(address)) [[likely]]\n    " + first;
    code += "else if (gen::plainRam<" + bytes + ">(address))\n    " + fast;
    code += "else {\n" + beforeSlow(out) + "    gen::slowWrite" + width.bits + "(" + kAccessArgs + "address, " + value +
            slowArgs(out, in) + ";\n" + afterSlow(out, in) + "}\n";
    return code;
}

HostCode addressLine(const HostCode& address) { return "const uint32_t address = " + address + ";\n"; }

void load(Translation& out, const Instruction& in, const Width& width, const char* extend)
{
    out += "{\n" + addressLine(out.effectiveAddress(in)) + readValue(out, in, width, knownRamBase(in, width));
    out += in.rt() ? out.setU64(in.rt(), HostCode(extend) + "(value)") : "(void)value;\n";
    out += "}\n";
}

void lb(Translation& out, const Instruction& in) { load(out, in, kByte, "gen::sx8"); }
void lbu(Translation& out, const Instruction& in) { load(out, in, kByte, "uint64_t"); }
void lh(Translation& out, const Instruction& in) { load(out, in, kHalf, "gen::sx16"); }
void lhu(Translation& out, const Instruction& in) { load(out, in, kHalf, "uint64_t"); }
void lw(Translation& out, const Instruction& in) { load(out, in, kWord, "gen::sx32"); }
void lwu(Translation& out, const Instruction& in) { load(out, in, kWord, "uint64_t"); }
void ld(Translation& out, const Instruction& in) { load(out, in, kDouble, ""); }

HostCode quadAddress(Translation& out, const Instruction& in) { return "(" + out.effectiveAddress(in) + " & ~0xFu)"; }

// All 128 bits: the low half to the register's local, the high half to the context.
void lq(Translation& out, const Instruction& in)
{
    out += "{\n" + addressLine(quadAddress(out, in)) + readValue(out, in, kQuad, knownRamBase(in, kQuad));
    if (in.rt() != 0) {
        out += out.setU64(in.rt(), "gen::quadLow(value)");
        out += out.gprUpper(in.rt()) + " = gen::quadHigh(value);\n";
    } else {
        out += "(void)value;\n";
    }
    out += "}\n";
}

void store(Translation& out, const Instruction& in, const Width& width, const HostCode& value)
{
    out += "{\n" + addressLine(out.effectiveAddress(in)) + writeValue(out, in, width, value, knownRamBase(in, width)) + "}\n";
}

void sb(Translation& out, const Instruction& in) { store(out, in, kByte, "uint8_t(" + out.gprU32(in.rt()) + ")"); }
void sh(Translation& out, const Instruction& in) { store(out, in, kHalf, "uint16_t(" + out.gprU32(in.rt()) + ")"); }
void sw(Translation& out, const Instruction& in) { store(out, in, kWord, out.gprU32(in.rt())); }
void sd(Translation& out, const Instruction& in) { store(out, in, kDouble, out.gprU64(in.rt())); }

void sq(Translation& out, const Instruction& in)
{
    const HostCode value = in.rt() ? "gen::quad(" + out.gprU64(in.rt()) + ", " + out.gprUpper(in.rt()) + ")" : "_mm_setzero_si128()";
    out += "{\n" + addressLine(quadAddress(out, in)) + writeValue(out, in, kQuad, value, knownRamBase(in, kQuad)) + "}\n";
}

// Each path writes the register itself, so that the word goes straight
// into a host FPU register; a faulting access leaves it as it was.
void lwc1(Translation& out, const Instruction& in)
{
    const HostCode reg = out.fpr(in.ft());
    out += "{\n" + addressLine(out.effectiveAddress(in));
    if (knownRamBase(in, kWord)) {
        out += reg + " = gen::ramRead<uint32_t>(rdram, address);\n}\n";
        return;
    }
    out += readPaths(out, in, kWord, reg, "const uint32_t value", reg + " = value;\n") + "}\n";
}

void swc1(Translation& out, const Instruction& in)
{
    store(out, in, kWord, out.fpr(in.ft()));
}

void lqc2(Translation& out, const Instruction& in)
{
    out.noteContext();
    out += "{\n" + addressLine(quadAddress(out, in)) + readValue(out, in, kQuad, knownRamBase(in, kQuad));
    // VF0 is constant: the access still happens, its value goes nowhere.
    if (in.ft() != 0)
        out += "ctx->vf[" + std::to_string(in.ft()) + "].v = _mm_castsi128_ps(value);\n";
    else
        out += "(void)value;\n";
    out += "}\n";
}

void sqc2(Translation& out, const Instruction& in)
{
    out.noteContext();
    out += "{\n" + addressLine(quadAddress(out, in)) +
           writeValue(out, in, kQuad, "_mm_castps_si128(ctx->vf[" + std::to_string(in.ft()) + "].v)", knownRamBase(in, kQuad)) +
           "}\n";
}

// Left/right word forms: one read of the aligned word, a merge, and for
// stores one write back.
void unalignedWordAlone(Translation& out, const Instruction& in)
{
    out += "{\nconst uint32_t a = " + out.effectiveAddress(in) + ";\n";
    out += "const uint32_t k = a & 3u;\n";
    out += addressLine("a & ~3u") + readValue(out, in, kWord, false) + "const uint32_t m = value;\n";
    const HostCode rt = out.gprU32(in.rt());
    switch (in.op) {
    case O::Lwl:
        out += "const uint32_t s = 8u * (3u - k);\n";
        if (in.rt())
            out += out.setSx32(in.rt(), "(m << s) | (" + rt + " & ~(0xFFFFFFFFu << s))");
        break;
    case O::Lwr:
        out += "const uint32_t s = 8u * k;\n";
        out += "const uint32_t keep = k == 0 ? 0u : 0xFFFFFFFFu << (32u - s);\n";
        if (in.rt()) {
            // Only an aligned LWR fills the word and sign-extends it.
            out += "const uint32_t r = (m >> s) | (" + rt + " & keep);\n";
            out += "if (k == 0)\n    " + out.setSx32(in.rt(), "r");
            out += "else\n    " + out.setU64(in.rt(), "(" + out.gprU64(in.rt()) + " & UINT64_C(0xffffffff00000000)) | r");
        }
        break;
    case O::Swl:
        out += "const uint32_t s = 8u * (3u - k);\n";
        out += writeValue(out, in, kWord, "(" + rt + " >> s) | (m & ~(0xFFFFFFFFu >> s))", false);
        break;
    default:  // Swr
        out += "const uint32_t s = 8u * k;\n";
        out += writeValue(out, in, kWord, "(" + rt + " << s) | (m & ~(0xFFFFFFFFu << s))", false);
        break;
    }
    out += "}\n";
}

void unalignedDoubleAlone(Translation& out, const Instruction& in)
{
    out += "{\nconst uint32_t a = " + out.effectiveAddress(in) + ";\n";
    out += "const uint32_t k = a & 7u;\n";
    out += addressLine("a & ~7u") + readValue(out, in, kDouble, false) + "const uint64_t m = value;\n";
    const HostCode rt = out.gprU64(in.rt());
    const HostCode ones = "~UINT64_C(0)";
    switch (in.op) {
    case O::Ldl:
        out += "const uint32_t s = 8u * (7u - k);\n";
        if (in.rt())
            out += out.setU64(in.rt(), "(m << s) | (" + rt + " & ~(" + ones + " << s))");
        break;
    case O::Ldr:
        out += "const uint32_t s = 8u * k;\n";
        out += "const uint64_t keep = k == 0 ? 0 : " + ones + " << (64u - s);\n";
        if (in.rt())
            out += out.setU64(in.rt(), "(m >> s) | (" + rt + " & keep)");
        break;
    case O::Sdl:
        out += "const uint32_t s = 8u * (7u - k);\n";
        out += writeValue(out, in, kDouble, "(" + rt + " >> s) | (m & ~(" + ones + " >> s))", false);
        break;
    default:  // Sdr
        out += "const uint32_t s = 8u * k;\n";
        out += writeValue(out, in, kDouble, "(" + rt + " << s) | (m & ~(" + ones + " << s))", false);
        break;
    }
    out += "}\n";
}

// A pair of left/right accesses to one word or doubleword (see
// RegisterForm::pairPart) is one access at its lowest byte when both of its
// ends lie in plain RAM; otherwise each part runs on its own, as the first
// part then did.
void pairPart(Translation& out, const Instruction& in, unsigned bytes, void (*alone)(Translation&, const Instruction&))
{
    RegisterForm& form = out.form();
    const int part = form.pairPart;
    const HostCode low = "uint32_t(" + out.gprU32(in.rs()) + " + " + u32Literal(uint32_t(form.pairLowOffset)) + ")";
    const HostCode inRam =
        "gen::directRam<1>(" + low + ") && gen::directRam<1>(uint32_t(" + low + " + " + u32Literal(bytes - 1) + "))";
    HostCode own;
    form.pairPart = 0;
    Translation ownOut(own, form);
    alone(ownOut, in);
    form.pairPart = part;
    if (part == 1) {
        out += "if (!(" + inRam + ")) {\n" + own + "}\n";
        return;
    }
    HostCode whole;
    switch (in.op) {
    case O::Lwl: case O::Lwr:
        whole = out.setSx32(in.rt(), "gen::directRead<uint32_t>(rdram, " + low + ")");
        break;
    case O::Ldl: case O::Ldr:
        whole = out.setU64(in.rt(), "gen::directRead<uint64_t>(rdram, " + low + ")");
        break;
    case O::Swl: case O::Swr:
        whole = "gen::directWrite<uint32_t>(rdram, " + low + ", " + out.gprU32(in.rt()) + ");\n";
        break;
    default:  // Sdl, Sdr
        whole = "gen::directWrite<uint64_t>(rdram, " + low + ", " + out.gprU64(in.rt()) + ");\n";
        break;
    }
    out += "if (" + inRam + ") {\n" + whole + "} else {\n" + own + "}\n";
}

void unalignedWord(Translation& out, const Instruction& in)
{
    if (out.form().pairPart)
        pairPart(out, in, 4, unalignedWordAlone);
    else
        unalignedWordAlone(out, in);
}

void unalignedDouble(Translation& out, const Instruction& in)
{
    if (out.form().pairPart)
        pairPart(out, in, 8, unalignedDoubleAlone);
    else
        unalignedDoubleAlone(out, in);
}

struct KnownForm {
    Opcode op;
    unsigned bytes;
    const char* type;       // host type of the access
    const char* extend;     // loads: the extension of the raw value; null for stores
    const char* suffix;     // the guarded entry point's width
};

constexpr KnownForm kKnownForms[] = {
    {O::Lb, 1, "uint8_t", "gen::sx8", "8"},       {O::Lbu, 1, "uint8_t", "uint64_t", "8"},
    {O::Lh, 2, "uint16_t", "gen::sx16", "16"},    {O::Lhu, 2, "uint16_t", "uint64_t", "16"},
    {O::Lw, 4, "uint32_t", "gen::sx32", "32"},    {O::Lwu, 4, "uint32_t", "uint64_t", "32"},
    {O::Ld, 8, "uint64_t", "", "64"},             {O::Sb, 1, "uint8_t", nullptr, "8"},
    {O::Sh, 2, "uint16_t", nullptr, "16"},        {O::Sw, 4, "uint32_t", nullptr, "32"},
    {O::Sd, 8, "uint64_t", nullptr, "64"},
};

}  // namespace

bool translateKnownAddressAccess(Translation& out, const Instruction& in, uint32_t address)
{
    const KnownForm* form = nullptr;
    for (const KnownForm& candidate : kKnownForms)
        if (candidate.op == in.op)
            form = &candidate;
    if (!form)
        return false;
    const bool slow = requiresSlowPath(address);
    const uint32_t offset = address & guest_memory::kRamMask;
    if (!slow && offset > guest_memory::kRamSize - form->bytes)
        return false;  // wraps: the general form handles it byte by byte
    const HostCode value = form->extend ? HostCode() : "uint" + std::to_string(form->bytes * 8) + "_t(" +
                                                                 (form->bytes == 8 ? out.gprU64(in.rt()) : out.gprU32(in.rt())) + ")";
    if (slow) {
        // A device window: the guarded entry point, as any slow access.
        const HostCode args = "(" + kAccessArgs + u32Literal(address) + (form->extend ? "" : ", " + value) + slowArgs(out, in);
        out += "{\n" + beforeSlow(out);
        if (form->extend)
            out += HostCode("const ") + form->type + " value = gen::slowRead" + form->suffix + args + ";\n";
        else
            out += HostCode("gen::slowWrite") + form->suffix + args + ";\n";
        out += afterSlow(out, in);
        if (form->extend)
            out += in.rt() ? out.setU64(in.rt(), HostCode(form->extend) + "(value)") : "(void)value;\n";
        out += "}\n";
    } else if (form->extend) {
        const HostCode access = "guest_memory::loadRam<" + HostCode(form->type) + ">(rdram, " + u32Literal(offset) + ")";
        if (in.rt() == 0)
            out += "(void)" + access + ";\n";
        else
            out += out.setU64(in.rt(), HostCode(form->extend) + "(" + access + ")");
    } else {
        out += "guest_memory::storeRam<" + HostCode(form->type) + ">(rdram, " + u32Literal(offset) + ", " + value +
               ");\n";
    }
    return true;
}

void registerMemoryTranslators(TranslatorTable& t)
{
    t[size_t(O::Lb)] = lb;
    t[size_t(O::Lbu)] = lbu;
    t[size_t(O::Lh)] = lh;
    t[size_t(O::Lhu)] = lhu;
    t[size_t(O::Lw)] = lw;
    t[size_t(O::Lwu)] = lwu;
    t[size_t(O::Ld)] = ld;
    t[size_t(O::Lq)] = lq;
    t[size_t(O::Sb)] = sb;
    t[size_t(O::Sh)] = sh;
    t[size_t(O::Sw)] = sw;
    t[size_t(O::Sd)] = sd;
    t[size_t(O::Sq)] = sq;
    t[size_t(O::Lwl)] = unalignedWord;
    t[size_t(O::Lwr)] = unalignedWord;
    t[size_t(O::Swl)] = unalignedWord;
    t[size_t(O::Swr)] = unalignedWord;
    t[size_t(O::Ldl)] = unalignedDouble;
    t[size_t(O::Ldr)] = unalignedDouble;
    t[size_t(O::Sdl)] = unalignedDouble;
    t[size_t(O::Sdr)] = unalignedDouble;
    t[size_t(O::Lwc1)] = lwc1;
    t[size_t(O::Swc1)] = swc1;
    t[size_t(O::Lqc2)] = lqc2;
    t[size_t(O::Sqc2)] = sqc2;
    t[size_t(O::Cache)] = translateNoEffect;
    t[size_t(O::Pref)] = translateNoEffect;
}

}  // namespace recomp
