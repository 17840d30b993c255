/*
 * Calls guest functions from host code through callGuestFunction and checks the result, the
 * registers put back afterwards and the ways a call can end early. The fixture registers host
 * functions at fixed guest addresses; each names the next address through ctx->pc, and the call
 * goes on with the function found there until control returns to the caller. The later tests break
 * that chain with an address that has no function, a stop request, and an exception that leaves
 * the thread, the last also with card saves still open.
 */
#include "kernel/EeKernel.h"
#include "HostPaths.h"
#include "RuntimeFixture.h"
#include "RuntimeHotPaths.h"
#include "ScratchCardFolder.h"
#include "stubs/FioFileTable.h"
#include "stubs/GuestPaths.h"
#include "stubs/Stubs.h"

#include <gmock/gmock.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>

using namespace lyr_test;
using namespace guest_reg;
using ::testing::HasSubstr;

namespace {

constexpr uint32_t kOuter = kModuleBase;
constexpr uint32_t kOuterReturnLabel = kModuleBase + 0x10;
constexpr uint32_t kInner = kModuleBase + 0x40;
constexpr uint32_t kForwarded = kModuleBase + 0x80;
constexpr uint32_t kNowhere = kModuleBase + 0xF0;

// Set by inner() on each run; a test that puts -1 back can tell that inner() did not run.
int32_t noYieldDepthSeen = -1;

// Shaped like generated code: the outer function saves $ra in $s0, calls the
// inner one through the dispatcher (JAL at +0x8, return label +0x10), adds one
// and returns through the saved $ra (JR $ra).
void outer(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)
{
    // The function is registered at its entry and at its return label, so it may be entered again
    // at the label; then the call is already done and only the tail below must run.
    if (ctx->pc != kOuterReturnLabel) {
        ctx->gpr[s0] = ctx->gpr[ra];
        ctx->gpr[ra].u64[0] = kOuterReturnLabel;
        ctx->pc = kInner;
        if (!runtime->dispatchGuestBranch(rdram, ctx, kInner, kOuter + 8, kOuterReturnLabel, 1, "JAL"))
            return;
    }
    ctx->gpr[v0].s64[0] += 1;
    ctx->pc = ctx->gpr[s0].u32[0];
}

void inner(uint8_t*, R5900Context* ctx, PS2Runtime* runtime)
{
    noYieldDepthSeen = runtime->eeKernel().noYieldDepth;
    ctx->gpr[v0].s64[0] = ctx->gpr[a0].s64[0] * 2 + ctx->gpr[a1].s64[0];
    ctx->pc = ctx->gpr[ra].u32[0];
}

void forward(uint8_t*, R5900Context* ctx, PS2Runtime*)
{
    // $ra is left alone, so the function at kForwarded returns straight to the caller of
    // forward().
    ctx->pc = kForwarded;
}

void answerSeven(uint8_t*, R5900Context* ctx, PS2Runtime*)
{
    ctx->gpr[v0].s64[0] = 7;
    ctx->pc = ctx->gpr[ra].u32[0];
}

void wanderOff(uint8_t*, R5900Context* ctx, PS2Runtime*)
{
    ctx->pc = kNowhere;
}

void leaveThread(uint8_t*, R5900Context*, PS2Runtime*)
{
    throw EeDispatcherTransfer{};
}

std::string fileText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class GuestCallTest : public RuntimeTest {
protected:
    void SetUp() override
    {
        RuntimeTest::SetUp();
        setFunction(kOuter, outer);
        setFunction(kOuterReturnLabel, outer);
        setFunction(kInner, inner);
        ctx->pc = 0x123450;
        // The low word has its top bit set while the upper word is 0, so a sign extension on the
        // way back is visible.
        ctx->gpr[ra].u64[0] = 0x0000000087654320ull;
    }
};

}  // namespace

TEST_F(GuestCallTest, ArgumentsResultAndRestoredState)
{
    ctx->gpr[a3].u64[0] = 0xAAAA;
    ctx->gpr[t0].u64[0] = 0xBBBB;
    // inner() gives -3 * 2 + 5 = -1; the third argument only shows that $a2 is loaded.
    EXPECT_EQ(runtime->callGuestFunction(rdram, ctx, kInner, {-3, 5, 9}), uint64_t(int64_t(-1)));
    EXPECT_EQ(reg(ctx, a0), uint64_t(int64_t(-3)));
    EXPECT_EQ(reg(ctx, a2), 9u);
    // Registers beyond the three arguments are not cleared, and the argument registers are not put
    // back after the call.
    EXPECT_EQ(reg(ctx, a3), 0xAAAAu);
    EXPECT_EQ(reg(ctx, t0), 0xBBBBu);
    EXPECT_EQ(ctx->pc, 0x123450u);
    // $ra comes back as its old low word, sign-extended.
    EXPECT_EQ(reg(ctx, ra), 0xFFFFFFFF87654320ull);
    EXPECT_EQ(noYieldDepthSeen, 1);
    EXPECT_EQ(runtime->eeKernel().noYieldDepth, 0);

    // Only the first eight of the ten arguments land in registers; $t4 stays 0 rather than taking
    // the 9.
    runtime->callGuestFunction(rdram, ctx, kInner, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    const int order[] = {a0, a1, a2, a3, t0, t1, t2, t3};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(reg(ctx, order[i]), uint64_t(i + 1));
    EXPECT_EQ(reg(ctx, 12), 0u);  // $t4 is no argument register
}

TEST_F(GuestCallTest, NestedCallsEndAtTheSentinel)
{
    // inner() gives 20 * 2 + 1 = 41 and outer() adds one.
    EXPECT_EQ(runtime->callGuestFunction(rdram, ctx, kOuter, {20, 1}), 42u);
    EXPECT_EQ(ctx->pc, 0x123450u);
}

TEST_F(GuestCallTest, ContinuesWithTheFunctionAtTheNewPc)
{
    setFunction(kOuter, forward);
    setFunction(kForwarded, answerSeven);
    EXPECT_EQ(runtime->callGuestFunction(rdram, ctx, kOuter), 7u);

    // An explicit host function is entered first, whatever the table holds.
    EXPECT_EQ(runtime->callGuestFunction(rdram, ctx, kNowhere, {}, answerSeven), 7u);
}

TEST_F(GuestCallTest, MissingFunctionEndsTheCallOnce)
{
    setFunction(kOuter, wanderOff);
    testing::internal::CaptureStderr();
    // kOuter itself is found; the gap is met at kNowhere, 0x100000 + 0xF0, which the message
    // names. The call then returns all ones and leaves the runtime with a stop requested.
    EXPECT_EQ(runtime->callGuestFunction(rdram, ctx, kOuter), ~uint64_t(0));
    const std::string out = testing::internal::GetCapturedStderr();
    EXPECT_EQ(occurrences(out, "No exact recompiled function for guest PC 0x1000f0"), 1u);
    EXPECT_TRUE(runtime->isStopRequested());
    EXPECT_EQ(ctx->gpr[v0].u64[1], 0u);
    EXPECT_EQ(ctx->pc, 0x123450u);
    EXPECT_EQ(runtime->eeKernel().noYieldDepth, 0);
}

TEST_F(GuestCallTest, MissingEntryEndsTheCallOnce)
{
    testing::internal::CaptureStderr();
    EXPECT_EQ(runtime->callGuestFunction(rdram, ctx, kNowhere, {1}), ~uint64_t(0));
    EXPECT_EQ(occurrences(testing::internal::GetCapturedStderr(), "No exact recompiled function"), 1u);
    EXPECT_TRUE(runtime->isStopRequested());
}

TEST_F(GuestCallTest, StopFlagEndsTheLoopBeforeTheNextCallee)
{
    runtime->requestStop();
    noYieldDepthSeen = -1;
    // With no callee run, whatever $v0 held before the call comes back as the result.
    ctx->gpr[v0].u64[0] = 5;
    EXPECT_EQ(runtime->callGuestFunction(rdram, ctx, kInner, {100}), 5u);
    EXPECT_EQ(noYieldDepthSeen, -1);  // the callee never ran
}

TEST_F(GuestCallTest, LeavingTheThreadIsFatal)
{
    setFunction(kOuter, leaveThread);
    EXPECT_DEATH(runtime->callGuestFunction(rdram, ctx, kOuter),
                 "\\[callGuestFunction\\] guest function at 0x100000 left the thread");
}

// A fatal end skips the destructors, whose closes would put the open saves
// in place; but a save still open is unfinished (the game wrote part of it,
// then the run failed), so the end leaves the card as it was: the old file
// whole, no temporary left, and a word per save on standard error.
TEST_F(GuestCallTest, AFatalEndLeavesTheOldSavesWhole)
{
    const ScratchCardFolder folder("lyr-fatal-saves");
    const std::filesystem::path& cards = folder.cards;
    // Each temporary stream closes at the end of its statement, so the old contents are written
    // out before any save starts.
    for (const char* name : {"CARD.DAT", "FIO.DAT"})
        std::ofstream(cards / name) << "old";
    setFunction(kOuter, leaveThread);
    // Opens a card file and writes to it without closing it. The descriptor is not read back from
    // the open, so the callers pass the numbers they expect: 1 for the first file, 2 for the
    // second.
    auto cardSave = [&](int32_t descriptor, const char* name, const char* text) {
        std::memcpy(rdram + 0x200000, name, std::strlen(name) + 1);
        std::memcpy(rdram + 0x210000, text, std::strlen(text));
        const uint32_t open[] = {0, 0, 0x200000, 0x202};  // port 0, slot 0, write and create
        for (int i = 0; i < 4; ++i)
            ctx->gpr[a0 + i].u64[0] = open[i];
        ps2_stubs::sceMcOpen(rdram, ctx, runtime.get());
        const uint32_t write[] = {uint32_t(descriptor), 0x210000, uint32_t(std::strlen(text))};
        for (int i = 0; i < 3; ++i)
            ctx->gpr[a0 + i].u64[0] = write[i];
        ps2_stubs::sceMcWrite(rdram, ctx, runtime.get());
    };
    // EXPECT_DEATH runs this in a child process: the runtime and guest memory of the test itself
    // stay untouched, so each round starts afresh, but the card folder on disk is shared, which is
    // why it can be checked afterwards.
    auto saveThenFail = [&] {
        ps2_stubs::sceMcInit(rdram, ctx, runtime.get());
        cardSave(1, "CARD.DAT", "half");
        cardSave(2, "NEW.DAT", "half");
        const int32_t fd = runtime->fioFiles.open("mc0:FIO.DAT", 0x602, currentHostPathRecord(), runtime->romFiles);
        runtime->fioFiles.write(fd, "half", 4);
        runtime->callGuestFunction(rdram, ctx, kOuter);
    };
    // One run per message: the card's open files come in no fixed order.
    const std::pair<const char*, const char*> said[] = {{"CARD.DAT", "keeps its old contents"},
                                                        {"NEW.DAT", "has no file of that name"},
                                                        {"FIO.DAT", "keeps its old contents"}};
    for (const auto& [name, what] : said)
        EXPECT_DEATH(saveThenFail(), "left the thread.*the save in progress " + (cards / name).string() +
                                         " was not written; the card " + what);
    EXPECT_EQ(fileText(cards / "CARD.DAT"), "old");
    EXPECT_EQ(fileText(cards / "FIO.DAT"), "old");
    EXPECT_FALSE(std::filesystem::exists(cards / "NEW.DAT"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(cards), {}), 2) << "a temporary was left";
}
