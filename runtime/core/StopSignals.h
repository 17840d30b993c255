// SIGINT, SIGTERM and SIGHUP as a stop request: the handler only records the signal,
// the run loop sees it on its next frame and ends the run through the usual
// clean shutdown, and the program then exits with 128 + the signal number.
#pragma once

// Installs the handlers (the program's main does, before any window opens,
// so that the window layer keeps them rather than installing its own).
void installStopSignalHandlers();

// The first stop signal received, 0 for none.
int receivedStopSignal();

// Forgets a received signal (tests).
void clearReceivedStopSignal();
