// The boot ELF loader: a table of broken files, each with its message, and
// what a good file leaves in guest memory, the code regions, the allocators
// and the host folders.
#include "ElfFileBuilder.h"
#include "ElfLoader.h"
#include "HostPaths.h"
#include "RuntimeFixture.h"
#include "stubs/RomFileSet.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <sstream>
#include <type_traits>
#include <sys/stat.h>
#include <unistd.h>

using namespace lyr_test;
using testing::HasSubstr;

namespace {

// Runs the boot loader on small built files and checks its result, its exact messages and the
// guest state it leaves. In most fixture tests load() writes the bytes to boot.elf in a temporary
// folder, runs loadELF on it and hands back what it printed. Later tests split that path in two:
// readBootElf reads and checks a file for a guest module, and loadELF then places the checked
// bytes. RomProfileChoice reuses the fixture to see which registered ROM profile a load picks, by
// reading a file that the profile brings.
class ElfLoaderTest : public RuntimeTest {
protected:
    void SetUp() override
    {
        RuntimeTest::SetUp();
        // The process id keeps test processes that run at the same time out of each other's
        // folder.
        folder = std::filesystem::temp_directory_path() / ("lyr_elf_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        path = (folder / "boot.elf").string();
    }
    // Symbolic links are removed without being followed, so the link to itself that one test makes
    // goes with the folder.
    void TearDown() override { std::filesystem::remove_all(folder); }

    // Loads the bytes; answers the loader's result and its standard error.
    bool load(const std::vector<uint8_t>& bytes, std::string& err)
    {
        writeFile(path, bytes);
        // GoogleTest allows one capture per stream at a time, so a test must end its own capture
        // before it calls load(). Standard output goes to the member `out`, which the next load
        // overwrites.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const bool ok = runtime->loadELF(path);
        err = testing::internal::GetCapturedStderr();
        out = testing::internal::GetCapturedStdout();
        return ok;
    }

    // Gives the builder rather than the bytes, so a test can still add segments or change fields.
    // The segment keeps the default flags 5, readable and executable, and a memsz of 0 means
    // `size`.
    static ElfFileBuilder oneSegment(uint32_t vaddr, uint32_t size, uint32_t memsz = 0)
    {
        ElfFileBuilder elf;
        elf.entry = vaddr;  // the entry lies in the code
        ElfSegmentSpec segment;
        segment.vaddr = vaddr;
        segment.bytes.assign(size, 0xAB);
        segment.memsz = memsz;
        elf.segments.push_back(segment);
        return elf;
    }

    std::filesystem::path folder;
    std::string path;
    std::string out;
};

// A row of the table: `bytes` is run only when its turn comes, and `message` needs to be just a
// part of the error output.
struct BrokenElf {
    const char* name;
    std::function<std::vector<uint8_t>()> bytes;
    const char* message;
};

// Applies the change to the finished bytes, which reaches header fields that the builder computes
// or fixes, such as the magic number or the entry size.
std::vector<uint8_t> withHeader(std::function<void(std::vector<uint8_t>&)> change,
                                ElfFileBuilder elf = ElfFileBuilder{})
{
    // Without a segment the file would be refused for having nothing to load. The 16 bytes at
    // 0x100000 also make 0x100010 the first address past the code, which the entry cases use.
    if (elf.segments.empty()) {
        ElfSegmentSpec segment;
        segment.bytes.assign(16, 1);
        elf.segments.push_back(segment);
    }
    std::vector<uint8_t> bytes = elf.build();
    change(bytes);
    return bytes;
}

// Applies the change before the build, so the computed offset and sizes follow it unless an
// override is set. The segment starts out with 64 bytes at 0x100000, where the default entry lies.
ElfFileBuilder withSegment(std::function<void(ElfSegmentSpec&)> change)
{
    ElfFileBuilder elf;
    ElfSegmentSpec segment;
    segment.bytes.assign(64, 1);
    change(segment);
    elf.segments.push_back(segment);
    return elf;
}

TEST_F(ElfLoaderTest, EveryBrokenHeaderGetsItsMessage)
{
    using B = ElfFileBuilder;
    // Several rows sit one byte past a limit: 0x3FFFFC0 + 0x41 is 0x4000001, one more than the end
    // of RAM, and 0x4001 is one more than the scratchpad's size. Others would pass if sums wrapped
    // at 32 bits: 0x100000 + 0xFFFFFFFF would become 0xFFFFF, and payload offset 0xFFFFFFF0 + 64
    // would become 0x30. The row with entry size 0xFFFF expects the range message, so the table's
    // bounds are checked before its entry size.
    const BrokenElf cases[] = {
        {"51 bytes", [] { return std::vector<uint8_t>(51, 0); }, " is not an ELF executable (51 bytes, shorter than an ELF header)"},
        {"magic", [] { return withHeader([](auto& b) { b[1] = 'X'; }); }, " is not an ELF executable (no ELF magic number)"},
        {"64-bit class", [] { return withHeader([](auto& b) { b[4] = 2; }); },
         "Unsupported ELF format (expected 32-bit little-endian)."},
        {"big-endian", [] { return withHeader([](auto& b) { b[5] = 2; }); },
         "Unsupported ELF format (expected 32-bit little-endian)."},
        {"machine", [] { return withHeader([](auto& b) { B::put16(b, 18, 3); }); }, "Not a MIPS executable ELF file"},
        {"type", [] { return withHeader([](auto& b) { B::put16(b, 16, 3); }); }, "Not a MIPS executable ELF file"},
        {"entry size", [] { return withHeader([](auto& b) { B::put16(b, 42, 16); }); },
         "Unsupported ELF program-header entry size: 16"},
        {"table past the end", [] { return withHeader([](auto& b) { B::put32(b, 28, 0xFFFFFFF0); }); },
         "ELF program-header table is out of range."},
        // 0xFFFF entries of 0xFFFF bytes overflow 32 bits: still out of range.
        {"table size overflow",
         [] { return withHeader([](auto& b) { B::put16(b, 42, 0xFFFF); B::put16(b, 44, 0xFFFF); }); },
         "ELF program-header table is out of range."},
        {"filesz > memsz", [] { return withSegment([](auto& s) { s.fileszOverride = 64; s.memsz = 32; }).build(); },
         "ELF segment 0 has filesz > memsz."},
        {"payload past the end", [] { return withSegment([](auto& s) { s.offsetOverride = 0xFFFFFFF0; }).build(); },
         "ELF segment 0 exceeds file bounds."},
        {"scratchpad overflow",
         [] { return withSegment([](auto& s) { s.vaddr = 0x70000000; s.memsz = 0x4001; }).build(); },
         "ELF segment 0 exceeds scratchpad bounds (vaddr=0x70000000 memsz=0x4001)."},
        {"RDRAM overflow",
         [] { return withSegment([](auto& s) { s.vaddr = 0x3FFFFC0; s.memsz = 0x41; }).build(); },
         "ELF segment 0 exceeds RDRAM bounds (vaddr=0x3ffffc0 memsz=0x41)."},
        {"memsz wraps 32 bits",
         [] { return withSegment([](auto& s) { s.vaddr = 0x100000; s.memsz = 0xFFFFFFFF; }).build(); },
         "ELF segment 0 exceeds RDRAM bounds (vaddr=0x100000 memsz=0xffffffff)."},
        {"I/O address", [] { return withSegment([](auto& s) { s.vaddr = 0x10000000; }).build(); },
         "ELF segment 0 exceeds RDRAM bounds"},
        {"TLB miss", [] { return withSegment([](auto& s) { s.vaddr = 0xC0000000; }).build(); },
         "Failed to translate ELF segment 0 virtual address 0xc0000000: "},
        {"no PT_LOAD", [] { return withSegment([](auto& s) { s.type = 4; }).build(); },
         "ELF contains no loadable PT_LOAD segments."},
        {"only empty PT_LOAD", [] { return withSegment([](auto& s) { s.bytes.clear(); }).build(); },
         "ELF contains no loadable PT_LOAD segments."},
        // The entry must lie in the file bytes of a loaded executable segment.
        {"entry 0", [] { return withHeader([](auto& b) { B::put32(b, 24, 0); }); },
         "ELF entry point 0x0 is not in a loaded executable segment."},
        {"entry just past the code", [] { return withHeader([](auto& b) { B::put32(b, 24, 0x100010); }); },
         "ELF entry point 0x100010 is not in a loaded executable segment."},
        {"entry in a data segment", [] { return withSegment([](auto& s) { s.flags = 6; }).build(); },
         "ELF entry point 0x100000 is not in a loaded executable segment."},
        {"entry in the zero-filled tail",
         [] {
             // The file bytes end at 0x100040 and the memory at 0x101000, so 0x100800 is inside
             // the segment but holds only zero fill.
             ElfFileBuilder elf = withSegment([](auto& s) { s.memsz = 0x1000; });
             elf.entry = 0x100800;
             return elf.build();
         },
         "ELF entry point 0x100800 is not in a loaded executable segment."},
    };
    // One runtime takes the cases in turn, so a refused file must not change how the next one is
    // judged.
    for (const BrokenElf& c : cases) {
        std::string err;
        EXPECT_FALSE(load(c.bytes(), err)) << c.name;
        EXPECT_THAT(err, HasSubstr(c.message)) << c.name;
        // A single newline means a single message: the load stops at the first fault and no caller
        // adds a second line.
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << c.name << ": " << err;
    }
}

TEST_F(ElfLoaderTest, AHeaderOnlyFileIsLongEnoughButLoadsNothing)
{
    ElfFileBuilder elf;
    // With no segments the program-header offset, 52, equals the file size. An empty table at the
    // very end is in range, so the load gets as far as looking for segments.
    std::vector<uint8_t> bytes = elf.build();
    ASSERT_EQ(bytes.size(), 52u);
    std::string err;
    EXPECT_FALSE(load(bytes, err));
    EXPECT_EQ(err, "ELF contains no loadable PT_LOAD segments.\n");
    EXPECT_EQ(ctx->pc, 0x100000u);  // the entry is set before the segments load
}

TEST_F(ElfLoaderTest, AMissingFileFailsAfterTheFoldersFollowedIt)
{
    testing::internal::CaptureStderr();
    // The folder "sub" is never made, so the open fails. The host paths are still worked out from
    // the path's text.
    const std::string missing = (folder / "sub" / "none.elf").string();
    EXPECT_FALSE(runtime->loadELF(missing));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Failed to open ELF file: " + missing + " (No such file or directory)\n");
    // These paths are process-wide and change even though the load failed; the folders are set
    // before the file is opened.
    EXPECT_EQ(getHostPaths().elfDirectory, folder / "sub");
    EXPECT_EQ(getHostPaths().memcardRoot, folder / "sub" / "mc0");
}

TEST_F(ElfLoaderTest, SegmentsLandInRamAndScratchpadWithZeroFill)
{
    // Fills twice the length of the zero-filled segment below. The first 0x100 bytes must turn to
    // zero and the rest must keep 0xEE, which shows both the fill and its end.
    std::memset(rdram + 0x200000, 0xEE, 0x200);
    ElfFileBuilder elf;
    elf.entry = 0x100004;
    ElfSegmentSpec code;
    code.bytes = {1, 2, 3, 4, 5, 6, 7, 8};
    // Eight file bytes followed by 0x18 bytes of zero fill. The entry 0x100004 has to lie within
    // the first eight.
    code.memsz = 0x20;
    elf.segments.push_back(code);
    ElfSegmentSpec bss;
    bss.vaddr = 0x80200000;  // kseg0 lands at its physical address
    bss.memsz = 0x100;
    bss.flags = 6;
    bss.bytes.clear();
    bss.fileszOverride = 0;
    elf.segments.push_back(bss);
    ElfSegmentSpec note;
    // Type 4 is not PT_LOAD. Such a header may stand between loadable segments without stopping
    // the load.
    note.type = 4;
    note.bytes = {9};
    elf.segments.push_back(note);
    ElfSegmentSpec spad;
    spad.vaddr = 0x70000000;
    // Fills the scratchpad exactly, so its last byte, 0x3FFF, must be written and the bounds check
    // must accept a segment that ends at the limit.
    spad.bytes.assign(0x4000, 0x5A);
    spad.flags = 6;
    elf.segments.push_back(spad);

    std::string err;
    ASSERT_TRUE(load(elf.build(), err)) << err;
    EXPECT_EQ(err, "");
    EXPECT_EQ(ctx->pc, 0x100004u);
    EXPECT_EQ(runtime->mainEntry.pc, 0x100004u);
    // The last file byte and the first zero-filled byte are checked side by side, so a copy that
    // is off by one shows.
    EXPECT_EQ(rdram[0x100007], 8);
    EXPECT_EQ(rdram[0x100008], 0);
    EXPECT_EQ(rdram[0x2000FF], 0);
    EXPECT_EQ(rdram[0x200100], 0xEE);
    EXPECT_EQ(runtime->memory.scratchpad[0x3FFF], 0x5A);
    // The log shows the segment's virtual addresses, not the physical ones it lands at, and the
    // end is vaddr + memsz.
    EXPECT_THAT(out, HasSubstr("Loading segment: 0x80200000 - 0x80200100 (filesz: 0x0, memsz: 0x100)\n"));
    EXPECT_THAT(out, HasSubstr("ELF file loaded successfully. Entry point: 0x100004"));

    // Only the executable segment is code, and only its file bytes.
    EXPECT_TRUE(runtime->memory.isCodeAddress(0x100004));
    EXPECT_FALSE(runtime->memory.isCodeAddress(0x100008));
    EXPECT_FALSE(runtime->memory.isCodeAddress(0x200000));
}

TEST_F(ElfLoaderTest, ARamSegmentMayEndExactlyAtTheTopOfRam)
{
    std::string err;
    // 0x3FFFFC0 + 0x40 is exactly 0x4000000, the end of RAM. Together with the 0x41 row of the
    // broken files this pins the limit to the byte.
    EXPECT_TRUE(load(oneSegment(0x3FFFFC0, 0x40).build(), err)) << err;
    // Guest stacks stay clear of the image and of the IOP scratch blocks.
    EXPECT_EQ(runtime->stackAllocator.lowBound(), 0x4000000u);
    // The second image ends at 0x100040, so the lower bound falls back to the end of the scratch
    // blocks. Each load works the bound out anew; it does not keep the highest one seen.
    ASSERT_TRUE(load(oneSegment(0x100000, 0x40).build(), err));
    EXPECT_EQ(runtime->stackAllocator.lowBound(), kIopScratchBlocksEnd);
    EXPECT_EQ(runtime->stackAllocator.top(), 0x4000000u);
}

TEST(ElfLoaderMemory, SegmentsNeedGuestMemoryThatHoldsThem)
{
    const auto file = std::filesystem::temp_directory_path() / ("lyr_elfmem_" + std::to_string(::getpid()));
    ElfFileBuilder elf;
    // Defaults give an executable PT_LOAD segment. The entry stays at 0x100000, outside the
    // segment moved to 0x180000, yet both loads report the memory, since segments are checked
    // before the entry.
    elf.segments.push_back({});
    elf.segments.back().vaddr = 0x180000;
    elf.segments.back().bytes.assign(16, 1);
    writeFile(file, elf.build());

    // Its memory is never initialized, so there is no buffer to copy into. That has to end in a
    // message, not in a write.
    PS2Runtime unset;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(unset.loadELF(file.string()));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ELF segment 0 has no destination memory backing.\n");

    PS2Runtime small;
    // RAM of 0x180000 bytes ends just where the segment begins. The bound therefore comes from the
    // memory's actual size, not from a fixed top of 0x4000000.
    ASSERT_TRUE(small.memory.initialize(0x180000));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(small.loadELF(file.string()));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "ELF segment 0 exceeds RDRAM bounds (vaddr=0x180000 memsz=0x10).\n");
    std::filesystem::remove(file);
}

TEST(ElfCrc32, IsTheStandardCrcOfTheWholeFile)
{
    const auto file = std::filesystem::temp_directory_path() / ("lyr_crc_" + std::to_string(::getpid()));
    // The digits 1 to 9 are the usual check input for CRC-32, and 0xCBF43926 is its published
    // result.
    writeFile(file, {'1', '2', '3', '4', '5', '6', '7', '8', '9'});
    FileCrc32 crc = computeFileCrc32(file.string());
    EXPECT_TRUE(crc.ok);
    EXPECT_EQ(crc.crc, 0xCBF43926u);
    // An empty file has CRC 0 and still counts as read, so a caller must look at `ok` and not take
    // 0 for a failure.
    writeFile(file, {});
    crc = computeFileCrc32(file.string());
    EXPECT_TRUE(crc.ok);
    EXPECT_EQ(crc.crc, 0u);
    std::filesystem::remove(file);
    EXPECT_FALSE(computeFileCrc32(file.string()).ok);
    // The name starts after the last separator, and both slashes count, even mixed in one path. A
    // path without any is the name itself.
    EXPECT_EQ(bootFileName("C:\\games/data\\SLUS_298.71"), "SLUS_298.71");
    EXPECT_EQ(bootFileName("plain"), "plain");
}

}  // namespace

namespace {

TEST_F(ElfLoaderTest, OnlyARegularFileIsReadAndAFifoDoesNotBlock)
{
    const std::string fifo = (folder / "pipe.elf").string();
    // Nothing ever opens the other end. A plain blocking open for reading would wait for a writer,
    // and the test would hang here instead of failing.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        std::string path;
        std::string message;
    } cases[] = {
        {fifo, "ELF file is not a regular file: " + fifo + "\n"},
        {folder.string(), "ELF file is not a regular file: " + folder.string() + "\n"},
        {"/dev/null", "ELF file is not a regular file: /dev/null\n"},
    };
    // loadELF, the CRC and readBootElf each open the path, so each one has to refuse it. The first
    // and the last must also give the same message.
    for (const auto& c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_FALSE(runtime->loadELF(c.path)) << c.path;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
        EXPECT_FALSE(computeFileCrc32(c.path).ok) << c.path;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(readBootElf(c.path, runtime->guestModule())) << c.path;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
    }
}

TEST_F(ElfLoaderTest, AScratchpadSegmentInAnySegmentLandsInTheScratchpad)
{
    // 0xF0000100 is the scratchpad's byte 0x100, as guest loads and stores see
    // it; RAM at 0x100 stays untouched.
    std::memset(rdram + 0x100, 0xEE, 16);
    // The RAM segment holds the entry and is needed for the file to load at all, because a
    // scratchpad segment alone does not count as loadable.
    ElfFileBuilder elf = oneSegment(0x100000, 16);
    ElfSegmentSpec spad;
    spad.vaddr = 0xF0000100;
    spad.bytes.assign(16, 0x5A);
    spad.flags = 6;
    elf.segments.push_back(spad);
    std::string err;
    ASSERT_TRUE(load(elf.build(), err)) << err;
    EXPECT_EQ(runtime->memory.scratchpad[0x100], 0x5A);
    // Reads back through the guest's own address path as well as from the array, so the loader and
    // guest reads agree on where this address lies.
    EXPECT_EQ(runtime->memory.read8(0xF0000100), 0x5A);
    EXPECT_EQ(rdram[0x100], 0xEE);
}

TEST_F(ElfLoaderTest, AModuleRunsOnlyOverTheCodeItWasMadeFrom)
{
    ElfFileBuilder elf = oneSegment(0x100000, 64);
    ElfSegmentSpec data;
    data.vaddr = 0x200000;
    data.bytes.assign(32, 7);
    data.flags = 6;
    elf.segments.push_back(data);
    const std::vector<uint8_t> original = elf.build();
    // The identity is computed from the file's bytes alone, without a runtime. It is empty when
    // the bytes cannot be read as an ELF, as with the 40 bytes below.
    const std::optional<uint32_t> identity = elfCodeIdentity(original);
    ASSERT_TRUE(identity);

    // Data, entry and anything outside the code may differ; the code may not.
    ElfFileBuilder otherData = elf;
    otherData.segments[1].bytes.assign(32, 8);
    // Still inside the 64 code bytes, since this file is also loaded further down and its entry
    // must be valid.
    otherData.entry = 0x100010;
    EXPECT_EQ(elfCodeIdentity(otherData.build()), identity);
    ElfFileBuilder otherCode = elf;
    otherCode.segments[0].bytes[20] = 0x0D;
    EXPECT_NE(elfCodeIdentity(otherCode.build()), identity);
    ElfFileBuilder movedCode = elf;
    // The same bytes 0x40 higher give another identity: the address counts as well as the content.
    // This file is only identified, never loaded, so its entry may stay behind.
    movedCode.segments[0].vaddr = 0x100040;
    EXPECT_NE(elfCodeIdentity(movedCode.build()), identity);
    EXPECT_FALSE(elfCodeIdentity(std::vector<uint8_t>(40, 0)));

    GuestModuleDescriptor module = runtime->guestModule();
    module.builtFromFile = "game.elf";
    module.builtFromIdentity = *identity;
    // The descriptor is a changed copy, so the new identity takes effect only once it is bound. It
    // has to be bound before the load that it should judge.
    runtime->bindGuestModule(module);
    std::string err;
    EXPECT_TRUE(load(otherData.build(), err)) << err;
    EXPECT_FALSE(load(otherCode.build(), err));
    // The whole text is compared, including the identity in hexadecimal without leading zeros, as
    // the stream writes it.
    EXPECT_EQ(err, "This build runs only the executable it was recompiled from: game.elf (code identity 0x" +
                       [&] {
                           std::ostringstream hex;
                           hex << std::hex << *identity;
                           return hex.str();
                       }() +
                       "); " + path + " holds other code. To run another guest program, recompile it into a build.\n");

    // A module without identity takes any executable.
    module.builtFromFile = nullptr;
    // The identity in the descriptor is still set. It is the null file name that turns the check
    // off, so the code refused just before now loads.
    runtime->bindGuestModule(module);
    EXPECT_TRUE(load(otherCode.build(), err)) << err;
}

// The start's check of the boot executable says what a file is when it is
// none (too short, not an ELF, a header the loader refuses, headers past its
// end) or cannot be opened, never that it holds other code.
TEST_F(ElfLoaderTest, ABootFileThatIsNoExecutableIsSaidAsWhatItIs)
{
    ElfFileBuilder elf = oneSegment(0x100000, 64);
    const std::vector<uint8_t> good = elf.build();
    GuestModuleDescriptor module = runtime->guestModule();
    module.builtFromFile = "game.elf";
    module.builtFromIdentity = *elfCodeIdentity(good);
    std::vector<uint8_t> cut = good;
    // The headers end at 52 + 32 = 84, so 90 bytes leave six of the 64 code bytes.
    cut.resize(90);  // past its one program header, inside its code
    // Takes the bytes by value, so each row changes its own copy and `good` stays whole for the
    // rows after it.
    const auto withByte = [](std::vector<uint8_t> bytes, size_t at, uint8_t value) {
        bytes[at] = value;
        return bytes;
    };
    // Longer than the 52 bytes of a header, so the length check lets it through and the magic
    // number decides.
    const std::string text = "not an executable at all, only a line or two of text, longer than a header\n";
    // Uses boot.elf, a regular file, as if it were a folder, which makes the open fail with "Not a
    // directory".
    const std::string below = (folder / "boot.elf" / "x.elf").string();
    const std::string loop = (folder / "loop.elf").string();
    std::filesystem::create_symlink(loop, loop);
    // The single-byte rows rely on the builder's layout. Byte 31 is the top byte of the table
    // offset, so 52 becomes 0xFF000034. Bytes 52 + 16 and 52 + 20 are the low bytes of the
    // segment's file and memory sizes, and clearing both turns 64 into 0. The cut at 60 falls
    // inside the program header, which spans bytes 52 to 83.
    const struct {
        const char* what;
        std::optional<std::vector<uint8_t>> bytes;  // none: `file` as it is
        std::string file;
        std::string message;
    } cases[] = {
        {"empty", std::vector<uint8_t>{}, path, path + " is not an ELF executable (0 bytes, shorter than an ELF header)"},
        {"text", std::vector<uint8_t>(text.begin(), text.end()), path, path + " is not an ELF executable (no ELF magic number)"},
        {"cut inside its program headers", std::vector<uint8_t>(good.begin(), good.begin() + 60), path,
         "ELF program-header table is out of range."},
        {"cut inside its code", cut, path,
         path + " is a broken ELF executable: its program headers or code lie past its end"},
        // Its code still the module's: the header the loader refuses is named.
        {"64-bit class", withByte(good, 4, 2), path, "Unsupported ELF format (expected 32-bit little-endian)."},
        {"big-endian", withByte(good, 5, 2), path, "Unsupported ELF format (expected 32-bit little-endian)."},
        {"machine", withByte(good, 18, 3), path, "Not a MIPS executable ELF file"},
        {"type", withByte(good, 16, 3), path, "Not a MIPS executable ELF file"},
        {"entry size", withByte(good, 42, 16), path, "Unsupported ELF program-header entry size: 16"},
        {"table past the end", withByte(good, 31, 0xFF), path, "ELF program-header table is out of range."},
        {"no program headers", withByte(good, 44, 0), path, "ELF contains no loadable PT_LOAD segments."},
        {"no segment with bytes in memory", withByte(withByte(good, 52 + 20, 0), 52 + 16, 0), path,
         "ELF contains no loadable PT_LOAD segments."},
        // The loader counts RAM segments only.
        {"only a scratchpad segment", oneSegment(0x70000000, 64).build(), path,
         "ELF contains no loadable PT_LOAD segments."},
        {"below a file", good, below, "Failed to open ELF file: " + below + " (Not a directory)"},
        {"a link to itself", std::nullopt, loop, "Failed to open ELF file: " + loop + " (Too many levels of symbolic links)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The bytes go to `path` even when the row opens another file: the row below a file needs
        // boot.elf to exist as a regular file.
        if (c.bytes)
            writeFile(path, *c.bytes);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(readBootElf(c.file, module));
        // Compares the whole output, so a second line, or the message about other code, would fail
        // the row.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message + "\n");
    }
    // The untouched file passes with the same module, so the refusals above come from the changes
    // and not from the module.
    writeFile(path, good);
    EXPECT_TRUE(readBootElf(path, module));
}

// Only readBootElf makes one, so the loader never places unchecked bytes.
static_assert(!std::is_default_constructible_v<BootElfFile>);
// The trait judges from outside the class, so a constructor that only readBootElf can reach counts
// as none.
static_assert(!std::is_constructible_v<BootElfFile, std::string, std::vector<uint8_t>>);

// The start reads the boot executable once, before any window opens: what
// the load places is what was checked, whatever the file holds by then.
TEST_F(ElfLoaderTest, TheLoadPlacesTheBytesTheStartRead)
{
    ElfFileBuilder elf = oneSegment(0x100000, 64);
    writeFile(path, elf.build());
    const std::optional<BootElfFile> file = readBootElf(path, runtime->guestModule());
    ASSERT_TRUE(file);
    // Overwrites the file on disk between the read and the load. If loadELF opened the path again,
    // RAM would hold 0xCD instead of 0xAB.
    elf.segments[0].bytes.assign(64, 0xCD);
    writeFile(path, elf.build());
    testing::internal::CaptureStdout();
    EXPECT_TRUE(runtime->loadELF(*file, {}));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(rdram[0x100000], 0xAB);
    EXPECT_EQ(rdram[0x100000 + 63], 0xAB);
    // The checked file carries its path along, so the host paths are set as they are when loading
    // by name.
    EXPECT_EQ(getHostPaths().elfPath, std::filesystem::path(path));
}

// A file checked for one module is placed only by a runtime whose module
// takes it: one without identity, or one with the identity it was checked for.
TEST_F(ElfLoaderTest, AFileCheckedForOneBuildIsNotPlacedByAnother)
{
    const std::vector<uint8_t> gameBytes = oneSegment(0x100000, 64).build();
    ElfFileBuilder other = oneSegment(0x100000, 64);
    // Same address and size as the game, so only the code's content tells the two identities
    // apart.
    other.segments[0].bytes.assign(64, 0xCD);
    const std::vector<uint8_t> otherBytes = other.build();
    const std::string otherPath = (folder / "other.elf").string();
    writeFile(path, gameBytes);
    writeFile(otherPath, otherBytes);

    GuestModuleDescriptor plain = runtime->guestModule();
    // No file name means no identity check. The two modules below start as copies and differ from
    // it only in name and identity.
    plain.builtFromFile = nullptr;
    GuestModuleDescriptor game = plain;
    game.builtFromFile = "game.elf";
    game.builtFromIdentity = *elfCodeIdentity(gameBytes);
    GuestModuleDescriptor otherGame = plain;
    otherGame.builtFromFile = "other.elf";
    otherGame.builtFromIdentity = *elfCodeIdentity(otherBytes);

    const std::string refusal = " was checked for another build; this build runs only the executable it was "
                                "recompiled from: game.elf (code identity 0x";
    // In the row checked for no identity, the file holds the game's own code and is still refused.
    // What counts is the identity it was checked for, not what its bytes would give now.
    const struct {
        const char* what;
        const std::string& file;
        const GuestModuleDescriptor& checkedFor;
        const GuestModuleDescriptor& runtimeModule;
        bool placed;
    } cases[] = {
        {"same build", path, game, game, true},
        {"checked for another build", otherPath, otherGame, game, false},
        {"checked for no identity", path, plain, game, false},
        {"runtime without identity", otherPath, otherGame, plain, true},
        {"both without identity", otherPath, plain, plain, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<BootElfFile> file = readBootElf(c.file, c.checkedFor);
        ASSERT_TRUE(file);
        // Bound after the read, so the runtime's module can differ from the one the file was
        // checked for.
        runtime->bindGuestModule(c.runtimeModule);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_EQ(runtime->loadELF(*file, {}), c.placed);
        const std::string err = testing::internal::GetCapturedStderr();
        // The output is dropped, but the capture still has to be ended before the next row starts
        // its own.
        testing::internal::GetCapturedStdout();
        if (c.placed)
            EXPECT_EQ(err, "");
        else
            EXPECT_THAT(err, testing::StartsWith(c.file + refusal));
    }
}

}  // namespace

TEST(RomFiles, RomverUnderEveryPathFormAndNothingElse)
{
    RomFileSet rom;
    // The device prefix may be missing, letter case does not matter, and slashes or backslashes
    // after the colon are skipped, even two of them.
    for (const char* path : {"rom0:ROMVER", "rom0:/ROMVER", "ROMVER", "rom0:\\romver", "ROM0:\\\\RomVer"}) {
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(rom.readFile(path, bytes)) << path;
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "0200AC20040614") << path;
    }
    // Starts at a value that no answer here gives, so the 14 must come from the call. It is the
    // length of the text above, without a terminating zero.
    uint64_t size = 99;
    EXPECT_TRUE(rom.fileSize("rom0:ROMVER", size));
    EXPECT_EQ(size, 14u);
    // Starts non-empty to show that a failed read clears the vector instead of leaving old bytes
    // in it.
    std::vector<uint8_t> bytes = {1};
    EXPECT_FALSE(rom.readFile("rom0:OSDSYS", bytes));
    EXPECT_TRUE(bytes.empty());
    EXPECT_FALSE(rom.fileSize("rom0:OSDSYS", size));
    EXPECT_EQ(size, 0u);
    EXPECT_FALSE(rom.fileSize("rom0:", size));
}

// Synthetic profiles made here: the list is process-wide, so each test
// empties it when done.
class RomProfileChoice : public ElfLoaderTest {
protected:
    void TearDown() override
    {
        clearRomProfiles();
        ElfLoaderTest::TearDown();
    }
    // A CRC of 0 matches on the name alone. The profile's one file holds the given text, so
    // reading it back tells which profile was chosen.
    static RomProfile profile(std::string id, std::string elfName, uint32_t crc, std::string file)
    {
        RomProfile p;
        p.id = std::move(id);
        p.group = "test";
        p.elfName = std::move(elfName);
        p.elfCrc32 = crc;
        p.files["rom0:EXTRA"] = std::vector<uint8_t>(file.begin(), file.end());
        return p;
    }
    // The result of the read is not needed: when no profile provides the file, the vector stays
    // empty and the answer is "".
    std::string extra() const
    {
        std::vector<uint8_t> bytes;
        runtime->romFiles.readFile("EXTRA", bytes);
        return std::string(bytes.begin(), bytes.end());
    }
};

TEST_F(RomProfileChoice, AnEmptyListKeepsRomverAlone)
{
    std::string err;
    ASSERT_TRUE(load(oneSegment(0x100000, 0x40).build(), err)) << err;
    EXPECT_EQ(extra(), "");
    EXPECT_EQ(runtime->romFiles.profileId(), "");
    uint64_t size = 0;
    EXPECT_TRUE(runtime->romFiles.fileSize("ROMVER", size));
}

TEST_F(RomProfileChoice, TwoEqualMatchesStopTheLoad)
{
    // The fixture's file is boot.elf and names match without regard to case, so the first two fit
    // equally well. The third has another name and must not appear in the message.
    registerRomProfile(profile("first", "BOOT.ELF", 0, "1"));
    registerRomProfile(profile("second", "boot.elf", 0, "2"));
    registerRomProfile(profile("other", "other.elf", 0, "3"));
    std::string err;
    EXPECT_FALSE(load(oneSegment(0x100000, 0x40).build(), err));
    EXPECT_THAT(err, HasSubstr("[ROM0] failed to configure profile: ambiguous ROM profiles 'test:first' and "
                               "'test:second'"));
    // The load stops without settling on either profile, so neither one's file can be read.
    EXPECT_EQ(extra(), "");
}

TEST_F(RomProfileChoice, NameAndCrcWinOverNameAlone)
{
    const std::vector<uint8_t> bytes = oneSegment(0x100000, 0x40).build();
    std::string err;
    // A first load with an empty list, only to learn the file's CRC from the runtime.
    ASSERT_TRUE(load(bytes, err));
    const uint32_t crc = runtime->bootElfCrc32;
    // A CRC of 0 would turn the "crc" profile into a second match by name alone, and the load
    // would be ambiguous.
    ASSERT_NE(crc, 0u);
    registerRomProfile(profile("name", "boot.elf", 0, "name"));
    registerRomProfile(profile("crc", "boot.elf", crc, "crc"));
    // Right name, wrong CRC: such a profile is out altogether. If it counted as a match by name,
    // it would rank with "name".
    registerRomProfile(profile("wrong crc", "boot.elf", crc + 1, "wrong"));
    // The same runtime loads again, so the profile is chosen anew at each load. Two profiles
    // match, but the one with the CRC ranks higher, so this is not ambiguous.
    ASSERT_TRUE(load(bytes, err)) << err;
    EXPECT_EQ(extra(), "crc");
    EXPECT_EQ(runtime->romFiles.profileId(), "crc");
    EXPECT_EQ(runtime->romFiles.profileGroup(), "test");
}
