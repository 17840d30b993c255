// Decoding through FFmpeg: the picture period from the sequence headers, and
// the test clip (red, green, then blue, 15 pictures each, made by ffmpeg in
// the build) through the demultiplexer and the decoder.
#include "MpegFixture.h"
#include "stubs/MpegDecoder.h"

#include <algorithm>
#include <cstdlib>

namespace {

using namespace mpeg_test;

constexpr size_t kClipPictures = 45;
constexpr int kColourTolerance = 12;

TEST(MpegPeriod, FrameRateCodesAndTheirExtensionGiveVblanksPerPicture)
{
    struct Case {
        int code, n, d;
        uint64_t period;
    };
    const uint64_t one = kMpegTickOne;
    const Case cases[] = {
        {1, 0, 0, one * 5 / 2}, {4, 0, 0, 2 * one},  {7, 0, 0, one},  {3, 0, 0, 10297623887},
        {4, 1, 0, one},         {7, 1, 0, one},      {4, 0, 1, 4 * one}, {0, 0, 0, 0},
        {9, 0, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mpegPicturePeriod(c.code, c.n, c.d), c.period) << c.code << " " << c.n << "/" << c.d;
}

class MpegDecodeTest : public MpegTest {
protected:
    // Feeds bytes through the demultiplexer in sector-sized pieces and takes
    // the pictures as they come, as a reader would.
    void feedAll(const Bytes& movie, size_t piece = 2048)
    {
        for (size_t at = 0; at < movie.size(); at += piece) {
            const Bytes part(movie.begin() + at, movie.begin() + std::min(movie.size(), at + piece));
            put(kData, part);
            std::lock_guard lock(mpegLibraryState().mutex);
            MpegStream& s = findMpegStream(kRecord);
            s.feedProgramStream(rdram, kRecord, kData, uint32_t(part.size()), events);
            take(s);
        }
    }
    void feedVideo(const Bytes& es)
    {
        std::lock_guard lock(mpegLibraryState().mutex);
        MpegStream& s = findMpegStream(kRecord);
        s.feedVideo(es.data(), es.size(), -1, -1);
        take(s);
    }
    void take(MpegStream& s)
    {
        while (!s.pictures.empty()) {
            pictures.push_back(std::move(s.pictures.front()));
            s.pictures.pop_front();
        }
    }

    std::vector<MpegStreamCallbackEvent> events;
    std::vector<MpegPicture> pictures;
};

void expectColour(const MpegPicture& p, int r, int g, int b, size_t index)
{
    for (size_t pixel : {size_t(0), size_t(p.width * p.height / 2 + 7), size_t(p.width * p.height - 1)}) {
        const uint8_t* rgba = p.pixels.data() + 4 * pixel;
        EXPECT_NEAR(rgba[0], r, kColourTolerance) << "picture " << index;
        EXPECT_NEAR(rgba[1], g, kColourTolerance) << "picture " << index;
        EXPECT_NEAR(rgba[2], b, kColourTolerance) << "picture " << index;
    }
}

TEST_F(MpegDecodeTest, TheClipGivesAllItsPicturesInOrderWithTheirColours)
{
    // ffmpeg's muxer ends the clip with padding; a disc's movie ends with the end code.
    feedAll(readFile(MPEG_TEST_CLIP) + endCode());
    EXPECT_TRUE(stream().ended);
    EXPECT_EQ(stream().picturePeriod, 2 * kMpegTickOne) << "29.97 Hz";
    ASSERT_EQ(pictures.size(), kClipPictures) << "the last ones come through the drain";
    int64_t lastPts = -1;
    for (size_t i = 0; i < pictures.size(); ++i) {
        const MpegPicture& p = pictures[i];
        ASSERT_EQ(p.width, 320u);
        ASSERT_EQ(p.height, 240u);
        ASSERT_EQ(p.pixels.size(), 320u * 240 * 4);
        if (i < 15)
            expectColour(p, 255, 0, 0, i);
        else if (i < 30)
            expectColour(p, 0, 255, 0, i);
        else
            expectColour(p, 0, 0, 255, i);
        // Only some packets carry a timestamp; those that do rise.
        if (p.pts >= 0) {
            EXPECT_GT(p.pts, lastPts) << i;
            lastPts = p.pts;
        }
    }
}

TEST_F(MpegDecodeTest, NothingIsDecodedBeforeAValidSequenceHeaderNorAfterAnErrorUntilTheNext)
{
    const Bytes es = readFile(MPEG_TEST_CLIP_ES);
    ASSERT_GT(es.size(), 64u);
    // Start inside the first GOP: skip its sequence header.
    const Bytes header = {0, 0, 1, 0xB3};
    const auto second = std::search(es.begin() + 4, es.end(), header.begin(), header.end());
    ASSERT_NE(second, es.end());
    // A sequence header with no size is no place to start either.
    Bytes broken = {0, 0, 1, 0xB3, 0, 0, 0, 0x14, 0, 0, 0, 0};
    feedVideo(broken + Bytes(es.begin() + 4, second));
    EXPECT_TRUE(pictures.empty());
    EXPECT_TRUE(stream().awaitingSequenceHeader);
    feedVideo(Bytes(second, es.end()));
    EXPECT_FALSE(stream().awaitingSequenceHeader);
    const size_t fromSecondGop = pictures.size();
    EXPECT_GT(fromSecondGop, 0u);
    EXPECT_LT(fromSecondGop, kClipPictures);

    // After a decoder failure it waits for the next sequence header again.
    pictures.clear();
    {
        std::lock_guard lock(mpegLibraryState().mutex);
        findMpegStream(kRecord).restartDecoding();
    }
    const Bytes pictureStart = {0, 0, 1, 0};
    const auto firstPicture = std::search(es.begin() + 4, es.end(), pictureStart.begin(), pictureStart.end());
    feedVideo(Bytes(firstPicture, second));
    EXPECT_TRUE(pictures.empty());
    feedVideo(es);
    {
        std::lock_guard lock(mpegLibraryState().mutex);
        MpegStream& s = findMpegStream(kRecord);
        s.drainDecoder();
        take(s);
    }
    EXPECT_EQ(pictures.size(), kClipPictures);
}

TEST_F(MpegDecodeTest, ASizeChangeGetsANewScalerAndEachPictureKeepsItsSize)
{
    const Bytes small = readFile(MPEG_TEST_SMALL_ES);
    const Bytes clip = readFile(MPEG_TEST_CLIP_ES);
    feedVideo(small + clip);
    uint32_t scalers = 0;
    {
        std::lock_guard lock(mpegLibraryState().mutex);
        MpegStream& s = findMpegStream(kRecord);
        s.drainDecoder();
        take(s);
        ASSERT_TRUE(s.decoder);
        scalers = s.decoder->scalersMade();
    }
    ASSERT_GT(pictures.size(), kClipPictures);
    EXPECT_EQ(pictures.front().width, 160u);
    EXPECT_EQ(pictures.front().height, 120u);
    EXPECT_EQ(pictures.front().pixels.size(), 160u * 120 * 4);
    EXPECT_EQ(pictures.back().width, 320u);
    EXPECT_EQ(scalers, 2u);
}

TEST_F(MpegDecodeTest, CorruptVideoAndGarbageNeverStopTheStream)
{
    Bytes es = readFile(MPEG_TEST_CLIP_ES);
    // Scramble a stretch in the middle of the stream.
    std::srand(7);
    for (size_t i = es.size() / 3; i < es.size() / 3 + 3000 && i < es.size(); ++i)
        es[i] = uint8_t(std::rand());
    testing::internal::CaptureStderr();
    feedVideo(Bytes(5000, 0x00) + es);
    {
        std::lock_guard lock(mpegLibraryState().mutex);
        MpegStream& s = findMpegStream(kRecord);
        s.drainDecoder();
        take(s);
    }
    testing::internal::GetCapturedStderr();
    EXPECT_GT(pictures.size(), kClipPictures / 2);
    for (const MpegPicture& p : pictures)
        EXPECT_EQ(p.pixels.size(), size_t(p.width) * p.height * 4);
}

}  // namespace
