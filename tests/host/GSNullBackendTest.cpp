// The null raster back end of the runtime's GS device, and a guest image
// read-back that travels through it and the host queue to the renderer.
#include "GSNullBackend.h"
#include "SdlHostFixture.h"

#include "graphics/Vif1Worker.h"
#include "stubs/Stubs.h"

#include <atomic>
#include <thread>

namespace {

using host_test::SdlHostFixture;
using namespace kelvanegs;

TEST(GSNullBackendTest, DrawsNothingAndReadsOnlyThroughItsCallback)
{
    std::uint8_t buffer[32] = {};
    GSNullBackend none;
    EXPECT_EQ(none.readTransferData(buffer, sizeof(buffer)), 0u);

    std::uint32_t askedFor = 0;
    GSNullBackend reading([&](std::uint8_t* out, std::uint32_t bytes) {
        askedFor = bytes;
        std::memset(out, 0x5A, bytes);
        return bytes - 4;
    });
    EXPECT_EQ(reading.readTransferData(buffer, 20), 16u);
    EXPECT_EQ(askedFor, 20u);
    EXPECT_EQ(buffer[19], 0x5A);

    GSRasterFrame frame;
    frame.pixels.assign(16, 1);
    frame.width = 4;
    reading.presentFrame(frame, GSRasterDisplayInput{});
    EXPECT_TRUE(frame.pixels.empty());
    EXPECT_EQ(frame.width, 0u);
    GSRasterTransferStatus status;
    status.totalPixels = 9;
    reading.transferStatus(status);
    EXPECT_EQ(status.state, kXdirOff);
    EXPECT_EQ(status.totalPixels, 0u);
    std::vector<std::uint8_t> image(8, 1);
    reading.copyVram(image);
    EXPECT_TRUE(image.empty());
    EXPECT_FALSE(reading.fillRect(GSRasterContext{}, 0));
}

using GuestReadBackTest = SdlHostFixture;

// sceGsExecStoreImage on the game thread: its TRXDIR packet and the read-back
// reach the renderer in that order, and the renderer's bytes land in guest
// memory; with the VIF1 worker the packet travels through it first.
TEST_F(GuestReadBackTest, StoreImageReadsFromTheRendererThroughTheQueue)
{
    constexpr std::uint32_t kRecord = 0x210000, kDestination = 0x220000;
    ASSERT_TRUE(runtime.memory.initialize());
    ASSERT_TRUE(runtime.syncCoreSubsystems());
    for (const int vu1Thread : {0, 1}) {
        SCOPED_TRACE(vu1Thread);
        settings = HostSettings{};
        settings.vu1Thread = vu1Thread;
        testing::internal::CaptureStderr();
        ASSERT_TRUE(initializeHost());
        testing::internal::GetCapturedStderr();
        EXPECT_NE(dynamic_cast<GSNullBackend*>(runtime.gsDevice.backend()), nullptr);
        EXPECT_EQ(Vif1Worker::isRunning(), vu1Thread == 1);

        std::uint8_t* rdram = runtime.memory.rdram;
        R5900Context& ctx = runtime.context;
        auto args = [&](std::initializer_list<std::uint32_t> values) {
            static constexpr int kRegs[8] = {guest_reg::a0, guest_reg::a1, guest_reg::a2, guest_reg::a3,
                                             guest_reg::t0, guest_reg::t1, guest_reg::t2, guest_reg::t3};
            int i = 0;
            for (std::uint32_t v : values)
                ctx.gpr[kRegs[i++]].u64[0] = v;
        };
        args({kRecord, 0, 4, 0, 24, 24, 4, 2});  // 4 x 2 C_32: 32 bytes
        ps2_stubs::sceGsSetDefStoreImage(rdram, &ctx, &runtime);
        std::memset(rdram + kDestination, 0xEE, 48);
        args({kRecord, kDestination});

        std::atomic<bool> done{false};
        std::thread game([&] {
            ps2_stubs::sceGsExecStoreImage(rdram, &ctx, &runtime);
            done = true;
        });
        while (!done)
            host->runFrame();
        game.join();

        EXPECT_EQ(ctx.gpr[guest_reg::v0].s64[0], 0);
        ASSERT_EQ(bridge->readQuadwords, std::vector<std::uint32_t>{2});
        ASSERT_GE(bridge->calls.size(), 2u);
        EXPECT_EQ(bridge->calls[bridge->calls.size() - 2], "gif3");  // BITBLTBUF .. TRXDIR 1
        EXPECT_EQ(bridge->calls.back(), "read");
        for (int i = 0; i < 32; ++i)
            ASSERT_EQ(rdram[kDestination + i], 0xA5) << i;
        EXPECT_EQ(rdram[kDestination + 32], 0xEE);

        host->shutdown();
        initialized = false;
        host.reset();
        // The device outlives the host: nothing of it may read through the host.
        EXPECT_EQ(dynamic_cast<GSNullBackend*>(runtime.gsDevice.backend()), nullptr);
    }
}

} // namespace
