// The runtime stubs that replace the game's C-library and SDK functions. Each is
// a GuestFunction reached from a stub thunk, which has already set pc to $ra.
#pragma once

#include "R5900Context.h"

#include <cstdint>

namespace ps2_stubs {

#define PS2_STUB(name) void name(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
#include "stubs/StubList.inc"
#undef PS2_STUB

// Writes the report of a call to a library function that has no replacement;
// throws for the first eight calls of a name, answers $v0 = -1 from then on.
void reportUnimplementedStub(const char* name, uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);

// Defines the stub of a library function that has no replacement: it reports
// itself under its own name.
#define PS2_UNIMPLEMENTED_STUB(name)                                  \
    void name(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) \
    {                                                                 \
        reportUnimplementedStub(#name, rdram, ctx, runtime);          \
    }

}  // namespace ps2_stubs
