// The guest toolchain produces R5900 executables loaded where the console
// loads its own: read the program header of the trivial guest program.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

// Copies the bytes in host order, so a little-endian host is assumed; memcpy allows an offset that
// is not aligned. The offset is not checked, so the caller must first make sure that sizeof(T)
// bytes lie behind it.
template <typename T>
T readLe(const std::vector<uint8_t>& bytes, size_t offset)
{
    T value{};
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

}  // namespace

TEST(GuestToolchain, TrivialProgramLoadsAt0x100000)
{
    std::ifstream file(LYR_TRIVIAL_GUEST_ELF, std::ios::binary);
    ASSERT_TRUE(file) << LYR_TRIVIAL_GUEST_ELF;
    const std::vector<uint8_t> elf{std::istreambuf_iterator<char>(file), {}};
    ASSERT_GE(elf.size(), 52u);

    // The literal is split because the E would otherwise be read as a third hex digit of the
    // escape.
    ASSERT_EQ(std::memcmp(elf.data(), "\x7F" "ELF", 4), 0);
    EXPECT_EQ(elf[4], 1);                               // ELFCLASS32
    EXPECT_EQ(elf[5], 1);                               // little-endian
    EXPECT_EQ(readLe<uint16_t>(elf, 16), 2);            // ET_EXEC
    EXPECT_EQ(readLe<uint16_t>(elf, 18), 8);            // EM_MIPS
    EXPECT_EQ(readLe<uint32_t>(elf, 24), 0x100000u);    // entry: the start-up code
    EXPECT_EQ(readLe<uint32_t>(elf, 36) & 0x00FF0000u, 0x00920000u);  // R5900 machine flag

    const uint32_t phoff = readLe<uint32_t>(elf, 28);
    const uint16_t phentsize = readLe<uint16_t>(elf, 42);
    const uint16_t phnum = readLe<uint16_t>(elf, 44);
    // The sum is taken in 64 bits so it cannot wrap, and it bounds the program headers that the
    // loop below reads.
    ASSERT_LE(uint64_t(phoff) + uint64_t(phentsize) * phnum, elf.size());

    bool sawCode = false;
    for (uint16_t i = 0; i < phnum; ++i) {
        const size_t ph = phoff + size_t(i) * phentsize;
        if (readLe<uint32_t>(elf, ph) != 1)  // PT_LOAD
            continue;
        const uint32_t vaddr = readLe<uint32_t>(elf, ph + 8);
        const uint32_t memsz = readLe<uint32_t>(elf, ph + 20);
        const uint32_t flags = readLe<uint32_t>(elf, ph + 24);
        EXPECT_GE(vaddr, 0x100000u);
        EXPECT_LE(uint64_t(vaddr) + memsz, 0x2000000u);  // inside 32 MiB
        // Bit 0 marks an executable segment. It has to start at exactly 0x100000, while the other
        // loaded segments may start anywhere from there up.
        if (flags & 1) {
            EXPECT_EQ(vaddr, 0x100000u);
            sawCode = true;
        }
    }
    EXPECT_TRUE(sawCode);
}
