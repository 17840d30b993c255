// The IOP system libraries: sysclib's memory and string functions, the
// unformatted printf family, sysmem and heaplib blocks, loadcore, AddDrv/DelDrv.
#include "FakeIopHost.h"
#include "IopAsm.h"
#include "iop/IopEmulatorImpl.h"
#include "iop/IopSystemLibraries.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace vaxo::iop;
using namespace vaxo::iop::detail;
using namespace iop_asm;

namespace {

using Handler = bool (*)(IopSystemLibraries&, uint32_t, IopCpuContext&);

// Builds its own library object over the emulator's bus, library list and driver table, so a test
// can call a handler directly and then see the effect through impl.
struct SystemLibraries : ::testing::Test {
    iop_test::FakeIopHost host;
    std::unique_ptr<IopEmulator> front = IopEmulator::create(host);
    IopEmulator::Impl& impl = front->internals();
    IopBus& bus = impl.bus;
    IopSystemLibraries system{impl.bus, impl.host, impl.libraries, impl.drivers, impl};
    IopCpuContext context;

    uint32_t call(Handler handler, uint32_t index, std::initializer_list<uint32_t> args)
    {
        int n = reg::a0;
        for (uint32_t a : args)
            context.gpr[n++] = a;
        EXPECT_TRUE(handler(system, index, context)) << index;
        return context.gpr[reg::v0];
    }
    uint32_t sysclib(uint32_t index, std::initializer_list<uint32_t> args) { return call(handleSysclib, index, args); }
    void text(uint32_t address, const char* s) { bus.writeBlock(address, s, uint32_t(std::strlen(s) + 1)); }
    std::string read(uint32_t address) { return bus.readString(address, 256); }
};

}  // namespace

TEST_F(SystemLibraries, SysclibTable)
{
    text(0x3000, "abcdef");
    sysclib(13, {0x3002, 0x3000, 4});  // memmove up, overlapping
    EXPECT_EQ(read(0x3000), "ababcd");
    text(0x3000, "abcdef");
    sysclib(13, {0x3000, 0x3002, 4});  // memmove down
    EXPECT_EQ(read(0x3000), "cdefef");
    text(0x3000, "abcdef");
    // An ascending byte copy is expected: each step reads the byte the step before wrote, so 'a'
    // spreads over offsets 1 to 4 and the 'f' stays.
    EXPECT_EQ(sysclib(12, {0x3001, 0x3000, 4}), 0x3001u);  // memcpy one up repeats the first byte
    EXPECT_EQ(read(0x3000), "aaaaaf");

    // In "hello" the first l is at offset 2 and the last at 3, and a search for 0 finds the
    // terminator at 5. Index 10 looks at no more bytes than its third argument: 5 reach the o at
    // offset 4, 4 do not.
    text(0x3100, "hello");
    struct Case {
        uint32_t index;
        std::initializer_list<uint32_t> args;
        uint32_t v0;
    } cases[] = {
        {21, {0x3100, 0}, 0x3105},  {21, {0x3100, 'l'}, 0x3102}, {32, {0x3100, 'l'}, 0x3103},
        {32, {0x3100, 'z'}, 0},     {27, {0x3100}, 5},           {5, {0, 0}, 1},
        {6, {'q'}, 'Q'},            {10, {0x3100, 'o', 5}, 0x3104}, {10, {0x3100, 'o', 4}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sysclib(c.index, c.args), c.v0) << c.index;

    text(0x3200, "");
    EXPECT_EQ(sysclib(34, {0x3100, 0x3200}), 0x3100u);  // empty needle
    text(0x3200, "llo");
    EXPECT_EQ(sysclib(34, {0x3100, 0x3200}), 0x3102u);
    // 'o' sorts before 'p', so the result is negative, which shows only through the signed cast.
    // The first four characters agree, so the limit of 4 below gives 0.
    text(0x3200, "hellp");
    EXPECT_LT(int32_t(sysclib(22, {0x3100, 0x3200})), 0);
    EXPECT_EQ(sysclib(29, {0x3100, 0x3200, 4}), 0u);
}

TEST_F(SystemLibraries, StrtolSetsItsEndAndSaturatesAt32Bits)
{
    // The used field counts the characters consumed, with prefix, sign and excess digits: 4 for
    // "0x1F", 11 for the eleven nines. Index 36 clamps to the signed 32-bit range and 38 to the
    // unsigned one, where "-1" wraps to 0xFFFFFFFF.
    struct Case {
        const char* text;
        uint32_t index, base, v0, used;
    } cases[] = {
        {"0x1F", 36, 16, 31, 4},          {"99999999999", 36, 10, 0x7FFFFFFF, 11},
        {"-99999999999", 36, 10, 0x80000000u, 12}, {"99999999999", 38, 10, 0xFFFFFFFF, 11},
        {"-1", 38, 10, 0xFFFFFFFF, 2},    {"12z", 36, 10, 12, 2},
    };
    for (const Case& c : cases) {
        text(0x3000, c.text);
        EXPECT_EQ(sysclib(c.index, {0x3000, 0x3100, c.base}), c.v0) << c.text;
        EXPECT_EQ(bus.read32(0x3100), 0x3000 + c.used) << c.text;
    }
}

TEST_F(SystemLibraries, MemmoveOutsideRamWritesNothingAndAllocatesNothingLarge)
{
    text(0x3000, "keep");
    // 0x1FFFF0 + 0x20 ends 16 bytes past the 2 MiB of RAM. In the next call 0x100000 + 0xFFFFFFF0
    // would wrap in 32 bits to 0xFFFF0 and look valid. Both still answer their destination.
    EXPECT_EQ(sysclib(13, {0x1FFFF0, 0x3000, 0x20}), 0x1FFFF0u);
    EXPECT_EQ(sysclib(13, {0x3000, 0x100000, 0xFFFFFFF0u}), 0x3000u);
    EXPECT_EQ(read(0x3000), "keep");
}

TEST_F(SystemLibraries, PrintFamilyLogsUnformattedWithTheirLengths)
{
    text(0x3000, "n=%d ok\n");
    // 8 is the length of the format text itself, since %d is left as it is.
    EXPECT_EQ(call(handleStdio, 4, {0x3000}), 8u);
    EXPECT_TRUE(host.logged("[IOP printf] n=%d ok\n"));
    text(0x3100, "hi");
    EXPECT_EQ(call(handleStdio, 7, {0x3100}), 3u);
    EXPECT_TRUE(host.logged("[IOP puts] hi"));
    EXPECT_EQ(call(handleStdio, 12, {0x3100}), 2u);
    EXPECT_EQ(call(handleSysmem, 14, {0x3100}), 2u);
    EXPECT_TRUE(host.logged("[IOP Kprintf] hi"));
    EXPECT_EQ(sysclib(19, {0x3200, 0x3000}), 8u);
    EXPECT_EQ(read(0x3200), "n=%d ok\n");
}

TEST_F(SystemLibraries, SysmemAndHeaplibBlocks)
{
    // Mode 2 asks for the exact address given; 0x180000 is granted further down.
    EXPECT_EQ(call(handleSysmem, 4, {2, 0x100, 0x100000}), 0u);  // below the heap
    const uint32_t block = call(handleSysmem, 4, {0, 0x100, 0});
    ASSERT_NE(block, 0u);
    EXPECT_EQ(block % 16, 0u);
    // An address 8 bytes into the block still finds its start, and index 10 its size. Freeing the
    // block works once; the second attempt answers -1.
    EXPECT_EQ(call(handleSysmem, 9, {block + 8}), block);
    EXPECT_EQ(call(handleSysmem, 10, {block + 8}), 0x100u);
    EXPECT_EQ(call(handleSysmem, 5, {block}), 0u);
    EXPECT_EQ(int32_t(call(handleSysmem, 5, {block})), -1);
    EXPECT_EQ(call(handleSysmem, 6, {}), 0x200000u);
    const uint32_t fixed = call(handleSysmem, 4, {2, 0x40, 0x180000});
    EXPECT_EQ(fixed, 0x180000u);
    const uint32_t handle = call(handleHeaplib, 4, {0x1000, 0});
    ASSERT_NE(handle, 0u);
    const uint32_t part = call(handleHeaplib, 6, {handle, 0x20});
    EXPECT_EQ(call(handleHeaplib, 15, {part}), 0x20u);
    EXPECT_EQ(call(handleHeaplib, 7, {handle, part}), 0u);
    EXPECT_EQ(int32_t(call(handleHeaplib, 7, {handle, part})), -1);
}

TEST_F(SystemLibraries, AddDrvStopsAtSixteenAndDelDrvMatchesCase)
{
    place(bus, 0x2000, {jr(31), addiu(2, 0, 0)});                         // init
    // Stores its argument at 0x3F00, which shows later that it ran and was given the driver's
    // record.
    place(bus, 0x2100, {lui(8, 0), ori(8, 8, 0x3F00), sw(4, 8, 0), jr(31), addiu(0, 0, 0)});  // deinit
    place(bus, 0x3800, {0x2000, 0x2100});                                  // operations
    // Records lie 0x40 apart, each with its name 0x20 in and the operations pointer in its fifth
    // word. The table holds 16, so the last of the 17 is refused.
    for (uint32_t i = 0; i < 17; ++i) {
        const uint32_t record = 0x4000 + i * 0x40;
        const uint32_t name = record + 0x20;
        const std::string label = i == 0 ? "Dev" : "d" + std::to_string(i);
        bus.writeBlock(name, label.c_str(), uint32_t(label.size() + 1));
        place(bus, record, {name, 0, 0, 0, 0x3800});
        EXPECT_EQ(int32_t(call(handleIoman, 20, {record})), i < 16 ? 0 : -1) << i;
    }
    EXPECT_EQ(impl.drivers.drivers.size(), 16u);
    text(0x3000, "dev");
    EXPECT_EQ(int32_t(call(handleIoman, 21, {0x3000})), -1);
    text(0x3000, "Dev");
    EXPECT_EQ(call(handleIoman, 21, {0x3000}), 0u);
    EXPECT_EQ(bus.read32(0x3F00), 0x4000u);
    EXPECT_EQ(impl.drivers.drivers.size(), 15u);
    // A failing init leaves no trace.
    place(bus, 0x2200, {jr(31), addiu(2, 0, 0xFFFF)});
    place(bus, 0x3900, {0x2200, 0});
    // The name at 0x4020 is still "Dev", whose driver was removed above, so there is a free place
    // and no duplicate; what refuses it is the -1 from its init.
    place(bus, 0x5000, {0x4020, 0, 0, 0, 0x3900});
    EXPECT_EQ(int32_t(call(handleIoman, 20, {0x5000})), -1);
    EXPECT_EQ(impl.drivers.drivers.size(), 15u);
}

TEST_F(SystemLibraries, LoadcoreRegistersAndFindsLibrariesBySameMajorVersion)
{
    // The name fills the two words at offset 12 and is written next. The exports start at offset
    // 0x14, which is why the lookup below answers 0x6014.
    place(bus, 0x6000, {kIopExportTableMagic, 0, 0x0102, 0, 0, 0x2000, 0});
    bus.writeBlock(0x600C, "mylib\0\0\0", 8);
    EXPECT_EQ(call(handleLoadcore, 6, {0x6000}), 0u);
    place(bus, 0x6100, {0, 0, 0x0105, 0, 0});
    bus.writeBlock(0x610C, "mylib\0\0\0", 8);
    EXPECT_EQ(call(handleLoadcore, 11, {0x6100}), 0x6014u);
    // The high byte is the major version: a request for 1.5 was served by 1.2, while 2.1 finds
    // nothing.
    bus.write16(0x6108, 0x0201);
    EXPECT_EQ(call(handleLoadcore, 11, {0x6100}), 0u);
    EXPECT_EQ(call(handleLoadcore, 11, {0}), 0u);
    EXPECT_EQ(call(handleLoadcore, 7, {0x6000}), 0u);
    EXPECT_EQ(int32_t(call(handleLoadcore, 7, {0x6000})), -1);
    IopCpuContext other;
    // Called directly because call() expects the index to be taken.
    EXPECT_FALSE(handleLoadcore(system, 18, other));
}
