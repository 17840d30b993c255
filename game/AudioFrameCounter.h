// The number of frames mixed for the audio output so far: advanced by the
// audio thread, read by the synthesizer traces.
#pragma once

#include <atomic>
#include <cstdint>

namespace lyr {

std::atomic<std::uint64_t>& audioFrameCounter();

}  // namespace lyr
