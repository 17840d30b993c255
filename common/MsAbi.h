// The calling convention of run-time generated code (VU recompiler, software
// scanline routines): every C++ function such code calls, and every pointer
// type through which C++ calls it, carries this attribute.
#pragma once

#if defined(_WIN32)
#define LYR_MS_ABI
#else
#define LYR_MS_ABI __attribute__((ms_abi))
#endif
