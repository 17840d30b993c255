// The run loop's helpers: PS2Runtime::run starts the GameThread (the EE
// kernel's scheduler and with it all generated code) and keeps the main
// thread in host frames until the host, the window or the guest ends the run.
#pragma once

#include <atomic>
#include <cstdint>

class PS2Runtime;

// The GameThread's body: names the thread, resets the kernel, runs the
// scheduler and reports how it ended; sets *done last.
void gameThreadMain(PS2Runtime* runtime, std::atomic<bool>* done);

// Names the calling thread for debuggers (at most 15 characters are kept).
void setCurrentThreadName(const char* name);

// VAXO_SHOT_FROM as an unsigned decimal number; 0 when unset or not a number.
uint64_t readShotFrom();
