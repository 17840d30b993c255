#include "Assertions.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace {

std::string g_dialogText;

AssertionChoice AnswerIgnore(const char* text)
{
    g_dialogText = text;
    return AssertionChoice::Ignore;
}

AssertionChoice AnswerRetry(const char*)
{
    return AssertionChoice::Retry;
}

// The breakpoint's default action would write a core file.
void DisableCoreDumps()
{
    rlimit noCore{};
    ::setrlimit(RLIMIT_CORE, &noCore);
}

void SayGoodbye()
{
    ::write(STDERR_FILENO, "atexit ran\n", 11);
}

// No display in the child: the handler must answer Abort by itself.
void FailHeadless(const char* message)
{
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    SetAssertionPrompt(nullptr);
    std::atexit(SayGoodbye);
    ReportAssertionFailure("common/SmallString", 79, "SmallStringBase::reserve", message);
}

TEST(AssertionsDeathTest, AbortExitsWithBaadc0deWithoutAtexitHandlers)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A parent sees the low byte of the exit status.
    EXPECT_EXIT(FailHeadless("Memory allocation failed."), ::testing::ExitedWithCode(0xDE),
                "^common/SmallString:79: assertion failed in function SmallStringBase::reserve: Memory allocation "
                "failed\\.\n$");
}

TEST(AssertionsDeathTest, LongMessagesAreCutTo511Bytes)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string message(2000, 'x');
    const std::string prefix = "f.cpp:1: assertion failed in function fn: ";
    const std::string expected = "^" + prefix + std::string(511 - prefix.size(), 'x') + "$";
    EXPECT_EXIT(
        {
            ::unsetenv("DISPLAY");
            ::unsetenv("WAYLAND_DISPLAY");
            ReportAssertionFailure("f.cpp", 1, "fn", message.c_str());
        },
        ::testing::ExitedWithCode(0xDE), expected);
}

TEST(AssertionsDeathTest, RetryRaisesABreakpoint)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            DisableCoreDumps();
            SetAssertionPrompt(AnswerRetry);
            ReportAssertionFailure("f.cpp", 2, "fn", "retry");
            std::_Exit(0);
        },
        ::testing::KilledBySignal(SIGTRAP), "f.cpp:2: assertion failed in function fn: retry");
}

TEST(Assertions, IgnoreReturnsToTheCallerWithTheDialogText)
{
    SetAssertionPrompt(AnswerIgnore);
    ::testing::internal::CaptureStderr();
    ReportAssertionFailure("common/Windows/WinHostSys", 148, "static SharedMemoryMappingArea::Create",
                           "Size is page aligned");
    const std::string console = ::testing::internal::GetCapturedStderr();
    SetAssertionPrompt(nullptr);
    EXPECT_EQ(console, "common/Windows/WinHostSys:148: assertion failed in function static "
                       "SharedMemoryMappingArea::Create: Size is page aligned\n");
    EXPECT_EQ(g_dialogText, "Assertion failed in function static SharedMemoryMappingArea::Create "
                            "(common/Windows/WinHostSys:148):\n\nSize is page aligned\n\nPress Abort to exit, Retry "
                            "to break to debugger, or Ignore to attempt to continue.");
}

} // namespace
