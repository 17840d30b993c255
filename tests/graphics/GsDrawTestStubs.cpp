#include "GsDrawTestStubs.h"

#include "PS2Runtime.h"

namespace gs_draw_test_stubs {

std::atomic<uint32_t> readBackAddress{0};
int32_t readBackResult = 0;
// A few V-blanks by default: enough for a window to show the picture.
std::atomic<uint32_t> shownVblanks{6};

void gs_draw_report(uint8_t*, R5900Context* ctx, PS2Runtime*)
{
    readBackResult = int32_t(ctx->gpr[guest_reg::a1].u32[0]);
    readBackAddress = ctx->gpr[guest_reg::a0].u32[0];
}

void gs_draw_keep_showing(uint8_t*, R5900Context* ctx, PS2Runtime*)
{
    ctx->gpr[guest_reg::v0].u64[0] = ctx->gpr[guest_reg::a0].u32[0] < shownVblanks.load();
}

}  // namespace gs_draw_test_stubs
