// Its own test program: the dump settings are read once per process, on the
// first VU1 start.
#include "CoreBinding.h"
#include "RuntimeFixture.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

using namespace lyr_test;
namespace fs = std::filesystem;

namespace {

// A missing file gives an empty vector, so callers check the size before they index into it.
std::vector<uint8_t> readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Reads a little-endian word without a bounds check: 10 00 00 00 is 0x10.
uint32_t u32At(const std::vector<uint8_t>& bytes, size_t offset)
{
    return uint32_t(bytes[offset]) | uint32_t(bytes[offset + 1]) << 8 | uint32_t(bytes[offset + 2]) << 16 |
           uint32_t(bytes[offset + 3]) << 24;
}

}  // namespace

TEST(Vu1DumpRange, NeedsBothVariablesAndTwoNumbers)
{
    struct Case {
        const char* folder;
        const char* range;
        bool enabled;
    };
    for (const Case c : {Case{nullptr, "5-5", false}, Case{"/tmp", "7", false}, Case{"/tmp", "100-200", true},
                         Case{"/tmp", nullptr, false}}) {
        // Each case sets or removes both variables, so nothing is carried over from the one
        // before.
        c.folder ? setenv("VAXO_VU1_DUMP", c.folder, 1) : unsetenv("VAXO_VU1_DUMP");
        c.range ? setenv("VAXO_VU1_DUMP_RANGE", c.range, 1) : unsetenv("VAXO_VU1_DUMP_RANGE");
        uint64_t first = 0;
        uint64_t last = 0;
        EXPECT_EQ(readVu1DumpRange(first, last), c.enabled) << (c.range ? c.range : "(none)");
        if (c.enabled) {
            EXPECT_EQ(first, 100u);
            EXPECT_EQ(last, 200u);
        }
    }
}

TEST_F(RuntimeTest, Vu1DumpWritesOnlyTheFramesInRange)
{
    const fs::path folder = fs::temp_directory_path() / ("lyr_vu1dump_" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    // Both must be set before the first start below. The fixture's setup has started nothing yet,
    // and the range test above only calls the reader.
    setenv("VAXO_VU1_DUMP", folder.c_str(), 1);
    setenv("VAXO_VU1_DUMP_RANGE", "5-5", 1);

    PS2Memory& memory = runtime->memory;
    // Two different marks, so that the code file and the data part of a record cannot be mistaken
    // for each other.
    memory.vu1Code[0] = 0xC0;
    memory.vu1Data[0] = 0xDA;
    // Each start ends at once on an E bit in pair 0 (after its delay pair).
    const uint32_t eBitUpper = 1u << 30;
    std::memcpy(memory.vu1Code + 4, &eBitUpper, 4);

    for (uint64_t frame : {4, 5, 6}) {
        // This counter decides which frame a start belongs to, and so both the range check and the
        // number in the file name.
        memory.gsPrivileged[kGsVblankCount] = frame;
        memory.vu1StartHook(0x10, 1, 2);
        // Gives frame 5 a start and a continue, so its record file must hold two entries while the
        // code file still holds a single image.
        if (frame == 5)
            memory.vu1ContinueHook(3, 4);
    }

    EXPECT_FALSE(fs::exists(folder / "vu1code_000004.bin"));
    EXPECT_FALSE(fs::exists(folder / "vu1_000006.bin"));
    const std::vector<uint8_t> code = readFile(folder / "vu1code_000005.bin");
    ASSERT_EQ(code.size(), 0x4000u);
    EXPECT_EQ(code[0], 0xC0);

    const std::vector<uint8_t> records = readFile(folder / "vu1_000005.bin");
    // Four header words, the data memory and the register block: 16 + 16384 + 664 = 17064 bytes,
    // so two records make 34128.
    constexpr size_t kRecord = 16 + 0x4000 + 664;
    ASSERT_EQ(records.size(), 2 * kRecord);
    EXPECT_EQ(u32At(records, 0), 0u);  // start
    EXPECT_EQ(u32At(records, 4), 0x10u);
    EXPECT_EQ(u32At(records, 8), 1u);
    EXPECT_EQ(u32At(records, 12), 2u);
    EXPECT_EQ(records[16], 0xDA);
    EXPECT_EQ(u32At(records, kRecord), 1u);  // continue: kind 1, pc 0
    EXPECT_EQ(u32At(records, kRecord + 4), 0u);
    EXPECT_EQ(u32At(records, kRecord + 8), 3u);
    EXPECT_EQ(u32At(records, kRecord + 12), 4u);
    // The register block as the interpreter keeps it: TOP of the start run.
    EXPECT_EQ(u32At(records, 16 + 0x4000 + 640), 1u);
    fs::remove_all(folder);
}
