// Random GIF streams for the robustness tests and the fuzz target: tags of
// every shape, A+D writes to every address, IMAGE packets with any transfer
// registers. Local-to-local sizes are kept small so a stream stays quick.
#pragma once

#include "GifPacketBuilder.h"

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace gsrandom {

// Keeps the TRXREG writes of A+D units small; every other bit as given.
inline void TameTransferSizes(std::vector<uint8_t>& units)
{
    for (size_t at = 0; at + 16 <= units.size(); at += 16) {
        if ((units[at + 8] & 0x7F) == 0x52) {
            units[at + 1] &= 0x00;
            units[at + 0] &= 0x3F;
            units[at + 5] &= 0x00;
            units[at + 4] &= 0x3F;
        }
    }
}

inline std::vector<uint8_t> Stream(uint32_t seed, uint32_t packets)
{
    std::mt19937_64 rng(seed);
    std::vector<uint8_t> out;
    auto unit = [&](uint64_t lo, uint64_t hi) {
        const size_t at = out.size();
        out.resize(at + 16);
        std::memcpy(&out[at], &lo, 8);
        std::memcpy(&out[at + 8], &hi, 8);
    };
    for (uint32_t p = 0; p < packets; p++) {
        const uint64_t nloop = rng() % 4 == 0 ? rng() & 0x7FFF : rng() % 24;
        const uint64_t flg = rng() & 3, nreg = rng() & 0xF;
        uint64_t regs = rng();
        if (rng() % 3 == 0)
            regs = 0xEEEEEEEEEEEEEEEEull;
        else if (rng() % 3 == 0)
            regs = 0x412412412412ull | (rng() & 0xFFFF000000000000ull);
        const bool eop = rng() & 1, pre = rng() & 1;
        const uint64_t lo = giftest::gifTagLow(nloop, flg, nreg, eop, pre, rng() & 0x7FF);
        unit(lo, regs);
        const uint64_t body = std::min<uint64_t>(nloop * (nreg ? nreg : 16), 64 + rng() % 64);
        for (uint64_t u = 0; u < body; u++) {
            uint64_t a = rng(), b = rng();
            if (rng() % 2) {
                // A+D style: an address byte, and often small register values.
                b = (b & ~uint64_t{0xFF}) | (rng() % 2 ? rng() % 0x60 : rng() & 0xFF);
                if (rng() % 2)
                    a &= 0x0000FFFF0000FFFFull;
            }
            unit(a, b);
        }
    }
    TameTransferSizes(out);
    return out;
}

}  // namespace gsrandom
