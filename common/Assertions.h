// Where every failed assertion and fatal internal check of the emulator code
// ends: report on the console, then let the user abort, break into a debugger
// or continue.
#pragma once

// Returns only when the user chooses Retry or Ignore; Abort runs the host's
// fatal-end hook and ends the process with exit code 0xBAADC0DE, without
// static destructors or atexit handlers. Retry stops in an attached debugger
// and then continues; with no debugger attached it continues as Ignore does.
[[gnu::cold]] void ReportAssertionFailure(const char* file, int line, const char* function, const char* message);

// Whether a debugger is attached to this process (the tracer of
// /proc/self/status on Linux).
bool DebuggerAttached();

enum class AssertionChoice { Abort, Retry, Ignore };

// Answers the Abort/Retry/Ignore question in place of the message box (tests
// and headless tools). Null restores the message box.
using AssertionPrompt = AssertionChoice (*)(const char* dialogText);
void SetAssertionPrompt(AssertionPrompt prompt);

inline constexpr int kAssertionExitCode = static_cast<int>(0xBAADC0DE);

// What the host does before the process ends here, without its destructors:
// the program drops the saves it was writing, which are unfinished. Runs at
// most once per end, from any thread; null does nothing.
using FatalEndHook = void (*)() noexcept;
void SetFatalEndHook(FatalEndHook hook);

// The end of an internal check that cannot go on (even after Ignore): the
// host's fatal-end hook, then abort.
[[noreturn, gnu::cold]] void AbortAfterFailedCheck() noexcept;
