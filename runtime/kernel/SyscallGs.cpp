// System calls on the GS privileged registers: the video mode and the GS
// interrupt mask.
#include "kernel/SyscallRecords.h"
#include "kernel/Syscalls.h"

#include "LogHistory.h"
#include "PS2Runtime.h"

#include <sstream>

namespace ps2_syscalls {

namespace {

using namespace guest_reg;

constexpr int32_t kVideoModeNtsc = 2;
constexpr int32_t kVideoModePal = 3;
constexpr uint64_t kSrfshDefault = 8;
constexpr uint64_t kPmodeCircuitBits = 0x3;
constexpr uint64_t kPmodeCircuit1 = 0x1;

// The values written together for one video mode. Only SYNCV depends on interlacing, so it is held
// twice.
struct CrtRegisters {
    uint64_t smode1;
    uint64_t synch1;
    uint64_t synch2;
    uint64_t syncvInterlaced;
    uint64_t syncvProgressive;
};

constexpr CrtRegisters kNtsc{0x740824504ull, 0x7F5B61F06F040ull, 0x33A4D8ull, 0xC7800601A01801ull,
                             0xC7800601A01802ull};
constexpr CrtRegisters kPal{0x740826504ull, 0x7F5C21FC83030ull, 0x3484BCull, 0xA9000502101405ull,
                            0xA9000502101404ull};

// Informational lines go to standard output and the runtime's history.
void logLine(const std::string& text)
{
    logRuntimeLine(text + "\n");
}

// $v0 <- the 64-bit value with the upper half 0, $v1 <- its upper 32 bits.
void setImrResult(R5900Context* ctx, uint64_t value)
{
    // The whole value stays in $v0: 0x123456789ABCDEF0 leaves $v0 unchanged and puts 0x12345678 in
    // $v1.
    ctx->gpr[v0].u64[0] = value;
    ctx->gpr[v0].u64[1] = 0;
    ctx->gpr[v1].u64[0] = value >> 32;
    ctx->gpr[v1].u64[1] = 0;
}

}  // namespace

// Stores the mode in the privileged registers and returns 0 in every case, even without a runtime,
// when only the log line is written.
void GsSetCrt(uint8_t*, R5900Context* ctx, PS2Runtime* runtime)
{
    const int32_t interlaced = int32_t(arg(ctx, a0));
    const int32_t videoMode = int32_t(arg(ctx, a1));
    const int32_t frameMode = int32_t(arg(ctx, a2));
    if (runtime) {
        uint64_t* gs = runtime->memory.gsPrivileged;
        // Only bit 0 of each argument counts: interlaced 1 with frameMode 1 gives 3, interlaced 1
        // with frameMode 0 gives 1.
        gs[kGsSmode2] = uint64_t(interlaced & 1) | (uint64_t(frameMode & 1) << 1);
        // Other modes leave the refresh and sync registers as they were; SMODE2 above and PMODE
        // below are still updated.
        if (videoMode == kVideoModeNtsc || videoMode == kVideoModePal) {
            const CrtRegisters& crt = videoMode == kVideoModeNtsc ? kNtsc : kPal;
            gs[kGsSrfsh] = kSrfshDefault;
            gs[kGsSmode1] = crt.smode1;
            gs[kGsSynch1] = crt.synch1;
            gs[kGsSynch2] = crt.synch2;
            gs[kGsSyncv] = (interlaced & 1) ? crt.syncvInterlaced : crt.syncvProgressive;
        }
        // With both display circuits off nothing would be shown, so circuit 1 is switched on. A
        // choice the game has already made is kept.
        if ((gs[kGsPmode] & kPmodeCircuitBits) == 0)
            gs[kGsPmode] |= kPmodeCircuit1;
    }
    std::ostringstream line;
    line << "PS2 GsSetCrt: interlaced=" << interlaced << ", videoMode=" << videoMode << ", frameMode=" << frameMode;
    logLine(line.str());
    setResult(ctx, 0);
}

void GsGetIMR(uint8_t*, R5900Context* ctx, PS2Runtime* runtime)
{
    // Without a runtime the mask reads as 0.
    const uint64_t imr = runtime ? runtime->memory.gsPrivileged[kGsImr] : 0;
    std::ostringstream line;
    line << std::hex << "PS2 GsGetIMR: Returning IMR=0x" << imr << " pc=0x" << ctx->pc << " ra=0x"
         << ctx->gpr[ra].u32[0];
    logLine(line.str());
    setImrResult(ctx, imr);
}

void iGsGetIMR(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)
{
    // The variant for interrupt handlers has the same effect and result here.
    GsGetIMR(rdram, ctx, runtime);
}

void GsPutIMR(uint8_t*, R5900Context* ctx, PS2Runtime* runtime)
{
    // All 64 bits of $a0 become the new mask, not just the lower word.
    const uint64_t next = ctx->gpr[a0].u64[0];
    // Read before the store, because the call returns the mask it replaces.
    const uint64_t previous = runtime ? runtime->memory.gsPrivileged[kGsImr] : 0;
    if (runtime)
        runtime->memory.gsPrivileged[kGsImr] = next;
    std::ostringstream line;
    line << std::hex << "PS2 GsPutIMR: " << " new=0x" << next << " a0_64=0x" << next << " a0_32=0x"
         << ctx->gpr[a0].u32[0] << " a1_32=0x" << ctx->gpr[a1].u32[0] << " pc=0x" << ctx->pc << " ra=0x"
         << ctx->gpr[ra].u32[0];
    logLine(line.str());
    setImrResult(ctx, previous);
}

void iGsPutIMR(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)
{
    // Stores and returns just as the plain call does, log line included.
    GsPutIMR(rdram, ctx, runtime);
}

}  // namespace ps2_syscalls
