// Argument and result registers of the stubs, and the form of their log lines.
#pragma once

#include "R5900Context.h"

#include <cstdint>
#include <string>

namespace stub_abi {

// Argument slot i (0-7): the low 32 bits of $a0-$a3, then $t0-$t3.
inline uint32_t argument(const R5900Context* ctx, unsigned slot)
{
    static constexpr int kRegisters[8] = {guest_reg::a0, guest_reg::a1, guest_reg::a2, guest_reg::a3,
                                          guest_reg::t0, guest_reg::t1, guest_reg::t2, guest_reg::t3};
    return ctx->gpr[kRegisters[slot]].u32[0];
}

// $v0 <- value in the low 64 bits, upper 64 bits cleared.
inline void setResult(R5900Context* ctx, int64_t value)
{
    ctx->gpr[guest_reg::v0].s64[0] = value;
    ctx->gpr[guest_reg::v0].u64[1] = 0;
}

// $v0 <- all 128 bits of $a0.
inline void returnFirstArgument(R5900Context* ctx)
{
    ctx->gpr[guest_reg::v0] = ctx->gpr[guest_reg::a0];
}

// Lower-case hexadecimal without leading zeros, as the log lines print addresses.
std::string hex(uint64_t value);

// One line on standard error, ended and flushed.
void writeErrorLine(const std::string& text);

// A call that cannot go on: the reason on standard error, -1 to the guest.
inline void refuseCall(R5900Context* ctx, const std::string& reason)
{
    writeErrorLine(reason);
    setResult(ctx, -1);
}

}  // namespace stub_abi
