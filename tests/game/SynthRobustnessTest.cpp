// Random driver traffic: command codes, lengths, ids and payloads, random
// ADPCM in sample memory. Nothing may crash or read outside its buffers (run
// it under ASan and UBSan), and every voice stays free or held by exactly one
// sound or channel after every control step.
#include "SynthTestDriver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace lyr {
namespace {

// Codes for the well-formed commands and half of the malformed ones. A code left out here is
// reached only by the raw draw below 1000.
constexpr std::uint32_t kCodes[] = {0,   1,   2,   3,   4,   5,   200, 201, 400, 401, 402, 403, 404, 405,
                                    406, 407, 408, 409, 410, 411, 412, 413, 414, 415, 700, 701, 702, 703,
                                    704, 705, 706, 707, 708, 709};

// All choices of a run come from one seeded generator, so a seed replays the same traffic. An
// added or removed draw shifts every later one and so changes what each seed covers.
class RandomTraffic {
public:
    explicit RandomTraffic(std::uint32_t seed) : random_(seed) {}

    // Gives 0 to n - 1, so n must be at least 1: for 0 the bound wraps and any 32-bit value can
    // come back.
    std::uint32_t below(std::uint32_t n) { return std::uniform_int_distribution<std::uint32_t>(0, n - 1)(random_); }
    std::uint32_t word() { return static_cast<std::uint32_t>(random_()); }

    std::uint32_t rate()
    {
        constexpr std::uint32_t kRates[] = {48000, 44100, 32000, 22050, 8000, 0};
        return below(8) == 0 ? word() : kRates[below(std::size(kRates))];
    }

    // One command. Mostly the codes the game sends with fields in their ranges
    // and ids that exist; otherwise any code, length and bytes.
    void command(test::SynthDriver& synth)
    {
        test::Payload p;
        // One command in eight is malformed: the payload is raw bytes whose length has nothing to
        // do with the code.
        if (below(8) == 0) {
            const std::uint32_t code = below(2) == 0 ? word() % 1000 : kCodes[below(std::size(kCodes))];
            // Code 1 is the reset. It is mostly dropped here, and sent one time in fifty below, so
            // that the state built up by other commands lives long enough to be tested.
            if (code == 1 && below(8) != 0)
                return;
            p.size(below(4) == 0 ? below(8) : below(2100));
            for (auto& byte : p.bytes)
                byte = static_cast<std::uint8_t>(word());
            synth.send(code, p);
            return;
        }
        const std::uint32_t code = kCodes[below(std::size(kCodes))];
        const std::uint32_t stream = below(4);
        const std::uint32_t sound = below(64);
        switch (code) {
        case 1:
            if (below(50) == 0)
                synth.send(1);
            return;
        case 0:
            p.u32(12, below(16) == 0 ? word() : below(1100)).u32(20, below(1500));
            break;
        case 201:
        case 409:
            p.size(below(4) == 0 ? below(20000) : below(4200));
            for (std::size_t i = 0; i < p.bytes.size(); ++i) {
                p.bytes[i] = static_cast<std::uint8_t>(word());
                // Byte 1 of each 16-byte block holds the flags. Random bytes would set bit 7 in
                // half the blocks; clearing it 199 times in 200 leaves about one block in 400 with
                // the mark.
                if (code == 409 && i % 16 == 1 && below(200) != 0)
                    p.bytes[i] &= 0x7F; // the end mark only now and then
            }
            if (code == 409 && below(2) == 0)
                synth.send(408, test::Payload().u32(0, stream).u16(4, below(6)));
            break;
        case 200:
            p.u32(0, below(2) == 0 ? word() : below(0x200000));
            break;
        case 400:
            // Fifteen rates fill bytes 8 to 67 and fifteen 0-or-1 bytes fill 68 to 82, which makes
            // 83. The halfword at 4 goes up to 17, beyond the fifteen entries.
            p.u32(0, stream).u16(4, below(18)).size(83);
            for (std::uint32_t i = 0; i < 15; ++i) {
                p.u32(8 + 4 * i, rate());
                p.u8(68 + i, static_cast<std::uint8_t>(below(2)));
            }
            break;
        case 700:
            p.u32(0, sound).u32(4, below(2) == 0 ? word() : 0x1000 * below(32)).u32(8, rate());
            break;
        default:
            if (code >= 700) {
                p.u32(0, sound).u32(4, word()).u32(8, word());
                // below(4) - 1 wraps on purpose, giving 0xFFFFFFFF (-1), 0, 1 or 2.
                if (code == 708)
                    p.u32(4, below(4) - 1);
                if (code == 706)
                    p.u32(4, below(3000));
            } else if (code >= 400) {
                // Two halfwords, each below 6, packed into the word at 4.
                p.u32(0, stream).u32(4, below(6) | (below(6) << 16)).u32(8, below(6) == 0 ? word() : below(2000));
            } else {
                p.u32(0, below(3)).u32(4, below(12)).u32(8, word()).u32(12, below(8)).u32(16, below(130));
            }
            break;
        }
        if (p.bytes.empty())
            p.size(0);
        else if (below(16) == 0)
            p.size(below(static_cast<std::uint32_t>(p.bytes.size()) + 1)); // cut short
        synth.send(code, p);
    }

private:
    std::mt19937 random_;
};

TEST(SynthRobustness, RandomCommandStreamsKeepTheBookkeeping)
{
    for (std::uint32_t seed = 1; seed <= 12; ++seed) {
        test::SynthDriver synth;
        RandomTraffic traffic(seed);
        // An offset from -100 to 99 ms, so that both signs are covered across the seeds.
        synth.engine.setAudioOffsetMs(static_cast<std::int32_t>(traffic.below(200)) - 100);
        std::vector<float> out;
        for (int round = 0; round < 1500; ++round) {
            const std::uint32_t commands = traffic.below(6);
            for (std::uint32_t c = 0; c < commands; ++c)
                traffic.command(synth);
            // At most one control step per call, so each is checked.
            const std::size_t frames = 1 + traffic.below(SynthEngine::kFramesPerControlStep);
            out.assign(2 * frames, 0.0f);
            synth.engine.tick(out.data(), frames);
            for (float v : out)
                ASSERT_TRUE(std::isfinite(v) && std::fabs(v) <= 1.0f) << "seed " << seed;
            // An empty string means that the books balance. It is checked after every tick because
            // a later step could hide a brief double claim on a voice; the seed and round in the
            // message are enough to replay the failure.
            ASSERT_EQ(synth.engine.bookkeepingFault(), "") << "seed " << seed << " round " << round;
            // Polls in about one round of four, so that several rounds can pass between polls.
            if (traffic.below(4) == 0)
                synth.poll();
        }
    }
}

}  // namespace
}  // namespace lyr
