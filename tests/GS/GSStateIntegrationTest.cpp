// A whole scene through PATH3: an image and a CLUT upload, palette-textured
// sprites and triangles with a CLD TEX0, register changes between draws and a
// readback; saved midway and loaded into a new state, it ends the same.
#include "GSPsm.h"
#include "GSStateTestSupport.h"

#include <gtest/gtest.h>

using namespace gsstate;

namespace {

constexpr uint32_t kTexBp = 0x1000, kClutBp = 0x2000;

uint64_t Tex0(uint32_t cld)
{
    return kTexBp | (uint64_t{1} << 14) | (uint64_t{PSM_P_8} << 20) | (uint64_t{4} << 26) | (uint64_t{4} << 30) |
           (uint64_t{1} << 34) | (uint64_t{kClutBp} << 37) | (uint64_t{cld} << 61);
}

GifStream Scene()
{
    GifStream s;
    BasicSetup(s);
    // A 16 x 16 P_8 texture and a 256-entry C_32 CLUT, 16 x 16.
    std::vector<uint8_t> tex(256), clut(1024);
    for (int i = 0; i < 256; i++)
        tex[static_cast<size_t>(i)] = static_cast<uint8_t>(255 - i);
    for (int i = 0; i < 256; i++) {
        const uint32_t c = 0x80000000u | static_cast<uint32_t>(i * 0x010203);
        std::memcpy(&clut[static_cast<size_t>(4 * i)], &c, 4);
    }
    s.AD({{kBITBLTBUF, Bitbltbuf(0, 0, 0, kTexBp, 1, PSM_P_8)}, {kTRXPOS, 0}, {kTRXREG, Trxreg(16, 16)}, {kTRXDIR, 0}});
    s.Image(tex);
    s.AD({{kBITBLTBUF, Bitbltbuf(0, 0, 0, kClutBp, 1, PSM_C_32)}, {kTRXPOS, 0}, {kTRXREG, Trxreg(16, 16)}, {kTRXDIR, 0}});
    s.Image(clut);
    // Textured sprites with a CLD 1 load.
    s.AD({{kTEX0_1, Tex0(1)}, {kPRIM, GS_SPRITE | 0x10 | 0x100}, {kUV, 0}, {kXYZ2, Xyz(0, 0, 0)},
          {kUV, 0x1000100}, {kXYZ2, Xyz(256, 256, 0)}, {kUV, 0}, {kXYZ2, Xyz(512, 0, 0)},
          {kUV, 0x1000100}, {kXYZ2, Xyz(768, 256, 0)}});
    // A register change, then triangles by the combined packed form.
    s.AD({{kALPHA_1, 0x44}, {kPRIM, GS_TRIANGLELIST | 0x40}});
    s.Tag(6, false, 0, 3, 0x512, true, GS_TRIANGLELIST | 0x18 | 0x40);
    for (int v = 0; v < 6; v++) {
        s.Unit(0x3F000000 | (uint64_t{0x3F000000} << 32), 0x3F800000);
        s.Unit(0x40 | (uint64_t{0x80} << 32), 0x20 | (uint64_t{0x80} << 32));
        s.Unit(static_cast<uint64_t>((v * 37 % 200) << 4) | (uint64_t{static_cast<uint32_t>((v * 53 % 200) << 4)} << 32), 0);
    }
    // The same CLUT again with CLD 0, then another texture base: no reload.
    s.AD({{kTEX0_1, Tex0(0)}, {kPRIM, GS_SPRITE | 0x10 | 0x100}, {kUV, 0}, {kXYZ2, Xyz(0, 512, 0)},
          {kUV, 0x800080}, {kXYZ2, Xyz(128, 640, 0)}});
    // Read back the texture's first rows.
    s.AD({{kBITBLTBUF, Bitbltbuf(kTexBp, 1, PSM_P_8, 0, 0, 0)}, {kTRXPOS, 0}, {kTRXREG, Trxreg(16, 2)}, {kTRXDIR, 1}});
    return s;
}

struct End {
    std::vector<RecordedDraw> draws;
    std::vector<uint8_t> readback;
    std::vector<uint16_t> clut;
};

End Finish(RecordingRenderer& gs, std::vector<RecordedDraw> draws)
{
    End e;
    e.readback.resize(32);
    gs.BeginLocalToHostTransfer(e.readback.data(), 32);
    gs.ReadbackQuadwords(e.readback.data(), 2);
    gs.FlushForReason(GSFlushReopen);
    for (auto& d : gs.draws)
        draws.push_back(d);
    e.draws = draws;
    e.clut.assign(gs.mem.clut.ClutBuffer(), gs.mem.clut.ClutBuffer() + 512);
    return e;
}

}  // namespace

TEST(GSStateIntegration, PaletteScene)
{
    const GifStream s = Scene();
    End whole;
    {
        RecordingRenderer gs;
        gs.TransferGIFPath3(s.Data(), s.Units());
        whole = Finish(gs, {});
        // The CLUT was loaded once, from its upload.
        EXPECT_EQ(gs.clutReads.size(), 4u);
    }
    ASSERT_EQ(whole.draws.size(), 3u);
    EXPECT_EQ(whole.draws[0].reason, GSFlushContextChange);
    EXPECT_EQ(whole.draws[0].indices.size(), 4u);
    EXPECT_EQ(TEX0Register(whole.draws[0].context.TEX0).CBP, kClutBp);
    EXPECT_EQ(whole.draws[1].context.ALPHA, 0x44u);
    EXPECT_EQ(whole.draws[1].indices.size(), 6u);
    EXPECT_EQ(whole.draws[1].prim & 0x10, 0x10u);
    EXPECT_EQ(whole.draws[1].reason, GSFlushContextChange);
    // Reading the texture back does not disturb the draw that samples it.
    EXPECT_EQ(whole.draws[2].reason, GSFlushReopen);
    EXPECT_EQ(whole.draws[2].indices.size(), 2u);
    // The CLUT holds the uploaded colours: entry 5's low half is 5 * 0x0203 & 0xFFFF.
    EXPECT_EQ(whole.clut[5], static_cast<uint16_t>((5 * 0x010203) & 0xFFFF));
    EXPECT_EQ(whole.clut[5 + 256], static_cast<uint16_t>(((5 * 0x010203) >> 16) | 0x8000));
    for (int i = 0; i < 32; i++)
        EXPECT_EQ(whole.readback[static_cast<size_t>(i)], static_cast<uint8_t>(255 - i));

    // Saved after every packet boundary of interest, loaded into a new state.
    for (uint32_t cut : {6u, 11u, 30u, 85u, 100u}) {
        ASSERT_LT(cut, s.Units());
        std::vector<uint8_t> record(GSState::kStateSize);
        std::vector<RecordedDraw> before;
        {
            RecordingRenderer gs;
            gs.TransferGIFPath3(s.Data(), cut);
            GSState::FreezeRecord r{GSState::kStateSize, record.data()};
            ASSERT_EQ(gs.SaveState(r, false), 0);
            before = gs.draws;
        }
        RecordingRenderer gs;
        GSState::FreezeRecord r{GSState::kStateSize, record.data()};
        ASSERT_EQ(gs.LoadState(r), 0);
        gs.TransferGIFPath3(s.Data() + 16 * cut, s.Units() - cut);
        const End e = Finish(gs, before);
        EXPECT_EQ(e.readback, whole.readback) << cut;
        EXPECT_EQ(e.clut, whole.clut) << cut;
        size_t a = 0, b = 0;
        for (auto& d : whole.draws)
            a += d.vertices.size();
        for (auto& d : e.draws)
            b += d.vertices.size();
        EXPECT_EQ(a, b) << cut;
        EXPECT_EQ(e.draws.back().context.TEX0, whole.draws.back().context.TEX0) << cut;
    }
}
