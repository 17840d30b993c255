// The runtime's IOP host: EE address translation and its edges, nested
// bindings, host files, the log tags, and scratch blocks that stay clear of
// guest regions and stacks.
#include "iop/PS2IopHostAdapter.h"

#include "HostPaths.h"
#include "PS2Runtime.h"
#include "stubs/SifRpc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

using vaxo::iop::PS2IopHostAdapter;

namespace {

// The adapter works on the runtime's memory, which must be initialized before any EE access. It is
// declared after the runtime so that it is destroyed first.
class Adapter : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(runtime.memory.initialize()); }
    void TearDown() override { makeDefaultHostPaths(); }

    PS2Runtime runtime;
    PS2IopHostAdapter adapter{runtime};
};

}  // namespace

TEST_F(Adapter, EeRangesMustStayInOneMemory)
{
    // The size has 64 bits, and an address near the top of the 32-bit range must not wrap round to
    // a low one: 0xFFFFFFF8 + 16 is refused.
    struct Case {
        uint32_t address;
        uint64_t size;
        bool ok;
    };
    // A range may end exactly at the edge: 0x70003FF0 + 16 = 0x70004000 is the end of the 16 KB
    // scratchpad, while 8 bytes further on fails. 0x6FFFFFF8 starts outside the scratchpad and
    // runs into it, which is refused too.
    const Case cases[] = {
        {0x01FFFFF8, 16, true},  {0x03FFFFF8, 16, false}, {0x70003FF0, 16, true},  {0x70003FF8, 16, false},
        {0xF0003FF0, 16, true},  {0x20100000, 16, true},  {0xFFFFFFF8, 16, false}, {0x6FFFFFF8, 16, false},
        {0x00000000, 0, true},
    };
    uint8_t buffer[16];
    for (const Case& c : cases)
        EXPECT_EQ(adapter.readEeMemory(c.address, buffer, c.size), c.ok) << std::hex << c.address;
    // A null buffer is accepted only together with a size of zero.
    EXPECT_TRUE(adapter.readEeMemory(0x100, nullptr, 0));
    EXPECT_FALSE(adapter.readEeMemory(0x100, nullptr, 4));

    const uint32_t word = 0xA5A5A5A5;
    // The last word of the scratchpad, so it must appear at offset 0x3FFC there and not in RDRAM.
    ASSERT_TRUE(adapter.writeEeMemory(0x70003FFC, &word, 4));
    EXPECT_EQ(std::memcmp(runtime.memory.scratchpad + 0x3FFC, &word, 4), 0);
    ASSERT_TRUE(adapter.writeEeMemory(0x80100000, &word, 4));
    EXPECT_EQ(std::memcmp(runtime.memory.rdram + 0x100000, &word, 4), 0);
    // Clears through the plain address what was written through 0x80100000, as both name RDRAM
    // offset 0x100000.
    ASSERT_TRUE(adapter.clearEeMemory(0x00100000, 4));
    EXPECT_EQ(runtime.memory.rdram[0x100000], 0);

    // Starts at a value neither call returns, so both results are seen to be written. Translation
    // covers RDRAM only: the scratchpad address fails and sets the offset to 0, although reads and
    // writes accept such addresses.
    uint32_t offset = 7;
    EXPECT_TRUE(adapter.translateEeAddress(0x80100000, offset));
    EXPECT_EQ(offset, 0x100000u);
    EXPECT_FALSE(adapter.translateEeAddress(0x70000010, offset));
    EXPECT_EQ(offset, 0u);
}

TEST_F(Adapter, BindingsNestAndRestore)
{
    R5900Context outer{}, inner{};
    uint8_t otherRam[64] = {};
    {
        // The returned object holds the binding until its scope ends, so it must be kept in a
        // named variable. A discarded result would end the binding at once.
        auto first = adapter.enterGuestCall(&outer, runtime.memory.rdram);
        EXPECT_EQ(adapter.boundGuestContext(), &outer);
        const uint64_t outerSerial = first.serial();
        {
            auto second = adapter.enterGuestCall(&inner, otherRam);
            EXPECT_EQ(adapter.boundGuestContext(), &inner);
            EXPECT_EQ(adapter.boundGuestRdram(), otherRam);
            EXPECT_NE(second.serial(), outerSerial);
            // EE accesses go through the bound RDRAM.
            const uint8_t byte = 9;
            ASSERT_TRUE(adapter.writeEeMemory(3, &byte, 1));
            EXPECT_EQ(otherRam[3], 9);
        }
        EXPECT_EQ(adapter.boundGuestContext(), &outer);
        // The outer call gets its old serial back, not a new one, so a serial noted before a
        // nested call still matches afterwards.
        EXPECT_EQ(adapter.boundSerial(), outerSerial);
    }
    EXPECT_EQ(adapter.boundGuestContext(), nullptr);
    EXPECT_EQ(adapter.boundGuestRdram(), nullptr);
    // Serial 0 stands for no binding at all.
    EXPECT_EQ(adapter.boundSerial(), 0u);
}

TEST_F(Adapter, HostFilesAreReadOnlyBelowTheHostFolder)
{
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("lyr_iop_adapter_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder / "mods");
    std::ofstream(folder / "mods" / "a.irx", std::ios::binary) << "abcdef";
    HostPaths paths = getHostPaths();
    paths.hostRoot = folder;
    setHostPaths(paths);

    struct Case {
        const char* guest;
        bool maps;
    };
    // The device name is matched without regard to case, and backslashes count as separators. A
    // ".." is allowed while the path stays inside the folder, so x/../mods works even though x
    // does not exist. An empty result means the path has no host file.
    const Case cases[] = {{"host0:mods/a.irx", true},  {"HOST0:\\mods\\a.irx", true}, {"host0:x/../mods/a.irx", true},
                          {"host0:../a.irx", false},   {"host0:mods/../../a.irx", false},
                          {"host0:/etc/passwd", true}, {"cdrom0:\\MODS\\A.IRX;1", true}, {"rom0:SIO2MAN", false},
                          {"C:\\x.irx", false},     {"pfs0:x", false}};
    for (const Case& c : cases)
        EXPECT_EQ(!adapter.hostPathFor(c.guest).empty(), c.maps) << c.guest;
    // A leading slash stays below the folder.
    EXPECT_EQ(adapter.hostPathFor("host0:/etc/passwd"), (folder / "etc" / "passwd").string());

    // 0 is the failure value, so a valid handle is always nonzero.
    const uint64_t handle = adapter.openHostFile(adapter.hostPathFor("host0:mods/a.irx"));
    ASSERT_NE(handle, 0u);
    uint64_t size = 0;
    ASSERT_TRUE(adapter.hostFileSize(handle, size));
    EXPECT_EQ(size, 6u);
    char bytes[8] = {};
    uint64_t got = 0;
    // From offset 4 of 6 bytes only 2 are left. A short read succeeds, and so does one past the
    // end with 0 bytes, so callers must check the count as well as the result.
    EXPECT_TRUE(adapter.readHostFile(handle, 4, bytes, 8, got));
    EXPECT_EQ(got, 2u);
    EXPECT_EQ(std::string(bytes, 2), "ef");
    EXPECT_TRUE(adapter.readHostFile(handle, 100, bytes, 8, got));
    EXPECT_EQ(got, 0u);
    EXPECT_FALSE(adapter.readHostFile(handle, 0, nullptr, 8, got));
    adapter.closeHostFile(handle);
    // A closed handle is refused from then on.
    EXPECT_FALSE(adapter.hostFileSize(handle, size));
    EXPECT_EQ(adapter.openHostFile(""), 0u);
    EXPECT_EQ(adapter.openHostFile(folder.string()), 0u);
    EXPECT_EQ(adapter.openHostFile((folder / "missing").string()), 0u);

    // A module reached through a link planted in the folder is not loaded,
    // nor is a FIFO in place of one (it would block the IOP in open()).
    const std::filesystem::path outside = folder.string() + "_outside";
    std::filesystem::create_directories(outside);
    std::ofstream(outside / "b.irx", std::ios::binary) << "outside";
    // One link stands for a directory on the way and the other for the file itself, as both could
    // lead out of the folder.
    std::filesystem::create_directory_symlink(outside, folder / "linked");
    std::filesystem::create_symlink(outside / "b.irx", folder / "mods" / "b.irx");
    ASSERT_EQ(::mkfifo((folder / "mods" / "fifo.irx").c_str(), 0600), 0);
    for (const char* guest : {"host0:linked/b.irx", "host0:mods/b.irx", "host0:mods/fifo.irx"})
        EXPECT_EQ(adapter.openHostFile(adapter.hostPathFor(guest)), 0u) << guest;
    // Removed separately, because remove_all deletes the links in the folder without following
    // them.
    std::filesystem::remove_all(outside);
    std::filesystem::remove_all(folder);
}

TEST_F(Adapter, LogLinesCarryTheirLevelsTag)
{
    ::testing::internal::CaptureStderr();
    // Level 0 prints nothing. Comparing the whole captured text also shows that no other line
    // slips in.
    adapter.log(0, "hidden");
    adapter.log(1, "plain");
    adapter.log(2, "careful");
    adapter.log(3, "broken");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[vaxoIOP] plain\n[vaxoIOP:warning] careful\n[vaxoIOP:error] broken\n");
}

TEST_F(Adapter, MemoryCardAndOtherRequests)
{
    EXPECT_EQ(adapter.memoryCardRequest({15, {}}), -1);
    // GetInfo on a port that does not exist: the card table's recorded answer.
    EXPECT_EQ(adapter.memoryCardRequest({1, {5, 0, 0, 0, 0}}), -4);
    EXPECT_FALSE(adapter.sendSifCommand(0x80000010, nullptr, 0));
    // Starts nonzero to show that the result is set to 0 even though the request is not handled.
    int32_t out = 5;
    EXPECT_FALSE(adapter.unsupportedRequest(1, 2, 3, 4, 5, 6, &out));
    EXPECT_EQ(out, 0);
}

TEST_F(Adapter, ScratchBlocksWrapAndStayClearOfGuestRegionsAndStacks)
{
    // The block counters are shared with the EE side's RPC code and outlive a test, so they are
    // reset before exact addresses are expected.
    resetRpcStateForTests();
    const uint32_t first = adapter.allocateScratchBlock(0);
    EXPECT_EQ(first, 0x3F10000u);
    // Kind 0 has 512 blocks of 128 bytes: the last is at 0x3F1FF80, and the next request starts
    // over at 0x3F10000.
    for (int i = 1; i < 512; ++i) {
        const uint32_t block = adapter.allocateScratchBlock(0);
        EXPECT_EQ(block, 0x3F10000u + 128 * uint32_t(i));
    }
    EXPECT_EQ(adapter.allocateScratchBlock(0), 0x3F10000u);
    EXPECT_EQ(adapter.allocateScratchBlock(1), 0x3F00000u);
    // The EE side's RPC records take the next block of the same count.
    EXPECT_EQ(takeRpcScratchBlock(runtime.memory.rdram, kRpcSmallBlockKind), 0x3F00040u);

    ASSERT_TRUE(runtime.loadELF(LYR_TRIVIAL_GUEST_ELF));
    // Covers both kinds: kind 1 starts at 0x3F00000 and kind 0 ends at 0x3F20000.
    constexpr uint32_t kBlocksStart = 0x3F00000, kBlocksEnd = 0x3F20000;
    // Asks until the allocator has nothing left, so every region it can give is checked, including
    // those next to the blocks.
    for (uint32_t region; (region = runtime.allocateGuestRegion(0x40000, 16)) != 0;)
        EXPECT_TRUE(region + 0x40000 <= kBlocksStart || region >= kBlocksEnd) << std::hex << region;
    for (uint32_t sp; (sp = runtime.allocateGuestStack(0x10000, 16)) != 0;) {
        // The stack's top is 16 bytes above the returned pointer, so sp 0x3F2FFF0 means the range
        // 0x3F20000 to 0x3F30000, which just clears the blocks.
        const uint32_t low = sp + 16 - 0x10000;
        EXPECT_TRUE(sp + 16 <= kBlocksStart || low >= kBlocksEnd) << std::hex << sp;
    }
}
