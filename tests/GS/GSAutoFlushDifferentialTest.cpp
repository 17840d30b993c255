// The plain builds against the auto-flush builds over the same random
// streams of textured drawing: where no overlap flush fires the draws are
// the same; elsewhere the same primitives are drawn in the same order and
// only where one draw ends and the next begins differs.
#include "GSVertexKickSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

using namespace gsstate;
using namespace gskick;

namespace {

// Textured drawing over a small area, with the texture often at the frame's
// or the depth buffer's base, so that primitives often sample what is queued.
std::vector<uint8_t> DrawingStream(uint32_t seed)
{
    std::mt19937 rng(seed);
    const auto pick = [&](std::initializer_list<uint64_t> values) {
        return *(values.begin() + rng() % values.size());
    };
    GifStream s;
    BasicSetup(s);
    // One draw a statement, in the order the seeds were first drawn in (a
    // call's arguments from the last to the first).
    const uint64_t zbuf = pick({0x100 | (uint64_t{1} << 32), uint64_t{0x30} << 24});
    const uint32_t framePsm = static_cast<uint32_t>(pick({0, 1, 2}));
    const uint32_t frameBase = static_cast<uint32_t>(pick({0, 0x10}));
    s.AD({{kZBUF_1, zbuf}, {kFRAME_1, Frame(frameBase, 10, framePsm)}});
    const auto tex0 = [&] {
        const uint64_t tbp = pick({0, 0, 0x200, 0x1000});
        const uint64_t tbw = pick({10, 10, 5, 20}), psm = pick({0, 0, 2, 0x13, 0x30, 0x32});
        return tbp | (tbw << 14) | (psm << 20) | (uint64_t{8} << 26) | (uint64_t{8} << 30);
    };
    s.AD({{kTEX0_1, tex0()}});
    const auto xy = [&] { return static_cast<uint32_t>(rng() % (160 * 16)); };
    for (int packet = 0; packet < 160; packet++) {
        switch (rng() % 10) {
        case 0: {
            const uint64_t prim = rng() % 8;
            const uint64_t tme = rng() % 4 ? 0x10 : 0;
            const uint64_t fst = rng() % 2 ? 0x100 : 0;
            s.AD({{kPRIM, prim | tme | fst}});
            break;
        }
        case 1: {
            const uint8_t reg = static_cast<uint8_t>(pick({kTEX0_1, kTEXFLUSH, kTEST_1, kALPHA_1, kCLAMP_1, kTEX1_1}));
            uint64_t value = rng();
            if (reg == kTEX0_1)
                value = tex0();
            else if (reg == kTEST_1)
                value = pick({0, 0x2001, 0x1, 0x30000});
            else if (reg == kCLAMP_1)
                value = pick({0, 2 | (uint64_t{8} << 14), 3 | (uint64_t{0x3F0} << 4) | (uint64_t{8} << 14)});
            else if (reg == kTEX1_1)
                value = pick({0, 1 | (1 << 2) | (2 << 6) | (uint64_t{16} << 32), 1 | (1 << 2) | (2 << 6)});
            s.AD({{reg, value}});
            break;
        }
        case 2:
        case 3: {
            // A+D vertices: UV then XYZ2, sometimes XYZ3 or XYZF2.
            std::vector<std::pair<uint8_t, uint64_t>> w;
            const int n = 1 + static_cast<int>(rng() % 6);
            for (int i = 0; i < n; i++) {
                const uint32_t u = rng() & 0x3FFF;
                const uint32_t v = rng() & 0x3FFF;
                w.push_back({kUV, u | (v << 16)});
                const uint8_t reg = static_cast<uint8_t>(pick({kXYZ2, kXYZ2, kXYZ2, kXYZ3, kXYZF2}));
                const uint32_t y = xy();  // y before x, as the seeds were first drawn
                const uint32_t x = xy();
                w.push_back({reg, Xyz(x, y, 0)});
            }
            s.AD(w);
            break;
        }
        default: {
            // Run tags of ST, RGBAQ, XYZ groups, some with ADC, some Q zero.
            std::vector<RunVertex> vs;
            const int n = 1 + static_cast<int>(rng() % 12);
            for (int i = 0; i < n; i++) {
                const float st = static_cast<float>(rng() % 1000) / 1000.0f;
                const uint32_t q = rng() % 16 == 0 ? 0 : 0x3F800000;
                vs.push_back({st, 1.0f - st, q, {1, 2, 3, 4}, xy(), xy(), 0, 0, rng() % 16 == 0});
            }
            AppendRunTag(s, vs, rng() % 2 == 0);
            break;
        }
        }
    }
    return s.bytes;
}

struct Recorded {
    std::vector<KickDraw> draws;
    int overlapFlushes = 0;
};

Recorded Replay(const std::vector<uint8_t>& stream, int8_t renderer, uint8_t level, bool swAutoFlush)
{
    const GSConfig saved = ActiveGSConfig;
    ActiveGSConfig.RendererCode = renderer;
    ActiveGSConfig.HwAutoFlushLevel = level;
    ActiveGSConfig.setOption(GSOptionSoftwareAutoFlush, swAutoFlush);
    Recorded r;
    {
        KickRecorder gs;
        gs.TransferGIFPath3(stream.data(), static_cast<uint32_t>(stream.size() / 16));
        gs.FlushForReason(GSFlushIdle);
        r.draws = std::move(gs.draws);
    }
    ActiveGSConfig = saved;
    for (const KickDraw& d : r.draws)
        r.overlapFlushes += d.reason == GSFlushAutoFlush;
    return r;
}

// Every drawn primitive in order: its vertex count and its vertices' position,
// depth, colour, UV and fog. S, T and Q are left out: the submission rounds
// them by what else the same draw holds.
std::vector<std::vector<uint8_t>> Primitives(const Recorded& r)
{
    std::vector<std::vector<uint8_t>> out;
    for (const KickDraw& d : r.draws) {
        const size_t n = static_cast<size_t>(kGSVerticesPerPrim[d.type]);
        for (size_t i = 0; i + n <= d.indices.size(); i += n) {
            std::vector<uint8_t> p(1, static_cast<uint8_t>(n));
            for (size_t k = 0; k < n; k++) {
                const GSDrawVertex& v = d.vertices[d.indices[i + k]];
                const auto add = [&p](const void* f, size_t bytes) {
                    p.insert(p.end(), static_cast<const uint8_t*>(f), static_cast<const uint8_t*>(f) + bytes);
                };
                add(v.RGBA, 4);
                add(&v.X, 2);
                add(&v.Y, 2);
                add(&v.Z, 4);
                add(&v.UV, 4);
                add(&v.FOG, 4);
            }
            out.push_back(std::move(p));
        }
    }
    return out;
}

bool SameDraws(const Recorded& a, const Recorded& b)
{
    if (a.draws.size() != b.draws.size())
        return false;
    for (size_t i = 0; i < a.draws.size(); i++) {
        const KickDraw &x = a.draws[i], &y = b.draws[i];
        if (x.reason != y.reason || x.type != y.type || x.indices != y.indices || x.drawRect != y.drawRect ||
            x.vertices.size() != y.vertices.size() ||
            std::memcmp(x.vertices.data(), y.vertices.data(), x.vertices.size() * sizeof(GSDrawVertex)) != 0)
            return false;
    }
    return true;
}

}  // namespace

TEST(AutoFlushDifferential, PlainAgainstAutoFlushBuilds)
{
    struct Pair {
        const char* name;
        int8_t renderer;
        uint8_t plainLevel, autoLevel;
        bool plainSw, autoSw;
    };
    const Pair pairs[] = {{"hardware, level 0 against 2", -1, 0, 2, true, true},
                          {"software, swAutoFlush off against on", 13, 0, 0, false, true}};
    for (const Pair& p : pairs) {
        int identical = 0, differing = 0;
        for (uint32_t seed = 1; seed <= 60; seed++) {
            SCOPED_TRACE(testing::Message() << p.name << ", seed " << seed);
            const std::vector<uint8_t> stream = DrawingStream(seed);
            const Recorded plain = Replay(stream, p.renderer, p.plainLevel, p.plainSw);
            const Recorded autoFlush = Replay(stream, p.renderer, p.autoLevel, p.autoSw);
            if (plain.overlapFlushes == 0 && autoFlush.overlapFlushes == 0) {
                identical++;
                EXPECT_TRUE(SameDraws(plain, autoFlush));
            } else {
                differing++;
                EXPECT_EQ(Primitives(plain), Primitives(autoFlush));
            }
        }
        // The streams exercise both outcomes.
        EXPECT_GT(identical, 0) << p.name;
        EXPECT_GT(differing, 0) << p.name;
        std::printf("%s: %d streams without an overlap flush, %d with\n", p.name, identical, differing);
    }
}
