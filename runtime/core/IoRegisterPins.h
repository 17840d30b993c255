// Fixed places of EE I/O register words for readers on other threads (the
// trace layer's threads dump). PS2Memory keeps the stored words in map nodes
// that never move, so a pinned word can be read with relaxed atomic loads
// while the game thread goes on writing it, and without the read-side
// behaviour of PS2Memory::readIORegister (a channel's CHCR read ends its
// start bit, so that path is not for onlookers).
#pragma once

#include <cstdint>

class PS2Memory;

// Call on the thread that owns the memory, before the reader starts. A
// register not stored yet is stored as 0, which reading it answers anyway.
// D_CTRL is the exception: while it was never written the DMA controller
// counts as enabled, so it is pinned only once stored (null before). The word
// stays valid until the memory's blocks are allocated again or freed.
const uint32_t* pinIoRegister(PS2Memory& memory, uint32_t address);

// A relaxed atomic load of a pinned word; 0 for null.
uint32_t peekPinnedIoRegister(const uint32_t* word);
