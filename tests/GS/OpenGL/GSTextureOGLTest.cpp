/*
 * Exercises OpenGL textures and readbacks on a live device by writing pixels, fetching them back
 * and comparing, or by asking GL for the state an operation left. Open comes before any texture is
 * made in every test. Where a test needs a driver without buffer storage, LoadVersionOnly swaps
 * the driver facts, and it matters whether that happens before Open or after it. Pooled textures
 * go back with ReturnToPool, while those built on the stack end with their scope.
 */
#include "GLDeviceTestSupport.h"

#include "GSPerfCounters.h"

namespace {

using PF = GSTexture::PixelFormat;

class GSTextureOGLTest : public GLDeviceTest {};

TEST_F(GSTextureOGLTest, UploadThenReadBackPerFormat)
{
    Open();
    const PF formats[] = {PF::Color, PF::ColorClip, PF::DepthColor, PF::UNorm8, PF::UInt16, PF::UInt32};
    for (PF f : formats) {
        SCOPED_TRACE(static_cast<int>(f));
        // An odd width makes rows of 7 bytes for one-byte texels and 14 for two-byte ones, so an
        // upload or readback that assumes 4-byte row alignment skews the picture.
        const int32_t w = 7, h = 5;
        const uint32_t bpp = GSTexture::GetCompressedBytesPerBlock(f);
        std::vector<uint8_t> data(w * h * bpp);
        for (size_t i = 0; i < data.size(); i++)
            data[i] = static_cast<uint8_t>(i * 7 + 3);
        if (f == PF::DepthColor) {  // keep the floats ordinary
            for (int i = 0; i < w * h; i++) {
                // The 35 texels run from 0 to 34/64, all exact as floats, so a byte comparison is
                // fair.
                const float v = static_cast<float>(i) / 64.0f;
                std::memcpy(&data[i * 4], &v, 4);
            }
        }
        GSTexture* t = device->AcquireTexture(w, h, 1, f);
        ASSERT_TRUE(t);
        // A source pitch wider than a row goes row by row.
        std::vector<uint8_t> padded(w * bpp * 2 * h, 0xEE);
        for (int y = 0; y < h; y++)
            std::memcpy(&padded[y * w * bpp * 2], &data[y * w * bpp], w * bpp);
        // The second half of each source row is 0xEE filler, which would land in row 1 if the
        // pitch were ignored.
        EXPECT_TRUE(t->UploadRect(t->Rect(), padded.data(), w * bpp * 2));
        EXPECT_EQ(ReadBack(t), data);
        device->ReturnToPool(t);
    }
}

TEST_F(GSTextureOGLTest, CreationRules)
{
    Open();
    struct Case {
        uint8_t usage;
        int32_t w, h, levels;
        int32_t expectLevels, expectW;
    };
    // A plain texture keeps its 5 levels, a render target asked for 5 gets 1, and a width of 0 is
    // raised to 1.
    const Case cases[] = {{0, 64, 64, 5, 5, 64}, {GSTexture::UsageRenderTarget, 64, 64, 5, 1, 64}, {0, 0, 4, 1, 1, 1}};
    for (const Case& c : cases) {
        GSTextureOGL t(c.usage, c.w, c.h, c.levels, PF::Color);
        GLint levels = 0;
        glGetTextureParameteriv(t.GetName(), GL_TEXTURE_IMMUTABLE_LEVELS, &levels);
        EXPECT_EQ(levels, c.expectLevels);
        EXPECT_EQ(t.mipLevels, c.expectLevels);
        EXPECT_EQ(t.width, c.expectW);
    }
    GSTextureOGL unorm(0, 4, 4, 1, PF::UNorm8);
    GLint swizzle = 0;
    // A one-channel texture stores its value in red; the swizzle lets a shader that reads alpha
    // find it there.
    glGetTextureParameteriv(unorm.GetName(), GL_TEXTURE_SWIZZLE_A, &swizzle);
    EXPECT_EQ(swizzle, GL_RED);
}

TEST_F(GSTextureOGLTest, Bc1BlockUploadsWithItsPitch)
{
    Open();
    if (!device->features.dxtTextures)
        GTEST_SKIP() << "no S3TC";
    GSTextureOGL t(0, 4, 4, 1, PF::BC1);
    // A 4 x 4 BC1 image is a single 8-byte block, so the pitch counts a row of blocks, not of
    // texels.
    const uint8_t block[8] = {0x00, 0xF8, 0x1F, 0x00, 0x55, 0xAA, 0x55, 0xAA};
    EXPECT_TRUE(t.UploadRect(t.Rect(), block, 8));
    uint8_t back[8] = {};
    glGetCompressedTextureImage(t.GetName(), 0, sizeof(back), back);
    EXPECT_EQ(std::memcmp(back, block, 8), 0);
    // Starts at -1 so that a query that writes nothing can't pass. Unpack state belongs to the
    // context, and a row length left behind would skew later uploads.
    GLint rowLength = -1;
    glGetIntegerv(GL_UNPACK_ROW_LENGTH, &rowLength);
    EXPECT_EQ(rowLength, 0);
}

TEST_F(GSTextureOGLTest, UploadLargerThanAChunkGoesStraight)
{
    Open();
    // Without the buffer the bind count below would prove nothing.
    ASSERT_TRUE(device->TextureUploadBuffer());
    // A sixteenth of the 128 MiB buffer is 8 MiB: 1024 x 2049 RGBA8 is over it.
    const int32_t w = 1024, h = 2049;
    std::vector<uint32_t> data(static_cast<size_t>(w) * h);
    for (size_t i = 0; i < data.size(); i++)
        data[i] = static_cast<uint32_t>(i * 2654435761u);
    GSTexture* t = device->AcquireTexture(w, h, 1, PF::Color);
    // Made after AcquireTexture and checked before ReadColor, so the count covers the upload
    // alone.
    GLCallSpy<&glad_glBindBuffer> binds;
    EXPECT_TRUE(t->UploadRect(t->Rect(), data.data(), w * 4));
    EXPECT_EQ(binds.count(), 0);
    EXPECT_EQ(ReadColor(t), data);
    device->ReturnToPool(t);
}

TEST_F(GSTextureOGLTest, MapForWriteRefusalsAndWrite)
{
    Open();
    GSTexture::Mapping map;
    GSTextureOGL depth(GSTexture::UsageDepthStencil, 8, 8, 1, PF::DepthStencil);
    EXPECT_FALSE(depth.MapForWrite(map, depth.Rect()));
    GSTextureOGL bc(0, 8, 8, 1, PF::BC1);
    EXPECT_FALSE(bc.MapForWrite(map, bc.Rect()));
    GSTextureOGL plain(0, 8, 8, 1, PF::Color);
    // Level 1 lies past the single level this texture has.
    EXPECT_FALSE(plain.MapForWrite(map, plain.Rect(), 1));

    // An empty rectangle maps the whole texture, here all 8 rows.
    ASSERT_TRUE(plain.MapForWrite(map, GSRect{0, 0, 0, 0}));
    // A row of 8 texels takes 32 bytes but the mapping's rows lie 64 apart, so the writer must
    // step by map.pitch.
    EXPECT_EQ(map.pitch, 64u);
    for (int y = 0; y < 8; y++) {
        for (int x = 0; x < 8; x++) {
            const uint32_t v = 0xFF000000u | (y << 8) | x;
            std::memcpy(map.bits + y * map.pitch + x * 4, &v, 4);
        }
    }
    plain.Unmap();
    const std::vector<uint32_t> px = ReadColor(&plain);
    // Row 3, column 5: 3 << 8 | 5 under full alpha.
    EXPECT_EQ(px[8 * 3 + 5], 0xFF000305u);
}

TEST_F(GSTextureOGLTest, MapForWriteNeedsTheUploadBuffer)
{
    // Has to come before Open, which decides whether there is an upload buffer.
    LoadVersionOnly(4, 3);  // no buffer storage
    Open();
    EXPECT_FALSE(device->TextureUploadBuffer());
    EXPECT_FALSE(log.contains("Failed to create texture upload buffer"));
    GSTextureOGL plain(0, 8, 8, 1, PF::Color);
    GSTexture::Mapping map;
    EXPECT_FALSE(plain.MapForWrite(map, plain.Rect()));
    // Uploads still land, from CPU memory.
    std::vector<uint32_t> data(64, 0x12345678u);
    EXPECT_TRUE(plain.UploadRect(plain.Rect(), data.data(), 32));
    EXPECT_EQ(ReadColor(&plain), data);
}

TEST_F(GSTextureOGLTest, CpuMemoryReadbackNeedsNoFlush)
{
    Open();
    GSTextureOGL t(0, 4, 4, 1, PF::Color);
    std::vector<uint32_t> data(16, 0xCAFEBABEu);
    t.UploadRect(t.Rect(), data.data(), 16);
    for (bool cpu : {false, true}) {
        // Without buffer storage the readback lives in CPU memory.
        std::unique_ptr<GSDownloadTextureOGL> rb;
        if (cpu) {
            LoadVersionOnly(4, 3);
        }
        rb = GSDownloadTextureOGL::Create(4, 4, PF::Color);
        ASSERT_TRUE(rb);
        EXPECT_EQ(rb->UsesPackBuffer(), !cpu);
        const double before = GSDevicePerfCounters().Get(GSPerfCounters::Readbacks);
        rb->CopyFromDeviceTexture(t.Rect(), &t, t.Rect(), 0, false);
        EXPECT_EQ(GSDevicePerfCounters().Get(GSPerfCounters::Readbacks), before + 1);
        EXPECT_EQ(rb->needsFlush, !cpu);
        // A copy through a pack buffer may be read from `mapped` only after this.
        rb->FlushCopy();
        EXPECT_FALSE(rb->needsFlush);
        uint32_t v = 0;
        // Row 3, byte 12 is the last texel of the 4 x 4 image.
        std::memcpy(&v, rb->mapped + rb->mappedPitch * 3 + 12, 4);
        EXPECT_EQ(v, 0xCAFEBABEu);
        LoadRealDriver();
    }
}

} // namespace
