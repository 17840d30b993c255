// The game's guest functions that the game layer wraps or replaces with host
// functions in the guest function table: the pad queries (the pad looks
// absent while the host changes controller kind; a guitar shows no
// actuators), the screen tracking that tells the host which screen is shown,
// the venue switch, and the flares' small depth reads answered at once.
//
// A chaining hook does its work and calls the function the table held when it
// was installed; a replacing hook returns to the caller itself. A hook put in
// later at the same address wraps the earlier one.
#pragma once

#include "GameAddresses.h"
#include "R5900Context.h"

#include <cstdint>

class PS2Runtime;

namespace lyr {

// Tracks the screen at the screen-change entry; answers the pad-state and
// actuator queries.
void installPadHooks(PS2Runtime& runtime, const GameAddresses& addresses);
void screenHook(std::uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
// Tells the host the kind of the screen object in $a0 (main, song or other).
void trackScreen(std::uint8_t* rdram, R5900Context* ctx);
void padInfoHook(std::uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
void padStateHook(std::uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);

// With the venue off the venue is not drawn; "venue" in LY1_TRACE lists each
// screen's panels once.
void installVenueSwitch(PS2Runtime& runtime, bool venue);
void skipVenueDraw(std::uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
void venueTraceHook(std::uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
void traceVenuePanels(std::uint8_t* rdram, R5900Context* ctx);

// Unless LY1_FLARES is "sync": the flares' small depth reads are answered
// from the host's depth copy once their transfer packet has gone out.
void installFlares(PS2Runtime& runtime);
void flaresHook(std::uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
// True when it answered the call itself.
bool lateReadHook(std::uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);

// The SDL host's late read; false, touching nothing, while no SDL host is live.
bool hostReadLate(std::uint8_t* destination, std::uint32_t bytes, std::uint64_t bitbltbuf, std::uint64_t trxpos,
                  std::uint64_t trxreg);

namespace detail {
// Forgets the panels the venue trace has listed (tests).
void resetVenueTrace();
}  // namespace detail

}  // namespace lyr
