// The presentation clock and the picture layout the game's MPEG library
// expects, shared by sceMpegGetPicture and its tests.
#pragma once

#include <cstdint>

class PS2Runtime;
struct R5900Context;

// A PTS difference (90 kHz) in 32.32 V-blank ticks at 60000/1001 Hz, rounded.
uint64_t mpegPtsToTicks(uint64_t pts);
// How long a picture is shown: (repeat + 2) / 2 picture periods, at least one V-blank.
uint64_t mpegPictureTicks(uint64_t picturePeriod, int32_t repeat);
// Writes an RGBA picture (or, without pixels, a black one) as 16-pixel columns
// of 64-byte rows, each column top to bottom; pixels beyond the picture are
// 00 00 00 80.
void writeMpegPictureColumns(uint8_t* rdram, uint32_t address, uint32_t width, uint32_t height, const uint8_t* rgba);

namespace ps2_stubs {
// After a guest audio callback: a non-zero answer consumed the block.
void pumpPendingAudioContinuation(uint8_t* rdram, PS2Runtime* runtime, uint32_t record, uint32_t dataRecord,
                                  const R5900Context& callee, R5900Context& caller);
}  // namespace ps2_stubs
