// The guest FILE values the stream functions know, with their host streams.
// Nothing registers one yet, so every non-zero guest FILE is unknown.
#pragma once

#include <cstdint>
#include <cstdio>

// The host stream of a guest FILE value; null for 0 and for unknown values.
std::FILE* guestFileHandle(uint32_t guestFile);
