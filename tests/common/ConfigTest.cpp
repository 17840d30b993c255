#include "Config.h"

#include <gtest/gtest.h>

namespace {

TEST(GSConfig, DefaultsMatchTheRecord)
{
    const GSConfig config;
    const uint32_t onBits[] = {4, 15, 27, 34, 35, 41, 43, 44, 82, 83, 85, 87, 90};
    for (uint32_t bit = 0; bit < 128; bit++) {
        const bool expected = std::find(std::begin(onBits), std::end(onBits), bit) != std::end(onBits);
        EXPECT_EQ(config.testOption(bit), expected) << "bit " << bit;
    }
    EXPECT_EQ(config.word2, 2u);
    EXPECT_FLOAT_EQ(config.framerateNtsc, 59.94f);
    EXPECT_FLOAT_EQ(config.frameratePal, 50.0f);
    EXPECT_EQ(config.displayMode, 1);
    EXPECT_EQ(config.presentMode, 1);
    EXPECT_EQ(config.renderer, -1);
    EXPECT_FLOAT_EQ(config.upscaleMultiplier, 1.0f);
    EXPECT_EQ(config.blendingAccuracy, 1);
    EXPECT_EQ(config.textureFiltering, 2);
    EXPECT_EQ(config.hwBlendingOption, 2);
    EXPECT_EQ(config.gameFixValues[2], -1);
    EXPECT_EQ(config.paletteFromTargets, 0);
    EXPECT_EQ(config.hwRendererOptionB, -1);
    EXPECT_EQ(config.deviceOptionB, 1);
    EXPECT_EQ(config.casStrength, 50);
    EXPECT_EQ(config.postProcessFactors[3], 50);
    EXPECT_EQ(config.swExtraThreads, 2);
    EXPECT_EQ(config.dumpDrawCount, 5000);
    EXPECT_EQ(config.dumpFrameCount, -1);
    EXPECT_EQ(config.perfMetricsSeconds, 10);
    EXPECT_EQ(config.byte22a, 0xFF);
    EXPECT_EQ(config.screenshotQuality, 90u);
    EXPECT_EQ(config.captureContainer, "mp4");
    EXPECT_EQ(config.videoBitrate, 6000u);
    EXPECT_EQ(config.videoWidth, 640u);
    EXPECT_EQ(config.videoHeight, 480u);
    EXPECT_EQ(config.audioBitrate, 192u);
    EXPECT_TRUE(config.adapterName.empty());
    EXPECT_TRUE(config.hwDumpFolder.empty());
}

TEST(GSConfig, DrawDumpWindow)
{
    GSConfig config;
    for (int64_t draw : {0, 10, 4999, 100000})
        EXPECT_FALSE(config.shouldDumpDraw(draw, 0));

    config.setOption(GSOptionDumpDraws, true);
    EXPECT_TRUE(config.shouldDumpDraw(0, 0));
    EXPECT_TRUE(config.shouldDumpDraw(4999, 77));
    EXPECT_FALSE(config.shouldDumpDraw(5000, 77));
    EXPECT_FALSE(config.shouldDumpDraw(-1, 0));

    config.dumpFirstDraw = 10;
    config.dumpDrawStep = 5;
    config.dumpDrawCount = 20;
    for (int64_t draw : {10, 15, 20, 25})
        EXPECT_TRUE(config.shouldDumpDraw(draw, 3)) << draw;
    for (int64_t draw : {9, 11, 30})
        EXPECT_FALSE(config.shouldDumpDraw(draw, 3)) << draw;

    config.dumpFirstFrame = 2;
    config.dumpFrameCount = 4;
    config.dumpFrameStep = 2;
    EXPECT_FALSE(config.shouldDumpDraw(10, 1));
    EXPECT_TRUE(config.shouldDumpDraw(10, 4));
    EXPECT_FALSE(config.shouldDumpDraw(10, 5));
    EXPECT_FALSE(config.shouldDumpDraw(10, 6));

    // Steps of zero match nothing instead of dividing by zero.
    config.dumpDrawStep = 0;
    EXPECT_FALSE(config.shouldDumpDraw(10, 4));
    config.dumpDrawStep = 1;
    config.dumpFrameStep = 0;
    EXPECT_FALSE(config.shouldDumpDraw(10, 4));
}

TEST(GSConfig, SoftwareBandShiftFallsBackToFour)
{
    GSConfig config;
    const std::pair<uint16_t, uint32_t> cases[] = {{0, 4}, {1, 1}, {8, 8}, {9, 4}, {4, 4}};
    for (const auto& [setting, used] : cases) {
        config.swBandShift = setting;
        EXPECT_EQ(config.softwareBandShift(), used) << setting;
    }
}

TEST(GSConfig, CopyFromCopiesPlainFieldsAndStrings)
{
    GSConfig source;
    source.upscaleMultiplier = 3.0f;
    source.halfPixelOffset = 2;
    source.adapterName = "adapter";
    source.setOption(GSOptionMultiDraw, true);
    GSConfig destination;
    GSConfig::copyFrom(destination, source);
    EXPECT_FLOAT_EQ(destination.upscaleMultiplier, 3.0f);
    EXPECT_EQ(destination.halfPixelOffset, 2);
    EXPECT_EQ(destination.adapterName, "adapter");
    EXPECT_TRUE(destination.testOption(GSOptionMultiDraw));
}

TEST(GSConfig, RendererTypeNamesIndexByTheCodeByte)
{
    const std::pair<int, const char*> cases[] = {
        {-1, "Auto"}, {3, "Direct3D 11"}, {11, "Null"}, {12, "OpenGL"}, {13, "Software"}, {14, "Vulkan"},
        {15, "Direct3D 12"}, {17, "Metal"}, {16, ""}, {0, ""}, {18, ""}, {100, ""}, {255, "Auto"},
    };
    for (const auto& [code, name] : cases)
        EXPECT_STREQ(GetRendererTypeName(static_cast<int8_t>(code)), name) << code;
}

TEST(EmuCoreConfig, DefaultsAndDerivedValues)
{
    const EmuCoreConfig config;
    EXPECT_EQ(config.options, 0x00239908u);
    EXPECT_FALSE(config.pinSoftwareThreads());
    EXPECT_EQ(config.flags & 1, 0);
    EXPECT_EQ(config.recompilerOptions[0], 0x1F);
    EXPECT_EQ(config.recompilerOptions[1], 0x11);
    EXPECT_EQ(config.recompilerOptions[2], 0x01);
    EXPECT_EQ(config.recompilerOptions[3], 0x00);
    EXPECT_EQ(config.sseControl, 0xFFC0u);
    EXPECT_EQ(config.sseControlNearest, 0x9FC0u);
    EXPECT_EQ(config.vu0SseControl, 0xFFC0u);
    EXPECT_EQ(config.vu1SseControl, 0xFFC0u);
    EXPECT_EQ(config.speedHacks, 46u);
    EXPECT_FALSE(config.multiThreadedVu1());
    EXPECT_EQ(config.vuFixes, 0u);
    EXPECT_EQ(config.vuValue, -2);
    EXPECT_EQ(config.aspectRatio, 1);
    EXPECT_FLOAT_EQ(config.customAspectRatio, 0.0f);
    EXPECT_EQ(config.memoryCards[0].fileName, "Card001.mcd");
    EXPECT_EQ(config.memoryCards[7].fileName, "Card008.mcd");
    EXPECT_TRUE(config.memoryCards[3].enabled);
    EXPECT_EQ(config.memoryCards[3].type, 1u);
    EXPECT_TRUE(config.gs.testOption(GSOptionHardwareMipmap));

    EmuCoreConfig threaded;
    threaded.speedHacks |= 1u << 4;
    EXPECT_TRUE(threaded.multiThreadedVu1());
    threaded.recompilerOptions[0] &= ~(1u << 3);
    EXPECT_FALSE(threaded.multiThreadedVu1());
    threaded.options |= 1u << 10;
    EXPECT_TRUE(threaded.pinSoftwareThreads());
}

TEST(EmuCoreConfig, TheGlobalRecordIsBuiltBeforeMain)
{
    EXPECT_EQ(EmuConfig.options, 0x00239908u);
    EXPECT_EQ(EmuConfig.gs.captureContainer, "mp4");
    EXPECT_EQ(EmuConfig.memoryCards[1].fileName, "Card002.mcd");
}

} // namespace
