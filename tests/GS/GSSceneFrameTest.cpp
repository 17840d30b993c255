// The guest scene's GIF stream, drawn by the GS state with the interim
// renderer and shown by GSframeUpdate, gives the picture the runtime's own
// CPU back end composes from the same packets.
#include "GSFrontEndSupport.h"
#include "GSInterimRenderer.h"
#include "GSSceneRun.h"
#include "GifPacketBuilder.h"
#include "core/PS2Memory.h"
#include "graphics/PS2GsDevice.h"

namespace {

class SceneFrameTest : public frontend::FrontEndTest {};

std::vector<std::vector<uint8_t>> ScenePackets()
{
    std::vector<std::vector<uint8_t>> packets;
    RunGsScene([&](uint32_t path, const uint8_t* d, uint32_t n) {
        if (path == 3)
            packets.emplace_back(d, d + n);
    });
    // The scene's TEST_1 of 0 has depth test NEVER, which draws nothing on
    // either side: ALWAYS instead, so that the comparison sees pixels.
    for (auto& p : packets) {
        for (size_t at = 0; at + 16 <= p.size(); at += 16) {
            uint64_t lo, hi;
            std::memcpy(&lo, &p[at], 8);
            std::memcpy(&hi, &p[at + 8], 8);
            if (hi == 0x47 && lo == 0) {
                lo = (uint64_t{1} << 16) | (uint64_t{1} << 17);
                std::memcpy(&p[at], &lo, 8);
            }
        }
    }
    return packets;
}

// Circuit 1 shows 640 x 224 of the scene's FBP 0, FBW 10 frame.
void ShowSceneFrame(GSPrivilegedRegisters& registers)
{
    DISPLAYRegister display;
    display.DX = 642, display.DY = 25, display.DW = 2559, display.DH = 223, display.MAGH = 3;
    DISPFBRegister dispfb;
    dispfb.FBW = 10;
    SMODE1Register smode1;
    smode1.CMOD = 2;
    registers.PMODE = 1 | (0xFFu << 8);
    registers.SMODE1 = smode1.u64;
    registers.DISPLAY1 = display.u64;
    registers.DISPFB1 = dispfb.u64;
}

TEST_F(SceneFrameTest, InterimRendererFrameMatchesTheCpuBackEndsCompose)
{
    const std::vector<std::vector<uint8_t>> packets = ScenePackets();
    ASSERT_FALSE(packets.empty());
    ShowSceneFrame(registers);

    // The runtime's own device.
    std::vector<uint8_t> memory(kGSMemorySize, 0);
    alignas(8) uint64_t privileged[kGsPrivilegedCount] = {};
    PS2GsDevice cpu(true);
    cpu.attachMemory(memory.data(), memory.size(), privileged);
    privileged[kGsPmode] = registers.PMODE;
    privileged[kGsSmode1] = registers.SMODE1;
    privileged[kGsDisplay1] = registers.DISPLAY1;
    privileged[kGsDispfb1] = registers.DISPFB1;
    for (const auto& p : packets)
        cpu.processGifPacket(p.data(), static_cast<uint32_t>(p.size()));
    cpu.finishFrame();
    std::vector<uint8_t> expected;
    uint32_t w = 0, h = 0;
    ASSERT_TRUE(cpu.takeDisplayedFrame(expected, &w, &h, nullptr, nullptr, nullptr));

    // The front end with the interim renderer.
    GSInterimRenderer::Register();
    ASSERT_TRUE(Start(12));
    for (const auto& p : packets)
        GSGetCurrentRenderer()->TransferGIFPath3(p.data(), static_cast<uint32_t>(p.size() / 16));
    GSframeUpdate(0, true);
    auto* merged = static_cast<RecordingTexture*>(Device()->mergeOutput);
    ASSERT_NE(merged, nullptr);
    ASSERT_EQ(static_cast<uint32_t>(merged->width), w);
    ASSERT_EQ(static_cast<uint32_t>(merged->height), h);
    size_t differing = 0, drawn = 0;
    for (uint32_t y = 0; y < h; y++) {
        for (uint32_t x = 0; x < w; x++) {
            const uint32_t got = merged->Pixel32(static_cast<int32_t>(x), static_cast<int32_t>(y)) & 0xFFFFFF;
            uint32_t want = 0;
            std::memcpy(&want, &expected[(static_cast<size_t>(y) * w + x) * 4], 4);
            want &= 0xFFFFFF;
            differing += got != want;
            drawn += want != 0;
        }
    }
    EXPECT_GT(drawn, 0u);
    EXPECT_EQ(differing, 0u);
}

// A V-blank with nothing drawn or written since the last one merges the
// circuit's texture as it was read; a transfer into the frame is read again.
TEST_F(SceneFrameTest, InterimRendererReadsACircuitAgainOnlyAfterItsMemoryChanged)
{
    const std::vector<std::vector<uint8_t>> packets = ScenePackets();
    ASSERT_FALSE(packets.empty());
    ShowSceneFrame(registers);
    GSInterimRenderer::Register();
    ASSERT_TRUE(Start(12));
    GSRenderer* renderer = GSGetCurrentRenderer();
    for (const auto& p : packets)
        renderer->TransferGIFPath3(p.data(), static_cast<uint32_t>(p.size() / 16));
    GSframeUpdate(0, true);
    auto* merged = static_cast<RecordingTexture*>(Device()->mergeOutput);
    ASSERT_NE(merged, nullptr);
    const uint32_t shown = merged->Pixel32(0, 0);

    // Written behind the GS state's back: a reader that went to memory on
    // every V-blank would show it.
    std::memset(renderer->mem.memoryBase, 0x5A, 256);
    GSframeUpdate(1, false);
    merged = static_cast<RecordingTexture*>(Device()->mergeOutput);
    EXPECT_EQ(merged->Pixel32(0, 0), shown);

    giftest::GifPacketBuilder upload;
    upload.ad({{0x50, giftest::bitbltbuf(0, 0, 0, 0, 10, 0)}, {0x51, giftest::trxpos(0, 0, 0, 0)},
               {0x52, giftest::trxreg(8, 2)}, {0x53, 0}});
    upload.tag(4, giftest::kImage, 0, 0, true);
    for (int i = 0; i < 4; i++)
        upload.qword(0x00C08040'00C08040ull, 0x00C08040'00C08040ull);
    renderer->TransferGIFPath3(upload.data(), upload.size() / 16);
    GSframeUpdate(0, false);
    merged = static_cast<RecordingTexture*>(Device()->mergeOutput);
    EXPECT_EQ(merged->Pixel32(0, 0) & 0xFFFFFF, 0xC08040u);
}

} // namespace
