// The VAG decoder on hand-built images: header edge cases, the shift and
// filter rules, and a header that claims far more data than the image has.
#include "iop/VagDecoder.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<uint8_t> vagImage(uint32_t dataSize, uint32_t rate, std::vector<uint8_t> frames)
{
    std::vector<uint8_t> image = {'V', 'A', 'G', 'p'};
    image.resize(48, 0);
    for (int i = 0; i < 4; ++i) {
        image[12 + i] = uint8_t(dataSize >> (24 - 8 * i));
        image[16 + i] = uint8_t(rate >> (24 - 8 * i));
    }
    image.insert(image.end(), frames.begin(), frames.end());
    return image;
}

// One frame: the header byte, then every nibble the same.
std::vector<uint8_t> frame(uint8_t header, uint8_t nibble)
{
    std::vector<uint8_t> bytes = {header, 0};
    bytes.resize(16, uint8_t(nibble | nibble << 4));
    return bytes;
}

}  // namespace

TEST(VagDecoder, HeaderAndFrameCounts)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> image;
        bool ok;
        size_t samples;
        uint32_t rate;
    };
    std::vector<uint8_t> twoFrames = frame(0, 1);
    const std::vector<uint8_t> second = frame(0, 2);
    twoFrames.insert(twoFrames.end(), second.begin(), second.end());
    std::vector<uint8_t> reversed = vagImage(0, 0, {});
    reversed[0] = 'p', reversed[1] = 'G', reversed[2] = 'A', reversed[3] = 'V';
    std::vector<uint8_t> wrongMagic = vagImage(16, 0, frame(0, 1));
    wrongMagic[3] = 'P';
    std::vector<uint8_t> short47 = vagImage(0, 0, {});
    short47.pop_back();
    const std::vector<Case> cases = {
        {"exactly 48 bytes", vagImage(32, 0, {}), true, 0, 44100},
        {"reversed magic", reversed, true, 0, 44100},
        {"wrong magic", wrongMagic, false, 0, 0},
        {"47 bytes", short47, false, 0, 0},
        {"data size 32 on 80 bytes", vagImage(32, 22050, twoFrames), true, 56, 22050},
        {"data size 48 on 80 bytes", vagImage(48, 22050, twoFrames), true, 56, 22050},
        {"data size 17 rounds up", vagImage(17, 8000, twoFrames), true, 56, 8000},
        {"data size 0", vagImage(0, 8000, twoFrames), true, 0, 8000},
    };
    for (const Case& c : cases) {
        std::vector<int16_t> pcm = {1, 2, 3};
        uint32_t rate = 0;
        EXPECT_EQ(VagDecoder::decode(c.image.data(), c.image.size(), pcm, rate), c.ok) << c.what;
        if (!c.ok)
            continue;
        EXPECT_EQ(pcm.size(), c.samples) << c.what;
        EXPECT_EQ(rate, c.rate) << c.what;
    }
    std::vector<int16_t> pcm;
    uint32_t rate = 0;
    EXPECT_FALSE(VagDecoder::decode(nullptr, 100, pcm, rate));
}

TEST(VagDecoder, ShiftsFiltersAndClamping)
{
    std::vector<int16_t> pcm;
    uint32_t rate = 0;
    // Shift nibble 15 counts as 9: nibble 1 << 3.
    std::vector<uint8_t> image = vagImage(16, 0, frame(0x0F, 1));
    ASSERT_TRUE(VagDecoder::decode(image.data(), image.size(), pcm, rate));
    EXPECT_EQ(pcm[0], 8);
    EXPECT_EQ(pcm[27], 8);

    // Shift 12 on nibble 7 without a filter, then filter 1 carrying the
    // history across the frame: 7 << 12 = 28672, then 28672 + (60*28672+32)/64
    // clamps to 32767.
    std::vector<uint8_t> frames = frame(0x00, 7);
    const std::vector<uint8_t> filtered = frame(0x10, 7);
    frames.insert(frames.end(), filtered.begin(), filtered.end());
    image = vagImage(32, 0, frames);
    ASSERT_TRUE(VagDecoder::decode(image.data(), image.size(), pcm, rate));
    EXPECT_EQ(pcm[27], 28672);
    EXPECT_EQ(pcm[28], 32767);

    // Filter 2 with s1 = -1, s2 = 0: (-115 + 32) / 64 truncates to -1, so a
    // zero nibble after a -1 gives -1, not -2. Nibble 15 at shift 0 is -1.
    std::vector<uint8_t> first = {0x0C, 0, 0x0F};  // shift 0: one -1, then zeros
    first.resize(16, 0);
    const std::vector<uint8_t> second = frame(0x2C, 0);
    first.insert(first.end(), second.begin(), second.end());
    image = vagImage(32, 0, first);
    ASSERT_TRUE(VagDecoder::decode(image.data(), image.size(), pcm, rate));
    EXPECT_EQ(pcm[0], -1);
    EXPECT_EQ(pcm[1], 0);  // no filter in the first frame
    // The second frame starts with s1 = 0, s2 = 0: stays at 0.
    EXPECT_EQ(pcm[28], 0);

    std::vector<uint8_t> direct = {0x2C, 0, 0x0F, 0};  // filter 2, shift 0: -1 then 0
    direct.resize(16, 0);
    image = vagImage(16, 0, direct);
    ASSERT_TRUE(VagDecoder::decode(image.data(), image.size(), pcm, rate));
    EXPECT_EQ(pcm[0], -1);  // (0 + 32) / 64 = 0 prediction
    EXPECT_EQ(pcm[1], -1);  // (-115 + 32) / 64 = -1
}

TEST(VagDecoder, AHugeDataSizeOnAShortImageReservesOnlyWhatIsThere)
{
    const std::vector<uint8_t> image = vagImage(0xFFFFFFF0u, 0, frame(0x4C, 8));
    std::vector<int16_t> pcm;
    uint32_t rate = 0;
    ASSERT_TRUE(VagDecoder::decode(image.data(), image.size(), pcm, rate));
    EXPECT_EQ(pcm.size(), 28u);
    EXPECT_LE(pcm.capacity(), 64u);
}
