// Diagnostic traces of what the game does, switched on by the words found in
// LY1_TRACE: hooks on chosen guest functions print a line per call (or per
// so many calls) to the standard error stream and then run the function they
// wrap, so tracing never changes the game; "threads" starts a thread that
// dumps the guest kernel's objects and the DMA state every ten seconds.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string>

class PS2Runtime;

namespace lyr {

// Reads LY1_TRACE (and LY1_RINGDUMP); returns at once when LY1_TRACE is unset.
// Installs once per process: a later call changes nothing.
void installTraceHooks(PS2Runtime& runtime);
// Stops and joins the threads-dump thread; nothing when none runs. Called
// before the runtime it reads is torn down.
void stopTraceHooks();

namespace detail {

struct TraceSettings {
    std::string words;         // the LY1_TRACE text
    std::string ringDumpPath;  // LY1_RINGDUMP; empty: no ring dump
    std::chrono::milliseconds dumpPeriod{10'000};
};

void installTraceHooks(PS2Runtime& runtime, const TraceSettings& settings);
// Tests only: stops the dump thread and forgets the hooks, counters and names.
void resetTraceHooks();
// Every guest address some trace word hooks, in table order.
std::span<const std::uint32_t> traceHookAddresses();
// Rounds the threads dump has printed so far.
std::uint64_t threadsDumpRounds();

}  // namespace detail

}  // namespace lyr
