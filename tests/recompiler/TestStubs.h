// Test-only runtime stubs (see TestStubList.inc).
#pragma once

#include "R5900Context.h"

namespace recomp_test_stubs {

#define PS2_STUB(name) void name(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
#include "TestStubList.inc"
#undef PS2_STUB

// How many times addArguments ran.
extern int addArgumentsCalls;

}  // namespace recomp_test_stubs
