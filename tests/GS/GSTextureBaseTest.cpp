// The texture and readback bases: block arithmetic, mip rebuilding, the
// depth-as-colour release on destruction and saving to PNG.
#include "GSActiveConfig.h"
#include "GSDeviceTestSupport.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using PF = GSTexture::PixelFormat;

// Reads an 8-bit RGBA, RGB or grey PNG back; empty on any failure.
struct PngImage {
    uint32_t width = 0, height = 0;
    // Stays -1 if the file could not be opened; otherwise 0 for grey, 2 for RGB or 6 for RGBA, as
    // PNG numbers them.
    int colourType = -1;
    std::vector<uint8_t> pixels;
};

PngImage ReadPng(const std::string& path)
{
    PngImage out;
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return out;
    // The file's own format has to be noted before the next line replaces it with the format
    // wanted for reading. PNG_IMAGE_SIZE in turn depends on that new format, so the buffer is
    // sized only afterwards.
    out.colourType = (image.format & PNG_FORMAT_FLAG_COLOR) ? ((image.format & PNG_FORMAT_FLAG_ALPHA) ? 6 : 2) : 0;
    image.format = (image.format & PNG_FORMAT_FLAG_COLOR) ? PNG_FORMAT_RGBA : PNG_FORMAT_GRAY;
    out.width = image.width;
    out.height = image.height;
    out.pixels.resize(PNG_IMAGE_SIZE(image));
    // A stride of 0 means tightly packed rows. If decoding fails, only the pixels are cleared;
    // size and colour type keep what the header said.
    if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr))
        out.pixels.clear();
    return out;
}

std::string TempPath(const char* name)
{
    return (std::filesystem::temp_directory_path() / (std::string("lyr_gs_texture_") + name)).string();
}

// Makes the device current for one test.
struct CurrentDevice {
    // The plain pointer is taken before the move, which leaves owned empty. It stays valid only
    // while this object lives and no other device is made current.
    CurrentDevice()
    {
        auto owned = std::make_unique<RecordingDevice>();
        device = owned.get();
        GSSetCurrentDevice(std::move(owned));
    }
    ~CurrentDevice() { GSSetCurrentDevice(nullptr); }
    RecordingDevice* device;
};

} // namespace

TEST(GSTextureBase, BlockArithmetic)
{
    // An upload size is the number of block rows times the row's bytes rounded up to the
    // alignment. The BC7 case is one row of one 16-byte block, rounded up to 256.
    struct Case {
        PF format;
        uint32_t w, h, alignment, uploadSize;
    } uploads[] = {
        {PF::BC1, 5, 5, 4, 32},       // 2 rows of 16 bytes
        {PF::Color, 3, 2, 64, 128},   // 2 rows of 64
        {PF::UNorm8, 3, 3, 1, 9},
        {PF::ColorHDR, 2, 1, 16, 16},
        {PF::BC7, 4, 4, 256, 256},
        {PF::Color, 0xFFFFFFFF, 0xFFFFFFFF, 4, 0xFFFFFFFF},  // saturates, never wraps
    };
    for (const Case& c : uploads)
        EXPECT_EQ(GSTexture::CalcUploadSize(c.w, c.h, c.format, c.alignment), c.uploadSize) << int(c.format);

    // Part of a block counts as a whole one: 100 bytes of BC3 are 6.25 blocks of 16 bytes, taken
    // as 7, and 7 * 4 = 28 pixels.
    struct Pitch {
        PF format;
        uint32_t bytes, pixels;
    } pitches[] = {{PF::Color, 100, 25}, {PF::BC3, 100, 28}, {PF::UInt16, 3, 2}, {PF::UNorm8, 7, 7}, {PF::BC1, 0, 0}};
    for (const Pitch& p : pitches)
        EXPECT_EQ(GSTexture::PixelsForBytes(p.format, p.bytes), p.pixels) << int(p.format);

    RecordingTexture bc3(0, 8, 8, 1, PF::BC3, nullptr);
    EXPECT_EQ(bc3.WidthFromPitch(100), 28u);
    EXPECT_EQ(bc3.GetBlockSize(), 4);

    // For Color the offset is 4 rows * 256 + 8 pixels * 4 = 1056. BC1 counts in 4 by 4 blocks of 8
    // bytes: the rectangle starts at block row 2, block column 1, and its 9 pixels of width need 3
    // blocks, or 24 bytes a row.
    struct Transfer {
        PF format;
        GSRect rect;
        uint32_t pitch;
        GSDownloadTexture::TransferRect expected;
    } transfers[] = {
        {PF::Color, {8, 4, 16, 12}, 256, {1056, 32, 8}},
        {PF::BC1, {4, 8, 13, 16}, 64, {2 * 64 + 8, 24, 2}},
        {PF::UNorm8, {0, 0, 0, 0}, 16, {0, 0, 0}},
    };
    for (const Transfer& t : transfers) {
        RecordingReadback readback(64, 64, t.format, nullptr);
        // The pitch is set by hand because nothing is mapped here, and the offset is computed from
        // it.
        readback.mappedPitch = t.pitch;
        const GSDownloadTexture::TransferRect r = readback.GetTransferRect(t.rect);
        EXPECT_EQ(r.offset, t.expected.offset);
        EXPECT_EQ(r.rowBytes, t.expected.rowBytes);
        EXPECT_EQ(r.rows, t.expected.rows);
    }
    RecordingReadback readback(64, 64, PF::Color, nullptr);
    EXPECT_EQ(readback.CalcUploadPitch(3, 64), 64u);

    // An unknown format asserts and counts one byte a block.
    AssertionRecorder assertions;
    EXPECT_EQ(GSTexture::GetCompressedBytesPerBlock(static_cast<PF>(15)), 1);
    ASSERT_EQ(assertions.messages.size(), 1u);
    EXPECT_NE(assertions.messages[0].find("Invalid texture format"), std::string::npos);
}

TEST(GSTextureBase, OnlyColorAndDepthColorAreColorOrDepthColor)
{
    // The loop runs over the whole enumeration, so a format added later is checked as well and has
    // to answer false unless this test is changed.
    for (uint32_t f = 0; f < GSTexture::kPixelFormatCount; f++) {
        const PF format = static_cast<PF>(f);
        EXPECT_EQ(GSTexture::IsColorOrDepthColor(format), format == PF::Color || format == PF::DepthColor) << f;
    }
}

TEST(GSTextureBase, MipmapsOnlyWhenNeeded)
{
    // Only the second case builds: it has several levels, an uncompressed format and a mipState of
    // 1. The others each lack one of these.
    struct Case {
        int32_t levels;
        PF format;
        uint8_t mipState;
        int builds;
    } cases[] = {{1, PF::Color, 1, 0}, {4, PF::Color, 1, 1}, {4, PF::Color, 0, 0}, {4, PF::BC1, 1, 0}};
    for (const Case& c : cases) {
        RecordingTexture t(0, 16, 16, c.levels, c.format, nullptr);
        t.mipState = c.mipState;
        // Called twice because the first build has to clear the need for another; the expected
        // count stays at 1, not 2.
        t.GenerateMipmapsIfNeeded();
        t.GenerateMipmapsIfNeeded();
        EXPECT_EQ(t.mipBuilds, c.builds);
    }
}

TEST(GSTextureBase, DestroyingMirroredDepthReturnsTheHelper)
{
    CurrentDevice current;
    RecordingDevice& d = *current.device;
    GSTexture* ds = d.AcquireDepthStencil(64, 64, false);
    d.GetDepthAsColorTarget(ds, {0, 0, 8, 8});
    // The pointer is copied now because destroying ds clears the held slot, and the pool check
    // below still needs it.
    GSTexture* helper = d.held.helper;
    ASSERT_NE(helper, nullptr);
    // Deleted directly rather than returned to the pool, since it is the destructor that has to
    // give the helper back and empty both slots.
    delete ds;
    EXPECT_EQ(d.held.helper, nullptr);
    EXPECT_EQ(d.held.depth, nullptr);
    EXPECT_EQ(d.targetPool[d.targetPool.First()], helper);
}

TEST(GSTextureBase, SaveColourWritesPng)
{
    CurrentDevice current;
    RecordingDevice& d = *current.device;
    // 3 by 2 pixels of 4 bytes are 24 bytes, and i * 7 + 1 reaches at most 162, so every byte
    // differs and swapped channels or rows would be noticed.
    auto* t = static_cast<RecordingTexture*>(d.AcquireRenderTarget(3, 2, PF::Color, false));
    for (size_t i = 0; i < t->pixels.size(); i++)
        t->pixels[i] = static_cast<uint8_t>(i * 7 + 1);
    const std::string path = TempPath("colour.png");
    std::remove(path.c_str());
    ASSERT_TRUE(t->Save(path));
    EXPECT_EQ(d.readbacksAlive, 0);  // the readback is gone again
    const PngImage image = ReadPng(path);
    EXPECT_EQ(image.width, 3u);
    EXPECT_EQ(image.height, 2u);
    EXPECT_EQ(image.colourType, 6);
    EXPECT_EQ(image.pixels, t->pixels);

    // Dump flag bit 0: alpha dropped.
    ActiveGSConfig.setOption(GSOptionDumpColorAsKind2, true);
    ASSERT_TRUE(t->Save(path));
    ActiveGSConfig.setOption(GSOptionDumpColorAsKind2, false);
    const PngImage rgb = ReadPng(path);
    EXPECT_EQ(rgb.colourType, 2);
    // The sizes match although the file has no alpha, because ReadPng always expands colour to
    // RGBA. The missing alpha reads as 0xFF, while the texture's own byte 3 is 22.
    ASSERT_EQ(rgb.pixels.size(), t->pixels.size());
    EXPECT_EQ(rgb.pixels[4], t->pixels[4]);
    EXPECT_EQ(rgb.pixels[3], 0xFF);

    // UNorm8 saves grey.
    auto* grey = static_cast<RecordingTexture*>(d.AcquireTexture(4, 1, 1, PF::UNorm8));
    grey->pixels = {0, 80, 160, 240};
    ASSERT_TRUE(grey->Save(path));
    const PngImage g = ReadPng(path);
    EXPECT_EQ(g.colourType, 0);
    EXPECT_EQ(g.pixels, grey->pixels);
    std::remove(path.c_str());

    // Other kinds of file are not written.
    const std::string jpg = TempPath("colour.jpg");
    EXPECT_FALSE(t->Save(jpg));
    EXPECT_FALSE(std::filesystem::exists(jpg));
    d.ReturnToPool(t);
    d.ReturnToPool(grey);
}

TEST(GSTextureBase, SaveConvertsDepthAndRefusesOtherFormats)
{
    CurrentDevice current;
    RecordingDevice& d = *current.device;
    const std::string path = TempPath("depth.png");
    GSTexture* ds = d.AcquireDepthStencil(8, 4, false);
    // Counted after ds exists, so the difference below is the temporary target alone.
    const int creates = d.creates;
    ds->Save(path);
    // One temporary Color target, converted into and given back.
    EXPECT_EQ(d.creates, creates + 1);
    ASSERT_EQ(d.stretches.size(), 1u);
    EXPECT_EQ(ConvertCopyShader(d.stretches[0].word), ShaderConvert::DEPTH32_TO_RGBA8);
    EXPECT_FALSE(d.stretches[0].linear);
    EXPECT_EQ(d.stretches[0].destination->format, PF::Color);
    EXPECT_EQ(d.targetPool.size(), 1u);
    EXPECT_EQ(d.targetPool[d.targetPool.First()], d.stretches[0].destination);
    // The file has to go now, or the check at the end could not show that the refused saves wrote
    // nothing.
    std::remove(path.c_str());

    GSTexture* u16 = d.AcquireTexture(4, 4, 1, PF::UInt16);
    const size_t readbacks = d.CountCalls("CreateReadbackTexture");
    EXPECT_FALSE(u16->Save(path));
    // An unchanged count shows that the format is turned down before any readback texture is made.
    EXPECT_EQ(d.CountCalls("CreateReadbackTexture"), readbacks);

    // No readback texture, or a refused map: false.
    GSTexture* colour = d.AcquireTexture(4, 4, 1, PF::Color);
    d.refuseReadback = true;
    EXPECT_FALSE(colour->Save(path));
    d.refuseReadback = false;
    // The temporary target from the first Save is still in the pool and could be reused. Emptying
    // the pool forces a creation, which failAllCreates then refuses.
    d.PurgePool();
    d.failAllCreates = true;
    EXPECT_FALSE(ds->Save(path));  // no temporary target
    d.failAllCreates = false;
    EXPECT_FALSE(std::filesystem::exists(path));
    for (GSTexture* t : {ds, u16, colour})
        d.ReturnToPool(t);
}
