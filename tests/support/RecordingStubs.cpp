/*
 * Appends a0's low word, as a signed number, to one shared list that nothing here empties between
 * runs.
 */
#include "RecordingStubs.h"

#include "PS2Runtime.h"

namespace recording_stubs {

std::vector<int> events;

void record(uint8_t*, R5900Context* ctx, PS2Runtime*)
{
    events.push_back(ctx->gpr[guest_reg::a0].s32[0]);
}

void stop(uint8_t*, R5900Context*, PS2Runtime* runtime)
{
    runtime->requestStop();
}

}  // namespace recording_stubs
