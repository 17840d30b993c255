// The guest function table of the bound generated module: replacement, the
// per-thread record of recent lookups, and the reports printed when control
// reaches a guest address without a host function.
#include "PS2Runtime.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <sstream>

// Each thread has its own ring, so recording needs no lock and a trace shows the lookups of the
// reporting thread. Constant initialisation spares each access a check for first use.
constinit thread_local RecentGuestPcRing recentGuestPcs{};

#ifdef LYRPORT_SANITIZED
RecentGuestPcRing& recentGuestPcRing()
{
    return recentGuestPcs;
}
#endif

namespace {

std::mutex missingTargetReportMutex;

const char* branchKindName(int32_t kind)
{
    switch (kind) {
    case 0: return "DirectJump";
    case 1: return "DirectCall";
    case 2: return "IndirectJump";
    case 3: return "IndirectCall";
    case 4: return "Return";
    default: return "Unknown";
    }
}

// The last offset at which four bytes still fit in 64 MiB of RAM: 0x4000000 - 4.
constexpr uint32_t kLastPeekableWord = 0x3FFFFFC;

// Appends " <name>Readable=..." and the four words at RAM offset base; the
// words that would lie past the end of RAM print as 0.
void appendPeek(std::ostringstream& line, const uint8_t* rdram, const char* readableName, const char* wordName,
                uint32_t base, bool attempt)
{
    // Words that are not read keep this 0. With base 0x3FFFFF8 two words are read, two print as 0,
    // and the readable flag says no, because it needs all four.
    uint32_t words[4] = {};
    bool allInside = attempt && rdram != nullptr;
    for (uint32_t i = 0; i < 4; ++i) {
        // A 64-bit sum keeps a base near 0xFFFFFFFF from wrapping round to the start of RAM. The
        // copy below allows a base that is not word-aligned.
        const uint64_t offset = uint64_t(base) + 4 * i;
        if (attempt && rdram && offset <= kLastPeekableWord)
            std::memcpy(&words[i], rdram + offset, 4);
        else
            allInside = false;
    }
    line << ' ' << readableName << "Readable=" << (allInside ? "yes" : "no");
    static const char* const suffix[4] = {"[0]=0x", "[4]=0x", "[8]=0x", "[c]=0x"};
    for (uint32_t i = 0; i < 4; ++i)
        line << ' ' << wordName << suffix[i] << words[i];
}

uint32_t low32(const R5900Context* ctx, int reg)
{
    return ctx->gpr[reg].u32[0];
}

}  // namespace

std::string formatRecentGuestPcs()
{
    const RecentGuestPcRing& ring = recentGuestPcs;
    const uint32_t count = uint32_t(std::min<uint64_t>(ring.recorded, 64));
    if (count == 0)
        return "(empty)";
    std::string text;
    char item[16];
    for (uint32_t i = 0; i < count; ++i) {
        // Prints the oldest entry first; the low six bits of the running count select the slot.
        // With 70 recorded, the 64 kept start at slot 6 and end at slot 5.
        std::snprintf(item, sizeof(item), "0x%x", ring.pcs[(ring.recorded - count + i) & 63]);
        if (i)
            text += " -> ";
        text += item;
    }
    return text;
}

void PS2Runtime::bindGuestModule(const GuestModuleDescriptor& module)
{
    // The descriptor is copied, but the arrays it points to are shared, so replaceFunction changes
    // the module's own table.
    module_ = module;
    // Without a table the count must be 0, or replaceFunction could find a slot and write through
    // the null pointer.
    if (!module_.table)
        module_.entryCount = 0;
}

bool PS2Runtime::replaceFunction(uint32_t pc, GuestFunction fn)
{
    // A negative slot means the address has no place in the table. The end is checked separately,
    // before anything is written.
    const int64_t slot = guestFunctionSlot(module_.basePc, module_.entryCount, pc);
    if (slot < 0 || pc >= module_.endPc) {
        std::fprintf(stderr,
                     "[function-table] cannot replace guest PC 0x%x: outside generated dense table [0x%x, 0x%x)\n",
                     pc, module_.basePc, module_.endPc);
        return false;
    }
    // One slot number indexes the table and both optional arrays. Their old pointers must go too,
    // or a caller using them would still reach the replaced function.
    module_.table[slot] = fn;
    // Calls through a register reach the new function through the table.
    if (module_.entries)
        module_.entries[slot] = nullptr;
    if (module_.leaves)
        module_.leaves[slot] = nullptr;
    return true;
}

// Prints on each call, unlike the branch report below. It returns a stub instead of null, so the
// caller can call the result without a check, and the stub then reports with the context at hand.
GuestFunction PS2Runtime::reportMissingLookup(uint32_t pc)
{
    std::fprintf(stderr,
                 "Error: No exact recompiled function for guest PC 0x%x tableBase=0x%x tableEnd=0x%x codeRegion=%s "
                 "trace=%s\n",
                 pc, module_.basePc, module_.endPc, memory.isCodeAddress(pc) ? "yes" : "no",
                 formatRecentGuestPcs().c_str());
    return &missingFunctionStub;
}

void missingFunctionStub(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)
{
    // The stub has no record of the branch that led here, so the source is 0 and the current pc
    // serves as the target.
    runtime->reportMissingBranchTarget(rdram, ctx, ctx->pc, 0, int32_t(GuestBranchKind::IndirectJump), "dispatch");
}

void PS2Runtime::reportMissingBranchTarget(uint8_t* rdram, R5900Context* ctx, uint32_t target, uint32_t source,
                                           int32_t kind, const char* op)
{
    const uint32_t policy = missingTargetPolicy;
    // The exchange lets one caller through even when several threads race; while the flag stays
    // set, later misses skip the report and just set pc.
    if (!missingTargetDumped.exchange(true)) {
        using namespace guest_reg;
        std::ostringstream line;
        line << std::hex;
        line << "[guest-branch:missing-target] kind=" << branchKindName(kind) << " op=" << (op ? op : "<unknown>")
             << " source=0x" << source << " target=0x" << target;
        static const struct {
            const char* name;
            int reg;
        } registers[] = {{"ra", ra}, {"sp", sp}, {"gp", gp}, {"a0", a0}, {"a1", a1}, {"a2", a2},
                         {"a3", a3}, {"s0", s0}, {"s1", s1}, {"v0", v0}, {"v1", v1}};
        line << " pc=0x" << ctx->pc;
        for (const auto& r : registers)
            line << ' ' << r.name << "=0x" << low32(ctx, r.reg);

        const uint32_t a0Value = low32(ctx, a0);
        const uint32_t s0Value = low32(ctx, s0);
        appendPeek(line, rdram, "a0", "a0", a0Value, true);
        appendPeek(line, rdram, "s0", "s0", s0Value, true);

        // An offset outside RAM reads as 0, and 0 then fails the pointer tests for record and
        // vtable.
        auto wordAt = [&](uint32_t offset) {
            uint32_t w = 0;
            if (rdram && offset <= kLastPeekableWord)
                std::memcpy(&w, rdram + offset, 4);
            return w;
        };
        // The last base whose four words all fit: 0x3FFFFF0 + 12 is 0x3FFFFFC.
        const bool a0Readable = rdram && a0Value <= 0x3FFFFF0;
        const bool s0Readable = rdram && s0Value <= 0x3FFFFF0;
        // Follows one pointer from each register: the second word at s0 and the first word at a0.
        // A pointer that is 0 or past the last word is not followed, and its four words print as
        // 0.
        const uint32_t record = s0Readable ? wordAt(s0Value + 4) : 0;
        const uint32_t vtable = a0Readable ? wordAt(a0Value) : 0;
        appendPeek(line, rdram, "record", "record", record, s0Readable && record >= 1 && record <= kLastPeekableWord);
        appendPeek(line, rdram, "vtable", "vtbl", vtable, a0Readable && vtable >= 1 && vtable <= kLastPeekableWord);

        // The stream goes back to decimal for the policy; the trace text carries its own
        // hexadecimal formatting.
        line << " codeRegion=" << (memory.isCodeAddress(target) ? "yes" : "no") << std::dec << " policy=" << policy
             << " trace=" << formatRecentGuestPcs();
        line << '\n';
        // The text is complete before the lock is taken, so the lock is held for the output alone.
        const std::string text = line.str();
        std::lock_guard lock(missingTargetReportMutex);
        std::fputs(text.c_str(), stderr);
        std::fflush(stderr);
    }
    // Set whether or not a report was printed, so the caller finds the missing address in pc.
    ctx->pc = target;
}
