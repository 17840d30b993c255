// The stand-in game executable: a placeholder at each entry that the game's
// bindings name, recompiled into a module through the game build's own path,
// and a caller that reaches a few of them.
#include "Analysis.h"
#include "Config.h"
#include "ElfImage.h"
#include "GuestProgramRun.h"
#include "graphics/GraphicsHooks.h"
#include "stubs/PadLibrary.h"
#include "game_standin_module_module.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr uint32_t kBoundEntries = 237;
constexpr size_t kStubThunks = 187;  // sceSifSetDma's forwarder shares its thunk

std::vector<recomp::StubNamespace> runtimeStubs()
{
    std::vector<recomp::StubNamespace> known{{"ps2_stubs", {}}, {"ps2_syscalls", {}}};
    for (const std::string& name : recomp::readStubList(GAME_STUB_LIST))
        known[0].stubs.insert(name);
    for (const std::string& name : recomp::readStubList(GAME_SYSCALL_LIST))
        known[1].stubs.insert(name);
    return known;
}

recomp::RecompilerConfig gameBindings()
{
    recomp::RecompilerConfig config;
    recomp::readConfigFile(GAME_BINDINGS, config);
    return config;
}

// The 1-based line of the bindings row that starts with the given text.
size_t rowLine(const std::string& start)
{
    std::ifstream file(GAME_BINDINGS);
    std::string line;
    for (size_t number = 1; std::getline(file, line); ++number)
        if (line.rfind(start, 0) == 0)
            return number;
    return 0;
}

TEST(GameStandInTest, EachBoundEntryIsAThunkAndTheCallerStaysClearOfThem)
{
    const recomp::ElfImage elf = recomp::loadElfFile(GAME_STANDIN_ELF);
    const recomp::ProgramAnalysis program = recomp::analyzeProgram(elf, gameBindings(), runtimeStubs());
    EXPECT_EQ(program.stubs.size(), kStubThunks);
    ASSERT_EQ(program.stubByEntry.size(), kBoundEntries);
    size_t callerFunctions = 0;
    for (const recomp::FunctionInfo& function : program.functions) {
        if (program.stubByEntry.count(function.start)) {
            EXPECT_EQ(function.end, function.start + 4) << std::hex << function.start;
            continue;
        }
        ++callerFunctions;
        const auto bound = program.stubByEntry.lower_bound(function.start);
        EXPECT_TRUE(bound == program.stubByEntry.end() || bound->first >= function.end)
            << std::hex << function.name << " at 0x" << function.start << " covers bound entry 0x" << bound->first;
    }
    EXPECT_GT(callerFunctions, 0u);

    // The generated module's table holds a function at every bound entry.
    PS2Runtime runtime(guest_module_game_standin_module::moduleDescriptor);
    for (const auto& [entry, stub] : program.stubByEntry)
        EXPECT_TRUE(runtime.hasFunction(entry)) << std::hex << entry;
    // So does every entry the game layer hooks, each one reached only through it.
    EXPECT_EQ(program.hooked.size(), gameBindings().hookedEntries.size());
    for (const uint32_t entry : program.hooked)
        EXPECT_TRUE(runtime.hasFunction(entry)) << std::hex << entry;
}

TEST(GameStandInTest, AStubTheRuntimeLacksStopsTheRecompilerAtItsRow)
{
    const recomp::ElfImage elf = recomp::loadElfFile(GAME_STANDIN_ELF);
    struct Case { size_t list; const char* stub; const char* row; };
    for (const Case c : {Case{0, "memset", "stub memset "}, Case{0, "returnOneStub", "stub returnOneStub "},
                         Case{1, "noOpSyscall", "stub ps2_syscalls::noOpSyscall "}}) {
        std::vector<recomp::StubNamespace> known = runtimeStubs();
        ASSERT_EQ(known[c.list].stubs.erase(c.stub), 1u) << c.stub;
        const std::string expected = std::string("game_bindings.txt:") + std::to_string(rowLine(c.row)) + ": ";
        try {
            recomp::analyzeProgram(elf, gameBindings(), known);
            ADD_FAILURE() << c.stub << " missing was accepted";
        } catch (const recomp::AnalysisError& error) {
            EXPECT_THAT(error.what(), HasSubstr(expected)) << c.stub;
            EXPECT_THAT(error.what(), HasSubstr(c.stub));
        }
    }
}

TEST(GameStandInTest, TheCallsReachTheirStubs)
{
    const recomp::ElfImage elf = recomp::loadElfFile(GAME_STANDIN_ELF);
    const recomp::ElfSymbol* buffer = elf.findSymbol("buffer");
    ASSERT_NE(buffer, nullptr);

    auto runtime = guest_program::loadProgram(guest_module_game_standin_module::moduleDescriptor, GAME_STANDIN_ELF);
    ASSERT_TRUE(runtime);
    // CROSS held, so the pressure mask the guest sets shows in its reply.
    setPadReadHook([](int32_t, int32_t, uint8_t* reply, uint64_t) {
        const uint16_t buttons = uint16_t(~kPadCross);
        reply[2] = uint8_t(buttons), reply[3] = uint8_t(buttons >> 8);
        return true;
    });
    const std::string out = guest_program::runSchedulerCaptured(*runtime).out;
    setPadReadHook(nullptr);

    EXPECT_THAT(out, Not(HasSubstr("FAIL")));
    EXPECT_THAT(out, HasSubstr("memset cleared 48 kept 16\n"));
    EXPECT_THAT(out, HasSubstr("memcpy \"stand-in\" strlen 8 strcmp 0\n"));
    EXPECT_THAT(out, HasSubstr("returnOneStub 5 of 5\n"));
    EXPECT_THAT(out, HasSubstr("noOpSyscall 3 of 3\n"));
    EXPECT_THAT(out, HasSubstr("returnArgumentStub 1234 padFixedAnswer 512\n"));
    EXPECT_THAT(out, HasSubstr("pad request 1 cross pressure 255 masked 0\n"));
    EXPECT_THAT(out, HasSubstr("game stand-in: 0 failures\n"));
    // exit stopped the runtime.
    EXPECT_TRUE(runtime->isStopRequested());

    // memset's stub cleared guest memory, and only the bytes asked for.
    const uint8_t* bytes = runtime->memory.rdram + buffer->value;
    for (uint32_t i = 0; i < 64; ++i)
        EXPECT_EQ(bytes[i], i >= 8 && i < 56 ? 0x00 : 0xAA) << i;
}

// The stand-in carried by a lyrport executable built as the game build builds
// it, started the way a player starts a guest ELF of their own.
TEST(GameStandInTest, TheProgramCarryingItBootsItAndEndsWithTheGuestsExit)
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    const std::string command =
        std::string("'") + GAME_STANDIN_PROGRAM + "' '" + GAME_STANDIN_ELF + "' --hidden --mute 2>&1 </dev/null";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char chunk[4096];
    for (size_t n; (n = std::fread(chunk, 1, sizeof(chunk), pipe)) > 0;)
        out.append(chunk, n);
    const int status = ::pclose(pipe);

    ASSERT_TRUE(WIFEXITED(status)) << out;
    EXPECT_EQ(WEXITSTATUS(status), 0) << out;
    EXPECT_THAT(out, Not(HasSubstr("FAIL")));
    EXPECT_THAT(out, HasSubstr("returnOneStub 5 of 5\n"));
    EXPECT_THAT(out, HasSubstr("game stand-in: 0 failures\n"));
    // The game layer's hooks went in over functions at each of their entries.
    EXPECT_THAT(out, Not(HasSubstr("No exact recompiled function")));
}

}  // namespace
