#include "Assertions.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/wait.h>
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

// With nobody to stop for, the breakpoint would end the process with a core
// dump; Retry goes on instead, as the user asked.
TEST(AssertionsDeathTest, RetryWithoutADebuggerContinues)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            DisableCoreDumps();
            SetAssertionPrompt(AnswerRetry);
            ReportAssertionFailure("f.cpp", 2, "fn", "retry");
            std::_Exit(7);
        },
        ::testing::ExitedWithCode(7),
        "f.cpp:2: assertion failed in function fn: retry\nno debugger is attached; continuing past the failed "
        "assertion\n");
}

// A traced child stands in for a debugged one: Retry stops it at SIGTRAP,
// and once the tracer lets it go it returns to its caller.
TEST(Assertions, RetryUnderADebuggerStopsAtTheBreakpointAndContinues)
{
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        DisableCoreDumps();
        if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
            ::_exit(3);
        if (!DebuggerAttached())
            ::_exit(4);
        SetAssertionPrompt(AnswerRetry);
        ReportAssertionFailure("f.cpp", 3, "fn", "retry");
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 3)
        GTEST_SKIP() << "ptrace is not allowed here";
    ASSERT_TRUE(WIFSTOPPED(status)) << "status " << status;
    EXPECT_EQ(WSTOPSIG(status), SIGTRAP);
    ASSERT_EQ(::ptrace(PTRACE_CONT, child, nullptr, nullptr), 0);
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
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
