// Host stubs shared by the guest test programs: `record` appends its first
// argument to the events the test reads back, `stop` ends the run. A program
// binds its own entry names to them in its bindings file.
#pragma once

#include "R5900Context.h"

#include <vector>

class PS2Runtime;

namespace recording_stubs {

#define PS2_STUB(name) void name(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
#include "RecordingStubList.inc"
#undef PS2_STUB

extern std::vector<int> events;

}  // namespace recording_stubs
