// Random C programs run recompiled, straight, yielding at every chance and
// preempted once at points spread over the run, must give the checksum of
// their host build.
#include "RandomProgramModules.h"
#include "RecompiledProgram.h"

#include <gtest/gtest.h>

namespace {

struct RandomProgram {
    const char* name;
    const char* elf;
    const GuestModuleDescriptor* module;
    unsigned (*host)();
};

const RandomProgram kPrograms[] = {
#include "RandomProgramList.inc"
};

TEST(RandomPrograms, MatchTheirHostBuild)
{
    for (const RandomProgram& p : kPrograms) {
        const uint32_t expected = p.host();
        // Every guest run starts from a fresh image; the host build's
        // globals persist, so a program must set all it reads.
        EXPECT_EQ(p.host(), expected) << p.name << " (host build, called again)";
        recomp_test::RecompiledProgram straight(p.elf, *p.module);
        EXPECT_EQ(uint32_t(straight.call("random_main")), expected) << p.name;
        recomp_test::RecompiledProgram yielding(p.elf, *p.module);
        EXPECT_EQ(uint32_t(yielding.callYieldingEverywhere("random_main")), expected) << p.name << " (yielding)";
    }
}

// Yielding at every chance never runs a call's straight ways (a leaf's or an
// early way out's) before a yield; one preemption after them does. The
// whole state a caller sees must be the straight run's.
TEST(RandomPrograms, MatchTheirHostBuildPreemptedOnce)
{
    for (const RandomProgram& p : kPrograms) {
        const uint32_t expected = p.host();
        recomp_test::RecompiledProgram straight(p.elf, *p.module);
        straight.call("random_main");
        bool preempted = true;
        for (int64_t units = 8; preempted && units < (int64_t(1) << 24); units = units * 3 / 2 + 8) {
            recomp_test::RecompiledProgram program(p.elf, *p.module);
            EXPECT_EQ(uint32_t(program.callPreemptedOnce("random_main", {}, units, preempted)), expected)
                << p.name << " preempted after " << units;
            EXPECT_EQ(program.stateDifference(straight), "") << p.name << " preempted after " << units;
        }
    }
}

}  // namespace
