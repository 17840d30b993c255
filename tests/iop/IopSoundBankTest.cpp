// The sound bank's voice policy through the raylib layer, on SDL's dummy
// audio driver: which sample a voice start plays, never twice at once, at
// most four sounds, a long sample alone, and nothing without the device.
#include "raylib.h"
#include "stubs/IopSoundBank.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// A VAG image of the given number of silent frames at the given rate.
std::vector<uint8_t> vagImage(uint32_t frames, uint32_t rate)
{
    std::vector<uint8_t> image = {'V', 'A', 'G', 'p'};
    image.resize(48, 0);
    const uint32_t dataSize = frames * 16;
    for (int i = 0; i < 4; ++i) {
        image[12 + i] = uint8_t(dataSize >> (24 - 8 * i));
        image[16 + i] = uint8_t(rate >> (24 - 8 * i));
    }
    image.resize(48 + dataSize, 0);
    return image;
}

// A voice-start block: w0, w1 (voice), pitch at byte 8, w3..w6 addresses.
std::vector<uint8_t> voiceStart(uint32_t voice, uint16_t pitch, uint32_t address, uint32_t size = 28)
{
    std::vector<uint8_t> block(size, 0);
    const uint32_t w0 = 99;
    std::memcpy(block.data(), &w0, 4);
    std::memcpy(block.data() + 4, &voice, 4);
    std::memcpy(block.data() + 8, &pitch, 2);
    std::memcpy(block.data() + 12, &address, 4);
    return block;
}

class SoundBank : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        InitAudioDevice();
        ASSERT_TRUE(IsAudioDeviceReady());
        bank.setAudioReady(true);
    }
    void TearDown() override
    {
        bank.stopAll();
        CloseAudioDevice();
    }
    void start(uint32_t address, uint16_t pitch = 0x1000, uint32_t voice = 30)
    {
        const std::vector<uint8_t> block = voiceStart(voice, pitch, address);
        bank.handleRpc(0x80000701, 0x8010, block.data(), uint32_t(block.size()), nullptr, 0);
    }
    std::vector<uint32_t> keys() const
    {
        std::vector<uint32_t> out;
        for (const auto& voice : bank.activeVoices())
            out.push_back(voice.key);
        return out;
    }
    void registerShort(uint32_t address) { registerImage(vagImage(72, 1000), address); }  // 2 s
    void registerImage(const std::vector<uint8_t>& image, uint32_t address)
    {
        bank.registerSample(image.data(), uint32_t(image.size()), address);
    }

    IopSoundBank bank;
};

}  // namespace

TEST_F(SoundBank, NoValidAddressPlaysTheLatestSampleAndNeverTwice)
{
    registerShort(0x10000);
    registerShort(0x20000);
    start(0x10);  // below 0x1000: not an address
    EXPECT_EQ(keys(), std::vector<uint32_t>{0x20000});
    start(0x20000);
    EXPECT_EQ(keys(), std::vector<uint32_t>{0x20000});
    start(0x10000);
    EXPECT_EQ(keys(), (std::vector<uint32_t>{0x20000, 0x10000}));
}

TEST_F(SoundBank, AFifthShortSoundStopsTheOldestAndALongOneStopsAll)
{
    for (uint32_t i = 1; i <= 5; ++i)
        registerShort(i * 0x10000);
    for (uint32_t i = 1; i <= 5; ++i)
        start(i * 0x10000);
    EXPECT_EQ(keys(), (std::vector<uint32_t>{0x20000, 0x30000, 0x40000, 0x50000}));

    registerImage(vagImage(179, 1000), 0x60000);  // 5012 samples: over five seconds
    start(0x60000);
    EXPECT_EQ(keys(), std::vector<uint32_t>{0x60000});
}

TEST_F(SoundBank, PitchAndVoiceIndex)
{
    registerShort(0x10000);
    registerShort(0x20000);
    start(0x10000, 0x2000);
    ASSERT_EQ(bank.activeVoices().size(), 1u);
    EXPECT_FLOAT_EQ(bank.activeVoices()[0].speed, 0.5f);
    // An address with no sample, voice 0: the oldest recent sample.
    bank.stopAll();
    start(0x30000, 0, 0);
    ASSERT_EQ(keys(), std::vector<uint32_t>{0x10000});
    EXPECT_FLOAT_EQ(bank.activeVoices()[0].speed, 1.0f);
}

TEST_F(SoundBank, NothingPlaysWithoutTheDeviceOrForOtherCalls)
{
    registerShort(0x10000);
    const std::vector<uint8_t> block = voiceStart(0, 0x1000, 0x10000);
    bank.handleRpc(0x80000702, 0x8010, block.data(), 28, nullptr, 0);
    bank.handleRpc(0x80000701, 0x8011, block.data(), 28, nullptr, 0);
    bank.handleRpc(0x80000701, 0x8010, block.data(), 19, nullptr, 0);
    bank.handleRpc(0x80000701, 0x8010, nullptr, 28, nullptr, 0);
    EXPECT_TRUE(bank.activeVoices().empty());
    bank.handleRpc(0x80000701, 0x8123, block.data(), 28, nullptr, 0);
    EXPECT_EQ(bank.activeVoices().size(), 1u);

    bank.stopAll();
    bank.setAudioReady(false);
    start(0x10000);
    EXPECT_TRUE(bank.activeVoices().empty());
}

TEST(SoundBankSamples, ImagesThatDoNotDecodeAreIgnored)
{
    IopSoundBank bank;
    std::vector<uint8_t> notVag = vagImage(2, 1000);
    notVag[0] = 'X';
    bank.registerSample(notVag.data(), uint32_t(notVag.size()), 0x1000);
    EXPECT_EQ(bank.sampleCount(), 0u);
    const std::vector<uint8_t> empty = vagImage(0, 0);
    bank.registerSample(empty.data(), 48, 0x4001000);  // the key drops the high bits
    ASSERT_TRUE(bank.sampleAt(0x1000));
    EXPECT_TRUE(bank.sampleAt(0x1000)->pcm.empty());
    EXPECT_EQ(bank.sampleAt(0x1000)->sampleRate, 44100u);
}
