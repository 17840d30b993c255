// The runtime's fatal ends that leave without the destructors: a guest call
// that leaves its thread, a wait or push inside a NoYieldScope, an exception
// nothing catches, and a display lost for good. A save still open there is
// unfinished (the run failed while the game wrote it), so it never replaces
// the card's file: its temporary goes, the old save stays whole, and each is
// said on standard error. The emulator code's failed checks (assertions,
// the rasterizer, the GS ring heap, the VU register allocator, code regions,
// small strings) end the same way through the hook the game layer sets. A
// run that ends in an exception it catches (the display lost on the main
// thread, the guest's own failure) drops its open saves the same way at the
// end of the run, before the destructors would put them in place.
#pragma once

// Drops the open card files and the guest's open files (card saves among
// them) unwritten; for a process about to end, from any thread, once.
void abandonOpenSavesBeforeExit() noexcept;

[[noreturn]] void abortKeepingOldSaves() noexcept;
