// The game layer's start-up: the host front end LY1_RAYLIB chooses, the VU1
// back end of LY1_VU1, the V-blank rate of LY1_VBLANK_HZ, the per-game
// override registry, and what the game's hooks leave in the function table.
#include "common/Assertions.h"
#include "AudioOutput.h"
#include "EeRecompilerStubs.h"
#include "Config.h"
#include "GameHooks.h"
#include "GameOverrides.h"
#include "GameTableFixture.h"
#include "HostInstall.h"
#include "KelvaneGs.h"
#include "kernel/EeKernel.h"
#include "LogHistory.h"
#include "MovieAudio.h"
#include "ScratchCardFolder.h"
#include "SdlHost.h"
#include "SynthService.h"
#include "TraceHooks.h"
#include "graphics/GifPacketRecorder.h"
#include "graphics/GraphicsHooks.h"
#include "Vu1Runner.h"
#include "graphics/VUInterpreter.h"
#include "stubs/FioFileTable.h"
#include "stubs/GuestPaths.h"
#include "stubs/Stubs.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cfenv>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using game_test::ScopedEnv;

// installVu1 writes exactly one of these two lines to standard error. The Vu1Choice tests compare
// the whole captured text with them, so an extra line would fail too.
constexpr char kInterpreterLine[] = "[ly2] VU1: the runtime's interpreter\n";
constexpr char kVuJitLine[] = "[ly2] VU1: Kelvane's vuJit\n";

// Reports its own destruction through a flag of the test, since the runtime owns the object once
// it is installed and the test keeps no pointer to it. The flag must outlive the front end.
class CountingFrontend final : public PS2Runtime::HostFrontend {
public:
    explicit CountingFrontend(bool& destroyed) : destroyed(destroyed) {}
    ~CountingFrontend() override { destroyed = true; }
    bool initialize(PS2Runtime&, const char*) override { return true; }
    bool runFrame(PS2Runtime&) override { return false; }
    void shutdown(PS2Runtime&) override {}

private:
    bool& destroyed;
};

TEST(GameInstall, RaylibChoosesTheHostAndTheVu1ChoiceIsMadeAllTheSame)
{
    struct Case {
        const char* value;
        bool sdlHost;
    };
    // A first character of 0 turns the variable off whatever follows, so "0yes" gives the SDL host
    // just as unset, empty and "0" do, while "1" and "yes" leave the earlier front end alone.
    for (const Case c : {Case{nullptr, true}, Case{"", true}, Case{"0", true}, Case{"0yes", true}, Case{"1", false},
                         Case{"yes", false}}) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        ScopedEnv raylib("LY1_RAYLIB", c.value);
        // Unset, so that a value in the developer's own environment cannot change the VU1 line
        // expected below.
        ScopedEnv vu1("LY1_VU1", nullptr);
        PS2Runtime runtime;
        bool earlierDestroyed = false;
        runtime.hostFrontend = std::make_unique<CountingFrontend>(earlierDestroyed);
        testing::internal::CaptureStderr();
        lyr::installHost(runtime);
        // The built-in recompiler is the VU1 back end either way.
        EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr(kVuJitLine));
        // The VU1 hooks belong to the process and not to the runtime, so they would stay set after
        // this case's runtime is gone.
        setVu1RunHook(nullptr);
        setVu1MemoryHook(nullptr);
        setVu1XgkickSink(3, nullptr);  // its sink held this runtime
        // The cast answers null for the CountingFrontend, which is what remains when the SDL host
        // is not chosen.
        EXPECT_EQ(dynamic_cast<kelvanegs::SdlHost*>(runtime.hostFrontend.get()) != nullptr, c.sdlHost);
        // The SDL host replaces a front end installed before; otherwise it stays.
        EXPECT_EQ(earlierDestroyed, c.sdlHost);
        // Destroyed here, while earlierDestroyed is alive. The flag is declared after the runtime
        // and so goes first at the end of the scope; a front end left to the runtime's destructor
        // would write through a dead reference.
        runtime.hostFrontend.reset();
        kelvanegs::installGsBridge(nullptr);
    }
}

// Fakes of the VU recompiler's three entries.
struct FakeVuJit {
    // The rounding starts at -1, outside the fields 0 to 3, so a sink that was never set cannot
    // look like a valid one.
    int sinkCalls = 0, rounding = -1;
    std::function<void(const std::uint8_t*, std::uint32_t)> sink;
    // Null plays a recompiler that has no memory to offer; otherwise it must point at two blocks
    // of 0x4000 bytes.
    std::uint8_t* memory = nullptr;
    std::vector<vaxo::host::Vu1Run> runs;
};
// Global because the entries are plain function pointers and can carry no state of their own.
// Vu1Choice::SetUp replaces it with a fresh one.
FakeVuJit fake;

void fakeSetSink(int rounding, std::function<void(const std::uint8_t*, std::uint32_t)> sink)
{
    ++fake.sinkCalls;
    fake.rounding = rounding;
    fake.sink = std::move(sink);
}
// Block 0 is the start of the buffer and block 1 is 0x4000 bytes in.
std::uint8_t* fakeMemory(std::uint8_t block) { return fake.memory ? fake.memory + 0x4000 * block : nullptr; }
std::uint32_t fakeRun(vaxo::host::Vu1Run run)
{
    fake.runs.push_back(run);
    // A recognisable status: the test expects this same value back from the run hook.
    return 0x600;
}
constexpr lyr::VuJitEntries kFakeVuJit{&fakeSetSink, &fakeMemory, &fakeRun};

// Runs installVu1 against the fake or the built-in recompiler. The hooks it sets outlive the
// runtime, so they are cleared before and after each test.
class Vu1Choice : public game_test::GameTable {
protected:
    void SetUp() override
    {
        GameTable::SetUp();
        // Drops the calls and runs that an earlier install recorded, so the counts in a test start
        // from zero.
        fake = FakeVuJit{};
        setVu1RunHook(nullptr);
        setVu1MemoryHook(nullptr);
    }
    void TearDown() override
    {
        setVu1RunHook(nullptr);
        setVu1MemoryHook(nullptr);
    }
    // Answers what installVu1 wrote to standard error. The variable holds the value only during
    // this call, so the choice has to be made inside installVu1; a null vuJit is a build without a
    // recompiler to offer.
    std::string install(const char* value, const lyr::VuJitEntries* vuJit)
    {
        ScopedEnv vu1("LY1_VU1", value);
        testing::internal::CaptureStderr();
        lyr::installVu1(*runtime, vuJit);
        return testing::internal::GetCapturedStderr();
    }
};

// A failed check of the renderer or the VU recompiler ends the process
// without its destructors, as the runtime's fatal ends do, and so the same
// way: the save the game was writing is unfinished, so its temporary goes,
// the old file stays whole and the end says so.
TEST(GameInstall, AFailedCheckOfTheEmulatorCodeLeavesTheOldSavesWhole)
{
    const ScratchCardFolder folder("lyr-check-saves");
    const std::filesystem::path& cards = folder.cards;
    // The stream is a temporary, closed at the end of this statement, so the old contents are on
    // disk before a child process starts.
    std::ofstream(cards / "FIO.DAT") << "old";
    struct Case {
        const char* name;
        void (*fail)();
        bool aborts;  // else it exits with the assertion's code
    };
    const Case cases[] = {
        {"an assertion answered Abort",
         [] {
             // Answers the assertion in code, so nobody is asked. Abort here ends in an exit with
             // kAssertionExitCode and not in a signal, hence the false in this row.
             SetAssertionPrompt([](const char*) { return AssertionChoice::Abort; });
             ReportAssertionFailure("GS/GSState", 1, "GSState::Flush", "a failed check");
         },
         false},
        {"a check that aborts", [] { vu1ExecMicro(); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Runs in the child process of the death test: the runtime, the open file and the
        // installed host die with it, and only the card folder is seen by the parent.
        auto saveThenFail = [&] {
            ScopedEnv raylib("LY1_RAYLIB", "1");
            PS2Runtime runtime;
            lyr::installHost(runtime);
            const int32_t fd =
                runtime.fioFiles.open("mc0:FIO.DAT", 0x602, currentHostPathRecord(), runtime.romFiles);
            // The file is left open on purpose of the case: with no close the save is unfinished,
            // and "half" must never reach FIO.DAT.
            runtime.fioFiles.write(fd, "half", 4);
            c.fail();
        };
        // The death tests take this text as a regular expression searched for in the child's
        // standard error, so the dots of the path match themselves among other characters.
        const std::string said = "the save in progress " + (cards / "FIO.DAT").string() +
                                 " was not written; the card keeps its old contents";
        // EXPECT_DEATH accepts an end by signal, which abort() gives. The other branch demands a
        // normal exit with one code, masked because the parent sees just the low eight bits of an
        // exit status.
        if (c.aborts)
            EXPECT_DEATH(saveThenFail(), said);
        else
            EXPECT_EXIT(saveThenFail(), ::testing::ExitedWithCode(kAssertionExitCode & 0xFF), said);
        // The distance from the first entry to the default-made end iterator is the number of
        // entries; 1 means FIO.DAT alone is in the folder.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(cards), {}), 1) << "a temporary was left";
    }
    std::ifstream file(cards / "FIO.DAT");
    // Read after both cases, so neither failure may have touched the file.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), "old");
}

// The two numberings differ, so a mode cannot be passed on as it is. The row with -1 shows that an
// unknown mode falls back to 3, the same field as toward zero.
TEST(Vu1Rounding, InterpreterModesBecomeMxcsrFields)
{
    const struct {
        int feMode;
        int field;
    } cases[] = {{FE_TOWARDZERO, 3}, {FE_TONEAREST, 0}, {FE_DOWNWARD, 1}, {FE_UPWARD, 2}, {-1, 3}};
    for (const auto& c : cases)
        EXPECT_EQ(lyr::vu1MxcsrRoundingField(c.feMode), c.field) << c.feMode;
}

TEST_F(Vu1Choice, OnlyInterpExactlyKeepsTheInterpreter)
{
    // 0x8000 bytes hold the two blocks that fakeMemory hands out.
    std::array<std::uint8_t, 0x8000> vuMemory{};
    struct Case {
        const char* value;
        bool vuJit;
        bool memory;
    };
    // The comparison is exact: other case or a trailing space picks the recompiler. The last
    // column is independent of the choice; the empty value also serves to run the recompiler
    // without memory.
    for (const Case c : {Case{"interp", false, true}, Case{"INTERP", true, true}, Case{"interp ", true, true},
                         Case{nullptr, true, true}, Case{"", true, false}}) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        // Called again for each case, on top of the framework's own call, to get a new runtime, a
        // fresh fake and cleared hooks.
        SetUp();
        fake.memory = c.memory ? vuMemory.data() : nullptr;
        const std::string err = install(c.value, &kFakeVuJit);
        EXPECT_EQ(err, c.vuJit ? kVuJitLine : kInterpreterLine);
        EXPECT_EQ(hasVu1RunHook(), c.vuJit);
        // With the interpreter the recompiler's sink must not be touched, and there is nothing
        // more to test. Skipping TearDown is harmless here, as the next SetUp clears the hooks.
        if (!c.vuJit) {
            EXPECT_EQ(fake.sinkCalls, 0);
            continue;
        }
        // The sink: the interpreter's rounding (toward zero without
        // VAXO_VU1_ROUND), and XGKICK output goes out as PATH1.
        EXPECT_EQ(fake.sinkCalls, 1);
        // The first check ties the sink to the interpreter's own mode; the second pins the value,
        // and holds as long as VAXO_VU1_ROUND is not set where the tests run.
        EXPECT_EQ(fake.rounding, lyr::vu1MxcsrRoundingField(readVu1RoundingMode()));
        EXPECT_EQ(fake.rounding, 3);
        // Has to exist before the sink is called, or the packet would pass unrecorded.
        gif_record::GifPacketRecorder recorder(*runtime);
        // Two quadwords, 32 bytes: a tag whose low bits 0x8001 are a loop count of 1 and the end
        // bit 0x8000, then the one register write it announces.
        const std::uint64_t packet[4] = {0x1000000000008001ull, 0xE, 0, 0x7F};  // one A+D NOP, EOP
        fake.sink(reinterpret_cast<const std::uint8_t*>(packet), sizeof(packet));
        ASSERT_EQ(recorder.hooked.size(), 1u);
        EXPECT_EQ(recorder.hooked[0].path, 1u);
        EXPECT_EQ(recorder.hooked[0].data.size(), sizeof(packet));
        // The memory provider only when the recompiler has memory.
        EXPECT_EQ(callVu1MemoryHook(true), c.memory ? vuMemory.data() + 0x4000 : nullptr);
        EXPECT_EQ(callVu1MemoryHook(false), c.memory ? vuMemory.data() : nullptr);
        // The run hook hands the record on and answers its status.
        vaxo::host::Vu1Run run{};
        // Two fields with different values show that the record arrives with its contents and that
        // they are not swapped.
        run.pc = 0x40;
        run.top = 7;
        EXPECT_EQ(callVu1RunHook(run), 0x600u);
        ASSERT_EQ(fake.runs.size(), 1u);
        EXPECT_EQ(fake.runs[0].pc, 0x40u);
        EXPECT_EQ(fake.runs[0].top, 7u);
        TearDown();
    }
}

TEST_F(Vu1Choice, TheBuiltInRecompilerIsTheDefaultAndInterpKeepsTheInterpreter)
{
    // An assertion, because with a null recompiler the installs below would say nothing about the
    // default.
    ASSERT_NE(lyr::builtInVuJit(), nullptr);
    EXPECT_EQ(install("interp", lyr::builtInVuJit()), kInterpreterLine);
    EXPECT_FALSE(hasVu1RunHook());
    // The cast gives the null the type const char*, without which the list has no common element
    // type. "vujit" is no special word: it is simply not "interp".
    for (const char* value : {"INTERP", "vujit", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(value ? value : "(unset)");
        EXPECT_EQ(install(value, lyr::builtInVuJit()), kVuJitLine);
        EXPECT_TRUE(hasVu1RunHook());
        // Cleared so that the next round's hasVu1RunHook answers for that round's install and not
        // for this one.
        setVu1RunHook(nullptr);
        setVu1MemoryHook(nullptr);
    }
}

TEST(GameInstall, VblankRateSetsThePeriodOnlyForAPositiveRateThatFits)
{
    struct Case {
        const char* value;
        std::int64_t periodNs;
    };
    constexpr std::int64_t kDefault = kEeDefaultVblankPeriodNs;
    // The period is 1e9 divided by the rate: 50 gives 20,000,000 ns. For 5000 the division gives
    // 200,000, but the period is held at 1,000,000. A rate of 1e-9 gives 1e18, which still fits 64
    // signed bits; 1e-10 gives 1e19, which does not, so the default stays, as it does for zero,
    // negative and unreadable values.
    for (const Case c : {Case{"50", 20'000'000}, Case{"59.94", 16'683'350}, Case{"0", kDefault}, Case{"-1", kDefault},
                         Case{"abc", kDefault}, Case{"5000", 1'000'000}, Case{"1e-9", 1'000'000'000'000'000'000},
                         Case{"1e-10", kDefault}, Case{"1e-300", kDefault}, Case{nullptr, kDefault}}) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        ScopedEnv rate("LY1_VBLANK_HZ", c.value);
        PS2Runtime runtime;
        lyr::installVblankRate(runtime);
        EXPECT_EQ(runtime.eeKernel().vblankPeriodNs(), c.periodNs);
    }
}

// The registry is shared by the process, so it is emptied on both sides of each test; entries left
// behind would also match in later ones.
class GameOverrides : public ::testing::Test {
protected:
    void SetUp() override { clearGameOverrides(); }
    void TearDown() override { clearGameOverrides(); }

    // The lines on standard output and those that reached the log history.
    std::pair<std::string, std::vector<std::string>> apply(const std::string& path, bool crcComputed = true)
    {
        // The log history is shared too and may hold lines of earlier tests. Remembering the last
        // sequence number lets the loop below keep just the lines of this call.
        const std::uint64_t before = lastSequence();
        testing::internal::CaptureStdout();
        applyGameOverrides(runtime, path, kEntry, kCrc, crcComputed);
        const std::string out = testing::internal::GetCapturedStdout();
        std::vector<std::string> logged;
        for (const LogHistoryEntry& entry : logHistorySnapshot())
            if (entry.sequence > before)
                logged.push_back(entry.text);
        return {out, logged};
    }
    static std::uint64_t lastSequence()
    {
        const std::vector<LogHistoryEntry> history = logHistorySnapshot();
        // With an empty history the answer is 0, so that entries numbered from 1 count as new.
        return history.empty() ? 0 : history.back().sequence;
    }

    static constexpr std::uint32_t kEntry = 0x100008, kCrc = 0x1234ABCD;
    PS2Runtime runtime;
};

TEST_F(GameOverrides, MatchingEntriesApplyInOrderWithTheirLines)
{
    std::vector<std::string> applied;
    // Makes an entry's callback, which adds its label to the list. The list is captured by
    // reference and the label by value, as the label's parameter is gone by the time the callback
    // runs.
    auto note = [&applied](const char* what) { return [&applied, what](PS2Runtime&) { applied.push_back(what); }; };
    // Names are compared with the last part of the path, ignoring case but over the full length,
    // so one character more or less in the next two entries is no match.
    registerGameOverride({"by name", "slus_298.71", 0, 0, note("by name")});
    registerGameOverride({"longer name", "SLUS_298.711", 0, 0, note("longer name")});
    registerGameOverride({"shorter name", "SLUS_298.7", 0, 0, note("shorter name")});
    // A null name and a zero entry or CRC set no condition; what is given must match. This one
    // matches by entry point alone, and the next misses by 4.
    registerGameOverride({nullptr, nullptr, kEntry, 0, note("null name")});
    registerGameOverride({"other entry", nullptr, kEntry + 4, 0, note("other entry")});
    registerGameOverride({"", nullptr, 0, kCrc, note("empty name")});
    registerGameOverride({"other crc", nullptr, 0, kCrc + 1, note("other crc")});
    // Sets no condition and would match anything, but without a callback it gets no line and is
    // not counted, so the total below stays 3.
    registerGameOverride({"no apply", nullptr, 0, 0, nullptr});
    const auto [out, logged] = apply("/games/data/SLUS_298.71");
    EXPECT_EQ(applied, (std::vector<std::string>{"by name", "null name", "empty name"}));
    // A null and an empty label both print as 'unnamed'.
    const std::vector<std::string> lines{"[game_overrides] applying 'by name'\n", "[game_overrides] applying 'unnamed'\n",
                                         "[game_overrides] applying 'unnamed'\n",
                                         "[game_overrides] applied 3 matching override(s).\n"};
    EXPECT_EQ(out, lines[0] + lines[1] + lines[2] + lines[3]);
    EXPECT_EQ(logged, lines);
}

TEST_F(GameOverrides, ACrcEntryNeedsTheCrcComputed)
{
    int applied = 0;
    // The CRC handed over equals kCrc, so the entry is refused purely because the caller says the
    // CRC was not computed.
    registerGameOverride({"crc", nullptr, 0, kCrc, [&applied](PS2Runtime&) { ++applied; }});
    const auto [out, logged] = apply("SLUS_298.71", false);
    EXPECT_EQ(applied, 0);
    EXPECT_EQ(out, "");
    EXPECT_TRUE(logged.empty());
}

TEST_F(GameOverrides, APathWithoutAFileNameIsMatchedWhole)
{
    int applied = 0;
    // "data/" ends in a separator and has no last part, so the whole text is compared, again
    // ignoring case.
    registerGameOverride({"folder", "DATA/", 0, 0, [&applied](PS2Runtime&) { ++applied; }});
    apply("data/");
    EXPECT_EQ(applied, 1);
}

TEST_F(GameOverrides, AnEmptyRegistryWritesNothing)
{
    const auto [out, logged] = apply("/games/data/SLUS_298.71");
    // Not even a summary with a count of 0 is written.
    EXPECT_EQ(out, "");
    EXPECT_TRUE(logged.empty());
}

// The order of installation as the table shows it: each hook of the game
// layer sits at its address and, where it chains, ends in the game's own
// function.
class GameHooksInstalled : public game_test::GameTable {
protected:
    void SetUp() override
    {
        GameTable::SetUp();
        runtime->muteAudio = true;
        // The traces keep their state outside the runtime, so a new runtime alone would not clear
        // what an earlier test left.
        lyr::detail::resetTraceHooks();
        lyr::detail::resetVenueTrace();
    }
    void TearDown() override
    {
        lyr::closeAudioDevice();
        lyr::detail::resetTraceHooks();
        // The venue choice installHost keeps, back to the default.
        ScopedEnv raylib("LY1_RAYLIB", "1");
        ScopedEnv venue("LY1_VENUE", nullptr);
        testing::internal::CaptureStderr();
        // Run again just so that it reads LY1_VENUE as unset. LY1_RAYLIB is 1 to avoid creating an
        // SDL host for this, and the captured output is thrown away.
        lyr::installHost(*runtime);
        testing::internal::GetCapturedStderr();
    }
    // Installs host and hooks and answers their standard error. LY1_VENUE, LY1_TRACE and
    // LY1_VBLANK_HZ are left to the test, which must set them before calling.
    std::string install()
    {
        ScopedEnv raylib("LY1_RAYLIB", "1");
        ScopedEnv flares("LY1_FLARES", nullptr);
        ScopedEnv vu1("LY1_VU1", nullptr);
        testing::internal::CaptureStderr();
        lyr::installHost(*runtime);
        lyr::installGameHooks(*runtime);
        return testing::internal::GetCapturedStderr();
    }
    // Calls through the table and answers what the traces printed; the pc is dropped.
    std::string callTraced(std::uint32_t entry, std::initializer_list<std::uint32_t> args)
    {
        testing::internal::CaptureStderr();
        call(entry, args);
        return testing::internal::GetCapturedStderr();
    }
};

TEST_F(GameHooksInstalled, EachHookSitsAtItsAddressOverTheGamesFunction)
{
    ScopedEnv venue("LY1_VENUE", "off");
    ScopedEnv trace("LY1_TRACE", "venue");
    ScopedEnv rate("LY1_VBLANK_HZ", "50");
    const std::string err = install();
    EXPECT_THAT(err, Not(HasSubstr("No exact recompiled function")));
    EXPECT_THAT(err, HasSubstr("[ly2] venue = off: the stage, band and crowd are not drawn\n"));

    const lyr::GameAddresses& game = lyr::kGameAddresses;
    EXPECT_EQ(runtime->lookupFunction(game.synthPoll), &lyr::synthPollHook);
    EXPECT_EQ(runtime->lookupFunction(game.screenChange), &lyr::screenHook);
    EXPECT_EQ(runtime->lookupFunction(game.padInfo), &lyr::padInfoHook);
    EXPECT_EQ(runtime->lookupFunction(game.padState), &lyr::padStateHook);
    EXPECT_EQ(runtime->lookupFunction(game_test::kSoundRemote), &lyr::movieAudioRemoteHook);
    // The skipping hook is here because LY1_VENUE is "off", and the venue trace at the screen draw
    // because LY1_TRACE names it.
    EXPECT_EQ(runtime->lookupFunction(lyr::kVenueDrawEntry), &lyr::skipVenueDraw);
    EXPECT_EQ(runtime->lookupFunction(lyr::kScreenDrawEntry), &lyr::venueTraceHook);
    EXPECT_EQ(runtime->lookupFunction(lyr::kLateReadEntry), &lyr::flaresHook);
    EXPECT_EQ(runtime->eeKernel().vblankPeriodNs(), 20'000'000);

    // The chaining hooks end in the game's function, the replacing ones never.
    for (const std::uint32_t entry : {game.synthPoll, game.screenChange, lyr::kScreenDrawEntry, lyr::kLateReadEntry}) {
        game_test::gameCalls.clear();
        // The pc equals $ra after a proper return. Together with the single entry in gameCalls it
        // shows that the hook ran the game's function once and came back to the caller.
        EXPECT_EQ(call(entry, {0, 0}), game_test::kCaller) << std::hex << entry;
        EXPECT_EQ(game_test::gameCalls, std::vector<std::uint32_t>{entry}) << std::hex << entry;
    }
    game_test::gameCalls.clear();
    EXPECT_EQ(call(lyr::kVenueDrawEntry, {0}), game_test::kCaller);
    EXPECT_EQ(call(game_test::kSoundRemote, {0, 0x8010, 0, 0x3FFF}), game_test::kCaller);
    // The venue draw returned to its caller without adding an entry, while the movie-audio hook
    // passed command 0x8010 on to the game.
    EXPECT_EQ(game_test::gameCalls, std::vector<std::uint32_t>{game_test::kSoundRemote});
}

// The traces go in after the pad, screen and movie-audio hooks and wrap
// them; the venue trace goes in after them and wraps the screen-draw trace.
TEST_F(GameHooksInstalled, TheTracesWrapTheHooksBeforeThemAndTheVenueTraceWrapsThem)
{
    ScopedEnv venue("LY1_VENUE", nullptr);
    ScopedEnv trace("LY1_TRACE", "ui,libpad,sdr,venue");
    ScopedEnv rate("LY1_VBLANK_HZ", nullptr);
    install();
    const lyr::GameAddresses& game = lyr::kGameAddresses;

    // "ui" around the screen tracking, which still runs and still ends in the game's function.
    EXPECT_NE(runtime->lookupFunction(game.screenChange), &lyr::screenHook);
    // A minimal screen in guest memory: the object at 0x200000 holds, at the name offset, a
    // pointer to the text at 0x201000.
    putWord(0x200000 + game.screenNameOffset, 0x201000);
    putText(0x201000, "main_screen");
    // Starts from another kind, so that kScreenMain afterwards can come just from the tracking
    // under the trace.
    kelvanegs::setScreenKind(kelvanegs::kScreenOther);
    game_test::gameCalls.clear();
    EXPECT_THAT(callTraced(game.screenChange, {0x200000, 0}), HasSubstr("[ly2 ui] Enter"));
    EXPECT_EQ(kelvanegs::screenKind(), kelvanegs::kScreenMain);
    EXPECT_EQ(game_test::gameCalls, std::vector<std::uint32_t>{game.screenChange});
    // The kind is not part of the runtime and would carry over into later tests.
    kelvanegs::setScreenKind(kelvanegs::kScreenOther);

    // "libpad" around the pad-state hook: it prints the hook's answer.
    EXPECT_NE(runtime->lookupFunction(game.padState), &lyr::padStateHook);
    R5900Context& ctx = runtime->context;
    // Opens port 0, slot 0 with a buffer at 0x300000, the arguments going in $a0 to $a2. The stub
    // is called directly, as the fixture puts no function for it in the table.
    ctx.gpr[4].u64[0] = 0;
    ctx.gpr[5].u64[0] = 0;
    ctx.gpr[6].u64[0] = 0x300000;
    ps2_stubs::scePadPortOpen(rdram, &ctx, runtime.get());
    EXPECT_THAT(callTraced(game.padState, {0, 0, 0}), HasSubstr("scePadGetState(0, 0, 0) = 6\n"));

    // "sdr" around movie audio, which answers the status command itself.
    EXPECT_NE(runtime->lookupFunction(game_test::kSoundRemote), &lyr::movieAudioRemoteHook);
    game_test::gameCalls.clear();
    EXPECT_THAT(callTraced(game_test::kSoundRemote, {0, 0x8100, 0}), HasSubstr("sceSdRemote(0, cmd 8100,"));
    // Unlike 0x8010 in the test above, command 0x8100 does not reach the game.
    EXPECT_TRUE(game_test::gameCalls.empty());

    // The venue trace outermost at the screen draw: its line comes first.
    EXPECT_EQ(runtime->lookupFunction(lyr::kScreenDrawEntry), &lyr::venueTraceHook);
    // A ring with one node: the list head at screen + 44 points to 0x210000, whose first word
    // points back to the head. The word at node + 8 is the panel the trace prints, 0x220000.
    putWord(0x200000 + 44, 0x210000);
    putWord(0x210000, 0x200000 + 44);
    putWord(0x210008, 0x220000);
    const std::string draw = callTraced(lyr::kScreenDrawEntry, {0x200000});
    const std::size_t venueLine = draw.find("[ly2 venue] screen 200000 panel 220000");
    // Each trace prints before it calls what it wraps, so the order of the lines shows which one
    // is outside.
    ASSERT_NE(venueLine, std::string::npos) << draw;
    EXPECT_LT(venueLine, draw.find("[ly2 ui] Draw #1")) << draw;
}

// Generated code reaches a hook only where the recompiler sends calls through
// the function table.
TEST(GameBindings, ListEveryEntryTheGameLayerHooksAsHooked)
{
    recomp::RecompilerConfig config;
    // GAME_BINDINGS is the path of the recompiler's configuration, supplied by the build.
    recomp::readConfigFile(GAME_BINDINGS, config);
    std::set<std::uint32_t> hooked;
    for (const recomp::EntryRef& entry : config.hookedEntries)
        hooked.insert(entry.address);
    const lyr::GameAddresses& game = lyr::kGameAddresses;
    // These are listed by hand, so a new hook of the game layer has to be added here to be
    // checked. The trace addresses come from the code itself and follow along.
    std::vector<std::uint32_t> entries{game.synthPoll,      game.padInfo,         game.padState,
                                       game.screenChange,   lyr::kSoundRemoteEntry, lyr::kVenueDrawEntry,
                                       lyr::kScreenDrawEntry, lyr::kLateReadEntry};
    for (const std::uint32_t address : lyr::detail::traceHookAddresses())
        entries.push_back(address);
    for (const std::uint32_t address : entries)
        EXPECT_EQ(hooked.count(address), 1u) << std::hex << address;
}

}  // namespace
