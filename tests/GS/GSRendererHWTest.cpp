// The hardware renderer on the recording device: its slots (transfers,
// V-syncs, the palette source) and the draw size.
#include "EmuLog.h"
#include "GSActiveConfig.h"
#include "GSClutImage.h"
#include "GSRendererHWTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

using Source = GSTextureCache::Source;

// Each test builds a fresh GSRendererHW over a recording device, sets registers and queues by
// hand, calls one entry point and then reads back what the texture cache, the renderer or the
// device holds. Draw tests fill the context and call CaptureDrawContext before they ask anything
// of the draw, while the registers of a following draw go into env. The serials in GSState are
// static and outlive a rig, so tests that depend on them set them first. The palette tests also
// need GSRendererInUse and GSDeviceInUse to point at the rig, and clear them before it goes.
BITBLTBUFRegister Destination(uint32_t dbp, uint32_t dbw, uint32_t dpsm)
{
    BITBLTBUFRegister b;
    b.DBP = dbp;
    b.DBW = dbw;
    b.DPSM = dpsm;
    return b;
}

TEST(GSRendererHW, OwnsTheTextureCacheForItsLifetime)
{
    ConfigGuard guard;
    ActiveGSConfig.TextureOffsetX = 500;
    ActiveGSConfig.TextureOffsetY = -20;
    {
        HWRendererRig rig;
        ASSERT_NE(g_texture_cache, nullptr);
        // The setting is divided by 1000 and negated, so 500 becomes -0.5. A negative setting
        // counts as none: -20 gives 0, not 0.02.
        EXPECT_FLOAT_EQ(rig.renderer->m_tc_offset[0], -0.5f);
        EXPECT_FLOAT_EQ(rig.renderer->m_tc_offset[1], 0.0f);
        EXPECT_TRUE(rig.renderer->m_tc_offset_enabled);
        EXPECT_GE(rig.renderer->drawLists.capacity(), 2048u);
        // ApplySettingsChange compares against a copy of the old settings, so the copy is taken
        // before the global changes. With X at 0 and Y still -20 neither offset is in effect, and
        // the enabled flag must drop.
        const GSConfig previous = ActiveGSConfig;
        ActiveGSConfig.TextureOffsetX = 0;
        rig.renderer->ApplySettingsChange(previous);
        EXPECT_FALSE(rig.renderer->m_tc_offset_enabled);
    }
    // The inner scope has destroyed the rig by now. The renderer's end must also clear the global
    // pointer, or it would dangle into the next test.
    EXPECT_EQ(g_texture_cache, nullptr);
}

// A 2048-wide C_32 buffer (32 pages a row, rows wrapping at 512 pages); the
// rectangle's pieces land on the pages named, and only there.
struct WrapCase {
    const char* name;
    GSRect rect;
    // A set, so the order in which the pieces are written does not matter and a page touched by
    // two pieces counts once.
    std::set<uint32_t> hitPages;
};

class GSRendererHWWrap : public testing::TestWithParam<WrapCase> {};

TEST_P(GSRendererHWWrap, InvalidatesEveryWrappedPiece)
{
    const WrapCase& c = GetParam();
    HWRendererRig rig;
    // A C_32 page is 64 x 32 pixels, so x 2000 lies in page column 31 and y 2000 to 2047 covers
    // page rows 62 and 63. Row 62 gives 62 x 32 + 31 = 2015, which is 479 modulo 512, and row 63
    // gives 2047, which is 511.
    rig.renderer->OnLocalMemoryWrite(Destination(0, 32, PSM_C_32), c.rect);
    // Row 62's page 31 is 479, row 0's page 31 is 31.
    std::set<uint32_t> written;
    // Walks the whole of GS memory and not just the expected pages, so a stamp on a page that
    // should have been left alone fails the test too.
    for (uint32_t p = 0; p < kGSPageCount; p++)
        if (rig.cache().pageWriteStamp[p])
            written.insert(p);
    EXPECT_EQ(written, c.hitPages);
}

// Past x 2048 the rectangle comes back in at column 0 of the same rows: 62 x 32 = 1984 is page
// 448, and the row below is 480. Past y 2048 it comes back in at rows 0 and 1, pages 31 and 63.
// The corner case does both and so adds pages 0 and 32.
INSTANTIATE_TEST_SUITE_P(
    Edges, GSRendererHWWrap,
    testing::Values(WrapCase{"none", {2000, 2000, 2048, 2048}, {479, 511}},
                    WrapCase{"right", {2000, 2000, 2100, 2048}, {479, 511, 448, 480}},
                    WrapCase{"bottom", {2000, 2000, 2048, 2100}, {479, 511, 31, 63}},
                    WrapCase{"both", {2000, 2000, 2100, 2100}, {479, 511, 448, 480, 31, 63, 0, 32}}),
    [](const testing::TestParamInfo<WrapCase>& i) { return std::string(i.param.name); });

TEST(GSRendererHW, GpuMovesIntoOneBufferMergeIntoOneRecord)
{
    HWRendererRig rig;
    GSRendererHW& r = *rig.renderer;
    // The two serials start apart, so the checks can tell a lastTransferSerial that was left alone
    // (10) from one moved up to the current draw.
    GSState::drawSerial = 40;
    GSState::lastTransferSerial = 10;
    r.RecordGpuMove(Destination(0x100, 4, PSM_C_32), {0, 0, 16, 16});
    EXPECT_EQ(GSState::lastTransferSerial, 10);  // a first record leaves it
    GSState::drawSerial = 41;
    r.RecordGpuMove(Destination(0x100, 4, PSM_C_32), {32, 8, 48, 40});
    ASSERT_EQ(r.recentTransfers.size(), 1u);
    const GSTransferRecord& t = r.recentTransfers.back();
    // The merged rectangle is the bounding box of both moves, min(0, 32), min(0, 8), max(16, 48),
    // max(16, 40), so it also covers pixels that neither move wrote.
    EXPECT_EQ(t.rect, (GSRect{0, 0, 48, 40}));
    EXPECT_EQ(t.drawSerial, 41);
    EXPECT_EQ(t.kind, 1u);
    EXPECT_EQ(t.gpuMove, 1);
    // Unlike a first record, a merge moves lastTransferSerial on to the current draw, here from 10
    // to 41.
    EXPECT_EQ(GSState::lastTransferSerial, 41);
    // Another DBP is another buffer, so this move gets its own record although the draw is the
    // same.
    r.RecordGpuMove(Destination(0x200, 4, PSM_C_32), {0, 0, 8, 8});
    EXPECT_EQ(r.recentTransfers.size(), 2u);
}

TEST(GSRendererHW, AReadOfThisDrawsUploadInvalidatesInsteadOfReadingBack)
{
    HWRendererRig rig;
    GSRendererHW& r = *rig.renderer;
    GSTransferRecord upload{};
    upload.bitbltbuf = Destination(0x400, 1, PSM_C_32);
    upload.drawSerial = 7;
    upload.rect = {0, 0, 64, 32};
    r.recentTransfers.push_back(upload);
    BITBLTBUFRegister read;
    read.SBP = 0x400;
    read.SBW = 1;
    read.SPSM = PSM_C_32;
    // Block 0x400 is page 0x20 at 32 blocks a page, and 64 x 32 pixels of C_32 fill just that
    // page. The reference stays bound to the cache's entry, so each check below sees its current
    // value.
    const uint64_t& stamp = rig.cache().pageWriteStamp[0x20];
    GSState::drawSerial = 7;
    r.OnLocalMemoryRead(read, {0, 0, 64, 32}, true);  // a CLUT load: nothing
    EXPECT_EQ(stamp, 0u);
    GSState::drawSerial = 8;  // a later draw reads targets back
    r.OnLocalMemoryRead(read, {0, 0, 64, 32}, false);
    EXPECT_EQ(stamp, 0u);
    GSState::drawSerial = 7;
    // Only now does the upload's serial equal the current draw's and the read is not a CLUT load,
    // so the page is invalidated and its stamp leaves 0.
    r.OnLocalMemoryRead(read, {0, 0, 64, 32}, false);
    EXPECT_NE(stamp, 0u);
}

TEST(GSRendererHW, HashCacheOverflowSwitchesItOffOnce)
{
    ConfigGuard guard;
    ActiveGSConfig.TexturePreloading = 2;
    HWRendererRig rig;
    GSRendererHW& r = *rig.renderer;
    // Exactly at the limit nothing happens; the switch needs more than the limit. The capture is
    // already running, so a message logged too early would be caught by the count at the end.
    rig.cache().hashCacheBytes = GSRendererHW::kHashCacheLimit;
    testing::internal::CaptureStderr();
    r.OnVSync(0, false, true);
    EXPECT_EQ(ActiveGSConfig.TexturePreloading, 2);
    rig.cache().hashCacheBytes = GSRendererHW::kHashCacheLimit + 1;
    // Two V-syncs follow. A count that fell by one at each would still be 1, so the 0 expected
    // below means it was cleared.
    r.m_skip_remaining = 3;
    r.OnVSync(0, false, true);
    // The first of these drops preloading from 2 to 1 and empties the hash cache, so the second
    // finds nothing over the limit and must stay quiet.
    r.OnVSync(0, false, true);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(ActiveGSConfig.TexturePreloading, 1);
    EXPECT_EQ(rig.cache().hashCacheBytes, 0u);
    EXPECT_EQ(r.m_skip_remaining, 0);
    // The one byte over the limit is lost in the two decimals, hence a round 1024.00.
    const std::string message = "Hash cache has used 1024.00 MB of VRAM, disabling.";
    const size_t at = err.find(message);
    ASSERT_NE(at, std::string::npos) << err;
    // Searching again from one character past the first hit finds a second copy of the message, if
    // there is one.
    EXPECT_EQ(err.find(message, at + 1), std::string::npos);
}

TEST(GSRendererHW, VSyncTrimsTransfersAndAgesOnlyWhenNotIdle)
{
    HWRendererRig rig;
    GSRendererHW& r = *rig.renderer;
    Source* s = AddTestSource(rig.cache(), *rig.device, MakeTex0(3 * 32, 1, PSM_C_32, 6, 5));
    GSState::drawSerial = 100;
    GSState::lastTransferSerial = 100;
    // Oldest first, as the renderer appends them. At draw 100 they are 90, 60, 40 and 10 draws
    // old.
    for (int64_t serial : {10, 40, 60, 90}) {
        GSTransferRecord t{};
        t.drawSerial = serial;
        r.recentTransfers.push_back(t);
    }
    // The last argument marks an idle V-sync, which neither trims the records nor ages the source.
    r.OnVSync(0, false, true);
    EXPECT_EQ(r.recentTransfers.size(), 4u);
    EXPECT_EQ(s->age, 0);
    r.OnVSync(0, false, false);
    // 40 is the first more than 50 draws old from the newest: it stays.
    ASSERT_EQ(r.recentTransfers.size(), 3u);
    EXPECT_EQ(r.recentTransfers.front().drawSerial, 40);
    EXPECT_EQ(s->age, 1);
    // By the age rule alone 60 and 90 would be left here, as 60 is the first record more than 50
    // draws old. But the draw serial has now moved 20 past the lastTransferSerial set above, and
    // the whole list goes.
    GSState::drawSerial = 120;
    r.OnVSync(0, false, false);
    EXPECT_TRUE(r.recentTransfers.empty());
}

TEST(GSRendererHW, DisplayOfAZeroWidthFrameBufferIsNull)
{
    HWRendererRig rig;
    GSRendererHW& r = *rig.renderer;
    GSDisplayCircuit& k = r.display.circuit[0];
    k.FBW = 0;
    // The display rectangle is a normal 640 x 448, so the null result can only come from the zero
    // FBW. The offset keeps the -1 it came in with.
    k.framebufferRect[2] = 640;
    k.framebufferRect[3] = 448;
    float scale = 0.0f;
    int offset = -1;
    EXPECT_EQ(r.RenderDisplayOutput(0, scale, offset), nullptr);
    EXPECT_EQ(offset, -1);
}

// The CLUT's GPU palette through a real TEX0 load, slot 18 and a target of
// the cache holding the CLUT image (the recording device reads it as the
// CLUT shaders do).
struct PaletteCase {
    const char* name;
    uint32_t cpsm, psm, csa;
};

class GSRendererHWPalette : public testing::TestWithParam<PaletteCase> {};

// The base rig is complete before this constructor runs, so the renderer and device it publishes
// already exist. The destructor body likewise runs before the base takes both down.
struct PaletteRig : HWRendererRig {
    PaletteRig()
    {
        ActiveGSConfig.paletteFromTargets = 2;
        GSRendererInUse = renderer.get();
        GSDeviceInUse = device;
    }
    ~PaletteRig()
    {
        // The palette textures go back while the renderer and its device still live; after the
        // base destructor there would be no device to take them.
        renderer->mem.clut.ReleasePaletteTextures();
        GSRendererInUse = nullptr;
        GSDeviceInUse = nullptr;
    }
    // The TEX0 write that loads the CLUT, then the palette as a draw asks.
    GSTexture* Load(const TEX0Register& tex0, const TEXCLUTRegister& texclut, const TEXARegister& texa)
    {
        // TEXCLUT has to be in place first, because the TEX0 write performs the CLUT load and the
        // load takes its position from TEXCLUT.
        renderer->env.TEXCLUT = texclut.u64;
        renderer->WriteTex0Context1(tex0.u64);
        renderer->mem.clut.UpdatePalette(tex0, texa);
        return renderer->mem.clut.CurrentPaletteTexture();
    }
    // Members are built before the constructor body, so the guard exists before paletteFromTargets
    // is changed, and it is destroyed before the base rig.
    ConfigGuard guard;
};

TEST_P(GSRendererHWPalette, GpuPaletteEqualsTheCpuExpansion)
{
    const PaletteCase& c = GetParam();
    PaletteRig rig;
    GSRendererHW& r = *rig.renderer;
    const uint32_t cbp = 0x800, count = c.psm == PSM_P_8 ? 256 : 16;
    // The target starts at the CLUT's own address and in its format, which lets the cache offer it
    // as the source of the palette.
    auto* t = AddTestTarget(rig.cache(), *rig.device, cbp, 1, c.cpsm, 0, 64, 64);
    auto* image = static_cast<RecordingTexture*>(t->texture);
    // Entry e in GS memory and, as a target of the CLUT format holds it, in
    // the target.
    for (uint32_t e = 0; e < count; e++) {
        const auto [x, y] = ClutImagePosition(e, count);
        const ClutImageEntry v = ClutImageColour(c.cpsm, e);
        // The same entry goes to both places in different forms: the bits as GS memory stores
        // them, and the 32-bit colour a target holds for them. The CPU load reads the first and
        // the GPU palette the second, and the two must expand to the same colours.
        GSLocalMemory::Format(c.cpsm).WritePixel(r.mem, x, y, v.stored, cbp, 1);
        std::memcpy(image->At(x, y), &v.held, 4);
    }
    const TEX0Register tex0 = ClutLoadTex0(c.psm, cbp, c.cpsm, c.csa);
    TEXARegister texa;
    // TA0 and TA1 become the alpha of 16-bit entries with a clear and a set alpha bit. Their
    // different values make a mixed-up alpha bit visible in the comparison.
    texa.TA0 = 0;
    texa.TA1 = 0x80;
    auto* palette = static_cast<RecordingTexture*>(rig.Load(tex0, TEXCLUTRegister(), texa));
    ASSERT_NE(palette, nullptr);
    // Shows that the palette was really read from the target. Without this check a palette
    // uploaded from the CPU's expansion would match itself.
    EXPECT_EQ(r.mem.clut.LastPaletteSource(), t->texture);
    ASSERT_EQ(palette->width, static_cast<int32_t>(count));
    for (uint32_t i = 0; i < count; i++)
        ASSERT_EQ(palette->Pixel32(static_cast<int32_t>(i), 0), r.mem.clut.Palette32()[i]) << "entry " << i;
}

// CSA counts in steps of 16 entries. CSA 17 starts a C_16 palette at entry 272 of 512, so 256
// entries run past the end while 16 stop at 287. For C_32, with 256 entries in all, CSA 1 already
// takes 256 entries past the end, and CSA 15 starts at 240, where just 16 fit.
INSTANTIATE_TEST_SUITE_P(Loads, GSRendererHWPalette,
                         testing::Values(PaletteCase{"c16csa1", PSM_C_16, PSM_P_8, 1},
                                         PaletteCase{"c16csa17", PSM_C_16, PSM_P_8, 17},
                                         PaletteCase{"c16csa17p4", PSM_C_16, PSM_P_4, 17},
                                         PaletteCase{"c32csa1", PSM_C_32, PSM_P_8, 1},
                                         PaletteCase{"c32csa15", PSM_C_32, PSM_P_8, 15},
                                         PaletteCase{"c32csa15p4", PSM_C_32, PSM_P_4, 15}),
                         [](const testing::TestParamInfo<PaletteCase>& i) { return std::string(i.param.name); });

// CSM 1 reads its entries from (COU x 16, COV) of the CBW-wide buffer: slot
// 18 adds that to where the buffer lies in the target.
TEST(GSRendererHW, PaletteSourceAddsTheClutOffset)
{
    PaletteRig rig;
    // The target lies exactly at the CLUT's address, so the buffer's own place in it is (0, 0) and
    // the offsets below are COU and COV alone: 2 x 16 = 32 and 3.
    AddTestTarget(rig.cache(), *rig.device, 0x800, 4, PSM_C_16, 0, 256, 64);
    const TEX0Register tex0 = ClutLoadTex0(PSM_P_4, 0x800, PSM_C_16, 0, 1);
    TEXCLUTRegister texclut;
    texclut.CBW = 4;
    texclut.COU = 2;
    texclut.COV = 3;
    ASSERT_NE(rig.Load(tex0, texclut, TEXARegister()), nullptr);
    // One write only, so entry 0 of the list is the one made for this load.
    ASSERT_EQ(rig.device->clutWrites.size(), 1u);
    EXPECT_EQ(rig.device->clutWrites[0].offsetX, 32);
    EXPECT_EQ(rig.device->clutWrites[0].offsetY, 3);
}

// The CLUT remembers its last source as a plain texture pointer. Once the targets are gone that
// pointer would refer to a texture the cache no longer holds, so dropping them must clear it.
TEST(GSRendererHW, DroppingTargetsForgetsThePaletteSource)
{
    ConfigGuard guard;
    ActiveGSConfig.paletteFromTargets = 1;
    HWRendererRig rig;
    GSRendererHW& r = *rig.renderer;
    AddTestTarget(rig.cache(), *rig.device, 0x800, 4, PSM_C_32, 0, 256, 64);
    GSRendererInUse = &r;
    GSDeviceInUse = rig.device;
    const TEX0Register tex0 = ClutLoadTex0(PSM_P_8, 0x800, PSM_C_32, 0);
    r.mem.clut.UpdatePalette(tex0, TEXARegister());
    // Makes sure there was something to forget; otherwise the null check after the discard would
    // pass without testing anything.
    ASSERT_NE(r.mem.clut.LastPaletteSource(), nullptr);
    r.DiscardCachedTextures(true, true, true);
    EXPECT_EQ(r.mem.clut.LastPaletteSource(), nullptr);
    GSRendererInUse = nullptr;
    GSDeviceInUse = nullptr;
}

// A save-state load resets and then writes GS memory directly, and a reset
// or a release of draw resources leaves nothing cached behind either.
TEST(GSRendererHW, ResetsAndStateLoadsEmptyTheCache)
{
    ConfigGuard guard;
    ActiveGSConfig.paletteFromTargets = 1;
    HWRendererRig rig;
    GSRendererHW& r = *rig.renderer;
    GSRendererInUse = &r;
    GSDeviceInUse = rig.device;
    std::vector<uint8_t> saved(static_cast<size_t>(GSState::kStateSize));
    // The record only points into the vector, which therefore has to outlive the LoadState call in
    // the loop.
    GSState::FreezeRecord record{static_cast<int32_t>(saved.size()), saved.data()};
    ASSERT_EQ(r.SaveState(record, false), 0);
    const TEX0Register tex0 = ClutLoadTex0(PSM_P_8, 0x800, PSM_C_32, 0);
    const std::function<void(GSRendererHW&)> ways[] = {
        [&](GSRendererHW& h) { EXPECT_EQ(h.LoadState(record), 0); },
        [](GSRendererHW& h) { h.ResetGS(true); },
        [](GSRendererHW& h) { h.ResetGS(false); },
        [](GSRendererHW& h) { h.ReleaseDrawResources(); },
    };
    // Each way leaves the cache empty, so each round first puts back a target, a source that
    // depends on it and a palette source. The byte count is checked along with the lists, because
    // a target dropped without its bytes would leave the total too high.
    for (size_t i = 0; i < std::size(ways); i++) {
        GSTextureCache::Target* t = AddTestTarget(rig.cache(), *rig.device, 0x800, 4, PSM_C_32, 0, 256, 64);
        AddTestSource(rig.cache(), *rig.device, MakeTex0(0x800, 4, PSM_C_32, 8, 6), t);
        r.mem.clut.UpdatePalette(tex0, TEXARegister());
        ASSERT_NE(r.mem.clut.LastPaletteSource(), nullptr) << i;
        ways[i](r);
        EXPECT_EQ(rig.cache().targets[0].First(), 0) << i;
        EXPECT_TRUE(rig.cache().sourceMap.sources.empty()) << i;
        EXPECT_EQ(rig.cache().targetBytes, 0u) << i;
        EXPECT_EQ(r.mem.clut.LastPaletteSource(), nullptr) << i;
    }
    GSRendererInUse = nullptr;
    GSDeviceInUse = nullptr;
}

// ---- Draw size ----

struct SizeRig : HWRendererRig {
    // A C_32 (or given PSM) frame at FBP 0 with the draw rectangle and scissor.
    void Draw(uint32_t fbw, uint32_t psm, GSRect rect, int32_t scissorRight, int32_t scissorBottom)
    {
        GSRendererHW& r = *renderer;
        FRAMERegister frame;
        frame.FBW = fbw;
        frame.PSM = psm;
        r.context->FRAME = frame.u64;
        r.context->pixelScissor[2] = scissorRight;
        r.context->pixelScissor[3] = scissorBottom;
        r.drawRect[0] = rect.x0;
        r.drawRect[1] = rect.y0;
        r.drawRect[2] = rect.x1;
        r.drawRect[3] = rect.y1;
        // FBP is the low nine bits of FRAME, so this sets it to 511. Left at 0, the following draw
        // would share this draw's frame, and the size also depends on the draw that follows.
        r.env.ctxt[0].FRAME = frame.u64 | 0x1FF;  // a next draw elsewhere
        // Must come after the registers are set, since it takes them as they are. A test that
        // changes the context afterwards has to capture again.
        r.CaptureDrawContext();
    }
    std::pair<int32_t, int32_t> Size(const Source* s = nullptr, bool shuffle = false)
    {
        int32_t out[2];
        renderer->GetValidSize(s, shuffle, out);
        return {out[0], out[1]};
    }
};

TEST(GSRendererHWSize, SizesByFrameWidthScissorAndPages)
{
    struct Case {
        uint32_t fbw;
        GSRect rect;
        int32_t sr, sb;
        std::pair<int32_t, int32_t> size;
    };
    // The width is FBW x 64 and the height is rounded up to whole 32-row pages: 100 rows become
    // 128, 40 become 64. In the last row 2040 rounds up to 2048 and is then cut to 2047, like the
    // full-size case above it.
    const Case cases[] = {
        {0, {0, 0, 200, 40}, 640, 448, {64, 64}},        // FBW 0 counts as 1
        {10, {0, 0, 600, 100}, 640, 448, {640, 128}},    // page multiples
        {32, {0, 0, 2048, 2048}, 2048, 2048, {2047, 2047}},
        {32, {0, 0, 2047, 2040}, 2047, 2047, {2047, 2047}},
    };
    // Static, because the callback captures nothing and could not reach a local variable.
    static std::vector<std::string> lines;
    EmuLog::setHostCallback(4, [](int, int, std::string_view text) { lines.emplace_back(text); });
    for (const Case& c : cases) {
        SizeRig rig;
        rig.Draw(c.fbw, PSM_C_32, c.rect, c.sr, c.sb);
        // Cleared after the rig is built and the draw set up, so only messages from the size call
        // itself are counted.
        lines.clear();
        EXPECT_EQ(rig.Size(), c.size) << c.fbw;
        // Only a size past the limit is logged, with what it was (page
        // rounding takes 2047 to 2048).
        const bool clamped = c.size.first == 2047;
        ASSERT_EQ(lines.size(), clamped ? 1u : 0u) << c.fbw;
        if (clamped) {
            EXPECT_EQ(lines[0], "Warning: GetValidSize out of bounds, X:2048 Y:2048");
        }
    }
    EmuLog::setHostCallback(0, nullptr);
}

TEST(GSRendererHWSize, AStripContinuedBelowTakesTheScissorHeight)
{
    SizeRig rig;
    GSRendererHW& r = *rig.renderer;
    rig.Draw(4, PSM_C_32, {0, 0, 256, 32}, 256, 256);
    EXPECT_EQ(rig.Size(), std::make_pair(256, 32));
    FRAMERegister next(r.context->FRAME);
    next.FBP = 4;  // one row of four pages lower
    // Copying the whole context leaves FBP as the only difference, so the following draw reads as
    // the next strip. 256 x 32 pixels of C_32 are four pages, which is why FBP 4 lies directly
    // below. The height then goes from the draw's 32 rows to the scissor's 256.
    r.env.ctxt[0] = *r.context;
    r.env.ctxt[0].FRAME = next.u64;
    EXPECT_EQ(rig.Size(), std::make_pair(256, 256));
}

TEST(GSRendererHWSize, SixteenBitShuffleHalvesByTextureWidth)
{
    for (uint32_t tbw : {1u, 2u}) {
        SizeRig rig;
        GSRendererHW& r = *rig.renderer;
        rig.Draw(2, PSM_C_16, {0, 0, 128, 64}, 128, 64);
        TEX0Register tex0;
        tex0.PSM = PSM_C_16;
        tex0.TBW = tbw;
        tex0.TBP0 = 0x1000;
        r.context->TEX0 = tex0.u64;
        // Draw captured the context before TEX0 was set, so it is captured once more.
        r.CaptureDrawContext();
        r.vertexTrace.primClass = 3;
        auto* target = AddTestTarget(rig.cache(), *rig.device, 0x1000, tbw, PSM_C_16, 0, 128, 64);
        Source* s = AddTestSource(rig.cache(), *rig.device, tex0.u64, target);
        s->targetTEX0 = tex0.u64;
        // The frame is 128 x 64 with FBW 2. A texture half as wide (TBW 1) halves the width to 64;
        // one of equal width halves the height to 32.
        EXPECT_EQ(rig.Size(s, true), tbw == 1 ? std::make_pair(64, 64) : std::make_pair(128, 32)) << tbw;
    }
}

}  // namespace

// ---- Next-draw tests ----

namespace {

struct ChannelShuffleCase {
    const char* name;
    std::vector<HWRendererRig::Sprite> sprites;
    uint32_t tpsm, tbw, fbw;
    uint32_t wms;
    bool expected;
};

// The cases mostly come in pairs that differ in one input, so a failure points at the rule that
// broke: the texture format for eightWideFirst, the clamp mode (2 against 1) for the 32 x 32
// sprite, and TBW 2 against 1 for the 128-row sprites.
class GSRendererHWChannelShuffle : public testing::TestWithParam<ChannelShuffleCase> {};

TEST_P(GSRendererHWChannelShuffle, LooksAtTheFirstSpriteAndTheClamp)
{
    const ChannelShuffleCase& c = GetParam();
    HWRendererRig rig;
    GSRendererHW& r = *rig.renderer;
    rig.QueueSprites(c.sprites, 0x10);  // TME
    TEX0Register tex0;
    tex0.PSM = c.tpsm;
    tex0.TBW = c.tbw;
    FRAMERegister frame;
    frame.FBW = c.fbw;
    CLAMPRegister clamp;
    clamp.WMS = c.wms;
    r.context->TEX0 = tex0.u64;
    r.context->FRAME = frame.u64;
    r.context->CLAMP = clamp.u64;
    r.CaptureDrawContext();
    EXPECT_EQ(r.IsChannelShuffleDraw(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Draws, GSRendererHWChannelShuffle,
    testing::Values(
        ChannelShuffleCase{"single8x8", {{0, 0, 8, 8, 0, 0, 8, 8}}, PSM_P_8, 2, 1, 0, false},
        ChannelShuffleCase{"eightWideFirst",
                           {{0, 0, 8, 16, 0, 0, 8, 16}, {8, 0, 16, 16, 8, 0, 16, 16}},
                           PSM_P_8, 2, 1, 0, true},
        ChannelShuffleCase{"notPalette8",
                           {{0, 0, 8, 16, 0, 0, 8, 16}, {8, 0, 16, 16, 8, 0, 16, 16}},
                           PSM_P_4, 2, 1, 0, false},
        ChannelShuffleCase{"regionClamp", {{0, 0, 32, 32, 0, 0, 32, 32}}, PSM_P_8, 2, 1, 2, true},
        ChannelShuffleCase{"plainClamp", {{0, 0, 32, 32, 0, 0, 32, 32}}, PSM_P_8, 2, 1, 1, false},
        ChannelShuffleCase{"tallOnPages", {{0, 0, 8, 128, 0, 0, 8, 128}, {0, 0, 64, 128, 0, 0, 64, 128}},
                           PSM_P_8, 2, 1, 0, true},
        ChannelShuffleCase{"tallTextureNotTwiceAsWide",
                           {{0, 0, 8, 128, 0, 0, 8, 128}, {0, 0, 64, 128, 0, 0, 64, 128}},
                           PSM_P_8, 1, 1, 0, false},
        ChannelShuffleCase{"wide", {{0, 0, 8, 16, 0, 0, 8, 16}, {0, 0, 128, 16, 0, 0, 128, 16}}, PSM_P_8, 2, 1, 0,
                           false}),
    [](const testing::TestParamInfo<ChannelShuffleCase>& i) { return std::string(i.param.name); });

// The current draw C and the one that follows N, by the flush reason.
TEST(GSRendererHWNextDraw, PageContinuationAndBlendIntoTheSameFrame)
{
    HWRendererRig rig;
    GSRendererHW& r = *rig.renderer;
    rig.QueueSprites({{0, 0, 64, 32, 0, 0, 64, 32}}, 0x10);
    r.context->TEX0 = MakeTex0(0x100, 1, PSM_C_32, 6, 5);
    FRAMERegister frame;
    frame.FBP = 0x20;
    frame.FBW = 1;
    r.context->FRAME = frame.u64;
    r.CaptureDrawContext();
    r.drawnContextIndex = 1;
    r.drawRect[2] = 64;
    r.drawRect[3] = 32;
    // A reference into env, the registers of the draw that follows. Whatever is written to n
    // changes that next draw and leaves the captured one as it is.
    GSDrawContext& n = r.env.ctxt[1];
    n = *r.context;
    EXPECT_TRUE(r.OtherContextMatchesDraw());
    // The next draw is identical, so neither buffer has moved on and nothing is continued.
    EXPECT_FALSE(r.NextDrawContinuesPage());
    EXPECT_TRUE(r.DrawFitsInOnePage());
    // Texture and frame both advance by one page: 0x20 blocks for TEX0, and 1 for FRAME, whose FBP
    // sits in the lowest bits.
    n.TEX0 = MakeTex0(0x120, 1, PSM_C_32, 6, 5);
    n.FRAME = frame.u64 + 1;
    EXPECT_TRUE(r.NextDrawContinuesPage());
    n.TEST ^= 1;  // different settings
    EXPECT_FALSE(r.NextDrawContinuesPage());
    EXPECT_FALSE(r.OtherContextMatchesDraw());
    n = *r.context;

    // Blending into the same frame: only on a context change, read from the
    // registers the next draw uses.
    r.env.PRIM = 0x40 | 0x200;  // ABE, context 2
    EXPECT_FALSE(r.NextDrawBlendsIntoSameFrame());
    r.flushReason = GSFlushContextChange;
    EXPECT_TRUE(r.NextDrawBlendsIntoSameFrame());
    r.env.PRIM |= 0x10;  // TME with a texture elsewhere
    EXPECT_TRUE(r.NextDrawBlendsIntoSameFrame());
    // FBP counts pages and TBP0 blocks of 32 to the page, so 0x20 x 32 is the start of the frame
    // being drawn to.
    n.TEX0 = MakeTex0(0x20 * 32, 1, PSM_C_32, 6, 5);  // reads its own frame
    EXPECT_FALSE(r.NextDrawBlendsIntoSameFrame());
    r.env.COLCLAMP = 1;
    // Puts the harmless texture back, so COLCLAMP alone turns the answer to false.
    n = *r.context;
    EXPECT_FALSE(r.NextDrawBlendsIntoSameFrame());
    r.env.COLCLAMP = 0;
    // Bit 32 is the lowest bit of FBMSK. COLCLAMP is back at 0, so the mask is now the only
    // difference.
    n.FRAME ^= uint64_t{1} << 32;  // another FBMSK
    EXPECT_FALSE(r.NextDrawBlendsIntoSameFrame());
    r.flushReason = 0;
}

}  // namespace

// The texture cache reaches the renderer through its interface: the shift of
// the draw's buffers must be the renderer's own, not the interface's no-op.
TEST(GSRendererHW, TheCacheShiftsTheDrawsBuffersThroughItsInterface)
{
    HWRendererRig rig;
    GSRendererHW& r = *rig.renderer;
    FRAMERegister frame{};
    frame.FBP = 4;
    ZBUFRegister zbuf{};
    zbuf.ZBP = 8;
    r.m_draw_ctx.FRAME = frame.u64;
    r.m_draw_ctx.ZBUF = zbuf.u64;
    // The call goes through a base reference on purpose. If the renderer's method did not override
    // the interface's, the no-op would run and FBP and ZBP would stay 4 and 8 instead of moving
    // two pages to 6 and 10.
    GSTextureCacheRenderer& cacheSide = r;
    cacheSide.ShiftDrawBuffers(2, 0, 0);
    EXPECT_EQ(FRAMERegister(r.m_draw_ctx.FRAME).FBP, 6u);
    EXPECT_EQ(ZBUFRegister(r.m_draw_ctx.ZBUF).ZBP, 10u);
}
