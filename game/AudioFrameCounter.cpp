/*
 * Keeps one process-wide atomic count that starts at zero on first use.
 */
#include "AudioFrameCounter.h"

namespace lyr {

std::atomic<std::uint64_t>& audioFrameCounter()
{
    static std::atomic<std::uint64_t> frames{0};
    return frames;
}

}  // namespace lyr
