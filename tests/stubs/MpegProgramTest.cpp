// The movie player guest program, recompiled and started with a disc image
// holding the ffmpeg clip: it streams the movie from the disc, demultiplexes
// the ring, takes every picture until sceMpegIsEnd and counts its callbacks.
// Its checksums must match the clip decoded here on the host.
#include "DiscTestFiles.h"
#include "MpegTestStreams.h"
#include "ProgramEntry.h"
#include "disc/CdFiles.h"
#include "movie_player_module_module.h"
#include "stubs/GuestMemory.h"
#include "stubs/MpegPictures.h"
#include "stubs/MpegStream.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

namespace {

using testing::HasSubstr;

constexpr uint32_t kOut = 0x100000;
constexpr uint32_t kPictureBytes = 320 * 240 * 4;

uint32_t fnv(uint32_t hash, const uint8_t* bytes, size_t size)
{
    for (size_t i = 0; i < size; ++i)
        hash = (hash ^ bytes[i]) * 16777619u;
    return hash;
}

std::string hex8(uint32_t v, int digits = 8)
{
    char text[16];
    std::snprintf(text, sizeof text, "%0*x", digits, v);
    return text;
}

// The lines the player must print: the clip decoded by the same library on
// the host and laid out as the game gets its pictures.
struct Expected {
    std::string pictures;
    std::string centre;
};

Expected decodeOnHost(const mpeg_test::Bytes& clip)
{
    std::vector<uint8_t> ram(kGuestRamBytes);
    resetMpegState();
    std::vector<MpegPicture> pictures;
    {
        std::lock_guard lock(mpegLibraryState().mutex);
        MpegStream& s = findMpegStream(1);
        std::vector<MpegStreamCallbackEvent> events;
        std::memcpy(ram.data() + kOut, clip.data(), clip.size());
        s.feedProgramStream(ram.data(), 1, kOut, uint32_t(clip.size()), events);
        std::vector<uint32_t> keys;
        decodePendingStreams(keys);
        pictures.assign(std::make_move_iterator(s.pictures.begin()), std::make_move_iterator(s.pictures.end()));
    }
    resetMpegState();
    uint32_t all = 2166136261u, first = 0, last = 0;
    uint32_t centre[3] = {};
    const uint32_t primaries[3] = {0xFF0000, 0x00FF00, 0x0000FF};
    for (size_t i = 0; i < pictures.size(); ++i) {
        writeMpegPictureColumns(ram.data(), kOut, pictures[i].width, pictures[i].height, pictures[i].pixels.data());
        const uint8_t* out = ram.data() + kOut;
        const uint32_t sum = fnv(2166136261u, out, kPictureBytes);
        all = fnv(all, out, kPictureBytes);
        if (i == 0)
            first = sum;
        last = sum;
        const uint8_t* px = out + (10 * 240 + 120) * 64;
        if (i % 20 == 0 && i / 20 < 3)
            centre[i / 20] = uint32_t(px[0]) << 16 | px[1] << 8 | px[2];
    }
    for (int c = 0; c < 3; ++c)
        for (int shift : {16, 8, 0})
            EXPECT_NEAR(int(centre[c] >> shift & 0xFF), int(primaries[c] >> shift & 0xFF), 8) << "red, green, blue";
    return {"movie: pictures " + std::to_string(pictures.size()) + " size 320x240 sums " + hex8(first) + " " +
                hex8(last) + " all " + hex8(all) + "\n",
            "movie: centre " + hex8(centre[0], 6) + " " + hex8(centre[1], 6) + " " + hex8(centre[2], 6) + "\n"};
}

TEST(MpegProgram, TheGuestPlaysTheClipFromTheDiscPictureForPicture)
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    const mpeg_test::Bytes clip = mpeg_test::readFile(MPEG_TEST_CLIP);
    ASSERT_FALSE(clip.empty());
    const Expected expected = decodeOnHost(clip);
    EXPECT_THAT(expected.pictures, HasSubstr("pictures 45 "));

    disc_test::ScratchFolder scratch;
    const auto image =
        scratch.write("movie.iso", disc_test::IsoImageBuilder().addRootFile({"MOVIE.PSS;1", clip, {}}).build());
    disc_test::configureDisc({}, {});
    resetCdFileSearch();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int code = runProgram({"lyrport", MOVIE_PLAYER_ELF, image.string(), "--hidden", "--mute"},
                                guest_module_movie_player_module::moduleDescriptor);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(code, kExitSuccess) << out << err;
    EXPECT_THAT(out, HasSubstr(expected.pictures)) << err;
    EXPECT_THAT(out, HasSubstr(expected.centre));
    EXPECT_THAT(out, HasSubstr("movie: reader ok"));
    // Every video byte of the clip reached the video callback; audio packets
    // reached the audio callback.
    const size_t videoBytes = mpeg_test::readFile(MPEG_TEST_CLIP_ES).size();
    EXPECT_THAT(out, testing::ContainsRegex("callbacks video [1-9][0-9]* audio [1-9][0-9]* bytes " +
                                            std::to_string(videoBytes) + " [1-9]"));
}

}  // namespace
