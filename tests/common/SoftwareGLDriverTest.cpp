// The software-driver policy: which renderer texts name one, and that the
// heap keeps a frame's freed blocks instead of handing them back.
#include "SanitizerSkip.h"
#include "SoftwareGLDriver.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <vector>

namespace {

TEST(SoftwareGLDriver, RendererTextsThatRenderOnTheCpu)
{
    const struct {
        const char* renderer;
        bool software;
    } cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49)", false},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"", false},
        {nullptr, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SoftwareGLDriver::IsSoftwareRenderer(c.renderer), c.software) << (c.renderer ? c.renderer : "null");
}

// A frame's worth of scene blocks (below the mmap threshold, so from the main
// heap), freed newest first as a flush frees them.
size_t HeapAfterAFrameIsFreed()
{
    std::vector<char*> blocks;
    for (int i = 0; i < 256; i++) {
        blocks.push_back(static_cast<char*>(malloc(64 * 1024)));
        blocks.back()[0] = char(i);
    }
    const size_t peak = mallinfo2().arena;
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it)
        free(*it);
    return peak - mallinfo2().arena;
}

TEST(SoftwareGLDriver, TheHeapKeepsAFramesFreedBlocks)
{
    LYR_SKIP_UNDER_SANITIZER("the sanitizer's allocator is not glibc's");
    EXPECT_GT(HeapAfterAFrameIsFreed(), 4u << 20) << "glibc trims by default";
    SoftwareGLDriver::KeepFreedHeap();
    EXPECT_EQ(HeapAfterAFrameIsFreed(), 0u);
}

} // namespace
