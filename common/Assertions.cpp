/*
 * Reports a failed assertion on stderr, asks what to do and acts on the answer. The question goes
 * to the installed prompt or, without one, to a message box; Ignore and Retry return to the
 * caller, while Abort runs the fatal-end hook and leaves through _exit. AbortAfterFailedCheck
 * shares that hook but asks nothing and ends in abort. The text is built in a fixed stack buffer,
 * and one mutex spans the report and its answer.
 */
#include "Assertions.h"

#include "HostFile.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <SDL3/SDL.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace {

std::mutex g_assertionMutex;
// Both hooks are atomic because they may be set on one thread while another is failing.
std::atomic<AssertionPrompt> g_prompt{nullptr};
std::atomic<FatalEndHook> g_fatalEnd{nullptr};

void RunFatalEndHook() noexcept
{
    if (const FatalEndHook hook = g_fatalEnd.load())
        hook();
}

// The answer the pressed button gives; any other outcome aborts.
AssertionChoice ChoiceOf(int pressed, int retryId, int ignoreId)
{
    if (pressed == retryId)
        return AssertionChoice::Retry;
    if (pressed == ignoreId)
        return AssertionChoice::Ignore;
    return AssertionChoice::Abort;
}

#if defined(_WIN32)
AssertionChoice AskWithMessageBox(const char* dialogText)
{
    return ChoiceOf(MessageBoxA(nullptr, dialogText, "Error", MB_ABORTRETRYIGNORE | MB_ICONERROR | MB_DEFBUTTON1),
                    IDRETRY, IDIGNORE);
}
#else
bool HaveDisplay()
{
    // A variable set to an empty string counts as unset.
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

// Without a display there is nobody to ask, so the answer is Abort.
AssertionChoice AskWithMessageBox(const char* dialogText)
{
    if (!HaveDisplay())
        return AssertionChoice::Abort;

    enum : int { kAbortId = 1, kRetryId = 2, kIgnoreId = 3 };
    const SDL_MessageBoxButtonData buttons[] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, kAbortId, "Abort"},
        {0, kRetryId, "Retry"},
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, kIgnoreId, "Ignore"},
    };
    SDL_MessageBoxData data{};
    data.flags = SDL_MESSAGEBOX_ERROR;
    data.title = "Error";
    data.message = dialogText;
    data.numbuttons = 3;
    data.buttons = buttons;
    // Matches none of the three ids, so ChoiceOf turns it into Abort if no button replaces it.
    int pressed = -1;
    if (!SDL_ShowMessageBox(&data, &pressed))
        return AssertionChoice::Abort;
    return ChoiceOf(pressed, kRetryId, kIgnoreId);
}
#endif

} // namespace

bool DebuggerAttached()
{
#if defined(_WIN32)
    return IsDebuggerPresent() != 0;
#else
    // Read without allocating: this runs after failed allocations too.
    const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char text[4096];
    size_t length = 0;
    // A read may return less than asked, so it repeats until the end of the file or 4095 bytes,
    // which leaves room for the terminator.
    for (ssize_t got; length < sizeof(text) - 1 && (got = ::read(fd, text + length, sizeof(text) - 1 - length)) != 0;) {
        if (got < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        length += static_cast<size_t>(got);
    }
    ::close(fd);
    text[length] = '\0';
    // The leading newline ties the match to the start of a line. A tracer number of 0 means no
    // debugger; 1234 after the label gives true.
    static const char kTracer[] = "\nTracerPid:";
    const char* line = std::strstr(text, kTracer);
    return line && std::strtol(line + sizeof(kTracer) - 1, nullptr, 10) != 0;
#endif
}

void SetAssertionPrompt(AssertionPrompt prompt)
{
    g_prompt.store(prompt);
}

void SetFatalEndHook(FatalEndHook hook)
{
    g_fatalEnd.store(hook);
}

void AbortAfterFailedCheck() noexcept
{
    // Must come first: abort runs no destructors or atexit handlers, so nothing later could do the
    // hook's work.
    RunFatalEndHook();
    std::abort();
}

void ReportAssertionFailure(const char* file, int line, const char* function, const char* message)
{
    // Linux has no call that freezes the other threads of a process, so
    // concurrent failures are only serialised here; other threads keep running
    // while the question is up.
    std::lock_guard lock(g_assertionMutex);

    char buffer[512];
    int length = std::snprintf(buffer, sizeof(buffer), "%s:%d: assertion failed in function %s: %s\n", file, line,
                               function, message);
    // snprintf returns the length the full text needs: for 700 characters it gives 700 while the
    // buffer holds 511, and the smaller count is written.
    if (length > 0)
        HostFile::writeAllToDescriptor(STDERR_FILENO, buffer, std::min(static_cast<size_t>(length), std::strlen(buffer)));

    std::snprintf(buffer, sizeof(buffer),
                  "Assertion failed in function %s (%s:%d):\n\n%s\n\nPress Abort to exit, Retry to break to "
                  "debugger, or Ignore to attempt to continue.",
                  function, file, line, message);

    // Loaded once, so the null test and the call see the same pointer.
    const AssertionPrompt prompt = g_prompt.load();
    const AssertionChoice choice = prompt ? prompt(buffer) : AskWithMessageBox(buffer);
    switch (choice) {
    case AssertionChoice::Ignore:
        return;
    case AssertionChoice::Retry:
        // Without a debugger the breakpoint would end the process with a
        // core dump, which is what Abort is for; the user asked to go on.
        if (!DebuggerAttached()) {
            static const char kNoDebugger[] = "no debugger is attached; continuing past the failed assertion\n";
            HostFile::writeAllToDescriptor(STDERR_FILENO, kNoDebugger, sizeof(kNoDebugger) - 1);
            return;
        }
#if defined(_WIN32)
        DebugBreak();
#else
        std::raise(SIGTRAP);
#endif
        return;
    case AssertionChoice::Abort:
        break;
    }
    // The assertion lock is still held, so another failing thread waits at it until the process
    // ends instead of putting up a second question.
    RunFatalEndHook();
    ::_exit(kAssertionExitCode);
}
