// Saving the GS state and loading it into a fresh object, as a renderer
// reopen does; and the records the load refuses.
#include "GSPsm.h"
#include "GSStateTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

using namespace gsstate;

namespace {

// A stream with an upload and draws; cut points inside it fall in the middle
// of the upload and in the middle of PACKED loops.
GifStream Scene()
{
    GifStream s;
    BasicSetup(s);
    std::mt19937 rng(3);
    s.AD({{kBITBLTBUF, Bitbltbuf(0, 0, 0, 0x1000, 1, PSM_C_24)}, {kTRXPOS, 0}, {kTRXREG, Trxreg(13, 7)},
          {kTRXDIR, 0}});
    std::vector<uint8_t> img(static_cast<size_t>(GSState::TransferSize(13, 7, PSM_C_24)));
    for (auto& b : img)
        b = static_cast<uint8_t>(rng());
    s.Image(img);
    for (int d = 0; d < 4; d++) {
        s.Tag(4, false, 0, 4, 0x5151, true, GS_SPRITE | 0x8);
        for (int v = 0; v < 4; v++) {
            // Each unit's high word before its low one, as the seeds were first drawn.
            for (int half = 0; half < 2; half++) {
                const uint64_t colourHigh = rng() & 0xFF;
                s.Unit(rng() & 0xFF, colourHigh);
                const uint64_t xyzHigh = rng();
                const uint64_t x = (rng() & 0x3FF) << 4;
                s.Unit(x | (uint64_t{(rng() & 0x1FF) << 4} << 32), xyzHigh);
            }
        }
        s.AD({{kTEST_1, rng() & 0x7FFF}});
    }
    return s;
}

struct End {
    std::vector<RecordedDraw> draws;
    std::vector<uint8_t> memory;
};

End Finish(RecordingRenderer& gs, std::vector<RecordedDraw> earlier = {})
{
    gs.FlushForReason(GSFlushReopen);
    for (auto& d : gs.draws)
        earlier.push_back(d);
    return End{earlier, std::vector<uint8_t>(gs.mem.memoryBase, gs.mem.memoryBase + kGSMemorySize)};
}

}  // namespace

TEST(GSSaveState, SizeQuery)
{
    RecordingRenderer gs;
    GSState::FreezeRecord r{0, nullptr};
    EXPECT_EQ(gs.SaveState(r, true), 0);
    EXPECT_EQ(r.size, 4194813);
    std::vector<uint8_t> small(4194812);
    GSState::FreezeRecord s{static_cast<int32_t>(small.size()), small.data()};
    EXPECT_EQ(gs.SaveState(s, false), -1);
}

TEST(GSSaveState, SavedMidwayAndLoadedIntoAFreshObjectEndsTheSame)
{
    const GifStream s = Scene();
    End whole;
    {
        RecordingRenderer gs;
        gs.TransferGIFPath3(s.Data(), s.Units());
        whole = Finish(gs);
    }
    // Cut inside the image data (a half-done upload of a 24-bit format, so
    // that pixels straddle the cut), inside packed loops between sprites, and
    // inside an A+D packet. The vertex queue itself is not saved: cuts fall
    // between primitives.
    for (uint32_t cut : {15u, 20u, 23u, 32u, 40u, 48u, 51u}) {
        ASSERT_LT(cut, s.Units());
        std::vector<uint8_t> record(4194813);
        std::vector<RecordedDraw> before;
        {
            RecordingRenderer gs;
            gs.TransferGIFPath3(s.Data(), cut);
            GSState::FreezeRecord r{static_cast<int32_t>(record.size()), record.data()};
            ASSERT_EQ(gs.SaveState(r, false), 0);
            // Everything but the bytes of a split pixel is written out.
            EXPECT_LT(gs.transfer.bytesReceived - gs.transfer.bytesDone, 3);
            before = gs.draws;
            for (auto& d : before)
                d.reason = GSFlushReopen;  // the save's own flush stands for the reopen
        }
        RecordingRenderer gs;
        GSState::FreezeRecord r{static_cast<int32_t>(record.size()), record.data()};
        ASSERT_EQ(gs.LoadState(r), 0);
        gs.TransferGIFPath3(s.Data() + 16 * cut, s.Units() - cut);
        const End e = Finish(gs, before);
        EXPECT_TRUE(e.memory == whole.memory) << "cut " << cut;
        // The save flushes what was queued: the vertices reach the renderer in
        // more draws, but all of them, in order.
        std::vector<GSDrawVertex> a, b;
        for (auto& d : whole.draws)
            a.insert(a.end(), d.vertices.begin(), d.vertices.end());
        for (auto& d : e.draws)
            b.insert(b.end(), d.vertices.begin(), d.vertices.end());
        ASSERT_EQ(a.size(), b.size()) << "cut " << cut;
        EXPECT_EQ(0, std::memcmp(a.data(), b.data(), a.size() * sizeof(GSDrawVertex))) << "cut " << cut;
    }
}

TEST(GSSaveState, VersionsSizesAndDamagedRecords)
{
    std::vector<uint8_t> record(4194813);
    {
        RecordingRenderer gs;
        GifStream s;
        s.AD({{kTEST_1, 77}, {kTRXREG, Trxreg(5, 6)}});
        gs.TransferGIFPath3(s.Data(), s.Units());
        GSState::FreezeRecord r{static_cast<int32_t>(record.size()), record.data()};
        ASSERT_EQ(gs.SaveState(r, false), 0);
    }
    RecordingRenderer gs;
    auto load = [&](std::vector<uint8_t> data, int32_t size) {
        GSState::FreezeRecord r{size, data.data()};
        return gs.LoadState(r);
    };
    auto with = [&](size_t offset, const void* v, size_t n) {
        std::vector<uint8_t> d = record;
        std::memcpy(d.data() + offset, v, n);
        return d;
    };
    const uint32_t v10 = 10, v8 = 8;
    const int32_t minus1 = -1, big = 0x400001, two = 2;
    const uint32_t regIndexTooBig = 16;
    // A fake path tag with NLOOP 1 and NREG 2 at PATH3's record.
    const uint64_t tag = 1 | (uint64_t{2} << 60);
    std::vector<uint8_t> damagedPath = with(4194729 + 40, &tag, 8);
    std::memcpy(damagedPath.data() + 4194729 + 56, &regIndexTooBig, 4);
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
        int32_t size;
        int32_t expect;
    } cases[] = {
        {"v9 short", record, 4194812, -1},
        {"v10", with(0, &v10, 4), 4194813, -1},
        {"negative x", with(356, &minus1, 4), 4194813, -1},
        {"total above 4 MiB", with(412, &big, 4), 4194813, -1},
        {"done above received", with(416, &two, 4), 4194813, -1},
        {"register index past NREG", damagedPath, 4194813, -1},
        {"no data", {}, 0, -1},
        {"v9", record, 4194813, 0},
        {"v8 of the old size", with(0, &v8, 4), 4194752, 0},
    };
    for (Case& c : cases) {
        gs.env.ctxt[0].TEST = 1234;
        EXPECT_EQ(load(c.data, c.size), c.expect) << c.name;
        if (c.expect < 0)
            EXPECT_EQ(gs.env.ctxt[0].TEST, 1234u) << c.name;
        else
            EXPECT_EQ(gs.env.ctxt[0].TEST, 77u) << c.name;
    }
    // The second TRXREG copy wins.
    const uint64_t other = Trxreg(9, 9);
    ASSERT_EQ(load(with(116, &other, 8), 4194813), 0);
    EXPECT_EQ(gs.env.TRXREG, other);
}
