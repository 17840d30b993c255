// System instructions: SYSCALL, BREAK, the trap instructions, the COP0 moves,
// EI/DI, ERET and SYNC.
#include "Translate.h"

namespace recomp {

namespace {

using namespace text;
using O = Opcode;

// Register numbers as they appear in the rd field of mfc0 and mtc0.
constexpr uint32_t kCop0Status = 12, kCop0Count = 9, kCop0Epc = 14, kCop0ErrorEpc = 30, kCop0Wired = 6;
// Status bits 19, 21 and 23 always read as zero.
constexpr uint32_t kStatusWriteMask = 0xFF57FFFFu;
// Keeps the low six bits, so a stored wired value lies between 0 and 63.
constexpr uint32_t kWiredMask = 0x3Fu;
constexpr uint32_t kTlbLastIndex = 47;
// The MIPS exception code for a trap, passed as a literal to raiseGuestException.
constexpr uint32_t kTrapException = 13;

// The context field of each COP0 register number; null where the R5900 has none.
const char* cop0Field(unsigned reg)
{
    // The position in this list is the register number, so an entry can't be inserted or dropped
    // without shifting the ones after it. The null entries make mfc0 and mtc0 stop the translation
    // with an EmitError. The mask keeps the index within the 32 entries.
    static constexpr const char* kFields[32] = {
        "index", "random", "entryLo0", "entryLo1", "context", "pageMask", "wired", nullptr,
        "badVAddr", "count", "entryHi", "compare", "status", "cause", "epc", "prid",
        "config", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "badPAddr",
        "debug", "perf", nullptr, nullptr, "tagLo", "tagHi", "errorEpc", nullptr};
    return kFields[reg & 31];
}

void syscall(Translation& out, const Instruction& in)
{
    // The thread resumes after the SYSCALL whether the handler returns or
    // switches threads.
    out += out.storePc(in.address + 4);
    out.noteRuntimeCall();
    // The code operand is the 20 bits above the 6-bit function field. For the word 0x0000104C, the
    // shift by 6 gives 0x41, and that is the number the handler receives.
    out += "ps2_syscalls::handleSyscallInstruction(runtime, rdram, ctx, " + u32Literal((in.word >> 6) & 0xFFFFF) +
           ");\n";
}

void break_(Translation& out, const Instruction& in)
{
    // Here pc stays on the BREAK itself, where syscall stores the address after it. It is stored
    // before the call because the callee is handed ctx.
    out += out.storePc(in.address);
    out.noteRuntimeCall();
    out += "runtime_entry::raiseBreakException(runtime, rdram, ctx);\n";
}

// Shared tail of the twelve conditional traps. The condition is C++ text that is evaluated when
// the generated code runs. The pc store comes before the if, so it happens whether or not the trap
// is taken, and the exception sees the address of the trap instruction.
void trap(Translation& out, const Instruction& in, const HostCode& condition)
{
    out += out.storePc(in.address);
    out.noteRuntimeCall();
    out += "if (" + condition + ")\n    raiseGuestException(runtime, ctx, " + std::to_string(kTrapException) + ");\n";
}

// The register forms compare all 64 bits. The signed and unsigned views differ once bit 63 is set:
// with rs all ones and rt zero, tge sees -1 >= 0 and does not trap, while tgeu does.
void tge(Translation& out, const Instruction& in) { trap(out, in, out.gprS64(in.rs()) + " >= " + out.gprS64(in.rt())); }
void tgeu(Translation& out, const Instruction& in) { trap(out, in, out.gprU64(in.rs()) + " >= " + out.gprU64(in.rt())); }
void tlt(Translation& out, const Instruction& in) { trap(out, in, out.gprS64(in.rs()) + " < " + out.gprS64(in.rt())); }
void tltu(Translation& out, const Instruction& in) { trap(out, in, out.gprU64(in.rs()) + " < " + out.gprU64(in.rt())); }
// Equality doesn't depend on sign, so teq and tne use the unsigned view only.
void teq(Translation& out, const Instruction& in) { trap(out, in, out.gprU64(in.rs()) + " == " + out.gprU64(in.rt())); }
void tne(Translation& out, const Instruction& in) { trap(out, in, out.gprU64(in.rs()) + " != " + out.gprU64(in.rt())); }
void tgei(Translation& out, const Instruction& in)
{
    // The immediate becomes a signed 64-bit literal to match gprS64; a simm of -1 is emitted as
    // INT64_C(-1).
    trap(out, in, out.gprS64(in.rs()) + " >= INT64_C(" + std::to_string(in.simm()) + ")");
}
void tgeiu(Translation& out, const Instruction& in)
{
    trap(out, in, out.gprU64(in.rs()) + " >= " + simm64Literal(in));
}
void tlti(Translation& out, const Instruction& in)
{
    trap(out, in, out.gprS64(in.rs()) + " < INT64_C(" + std::to_string(in.simm()) + ")");
}
void tltiu(Translation& out, const Instruction& in)
{
    trap(out, in, out.gprU64(in.rs()) + " < " + simm64Literal(in));
}
void teqi(Translation& out, const Instruction& in)
{
    trap(out, in, out.gprU64(in.rs()) + " == " + simm64Literal(in));
}
void tnei(Translation& out, const Instruction& in)
{
    trap(out, in, out.gprU64(in.rs()) + " != " + simm64Literal(in));
}

void mfc0(Translation& out, const Instruction& in)
{
    out.noteContext();
    const unsigned reg = in.rd();
    if (reg == kCop0Count) {
        // Count is the kernel's clock, never the context field.
        out += out.storePc(in.address);
        out.noteRuntimeCall();
        // With rt 0 there is no register to set, but the call is still emitted and its result
        // discarded.
        if (in.rt())
            out += out.setSx32(in.rt(), "runtime_entry::readCycleCount(runtime)");
        else
            out += "(void)runtime_entry::readCycleCount(runtime);\n";
        return;
    }
    const char* field = cop0Field(reg);
    // This fails while translating, not when the guest code runs, and the message carries the
    // guest address and the register number.
    if (!field)
        throw EmitError(hex(in.address) + ": no translation for mfc0 from COP0 register " + std::to_string(reg));
    out += out.setSx32(in.rt(), HostCode("ctx->") + field);
}

void mtc0(Translation& out, const Instruction& in)
{
    out.noteContext();
    const unsigned reg = in.rd();
    const HostCode value = out.gprU32(in.rt());
    switch (reg) {
    case kCop0Status:
        // Writing 0xFFFFFFFF therefore stores 0xFF57FFFF.
        out += "ctx->status = " + value + " & " + u32Literal(kStatusWriteMask) + ";\n";
        return;
    case kCop0Wired:
        out += "ctx->wired = " + value + " & " + u32Literal(kWiredMask) + ";\n";
        // A write to Wired also resets Random to the top TLB index, as MIPS defines. Writing 0x45
        // stores wired = 5 and random = 47.
        out += "ctx->random = " + std::to_string(kTlbLastIndex) + ";\n";
        return;
    // Both labels share the default path, where cop0Field yields epc and errorEpc. The value is
    // stored unmasked.
    case kCop0Epc:
    case kCop0ErrorEpc:
    default: {
        const char* field = cop0Field(reg);
        if (!field)
            throw EmitError(hex(in.address) + ": no translation for mtc0 to COP0 register " + std::to_string(reg));
        out += HostCode("ctx->") + field + " = " + value + ";\n";
        return;
    }
    }
}

void ei(Translation& out, const Instruction&)
{
    out.noteContext();
    // Sets bit 16 of Status; di clears the same bit with the complementary mask 0xFFFEFFFF.
    out += "ctx->status |= 0x10000u;\n";
}
void di(Translation& out, const Instruction&)
{
    out.noteContext();
    out += "ctx->status &= 0xFFFEFFFFu;\n";
}

void eret(Translation& out, const Instruction&)
{
    out.noteContext();
    // Bit 2 of Status (error level) is tested first and chooses errorEpc; only that bit is then
    // cleared. A Status of 6 becomes 2, so the exception level in bit 1 survives for a later ERET.
    out += "if (ctx->status & 0x4u) {\n    ctx->pc = ctx->errorEpc;\n    ctx->status &= 0xFFFFFFFBu;\n";
    // Otherwise the return goes to epc. The mask covers bits 1 and 2, but bit 2 is already clear
    // on this branch, so only bit 1 can change.
    out += "} else {\n    ctx->pc = ctx->epc;\n    ctx->status &= 0xFFFFFFF9u;\n}\n";
    out.noteRuntimeCall();
    // kLeave goes last, after pc holds the return address and the load-linked state has been
    // cleared.
    out += HostCode("clearLoadLinkedState(runtime, ctx);\n") + kLeave;
}

}  // namespace

void registerSystemTranslators(TranslatorTable& t)
{
    t[size_t(O::Syscall)] = syscall;
    t[size_t(O::Break)] = break_;
    // Both forms of SYNC share translateNoEffect, which isn't specific to system instructions: the
    // VU0 table uses it too.
    t[size_t(O::Sync)] = translateNoEffect;
    t[size_t(O::SyncP)] = translateNoEffect;
    t[size_t(O::Tge)] = tge;
    t[size_t(O::Tgeu)] = tgeu;
    t[size_t(O::Tlt)] = tlt;
    t[size_t(O::Tltu)] = tltu;
    t[size_t(O::Teq)] = teq;
    t[size_t(O::Tne)] = tne;
    t[size_t(O::Tgei)] = tgei;
    t[size_t(O::Tgeiu)] = tgeiu;
    t[size_t(O::Tlti)] = tlti;
    t[size_t(O::Tltiu)] = tltiu;
    t[size_t(O::Teqi)] = teqi;
    t[size_t(O::Tnei)] = tnei;
    t[size_t(O::Mfc0)] = mfc0;
    t[size_t(O::Mtc0)] = mtc0;
    t[size_t(O::Ei)] = ei;
    t[size_t(O::Di)] = di;
    t[size_t(O::Eret)] = eret;
}

}  // namespace recomp
