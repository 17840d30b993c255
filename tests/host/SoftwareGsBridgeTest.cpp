// The interim software renderer behind the kelvanegs calls.
#include "HostTestSupport.h"
#include "KelvaneGs.h"
#include "SoftwareGsBridge.h"

#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <cstring>

namespace {

using namespace kelvanegs;

TEST(SoftwareGsBridgeTest, OpensPresentsAndReadsBackWithoutAPicture)
{
    host_test::SdlSession sdl{SDL_INIT_VIDEO};
    ASSERT_TRUE(sdl.ok()) << SDL_GetError();
    SDL_Window* window = SDL_CreateWindow("bridge", 64, 48, SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    installGsBridge(makeSoftwareGsBridge());
    attachPresentWindow(window);
    std::string error;
    ASSERT_TRUE(open(NativeWindow{}, Settings{}, error)) << error;
    EXPECT_EQ(rendererName(), "software");

    std::vector<std::uint8_t> block(8192, 0);
    std::uint8_t packet[32] = {};
    transferGif(3, packet, 2);
    vsync(block.data());  // presents black: the device has drawn nothing

    std::uint8_t read[32];
    std::memset(read, 0xCC, sizeof(read));
    readLocalMemory(read, 2);
    EXPECT_EQ(std::vector<std::uint8_t>(read, read + 32), std::vector<std::uint8_t>(32, 0));
    std::vector<std::uint8_t> rgba;
    std::uint32_t w = 0, h = 0;
    EXPECT_FALSE(readFramebuffer(&rgba, &w, &h));

    close();
    attachPresentWindow(nullptr);
    installGsBridge(nullptr);
    SDL_DestroyWindow(window);
}

TEST(SoftwareGsBridgeTest, CallsWithoutRendererFailOrZeroFill)
{
    installGsBridge(nullptr);
    std::string error;
    EXPECT_FALSE(open(NativeWindow{}, Settings{}, error));
    EXPECT_FALSE(error.empty());
    std::uint8_t read[16];
    std::memset(read, 0xCC, sizeof(read));
    readLocalMemory(read, 1);
    EXPECT_EQ(read[15], 0);
    EXPECT_FALSE(copyDepth());
}

} // namespace
