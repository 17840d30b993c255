// One memory object mapped several times back to back, so that accesses past
// the end of the first view land on its start.
#pragma once

#include <cstddef>

// Returns size x repeat bytes of address space holding `repeat` views of one
// size-byte object (repeat 0: the bare reservation), or null on failure.
void* GSAllocateWrappedMemory(size_t size, size_t repeat);
void GSFreeWrappedMemory(void* base, size_t size, size_t repeat);
