// The stubs_libc guest program, recompiled with its C-library functions bound
// to the runtime's stubs, checks their results itself and prints through them.
#include "ElfImage.h"
#include "PS2Runtime.h"
#include "stubs_libc_module_module.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// 16 bytes below the 32 MB mark, the size of the console's main RAM, and 16-byte aligned; the
// stack grows down from here.
constexpr uint32_t kStackTop = 0x1FFFFF0;

// Prints the value's bit pattern, so that a comparison is exact to the last bit: 1.0f gives
// "3f800000".
std::string floatBits(float value)
{
    char text[16];
    std::snprintf(text, sizeof(text), "%08x", std::bit_cast<uint32_t>(value));
    return text;
}

TEST(GuestLibcProgramTest, LibraryCallsMatchTheConsoleLibraryAndExitStops)
{
    const recomp::ElfImage elf = recomp::loadElfFile(STUBS_LIBC_ELF);
    PS2Runtime runtime(guest_module_stubs_libc_module::moduleDescriptor);
    ASSERT_TRUE(runtime.memory.initialize());
    // The address is used as a RAM offset without masking, so the program has to be linked to
    // plain RAM addresses.
    for (const recomp::ElfSegment& segment : elf.segments)
        std::memcpy(runtime.memory.rdram + segment.vaddr, segment.bytes.data(), segment.bytes.size());
    const recomp::ElfSymbol* main = elf.findSymbol("main");
    // An assertion, not an expectation, because main->value is read below.
    ASSERT_NE(main, nullptr);

    R5900Context ctx;
    resetR5900Context(ctx);
    ctx.gpr[guest_reg::sp].u64[0] = kStackTop;
    // Both streams are captured around the guest call alone and collected before the first
    // expectation.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    runtime.callGuestFunction(runtime.memory.rdram, &ctx, main->value);
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string out = testing::internal::GetCapturedStdout();

    // The guest's own checks report through this text, so one failed check inside the program
    // fails the test here.
    EXPECT_THAT(out, Not(HasSubstr("FAIL")));
    EXPECT_THAT(out, HasSubstr("printf 1 2 3 4 5 6 7 8 9 10\n"));
    EXPECT_THAT(out, HasSubstr("puts line\nprintf 42 str z beef    ab|%\n"));
    // The host computes the expected value, and the guest's result must have the same bits.
    EXPECT_THAT(out, HasSubstr("sqrtf " + floatBits(std::sqrt(2.0f)) + "\n"));
    EXPECT_THAT(out, HasSubstr("sinf " + floatBits(std::sin(0.75f)) + " " + floatBits(std::sin(0.5f)) + "\n"));
    EXPECT_THAT(out, HasSubstr("cosf " + floatBits(std::cos(0.75f)) + "\n"));
    EXPECT_THAT(out, HasSubstr(", 0 failures\n"));
    EXPECT_THAT(err, HasSubstr("fprintf error: Invalid file handle or format address. Handle: 0x1234 (file valid: 0)"));
    EXPECT_THAT(err, HasSubstr("vfprintf error: Invalid file handle or format address. Handle: 0x1234 (file valid: 0)"));

    // exit answered 0 and stopped the runtime before main's own return.
    EXPECT_TRUE(runtime.isStopRequested());
    EXPECT_EQ(ctx.gpr[guest_reg::v0].u64[0], 0u);
}

}  // namespace
