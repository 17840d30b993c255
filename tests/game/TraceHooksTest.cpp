// The trace hooks: which words install which hooks, their limits and
// every-n-th rules, the lines they print to the standard error stream, the
// stack scan, the object descriptions, the ring dump and the threads dump.
#include "kernel/EeKernel.h"
#include "TraceHooks.h"
#include "PS2Runtime.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace lyr;

constexpr uint32_t kBase = kGuestFunctionTableBasePc;
// Set as the return address of every call, so it shows up in the expected lines as 123450.
constexpr uint32_t kReturn = 0x123450;

// Every table entry is this stand-in for the game's function: it counts the
// call, answers the result the test chose and returns.
int guestCalls = 0;
uint32_t guestResult = 0;

// Registers 2 and 31 are $v0 and $ra, so this behaves like a guest function that returns at once.
// A hook that reads the result after the call sees guestResult.
void guestFunction(uint8_t*, R5900Context* ctx, PS2Runtime*)
{
    ++guestCalls;
    ctx->gpr[2].u64[0] = guestResult;
    ctx->pc = ctx->gpr[31].u32[0];
}

// A final newline does not add an empty entry, so the size is the number of printed lines.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

class TraceHooks : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Hook state belongs to the process, not to the runtime, and a second installation is
        // ignored. Without this reset, the first test to install hooks would decide them for all
        // later ones.
        detail::resetTraceHooks();
        // With the same function in every slot, any other pointer found later must be a hook.
        table.assign(kGuestFunctionTableEntryCount, &guestFunction);
        guestCalls = 0;
        guestResult = 0;
        // The descriptor points into the vector's storage, so replacing a function changes `table`
        // itself. The vector must not be resized while the runtime lives.
        runtime = std::make_unique<PS2Runtime>(GuestModuleDescriptor{
            table.data(), kBase, kGuestFunctionTableEndPc, kGuestFunctionTableEntryCount, "trace"});
        ASSERT_TRUE(runtime->memory.initialize());
        rdram = runtime->memory.rdram;
    }
    void TearDown() override { detail::resetTraceHooks(); }

    void install(const std::string& words, const std::string& ringDump = {},
                 std::chrono::milliseconds period = std::chrono::milliseconds(10'000))
    {
        detail::installTraceHooks(*runtime, {words, ringDump, period});
    }
    // Turns each changed slot back into its guest address, four bytes per entry.
    std::set<uint32_t> hooked() const
    {
        std::set<uint32_t> out;
        for (uint32_t i = 0; i < table.size(); ++i)
            if (table[i] != &guestFunction)
                out.insert(kBase + 4 * i);
        return out;
    }
    // One call of the table entry at an address; the arguments go to $a0-$a3, $t0-$t2.
    void call(uint32_t address, std::initializer_list<uint32_t> args = {}, uint32_t sp = 0)
    {
        // Registers 4 to 10 take up to seven arguments. Those not passed keep the values of the
        // previous call, as the context is shared by all calls of a test.
        R5900Context& ctx = runtime->context;
        int r = 4;
        for (uint32_t value : args)
            ctx.gpr[r++].u64[0] = value;
        ctx.gpr[29].u64[0] = sp;
        ctx.gpr[31].u64[0] = kReturn;
        ctx.pc = address;
        // The function is looked up anew on each call, so the call goes through whatever hooks are
        // installed at that moment.
        runtime->lookupFunction(address)(rdram, &ctx, runtime.get());
    }
    // Returns everything that `times` calls wrote to standard error as one text.
    std::string traced(uint32_t address, std::initializer_list<uint32_t> args = {}, int times = 1)
    {
        ::testing::internal::CaptureStderr();
        for (int i = 0; i < times; ++i)
            call(address, args);
        return ::testing::internal::GetCapturedStderr();
    }
    // The address is used directly as an offset into guest RAM, with no bounds check.
    void putWord(uint32_t address, uint32_t value) { std::memcpy(rdram + address, &value, 4); }
    void putText(uint32_t address, const std::string& text) { std::memcpy(rdram + address, text.c_str(), text.size() + 1); }

    std::vector<GuestFunction> table;
    std::unique_ptr<PS2Runtime> runtime;
    uint8_t* rdram = nullptr;
};

// Both "libpad" and "padmode" contain "pad", so these hooks are expected with either word.
const std::set<uint32_t> kPadHooks = {0x2A69A8, 0x2A6CC0, 0x2A6738, 0x2A85D0, 0x2A66D0};
// "build" contains "ui", which is enough to install this set.
const std::set<uint32_t> kUiHooks = {0x212F40, 0x215060, 0x215120, 0x213140, 0x214D48, 0x214510, 0x213590};

// The set is taken by value, so the shared constants stay unchanged.
std::set<uint32_t> with(std::set<uint32_t> set, std::initializer_list<uint32_t> more)
{
    set.insert(more);
    return set;
}

TEST_F(TraceHooks, WordsAreFoundAnywhereInTheText)
{
    const struct {
        const char* words;
        std::set<uint32_t> hooks;
    } cases[] = {
        {"", {}},
        {"nothing here", {}},
        {"libpad", with(kPadHooks, {0x2F2C48, 0x2F2CC0, 0x2F2F78, 0x2F30B0, 0x2F2908, 0x2F2DF8})},
        // The mode trace on scePadRead and three mode hooks; never GetState or GetReqState.
        {"padmode", with(kPadHooks, {0x2F2C48, 0x2F2F78, 0x2F30B0, 0x2F2908})},
        {"libpad,padmode", with(kPadHooks, {0x2F2C48, 0x2F2F78, 0x2F30B0, 0x2F2908})},
        {"build", kUiHooks},
        {"scores+heap", {0x13C498, 0x13CC20, 0x13D198, 0x13D140, 0x13D0C0, 0x2CEF78, 0x2CF4C8, 0x2CEF40}},
        {"stack", {0x19AF38}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words);
        // Every case needs a fresh table and cleared hook state; otherwise the installation of the
        // first case would block the others.
        SetUp();
        install(c.words);
        EXPECT_EQ(hooked(), c.hooks);
    }
}

TEST_F(TraceHooks, NothingIsInstalledWithoutTheVariable)
{
    ::unsetenv("LY1_TRACE");
    // Finding no variable must not use up the single installation, because the next call still has
    // to work.
    installTraceHooks(*runtime);
    EXPECT_TRUE(hooked().empty());
    stopTraceHooks();  // no dump runs: nothing to stop

    // Set through the variable, a later installation changes nothing.
    ::setenv("LY1_TRACE", "stack", 1);
    installTraceHooks(*runtime);
    ::unsetenv("LY1_TRACE");
    EXPECT_EQ(hooked(), std::set<uint32_t>{0x19AF38});
    // The hooks set through the variable stay, and "scores" adds none.
    install("scores");
    EXPECT_EQ(hooked(), std::set<uint32_t>{0x19AF38});
}

TEST_F(TraceHooks, EveryHookRunsTheFunctionItWrapsOnce)
{
    std::string all;
    for (const char* word : {"scores", "sdr", "files", "cheats", "modal", "ui", "draw", "pad", "heap", "stack"})
        all += std::string(word) + " ";
    install(all + "libpad");
    ::testing::internal::CaptureStderr();
    // The list comes from the trace code, so a new hook is checked here without changing the test,
    // provided one of the words above installs it.
    for (uint32_t address : detail::traceHookAddresses()) {
        guestCalls = 0;
        call(address);
        // A hook that skipped the wrapped function or ran it twice would change how the game
        // behaves.
        EXPECT_EQ(guestCalls, 1) << std::hex << address;
        EXPECT_EQ(runtime->context.pc, kReturn);
    }
    ::testing::internal::GetCapturedStderr();
}

TEST_F(TraceHooks, LaterHooksWrapEarlierOnes)
{
    // A hook already in the table (the screen tracking, say) keeps running under "ui".
    static int earlierCalls;
    // The lambda must convert to a plain function pointer and can't capture, so the counter is
    // static and is cleared by hand.
    earlierCalls = 0;
    // Replaced before install, so the "ui" hook finds this function in the table and has to call
    // it rather than the original entry.
    runtime->replaceFunction(0x212F40, [](uint8_t* r, R5900Context* ctx, PS2Runtime* rt) {
        ++earlierCalls;
        guestFunction(r, ctx, rt);
    });
    install("ui draw stack");
    const std::string enter = traced(0x212F40, {0, 0});
    EXPECT_EQ(enter, "[ly2 ui] Enter(null) from(null)\n");
    EXPECT_EQ(earlierCalls, 1);

    // "stack" wraps the frame hook of "draw": its line comes first.
    guestCalls = 0;
    ::testing::internal::CaptureStderr();
    // Two calls to the first address and one to each of the others give the counts 2, 1 and 1 in
    // the first report.
    for (uint32_t counted : {0x3D88D8u, 0x3D88D8u, 0x19EB08u, 0x1DC380u})
        call(counted);
    for (int frame = 1; frame <= 240; ++frame)
        call(0x19AF38, {}, 0x1F00000);
    const std::vector<std::string> out = lines(::testing::internal::GetCapturedStderr());
    // 4 counted calls and 240 frames. The frame function runs once per call although two hooks are
    // stacked on it.
    EXPECT_EQ(guestCalls, 244);
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0], "[ly2 stack] ra=123450 chain");
    EXPECT_EQ(out[1], "[ly2 draw] frame 120 PsMesh::DrawShowing=2 DrawFaces=0 PsMultiMesh=0 RndText=1 | PsMovie "
                      "StartDecode=0 EndDecode=0 SetFrame=0 StreamChunk=1");
    EXPECT_EQ(out[2], "[ly2 stack] ra=123450 chain");
    // The report clears its counters.
    EXPECT_EQ(out[3], "[ly2 draw] frame 240 PsMesh::DrawShowing=0 DrawFaces=0 PsMultiMesh=0 RndText=0 | PsMovie "
                      "StartDecode=0 EndDecode=0 SetFrame=0 StreamChunk=0");
}

TEST_F(TraceHooks, LimitsAndEveryNthCallRules)
{
    install("scores pad ui heap");
    const struct {
        uint32_t address;
        int calls;
        size_t lines;
        const char* last;
    } cases[] = {
        {0x13D0C0, 50, 41, "[scores] 0 HighScoreDB::CurrentList(0) ra 123450"},
        {0x2A6738, 90, 3, "[ly2 pad] JoypadClientPoll #90 tick 0"},
        {0x2A66D0, 600, 2, "[ly2 pad] JoypadClient::Poll #600 this 0 tick 0"},
        {0x213140, 241, 3, "[ly2 ui] Draw #241(null)"},
        {0x2CF4C8, 45, 40, "[ly2 heap] move #40 a0 0 a1 0 a2 0 a3 0 tick 0"},
    };
    // The call number in the last line shows which rule applies. 45 heap calls end at #40, which
    // is a limit, while the third line of 241 Draw calls is #241, which is an interval.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.last);
        const std::vector<std::string> out = lines(traced(c.address, {0, 0, 0, 0}, c.calls));
        ASSERT_EQ(out.size(), c.lines);
        EXPECT_EQ(out.back(), c.last);
    }
}

TEST_F(TraceHooks, LinesCarryTheTickArgumentsAndGuestTexts)
{
    install("scores sdr files modal");
    runtime->memory.setVblankCount(77);
    putText(0x20000, "PLAYER");
    // The score is passed as an unsigned register value and must be printed as signed.
    EXPECT_EQ(traced(0x13C498, {0x5000, 0x20000, uint32_t(-3)}),
              "[scores] 77 Set entry 5000 name 'PLAYER' score -3 ra 123450\n");

    // The result follows the arrow in hexadecimal, so this hook can print its line only after the
    // wrapped function has returned.
    guestResult = 0x2A;
    EXPECT_EQ(traced(0x2F6920, {1, 2, 3, 4, 5, 6, 7}),
              "[sdr] 77 ra 123450 sceSdRemote(1, cmd 2, 3, 4, 5, 6, 7) -> 2a\n");

    // The name of a file object comes from its ArkFile call; "?" without one.
    putText(0x20100, "songs/intro.vgs");
    // This call ties the name to the object at 0x7000. Later lines look the name up by object
    // address, and 0x7100 was never opened.
    EXPECT_EQ(traced(0x2ACA50, {0x7000, 0x20100, 2}), "[ly2 files] ArkFile songs/intro.vgs mode 2\n");
    EXPECT_EQ(traced(0x2ACC10, {0x7000, 0x9000, 2048}),
              "[ly2 files] ReadAsync songs/intro.vgs bytes 2048 tick 77 ra 123450 buf 9000 #1\n");
    // The number after the hash counts reads over all files, so a different object continues with
    // #2.
    EXPECT_EQ(traced(0x2ACC10, {0x7100, 0x9000, 16}),
              "[ly2 files] ReadAsync ? bytes 16 tick 77 ra 123450 buf 9000 #2\n");
    EXPECT_EQ(traced(0x2ACEA0, {0x7100}), "[ly2 files] ReadDone? ?\n");

    // The three dialog functions share one limit of 20 lines.
    putText(0x20200, "Insert a memory card");
    ::testing::internal::CaptureStderr();
    // Thirty calls spread evenly over three functions. With a separate limit for each, all thirty
    // lines would appear.
    for (int i = 0; i < 10; ++i)
        for (uint32_t dialog : {0x105A88u, 0x2A2538u, 0x1997A0u})
            call(dialog, {0, 0x20200});
    const std::vector<std::string> modal = lines(::testing::internal::GetCapturedStderr());
    ASSERT_EQ(modal.size(), 20u);
    EXPECT_EQ(modal[0], "[ly2 modal] Insert a memory card");
}

TEST_F(TraceHooks, PadLibraryResultsPrintWhenTheyChange)
{
    install("libpad");
    guestResult = 0;
    EXPECT_EQ(traced(0x2F2CC0, {0, 0, 0}), "");  // a first signature of 0 matches the start value
    guestResult = 6;
    // Three equal results give one line, so a state polled every frame does not flood the output.
    EXPECT_EQ(traced(0x2F2CC0, {0, 0, 0x3000}, 3), "[ly2 libpad] tick 0 scePadGetState(0, 0, 3000) = 6\n");
    // Results are printed as signed numbers, which keeps error codes readable.
    guestResult = uint32_t(-1);
    EXPECT_EQ(traced(0x2F2CC0, {1, 0, 0x3000}), "[ly2 libpad] tick 0 scePadGetState(1, 0, 3000) = -1\n");
    // Each function keeps its own last signature.
    guestResult = 6;
    EXPECT_EQ(traced(0x2F2DF8, {0, 0, 0x3000}), "[ly2 libpad] tick 0 scePadGetReqState(0, 0, 3000) = 6\n");
}

TEST_F(TraceHooks, ModeTraceFollowsTheFirstPortsModeAndStick)
{
    install("padmode");
    const uint32_t buffer = 0x30000;
    auto read = [&](uint32_t port, uint8_t mode, uint8_t stick) {
        rdram[buffer + 1] = mode;
        rdram[buffer + 7] = stick;
        return traced(0x2F2C48, {port, 0, buffer});
    };
    EXPECT_EQ(read(0, 0x73, 200), "[ly2 libpad] tick 0 read mode 73 ly c8\n");
    EXPECT_EQ(read(0, 0x73, 150), "");  // both sticks at 96 or above
    // Going from 150 to 50 crosses 96, and only such a crossing or a new mode prints. Small
    // movements of the stick stay silent.
    EXPECT_EQ(read(0, 0x73, 50), "[ly2 libpad] tick 0 read mode 73 ly 32\n");
    EXPECT_EQ(read(0, 0x73, 50), "");
    EXPECT_EQ(read(1, 0x41, 0), "");  // the second port is not traced
    // The stick has not moved since the last line for this port, so the new mode alone causes this
    // one.
    EXPECT_EQ(read(0, 0x41, 50), "[ly2 libpad] tick 0 read mode 41 ly 32\n");
}

TEST_F(TraceHooks, StackScanListsReturnAddressesAfterCalls)
{
    install("stack");
    constexpr uint32_t kJal = 0x0C04A000;   // jal 0x128000
    constexpr uint32_t kJalr = 0x0040F809;  // jalr $v0
    constexpr uint32_t kAddiu = 0x27BDFFF0;
    // A return address lies eight bytes after its call, past the delay slot. The call at 0x200008
    // therefore makes 0x200010 a valid entry.
    putWord(0x200008, kJal);
    putWord(0x200108, kJalr);
    putWord(0x200208, kAddiu);
    putWord(0x466690 - 8, kJal);
    const uint32_t sp = 0x1F00000;
    // Three of the eight words are listed. Among those left out, 7 is no code address, 0x200210
    // follows an addiu instead of a call, and 0x200012 is not word-aligned.
    const uint32_t stack[] = {0x200010, 7, 0x200210, 0x200110, 0x200012, 0x466690, 0x466694, 0x100004};
    for (uint32_t i = 0; i < std::size(stack); ++i)
        putWord(sp + 4 * i, stack[i]);
    ::testing::internal::CaptureStderr();
    call(0x19AF38, {}, sp);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[ly2 stack] ra=123450 chain 200010 200110 466690\n");
}

TEST_F(TraceHooks, StackScanStopsAtTwentyFourAndAtTheRegionsEnd)
{
    install("stack");
    putWord(0x200008, 0x0C04A000);
    const uint32_t sp = 0x1F00000;
    // Thirty valid entries, six more than the scan lists.
    for (uint32_t i = 0; i < 30; ++i)
        putWord(sp + 4 * i, 0x200010);
    std::string expected = "[ly2 stack] ra=123450 chain";
    for (int i = 0; i < 24; ++i)
        expected += " 200010";
    ::testing::internal::CaptureStderr();
    call(0x19AF38, {}, sp);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), expected + "\n");

    // Eight bytes before the end of RAM: two words, no read past it.
    SetUp();
    install("stack");
    putWord(0x200008, 0x0C04A000);
    const uint32_t end = 0x4000000;
    putWord(end - 8, 0x200010);
    putWord(end - 4, 0x200010);
    ::testing::internal::CaptureStderr();
    call(0x19AF38, {}, end - 8);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[ly2 stack] ra=123450 chain 200010 200010\n");
}

TEST_F(TraceHooks, ObjectDescriptionsShowTheirTextMembers)
{
    install("ui");
    const uint32_t object = 0x40000;
    const std::string forty(40, 'x');
    putText(0x141000, "main");
    putText(0x141100, "ab");
    // A tab is not printable, so this text is rejected as a whole.
    putText(0x141200, "tab\there");
    // 44 characters, of which the first 32 are shown; "tail" must not appear.
    putText(0x141300, forty + "tail");
    putWord(object + 0, 0x141000);
    putWord(object + 4, 0x141100);
    putWord(object + 8, 0x141200);
    putWord(object + 12, 0x141300);
    putText(0x100000, "below");
    putText(0x2000000, "above");
    putWord(object + 16, 0x100000);  // outside the range of texts
    putWord(object + 20, 0x2000000);
    putWord(object + 60, 0x141000);       // the last word looked at
    putWord(object + 64, 0x141000);       // past the sixteen words
    // None of its words point to a text, so nothing follows "from". A null object prints "(null)"
    // instead.
    const uint32_t empty = 0x42000;
    EXPECT_EQ(traced(0x212F40, {object, empty}),
              "[ly2 ui] Enter +0='main' +12='" + forty.substr(0, 32) + "' +60='main' from\n");
    EXPECT_EQ(traced(0x215060, {0, 0}), "[ly2 ui] PushScreen(null)\n");
    EXPECT_EQ(traced(0x214D48, {0, object, 1, 2}),
              "[ly2 ui] GotoScreen +0='main' +12='" + forty.substr(0, 32) + "' +60='main' flags 1,2\n");
}

TEST_F(TraceHooks, PollPrintsChangesAndEverySixHundredthCall)
{
    install("ui");
    const uint32_t screen = 0x50000;
    // These two calls print nothing themselves. They are only counted, and the Poll line reports
    // the total.
    call(0x213590);
    call(0x213590);
    EXPECT_EQ(traced(0x214510, {screen}), "");  // the words are still the zeros they start as
    // The word at offset 128 is printed as the state. Changing it is enough to make the next Poll
    // print.
    putWord(screen + 128, 3);
    EXPECT_EQ(traced(0x214510, {screen}),
              "[ly2 ui] Poll #2 this=50000 state=3 current=0 next=0 ArePanelsLoaded calls=2\n");
    // Two polls came before, so the last of these 598 is number 600. It prints although no word
    // has changed.
    const std::vector<std::string> out = lines(traced(0x214510, {screen}, 598));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], "[ly2 ui] Poll #600 this=50000 state=3 current=0 next=0 ArePanelsLoaded calls=2");
}

TEST_F(TraceHooks, RingDumpIsWrittenOnTheSixthMatchingCallOnly)
{
    const std::filesystem::path path = std::filesystem::path(::testing::TempDir()) / "trace_ring.bin";
    // A file left by an earlier run would make the check for its absence fail.
    std::filesystem::remove(path);
    install("sdr", path.string());
    constexpr uint32_t kRing = 0x1AD1FC0;
    // Every word differs from its neighbours, so a dump that starts at the wrong offset can't
    // compare equal.
    for (uint32_t i = 0; i < 0xC000; i += 4)
        putWord(kRing + i, i * 7 + 1);
    const uint32_t records = 0x60000;
    putWord(records, kRing);
    putWord(records + 16, 0x1234);  // another transfer's records
    auto sifSetDma = [&](uint32_t address, uint32_t count) { traced(0x2F74A0, {address, count}); };

    // Neither this call nor the next may count: one has a different source address, the other has
    // no records at all.
    sifSetDma(records + 16, 1);
    sifSetDma(records, 0);  // no record
    for (int i = 0; i < 5; ++i)
        sifSetDma(records, 1);
    EXPECT_FALSE(std::filesystem::exists(path));
    // The sixth match. A count of 2 still matches, because the first record names the ring.
    sifSetDma(records, 2);
    ASSERT_TRUE(std::filesystem::exists(path));
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.size(), 0xC000u);
    EXPECT_EQ(std::memcmp(bytes.data(), rdram + kRing, bytes.size()), 0);

    std::filesystem::remove(path);
    // Twelve more matches would be enough for two further dumps if the counter started over.
    for (int i = 0; i < 12; ++i)
        sifSetDma(records, 1);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(TraceHooks, ARingDumpNamingAFifoIsLeftAloneWithoutBlocking)
{
    // A FIFO with no reader would hold the guest thread in open() for good.
    const std::filesystem::path fifo = std::filesystem::path(::testing::TempDir()) / "trace_ring_fifo";
    std::filesystem::remove(fifo);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    install("sdr", fifo.string());
    const uint32_t records = 0x60000;
    putWord(records, 0x1AD1FC0);
    // The sixth call is the one that would write the dump. Reaching the check below shows that it
    // did not block.
    for (int i = 0; i < 6; ++i)
        traced(0x2F74A0, {records, 1});
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
    std::filesystem::remove(fifo);
}

TEST_F(TraceHooks, SifSetDmaLinesAndAnUncreatableDumpFile)
{
    // The folder does not exist, so the dump due on the sixth call can't be created. The trace
    // line must be printed all the same.
    install("sdr", "/nonexistent-folder/ring.bin");
    const uint32_t records = 0x60000;
    // A record is 16 bytes: source, destination, size and attributes. The destinations count up,
    // so a line can be matched to its record.
    for (uint32_t i = 0; i < 6; ++i) {
        putWord(records + 16 * i, 0x1AD1FC0);
        putWord(records + 16 * i + 4, 0x2000 + i);
        putWord(records + 16 * i + 8, 0x40);
        putWord(records + 16 * i + 12, 1);
    }
    putWord(0x1AD1FC0, 0xDEADBEEF);
    std::string out;
    // `out` keeps only the last round, which is the call where the dump fails.
    for (int i = 0; i < 6; ++i)
        out = traced(0x2F74A0, {records, 6});
    const std::vector<std::string> got = lines(out);
    ASSERT_EQ(got.size(), 4u);  // four records per call at most
    // Index 3 is the fourth record, hence 2003. The data shown are the first four words at the
    // source address.
    EXPECT_EQ(got[3], "[sdr] 0 ra 123450 SifSetDma src 1ad1fc0 dst 2003 size 40 attr 1 data deadbeef 00000000 "
                      "00000000 00000000");
}

TEST_F(TraceHooks, ThreadsDumpPrintsARoundAndStops)
{
    // A channel whose start bit is set: reading CHCR through the register
    // path would end it, the dump must not.
    runtime->memory.ioRegisters[0x1000D000] = 0x145;
    runtime->memory.ioRegisters[0x10009030] = 0x2004;  // VIF1 TADR
    putWord(0x2000, 0x10000003);
    putWord(0x2004, 0x70000000);
    putWord(0x2008, 0x20000001);
    // The dump prints from a published snapshot, so the kernel needs a thread and a snapshot
    // before the dump starts.
    runtime->eeKernel().reset(rdram, runtime->context);
    runtime->eeKernel().publishSnapshot();

    const uint64_t before = detail::threadsDumpRounds();
    ::testing::internal::CaptureStderr();
    install("threads", {}, std::chrono::milliseconds(1));
    // Waits for one finished round. More may follow before the stop, so the checks below look only
    // at the first.
    while (detail::threadsDumpRounds() == before)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Stopped before the captured text is read, so the dump thread can't write to standard error
    // after that.
    stopTraceHooks();
    const std::vector<std::string> out = lines(::testing::internal::GetCapturedStderr());

    ASSERT_GE(out.size(), 7u);
    EXPECT_EQ(out[0].rfind("[ly2 threads] seq ", 0), 0u) << out[0];
    EXPECT_EQ(out[1].rfind("  thread 1 status ", 0), 0u) << out[1];
    const auto dmac = std::find_if(out.begin(), out.end(), [](const std::string& l) { return l.rfind("  dmac", 0) == 0; });
    ASSERT_NE(dmac, out.end());
    EXPECT_EQ(*dmac, "  dmac 10009000=0 10009010=0 10009020=0 10009030=2004 1000d000=145 1000d010=0 1000d020=0 "
                     "1000e000=0 1000e010=0 1000e020=0 1000e040=0 1000e050=0 10003c00=0");
    // The lines are indexed from `dmac` below, so there must be enough of them first.
    ASSERT_GE(out.end() - dmac, 5);
    // The address 0x2004 is rounded down to 0x2000. Each line covers eight bytes and shows the
    // higher word first.
    EXPECT_EQ(dmac[1], "  ring 2000: 70000000 10000003");
    EXPECT_EQ(dmac[2], "  ring 2008: 0 20000001");
    EXPECT_EQ(dmac[4], "  ring 2018: 0 0");
    EXPECT_EQ(runtime->memory.ioRegisters[0x1000D000], 0x145u);
    // The register is printed as 0 above, and printing it must not add an entry to the map.
    EXPECT_EQ(runtime->memory.ioRegisters.count(0x1000E000), 0u);  // an unwritten D_CTRL stays unwritten
}

TEST_F(TraceHooks, StoppingEndsTheWaitOfALongPeriod)
{
    const uint64_t before = detail::threadsDumpRounds();
    install("threads", {}, std::chrono::hours(1));
    stopTraceHooks();  // would hang for an hour if the wait could not be cut short
    stopTraceHooks();
    // No round was counted, so the dump waits a full period before its first round, and a stop
    // during that wait prints nothing.
    EXPECT_EQ(detail::threadsDumpRounds(), before);
}

}  // namespace
