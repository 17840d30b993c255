// Random guest data through the graphics data path: VIF command streams
// (mostly well-formed commands with random operands) and DMA register stores
// over random tags. Every walk must end and stay inside guest memory, VU
// memory and the packets; the sanitized build of this test checks the last.
#include "PS2Memory.h"
#include "graphics/DmaRegisters.h"
#include "graphics/GraphicsHooks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr uint32_t kRamSize = 1u << 20;

// A 64-bit xorshift generator. The state must start non-zero, since zero maps to itself; the fixed
// seeds make a failing round repeatable.
struct Rng {
    uint64_t state;
    uint32_t next()
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return uint32_t(state >> 16);
    }
    uint32_t below(uint32_t n) { return next() % n; }
};

// Volatile, so the compiler has to perform the reads whose result lands here.
volatile uint8_t sink;

// Reads both ends of a packet, so a sanitizer sees one that reaches outside its buffer. An empty
// packet is skipped because size - 1 would wrap to the largest index.
void touch(const uint8_t* data, uint32_t size)
{
    if (size)
        sink = uint8_t(data[0] ^ data[size - 1]);
}

class GraphicsRobustness : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m->initialize(kRamSize));
        batch.setConsumer(touch);
        m->gifPacketBatch = &batch;
        setGifPacketHook([](uint32_t, const uint8_t* d, uint32_t n) { touch(d, n); });
        // Both indexes are masked into 16 KiB, pc to an 8-byte step and top from quadwords to
        // bytes, so random start values still give an in-range read here.
        m->vu1StartHook = [this](uint32_t pc, uint32_t top, uint32_t) {
            sink = uint8_t(m->vu1Code[pc & 0x3FF8] ^ m->vu1Data[(top * 16) & 0x3FF0]);
            return 0u;
        };
    }
    // The hook was set by a free function, not on m, so it would outlast the fixture if it were
    // not cleared.
    void TearDown() override { setGifPacketHook(nullptr); }

    std::unique_ptr<PS2Memory> m = std::make_unique<PS2Memory>();
    GifPacketBatch batch;
};

// One word in three is raw noise; the others join a listed command with mostly small operands,
// which keeps many payloads short.
uint32_t randomVifWord(Rng& rng)
{
    static const uint8_t codes[] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x10, 0x14, 0x15, 0x17,
                                    0x20, 0x30, 0x31, 0x4A, 0x50, 0x51, 0x60, 0x65, 0x6C, 0x6F, 0x72, 0x7D};
    if (rng.below(3) == 0)
        return rng.next();
    uint32_t code = codes[rng.below(sizeof(codes))];
    if (code >= 0x60)
        code |= rng.below(32);  // any unpack format, masked or not
    const uint32_t num = rng.below(4) ? rng.below(8) : rng.below(256);
    const uint32_t imm = rng.below(4) ? rng.below(16) | (rng.next() & 0xC000) : rng.next() & 0xFFFF;
    return code << 24 | num << 16 | imm | (rng.below(8) == 0 ? 0x80000000u : 0);
}

}  // namespace

TEST_F(GraphicsRobustness, RandomVifStreamsStayInsideVuMemory)
{
    Rng rng{0x9E3779B97F4A7C15ull};
    std::vector<uint8_t> stream;
    for (int round = 0; round < 10000; ++round) {
        if (rng.below(16) == 0)
            m->writeIORegister(0x10003C10, 1);  // VIF1 reset
        m->vif1Regs.cycle = rng.next() & 0xFFFF;
        m->vif1Regs.mode = rng.below(4);
        m->vif1Regs.mask = rng.next();
        m->vif0Regs.cycle = rng.next() & 0xFFFF;
        // Four to 384 bytes plus up to three more, so the stream may end inside a word.
        stream.resize(4 * (1 + rng.below(96)) + rng.below(4));
        for (size_t i = 0; i + 4 <= stream.size(); i += 4) {
            const uint32_t w = randomVifWord(rng);
            std::memcpy(stream.data() + i, &w, 4);
        }
        // The cut may fall at any byte, both ends included, so a word or a payload can be split
        // between the two VIF1 calls. VIF0 gets the stream whole.
        const uint32_t cut = rng.below(uint32_t(stream.size()) + 1);
        m->processVif1Data(stream.data(), cut);
        m->processVif1Data(stream.data() + cut, uint32_t(stream.size()) - cut);
        m->processVif0Data(stream.data(), uint32_t(stream.size()));
    }
    // A carried command never holds more than its own payload and word.
    EXPECT_LE(m->vif1Carry.size(), 4u + 65536u * 16u + stream.size());
}

TEST_F(GraphicsRobustness, RandomDmaStoresEnd)
{
    static const uint32_t registers[] = {
        0x10008000, 0x10008010, 0x10008020, 0x10008030, 0x10009000, 0x10009010, 0x10009020, 0x10009030,
        0x10009040, 0x10009050, 0x1000A000, 0x1000A010, 0x1000A020, 0x1000A030, 0x1000D000, 0x1000D010,
        0x1000D020, 0x1000D080, 0x1000D400, 0x1000D410, 0x1000D420, 0x1000D480, 0x1000E000, 0x1000E010,
        0x1000E040, 0x1000E050, 0x10003C10,
    };
    Rng rng{0x243F6A8885A308D3ull};
    for (int round = 0; round < 2000; ++round) {
        // Tags near the bottom of RDRAM and in the scratchpad: mostly small
        // blocks and addresses that stay in reach, sometimes anything.
        for (uint32_t at = 0; at < 0x2000; at += 16) {
            // Tame addresses are multiples of 16 below 0x2000, the area this loop fills, so they
            // point at other random tags.
            const bool wild = rng.below(8) == 0;
            const uint64_t qwc = wild ? rng.next() & 0xFFFF : rng.below(4);
            const uint64_t addr = wild ? rng.next() : rng.below(0x200) * 16;
            const uint64_t tag = qwc | uint64_t(rng.below(8)) << 28 | uint64_t(rng.below(4) == 0) << 31 |
                                 (addr & 0xFFFFFFFF) << 32;
            std::memcpy(m->rdram + at, &tag, 8);
            std::memcpy(m->scratchpad + at, &tag, 8);
            const uint64_t upper = uint64_t(randomVifWord(rng)) | uint64_t(randomVifWord(rng)) << 32;
            std::memcpy(m->rdram + at + 8, &upper, 8);
        }
        for (int store = 0; store < 8; ++store) {
            const uint32_t address = registers[rng.below(sizeof(registers) / 4)];
            uint32_t value = rng.below(4) ? rng.below(0x2000) & ~0xFu : rng.next();
            // Channel control registers: three values in four set the start bit with a random
            // mode. Bit 0 is zero in those and varies just in the raw ones.
            if ((address & 0xFF) == 0 && address < dma::kDCtrl)
                value = rng.below(4) ? (rng.below(4) << dma::kChcrModShift | rng.below(4) << 4 | dma::kChcrStr |
                                        (rng.next() & 0xC0))
                                     : rng.next();
            if (address == dma::kDCtrl)
                value = dma::kDCtrlDmae | rng.below(4) << dma::kDCtrlMfdShift;
            // Half the stores are a power of two less one quadword: a draw of 3 gives 0x800 - 16 =
            // 0x7F0.
            if (address == dma::kDRbsr)
                value = rng.below(2) ? (0x100u << rng.below(8)) - 16 : rng.next();
            m->writeIORegister(address, value);
            sink = uint8_t(m->readIORegister(address));
        }
        m->deliverDmaChains();
        m->takePendingDmaInterrupts();
    }
    // Nothing is compared: the test passes if the walks return.
    SUCCEED();
}
