// A GSLocalMemory built and used during static initialisation, before the
// local-memory code's own static objects are initialised.
#include "GSLocalMemory.h"

#include <gtest/gtest.h>

namespace {

const bool kUsableDuringStaticInit = [] {
    GSLocalMemory mem;
    const GSPixelFormatDesc& c32 = GSLocalMemory::Format(PSM_C_32);
    c32.WritePixel(mem, 8, 0, 0x12345678, 0, 1);
    return mem.Words()[64] == 0x12345678 && mem.Words()[kGSMemorySize / 4 + 64] == 0x12345678;
}();

}  // namespace

TEST(GSLocalMemory, UsableDuringStaticInitialisation)
{
    EXPECT_TRUE(kUsableDuringStaticInit);
}
