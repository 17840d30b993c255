// The runtime GS device over a recording back end: the two GIF walks, the
// vertex queue, attribute selection, the upload shortcut, the display-copy
// check, the privileged registers and the displayed-frame latch.
#include "GifPacketBuilder.h"
#include "PS2Memory.h"
#include "graphics/GSCpuBackend.h"
#include "graphics/GraphicsHooks.h"
#include "graphics/PS2GsDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace giftest;

namespace {

// Keeps what the device passes on in separate lists, so a test can check the order within one list
// but not between, say, a primitive and a transfer. Only reset, the flushes, frame ends and the
// VRAM copy go into the calls list. The read and fill methods give fixed answers, so no result
// here depends on real rasterising.
struct RecordingBackend : GSRasterBackend {
    std::vector<GSRasterPrimitive> primitives;
    std::vector<GSRasterTex0> clutLoads;
    std::vector<GSRasterTransfer> transfers;
    std::vector<std::vector<uint8_t>> transferData;
    std::vector<std::string> calls;
    GSRasterFrame nextFrame;
    std::vector<uint8_t> image;  // what copyVram hands over; empty keeps the guest's
    // The vector pointed to must outlive this back end, because the destructor writes to it.
    std::vector<std::string>* lastCalls = nullptr;  // gets the calls when the device destroys it

    ~RecordingBackend() override
    {
        if (lastCalls)
            *lastCalls = calls;
    }
    void attachVram(uint8_t*, uint32_t) override {}
    void reset() override { calls.push_back("reset"); }
    void drawPrimitive(const GSRasterPrimitive& p) override { primitives.push_back(p); }
    void loadClut(const GSRasterTex0& t, const GSRasterTexClut&) override { clutLoads.push_back(t); }
    void beginTransfer(const GSRasterTransfer& t) override { transfers.push_back(t); }
    // Copies the bytes, so the test can read them after the packet buffer is gone. Each call adds
    // one entry, so the outer size counts the calls.
    void writeTransferData(const uint8_t* d, uint32_t n) override { transferData.emplace_back(d, d + n); }
    void flush() override { calls.push_back("flush"); }
    void flushTexturePageCache() override { calls.push_back("texflush"); }
    // The reason becomes part of the string: reason 4 is recorded as "end4".
    void endFrame(uint8_t reason) override { calls.push_back("end" + std::to_string(reason)); }
    void presentFrame(GSRasterFrame& out, const GSRasterDisplayInput&) override { out = nextFrame; }
    bool fillRect(const GSRasterContext&, uint32_t) override { return false; }
    uint32_t readTransferData(uint8_t*, uint32_t) override { return 0; }
    uint32_t readPixel(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) override { return 0; }
    void writePixel(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) override {}
    void copyVram(std::vector<uint8_t>& out) override
    {
        calls.push_back("copy");
        out = image;
    }
    void transferStatus(GSRasterTransferStatus& out) override { out = GSRasterTransferStatus{}; }
};

class GsDeviceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        device.attachMemory(vram.data(), vram.size(), privileged);
        auto owned = std::make_unique<RecordingBackend>();
        // The raw pointer is taken before ownership moves to the device. It is valid only while
        // the device keeps this back end.
        backend = owned.get();
        std::unique_ptr<GSRasterBackend> incoming = std::move(owned);
        device.ensureCpuBackend(incoming);
    }
    // The hook is set through a free function, not on the device, so it would stay in force for
    // the next test if it were not cleared here.
    void TearDown() override { setGifPacketHook(nullptr); }
    void send(const GifPacketBuilder& b) { device.processGifPacket(b.data(), b.size()); }

    // Both memory blocks are declared before the device, so they are destroyed after it and stay
    // valid while it is torn down.
    std::vector<uint8_t> vram = std::vector<uint8_t>(0x400000);
    uint64_t privileged[kGsPrivilegedCount] = {};
    PS2GsDevice device;
    RecordingBackend* backend = nullptr;
};

TEST_F(GsDeviceTest, PackedTagWithNregZeroCarriesSixteenDescriptors)
{
    GifPacketBuilder b;
    // Descriptors are read from the lowest digit up, so the E at the top is the sixteenth. A count
    // of zero taken literally would never reach the frame write.
    b.tag(1, kPacked, 0, 0xEFFFFFFFFFFFFFFFull);  // fifteen NOPs, then A+D
    for (int i = 0; i < 15; ++i)
        b.qword(0, 0);
    b.qword(frame(7, 3, 0), 0x4C);
    send(b);
    EXPECT_EQ(device.context(0).FBP, 7u);
    EXPECT_EQ(device.context(0).FBW, 3u);
}

TEST_F(GsDeviceTest, ReglistPaddingInBothWalks)
{
    GifPacketBuilder b;
    b.tag(1, kReglist, 3, 0xA89);  // CLAMP_2, CLAMP_1, FOG: odd count, 8 padding bytes
    // Three registers take 24 bytes and the block is rounded up to 32, so the fourth word is
    // padding. Were it not skipped, the next tag would be read 8 bytes too early and the frame
    // write below would be lost.
    b.word64(0x11).word64(0x22).word64(0).word64(0xDEADBEEF);
    b.ad({{0x4C, frame(9, 2, 0)}});
    send(b);
    EXPECT_EQ(device.context(1).CLAMP, 0x11u);
    EXPECT_EQ(device.context(0).CLAMP, 0x22u);
    EXPECT_EQ(device.context(0).FBP, 9u);

    // With a hook the REGLIST block is skipped unread; the A+D tag still applies.
    setGifPacketHook([](uint32_t, const uint8_t*, uint32_t) {});
    GifPacketBuilder light;
    light.tag(1, kReglist, 3, 0xA89);
    light.word64(0x33).word64(0x44).word64(0).word64(0);
    light.ad({{0x4C, frame(12, 2, 0)}});
    send(light);
    // The value is still the one from the first packet, not 0x33, while the new FBP shows that the
    // skip also counted the padding.
    EXPECT_EQ(device.context(1).CLAMP, 0x11u);
    EXPECT_EQ(device.context(0).FBP, 12u);
}

TEST_F(GsDeviceTest, StripAndFanQueues)
{
    struct Case {
        uint32_t type;
        std::vector<uint8_t> regs;  // 5 XYZ2, 0x0D XYZ3
        // One inner list per expected primitive, holding the X of its vertices. Vertex i is sent
        // at X = i, so the numbers also name the vertices.
        std::vector<std::vector<float>> drawnX;
    } cases[] = {
        {4, {5, 5, 5, 5}, {{0, 1, 2}, {1, 2, 3}}},
        {5, {5, 5, 5, 5}, {{0, 1, 2}, {0, 2, 3}}},
        {2, {5, 5, 5}, {{0, 1}, {1, 2}}},
        {4, {5, 5, 0x0D, 5}, {{1, 2, 3}}},  // XYZ3 shifts without drawing
        {3, {5, 5, 5, 5, 5, 5}, {{0, 1, 2}, {3, 4, 5}}},
    };
    for (const Case& c : cases) {
        backend->primitives.clear();
        GifPacketBuilder b;
        // The extra loop is for the PRIM write that comes first. That write also empties the
        // vertex queue, so vertices left by one case cannot join the next.
        b.tag(uint32_t(c.regs.size()) + 1, kPacked, 1, 0xE);
        b.qword(c.type, 0x00);
        // Coordinates have four fraction bits, so i * 16 is i whole pixels.
        for (size_t i = 0; i < c.regs.size(); ++i)
            b.qword(xyz2(uint32_t(i) * 16, 0, 0), c.regs[i]);
        send(b);
        // Stops the test on a mismatch, since the loops below index the recorded primitives by the
        // expected count.
        ASSERT_EQ(backend->primitives.size(), c.drawnX.size()) << "type " << c.type;
        for (size_t p = 0; p < c.drawnX.size(); ++p)
            for (size_t v = 0; v < c.drawnX[p].size(); ++v)
                EXPECT_EQ(backend->primitives[p].vertices[v].X, c.drawnX[p][v]) << "type " << c.type << " prim " << p;
    }
}

TEST_F(GsDeviceTest, PrimBetweenVerticesDropsThemAndAcPicksTheAttributes)
{
    GifPacketBuilder b;
    b.ad({{0x00, 3}, {0x05, xyz2(0, 0, 0)}, {0x05, xyz2(16, 0, 0)}, {0x00, 3 | 1 << 4}, {0x05, xyz2(32, 0, 0)}});
    send(b);
    EXPECT_TRUE(backend->primitives.empty());
    // The second PRIM write dropped the first two vertices, so the third is alone in the queue and
    // no triangle is complete.
    EXPECT_EQ(device.queuedVertices(), 1u);

    // AC 0: PRIM sets only the type; the rest comes from PRMODE.
    send(GifPacketBuilder().ad({{0x1A, 0}, {0x1B, 1 << 4 | 1 << 6 | 1 << 9}, {0x00, 6 | 1 << 3}}));
    EXPECT_EQ(device.attributes().type, 6);
    EXPECT_EQ(device.attributes().TME, 1);
    EXPECT_EQ(device.attributes().ABE, 1);
    EXPECT_EQ(device.attributes().CTXT, 1);
    EXPECT_EQ(device.attributes().IIP, 0);
    // Only AC changes here. The attributes switch to the PRIM value stored earlier, which has IIP
    // set and TME clear, so PRIM must be kept in full even while AC is 0.
    send(GifPacketBuilder().ad({{0x1A, 1}}));
    EXPECT_EQ(device.attributes().IIP, 1);
    EXPECT_EQ(device.attributes().TME, 0);
}

TEST_F(GsDeviceTest, PackedVertexAndColourFields)
{
    GifPacketBuilder b;
    b.ad({{0x00, 0}});
    b.tag(1, kPacked, 2, 0x1 | 0x4 << 4);  // RGBAQ, then XYZF2
    b.qword(0x11ull | 0x22ull << 32, 0x33ull | 0x44ull << 32);
    // The second half of the quadword starts at bit 64, so Z lies at bit 68 and the fog value at
    // bit 100. X is 0x123 = 291 sixteenths, or 18.1875 pixels.
    b.qword(uint64_t(0x123) | uint64_t(0x456) << 32, uint64_t(0xABCDE) << 4 | uint64_t(0x77) << 36);
    send(b);
    ASSERT_EQ(backend->primitives.size(), 1u);
    const GSRasterVertex& v = backend->primitives[0].vertices[0];
    EXPECT_EQ(v.R, 0x11);
    EXPECT_EQ(v.G, 0x22);
    EXPECT_EQ(v.B, 0x33);
    EXPECT_EQ(v.A, 0x44);
    EXPECT_FLOAT_EQ(v.X, 0x123 / 16.0f);
    EXPECT_FLOAT_EQ(v.Y, 0x456 / 16.0f);
    EXPECT_EQ(v.Z, double(0xABCDE));
    EXPECT_EQ(v.FOG, 0x77);
    // Packed RGBAQ has no field for Q and no ST was sent, so Q has to be 1.
    EXPECT_EQ(v.Q, 1.0f);
}

TEST_F(GsDeviceTest, UploadShortcutTakesOnlyTheExactShape)
{
    auto upload = [](bool extraQword) {
        GifPacketBuilder b;
        b.tag(4, kPacked, 1, 0xE, false, true, 6);  // PRE with a sprite PRIM: the shortcut ignores it
        b.qword(bitbltbuf(0, 0, 0, 100, 1, 0), 0x50).qword(trxpos(0, 0, 2, 3), 0x51);
        // A 2 by 2 rectangle of 32-bit pixels is 16 bytes, exactly the one quadword of image data
        // that follows.
        b.qword(trxreg(2, 2), 0x52).qword(0, 0x53);
        b.tag(1, kImage, 0, 0, true);
        b.qword(0x0102030405060708ull, 0x1112131415161718ull);
        // The empty tag uploads nothing; it only makes the packet longer than the shape the
        // shortcut accepts.
        if (extraQword)
            b.tag(0, kPacked, 1, 0xE);
        return b;
    };
    send(upload(false));
    // Type 0 shows that the shortcut ran, because a walk would have written the tag's sprite PRIM.
    EXPECT_EQ(device.attributes().type, 0);
    ASSERT_EQ(backend->transfers.size(), 1u);
    EXPECT_EQ(backend->transfers[0].DBP, 100u);
    EXPECT_EQ(backend->transfers[0].DSAX, 2u);
    EXPECT_EQ(backend->transfers[0].DSAY, 3u);
    EXPECT_EQ(backend->transfers[0].XDIR, 0u);
    ASSERT_EQ(backend->transferData.size(), 1u);
    EXPECT_EQ(backend->transferData[0].size(), 16u);

    send(upload(true));
    EXPECT_EQ(device.attributes().type, 6);  // walked: PRE wrote PRIM
    EXPECT_EQ(backend->transfers.size(), 2u);
}

TEST_F(GsDeviceTest, DisplayCopyRecognition)
{
    struct Case {
        const char* name;
        uint32_t prim;
        // The low byte 0x64 selects (source - destination) * FIX / 128 + destination, with FIX in
        // the upper word. FIX 0x80 therefore gives the plain source and 0x60 three quarters of it,
        // while 0x44 blends by source alpha instead.
        uint64_t alpha;
        bool recognised;
    } cases[] = {
        {"copy", 6 | 1 << 4 | 1 << 6 | 1 << 8 | 1 << 9, 0x64 | 0x80ull << 32, true},
        {"fix 0x60", 6 | 1 << 4 | 1 << 6 | 1 << 8 | 1 << 9, 0x64 | 0x60ull << 32, true},
        {"no blend", 6 | 1 << 4 | 1 << 8 | 1 << 9, 0x64 | 0x80ull << 32, false},
        {"context 1", 6 | 1 << 4 | 1 << 6 | 1 << 8, 0x64 | 0x80ull << 32, false},
        {"fix 0x40", 6 | 1 << 4 | 1 << 6 | 1 << 8 | 1 << 9, 0x64 | 0x40ull << 32, false},
        {"other blend", 6 | 1 << 4 | 1 << 6 | 1 << 8 | 1 << 9, 0x44 | 0x80ull << 32, false},
    };
    for (const Case& c : cases) {
        // Clears the state of the previous case, so a copy recognised there cannot count for this
        // one.
        device.reset();
        GifPacketBuilder b;
        // Frame, texture and blend are written for the second context only. The row without the
        // CTXT bit draws with the first context, which has none of them.
        b.ad({{0x4D, frame(0, 10, 0)}, {0x07, tex0(0x1180, 10, 0, 10, 9, 0, 1)}, {0x43, c.alpha}, {0x00, c.prim},
              {0x05, xyz2(0, 0, 0)}, {0x05, xyz2(640 * 16, 448 * 16, 0)}});
        send(b);
        EXPECT_EQ(device.displayCopyValid(), c.recognised) << c.name;
    }
    // A later draw into the destination forgets the copy.
    send(GifPacketBuilder().ad({{0x00, 6 | 1 << 9}, {0x05, xyz2(0, 0, 0)}, {0x05, xyz2(16, 16, 0)}}));
    EXPECT_FALSE(device.displayCopyValid());
}

TEST_F(GsDeviceTest, SignalFinishLabelAndPrivateDisplayRegisters)
{
    privileged[kGsSiglblid] = 0xAAAAAAAA'55555555ull;
    send(GifPacketBuilder().ad({{0x60, 0x0000FFFF'12345678ull}, {0x62, 0xFFFF0000'9ABCDEF0ull}, {0x61, 0},
                                {0x59, 0x1400}, {0x5A, 0x1BF27F00000000ull}, {0x5B, 0x1401},
                                {0x5C, 0x1BF27F00000001ull}, {0x5F, 0x102030}}));
    // Each write carries a mask in its upper word and changes only the masked bits. SIGNAL turns
    // the low word 0x55555555 into 0x55555678, and LABEL turns the high word 0xAAAAAAAA into
    // 0x9ABCAAAA.
    EXPECT_EQ(privileged[kGsSiglblid], 0x9ABCAAAA'55555678ull);
    EXPECT_EQ(privileged[kGsCsr] & 3, 3u);
    EXPECT_EQ(privileged[kGsDispfb1], 0x1400u);
    EXPECT_EQ(privileged[kGsDisplay1], 0x1BF27F00000000ull);
    EXPECT_EQ(privileged[kGsDispfb2], 0x1401u);
    EXPECT_EQ(privileged[kGsDisplay2], 0x1BF27F00000001ull);
    EXPECT_EQ(privileged[kGsBgcolor], 0x102030u);
    const std::vector<std::string> finish = {"flush", "end0"};
    ASSERT_GE(backend->calls.size(), 2u);
    // Only the last two calls are compared, so calls made during set-up do not matter. The display
    // register writes that follow FINISH must add none.
    EXPECT_EQ(std::vector<std::string>(backend->calls.end() - 2, backend->calls.end()), finish);
}

TEST_F(GsDeviceTest, DisplayedFrameRowsArePackedAtTheirWidth)
{
    backend->nextFrame.pixels.assign(kGsFrameStride * kGsFrameMaxHeight, 0);
    // Three pixels of four bytes fill 12 bytes of each row; the rest of the stride stays zero.
    for (uint32_t y = 0; y < 2; ++y)
        for (uint32_t i = 0; i < 12; ++i)
            backend->nextFrame.pixels[y * kGsFrameStride + i] = uint8_t(y * 16 + i);
    backend->nextFrame.width = 3;
    backend->nextFrame.height = 2;
    backend->nextFrame.sourceBase = 0x1180;
    device.finishFrame();
    std::vector<uint8_t> out;
    uint32_t w = 0, h = 0, source = 0;
    ASSERT_TRUE(device.takeDisplayedFrame(out, &w, &h, nullptr, &source, nullptr));
    EXPECT_EQ(w, 3u);
    EXPECT_EQ(h, 2u);
    EXPECT_EQ(source, 0x1180u);
    ASSERT_EQ(out.size(), 24u);
    EXPECT_EQ(out[11], 11);
    // Byte 12 is the first byte of the second row. Had the stride been kept, it would be a zero
    // from the first row's unused part.
    EXPECT_EQ(out[12], 16);

    // A frame of zero width latches nothing.
    backend->nextFrame.width = 0;
    device.finishFrame();
    EXPECT_FALSE(device.takeDisplayedFrame(out, &w, &h, nullptr, nullptr, nullptr));
    // The vector and sizes still held the previous frame, so a failed take must clear them and not
    // just return false.
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(w, 0u);
}

TEST_F(GsDeviceTest, WithAHookNothingIsDrawnButImageDataStillFlows)
{
    setGifPacketHook([](uint32_t, const uint8_t*, uint32_t) {});
    GifPacketBuilder b;
    // Three vertices would complete a triangle without the hook. The last write, TRXDIR, starts
    // the transfer that the image tag feeds.
    b.ad({{0x00, 3}, {0x05, xyz2(0, 0, 0)}, {0x05, xyz2(16, 0, 0)}, {0x05, xyz2(0, 16, 0)}, {0x53, 0}});
    b.tag(2, kImage, 0, 0).qword(1, 2).qword(3, 4);
    send(b);
    EXPECT_TRUE(backend->primitives.empty());
    EXPECT_EQ(backend->transfers.size(), 1u);
    ASSERT_EQ(backend->transferData.size(), 1u);
    EXPECT_EQ(backend->transferData[0].size(), 32u);
}

// The hand-over: the old back end is flushed, ended for a reset and copied
// out, in that order, before it goes; its image (cut to the guest's size)
// replaces GS memory, and the new CPU back end draws on that memory.
TEST_F(GsDeviceTest, ACpuBackendTakesOverTheOldBackEndsImage)
{
    // Sixteen bytes too many, to show that the device cuts the image to the size of the attached
    // memory.
    backend->image.assign(vram.size() + 16, 0x5A);
    std::vector<std::string> calls;
    // The recorder is destroyed inside the hand-over, so its calls are copied out here and the
    // fixture's pointer must not be used afterwards.
    backend->lastCalls = &calls;
    backend->calls.clear();
    // With an empty pointer the device makes its own CPU back end, where SetUp handed it one to
    // take.
    std::unique_ptr<GSRasterBackend> cpu;
    device.ensureCpuBackend(cpu);
    EXPECT_FALSE(cpu);
    EXPECT_EQ(calls, (std::vector<std::string>{"flush", "end4", "copy"}));
    ASSERT_NE(dynamic_cast<GSCpuBackend*>(device.backend()), nullptr);
    EXPECT_EQ(std::count(vram.begin(), vram.end(), uint8_t(0x5A)), ptrdiff_t(vram.size()));
    EXPECT_EQ(device.backend()->readPixel(kPsmC32, 0, 1, 3, 3), 0x5A5A5A5Au);
    device.backend()->writePixel(kPsmC32, 0, 1, 0, 0, 0x01020304);
    // The pixel is stored low byte first, so 0x04 lands in byte 0. Seeing it in the test's own
    // vector proves that the new back end works on the attached memory and not on a copy.
    EXPECT_EQ(vram[0], 0x04);
}

}  // namespace
