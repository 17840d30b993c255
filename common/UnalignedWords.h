// Words in byte buffers at any alignment, in host order (the guest and every
// host we build for are little-endian): guest records, packets and blocks
// lie wherever the guest put them. These take host pointers; guest
// addresses go through the guest-memory accessors first.
#pragma once

#include <cstdint>
#include <cstring>

inline uint32_t load32(const uint8_t* at)
{
    uint32_t value;
    std::memcpy(&value, at, 4);
    return value;
}

inline uint64_t load64(const uint8_t* at)
{
    uint64_t value;
    std::memcpy(&value, at, 8);
    return value;
}

inline void store64(uint8_t* at, uint64_t value)
{
    std::memcpy(at, &value, 8);
}

// The word at byte `offset` of a record.
inline uint32_t loadWord(const uint8_t* record, uint32_t offset)
{
    return load32(record + offset);
}

inline void storeWord(uint8_t* record, uint32_t offset, uint32_t value)
{
    std::memcpy(record + offset, &value, 4);
}
