// Random GIF packets through both walks of the runtime GS device and the CPU
// back end: truncated tags, counts past the packet, transfers up to 4095 x
// 4095, coordinates at the 2048 edge, any wrap mask, zero widths and unknown
// formats. Also built with AddressSanitizer and UBSan, where a read past the
// packet or an access outside the 4 MiB fails the run.
#include "GifPacketBuilder.h"
#include "PS2Memory.h"
#include "graphics/GraphicsHooks.h"
#include "graphics/PS2GsDevice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr uint8_t kRegisters[] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x0A, 0x0C, 0x0D, 0x14,
                                  0x16, 0x18, 0x1A, 0x1B, 0x1C, 0x3B, 0x3D, 0x3F, 0x40, 0x42, 0x47, 0x49, 0x4A,
                                  0x4C, 0x4E, 0x50, 0x51, 0x52, 0x53, 0x54, 0x59, 0x5A, 0x5F, 0x60, 0x61, 0x62};

class PacketGenerator {
public:
    explicit PacketGenerator(uint32_t seed) : rng_(seed) {}

    std::vector<uint8_t> packet()
    {
        std::vector<uint8_t> out;
        const int tags = 1 + int(rng_() % 4);
        for (int t = 0; t < tags; ++t) {
            const uint32_t flg = rng_() % 4, nreg = rng_() % 16, nloop = rng_() % 10;
            uint64_t regs = 0;
            for (int i = 0; i < 16; ++i)
                regs |= uint64_t(rng_() % 3 == 0 ? 0xE : rng_() % 16) << (4 * i);
            const bool eop = rng_() & 1, pre = rng_() & 1;
            const uint64_t lo = giftest::gifTagLow(nloop, flg, nreg, eop, pre, rng_() & 0x7FF);
            put(out, lo);
            put(out, regs);
            const uint32_t qwords = nloop * (nreg ? nreg : 16);
            for (uint32_t q = 0; q < qwords && q < 40; ++q) {
                const uint8_t reg = kRegisters[rng_() % sizeof kRegisters];
                put(out, value(reg));
                put(out, rng_() % 4 == 0 ? uint64_t(rng_()) << 32 | rng_() : reg);
            }
        }
        // Cut anywhere, whole qwords or not.
        if (rng_() % 3 == 0 && !out.empty())
            out.resize(rng_() % out.size());
        return out;
    }

private:
    static void put(std::vector<uint8_t>& out, uint64_t v)
    {
        const size_t at = out.size();
        out.resize(at + 8);
        std::memcpy(out.data() + at, &v, 8);
    }
    uint64_t random64() { return uint64_t(rng_()) << 32 | rng_(); }
    uint64_t value(uint8_t reg)
    {
        uint64_t v = random64();
        switch (reg) {
        case 0x40:  // a scissor small enough to keep the run short, or at the 2048 edge
            return rng_() % 8 == 0 ? (v | 0x07FF07FF'07FF07FFull) & ~0x07FF'000007FFull & 0x07FF07FF'07FF07FFull
                                   : v & 0x003F003F'003F003Full;
        case 0x52:  // transfers up to 4095 wide, kept short in height
            return (v & 0xFFF) | ((v >> 32) & 0x7) << 32;
        case 0x04: case 0x05: case 0x0C: case 0x0D:
            return rng_() % 4 == 0 ? (v | 0xFFFF'FFFFull) : v;  // X and Y at 4095.9375
        default: return v;
        }
    }
    std::mt19937 rng_;
};

class GsRobustness : public ::testing::Test {
protected:
    void SetUp() override { device.attachMemory(vram.data(), vram.size(), privileged); }
    void TearDown() override { setGifPacketHook(nullptr); }

    std::vector<uint8_t> vram = std::vector<uint8_t>(0x400000);
    uint64_t privileged[kGsPrivilegedCount] = {};
    PS2GsDevice device;
};

TEST_F(GsRobustness, RandomPacketsStayInsideThePacketAndGsMemory)
{
    for (int walk = 0; walk < 2; ++walk) {
        if (walk == 1)
            setGifPacketHook([](uint32_t, const uint8_t*, uint32_t) {});
        PacketGenerator gen(77 + walk);
        for (int i = 0; i < 400; ++i) {
            const std::vector<uint8_t> packet = gen.packet();
            device.processGifPacket(packet.data(), uint32_t(packet.size()));
            if (i % 50 == 0) {
                privileged[kGsPmode] = 1 + (i / 50) % 3;
                device.finishFrame();
                uint8_t back[64];
                device.readImageData(back, sizeof back);
            }
        }
    }
}

TEST_F(GsRobustness, TheLargestTransfersStayInsideGsMemory)
{
    auto ad = [](std::vector<std::pair<uint8_t, uint64_t>> pairs) {
        std::vector<uint8_t> p(16 + 16 * pairs.size());
        const uint64_t tag = uint64_t(pairs.size()) | 1ull << 60, regs = 0xE;
        std::memcpy(p.data(), &tag, 8);
        std::memcpy(p.data() + 8, &regs, 8);
        for (size_t i = 0; i < pairs.size(); ++i) {
            const uint64_t reg = pairs[i].first;
            std::memcpy(p.data() + 16 + 16 * i, &pairs[i].second, 8);
            std::memcpy(p.data() + 24 + 16 * i, &reg, 8);
        }
        return p;
    };
    // From the far corner of the last block, 4095 x 4095 in every direction;
    // the read-back is 64 MiB.
    for (uint64_t xdir : {0, 1, 2}) {
        const std::vector<uint8_t> p =
            ad({{0x50, 0x3FFF | 0ull << 16 | 0ull << 24 | 0x3FFFull << 32 | 0ull << 48 | 0x14ull << 56},
                {0x51, 0x7FF | 0x7FFull << 16 | 0x7FFull << 32 | 0x7FFull << 48 | 3ull << 59},
                {0x52, 0xFFF | 0xFFFull << 32},
                {0x53, xdir}});
        device.processGifPacket(p.data(), uint32_t(p.size()));
        std::vector<uint8_t> data(4096, 0x5A);
        device.processGifPacket(data.data(), uint32_t(data.size()));  // random IMAGE-less data
        uint8_t back[16];
        if (xdir == 1) {
            EXPECT_EQ(device.readImageData(back, sizeof back), 16u);
        }
    }
}

}  // namespace
