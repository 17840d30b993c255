// Where every failed assertion and fatal internal check of the emulator code
// ends: report on the console, then let the user abort, break into a debugger
// or continue.
#pragma once

// Returns only when the user chooses Retry or Ignore; Abort ends the process
// with exit code 0xBAADC0DE, without static destructors or atexit handlers.
[[gnu::cold]] void ReportAssertionFailure(const char* file, int line, const char* function, const char* message);

enum class AssertionChoice { Abort, Retry, Ignore };

// Answers the Abort/Retry/Ignore question in place of the message box (tests
// and headless tools). Null restores the message box.
using AssertionPrompt = AssertionChoice (*)(const char* dialogText);
void SetAssertionPrompt(AssertionPrompt prompt);

inline constexpr int kAssertionExitCode = static_cast<int>(0xBAADC0DE);
