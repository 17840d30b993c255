// Host stubs of the VU transform test program: VU1's D-bit stop enable in the
// calling context's FBRST, and its VPU_STAT stop bits as a recorded event.
#pragma once

#include "R5900Context.h"

class PS2Runtime;

namespace vu_transform_test_stubs {

#define PS2_STUB(name) void name(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
#include "VuTransformTestStubList.inc"
#undef PS2_STUB

// Events vt_record_vpu_stat records: this base plus VPU_STAT bits 9-10.
inline constexpr int kVpuStatEventBase = 200;

}  // namespace vu_transform_test_stubs
