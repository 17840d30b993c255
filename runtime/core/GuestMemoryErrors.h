// Errors of guest memory accesses that the guarded entry points turn into
// guest address-error exceptions.
#pragma once

#include <cstdint>
#include <stdexcept>

// An access that does not end inside its block: "<operation> <block>
// out-of-bounds at address: 0x<address>".
class GuestMemoryOutOfBounds : public std::runtime_error {
public:
    GuestMemoryOutOfBounds(const char* operation, uint32_t address);
};
