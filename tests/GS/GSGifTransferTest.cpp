// GIF transfers on the three paths: tag decoding, the three data formats,
// packets cut anywhere, and the PATH1 rules.
#include "GSDataAccess.h"
#include "GSStateTestSupport.h"

#include <gtest/gtest.h>

#include <random>

using namespace gsstate;

namespace {

using Path = void (GSState::*)(const uint8_t*, uint32_t);
constexpr Path kPaths[] = {&GSState::TransferGIFPath1, &GSState::TransferGIFPath2, &GSState::TransferGIFPath3};

// A stream that exercises every decoder shape: A+D, generic packed, REGLIST,
// the combined vertex forms, NREG 0, and an upload.
GifStream MixedStream(uint32_t seed)
{
    std::mt19937 rng(seed);
    GifStream s;
    BasicSetup(s);
    s.AD({{kBITBLTBUF, Bitbltbuf(0, 0, 0, 0x1000, 1, 0)}, {kTRXPOS, 0}, {kTRXREG, Trxreg(16, 4)}, {kTRXDIR, 0}});
    std::vector<uint8_t> image(16 * 4 * 4);
    for (auto& b : image)
        b = static_cast<uint8_t>(rng());
    s.Image(image);
    for (int draw = 0; draw < 6; draw++) {
        // ST, RGBAQ, XYZ2 triples as a combined packet with PRE.
        const uint32_t n = 2 + rng() % 5;
        s.Tag(n * 3 / 3 * 3, false, 0, 3, 0x512, true, GS_TRIANGLELIST | 0x18);
        for (uint32_t v = 0; v < n * 3; v++) {
            s.Unit(GSFloatToBits(0.5f) | (uint64_t{GSFloatToBits(0.25f)} << 32), GSFloatToBits(1.0f));
            // Each unit's high word before its low one, as the seeds were first drawn.
            const uint64_t rgbaHigh = (rng() & 0xFF) | (uint64_t{0x80} << 32);
            const uint32_t r = rng() & 0xFF;
            s.Unit(r | (uint64_t{rng() & 0xFF} << 32), rgbaHigh);
            const uint64_t z = rng() & 0xFFFF;
            const uint32_t x = (rng() & 0x3FF) << 4;
            s.Unit(x | (uint64_t{(rng() & 0x1FF) << 4} << 32), z);
        }
        // A register change between draws, by REGLIST.
        s.Tag(1, false, 1, 2, 0x4E | (0x47 << 8));
        s.Unit(uint64_t{rng() & 1} << 16, 0);
        // Generic packed: RGBAQ, XYZF2 of a sprite, NREG 0 means 16 regs of which
        // the rest are padding codes (15, do nothing).
        s.Tag(1, false, 0, 0, 0xFFFFFFFFFFFF4141ull, true, GS_SPRITE);
        s.Unit(0x10, 0x20);
        s.Unit((rng() & 0x3FF) << 4, 0);
        s.Unit(0x30, 0x40);
        s.Unit(((rng() & 0x3FF) << 4) | (uint64_t{160} << 32), uint64_t{7} << 36);
        for (int k = 0; k < 12; k++) {
            const uint64_t high = rng();
            s.Unit(rng(), high);
        }
    }
    return s;
}

struct Outcome {
    std::vector<RecordedDraw> draws;
    std::vector<uint32_t> memory;  // the uploaded area
    uint64_t prim, test;
};

Outcome Finish(RecordingRenderer& gs)
{
    gs.FlushForReason(GSFlushReopen);
    Outcome o{gs.draws, {}, gs.env.PRIM, gs.env.ctxt[0].TEST};
    for (uint32_t i = 0; i < 64; i++)
        o.memory.push_back(gs.mem.Words()[0x1000 * 64 + i]);
    return o;
}

void ExpectSame(const Outcome& a, const Outcome& b)
{
    ASSERT_EQ(a.draws.size(), b.draws.size());
    for (size_t i = 0; i < a.draws.size(); i++) {
        EXPECT_EQ(a.draws[i].reason, b.draws[i].reason);
        EXPECT_EQ(a.draws[i].prim, b.draws[i].prim);
        EXPECT_EQ(a.draws[i].context.TEST, b.draws[i].context.TEST);
        ASSERT_EQ(a.draws[i].vertices.size(), b.draws[i].vertices.size());
        EXPECT_EQ(0, std::memcmp(a.draws[i].vertices.data(), b.draws[i].vertices.data(),
                                 a.draws[i].vertices.size() * sizeof(GSDrawVertex)));
    }
    EXPECT_EQ(a.memory, b.memory);
    EXPECT_EQ(a.prim, b.prim);
    EXPECT_EQ(a.test, b.test);
}

}  // namespace

TEST(GSGif, RandomCutsGiveTheSameResultOnPath2And3)
{
    for (uint32_t seed = 1; seed <= 6; seed++) {
        const GifStream s = MixedStream(seed);
        Outcome whole;
        {
            RecordingRenderer gs;
            gs.TransferGIFPath3(s.Data(), s.Units());
            whole = Finish(gs);
        }
        ASSERT_GT(whole.draws.size(), 0u);
        for (int path = 1; path <= 2; path++) {
            RecordingRenderer gs;
            std::mt19937 rng(seed * 7 + path);
            uint32_t at = 0;
            while (at < s.Units()) {
                const uint32_t n = std::min<uint32_t>(1 + rng() % 9, s.Units() - at);
                (gs.*kPaths[path])(s.Data() + 16 * at, n);
                at += n;
            }
            ExpectSame(whole, Finish(gs));
        }
    }
}

TEST(GSGif, PacketTable)
{
    struct Case {
        const char* name;
        GifStream stream;
        int path;
        uint64_t expectPrim;
        uint64_t expectTest;
    };
    std::vector<Case> cases;
    {
        // NLOOP 0 with EOP ends a PATH1 call; the following packet is not read.
        GifStream s;
        s.Tag(0, true, 0, 1, 0xE).AD({{kTEST_1, 5}});
        cases.push_back({"path1 nloop0 eop", s, 0, 0, 0});
        cases.push_back({"path3 nloop0 eop skipped", s, 2, 0, 5});
    }
    {
        // NLOOP 0 with PRE does not change PRIM.
        GifStream s;
        s.Tag(0, false, 0, 1, 0xE, true, 6);
        cases.push_back({"nloop0 pre", s, 2, 0, 0});
    }
    {
        // PRE with REGLIST or IMAGE does not change PRIM.
        GifStream s;
        s.Tag(1, false, 1, 1, 0xF, true, 6).Unit(0, 0);
        s.Tag(1, false, 2, 1, 0xF, true, 5).Unit(0, 0);
        cases.push_back({"pre reglist image", s, 2, 0, 0});
    }
    {
        // REGLIST of three registers, NLOOP 1: two units, the fourth half skipped.
        GifStream s;
        s.Tag(1, false, 1, 3, 0xE | (0xF << 4) | (0x0 << 8));
        s.Unit(7, 0).Unit(3, 0xDEAD);
        s.AD({{kTEST_1, 9}});
        cases.push_back({"reglist odd", s, 2, 3, 9});
    }
    {
        // An all-A+D packet whose address byte has bit 7 set.
        GifStream s;
        s.AD({{static_cast<uint8_t>(kTEST_1 | 0x80), 11}});
        cases.push_back({"ad bit 7", s, 2, 0, 11});
    }
    {
        // A PATH1 packet cut by the end of the data is dropped: the next call
        // starts with a tag.
        GifStream s;
        s.Tag(2, true, 0, 1, 0xE).Unit(12, kTEST_1);
        cases.push_back({"path1 cut", s, 0, 0, 12});
    }
    for (Case& c : cases) {
        RecordingRenderer gs;
        (gs.*kPaths[c.path])(c.stream.Data(), c.stream.Units());
        EXPECT_EQ(gs.env.PRIM, c.expectPrim) << c.name;
        EXPECT_EQ(gs.env.ctxt[0].TEST, c.expectTest) << c.name;
        if (std::string(c.name) == "path1 cut") {
            EXPECT_EQ(gs.gifPath[0].nloop, 0u);
            GifStream next;
            next.AD({{kTEST_1, 13}}, true);
            gs.TransferGIFPath1(next.Data(), next.Units());
            EXPECT_EQ(gs.env.ctxt[0].TEST, 13u);
        }
    }
}

TEST(GSGif, DecoderShapes)
{
    {
        // NREG 0 means 16 registers.
        RecordingRenderer gs;
        GifStream s;
        s.Tag(1, false, 0, 0, 0);
        gs.TransferGIFPath3(s.Data(), 1);
        EXPECT_EQ(gs.gifPath[2].nreg, 16u);
        EXPECT_EQ(gs.gifPath[2].nloop, 1u);
    }
    {
        // A packed packet split in the middle of a loop resumes at the same register.
        RecordingRenderer gs;
        GifStream p;
        p.Tag(2, false, 0, 3, 0xEEE);
        gs.TransferGIFPath3(p.Data(), 1);
        EXPECT_EQ(gs.gifPath[2].kind, static_cast<uint32_t>(kGifAllAD));
        GifStream d;
        d.Unit(1, kTEST_1).Unit(2, kTEST_1);
        gs.TransferGIFPath3(d.Data(), 2);
        EXPECT_EQ(gs.gifPath[2].regIndex, 2u);
        GifStream e;
        e.Unit(3, kTEST_1).Unit(4, kTEST_1);
        gs.TransferGIFPath3(e.Data(), 2);
        EXPECT_EQ(gs.env.ctxt[0].TEST, 4u);
        EXPECT_EQ(gs.gifPath[2].regIndex, 1u);
    }
    {
        // NREG 9 of (ST, RGBAQ, XYZF2) folds; of (ST, RGBAQ, XYZ2) stays generic.
        RecordingRenderer gs;
        GifStream f;
        f.Tag(2, false, 0, 9, 0x412412412ull);
        gs.TransferGIFPath3(f.Data(), 1);
        EXPECT_EQ(gs.gifPath[2].kind, static_cast<uint32_t>(kGifStRgbaqXyzf2));
        EXPECT_EQ(gs.gifPath[2].nreg, 3u);
        EXPECT_EQ(gs.gifPath[2].nloop, 6u);
        GifStream f2;
        f2.Tag(2, false, 0, 9, 0x512512512ull);
        gs.gifPath[2].nloop = 0;
        gs.TransferGIFPath3(f2.Data(), 1);
        EXPECT_EQ(gs.gifPath[2].kind, static_cast<uint32_t>(kGifGeneric));
    }
}

TEST(GSGif, ImageWhileLocalToLocalStartsTheMove)
{
    RecordingRenderer gs;
    gs.mem.Words()[0] = 0xABCD;
    GifStream s;
    s.AD({{kBITBLTBUF, Bitbltbuf(0, 1, 0, 0x40, 1, 0)}, {kTRXPOS, 0}, {kTRXREG, Trxreg(8, 8)}, {kTRXDIR, 2}});
    gs.TransferGIFPath3(s.Data(), s.Units());
    EXPECT_EQ(gs.mem.Words()[0x40 * 64], 0xABCDu);
    gs.mem.Words()[0] = 0x1234;
    const int64_t before = GSState::transferCount;
    GifStream img;
    img.Image(std::vector<uint8_t>(64, 0xFF));
    gs.env.TRXDIR = 2;
    gs.TransferGIFPath3(img.Data(), img.Units());
    EXPECT_EQ(GSState::transferCount, before + 1);
    EXPECT_EQ(gs.mem.Words()[0x40 * 64], 0x1234u);  // moved again, the data discarded
}
