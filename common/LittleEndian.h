// Fields of files that are little-endian whatever the host: our caches and
// dumps, ISO 9660 records, WAV headers, the sound driver's payloads.
#pragma once

#include <cstdint>
#include <vector>

inline uint32_t readLe32(const uint8_t* at)
{
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

// The low `count` bytes of value.
inline void writeLeBytes(uint8_t* at, uint64_t value, int count)
{
    for (int i = 0; i < count; i++)
        at[i] = uint8_t(value >> (8 * i));
}

inline void writeLe32(uint8_t* at, uint32_t value)
{
    writeLeBytes(at, value, 4);
}

inline void appendLe16(std::vector<uint8_t>& out, uint16_t value)
{
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

inline void appendLe32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int i = 0; i < 4; i++)
        out.push_back(uint8_t(value >> (8 * i)));
}
