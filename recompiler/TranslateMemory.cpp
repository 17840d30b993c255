// Loads and stores: the pc store, the effective address, and the access
// through the support header's fast/slow path routines; the left/right forms
// merge through the aligned unit that holds the address.
#include "Translate.h"

#include "GuestMemoryAccess.h"

namespace recomp {

namespace {

using namespace text;
using O = Opcode;

// Ends in a comma and a space because the address expression is appended straight after it. The
// three names must be in scope wherever the generated text is placed.
const std::string kAccessArgs = "rdram, ctx, runtime, ";

// Builds the statement from the inside out: the access, then `extend` around it, then the register
// write. `extend` may be a function or a type name, as both read the same in front of parentheses.
// The pc store is emitted first, so it has run by the time the access routine receives ctx.
void load(std::string& out, const Instruction& in, const char* width, const char* extend)
{
    out += storePc(in.address);
    const std::string access = std::string("gen::load") + width + "(" + kAccessArgs + effectiveAddress(in) + ")";
    // Register 0 cannot be written, but the access is still emitted, since a read can have effects
    // of its own.
    if (in.rt() == 0) {
        out += "(void)" + access + ";\n";
        return;
    }
    out += setU64(in.rt(), std::string(extend) + "(" + access + ")");
}

void lb(std::string& out, const Instruction& in) { load(out, in, "8", "gen::sx8"); }
void lbu(std::string& out, const Instruction& in) { load(out, in, "8", "uint64_t"); }
void lh(std::string& out, const Instruction& in) { load(out, in, "16", "gen::sx16"); }
void lhu(std::string& out, const Instruction& in) { load(out, in, "16", "uint64_t"); }
void lw(std::string& out, const Instruction& in) { load(out, in, "32", "gen::sx32"); }
void lwu(std::string& out, const Instruction& in) { load(out, in, "32", "uint64_t"); }
// With an empty `extend` the access just ends up in parentheses: all 64 bits are already there.
void ld(std::string& out, const Instruction& in) { load(out, in, "64", ""); }

// Quadword accesses drop the low four address bits instead of requiring alignment: 0x1008 accesses
// 0x1000.
std::string quadAddress(const Instruction& in) { return "(" + effectiveAddress(in) + " & ~0xFu)"; }

// Assigns the whole 128-bit register through .v, where the narrower loads go through setU64.
void lq(std::string& out, const Instruction& in)
{
    out += storePc(in.address);
    const std::string access = "gen::load128(" + kAccessArgs + quadAddress(in) + ")";
    if (in.rt() == 0)
        out += "(void)" + access + ";\n";
    else
        out += "ctx->gpr[" + std::to_string(in.rt()) + "].v = " + access + ";\n";
}

// `value` is source text, not a number: it must be a complete expression already cut to the width
// of the access.
void store(std::string& out, const Instruction& in, const char* width, const std::string& value)
{
    out += storePc(in.address);
    out += std::string("gen::store") + width + "(" + kAccessArgs + effectiveAddress(in) + ", " + value + ");\n";
}

// The cast keeps the low byte: a register holding 0x1234 stores 0x34.
void sb(std::string& out, const Instruction& in) { store(out, in, "8", "uint8_t(" + gprU32(in.rt()) + ")"); }
void sh(std::string& out, const Instruction& in) { store(out, in, "16", "uint16_t(" + gprU32(in.rt()) + ")"); }
void sw(std::string& out, const Instruction& in) { store(out, in, "32", gprU32(in.rt())); }
void sd(std::string& out, const Instruction& in) { store(out, in, "64", gprU64(in.rt())); }

void sq(std::string& out, const Instruction& in)
{
    out += storePc(in.address);
    out += "gen::store128(" + kAccessArgs + quadAddress(in) + ", " + gpr128(in.rt()) + ");\n";
}

// FPU register 0 is an ordinary register, so unlike the integer loads there is no test for 0.
void lwc1(std::string& out, const Instruction& in)
{
    out += storePc(in.address);
    out += "ctx->fpr[" + std::to_string(in.ft()) + "] = gen::load32(" + kAccessArgs + effectiveAddress(in) + ");\n";
}

void swc1(std::string& out, const Instruction& in)
{
    store(out, in, "32", "ctx->fpr[" + std::to_string(in.ft()) + "]");
}

void lqc2(std::string& out, const Instruction& in)
{
    out += storePc(in.address);
    const std::string access = "gen::load128(" + kAccessArgs + quadAddress(in) + ")";
    // VF0 is constant: the access still happens, its value goes nowhere.
    if (in.ft() == 0)
        out += "(void)" + access + ";\n";
    else
        out += "ctx->vf[" + std::to_string(in.ft()) + "].v = _mm_castsi128_ps(" + access + ");\n";
}

// The cast only changes the type from float vector to integer vector; the bits reach memory as
// they are. VF0 can be stored like the others.
void sqc2(std::string& out, const Instruction& in)
{
    out += storePc(in.address);
    out += "gen::store128(" + kAccessArgs + quadAddress(in) + ", _mm_castps_si128(ctx->vf[" +
           std::to_string(in.ft()) + "].v));\n";
}

// Left/right word forms: one read of the aligned word, a merge, and for
// stores one write back.
void unalignedWord(std::string& out, const Instruction& in)
{
    out += storePc(in.address);
    // The braces give a, k, m and s a scope of their own, so two of these instructions can follow
    // each other in one generated function.
    out += "{\n    const uint32_t a = " + effectiveAddress(in) + ";\n";
    out += "    const uint32_t k = a & 3u;\n";
    out += "    const uint32_t m = gen::load32(" + kAccessArgs + "a & ~3u);\n";
    const std::string rt = gprU32(in.rt());
    switch (in.op) {
    case O::Lwl:
        // Lwl fills the register from the top. With m = 0x44332211, rt = 0xAABBCCDD and k = 1, s
        // is 16 and the result 0x2211CCDD; with k = 3 the whole word is taken.
        out += "    const uint32_t s = 8u * (3u - k);\n";
        if (in.rt())
            out += "    " + setSx32(in.rt(), "(m << s) | (" + rt + " & ~(0xFFFFFFFFu << s))");
        break;
    case O::Lwr:
        // Lwr fills the register from the bottom. With the same m and rt and k = 1, s is 8, keep
        // is 0xFF000000 and the result 0xAA443322.
        out += "    const uint32_t s = 8u * k;\n";
        // k = 0 is set apart because it would shift a 32-bit value by 32, which C++ leaves
        // undefined.
        out += "    const uint32_t keep = k == 0 ? 0u : 0xFFFFFFFFu << (32u - s);\n";
        if (in.rt()) {
            out += "    const uint32_t r = (m >> s) | (" + rt + " & keep);\n";
            // Only a full word replaces the sign extension. A partial Lwr writes the low 32 bits
            // alone, so the upper bits set by the Lwl of the pair survive.
            out += "    if (k == 0)\n        " + setSx32(in.rt(), "r");
            out += "    else\n        ctx->gpr[" + std::to_string(in.rt()) + "].u32[0] = r;\n";
        }
        break;
    case O::Swl:
        // Swl puts the register's top bytes at the bottom of the word. With the same m and rt and
        // k = 1, it writes 0x4433AABB.
        out += "    const uint32_t s = 8u * (3u - k);\n";
        out += "    gen::store32(" + kAccessArgs + "a & ~3u, (" + rt + " >> s) | (m & ~(0xFFFFFFFFu >> s)));\n";
        break;
    default:  // Swr
        // Swr puts the register's low bytes at the top of the word: the same values give
        // 0xBBCCDD11. Any opcode not named above would land here, so only the four word forms may
        // be registered for this function.
        out += "    const uint32_t s = 8u * k;\n";
        out += "    gen::store32(" + kAccessArgs + "a & ~3u, (" + rt + " << s) | (m & ~(0xFFFFFFFFu << s)));\n";
        break;
    }
    out += "}\n";
}

// The word merge on an eight-byte unit. Both loads produce a full 64-bit value, so Ldr needs no
// separate partial write as Lwr does.
void unalignedDouble(std::string& out, const Instruction& in)
{
    out += storePc(in.address);
    out += "{\n    const uint32_t a = " + effectiveAddress(in) + ";\n";
    out += "    const uint32_t k = a & 7u;\n";
    out += "    const uint64_t m = gen::load64(" + kAccessArgs + "a & ~7u);\n";
    const std::string rt = gprU64(in.rt());
    // The mask must be 64 bits wide, because the shifts reach 56.
    const std::string ones = "~UINT64_C(0)";
    switch (in.op) {
    case O::Ldl:
        // For k = 5, s is 16: the unit's low six bytes go to the top of the register, whose low
        // two bytes stay.
        out += "    const uint32_t s = 8u * (7u - k);\n";
        if (in.rt())
            out += "    " + setU64(in.rt(), "(m << s) | (" + rt + " & ~(" + ones + " << s))");
        break;
    case O::Ldr:
        out += "    const uint32_t s = 8u * k;\n";
        // For k = 3 the register keeps its top three bytes. k = 0 keeps none and avoids an
        // undefined shift by 64.
        out += "    const uint64_t keep = k == 0 ? 0 : " + ones + " << (64u - s);\n";
        if (in.rt())
            out += "    " + setU64(in.rt(), "(m >> s) | (" + rt + " & keep)");
        break;
    case O::Sdl:
        out += "    const uint32_t s = 8u * (7u - k);\n";
        out += "    gen::store64(" + kAccessArgs + "a & ~7u, (" + rt + " >> s) | (m & ~(" + ones + " >> s)));\n";
        break;
    default:  // Sdr
        // For k = 3, s is 24: the unit's low three bytes are kept and the register's low five go
        // above them.
        out += "    const uint32_t s = 8u * k;\n";
        out += "    gen::store64(" + kAccessArgs + "a & ~7u, (" + rt + " << s) | (m & ~(" + ones + " << s)));\n";
        break;
    }
    out += "}\n";
}

// Cache control has no effect on this machine model.
void noEffect(std::string&, const Instruction&) {}

struct KnownForm {
    Opcode op;
    unsigned bytes;
    const char* type;       // host type of the access
    const char* extend;     // loads: the extension of the raw value; null for stores
    const char* suffix;     // the guarded entry point's width
};

// A null `extend` is what marks a store; the empty string of Ld still means a load. Opcodes
// without a row, such as the quadword and left/right forms, are refused by
// translateKnownAddressAccess.
constexpr KnownForm kKnownForms[] = {
    {O::Lb, 1, "uint8_t", "gen::sx8", "8"},       {O::Lbu, 1, "uint8_t", "uint64_t", "8"},
    {O::Lh, 2, "uint16_t", "gen::sx16", "16"},    {O::Lhu, 2, "uint16_t", "uint64_t", "16"},
    {O::Lw, 4, "uint32_t", "gen::sx32", "32"},    {O::Lwu, 4, "uint32_t", "uint64_t", "32"},
    {O::Ld, 8, "uint64_t", "", "64"},             {O::Sb, 1, "uint8_t", nullptr, "8"},
    {O::Sh, 2, "uint16_t", nullptr, "16"},        {O::Sw, 4, "uint32_t", nullptr, "32"},
    {O::Sd, 8, "uint64_t", nullptr, "64"},
};

}  // namespace

// For an access whose effective address is known at translation time: the address goes in as a
// literal, and fast or slow path is settled now instead of at run time. False means nothing was
// appended to `out`, so the caller can still use another form.
bool translateKnownAddressAccess(std::string& out, const Instruction& in, uint32_t address)
{
    const KnownForm* form = nullptr;
    for (const KnownForm& candidate : kKnownForms)
        if (candidate.op == in.op)
            form = &candidate;
    if (!form)
        return false;
    const bool slow = requiresSlowPath(address);
    const uint32_t offset = address & guest_memory::kRamMask;
    // The last byte must lie inside RAM too: for a word, kRamSize - 4 is the last offset accepted.
    // The slow path is exempt, as it does not use the offset.
    if (!slow && offset > guest_memory::kRamSize - form->bytes)
        return false;  // wraps: the general form handles it byte by byte
    // Emitted only after the last refusal, which keeps `out` untouched when false is returned.
    out += storePc(in.address);
    // Stores only: the byte count gives the cast, so Sh yields uint16_t(...). Only the 8-byte form
    // needs the 64-bit register text.
    const std::string value = form->extend ? std::string() : "uint" + std::to_string(form->bytes * 8) + "_t(" +
                                                                 (form->bytes == 8 ? gprU64(in.rt()) : gprU32(in.rt())) + ")";
    if (form->extend) {
        // The guarded call gets the full guest address, the direct one only the masked offset into
        // rdram; swapping the two would reach the wrong place.
        const std::string access = slow ? "runtime->guardedRead" + std::string(form->suffix) + "(rdram, ctx, " +
                                              u32Literal(address) + ")"
                                        : "guest_memory::loadRam<" + std::string(form->type) + ">(rdram, " +
                                              u32Literal(offset) + ")";
        if (in.rt() == 0)
            out += "(void)" + access + ";\n";
        else
            out += setU64(in.rt(), std::string(form->extend) + "(" + access + ")");
    } else if (slow) {
        out += "runtime->guardedWrite" + std::string(form->suffix) + "(rdram, ctx, " + u32Literal(address) + ", " +
               value + ");\n";
    } else {
        out += "guest_memory::storeRam<" + std::string(form->type) + ">(rdram, " + u32Literal(offset) + ", " + value +
               ");\n";
    }
    return true;
}

// Fills only the slots of the memory opcodes and leaves the rest of the table as it was. The
// left/right forms share a function per width, which tells them apart by in.op.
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
    // These two get a translator that emits nothing, not even the pc store.
    t[size_t(O::Cache)] = noEffect;
    t[size_t(O::Pref)] = noEffect;
}

}  // namespace recomp
