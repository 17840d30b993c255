// An IRX module built from our own C and assembly, loaded through the runtime
// from a host0: folder: placement at 0x10000, its relocations read back, the
// start routine's arguments, the load line, an unknown import's warning, and
// the same import served by a registered export table on a second load.
#include "iop/IopCoreServices.h"
#include "iop/IopEmulatorImpl.h"

#include "HostPaths.h"
#include "PS2Runtime.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include <unistd.h>

namespace {

std::vector<uint8_t> readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The link addresses of the fixture's symbols, from its symbol table.
std::map<std::string, uint32_t> symbolsOf(const std::vector<uint8_t>& elf)
{
    auto u32 = [&](size_t at) { uint32_t v; std::memcpy(&v, &elf[at], 4); return v; };
    auto u16 = [&](size_t at) { uint16_t v; std::memcpy(&v, &elf[at], 2); return uint32_t(v); };
    std::map<std::string, uint32_t> symbols;
    const uint32_t shoff = u32(32), shnum = u16(48);
    for (uint32_t i = 0; i < shnum; ++i) {
        const size_t sh = shoff + 40 * i;
        if (u32(sh + 4) != 2)
            continue;
        const size_t strings = u32(shoff + 40 * u32(sh + 24) + 16);
        for (uint32_t at = u32(sh + 16); at < u32(sh + 16) + u32(sh + 20); at += 16)
            symbols[reinterpret_cast<const char*>(&elf[strings + u32(at)])] = u32(at + 4);
    }
    return symbols;
}

std::string hex(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%x", value);
    return text;
}

class IrxModuleProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(runtime.memory.initialize());
        std::filesystem::create_directories(folder / "modules");
        std::filesystem::copy_file(LYR_IRX_FIXTURE, folder / "modules" / "FIXTURE.IRX",
                                   std::filesystem::copy_options::overwrite_existing);
        HostPaths paths = getHostPaths();
        paths.hostRoot = folder;
        setHostPaths(paths);
        symbols = symbolsOf(readFile(LYR_IRX_FIXTURE));
    }
    void TearDown() override
    {
        makeDefaultHostPaths();
        std::filesystem::remove_all(folder);
    }

    uint32_t seen(uint32_t base, int index)
    {
        uint32_t value = 0;
        EXPECT_TRUE(runtime.readIopMemory(base + symbols.at("seen") + 4 * uint32_t(index), &value, 4));
        return value;
    }

    // Per test and process: ctest runs the tests of this fixture side by side.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() /
        ("lyr_irx_module_program_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
         "_" + std::to_string(::getpid()));
    PS2Runtime runtime;
    std::map<std::string, uint32_t> symbols;
};

}  // namespace

TEST_F(IrxModuleProgram, LoadsRelocatesAndStartsFromTheHostFolder)
{
    const uint8_t arguments[] = {'a', 'b', 'c'};
    ::testing::internal::CaptureStderr();
    const IopModuleLoadResult result = runtime.loadIopModule("host0:modules/FIXTURE.IRX", arguments, 3);
    const std::string log = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(result.loaded);
    ASSERT_EQ(result.moduleId, 1);
    EXPECT_EQ(result.startResult, 0);
    const uint32_t base = 0x10000;
    EXPECT_NE(log.find("[vaxoIOP:warning] [IOP] unhandled import lyrtest:0 version=0x101 pc=0x" +
                       hex(base + symbols.at("lyrtest_answer")) + "\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("[vaxoIOP] [IOP] loaded IRX id=1 entry=0x10000 base=0x10000 start=0\n"), std::string::npos)
        << log;

    // The link address of `seen` has a low half of 0x8000 or more: its HI16 carried.
    ASSERT_GE(symbols.at("seen") & 0xFFFF, 0x8000u);
    EXPECT_EQ(seen(base, 0), 3u);
    EXPECT_EQ(seen(base, 1), 0x120000u);  // the argument block on the IOP heap
    EXPECT_EQ(seen(base, 2), uint32_t('a'));
    EXPECT_EQ(seen(base, 3), 0u);  // the terminator after the arguments
    EXPECT_EQ(seen(base, 4), 15u);  // a call through R_MIPS_26
    EXPECT_EQ(seen(base, 5), base + symbols.at("seen"));  // R_MIPS_32 in data
    EXPECT_EQ(seen(base, 6), base + symbols.at("triple"));
    EXPECT_EQ(seen(base, 7), base + symbols.at("seen"));  // HI16/LO16
    EXPECT_EQ(seen(base, 8), base + symbols.at("_gp"));
    EXPECT_EQ(seen(base, 9), 0u);  // the unhandled import answered 0
    auto* core = dynamic_cast<vaxo::iop::IopCoreServices*>(runtime.iopSide.get());
    ASSERT_NE(core, nullptr);
    EXPECT_TRUE(core->iopEmulator().internals().bus.heap().blocks().empty());  // the argument block was freed
    ASSERT_TRUE(core->iopEmulator().internals().libraries.registerLibrary(base + symbols.at("lyrtest_exports")));
    ::testing::internal::CaptureStderr();
    const IopModuleLoadResult second = runtime.loadIopModule("host0:modules/FIXTURE.IRX", nullptr, 0);
    const std::string secondLog = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(second.moduleId, 2);
    EXPECT_EQ(second.startResult, 107);  // the first module's export: 7 + 100
    const uint32_t secondBase = core->iopEmulator().internals().modules.at(2).base;
    EXPECT_EQ(secondBase, base + ((symbols.at("_gp") - 0x7FF0 + 0xFF) & ~0xFFu));
    EXPECT_EQ(seen(secondBase, 0), 0u);
    EXPECT_EQ(seen(secondBase, 1), 0u);
    EXPECT_EQ(secondLog.find("unhandled import"), std::string::npos) << secondLog;
}

TEST_F(IrxModuleProgram, AModuleOutsideTheHostFolderIsNotRead)
{
    // cdrom0: and climbing host0: paths reach no file; the known name falls
    // back to a high-level module, an unknown one fails.
    EXPECT_EQ(runtime.loadIopModule("cdrom0:\\MODULES\\SIO2MAN.IRX;1", nullptr, 0).moduleId, 0x40000000);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(runtime.loadIopModule("host0:modules/../../" + folder.filename().string() + "/modules/FIXTURE.IRX", nullptr, 0)
                  .moduleId,
              -1);
    ::testing::internal::GetCapturedStderr();
}
