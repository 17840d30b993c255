// The sound library's remote call on the EE side: one-shot transfers finish
// at once and a streamed buffer's position advances each time it is asked.
#pragma once

// Clears both channels' stream records (the run loop, before the game starts).
void resetSdRemoteState();
