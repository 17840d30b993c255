// Random C programs run recompiled, straight and yielding at every chance,
// must give the checksum of their host build.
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
        recomp_test::RecompiledProgram straight(p.elf, *p.module);
        EXPECT_EQ(uint32_t(straight.call("random_main")), expected) << p.name;
        recomp_test::RecompiledProgram yielding(p.elf, *p.module);
        EXPECT_EQ(uint32_t(yielding.callYieldingEverywhere("random_main")), expected) << p.name << " (yielding)";
    }
}

}  // namespace
