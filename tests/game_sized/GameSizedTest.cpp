// The game-sized check program, recompiled through the game build's path, runs
// to its end with its host build's checksum, straight and yielding at every
// chance.
#include "RecompiledProgram.h"
#include "game_sized_module_module.h"

#include <gtest/gtest.h>

namespace host_game {
unsigned game_main();
}

namespace {

TEST(GameSizedProgram, MatchesItsHostBuildStraightAndYielding)
{
    const uint32_t expected = host_game::game_main();
    recomp_test::RecompiledProgram straight(GAME_SIZED_ELF, guest_module_game_sized_module::moduleDescriptor);
    EXPECT_EQ(uint32_t(straight.call("game_main")), expected);
    recomp_test::RecompiledProgram yielding(GAME_SIZED_ELF, guest_module_game_sized_module::moduleDescriptor);
    EXPECT_EQ(uint32_t(yielding.callYieldingEverywhere("game_main")), expected);
}

}  // namespace
