// The hardware renderer's GIF fuzz target over its seeds and random GIF
// streams, on the sanitized GS library: every stream and V-sync stays inside
// GS memory, the state's buffers and the recording device's textures.
#include "GSRandomGif.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" const char* __lsan_default_suppressions() { return "leak:CodeRegion.cpp\n"; }

namespace {

TEST(GSRendererHWGifRobustness, SeedsAndRandomStreamsWithVSyncs)
{
    int seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(HW_RENDERER_GIF_CORPUS)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
        seeds++;
    }
    EXPECT_GT(seeds, 0);
    for (uint32_t seed = 1; seed <= 300; seed++) {
        std::vector<uint8_t> input = {static_cast<uint8_t>(seed % 3), static_cast<uint8_t>(seed)};
        const std::vector<uint8_t> stream = gsrandom::Stream(seed, 16);
        input.insert(input.end(), stream.begin(), stream.end());
        LLVMFuzzerTestOneInput(input.data(), input.size());
    }
}

}  // namespace
