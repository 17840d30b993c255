// Library functions that have no replacement report themselves loudly, and the
// C library's exit stops the runtime.
#include "OccurrenceCounter.h"
#include "PS2Runtime.h"
#include "StubAbi.h"
#include "Stubs.h"

#include <stdexcept>
#include <string>

namespace ps2_stubs {

namespace {

using stub_abi::hex;

// Calls of a name that are fatal before the name is only answered with -1.
constexpr uint64_t kReportedCalls = 8;

// Counts by function name and is shared by the stubs below, so each name has its own eight fatal
// calls.
OccurrenceCounter<std::string> unimplementedCalls;

uint32_t low32(const R5900Context* ctx, int reg)
{
    return ctx->gpr[reg].u32[0];
}

}  // namespace

void reportUnimplementedStub(const char* name, uint8_t*, R5900Context* ctx, PS2Runtime*)
{
    // A null name is counted as "unknown"; building a std::string from null would be undefined.
    const std::string function = name ? name : "unknown";
    const uint64_t count = unimplementedCalls.note(function);
    if (count <= kReportedCalls) {
        using namespace guest_reg;
        // The registers are logged before the throw because the exception carries the function's
        // name alone.
        stub_abi::writeErrorLine("Warning: Unimplemented PS2 stub called. name=" + function + " PC=0x" + hex(ctx->pc) +
                                 ", RA=0x" + hex(low32(ctx, ra)) + ", Stub# guess (from $v0)=0x" + hex(low32(ctx, v0)));
        stub_abi::writeErrorLine("  Args: $a0=0x" + hex(low32(ctx, a0)) + ", $a1=0x" + hex(low32(ctx, a1)) +
                                 ", $a2=0x" + hex(low32(ctx, a2)) + ", $a3=0x" + hex(low32(ctx, a3)));
        throw std::runtime_error("Unimplemented PS2 stub called: " + function);
    }
    // Equality makes this notice appear once per name, on the ninth call. Later calls answer -1
    // silently.
    if (count == kReportedCalls + 1)
        stub_abi::writeErrorLine("Warning: Further calls to PS2 stub '" + function + "' are suppressed after " +
                                 std::to_string(kReportedCalls) + " warnings");
    stub_abi::setResult(ctx, -1);
}

// The macro turns its argument into the reported name, so the log text and the counter key match
// the stub.
PS2_UNIMPLEMENTED_STUB(sceDeci2ExRecv)
PS2_UNIMPLEMENTED_STUB(sceDeci2ExSend)
PS2_UNIMPLEMENTED_STUB(sceDeci2Open)
PS2_UNIMPLEMENTED_STUB(sceDeci2Poll)
PS2_UNIMPLEMENTED_STUB(sceDeci2ReqSend)
PS2_UNIMPLEMENTED_STUB(sceFsSemInit)
PS2_UNIMPLEMENTED_STUB(sceSifCmdIntrHdlr)

void exit(uint8_t*, R5900Context* ctx, PS2Runtime* runtime)
{
    // Asks for the stop and then returns normally with 0; nothing here unwinds the guest's own
    // call stack.
    if (runtime)
        runtime->requestStop();
    stub_abi::setResult(ctx, 0);
}

}  // namespace ps2_stubs
