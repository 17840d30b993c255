// The hardware renderer's channel-shuffle batching and draw dumps on the
// recording device.
#include "GSActiveConfig.h"
#include "GSPsm.h"
#include "GSRendererHWTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using Target = GSTextureCache::Target;

// Runs the hardware renderer's shuffle batching step by step on a recording device, then checks
// how dump files are named and when the configuration dump is written. ShuffleRun builds a
// renderer with one 256 x 128 target and counts the draws that reach the device. Page sets the
// registers for one page-sized draw, and Draw takes it through the batch calls in order: continue
// an open batch, otherwise open one, note its blocks and pages, then defer. Held draws go out as
// one when a draw that does not fit ends the batch.
struct ShuffleRun {
    HWRendererRig rig;
    // Refers into rig, which must therefore stay declared above it: members are initialised in
    // that order.
    GSRendererHW& r = *rig.renderer;
    Target* rt = nullptr;
    int draws = 0;

    ShuffleRun()
    {
        rt = AddTestTarget(rig.cache(), *rig.device, 0, 4, PSM_C_32, 0, 256, 128);
        rig.device->onHardwareDraw = [this](const HWDrawSetup&) { draws++; };
    }
    // One page sprite reading page i of an 8-bit view into page i.
    void Page(uint32_t i, uint32_t fbmsk, uint32_t tpsm = PSM_P_8)
    {
        rig.QueueSprites({{0, 0, 64, 32, 0, 0, 64, 32}}, 0x10);
        TEX0Register tex0;
        // Texture bases count blocks, 32 to a page, while frame bases count pages: for i = 5 TBP0
        // is 160 and FBP is 5.
        tex0.TBP0 = i * 32;
        tex0.TBW = 8;
        tex0.PSM = tpsm;
        FRAMERegister frame;
        frame.FBP = i;
        frame.FBW = 4;
        frame.FBMSK = fbmsk;
        CLAMPRegister clamp;
        clamp.WMS = 3;
        r.context->TEX0 = tex0.u64;
        r.context->FRAME = frame.u64;
        r.context->CLAMP = clamp.u64;
        // Has to follow the register writes: it takes them into m_draw_ctx, which Draw and the
        // channel tests read.
        r.CaptureDrawContext();
    }
    // The batch steps of one draw as the draw path takes them: true when
    // the draw was absorbed or deferred.
    bool Draw(uint32_t i, uint32_t fbmsk, uint32_t tpsm = PSM_P_8)
    {
        Page(i, fbmsk, tpsm);
        // An open batch gets the first say. A draw that does not fit ends it here, which sends the
        // held draws to the device before this one goes on.
        if (r.ContinueShuffleBatch())
            return true;
        r.OpenShuffleBatch();
        if (!r.m_shuffle_batch_active)
            return false;
        r.NoteShuffleBatchBlocks(rt, rt, static_cast<uint32_t>(TEX0Register(r.m_draw_ctx.TEX0).TBP0));
        r.SetShuffleBatchPages(rt, rt, true);
        return r.DeferShuffleDraw(rt);
    }
};

TEST(ShuffleBatch, SixteenPageRunIsOneDrawAtTheSeventeenth)
{
    ShuffleRun run;
    for (uint32_t i = 0; i < 16; i++)
        EXPECT_TRUE(run.Draw(i, 0xFF000000)) << i;
    EXPECT_EQ(run.draws, 0);
    // The first page opens the batch and is not counted, so 16 pages leave 15.
    EXPECT_EQ(run.r.m_shuffle_batch_draws, 15);
    EXPECT_FALSE(run.Draw(16, 0, PSM_C_32));
    EXPECT_EQ(run.draws, 1);
    // Four pages of 64 fill the width, so 16 pages cover four rows of 32 lines.
    EXPECT_EQ(run.rt->valid, (GSRect{0, 0, 256, 128}));
    EXPECT_FALSE(run.r.m_shuffle_batch_active);
    EXPECT_EQ(run.r.m_shuffle_batch_target, nullptr);
    EXPECT_EQ(run.r.m_shuffle_batch_draws, 0);
}

TEST(ShuffleBatch, FbmskChangeEndsTheBatch)
{
    ShuffleRun run;
    for (uint32_t i = 0; i < 4; i++)
        EXPECT_TRUE(run.Draw(i, 0xFF000000));
    // The page follows on from the last one and the mask alone breaks the run. Pages 0 to 3 fill
    // one row, hence 256 x 32 below.
    run.Page(4, 0x00FFFFFF);
    EXPECT_FALSE(run.r.ContinueShuffleBatch());
    EXPECT_EQ(run.draws, 1);
    EXPECT_EQ(run.rt->valid, (GSRect{0, 0, 256, 32}));
    EXPECT_EQ(run.r.m_draw_setup.scissor.y1 - run.r.m_draw_setup.scissor.y0, 32);
}

TEST(ShuffleBatch, NoBatchNoDeviceWork)
{
    ShuffleRun run;
    run.Page(0, 0, PSM_C_32);
    EXPECT_FALSE(run.r.ContinueShuffleBatch());
    // 0xFFFF is what both block fields hold while no batch has opened.
    EXPECT_EQ(run.r.m_shuffle_batch_frame_block, 0xFFFFu);
    EXPECT_EQ(run.r.m_shuffle_batch_end_block, 0xFFFFu);
    EXPECT_EQ(run.draws, 0);
}

struct ChannelCase {
    const char* name;
    uint32_t wms, wmt, minu, maxu, maxv;
    int32_t umin, vmin;
    uint32_t fbmsk;
    uint32_t channel;
    uint32_t fbmskAfter;
};

class ShuffleChannel : public testing::TestWithParam<ChannelCase> {};

TEST_P(ShuffleChannel, FollowsTheClampAndTheMask)
{
    const ChannelCase& c = GetParam();
    ShuffleRun run;
    run.Page(0, c.fbmsk);
    CLAMPRegister clamp;
    clamp.WMS = c.wms;
    clamp.WMT = c.wmt;
    clamp.MINU = c.minu;
    clamp.MAXU = c.maxu;
    clamp.MAXV = c.maxv;
    run.r.m_draw_ctx.CLAMP = clamp.u64;
    run.r.vertexTrace.min.uvq[0] = static_cast<float>(c.umin);
    run.r.vertexTrace.min.uvq[1] = static_cast<float>(c.vmin);
    GSTextureCache::Source* src = AddTestSource(run.rig.cache(), *run.rig.device, run.r.m_draw_ctx.TEX0, run.rt);
    run.r.SelectShuffleChannel(*src);
    EXPECT_EQ(run.r.m_draw_setup.ps.channel, c.channel);
    EXPECT_EQ(static_cast<uint32_t>(FRAMERegister(run.r.m_draw_ctx.FRAME).FBMSK), c.fbmskAfter);
    if (c.channel == GSRendererHW::kChannelFetchGXBY) {
        const int32_t* cs = run.r.m_draw_setup.cb_ps.ChannelShuffle;
        // From the mask 0xF0FFFFFF: cs[0] is its top byte, 0xF0, and cs[2] the complement, 0x0F.
        // The mask ends as 0x00FFFFFF, which opens the whole alpha byte for writing.
        EXPECT_EQ(cs[0], 0xF0);
        EXPECT_EQ(cs[1], 4);
        EXPECT_EQ(cs[2], 0x0F);
        EXPECT_EQ(cs[3], 4);
    }
}

// The rows fit one rule: start at 1, add 2 when u has the bit worth 8, add 1 when v has the bit
// worth 2. With both wrap modes at 3, MAXU and MAXV stand in for u and v. So corner (12, 1) gives
// 3 and (16, 18) gives 2. The gxby row differs from greenOtherMask through its mask alone.
INSTANTIATE_TEST_SUITE_P(
    Clamps, ShuffleChannel,
    testing::Values(ChannelCase{"repeatFixVSet", 3, 3, 0, 8, 2, 0, 0, 0, 4, 0},
                    ChannelCase{"repeatFixVClear", 3, 3, 0, 8, 0, 0, 0, 0, 3, 0},
                    ChannelCase{"gxby", 3, 3, 0, 0, 2, 0, 0, 0xF0FFFFFF, 6, 0x00FFFFFF},
                    ChannelCase{"greenOtherMask", 3, 3, 0, 0, 2, 0, 0, 0x0F000000, 2, 0x0F000000},
                    ChannelCase{"red", 3, 0, 0, 0, 0, 0, 0, 0, 1, 0},
                    ChannelCase{"corner8And2Alpha", 0, 0, 0, 0, 0, 8, 2, 0, 4, 0},
                    ChannelCase{"corner12And1Blue", 0, 0, 0, 0, 0, 12, 1, 0, 3, 0},
                    ChannelCase{"corner0And2Green", 1, 1, 0, 0, 0, 16, 18, 0, 2, 0}),
    [](const testing::TestParamInfo<ChannelCase>& i) { return std::string(i.param.name); });

TEST(ShuffleChannelDepth, DepthSourceTakesAnHleBitByTheGreenMask)
{
    for (const uint32_t fbmsk : {0x00000000u, 0x00FF0000u}) {
        ShuffleRun run;
        run.Page(0, fbmsk);
        GSTextureCache::Source* src = AddTestSource(run.rig.cache(), *run.rig.device, run.r.m_draw_ctx.TEX0, nullptr,
                                                    GSTexture::PixelFormat::DepthStencil);
        run.r.SelectShuffleChannel(*src);
        EXPECT_EQ(run.r.m_draw_setup.ps.urban_chaos_hle, fbmsk == 0 ? 1u : 0u);
        EXPECT_EQ(run.r.m_draw_setup.ps.tales_of_abyss_hle, fbmsk == 0 ? 0u : 1u);
    }
}

// ---- Dumps ----

TEST(DrawDumps, NamesAsTheDeveloperReadsThem)
{
    CLAMPRegister clamp;
    clamp.WMS = 3;
    clamp.WMT = 1;
    clamp.MINU = 0x3F;
    clamp.MAXU = 8;
    clamp.MINV = 0x100;
    clamp.MAXV = 2;
    // Draw numbers are padded to five digits, though 123456 is kept whole, and bases are in
    // hexadecimal. The 31 in the first texture name is WMS and WMT; MINU, MAXU, MINV and MAXV
    // follow in hex with at least two digits.
    const struct {
        std::string got, want;
    } cases[] = {
        {GSRendererHW::DumpTargetName("rt0", 7, 3, 0x800, 0, PSM_C_32), "00007_f00003_rt0_00800_(00000)_C_32.bmp"},
        {GSRendererHW::DumpTargetName("rz0", 123456, 3, 0x2000, 0x1fc0, PSM_Z_24),
         "123456_f00003_rz0_02000_(01fc0)_Z_24.bmp"},
        {GSRendererHW::DumpDepthAfterName(7, 3, 0x2000, PSM_Z_16), "00007_f00003_rz1_02000_Z_16.bmp"},
        {GSRendererHW::DumpTextureName(7, 3, true, 0x1000, 0xC00, PSM_P_8, clamp.u64),
         "00007_f00003_itex_tgt_01000(00c00)_P_8_31_3f_08_100_02.dds"},
        {GSRendererHW::DumpTextureName(7, 3, false, 0x1000, 0x1000, PSM_C_16, 0),
         "00007_f00003_itex_gs_01000(01000)_C_16_00_00_00_00_00.dds"},
        {GSRendererHW::DumpPaletteName(7, 3, 0x3F00, PSM_C_32), "00007_f00003_itpx_03f00_C_32.dds"},
        {GSRendererHW::DumpConfigName(7), "00007_hwconfig.txt"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.got, c.want);
}

TEST(DrawDumps, ConfigurationWrittenOnlyWhenDumpingAndSwitchedOn)
{
    ConfigGuard guard;
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "lyr_hw_dumps_test";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    ActiveGSConfig.HwDumpDirectory = ActiveGSConfig.SwDumpDirectory = dir.string();
    ActiveGSConfig.DumpDrawStart = 0;
    ActiveGSConfig.DumpDrawCount = -1;
    ActiveGSConfig.DumpDrawStep = 1;
    ActiveGSConfig.DumpFrameStart = 0;
    HWRendererRig rig;
    GSRendererHW& r = *rig.renderer;
    const std::filesystem::path file = dir / GSRendererHW::DumpConfigName(GSState::drawSerial);

    const struct {
        bool dumping, config, written;
    } cases[] = {{false, true, false}, {true, false, false}, {true, true, true}};
    for (const auto& c : cases) {
        // A file from an earlier row would count as written.
        std::filesystem::remove(file);
        ActiveGSConfig.setOption(GSOptionDumpDraws, c.dumping);
        ActiveGSConfig.setOption(GSOptionDumpDrawConfig, c.config);
        r.DumpDrawConfig();
        EXPECT_EQ(std::filesystem::exists(file), c.written) << c.dumping << c.config;
    }
    // The last row has to be the one that writes, since file_size throws when the file is missing.
    EXPECT_GT(std::filesystem::file_size(file), 0u);
    std::filesystem::remove_all(dir);
}

}  // namespace
