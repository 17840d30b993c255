// Host stubs of the kernel system-call test program: the events it records,
// the scenario it runs, a finished DMA transfer raised the way the runtime's
// DMA completion path raises it, the GS library's V-sync wait, and the stop.
#pragma once

#include "R5900Context.h"

#include <vector>

namespace kernel_syscall_test_stubs {

#define PS2_STUB(name) void name(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
#include "KernelSyscallTestStubList.inc"
#undef PS2_STUB

extern int scenario;
extern std::vector<int> events;

}  // namespace kernel_syscall_test_stubs
