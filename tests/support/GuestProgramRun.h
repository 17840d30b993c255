// Recompiled guest test programs run on the EE kernel's scheduler from the
// test's own thread, the way the game thread runs them: the runtime made for
// the program's module, its ELF loaded, a stop for a program that hangs, and
// the run with its output captured.
#pragma once

#include "PS2Runtime.h"

#include <cstdint>
#include <memory>
#include <string>

namespace guest_program {

// No test program needs this many V-blanks: reaching them means it hangs.
inline constexpr uint64_t kRunawayVblanks = 500;
// V-blanks 1 ms apart, so that programs waiting on them end soon.
inline constexpr int64_t kShortVblankPeriodNs = 1'000'000;

// A runtime for the module with its memory and core subsystems up; null,
// with a test failure, when either fails.
std::unique_ptr<PS2Runtime> startRuntime(const GuestModuleDescriptor& module);

// Loads the program's ELF; the loader's lines on stdout are swallowed.
bool loadQuietly(PS2Runtime& runtime, const std::string& elf);

// Both: null, with a test failure, when either fails.
std::unique_ptr<PS2Runtime> loadProgram(const GuestModuleDescriptor& module, const std::string& elf);

// Stops the runtime once the V-blank count reaches the limit, and clears the
// frame hook when it goes.
class RunawayStop {
public:
    explicit RunawayStop(PS2Runtime& runtime, uint64_t limit = kRunawayVblanks);
    ~RunawayStop();
    RunawayStop(const RunawayStop&) = delete;
    RunawayStop& operator=(const RunawayStop&) = delete;

    bool reached() const { return reached_; }

private:
    bool reached_ = false;
};

struct Output {
    std::string out;
    std::string err;
};

// What the game thread does: resets the kernel and runs its scheduler until
// the program ends or the runtime stops.
void runScheduler(PS2Runtime& runtime);

// The same, with what the program writes to stdout and stderr.
Output runSchedulerCaptured(PS2Runtime& runtime);

// A run on a host clock that stands still, with V-blanks kShortVblankPeriodNs
// apart, stopped at the V-blank limit; reports whether it had to be stopped.
struct StillClockRun {
    Output output;
    bool runaway = false;
};
StillClockRun runOnStillClock(PS2Runtime& runtime, uint64_t runawayVblanks = kRunawayVblanks);

}  // namespace guest_program
