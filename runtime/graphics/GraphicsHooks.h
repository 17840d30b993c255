// Process-wide hooks through which the game layer hands the graphics data path
// memory and engines of its choice (the VU recompiler owns VU1 memory when it
// runs VU1).
#pragma once

#include <cstdint>
#include <functional>

// Answers the VU1 micro memory (true) or data memory (false); null keeps the
// runtime's own block.
using Vu1MemoryHook = std::function<uint8_t*(bool code)>;

void setVu1MemoryHook(Vu1MemoryHook hook);
uint8_t* callVu1MemoryHook(bool code);
