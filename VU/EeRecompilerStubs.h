// Link stubs for the main-CPU recompiler that COP2 macro mode would use; the
// macro-mode tables themselves are left out, since no code refers to them.
#pragma once

[[noreturn]] void EeRecompilerStubAbort(const char* name);

#define LYR_EE_RECOMPILER_STUBS(X) \
    X(_allocX86reg) X(_hasX86reg) X(_freeX86reg) X(_freeX86regWithoutWriteback) X(_allocIfUsedGPRtoX86) \
    X(_allocIfUsedVItoX86) X(_allocTempXMMreg) X(_allocGPRtoXMMreg) X(_reallocateXMMreg) X(_checkXMMreg) \
    X(_freeXMMreg) X(_freeXMMregWithoutWriteback) X(_allocVFtoXMMreg) X(_allocIfUsedGPRtoXMM) X(_eeMoveGPRtoR) \
    X(_eeMoveGPRtoM) X(_eeFlushAllDirty) X(_deleteEEreg128) X(iFlushCall) X(TrySwapDelaySlot) X(recCall) \
    X(recDoBranchImm) X(scaleblockcycles_clear) X(VCALLMS) X(VCALLMSR) X(_vu0WaitMicro) X(_vu0FinishMicro) \
    X(vu1Finish) X(vu1ExecMicro)

#define LYR_EE_STUB_DECLARATION(name) [[noreturn]] void name();
LYR_EE_RECOMPILER_STUBS(LYR_EE_STUB_DECLARATION)
#undef LYR_EE_STUB_DECLARATION
// BaseVUmicroCPU::ExecuteBlockJIT, which the class here does not declare.
[[noreturn]] void BaseVUmicroCPU_ExecuteBlockJIT();
