// The raylib layer's sounds: WAV parsing, and the mix that ends a sound,
// resamples by pitch and scales by volume (driven here without a device).
#include "SoundMixer.h"
#include "raylib.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

std::vector<unsigned char> wav(const std::vector<int16_t>& samples, uint32_t rate, uint16_t bits = 16)
{
    std::vector<unsigned char> out;
    auto put32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i))); };
    auto put16 = [&](uint16_t v) { out.push_back(uint8_t(v)); out.push_back(uint8_t(v >> 8)); };
    // Byte by byte: GCC 12 takes a range insert into the empty vector for an overflow.
    auto tag = [&](const char* t) { for (int i = 0; i < 4; ++i) out.push_back(uint8_t(t[i])); };
    const uint32_t n = uint32_t(samples.size() * 2);
    tag("RIFF"); put32(n + 36); tag("WAVE"); tag("fmt "); put32(16); put16(1); put16(1);
    put32(rate); put32(rate * 2); put16(2); put16(bits); tag("data"); put32(n);
    for (int16_t s : samples) put16(uint16_t(s));
    return out;
}

}  // namespace

TEST(RaylibSound, WavImagesParseOrGiveNoData)
{
    const std::vector<unsigned char> good = wav({1, 2, 3}, 8000);
    Wave wave = LoadWaveFromMemory(".wav", good.data(), int(good.size()));
    EXPECT_EQ(wave.frameCount, 3u);
    EXPECT_EQ(wave.sampleRate, 8000u);
    ASSERT_NE(wave.data, nullptr);
    UnloadWave(wave);

    std::vector<unsigned char> eightBit = wav({1, 2}, 8000, 8);
    std::vector<unsigned char> cut = good;
    cut.resize(good.size() - 1);  // the data chunk claims more than is there
    for (const auto* image : {&eightBit, &cut}) {
        Wave bad = LoadWaveFromMemory(".wav", image->data(), int(image->size()));
        EXPECT_EQ(bad.data, nullptr);
        UnloadWave(bad);
    }
    EXPECT_EQ(LoadWaveFromMemory(".ogg", good.data(), int(good.size())).data, nullptr);
}

TEST(RaylibSound, MixingEndsTheSoundAtItsLastSampleAndFollowsPitchAndVolume)
{
    lyr_raylib::setMixRate(1000);
    const std::vector<unsigned char> image = wav(std::vector<int16_t>(100, 16384), 1000);
    Wave wave = LoadWaveFromMemory(".wav", image.data(), int(image.size()));
    Sound sound = LoadSoundFromWave(wave);
    UnloadWave(wave);
    ASSERT_NE(sound.id, 0u);
    EXPECT_FALSE(IsSoundPlaying(sound));
    SetSoundPitch(sound, 0.5f);
    SetSoundVolume(sound, 0.5f);
    PlaySound(sound);
    std::vector<float> out(2 * 150, 0.0f);
    lyr_raylib::mixSounds(out.data(), 150);
    EXPECT_FLOAT_EQ(out[0], 0.25f);
    EXPECT_TRUE(IsSoundPlaying(sound));  // half speed: 150 of 200 frames
    std::fill(out.begin(), out.end(), 0.0f);
    lyr_raylib::mixSounds(out.data(), 150);
    EXPECT_FLOAT_EQ(out[2 * 49], 0.25f);
    EXPECT_FLOAT_EQ(out[2 * 50], 0.0f);
    EXPECT_FALSE(IsSoundPlaying(sound));
    UnloadSound(sound);
    EXPECT_FALSE(IsSoundPlaying(sound));
}
