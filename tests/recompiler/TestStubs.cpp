#include "TestStubs.h"

namespace recomp_test_stubs {

int addArgumentsCalls = 0;

// $v0 = $a0 + $a1 + 1000, written whole as runtime stubs do.
void addArguments(uint8_t*, R5900Context* ctx, PS2Runtime*)
{
    ++addArgumentsCalls;
    ctx->gpr[guest_reg::v0].u64[0] = uint64_t(int64_t(ctx->gpr[guest_reg::a0].s32[0] + ctx->gpr[guest_reg::a1].s32[0] + 1000));
    ctx->gpr[guest_reg::v0].u64[1] = 0;
}

}  // namespace recomp_test_stubs
