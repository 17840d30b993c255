// The program's own ways out that skip the destructors: a fatal error ends it
// with abort, a display lost for good with _exit. The saves still open are
// put in place first, as a normal exit does, so what the game wrote to them
// stays on the card (its writes reach only a temporary file until the close).
#pragma once

// Closes the open card files and the guest's open files (card saves among
// them); for a process about to end, from any thread.
void keepOpenSavesBeforeExit();

[[noreturn]] void abortKeepingSaves();
