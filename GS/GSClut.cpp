#include "GSClut.h"

#include <cstdlib>
#include <cstring>
#include <new>

GSClut::GSClut(GSLocalMemory& localMemory) : localMemory(localMemory)
{
    void* buffer = std::aligned_alloc(32, 8192);
    if (!buffer)
        throw std::bad_alloc();
    std::memset(buffer, 0, 8192);
    clutBuffer = static_cast<uint16_t*>(buffer);
    palette32 = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(buffer) + 2048);
    palettePairs = reinterpret_cast<uint64_t*>(static_cast<uint8_t*>(buffer) + 4096);
    (void)this->localMemory;
}

GSClut::~GSClut()
{
    std::free(clutBuffer);
}

void GSClut::BuildPairTable(const uint32_t* palette, uint64_t* pairs)
{
    for (int b = 0; b < 256; b++)
        pairs[b] = palette[b & 15] | static_cast<uint64_t>(palette[b >> 4]) << 32;
}
