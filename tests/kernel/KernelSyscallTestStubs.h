// Host stubs of the kernel system-call test program: the scenario it runs, a
// finished DMA transfer raised the way the runtime's DMA completion path
// raises it, and the GS library's V-sync wait. Its events and its stop go
// through the shared recording stubs.
#pragma once

#include "R5900Context.h"

namespace kernel_syscall_test_stubs {

#define PS2_STUB(name) void name(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
#include "KernelSyscallTestStubList.inc"
#undef PS2_STUB

extern int scenario;

}  // namespace kernel_syscall_test_stubs
