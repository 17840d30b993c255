/*
 * Gives callers an empty frame and an idle transfer state; image reads go to the callback, or
 * return 0 bytes without one.
 */
#include "GSNullBackend.h"

namespace kelvanegs {

void GSNullBackend::presentFrame(GSRasterFrame& out, const GSRasterDisplayInput&) { out = GSRasterFrame{}; }

std::uint32_t GSNullBackend::readTransferData(std::uint8_t* out, std::uint32_t bytes)
{
    return readBack_ ? readBack_(out, bytes) : 0;
}

void GSNullBackend::transferStatus(GSRasterTransferStatus& out)
{
    out = GSRasterTransferStatus{};
    out.state = kXdirOff;
}

} // namespace kelvanegs
