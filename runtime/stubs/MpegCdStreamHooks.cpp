// The movie player does not follow the CD stream yet: the hooks are called in
// their places and do nothing.
#include "MpegCdStreamHooks.h"

namespace ps2_stubs {

void mpegOnCdStreamStart(PS2Runtime*) {}

void mpegOnCdStreamRead(uint32_t, bool) {}

void mpegNoteCdStreamData(PS2Runtime*) {}

}  // namespace ps2_stubs
