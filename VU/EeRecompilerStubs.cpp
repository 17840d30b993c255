// The main-CPU recompiler's services that COP2 macro mode would call. This
// program runs EE code recompiled ahead of time, so nothing reaches them; a
// stub that is reached anyway names itself and ends the process.
#include "EeRecompilerStubs.h"

#include "Assertions.h"

#include <cstdio>

[[noreturn]] void EeRecompilerStubAbort(const char* name)
{
    std::fprintf(stderr, "[kelvane vu] %s is part of Kelvane's EE recompiler, which Lyrport does not use\n", name);
    std::fflush(stderr);
    AbortAfterFailedCheck();
}

#define LYR_EE_STUB(name) \
    void name() { EeRecompilerStubAbort(#name); }
LYR_EE_RECOMPILER_STUBS(LYR_EE_STUB)
#undef LYR_EE_STUB

void BaseVUmicroCPU_ExecuteBlockJIT()
{
    EeRecompilerStubAbort("BaseVUmicroCPU::ExecuteBlockJIT");
}
