// Host stubs of the GS drawing test program: the read-back it reports and how
// long it shows its picture; its stop is the shared recording stub's.
#pragma once

#include "R5900Context.h"

#include <atomic>
#include <cstdint>

class PS2Runtime;

namespace gs_draw_test_stubs {

#define PS2_STUB(name) void name(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
#include "GsDrawTestStubList.inc"
#undef PS2_STUB

// Set by the report, which comes after the drawing; read by other threads.
extern std::atomic<uint32_t> readBackAddress;
extern int32_t readBackResult;
// How many V-blanks the program shows its picture before it stops.
extern std::atomic<uint32_t> shownVblanks;

}  // namespace gs_draw_test_stubs
