// The register allocator as emitted bytes: each case compares what the
// allocator emits with the instructions it should have chosen, emitted at
// the same address.
#include "VuRegAlloc.h"
#include "VuJitState.h"

#include "Assertions.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using namespace vuJit;
using namespace x86Emitter;

using Bytes = std::vector<uint8_t>;

alignas(64) uint8_t g_code[4096];

Bytes emitAt(const std::function<void()>& emission)
{
    xSetPtr(g_code);
    emission();
    return Bytes(g_code, xGetPtr());
}

class VuRegAllocTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        xEmitUseVex = 0;
        xSetFarBase(nullptr);
        xSetPtr(g_code);  // code emitted outside expectEmits lands here too
        alloc.reset(false);
    }

    // What `expected` emits, and runs `actual` first so the allocator's state
    // moves on.
    void expectEmits(const std::function<void()>& actual, const std::function<void()>& expected)
    {
        const Bytes got = emitAt(actual);
        EXPECT_EQ(got, emitAt(expected));
    }

    VuRegisters& regs = vuRegs[1];
    MicroRegAlloc alloc{1};
    xRegister result;
};

const void* vfField(int vf, int lane) { return &vuRegs[1].vf[vf].lane[lane]; }

TEST_F(VuRegAllocTest, Vf0WritesClearOrLoadOnlyWhatIsWritten)
{
    expectEmits([&] { result = alloc.allocVF(0, 5, 0x4); }, [] { xEmitSimd(xPXOR, XMM0, XMM0); });
    EXPECT_EQ(result, XMM0);
    EXPECT_TRUE(alloc.vfSlots[0].fromVf0);
    expectEmits([&] { result = alloc.allocVF(0, 5, 0x1); },
                [] { xEmitMovssLoad(XMM1, xPtr32(vfField(0, 3))); });
}

TEST_F(VuRegAllocTest, CleanCopiesAreReusedWithoutCode)
{
    expectEmits([&] { result = alloc.allocVF(7); },
                [] { xEmitLoadVector(xMOVAPS, XMM0, xIndirect(&vuRegs[1].vf[7], 16)); });
    alloc.clearNeeded(result);
    expectEmits([&] { EXPECT_EQ(alloc.allocVF(7), XMM0); }, [] {});
    alloc.clearNeeded(XMM0);
    expectEmits([&] { EXPECT_EQ(alloc.allocVF(7, 7, 0xF, false), XMM0); }, [] {});
    EXPECT_EQ(alloc.vfSlots[0].dirtyMask, 0xF);
}

TEST_F(VuRegAllocTest, SingleFieldWriteMergesIntoTheCachedCopy)
{
    alloc.clearNeeded(alloc.allocVF(3));  // clean copy in XMM0
    const xRegister written = alloc.allocVF(-1, 3, 0x4);
    EXPECT_EQ(written, XMM1);
    expectEmits([&] { alloc.clearNeeded(written); }, [] { xEmitInsertps(XMM0, XMM0, XMM1, 0x10); });
    EXPECT_EQ(alloc.vfSlots[0].dirtyMask, 0xF) << "the only, fully dirty copy";
    EXPECT_EQ(alloc.vfSlots[1].vfIndex, -1);

    alloc.reset(false);
    const xRegister alone = alloc.allocVF(-1, 3, 0x4);
    expectEmits([&] { alloc.clearNeeded(alone); }, [] { xEmitMovssStore(xPtr32(vfField(3, 1)), XMM0); });
    EXPECT_EQ(alloc.vfSlots[0].vfIndex, -1);
}

TEST_F(VuRegAllocTest, EvictionTakesTheLeastRecentTieToTheHigherSlot)
{
    for (int vf = 1; vf <= kVfSlotCount; ++vf)
        alloc.clearNeeded(alloc.allocVF(vf));
    for (MicroVfSlot& slot : alloc.vfSlots)
        slot.lastUse = 50;
    alloc.vfSlots[2].lastUse = alloc.vfSlots[9].lastUse = 1;
    EXPECT_EQ(alloc.findFreeVfSlot(20), 9);
    EXPECT_EQ(alloc.allocVF(20), XMM9);
    EXPECT_EQ(alloc.vfSlots[9].vfIndex, 20);
}

TEST_F(VuRegAllocTest, MaskedStoresUseTheNarrowestForms)
{
    struct Case {
        int mask;
        std::function<void()> expected;
    } cases[] = {
        {0x6, [] { xEmitSimd(xPSHUFD, XMM2, XMM2, 0xC9); xEmitSimdStore(xMOVLPS, xIndirect(vfField(4, 1), 8), XMM2); }},
        {0x5, [] { xEmitExtractps(xPtr32(vfField(4, 1)), XMM2, 1); xEmitExtractps(xPtr32(vfField(4, 3)), XMM2, 3); }},
        {0x3, [] { xEmitSimdStore(xMOVHPS, xIndirect(vfField(4, 2), 8), XMM2); }},
        {0x4, [] { xEmitMovssStore(xPtr32(vfField(4, 1)), XMM2); }},
        {0xF, [] { xEmitStoreVector(xMOVAPS, xIndirect(&vuRegs[1].vf[4], 16), XMM2); }},
    };
    for (const Case& c : cases)
        expectEmits([&] { storeVfMasked(XMM2, &regs.vf[4], c.mask, true); }, c.expected);
    expectEmits([&] { mergeVfMasked(XMM1, XMM2, 0x6, false); }, [] { xEmitSimd(xBLENDPS, XMM1, XMM1, XMM2, 0x06); });
    expectEmits([&] { mergeVfMasked(XMM1, XMM2, 0x8, true); }, [] { xEmitMovss(XMM1, XMM1, XMM2); });
}

TEST_F(VuRegAllocTest, ViZeroTemporaryAndBackupOfTheOldValue)
{
    expectEmits([&] { result = alloc.allocVI(-1, 0); }, [] { xEmitAlu(xXOR, EDX, EDX); });
    EXPECT_EQ(alloc.viSlots[2].viIndex, -1);
    EXPECT_FALSE(alloc.viSlots[2].dirty);
    alloc.clearNeededVI(result);

    expectEmits([&] { result = alloc.allocVI(3, 3, true); }, [] {
        xEmitMovExtend(EDX, xPtr16(&vuRegs[1].vi[3].lane[0]), false);
        xEmitMov(xPtr32(&vuJitStates[1].branchViBackup), EDX);
    });
    EXPECT_EQ(result, EDX) << "the temporary's register is free again";
    EXPECT_TRUE(alloc.viSlots[2].dirty);
    EXPECT_EQ(alloc.viSlots[2].viIndex, 3);
}

TEST_F(VuRegAllocTest, FlushBeforeCallsLeavesCalleeSavedRegisters)
{
    alloc.viSlots[6] = {4, 3, false, true, false, true};  // VI4 dirty in ESI
    alloc.viSlots[2] = {5, 3, false, true, false, true};  // VI5 dirty in EDX
    expectEmits([&] { flushRegisters(alloc, false); }, [] { xEmitMov(xPtr16(&vuRegs[1].vi[5].lane[0]), DX); });
    EXPECT_TRUE(alloc.viSlots[6].dirty);
    EXPECT_EQ(alloc.viSlots[2].viIndex, -1);
    expectEmits([&] { alloc.flushAll(true); }, [] { xEmitMov(xPtr16(&vuRegs[1].vi[4].lane[0]), SI); });
    EXPECT_EQ(alloc.viSlots[6].viIndex, -1);
}

TEST_F(VuRegAllocTest, A32BitWriteClearsTheZeroExtendedMark)
{
    alloc.clearNeededVI(alloc.allocVI(2));
    EXPECT_TRUE(alloc.viSlots[2].zeroExtended);
    expectEmits([&] { alloc.allocVI(2, -1, false, true); }, [] {});
    alloc.markNotZeroExtended(EDX);
    expectEmits([&] { alloc.allocVI(2, -1, false, true); }, [] { xEmitMovExtend(EDX, DX, false); });
    alloc.clearNeededVI(EDX);
    alloc.allocVI(2, 2);
    EXPECT_FALSE(alloc.viSlots[2].zeroExtended) << "written in place";
}

TEST_F(VuRegAllocTest, ViSlotSearchNeverHandsOutTheSlotsTheBlockKeeps)
{
    // Slot 0 is kept (ESP); here it is empty, not needed and the oldest, so a
    // search that forgot the kept slots would take it first.
    struct Case {
        const char* what;
        int emptySlot;      // a usable slot left empty, -1 none
        bool usableNeeded;  // every usable slot is needed now
        int free;           // findFreeViSlot, -1 where it gives up
    };
    const Case cases[] = {
        {"the least recent, the higher slot on a tie", -1, false, 9},
        {"an empty slot before any held one", 7, false, 7},
        {"none where every usable slot is needed", -1, true, -1},
    };
    for (const Case& c : cases) {
        alloc.reset(false);
        for (int i = 0; i < kViSlotCount; ++i) {
            MicroViSlot& slot = alloc.viSlots[i];
            slot.viIndex = i == 0 || i == c.emptySlot ? -1 : i;
            slot.lastUse = i == 0 ? 0 : i == 6 || i == 9 ? 1 : 50;
            slot.needed = slot.usable && c.usableNeeded;
        }
        if (c.free >= 0)
            EXPECT_EQ(alloc.findFreeViSlot(1), c.free) << c.what;
        else
            EXPECT_DEATH(alloc.findFreeViSlot(1), "every VI slot is needed") << c.what;
    }
}

TEST_F(VuRegAllocTest, FarBaseTakesEbx)
{
    static uint8_t base;
    xSetFarBase(&base);
    alloc.reset(false);
    EXPECT_FALSE(alloc.viSlots[3].usable);
    xSetFarBase(nullptr);
    alloc.reset(false);
    EXPECT_TRUE(alloc.viSlots[3].usable);
    EXPECT_FALSE(alloc.viSlots[0].usable || alloc.viSlots[1].usable || alloc.viSlots[4].usable ||
                 alloc.viSlots[12].usable);
}

TEST_F(VuRegAllocTest, ExhaustionIsReportedNeverHandedOutTwice)
{
    auto exhaust = [] {
        SetAssertionPrompt([](const char*) { return AssertionChoice::Ignore; });
        xSetPtr(g_code);
        MicroRegAlloc full{1};
        for (int vf = 1; vf <= kVfSlotCount; ++vf)
            full.allocVF(vf);
        full.allocVF(16);
    };
    EXPECT_DEATH(exhaust(), "every VF slot is needed \\(allocating VF16\\)");
}

} // namespace
