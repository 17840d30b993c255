// A link stub of the absent EE recompiler names itself and ends the process.
#include "EeRecompilerStubs.h"

#include <gtest/gtest.h>

namespace {

TEST(EeRecompilerStubsDeathTest, StubNamesItselfAndAborts)
{
    EXPECT_DEATH(iFlushCall(), "\\[kelvane vu\\] iFlushCall is part of Kelvane's EE recompiler, which Lyrport does not use");
    EXPECT_DEATH(_allocVFtoXMMreg(), "_allocVFtoXMMreg is part of");
    EXPECT_DEATH(BaseVUmicroCPU_ExecuteBlockJIT(), "BaseVUmicroCPU::ExecuteBlockJIT is part of");
}

} // namespace
