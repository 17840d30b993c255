/*
 * Runs raylib's window, texture, audio and image calls on SDL's dummy drivers, so no display or
 * sound device is needed. The fixture picks the drivers once for the suite and closes what a test
 * leaves open, which lets the window and audio tests start by expecting nothing open. Pixels make
 * round trips, into a texture and back and out to a PNG file and back, and are compared byte by
 * byte.
 */
#include "PngPicture.h"
#include "raylib.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

class RaylibLayerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
    // A failed ASSERT leaves a test before its own close call; the open window or device would
    // then reach the next test.
    void TearDown() override
    {
        if (IsWindowReady())
            CloseWindow();
        if (IsAudioDeviceReady())
            CloseAudioDevice();
    }
};

const uint8_t* pixelAt(const Image& image, int x, int y)
{
    // Assumes 4 bytes a pixel and rows without padding: (1, 0) in any image starts at byte 4.
    return static_cast<const uint8_t*>(image.data) + (size_t(y) * image.width + x) * 4;
}

}  // namespace

TEST_F(RaylibLayerTest, WindowFrameAndTextures)
{
    EXPECT_FALSE(IsWindowReady());
    EXPECT_TRUE(WindowShouldClose());  // nothing to keep open
    SetConfigFlags(FLAG_WINDOW_RESIZABLE | FLAG_WINDOW_HIDDEN);
    InitWindow(320, 200, "test");
    ASSERT_TRUE(IsWindowReady());
    EXPECT_EQ(GetScreenWidth(), 320);
    EXPECT_EQ(GetScreenHeight(), 200);
    EXPECT_FALSE(WindowShouldClose());

    Image image = GenImageColor(4, 2, Color{10, 20, 30, 255});
    Texture2D texture = LoadTextureFromImage(image);
    EXPECT_NE(texture.id, 0u);
    EXPECT_EQ(texture.width, 4);
    std::vector<uint8_t> pixels(4 * 2 * 4, 0x7F);
    // One odd byte at the start makes a shifted or flipped read-back differ.
    pixels[0] = 1;
    UpdateTexture(texture, pixels.data());

    SetTargetFPS(0);
    BeginDrawing();
    ClearBackground(BLACK);
    DrawTexturePro(texture, {0, 0, 4, 2}, {0, 0, 320, 200}, {0, 0}, 0.0f, WHITE);
    EndDrawing();

    Image back = LoadImageFromTexture(texture);
    ASSERT_NE(back.data, nullptr);
    EXPECT_EQ(std::memcmp(back.data, pixels.data(), pixels.size()), 0);
    UnloadImage(back);
    UnloadTexture(texture);
    UnloadImage(image);

    CloseWindow();
    EXPECT_FALSE(IsWindowReady());
}

TEST_F(RaylibLayerTest, AudioDevice)
{
    EXPECT_FALSE(IsAudioDeviceReady());
    InitAudioDevice();
    EXPECT_TRUE(IsAudioDeviceReady());
    CloseAudioDevice();
    EXPECT_FALSE(IsAudioDeviceReady());
}

TEST_F(RaylibLayerTest, CropAndExport)
{
    Image image = GenImageColor(8, 6, Color{1, 2, 3, 4});
    // Pixel (3, 2) of the 8 wide image, byte (2 * 8 + 3) * 4 = 76. The crop starts there, so it
    // must become (0, 0).
    uint8_t* corner = static_cast<uint8_t*>(image.data) + (size_t(2) * 8 + 3) * 4;
    corner[0] = 200;
    ImageCrop(&image, {3, 2, 4, 3});
    ASSERT_EQ(image.width, 4);
    ASSERT_EQ(image.height, 3);
    EXPECT_EQ(pixelAt(image, 0, 0)[0], 200);
    EXPECT_EQ(pixelAt(image, 1, 0)[0], 1);
    // From (2, 1) the 4 by 3 image has only 2 by 2 pixels left.
    ImageCrop(&image, {2, 1, 100, 100});  // clamped to the image
    EXPECT_EQ(image.width, 2);
    EXPECT_EQ(image.height, 2);

    const fs::path file = fs::temp_directory_path() / ("lyr_export_" + std::to_string(getpid()) + ".png");
    ASSERT_TRUE(ExportImage(image, file.c_str()));
    PngPicture decoded;
    ASSERT_TRUE(readPngPicture(file.c_str(), decoded));
    EXPECT_EQ(decoded.width, 2u);
    EXPECT_EQ(decoded.height, 2u);
    EXPECT_EQ(std::memcmp(decoded.rgba.data(), image.data, decoded.rgba.size()), 0);
    fs::remove(file);

    EXPECT_FALSE(ExportImage(image, "/nonexistent-folder/x.png"));
    EXPECT_FALSE(ExportImage(Image{nullptr, 0, 0, 1, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8}, file.c_str()));
    UnloadImage(image);
}
