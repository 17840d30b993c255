// The key of one hardware-draw program: the pixel selector in bytes 0-15,
// the vertex selector in byte 16 and a tail that must stay as written. The
// bridge stores these 32 bytes as they are in its program list, so a key is
// compared whole and hashed in a fixed way.
#pragma once

#include "Renderers/Common/HWDrawSetup.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

struct GLProgramKey {
    static constexpr size_t kSize = 32;
    static constexpr size_t kVertexByte = 16;

    std::array<uint8_t, kSize> bytes{};

    GLProgramKey() = default;
    GLProgramKey(const HWPixelShaderKey& ps, const HWVertexShaderKey& vs)
    {
        std::memcpy(bytes.data(), ps.w, sizeof(ps.w));
        bytes[kVertexByte] = vs.key;
    }
    // A record of the program list, tail and all.
    static GLProgramKey FromBytes(const uint8_t* record)
    {
        GLProgramKey k;
        std::memcpy(k.bytes.data(), record, kSize);
        return k;
    }

    HWPixelShaderKey ps() const
    {
        HWPixelShaderKey k;
        std::memcpy(k.w, bytes.data(), sizeof(k.w));
        return k;
    }
    HWVertexShaderKey vs() const
    {
        HWVertexShaderKey k;
        k.key = bytes[kVertexByte];
        return k;
    }
    friend bool operator==(const GLProgramKey&, const GLProgramKey&) = default;
};
static_assert(sizeof(GLProgramKey) == GLProgramKey::kSize);

// FNV-1a 64 over byte 16, bytes 8-15 and bytes 0-7, folded into one seed;
// the tail does not enter it.
struct GLProgramKeyHash {
    static uint64_t Fnv1a(const uint8_t* data, size_t size)
    {
        uint64_t h = 0xcbf29ce484222325ull;
        for (size_t i = 0; i < size; i++) {
            h ^= data[i];
            h *= 0x100000001b3ull;
        }
        return h;
    }
    static void Combine(uint64_t& seed, uint64_t piece) { seed ^= piece + 0x9e3779b9ull + (seed << 6) + (seed >> 2); }

    size_t operator()(const GLProgramKey& k) const
    {
        uint64_t seed = 0;
        Combine(seed, Fnv1a(&k.bytes[GLProgramKey::kVertexByte], 1));
        Combine(seed, Fnv1a(&k.bytes[8], 8));
        Combine(seed, Fnv1a(&k.bytes[0], 8));
        return static_cast<size_t>(seed);
    }
};

// Every field within the values its selector names and the unused bits
// zero; the draw asserts it in debug builds.
bool GLProgramKeyInRange(const GLProgramKey& key);
