/*
 * Lets the guest program switch on VU1's D-bit stop and record the resulting stop bits.
 */
#include "VuTransformTestStubs.h"

#include "RecordingStubs.h"

namespace vu_transform_test_stubs {

namespace {
constexpr uint32_t kFbrstVu1DEnable = 1u << 10;
}

void vt_enable_dstop(uint8_t*, R5900Context* ctx, PS2Runtime*)
{
    ctx->fbrst |= kFbrstVu1DEnable;
}

void vt_record_vpu_stat(uint8_t*, R5900Context* ctx, PS2Runtime*)
{
    // Bit 9 alone records 201, bit 10 alone 202.
    recording_stubs::events.push_back(kVpuStatEventBase + int((ctx->vpuStat >> 9) & 3));
}

}  // namespace vu_transform_test_stubs
