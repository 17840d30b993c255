// Host stubs of the graphics DMA test program: the events it records and the
// end of its run.
#pragma once

#include "R5900Context.h"

#include <vector>

class PS2Runtime;

namespace graphics_dma_test_stubs {

#define PS2_STUB(name) void name(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
#include "GraphicsDmaTestStubList.inc"
#undef PS2_STUB

extern std::vector<int> events;

}  // namespace graphics_dma_test_stubs
