// The ELF reader takes valid guest executables and rejects malformed or
// foreign files with a message naming the fault; the tool exits non-zero.
#include "ElfImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

namespace {

// Reads the whole file as raw bytes; binary mode keeps them unchanged. A file that cannot be
// opened gives an empty vector, so a caller that indexes the result has to check its size first.
std::vector<uint8_t> readFile(const char* path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

TEST(ElfImage, ReadsTheGuestProgram)
{
    const recomp::ElfImage image = recomp::loadElfFile(RECOMP_INTEGER_ELF);
    EXPECT_EQ(image.entry, 0x100000u);
    ASSERT_FALSE(image.segments.empty());
    // The entry point lies in an executable segment.
    EXPECT_TRUE(std::any_of(image.segments.begin(), image.segments.end(), [&](const recomp::ElfSegment& segment) {
        // The order of the tests matters: the subtraction is unsigned and would wrap for an entry
        // below vaddr. Comparing the offset with memSize also avoids a sum of vaddr and memSize
        // that could overflow.
        return segment.executable() && image.entry >= segment.vaddr && image.entry - segment.vaddr < segment.memSize;
    }));
    const recomp::ElfSymbol* fib = image.findSymbol("fib");
    ASSERT_NE(fib, nullptr);
    EXPECT_TRUE(fib->isFunction);
    EXPECT_GT(fib->size, 0u);
}

TEST(ElfImage, RejectsBrokenFiles)
{
    const std::vector<uint8_t> good = readFile(RECOMP_INTEGER_ELF);
    // The cases below index and cut this image at fixed offsets up to 0x200, so a missing or tiny
    // file has to stop the test here.
    ASSERT_GT(good.size(), 1000u);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* message;
    };
    auto patched = [&](size_t offset, uint8_t value) {
        std::vector<uint8_t> bytes = good;
        bytes[offset] = value;
        return bytes;
    };
    // The program header offset is a little-endian word at byte 28: bytes 34 00 00 00 give 52. The
    // top byte is widened before its shift so that it cannot land in the sign bit of an int.
    const uint32_t phoff = good[28] | good[29] << 8 | good[30] << 16 | uint32_t(good[31]) << 24;
    // The cut cases end inside the ELF header, inside the first program header and at byte 0x200.
    // The patched ones change a single byte of the good image, so the rest of the header stays
    // valid.
    const Case cases[] = {
        {"empty", {}, "not an ELF file"},
        {"text", {'h', 'e', 'l', 'l', 'o', '\n'}, "not an ELF file"},
        {"header cut", std::vector<uint8_t>(good.begin(), good.begin() + 30), "truncated"},
        {"program headers cut", std::vector<uint8_t>(good.begin(), good.begin() + phoff + 10), "truncated"},
        {"segment cut", std::vector<uint8_t>(good.begin(), good.begin() + 0x200), "truncated"},
        {"64-bit", patched(4, 2), "not a 32-bit"},
        {"big-endian", patched(5, 2), "not a little-endian"},
        {"x86", patched(18, 3), "not a MIPS"},
        {"relocatable", patched(16, 1), "not an executable"},
    };
    for (const Case& c : cases) {
        try {
            recomp::parseElf(c.bytes);
            ADD_FAILURE() << c.what << " was accepted";
        } catch (const recomp::ElfError& error) {
            EXPECT_NE(std::strstr(error.what(), c.message), nullptr) << c.what << ": " << error.what();
        }
    }
}

TEST(RecompilerTool, FailsWithAMessageOnAForeignFile)
{
    const std::string bad = ::testing::TempDir() + "/not_mips.elf";
    {
        std::vector<uint8_t> bytes = readFile(RECOMP_INTEGER_ELF);
        bytes[18] = 62;  // x86-64
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the tool opens it.
        std::ofstream(bad, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    const std::string command = std::string(RECOMPILER_TOOL) + " --elf " + bad + " --out " + ::testing::TempDir() +
                                "/recomp_out --module broken 2>&1";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    ASSERT_TRUE(pipe);
    std::string output;
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe.get()))
        output += buffer;
    // The pipe is released and closed by hand because the deleter would throw the exit status
    // away. Releasing it also keeps pclose from running twice on one stream, and the loop has read
    // to the end of the output by then.
    const int status = pclose(pipe.release());
    EXPECT_NE(status, 0);
    EXPECT_NE(output.find("not a MIPS executable"), std::string::npos) << output;
}

}  // namespace
