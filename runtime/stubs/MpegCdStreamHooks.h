// What the movie player hears of the CD stream: its start, each chunk read into
// the game's buffer, and that the stream has no more data.
#pragma once

#include <cstdint>

class PS2Runtime;

namespace ps2_stubs {

void mpegOnCdStreamStart(PS2Runtime* runtime);
void mpegOnCdStreamRead(uint32_t bytes, bool endReached);
void mpegNoteCdStreamData(PS2Runtime* runtime);

}  // namespace ps2_stubs
