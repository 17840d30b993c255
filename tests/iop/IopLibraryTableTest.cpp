// Import stub recognition, export tables with their versions, and the
// dispatch of a stub call to a handler, an export or the unhandled report.
#include "FakeIopHost.h"
#include "IopAsm.h"
#include "iop/IopEmulatorImpl.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace vaxo::iop;
using namespace vaxo::iop::detail;
using namespace iop_asm;

namespace {

// An import table at `header` with the given stubs (export indices).
void placeImports(IopBus& bus, uint32_t header, const char* name, uint16_t version, std::vector<uint16_t> indices)
{
    // The header is the magic word, the version at byte 8 and the name at byte 12, with stubs from
    // byte 20. Each stub is a return jump followed by an instruction that writes to register 0, so
    // it changes nothing and its low 16 bits can carry the export index. Two zero words end the
    // table.
    bus.write32(header, kIopImportTableMagic);
    bus.write16(header + 8, version);
    // The name field is eight bytes filled up with zeros; a name of eight characters has no
    // terminator.
    char padded[8] = {};
    std::memcpy(padded, name, std::min<size_t>(std::strlen(name), 8));
    bus.writeBlock(header + 12, padded, 8);
    uint32_t at = header + 20;
    for (uint16_t index : indices) {
        bus.write32(at, kIopStubReturn);
        bus.write32(at + 4, 0x24000000u | index);
        at += 8;
    }
    bus.write32(at, 0);
    bus.write32(at + 4, 0);
}

// The header matches the import table except for its magic. One address per function follows from
// byte 20, and since a zero word ends the list, no function in it can be 0.
void placeExports(IopBus& bus, uint32_t header, const char* name, uint16_t version, std::vector<uint32_t> functions)
{
    bus.write32(header, kIopExportTableMagic);
    bus.write16(header + 8, version);
    char padded[8] = {};
    std::memcpy(padded, name, std::min<size_t>(std::strlen(name), 8));
    bus.writeBlock(header + 12, padded, 8);
    uint32_t at = header + 20;
    for (uint32_t f : functions) {
        bus.write32(at, f);
        at += 4;
    }
    bus.write32(at, 0);
}

struct Libraries : ::testing::Test {
    iop_test::FakeIopHost host;
    std::unique_ptr<IopEmulator> front = IopEmulator::create(host);
    IopEmulator::Impl& impl = front->internals();
    IopBus& bus = impl.bus;
    IopLibraryTable& table = impl.libraries;
};

}  // namespace

TEST_F(Libraries, StubsAreRecognisedOnlyOnTheirEightByteGrid)
{
    placeImports(bus, 0x12000, "sifcmd", 0x0101, {0, 1, 2, 3, 4, 5});
    // A stray stub pair off the grid.
    bus.write32(0x12038, kIopStubReturn);
    bus.write32(0x1203C, kIopStubReturn);
    bus.write32(0x12040, 0x24000009);
    // The stubs start at 0x12014. 0x12038 lies 36 bytes further on, which is no multiple of 8, so
    // it is rejected although it holds the right instruction.
    EXPECT_FALSE(table.findImport(0x12038).has_value());
    // The address comes through the 0x80000000 mirror of memory. 0x12024 is 16 bytes past the
    // first stub, which makes it index 2.
    auto call = table.findImport(0x80012024);
    ASSERT_TRUE(call.has_value());
    EXPECT_EQ(call->library, "sifcmd");
    EXPECT_EQ(call->index, 2);
    EXPECT_EQ(call->version, 0x0101);
}

TEST_F(Libraries, AStubBehindTheTerminatorIsNotAnImportOfThatTable)
{
    placeImports(bus, 0x12000, "sysclib", 0x0101, {0});
    bus.write32(0x12024, kIopStubReturn);
    bus.write32(0x12028, 0x24000001);
    EXPECT_TRUE(table.findImport(0x12014).has_value());
    // 0x12024 is on the eight-byte grid, but the zero pair at 0x1201C ends the table before it.
    EXPECT_FALSE(table.findImport(0x12024).has_value());
}

TEST_F(Libraries, ExportVersionsAndRegistration)
{
    placeExports(bus, 0x20000, "mylib", 0x0102, {0x30000, 0x30010});
    placeExports(bus, 0x20100, "other", 0x0101, {0x31000});
    ASSERT_TRUE(table.registerLibrary(0x80020000));
    ASSERT_TRUE(table.registerLibrary(0x20100));
    // Names match whatever their case. With the same-major flag, version 0x0102 serves a request
    // for 0x0101 but not one for 0x0201, and an index past the last function finds 0.
    EXPECT_EQ(table.findExport("MYLIB", 1, 0x0101 | kIopVersionSameMajor), 0x30010u);
    EXPECT_EQ(table.findExport("MYLIB", 1, 0x0201 | kIopVersionSameMajor), 0u);
    EXPECT_EQ(table.findExport("mylib", 2, 0x0101 | kIopVersionSameMajor), 0u);
    EXPECT_EQ(table.findExport("mylib2", 0, 0), 0u);

    placeExports(bus, 0x20200, "mylib", 0x0104, {0x32000});
    ASSERT_TRUE(table.registerLibrary(0x20200));
    EXPECT_EQ(table.findLibraryAddress("mylib", 0x0101 | kIopVersionSameMajor), 0x20200u);
    // Registering the same address again replaces; one release removes it.
    ASSERT_TRUE(table.registerLibrary(0x20200));
    // Registered and released addresses may come through different memory mirrors; both are
    // reduced to the same physical address.
    EXPECT_TRUE(table.releaseLibrary(0xA0020200));
    EXPECT_FALSE(table.releaseLibrary(0x20200));
    EXPECT_EQ(table.findLibraryAddress("mylib", 0), 0x20000u);
    // There is no magic word at 0x20004, so nothing can be registered from it.
    EXPECT_FALSE(table.registerLibrary(0x20004));
}

TEST_F(Libraries, ExportTablesAreLimitedTo1024Entries)
{
    std::vector<uint32_t> functions(1025, 0x30000);
    placeExports(bus, 0x20000, "big", 0x0101, functions);
    EXPECT_FALSE(table.registerLibrary(0x20000));
    // Dropping one entry leaves exactly 1024, and writing the table again puts the ending zero
    // where the last entry was.
    functions.pop_back();
    placeExports(bus, 0x20000, "big", 0x0101, functions);
    EXPECT_TRUE(table.registerLibrary(0x20000));
}

TEST_F(Libraries, LibraryMode)
{
    placeExports(bus, 0x20000, "mylib", 0x0101, {0x30000});
    bus.write16(0x2000A, 0xFFFF);
    EXPECT_EQ(table.setLibraryMode(0, 6), -214);
    // Only 11 bytes remain between this address and the 2 MB end of memory, too few for a header.
    EXPECT_EQ(table.setLibraryMode(0x1FFFF5, 6), -213);
    EXPECT_EQ(table.setLibraryMode(0x20004, 6), -213);
    EXPECT_EQ(table.setLibraryMode(0x20000, 2), 0);
    // Only the two bits under mask 6 change: mode 2 keeps bit 1 set and clears bit 2, so 0xFFFF
    // becomes 0xFFFB.
    EXPECT_EQ(bus.read16(0x2000A), 0xFFFBu);
}

TEST_F(Libraries, DispatchByLibraryName)
{
    struct Case {
        const char* library;
        uint16_t index;
        bool warns;
        uint32_t v0;  // v0 starts at 0x77
    };
    const Case cases[] = {
        {"SIFCMD", 3, false, 0x77},     // sifcmd, no handler took it, no report
        {"SifCmd", 3, false, 0x77},
        {"THBASE", 99, false, 0x77},
        {"sifcmd2", 3, true, 0},        // not sifcmd: the export look-up reports it
        {"ioman", 4, true, 0},
        {"dmacman", 7, false, 0},
        {"secrman", 4, false, 0},
        {"secrman", 6, true, 0},
        {"modload", 13, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.library) + ":" + std::to_string(c.index));
        host.lines.clear();
        bus.reset();
        placeImports(bus, 0x12000, c.library, 0x0101, {c.index});
        // v0 is preset to 0x77 so that a call that leaves it alone can be told from one that
        // answers 0. The jal overwrites register 31, so the code rebuilds the address that ends
        // callGuest, 0x1FFFFF04, before it returns.
        place(bus, 0x2000, {addiu(2, 0, 0x77), jal(0x12014), nop, lui(31, 0x1FFF), ori(31, 31, 0xFF04), jr(31), nop});
        EXPECT_EQ(impl.callGuest(0x2000, 0, 0, 0, 0, 0), c.v0);
        EXPECT_EQ(host.logged("[IOP] unhandled import " + std::string(c.library) + ":" + std::to_string(c.index) +
                              " version=0x101 pc=0x12014"),
                  c.warns);
    }
}

TEST_F(Libraries, AnImportOfARegisteredLibraryRunsItsExport)
{
    // The export answers a0 + 1.
    place(bus, 0x30000, {jr(31), addiu(2, 4, 1)});
    placeExports(bus, 0x20000, "mylib", 0x0102, {0x30000});
    ASSERT_TRUE(table.registerLibrary(0x20000));
    placeImports(bus, 0x12000, "MyLib", 0x0101, {0});
    // Register 31 is kept on the stack across the jal, which overwrites it. The argument 9 is set
    // in the delay slot, so the export answers 10.
    place(bus, 0x2000, {addiu(29, 29, -8), sw(31, 29, 0), jal(0x12014), addiu(4, 0, 9), lw(31, 29, 0), nop, jr(31),
                        addiu(29, 29, 8)});
    EXPECT_EQ(impl.callGuest(0x2000, 0, 0, 0, 0, 0), 10u);
    EXPECT_TRUE(host.lines.empty());
}

TEST_F(Libraries, ALoadInTheCallsDelaySlotHasLandedWhenTheHandlerRuns)
{
    placeImports(bus, 0x12000, "dmacman", 0x0101, {0});
    place(bus, 0x2000, {jal(0x12014), lw(4, 5, 0)});
    bus.write32(0x3000, 0x1234);
    IopCpuContext context;
    context.pc = 0x2000;
    context.gpr[5] = 0x3000;
    ASSERT_TRUE(impl.stepContext(context));
    ASSERT_TRUE(impl.stepContext(context));
    // After two steps the lw in the delay slot has run but its value is still on the way. Stepping
    // onto the stub must deliver it first, or the handler would read a stale a0.
    EXPECT_TRUE(context.pendingLoad);
    ASSERT_TRUE(impl.stepContext(context));  // the stub
    EXPECT_FALSE(context.pendingLoad);
    EXPECT_EQ(context.gpr[4], 0x1234u);
    // Handling the stub also performs its return, to the instruction after the delay slot.
    EXPECT_EQ(context.pc, 0x2008u);
}
