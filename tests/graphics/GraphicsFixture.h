// Builders of the graphics data path's inputs (DMA tags, GIF tags, VIF
// commands) and a guest memory whose GIF consumers record what they receive.
#pragma once

#include "GifPacketBuilder.h"
#include "PS2Memory.h"
#include "graphics/GraphicsHooks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace lyr_test {

using Bytes = std::vector<uint8_t>;

inline uint64_t dmaTag(uint32_t qwc, uint32_t id, uint32_t addr = 0, bool irq = false, bool spr = false)
{
    return uint64_t(qwc & 0xFFFF) | uint64_t(id & 7) << 28 | uint64_t(irq) << 31 | uint64_t(addr & 0x7FFFFFFF) << 32 |
           uint64_t(spr) << 63;
}

inline uint64_t gifTag(uint32_t nloop, bool eop, uint32_t flg, uint32_t nreg)
{
    return giftest::gifTagLow(nloop, flg, nreg, eop);
}

// A GIF packet of qwords: an IMAGE or PACKED tag followed by data qwords whose
// first byte is `marker`.
inline Bytes gifPacket(uint32_t dataQwords, uint32_t flg, uint8_t marker)
{
    Bytes p(16 + 16 * dataQwords, marker);
    const uint64_t tag = gifTag(dataQwords, true, flg, flg == 2 ? 0 : 1);
    std::memcpy(p.data(), &tag, 8);
    std::memset(p.data() + 8, 0, 8);
    if (flg != 2)
        p[8] = 0x0E;  // A+D
    return p;
}

inline uint32_t vifCode(uint32_t cmd, uint32_t num = 0, uint32_t imm = 0, bool irq = false)
{
    return (cmd & 0x7F) << 24 | (num & 0xFF) << 16 | (imm & 0xFFFF) | (irq ? 0x80000000u : 0);
}

inline void put32(Bytes& out, uint32_t v)
{
    const size_t at = out.size();
    out.resize(at + 4);
    std::memcpy(out.data() + at, &v, 4);
}

inline void put64(Bytes& out, uint64_t v)
{
    put32(out, uint32_t(v));
    put32(out, uint32_t(v >> 32));
}

inline void append(Bytes& out, const Bytes& more)
{
    out.insert(out.end(), more.begin(), more.end());
}

struct RecordedPacket {
    uint32_t path;
    Bytes data;
    bool operator==(const RecordedPacket&) const = default;
};

// Guest memory with the GIF packet hook and a batch consumer recording.
class GraphicsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m->initialize());
        batch.setConsumer([this](const uint8_t* d, uint32_t n) { device.push_back({0, Bytes(d, d + n)}); });
        m->gifPacketBatch = &batch;
        setGifPacketHook([this](uint32_t path, const uint8_t* d, uint32_t n) { hooked.push_back({path, Bytes(d, d + n)}); });
    }
    void TearDown() override { setGifPacketHook(nullptr); }

    void store(uint32_t address, const void* data, size_t size)
    {
        const uint32_t p = address & 0x1FFFFFFF;
        if ((address & 0x7FFFC000u) == kScratchpadBase)
            std::memcpy(m->scratchpad + (address & 0x3FFF), data, size);
        else
            std::memcpy(m->rdram + p, data, size);
    }
    void storeTag(uint32_t address, uint64_t tag, uint64_t upper = 0)
    {
        store(address, &tag, 8);
        store(address + 8, &upper, 8);
    }
    uint32_t reg(uint32_t address) { return m->ioRegisters[address]; }

    std::unique_ptr<PS2Memory> m = std::make_unique<PS2Memory>();
    GifPacketBatch batch;
    std::vector<RecordedPacket> device;  // path 0: the batch does not know it
    std::vector<RecordedPacket> hooked;
};

}  // namespace lyr_test
