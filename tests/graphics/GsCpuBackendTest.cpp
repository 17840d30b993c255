// The CPU back end's transfers, CLUT loads and displayed picture, driven
// through its interface over a 4 MiB image.
#include "graphics/GSCpuBackend.h"
#include "graphics/GraphicsPathStats.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace {

// Each test gets a fresh zeroed image and back end. The back end works directly on the vector's
// storage, so tests can inspect `vram` after a draw or transfer, and the vector must not be
// resized while attached.
class GsCpuBackendTest : public ::testing::Test {
protected:
    void SetUp() override { backend.attachVram(vram.data(), uint32_t(vram.size())); }

    // Starts a host-to-local transfer and hands over every byte in a single call. Nothing here
    // checks for completion: too few bytes leave the transfer open, and the caller has to look at
    // transferStatus.
    void upload(uint32_t dbp, uint32_t dbw, uint8_t psm, uint16_t x, uint16_t y, uint16_t w, uint16_t h,
                const std::vector<uint8_t>& bytes)
    {
        GSRasterTransfer t;
        t.DBP = dbp, t.DBW = uint8_t(dbw), t.DPSM = psm, t.DSAX = x, t.DSAY = y, t.RRW = w, t.RRH = h;
        t.XDIR = kXdirHostToLocal;
        backend.beginTransfer(t);
        backend.writeTransferData(bytes.data(), uint32_t(bytes.size()));
    }
    // Reads a rectangle back by asking for up to `chunk` bytes at a time until a call answers 0.
    // With no image attached the first call answers 0, so the result is empty.
    std::vector<uint8_t> download(uint32_t sbp, uint32_t sbw, uint8_t psm, uint16_t x, uint16_t y, uint16_t w,
                                  uint16_t h, uint32_t chunk = 1u << 30)
    {
        GSRasterTransfer t;
        t.SBP = sbp, t.SBW = uint8_t(sbw), t.SPSM = psm, t.SSAX = x, t.SSAY = y, t.RRW = w, t.RRH = h;
        t.XDIR = kXdirLocalToHost;
        backend.beginTransfer(t);
        // The buffer is capped at 1 MiB, so the default chunk of 1 << 30 means "no limit" without
        // allocating a gigabyte.
        std::vector<uint8_t> out, part(std::min<uint32_t>(chunk, 1 << 20));
        while (uint32_t n = backend.readTransferData(part.data(), uint32_t(part.size())))
            out.insert(out.end(), part.begin(), part.begin() + n);
        return out;
    }

    // Declared before `backend` so that it is built first and destroyed last; the back end never
    // outlives the memory it points into.
    std::vector<uint8_t> vram = std::vector<uint8_t>(0x400000);
    GSCpuBackend backend;
};

TEST_F(GsCpuBackendTest, TooSmallAnImageIsRefused)
{
    // One byte short of 4 MiB, the largest size that must still be refused.
    std::vector<uint8_t> small(0x3FFFFF);
    GSCpuBackend other;
    EXPECT_THROW(other.attachVram(small.data(), uint32_t(small.size())), std::invalid_argument);
    GSRasterTransferStatus status;
    // The refusal must leave the object usable, with no transfer under way.
    other.transferStatus(status);
    EXPECT_EQ(status.state, kXdirOff);
}

TEST_F(GsCpuBackendTest, RoundTripsPerFormat)
{
    struct Case {
        uint8_t psm;
        // Doubled so that 4-bit formats stay whole numbers: 3 x 3 PSMT4 pixels give (9 x 1 + 1) /
        // 2 = 5 bytes, and 7 x 3 C_24 pixels give (21 x 6 + 1) / 2 = 63.
        uint32_t bytesPerPixelTimes2;
        uint16_t w, h;
    } cases[] = {
        {kPsmC32, 8, 9, 5},  {kPsmC24, 6, 7, 3},   {kPsmC16, 4, 17, 2},  {kPsmC16S, 4, 5, 5},
        {kPsmT8, 2, 33, 3},  {kPsmT8H, 2, 4, 4},   {kPsmT4, 1, 3, 3},    {kPsmT4HL, 1, 5, 1},
        {kPsmT4HH, 1, 7, 3}, {kPsmZ32, 8, 3, 3},   {kPsmZ24, 6, 3, 3},   {kPsmZ16, 4, 3, 3},
        {kPsmZ16S, 4, 2, 9},
    };
    std::mt19937 rng(3);
    for (const Case& c : cases) {
        const uint32_t total = uint32_t(c.w) * c.h;
        std::vector<uint8_t> bytes((total * c.bytesPerPixelTimes2 + 1) / 2);
        for (auto& b : bytes)
            b = uint8_t(rng());
        // The unused high nibble reads back as 0, so a random value left there would fail the
        // comparison below.
        if (c.bytesPerPixelTimes2 == 1 && (total & 1))
            bytes.back() &= 0x0F;  // an odd 4-bit total: only the low nibble is a pixel
        // The rectangle starts at (5, 7), off any block boundary, so rows begin and end in the
        // middle of blocks.
        upload(300, 2, c.psm, 5, 7, c.w, c.h, bytes);
        GSRasterTransferStatus status;
        backend.transferStatus(status);
        EXPECT_EQ(status.state, kXdirOff) << int(c.psm);
        EXPECT_EQ(download(300, 2, c.psm, 5, 7, c.w, c.h), bytes) << "psm " << int(c.psm);
    }
}

TEST_F(GsCpuBackendTest, PartialPixelsAreDroppedAndReadBackSpansCalls)
{
    upload(0, 1, kPsmC32, 0, 0, 10, 1, std::vector<uint8_t>(38, 0xAB));  // 9 whole pixels and 2 bytes
    GSRasterTransferStatus status;
    backend.transferStatus(status);
    EXPECT_EQ(status.state, kXdirHostToLocal);
    EXPECT_EQ(status.pixelsDone, 9u);
    EXPECT_EQ(status.currentX, 9u);

    // Starting the read replaces the unfinished upload. Seven bytes a call does not divide into
    // 4-byte pixels, yet the pieces must still join up to 10 x 4 = 40 bytes.
    const std::vector<uint8_t> back = download(0, 1, kPsmC32, 0, 0, 10, 1, 7);
    ASSERT_EQ(back.size(), 40u);
    // Byte 35 ends pixel 8, the last whole one. Byte 36 begins pixel 9, which keeps its initial 0
    // because the two loose bytes never reach memory.
    EXPECT_EQ(back[35], 0xAB);
    EXPECT_EQ(back[36], 0);
    // The loop in download has already drained the transfer, so another read answers 0 and has
    // nothing to store through the null pointer.
    EXPECT_EQ(backend.readTransferData(nullptr, 4), 0u);
}

// An odd 4-bit total: the last byte's low nibble is the last pixel, its high
// nibble lands nowhere: three pixels change three bytes.
TEST_F(GsCpuBackendTest, FourBitUploadOfAnOddTotalWritesTheLastLowNibbleOnly)
{
    for (const uint8_t psm : {kPsmT4, kPsmT4HL, kPsmT4HH}) {
        backend.reset();
        std::fill(vram.begin(), vram.end(), 0);
        // Low nibble first: 0x21 gives pixels 1 and 2, 0xF3 gives pixel 3 and a spare 0xF.
        upload(0, 2, psm, 0, 0, 3, 1, {0x21, 0xF3});
        // The last two positions are where the spare 0xF would show up if it ran on along the row
        // or wrapped to the next one.
        for (const auto& [x, y, value] : {std::tuple{0u, 0u, 1u}, {1u, 0u, 2u}, {2u, 0u, 3u}, {3u, 0u, 0u}, {0u, 1u, 0u}})
            EXPECT_EQ(backend.readPixel(psm, 0, 2, x, y), value) << "psm " << int(psm) << " at " << x << "," << y;
        // Counts over the whole image, so a stray write anywhere is caught, not just one next to
        // the rectangle. This depends on the image being zeroed for each format.
        EXPECT_EQ(std::count(vram.begin(), vram.end(), 0), ptrdiff_t(vram.size()) - 3) << "psm " << int(psm);
    }
}

TEST_F(GsCpuBackendTest, LocalToLocalHonoursBothFlips)
{
    for (uint32_t y = 0; y < 2; ++y)
        for (uint32_t x = 0; x < 3; ++x)
            backend.writePixel(kPsmC32, 0, 1, x, y, y * 3 + x);
    for (uint8_t dir = 0; dir < 4; ++dir) {
        GSRasterTransfer t;
        // Block 64 is two C_32 pages past the source, so no pass overwrites the pixels the next
        // one copies.
        t.SBP = 0, t.SBW = 1, t.SPSM = kPsmC32, t.DBP = 64, t.DBW = 1, t.DPSM = kPsmC32;
        t.DSAX = 10, t.DSAY = 10, t.RRW = 3, t.RRH = 2, t.DIR = dir, t.XDIR = kXdirLocalToLocal;
        backend.beginTransfer(t);
        // Source and destination walk together: the copy is the same picture whatever DIR says.
        for (uint32_t y = 0; y < 2; ++y)
            for (uint32_t x = 0; x < 3; ++x)
                EXPECT_EQ(backend.readPixel(kPsmC32, 64, 1, 10 + x, 10 + y), y * 3 + x) << int(dir);
    }
}

TEST_F(GsCpuBackendTest, ClutLoadControl)
{
    // A 16-entry C32 CLUT in CSM1 layout at block 1000: entry i holds 0x01000000 * i + i.
    for (uint32_t i = 0; i < 16; ++i)
        backend.writePixel(kPsmC32, 1000, 1, (i & 7), (i & 8) >> 3, 0x01000000u * i + i);
    GSRasterTex0 t;
    t.PSM = kPsmT4;
    t.CBP = 1000;
    t.CPSM = kPsmC32;
    struct Step {
        uint8_t cld;
        bool loads;
    } steps[] = {{0, false}, {1, true}, {2, true}, {4, false}, {3, true}, {5, false}, {6, false}, {7, false}};
    for (const Step& s : steps) {
        backend.reset();
        // reset clears CBP0/CBP1; the CLD 4/5 steps below run after their 2/3 twins.
        if (s.cld == 4 || s.cld == 5) {
            // CLD 2 and 3 load and remember the CBP, in CBP0 and CBP1 respectively. CLD 4 and 5
            // then find the same CBP there and must skip the load.
            t.CLD = uint8_t(s.cld - 2);
            backend.loadClut(t, {});
            // Wipes what the preparatory load left behind; otherwise a skipped load would look
            // like a performed one.
            std::fill(const_cast<uint16_t*>(backend.clut()), const_cast<uint16_t*>(backend.clut()) + 512, 0);
        }
        t.CLD = s.cld;
        backend.loadClut(t, {});
        // A 32-bit entry is split: the low half goes to index i, the high half to 256 + i. Entry 3
        // is 0x03000003, hence 3 and 0x0300.
        EXPECT_EQ(backend.clut()[3] == 3 && backend.clut()[256 + 3] == 0x0300, s.loads) << "CLD " << int(s.cld);
    }
    // CLD 4 with a new CBP loads again.
    backend.reset();
    t.CLD = 4;
    // Loading from 999 first makes that the remembered CBP, so 1000 counts as a change.
    t.CBP = 999;
    backend.loadClut(t, {});
    t.CBP = 1000;
    backend.loadClut(t, {});
    EXPECT_EQ(backend.clut()[5], 5);
}

TEST_F(GsCpuBackendTest, ClutLayoutsAndOffsets)
{
    // CSM2: a 16-bit row at (COU x 16, COV) with CSA 3 lands at entries 48 onwards.
    for (uint32_t i = 0; i < 16; ++i)
        backend.writePixel(kPsmC16, 2000, 2, 16 + i, 5, 0x100 + i);
    GSRasterTex0 t;
    t.PSM = kPsmT4, t.CBP = 2000, t.CPSM = kPsmC16, t.CSM = 1, t.CSA = 3, t.CLD = 1;
    // The values are CBW 2, COU 1 and COV 5, so reading starts at x = 1 x 16, y = 5. CSA 3 puts
    // the first colour at entry 3 x 16 = 48 and the last at 63.
    backend.loadClut(t, GSRasterTexClut{2, 1, 5});
    EXPECT_EQ(backend.clut()[48], 0x100);
    EXPECT_EQ(backend.clut()[63], 0x10F);
    EXPECT_EQ(backend.clut()[47], 0);

    // An 8-bit texture with a 32-bit CLUT in CSM1 and CSA 2 reloads only entries 32-255.
    backend.reset();
    for (uint32_t i = 0; i < 256; ++i) {
        // CSM1 arranges 256 entries as 16 x 16 with index bits 3 and 4 swapped: entry 8 is at (0,
        // 1), entry 16 at (8, 0) and entry 255 at (15, 15).
        const uint32_t x = (i & 7) | ((i & 0x10) >> 1), y = ((i & 8) >> 3) | ((i & 0xE0) >> 4);
        backend.writePixel(kPsmC32, 3000, 1, x, y, 0xFF000000u | i);
    }
    // Starting from a fresh value drops the CSM2 selection left by the first half.
    t = GSRasterTex0{};
    t.PSM = kPsmT8, t.CBP = 3000, t.CPSM = kPsmC32, t.CSA = 2, t.CLD = 1;
    backend.loadClut(t, {});
    EXPECT_EQ(backend.clut()[31], 0);
    // CSA 2 skips the first 32 entries without shifting the rest: entry 32 receives table colour
    // 32, not colour 0.
    EXPECT_EQ(backend.clut()[32], 32);
    EXPECT_EQ(backend.clut()[255], 255);
    EXPECT_EQ(backend.clut()[256 + 255], 0xFF00);
}

// Display input with one or two 640 x 448 C32 circuits.
GSRasterDisplayInput display(uint64_t pmode, uint32_t fbp1, uint32_t fbp2)
{
    GSRasterDisplayInput d;
    d.PMODE = pmode;
    // The base is in pages and the width in units of 64 pixels, so 10 means 640.
    d.DISPFB1 = fbp1 | 10u << 9;
    d.DISPFB2 = fbp2 | 10u << 9;
    // The size fields hold one less than the size: 0x27F = 639 from bit 32 and 0x1BF = 447 from
    // bit 44.
    d.DISPLAY1 = d.DISPLAY2 = 0x1BF27F00000000ull;  // DW 2559, MAGH 3, DH 447
    return d;
}

// Rows are kGsFrameStride bytes apart whatever the picture's width. There is no bounds check, so
// the frame must hold a picture, and the pointer lasts only until its pixels are replaced.
const uint8_t* pixelAt(const GSRasterFrame& f, uint32_t x, uint32_t y)
{
    return f.pixels.data() + y * kGsFrameStride + x * 4;
}

TEST_F(GsCpuBackendTest, TwoCircuitsBlendAtTheFixedAlpha)
{
    backend.writePixel(kPsmC32, 0, 10, 0, 0, 0x00FF0000 | 200);       // circuit 1: R 200, B 255
    // Display bases count pages while writePixel takes blocks, 32 to a page, hence 100 * 32.
    backend.writePixel(kPsmC32, 100 * 32, 10, 0, 0, 0x00000000 | 100);  // circuit 2: R 100
    GSRasterFrame f;
    backend.presentFrame(f, display(0x8023, 0, 100));  // EN1 EN2, MMOD 1, ALP 0x80, SLBG 0
    ASSERT_EQ(f.width, 640u);
    ASSERT_EQ(f.height, 448u);
    ASSERT_EQ(f.pixels.size(), size_t(kGsFrameStride) * kGsFrameMaxHeight);
    // 100 + 12800 / 255 = 150 in integer division. Blue gives 128 in the same way.
    EXPECT_EQ(pixelAt(f, 0, 0)[0], 100 + (200 - 100) * 128 / 255);
    EXPECT_EQ(pixelAt(f, 0, 0)[2], 0 + 255 * 128 / 255);
    EXPECT_EQ(pixelAt(f, 0, 0)[3], 255);
    EXPECT_EQ(f.fromCopy, 0);
}

TEST_F(GsCpuBackendTest, CircuitSizesAndFieldDoubling)
{
    GSRasterDisplayInput d = display(1, 50, 0);
    // A width under 64 makes the whole size fall back to 640 x 448; the valid height of 100 is
    // dropped too.
    d.DISPLAY1 = uint64_t(62) << 32 | uint64_t(99) << 44;  // DW + 1 = 63: under 64
    GSRasterFrame f;
    backend.presentFrame(f, d);
    EXPECT_EQ(f.width, 640u);
    EXPECT_EQ(f.height, 448u);

    d.DISPLAY1 = uint64_t(319) << 32 | uint64_t(99) << 44;
    for (uint32_t y = 0; y < 4; ++y)
        backend.writePixel(kPsmC32, 50 * 32, 10, 0, y, 10 + y);
    d.SMODE2 = 1;  // interlaced, field mode
    // An odd count selects the odd field: rows 1 and 3, holding 11 and 13, are each shown twice.
    d.vblankCount = 1;
    backend.presentFrame(f, d);
    EXPECT_EQ(f.width, 320u);
    EXPECT_EQ(f.height, 100u);
    const uint8_t rows[4] = {pixelAt(f, 0, 0)[0], pixelAt(f, 0, 1)[0], pixelAt(f, 0, 2)[0], pixelAt(f, 0, 3)[0]};
    EXPECT_EQ(rows[0], 11);
    EXPECT_EQ(rows[1], 11);
    EXPECT_EQ(rows[2], 13);
    EXPECT_EQ(rows[3], 13);
}

TEST_F(GsCpuBackendTest, BlackCircuitAtBaseZeroFallsBackToTheDrawingBuffer)
{
    GSRasterDisplayInput d = display(1, 0, 0);
    // The covered area is 640 / 64 = 10 pages across and 448 / 32 = 14 down. The base here is in
    // pages, as the write below shows with 300 * 32.
    d.frame1 = {300, 10, kPsmC32, 0};  // past the 140 pages circuit 1 covers
    backend.writePixel(kPsmC32, 300 * 32, 10, 5, 5, 0x00123456);
    GSRasterFrame f;
    backend.presentFrame(f, d);
    EXPECT_EQ(f.sourceBase, 300u);
    EXPECT_EQ(pixelAt(f, 5, 5)[0], 0x56);

    // Both circuits enabled: still composed, no fallback picture.
    backend.presentFrame(f, display(3 | 0x80, 0, 0));
    EXPECT_EQ(f.sourceBase, 0u);
}

TEST_F(GsCpuBackendTest, TheDisplayCopyServesOnlyASingleCircuit)
{
    GSRasterDisplayInput d = display(1, 20, 0);
    d.copyValid = 1;
    d.copyDestination = 20;
    // This base is in blocks, unlike frame1's: 0x1180 is page 140. sourceBase reports it
    // unconverted.
    d.copySource = {0x1180, 10, kPsmC32, 0};
    backend.writePixel(kPsmC32, 0x1180, 10, 1, 1, 0x00ABCDEF);
    GSRasterFrame f;
    backend.presentFrame(f, d);
    EXPECT_EQ(f.fromCopy, 1);
    EXPECT_EQ(f.sourceBase, 0x1180u);
    EXPECT_EQ(pixelAt(f, 1, 1)[0], 0xEF);

    // With both circuits on, the copy is ignored even though it is still marked valid, and
    // sourceBase is circuit 1's page again.
    d.PMODE = 3;
    backend.presentFrame(f, d);
    EXPECT_EQ(f.fromCopy, 0);
    EXPECT_EQ(f.sourceBase, 20u);
}

TEST_F(GsCpuBackendTest, NoEnabledCircuitOrUnsupportedFormatGivesNoPicture)
{
    GSRasterFrame f;
    backend.presentFrame(f, display(0, 0, 0));
    EXPECT_TRUE(f.pixels.empty());
    GSRasterDisplayInput d = display(1, 10, 0);
    // The format field starts at bit 15 and is 0 in display(), so OR-ing is enough to set it.
    d.DISPFB1 |= uint64_t(0x13) << 15;
    backend.presentFrame(f, d);
    EXPECT_TRUE(f.pixels.empty());
    EXPECT_EQ(f.width, 0u);
}

// A null image detaches: nothing is drawn, filled, copied or read back, and
// reads answer 0; attaching again draws on the new image.
TEST_F(GsCpuBackendTest, ADetachedBackEndDoesNothing)
{
    // The pattern differs from both 0 and 0xFF, so any of the writes attempted below would change
    // the final count.
    std::fill(vram.begin(), vram.end(), 0x5A);
    backend.attachVram(nullptr, 0);
    GSRasterContext c;
    c.FBW = 1, c.SCAX1 = 7, c.SCAY1 = 7;
    EXPECT_FALSE(backend.fillRect(c, 0xFFFFFFFF));
    backend.writePixel(kPsmC32, 0, 1, 0, 0, 0);
    EXPECT_EQ(backend.readPixel(kPsmC32, 0, 1, 0, 0), 0u);
    GSRasterPrimitive p;
    p.count = 2, p.attributes.type = kPrimSprite;
    p.context = c;
    p.vertices[1].X = p.vertices[1].Y = 8;
    backend.drawPrimitive(p);
    EXPECT_TRUE(download(0, 1, kPsmC32, 0, 0, 4, 4).empty());
    // Starts non-empty to show that copyVram clears the vector instead of leaving it alone.
    std::vector<uint8_t> copy(3, 1);
    backend.copyVram(copy);
    EXPECT_TRUE(copy.empty());
    GSRasterFrame f;
    backend.presentFrame(f, display(1, 0, 0));
    EXPECT_TRUE(f.pixels.empty());
    EXPECT_EQ(std::count(vram.begin(), vram.end(), uint8_t(0x5A)), ptrdiff_t(vram.size()));

    backend.attachVram(vram.data(), uint32_t(vram.size()));
    EXPECT_TRUE(backend.fillRect(c, 0));
    // The scissor limits are inclusive, so (7, 7) is the last pixel filled.
    EXPECT_EQ(backend.readPixel(kPsmC32, 0, 1, 7, 7), 0u);
}

// With VAXO_GS_TRACE set, each present prints the drawing statistics and the
// path counters since the last one, then clears them, and names a changed
// display set once. The switch is read once per process: ctest runs each test
// in a process of its own, where this one asks first.
TEST_F(GsCpuBackendTest, PresentTracePrintsAndClearsTheStatistics)
{
    // Must come before the first gsTraceEnabled call in the process, which fixes the answer. That
    // is also why the variable can be removed again straight afterwards.
    setenv("VAXO_GS_TRACE", "1", 1);
    const bool enabled = gsTraceEnabled();
    unsetenv("VAXO_GS_TRACE");
    if (!enabled)
        GTEST_SKIP() << "the trace switch was read before this test set it";
    GSRasterPrimitive p;
    p.count = 2;
    p.attributes.type = kPrimSprite;
    p.context.FBP = 7;
    p.vertices[0].X = 2, p.vertices[0].Y = 3;
    p.vertices[1].X = 20, p.vertices[1].Y = 30;
    // The trace prints the colour of the last vertex, so only vertex 1 needs one.
    p.vertices[1].R = 0x11, p.vertices[1].G = 0x22, p.vertices[1].B = 0x33, p.vertices[1].A = 0x44;
    backend.drawPrimitive(p);
    // These three slots appear in the trace as direct, p3 and end, the last name in the tag list.
    GraphicsPathStats::bump(graphicsPathStats().vif1Commands[0x50]);
    GraphicsPathStats::bump(graphicsPathStats().gifPackets[3]);
    GraphicsPathStats::bump(graphicsPathStats().mfifoTags[7]);
    GSRasterFrame f;
    testing::internal::CaptureStderr();
    backend.presentFrame(f, display(1, 0, 0));
    // Repeats the present with identical registers: the counters must read zero and no second
    // display line may appear.
    backend.presentFrame(f, display(1, 0, 0));
    const std::string err = testing::internal::GetCapturedStderr();
    // A frame buffer slot not in use prints base 4294967295, which is 0xFFFFFFFF, with a count of
    // 0.
    EXPECT_NE(err.find("present 1: prims=1 tex=0 pt/ln/ls/tr/ts/tf/sp=0/0/0/0/0/0/1 fbp7:1 fbp4294967295:0 "
                       "bbox=(2,3)-(20,30) last rgba=11223344"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("vif1 direct=1 directhl=0"), std::string::npos) << err;
    EXPECT_NE(err.find("gif p1/p2/p3=0/0/1"), std::string::npos) << err;
    EXPECT_NE(err.find("refe/cnt/next/ref/refs/call/ret/end=0/0/0/0/0/0/0/1"), std::string::npos) << err;
    EXPECT_NE(err.find("present 2: prims=0 tex=0 pt/ln/ls/tr/ts/tf/sp=0/0/0/0/0/0/0 fbp4294967295:0"),
              std::string::npos)
        << err;
    // The first present printed 0/0/1, so this text can only come from the second.
    EXPECT_NE(err.find("gif p1/p2/p3=0/0/0"), std::string::npos) << err;
    const size_t line = err.find("[gs-trace] display pmode=1 crt1=1 crt2=0 dispfb1 fbp=0 fbw=10 psm=0 640x448");
    EXPECT_NE(line, std::string::npos) << err;
    // Searching from one character past the first match finds any repeat of the display line.
    EXPECT_EQ(err.find("[gs-trace] display", line + 1), std::string::npos) << err;
}

}  // namespace
