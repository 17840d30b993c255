#include "JitRoutineRegistry.h"

void RegisterJitRoutine(const void*, size_t, const char*, uint64_t) {}
