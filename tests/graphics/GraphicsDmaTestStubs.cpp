/*
 * Appends the guest's a0 to a shared event list and passes the guest's stop call on to the
 * runtime.
 */
#include "GraphicsDmaTestStubs.h"

#include "PS2Runtime.h"

namespace graphics_dma_test_stubs {

std::vector<int> events;

void gd_record(uint8_t*, R5900Context* ctx, PS2Runtime*)
{
    events.push_back(ctx->gpr[guest_reg::a0].s32[0]);
}

void gd_stop(uint8_t*, R5900Context*, PS2Runtime* runtime)
{
    runtime->requestStop();
}

}  // namespace graphics_dma_test_stubs
