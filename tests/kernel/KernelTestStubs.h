// Host stubs for the kernel test program: each calls the kernel the way a
// system-call handler does (ensureCurrentThread first, the result in $v0,
// then the preemption check).
#pragma once

#include "R5900Context.h"

#include <cstddef>
#include <vector>

namespace kernel_test_stubs {

#define PS2_STUB(name) void name(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
#include "KernelTestStubList.inc"
#undef PS2_STUB

// What k_mode answers, the events k_record saw, and after how many events
// k_record asks the runtime to stop (0: never).
extern int mode;
extern std::vector<int> events;
extern size_t stopAfterEvents;

}  // namespace kernel_test_stubs
