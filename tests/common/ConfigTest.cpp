/*
 * Pins the default values of the graphics and core settings records and the small decisions
 * derived from them. Most tests build a fresh record, change a few fields and ask a query method
 * for the result, so they do not depend on each other. The last one reads the global record
 * instead, which shows that its constructor has run by the time tests start. A changed default has
 * to be changed here too.
 */
#include "Config.h"

#include <gtest/gtest.h>

namespace {

TEST(GSConfig, DefaultsMatchTheRecord)
{
    const GSConfig config;
    // The options that start switched on. The loop visits all 128 bits, so an extra bit that is on
    // fails just as a missing one does.
    const uint32_t onBits[] = {4, 15, 27, 34, 35, 41, 43, 44, 82, 83, 85, 87, 90};
    for (uint32_t bit = 0; bit < 128; bit++) {
        const bool expected = std::find(std::begin(onBits), std::end(onBits), bit) != std::end(onBits);
        EXPECT_EQ(config.testOption(bit), expected) << "bit " << bit;
    }
    EXPECT_EQ(config.Word2, 2u);
    EXPECT_FLOAT_EQ(config.FramerateNtsc, 59.94f);
    EXPECT_FLOAT_EQ(config.FrameratePal, 50.0f);
    EXPECT_EQ(config.ScreenshotAspect, 1);
    EXPECT_EQ(config.PresentFilter, 1);
    EXPECT_EQ(config.RendererCode, -1);
    EXPECT_FLOAT_EQ(config.UpscaleFactor, 1.0f);
    EXPECT_EQ(config.BlendingAccuracy, 1);
    EXPECT_EQ(config.TextureFiltering, 2);
    EXPECT_EQ(config.DumpCompression, 2);
    EXPECT_EQ(config.HwBlendingOption, 2);
    EXPECT_EQ(config.GameFixValues[2], -1);
    EXPECT_EQ(config.paletteFromTargets, 0);
    EXPECT_EQ(config.HwRendererOptionB, -1);
    EXPECT_EQ(config.TextureBarrierMode, -1);
    EXPECT_EQ(config.DepthSampleMode, 1);
    EXPECT_EQ(config.OsdBytes[0], 1);
    EXPECT_EQ(config.OsdBytes[1], 3);
    EXPECT_FLOAT_EQ(config.VerticalStretch, 100.0f);
    EXPECT_EQ(config.CropRect[3], 0);
    EXPECT_EQ(config.TexturePreloading, 2);
    EXPECT_EQ(config.ImageCompressionLevel, 1);
    EXPECT_EQ(config.SoftwareBandShift, 4);
    EXPECT_EQ(config.PostEffectFlags(), 0);
    EXPECT_EQ(config.DumpFlags(), 0);
    EXPECT_EQ(config.SharpeningStrength, 50);
    EXPECT_EQ(config.ShadeBoostLevels[3], 50);
    EXPECT_EQ(config.SoftwareThreads, 2);
    EXPECT_EQ(config.DumpDrawCount, 5000);
    EXPECT_EQ(config.DumpFrameCount, -1);
    EXPECT_EQ(config.MetricsDuration, 10);
    EXPECT_EQ(config.Byte22a, 0xFF);
    EXPECT_EQ(config.ScreenshotQuality, 90u);
    EXPECT_EQ(config.CaptureContainer, "mp4");
    EXPECT_EQ(config.VideoBitrate, 6000u);
    EXPECT_EQ(config.CaptureSize[0], 640u);
    EXPECT_EQ(config.CaptureSize[1], 480u);
    EXPECT_EQ(config.AudioBitrate, 192u);
    EXPECT_TRUE(config.AdapterName.empty());
    EXPECT_TRUE(config.HwDumpDirectory.empty());
}

TEST(GSConfig, DrawDumpWindow)
{
    GSConfig config;
    // With the dump option off the draw window is not enough: draws 0 to 4999 lie inside the
    // default window and are still refused.
    for (int64_t draw : {0, 10, 4999, 100000})
        EXPECT_FALSE(config.shouldDumpDraw(draw, 0));

    config.setOption(GSOptionDumpDraws, true);
    // The draw dump option is reported as bit 3 of this value, which is 0 in a default record.
    EXPECT_EQ(config.PostEffectFlags(), 1 << 3);
    EXPECT_TRUE(config.shouldDumpDraw(0, 0));
    // The default window starts at 0 and spans 5000 draws, so 4999 is the last one. Frame 77
    // passes because a frame count of -1 sets no upper limit.
    EXPECT_TRUE(config.shouldDumpDraw(4999, 77));
    EXPECT_FALSE(config.shouldDumpDraw(5000, 77));
    EXPECT_FALSE(config.shouldDumpDraw(-1, 0));

    // The count is a span of draw numbers, not a number of dumps: start 10 and count 20 give the
    // range 10 to 29, and step 5 picks 10, 15, 20 and 25 from it. Draw 30 is on the step but past
    // the end.
    config.DumpDrawStart = 10;
    config.DumpDrawStep = 5;
    config.DumpDrawCount = 20;
    for (int64_t draw : {10, 15, 20, 25})
        EXPECT_TRUE(config.shouldDumpDraw(draw, 3)) << draw;
    for (int64_t draw : {9, 11, 30})
        EXPECT_FALSE(config.shouldDumpDraw(draw, 3)) << draw;

    // Frames follow the same rule and must match together with the draw. Start 2, count 4 and step
    // 2 select frames 2 and 4: frame 1 is too early, 5 is off the step and 6 is past the end.
    config.DumpFrameStart = 2;
    config.DumpFrameCount = 4;
    config.DumpFrameStep = 2;
    EXPECT_FALSE(config.shouldDumpDraw(10, 1));
    EXPECT_TRUE(config.shouldDumpDraw(10, 4));
    EXPECT_FALSE(config.shouldDumpDraw(10, 5));
    EXPECT_FALSE(config.shouldDumpDraw(10, 6));

    // Steps of zero match nothing instead of dividing by zero.
    config.DumpDrawStep = 0;
    EXPECT_FALSE(config.shouldDumpDraw(10, 4));
    config.DumpDrawStep = 1;
    config.DumpFrameStep = 0;
    EXPECT_FALSE(config.shouldDumpDraw(10, 4));
}

TEST(GSConfig, SoftwareBandShiftFallsBackToFour)
{
    GSConfig config;
    // Settings 1 and 8 are used as they are, while 0 and 9 on either side of them give 4.
    const std::pair<uint16_t, uint32_t> cases[] = {{0, 4}, {1, 1}, {8, 8}, {9, 4}, {4, 4}};
    for (const auto& [setting, used] : cases) {
        config.SoftwareBandShift = setting;
        EXPECT_EQ(config.softwareBandShift(), used) << setting;
    }
}

TEST(GSConfig, CopyFromCopiesPlainFieldsAndStrings)
{
    GSConfig source;
    source.UpscaleFactor = 3.0f;
    source.HalfPixelMode = 2;
    source.AdapterName = "adapter";
    source.setOption(GSOptionMultiDraw, true);
    GSConfig destination;
    GSConfig::copyFrom(destination, source);
    EXPECT_FLOAT_EQ(destination.UpscaleFactor, 3.0f);
    EXPECT_EQ(destination.HalfPixelMode, 2);
    EXPECT_EQ(destination.AdapterName, "adapter");
    EXPECT_TRUE(destination.testOption(GSOptionMultiDraw));

    // Clearing empties the strings rather than restoring defaults, so the container does not go
    // back to "mp4". The source keeps its name, which shows that the two records share no text.
    destination.clearStrings();
    EXPECT_TRUE(destination.AdapterName.empty());
    EXPECT_TRUE(destination.CaptureContainer.empty());
    EXPECT_EQ(source.AdapterName, "adapter");
}

TEST(GSConfig, RendererTypeNamesIndexByTheCodeByte)
{
    // The code is narrowed to a signed byte first, so 255 becomes -1 and reads "Auto". Codes
    // without a renderer, such as the gap at 16, give an empty string and not a null pointer.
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
    EXPECT_EQ(config.Options, 0x00239908u);
    EXPECT_FALSE(config.pinSoftwareThreads());
    EXPECT_EQ(config.Flags & 1, 0);
    EXPECT_EQ(config.RecompilerOptions[0], 0x1F);
    EXPECT_EQ(config.RecompilerOptions[1], 0x11);
    EXPECT_EQ(config.RecompilerOptions[2], 0x01);
    EXPECT_EQ(config.RecompilerOptions[3], 0x00);
    // The two values differ in bits 13 and 14 alone, the rounding field of the SSE control
    // register: both set truncates, both clear rounds to nearest.
    EXPECT_EQ(config.SseControl, 0xFFC0u);
    EXPECT_EQ(config.SseControlNearest, 0x9FC0u);
    EXPECT_EQ(config.Vu0SseControl, 0xFFC0u);
    EXPECT_EQ(config.Vu1SseControl, 0xFFC0u);
    EXPECT_EQ(config.SpeedHacks, 46u);
    EXPECT_FALSE(config.multiThreadedVu1());
    EXPECT_EQ(config.VuFixes, 0u);
    EXPECT_EQ(config.VuValue, -2);
    EXPECT_EQ(config.CurrentAspectRatio, 1);
    EXPECT_FLOAT_EQ(config.CustomAspectRatio, 0.0f);
    EXPECT_EQ(config.MemoryCards[0].Filename, "Card001.mcd");
    EXPECT_EQ(config.MemoryCards[7].Filename, "Card008.mcd");
    EXPECT_TRUE(config.MemoryCards[3].Enabled);
    EXPECT_EQ(config.MemoryCards[3].Type, 1u);
    EXPECT_TRUE(config.GS.testOption(GSOptionHardwareMipmapping));

    EmuCoreConfig threaded;
    // The default 46 is binary 101110, so bit 4 is clear and has to be added.
    threaded.SpeedHacks |= 1u << 4;
    EXPECT_TRUE(threaded.multiThreadedVu1());
    // Both conditions are needed: bit 4 of SpeedHacks is still set here, but without bit 3 of the
    // first recompiler byte the answer is false.
    threaded.RecompilerOptions[0] &= ~(1u << 3);
    EXPECT_FALSE(threaded.multiThreadedVu1());
    threaded.Options |= 1u << 10;
    EXPECT_TRUE(threaded.pinSoftwareThreads());
}

TEST(EmuCoreConfig, TheGlobalRecordIsBuiltBeforeMain)
{
    EXPECT_EQ(EmuConfig.Options, 0x00239908u);
    EXPECT_EQ(EmuConfig.GS.CaptureContainer, "mp4");
    EXPECT_EQ(EmuConfig.MemoryCards[1].Filename, "Card002.mcd");
}

} // namespace
