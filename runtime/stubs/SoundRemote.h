// The sound library's remote call on the EE side: one-shot transfers finish
// at once and a streamed buffer's position advances each time it is asked.
#pragma once

#include <cstdint>

// sceSdRemote's command words (its second argument), which the game layer's
// movie sound reads too before the call reaches sceSdRemote.
inline constexpr uint32_t kSdRemoteSetParameter = 0x8010;
inline constexpr uint32_t kSdRemoteOneShot = 0x80D0;
inline constexpr uint32_t kSdRemoteStream = 0x80E0;
inline constexpr uint32_t kSdRemoteOneShotStatus = 0x80F0;
// Asks after a streamed block transfer: the runtime answers the buffer's
// position, the movie sound its channel's transfer status.
inline constexpr uint32_t kSdRemoteStreamStatus = 0x8100;

// Clears both channels' stream records (the run loop, before the game starts).
void resetSdRemoteState();
