// IRX placement and relocation on hand-built ELF files, the start routine's
// arguments and record, and mutated images that must load or be refused.
#include "../core/ElfFileBuilder.h"
#include "FakeIopHost.h"
#include "IopAsm.h"
#include "iop/IopEmulatorImpl.h"
#include "iop/IrxImage.h"

#include <gtest/gtest.h>

using namespace vaxo::iop;
using namespace vaxo::iop::detail;
using namespace iop_asm;
using lyr_test::ElfFileBuilder;
using lyr_test::ElfSectionSpec;
using lyr_test::ElfSegmentSpec;

namespace {

// This is the e_type that marks an IRX. The loader places an IRX at the arena cursor, and irxWith
// links its code from 0 so that every address needs the base added.
constexpr uint16_t kIrxType = 0xFF80;
constexpr uint32_t kShfAlloc = 2;

// Each value becomes one 32-bit word, so instructions, relocation entries and header payloads can
// all be written as word lists.
std::vector<uint8_t> code(std::initializer_list<uint32_t> words) { return ElfFileBuilder::words(words); }

// An IRX with one segment from 0 holding `text`, entry 0.
ElfFileBuilder irxWith(std::vector<uint8_t> text, uint32_t memsz = 0)
{
    ElfFileBuilder elf;
    elf.type = kIrxType;
    elf.entry = 0;
    // Type 1 is a loadable segment, linked at 0, and flags 5 are read plus execute. A memsz larger
    // than the text makes the module take more arena than the file holds, which the placement
    // tests use.
    elf.segments.push_back({1, 0, memsz, 5, std::move(text)});
    return elf;
}

// A relocatable (not an IRX) image: one segment and its .text section at 0,
// a symbol table with one symbol, and one relocation section over .text.
ElfFileBuilder relocatable(std::vector<uint8_t> text, uint32_t relType, std::vector<uint8_t> entries,
                           uint32_t symbolValue, uint16_t symbolSection)
{
    ElfFileBuilder elf;
    elf.type = 1;
    elf.entry = 0;
    elf.segments.push_back({1, 0, 0, 5, text});
    // Two 16-byte entries: the null symbol that ELF keeps at index 0, then symbol 1. Its value
    // sits at byte 4 of the entry and its section index at byte 14, so the copies land at 20 and
    // 30.
    std::vector<uint8_t> symtab(32, 0);
    std::memcpy(&symtab[16 + 4], &symbolValue, 4);
    std::memcpy(&symtab[16 + 14], &symbolSection, 2);
    // The order fixes the indices: 0 is the null section, 1 the text, 2 the symbol table. The
    // relocation section names them by number, with link 2 and info 1, so inserting a section
    // before them breaks both.
    elf.sections.push_back({0, 0, 0, {}, 0, 0, 0, 0});
    elf.sections.push_back({1, kShfAlloc, 0, text, 0, 0, 4, 0});
    elf.sections.push_back({2, 0, 0, symtab, 0, 0, 4, 16});
    // Type 4 is RELA, whose entries carry an addend and take 12 bytes. Type 9 is REL, with 8-byte
    // entries and the addend kept in the instruction itself.
    elf.sections.push_back({relType, 0, 0, std::move(entries), 2, 1, 4, relType == 4 ? 12u : 8u});
    return elf;
}

// Packs the r_info word of a relocation entry, so info(1, 5) is 0x105: symbol 1, type 5
// (R_MIPS_HI16).
uint32_t info(uint32_t symbol, uint32_t type) { return symbol << 8 | type; }

// The host is declared before the emulator that logs to it, so it is built first and destroyed
// last. impl refers into front and must follow it.
struct Loader : ::testing::Test {
    iop_test::FakeIopHost host;
    std::unique_ptr<IopEmulator> front = IopEmulator::create(host);
    IopEmulator::Impl& impl = front->internals();

    IopModuleLoadResult load(const std::vector<uint8_t>& image, const char* args = nullptr, uint32_t length = 0)
    {
        // No file is opened, since the bytes are passed in. The path only supplies the name the
        // module is filed under, "mod.irx".
        return impl.loadModuleImage("host0:mod.irx", image, reinterpret_cast<const uint8_t*>(args), length);
    }
};

}  // namespace

TEST_F(Loader, ShortAndForeignFiles)
{
    std::vector<uint8_t> image = irxWith(code({jr(31), nop})).build();
    // One byte short of the 52-byte ELF header. Such a file is refused without a log line.
    image.resize(51);
    EXPECT_EQ(load(image).moduleId, -1);
    EXPECT_TRUE(host.lines.empty());

    ElfFileBuilder foreign = irxWith(code({jr(31), nop}));
    // 3 is the machine number of the Intel 386, where MIPS is 8. Cutting the file to exactly 52
    // bytes leaves a whole header, so the machine check is reached.
    foreign.machine = 3;
    image = foreign.build();
    image.resize(52);
    const IopModuleLoadResult result = load(image);
    // Here loaded is true although no module was placed, so a caller has to look at moduleId to
    // know whether there is one.
    EXPECT_TRUE(result.loaded);
    EXPECT_EQ(result.moduleId, -1);
    EXPECT_EQ(result.startResult, -1);
    EXPECT_TRUE(host.logged("[IOP] rejected invalid/non-MIPS IRX ELF"));
}

TEST_F(Loader, ModulesAreLaidOneAfterAnotherInTheArena)
{
    const std::vector<uint8_t> image = irxWith(code({jr(31), addiu(2, 0, 0)}), 0x5000).build();
    const IopModuleLoadResult first = load(image);
    EXPECT_EQ(first.moduleId, 1);
    EXPECT_EQ(impl.modules.at(1).base, 0x10000u);
    // The segment claims 0x5000 bytes for two instructions, and the cursor moves by the claim:
    // 0x10000 + 0x5000 = 0x15000, which is the second module's base.
    EXPECT_EQ(impl.arenaCursor, 0x15000u);
    EXPECT_EQ(load(image).moduleId, 2);
    EXPECT_EQ(impl.modules.at(2).base, 0x15000u);
    EXPECT_EQ(impl.modules.at(2).name, "mod.irx");
    EXPECT_TRUE(host.logged("[IOP] loaded IRX id=2 entry=0x15000 base=0x15000 start=0"));
}

TEST_F(Loader, TheArenaEndsBelow0x120000)
{
    const std::vector<uint8_t> image = irxWith(code({jr(31), nop}), 0x10100).build();
    IrxLoadResult fits = loadIrxElf(image.data(), image.size(), impl.bus, 0x10000);
    EXPECT_EQ(fits.status, IrxLoadStatus::Loaded);
    EXPECT_EQ(fits.newCursor, 0x20100u);
    // The direct call above hands its new cursor back in the result, so the emulator's own is set
    // by hand. 0x110000 + 0x10100 = 0x120100 runs past the end of the arena.
    impl.arenaCursor = 0x110000;
    EXPECT_EQ(load(image).moduleId, -1);
    EXPECT_TRUE(host.logged("[IOP] module arena exhausted"));
}

TEST_F(Loader, ExecutablesLoadInPlaceWhenTheyCan)
{
    ElfFileBuilder elf;
    elf.entry = 0x100000;
    elf.segments.push_back({1, 0x100000, 0, 5, code({jr(31), addiu(2, 0, 5)})});
    // Both temporaries live until the full expression ends, so the pointer from one build and the
    // size from the other are valid during the call. They agree because the builder is unchanged
    // in between.
    IrxLoadResult placed = loadIrxElf(elf.build().data(), elf.build().size(), impl.bus, 0x10000);
    EXPECT_EQ(placed.base, 0x100000u);
    // A program placed at its own link address takes nothing from the arena, so the cursor stays
    // where it was.
    EXPECT_EQ(placed.newCursor, 0x10000u);
    EXPECT_EQ(impl.bus.read32(0x100004), addiu(2, 0, 5));

    // 0x8000 lies below the arena, so this program is moved to the cursor. Its entry moves by the
    // same 0x8000 and ends at 0x10000.
    elf.entry = 0x8000;
    elf.segments[0].vaddr = 0x8000;
    placed = loadIrxElf(elf.build().data(), elf.build().size(), impl.bus, 0x10000);
    EXPECT_EQ(placed.base, 0x10000u);
    EXPECT_EQ(placed.entry, 0x10000u);
}

TEST_F(Loader, Hi16PairsWithTheFirstLo16OfItsSymbolAndCarries)
{
    const std::vector<uint8_t> text = code({lui(8, 0x1234), addiu(8, 8, 0x7FF0), addiu(8, 8, 0x0010)});
    const std::vector<uint8_t> rel = code({0, info(1, 5), 4, info(1, 6), 8, info(1, 6)});
    // Section index 0 leaves the symbol's value at 0x20, without the image base added.
    const std::vector<uint8_t> image = relocatable(text, 9, rel, 0x20, 0).build();
    IrxLoadResult placed = loadIrxElf(image.data(), image.size(), impl.bus, 0x10000);
    ASSERT_EQ(placed.status, IrxLoadStatus::Loaded);
    EXPECT_TRUE(placed.allRelocationsApplied);
    // The pair holds 0x12340000 + 0x7FF0, and adding 0x20 gives 0x12348010. The CPU sign-extends
    // the low half 0x8010, so the upper half must be 0x1235 to make up for it. Pairing with the
    // second LO16 would give 0x12340030 and leave 0x1234 unchanged.
    EXPECT_EQ(impl.bus.read32(0x10000), lui(8, 0x1235));
    EXPECT_EQ(impl.bus.read32(0x10004), addiu(8, 8, 0x8010));
    EXPECT_EQ(impl.bus.read32(0x10008), addiu(8, 8, 0x0030));
}

TEST_F(Loader, WordAndJumpRelocations)
{
    // A symbol in section 1 moves with the image; R_MIPS_26 on RELA ignores the addend.
    const std::vector<uint8_t> text = code({0x100, jal(0x40), 0x10});
    const std::vector<uint8_t> rela = code({0, info(1, 2), 0x1000, 4, info(1, 4), 0x1000, 8, info(1, 1), 0x10});
    const std::vector<uint8_t> image = relocatable(text, 4, rela, 0x8, 1).build();
    IrxLoadResult placed = loadIrxElf(image.data(), image.size(), impl.bus, 0x10000);
    ASSERT_EQ(placed.status, IrxLoadStatus::Loaded);
    // The symbol is 0x8 + 0x10000 = 0x10008. The entry's addend 0x1000 replaces the 0x100 stored
    // in the word, so the result is 0x11008 and not 0x11108.
    EXPECT_EQ(impl.bus.read32(0x10000), 0x1000u + 0x10008);
    // The jump keeps its stored target 0x40 as the addend. Using the entry's 0x1000 would give
    // another target.
    EXPECT_EQ(impl.bus.read32(0x10004), jal(0x40 + 0x10008));
    EXPECT_EQ(impl.bus.read32(0x10008), 0x0018u);  // R_MIPS_16 keeps the low half of A + S
}

TEST_F(Loader, AnUnsupportedRelocationWarnsOnceAndTheModuleStillStarts)
{
    const std::vector<uint8_t> text = code({jr(31), addiu(2, 0, 0), 0xAAAA5555});
    // Two entries of type 10 name the same word at offset 8. It lies behind the return and its
    // delay slot, so it is not executed and the start routine can still answer 0.
    const std::vector<uint8_t> rel = code({8, info(1, 10), 8, info(1, 10)});
    const std::vector<uint8_t> image = relocatable(text, 9, rel, 0, 0).build();
    const IopModuleLoadResult result = load(image);
    EXPECT_EQ(result.moduleId, 1);
    EXPECT_EQ(result.startResult, 0);
    EXPECT_EQ(impl.bus.read32(0x10008), 0xAAAA5555u);
    // Counted over all host lines, because a check that the line was logged would also pass with
    // one warning per entry.
    int warnings = 0;
    for (const auto& line : host.lines)
        warnings += line.second == "[IOP] one or more IRX relocations were unsupported";
    EXPECT_EQ(warnings, 1);
}

TEST_F(Loader, SectionsPlacedFromTheBaseReserveWhatTheyTake)
{
    // No segments: two allocated sections at address 0, each 0x800 bytes,
    // are laid one after the other although their addresses claim 0x800.
    ElfFileBuilder elf;
    elf.type = kIrxType;
    elf.entry = 0;
    elf.sections.push_back({1, kShfAlloc, 0, std::vector<uint8_t>(0x800, 1), 0, 0, 16, 0});
    // Type 8 is a section without file bytes. Its size comes from the last field, 0x800, and it
    // must be given room like the one before it.
    elf.sections.push_back({8, kShfAlloc, 0, {}, 0, 0, 16, 0, 0x800});
    const std::vector<uint8_t> image = elf.build();
    IrxLoadResult placed = loadIrxElf(image.data(), image.size(), impl.bus, 0x10000);
    ASSERT_EQ(placed.status, IrxLoadStatus::Loaded);
    EXPECT_EQ(placed.size, 0x1000u);
    EXPECT_EQ(placed.newCursor, 0x11000u);
    // 0x11F000 + 0x1000 ends at exactly 0x120000, which is already too far. Counting only the
    // 0x800 bytes that the addresses span would wrongly let it fit.
    placed = loadIrxElf(image.data(), image.size(), impl.bus, 0x11F000);
    EXPECT_EQ(placed.status, IrxLoadStatus::ArenaExhausted);
}

TEST_F(Loader, TheStartRoutineSeesItsArgumentsInAFreedHeapBlock)
{
    // Stores a0, a1 and the word at a1, answers 1.
    const std::vector<uint8_t> text = code({sw(4, 0, 0x3000), sw(5, 0, 0x3004), lw(8, 5, 0), nop, sw(8, 0, 0x3008),
                                            jr(31), addiu(2, 0, 1)});
    const IopModuleLoadResult result = load(irxWith(text).build(), "abc", 3);
    EXPECT_EQ(result.moduleId, 1);
    EXPECT_EQ(result.startResult, 1);
    EXPECT_FALSE(impl.modules.at(1).resident);
    // The code stores its findings at 0x3000, below the arena's start at 0x10000, so they cannot
    // overwrite the module. a0 is the length in bytes, not a count of strings.
    EXPECT_EQ(impl.bus.read32(0x3000), 3u);
    EXPECT_EQ(impl.bus.read32(0x3004), 0x120000u);
    // "abc" read as a little-endian word, with the zero terminator that follows the arguments as
    // its top byte.
    EXPECT_EQ(impl.bus.read32(0x3008), 0x00636261u);
    // The block is released once the start routine has returned, so a module that needs its
    // arguments later must copy them.
    EXPECT_TRUE(impl.bus.heap().blocks().empty());
}

TEST_F(Loader, AModuleInformationHeaderGivesEntryAndGp)
{
    ElfFileBuilder elf = irxWith(code({nop, jr(31), addu(2, 28, 0)}));
    // The second word is the entry and the third the gp. Entry 4 wins over the ELF header's 0, so
    // the leading nop is skipped, and both values get the 0x10000 base added.
    elf.segments.push_back({0x70000080, 0, 0, 0, code({0, 4, 0x8000})});
    const IopModuleLoadResult result = load(elf.build());
    EXPECT_EQ(result.startResult, 0x18000);
    EXPECT_EQ(impl.modules.at(1).entry, 0x10004u);
}

// The gp comes from the module information, else the first MIPS register
// information segment, else section; a source whose gp is 0 gives way to the
// next, and only the first segment or section of a kind counts.
TEST_F(Loader, TheGpComesFromTheFirstSourceThatGivesOne)
{
    constexpr uint32_t kInformation = 0x70000080, kReginfoSegment = 0x70000000, kReginfoSection = 0x70000006;
    const auto information = [](uint32_t gp) { return ElfSegmentSpec{kInformation, 0, 0, 0, code({0, 0, gp})}; };
    const auto segment = [](uint32_t gp) {
        // Register information holds the general register mask, four coprocessor masks and then
        // the gp as its sixth word.
        return ElfSegmentSpec{kReginfoSegment, 0, 0, 0, code({0, 0, 0, 0, 0, gp})};
    };
    const auto section = [](uint32_t gp) { return ElfSectionSpec{kReginfoSection, 0, 0, code({0, 0, 0, 0, 0, gp})}; };
    struct Case {
        const char* name;
        std::vector<ElfSegmentSpec> segments;
        std::vector<ElfSectionSpec> sections;
        int32_t gp;  // as the start routine returns it, after the 0x10000 bias
    };
    // A gp of 0 counts as not given and stays 0 without the base added. That is why two cases
    // expect 0 and not 0x10000.
    const Case cases[] = {
        {"information first", {information(0x8000), segment(0x9000)}, {section(0xA000)}, 0x18000},
        {"information without gp", {information(0), segment(0x9000)}, {}, 0x19000},
        {"segment before section", {segment(0x9000)}, {section(0xA000)}, 0x19000},
        {"only the first segment", {segment(0), segment(0x9000)}, {}, 0},
        {"section after a segment without gp", {segment(0)}, {section(0xA000)}, 0x1A000},
        {"no source", {}, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each in an emulator of its own, so that each module is placed where the first one is.
        iop_test::FakeIopHost freshHost;
        std::unique_ptr<IopEmulator> fresh = IopEmulator::create(freshHost);
        // The return's delay slot copies register 28, the gp, into the result register, so the
        // start result shows the gp the loader chose.
        ElfFileBuilder elf = irxWith(code({nop, jr(31), addu(2, 28, 0)}));
        elf.segments.insert(elf.segments.end(), c.segments.begin(), c.segments.end());
        if (!c.sections.empty())
            elf.sections.push_back({0, 0, 0, {}, 0, 0, 0, 0});
        elf.sections.insert(elf.sections.end(), c.sections.begin(), c.sections.end());
        const std::vector<uint8_t> image = elf.build();
        EXPECT_EQ(fresh->internals().loadModuleImage("host0:mod.irx", image, nullptr, 0).startResult, c.gp);
    }
}

TEST_F(Loader, MutatedImagesAreLoadedOrRefused)
{
    const std::vector<uint8_t> text = code({lui(8, 0x1234), addiu(8, 8, 0x7FF0), jr(31), nop});
    const std::vector<uint8_t> rel = code({0, info(1, 5), 4, info(1, 6)});
    const std::vector<uint8_t> original = relocatable(text, 9, rel, 0x20, 1).build();
    // A fixed seed makes each run produce the same images, so a failing round can be repeated.
    uint32_t seed = 12345;
    IopBus bus;
    for (int round = 0; round < 400; ++round) {
        std::vector<uint8_t> image = original;
        // Rounds make one to four changes. Every third round overwrites whole bytes, while the
        // others flip one bit, which keeps more of the headers plausible.
        for (int flips = 0; flips < 1 + round % 4; ++flips) {
            seed = seed * 1103515245 + 12345;
            const size_t at = (seed >> 8) % image.size();
            seed = seed * 1103515245 + 12345;
            image[at] = round % 3 == 0 ? uint8_t(seed >> 16) : uint8_t(image[at] ^ (1u << ((seed >> 16) & 7)));
        }
        // Cuts the file to 0 to 99 percent of its length. This comes after the changes, which take
        // a remainder by the size and need it above zero.
        if (round % 7 == 0)
            image.resize(image.size() * (seed % 100) / 100);
        // The bus is shared by all rounds, so it is emptied to keep one image's bytes from
        // reaching the next. Only placement runs here and the mutated code is not started.
        bus.reset();
        const IrxLoadResult placed = loadIrxElf(image.data(), image.size(), bus, 0x10000);
        EXPECT_LE(uint32_t(placed.status), 3u);
        // A cursor still at 0x10000 means that nothing was taken from the arena, as for a program
        // loaded in place.
        if (placed.status == IrxLoadStatus::Loaded && placed.newCursor != 0x10000) {
            EXPECT_LE(placed.newCursor, 0x11FFFFu);
        }
    }
}
