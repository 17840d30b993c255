// XGKICK: the GIF packets of a chain in VU1 data memory are copied out tag by
// tag until the EOP packet and handed to the GIF as one PATH1 packet. Untimed,
// the whole chain moves in the first cycle step; timed (VAXO_XGKICK_TIMED), one
// quadword every two cycles, so stores landing during the transfer are seen.
#include "VUInterpreter.h"

#include "GraphicsPathStats.h"
#include "PS2GsDevice.h"
#include "PS2Memory.h"
#include "common/GifTag.h"

#include <cstring>

namespace {

constexpr uint64_t kUntimedCredit = 0x40000000;
constexpr uint32_t kLastCopyStart = 0xFFF0;

}  // namespace

void VUInterpreter::startXgkick(uint32_t quadword)
{
    if (!dataMemory_ || dataSize_ < 16)
        return;
    xgkick_ = {};
    xgkick_.startOffset = uint32_t((uint64_t(quadword) * 16) % dataSize_);
    xgkick_.active = 1;
    xgkick_.credit = 1;
    GraphicsPathStats::bump(graphicsPathStats().vu1Xgkicks);
}

void VUInterpreter::stepXgkick()
{
    if (!xgkick_.active || !dataMemory_ || dataSize_ < 16)
        return;
    if (readXgkickTimed())
        ++xgkick_.credit;
    else
        xgkick_.credit = kUntimedCredit;

    uint8_t* buffer = xgkickBuffer_.get();
    while (xgkick_.credit >= 2 && xgkick_.active) {
        xgkick_.credit -= 2;
        if (xgkick_.copied > kLastCopyStart) {
            xgkick_.active = 0;
            reportFault(Slot::Lower, kFaultXgkickTooLarge);
            return;
        }
        const uint32_t at = xgkick_.copied;
        const uint64_t from = (uint64_t(xgkick_.startOffset) + at) % dataSize_;
        if (from + 16 <= dataSize_) {
            std::memcpy(buffer + at, dataMemory_ + from, 16);
        } else {
            for (uint32_t k = 0; k < 16; ++k)
                buffer[at + k] = dataMemory_[(from + k) % dataSize_];
        }
        xgkick_.copied += 16;

        if (xgkick_.packetEnd == 0) {
            const GifTag tag = GifTag::read(buffer + at);
            if (tag.flg() == kGifFlgDisabled) {
                xgkick_.active = 0;
                reportFault(Slot::Lower, kFaultXgkickFlg3);
                return;
            }
            const uint64_t end = uint64_t(at) + GifTag::kBytes + tag.dataBytes();
            if (end > kXgkickBufferSize) {
                xgkick_.active = 0;
                reportFault(Slot::Lower, kFaultXgkickTooLarge);
                return;
            }
            xgkick_.packetEnd = uint32_t(end);
            xgkick_.eopSeen = tag.eop() ? 1 : 0;
            if (xgkick_.eopSeen)
                xgkick_.submitSize = uint32_t(end);
        }
        if (xgkick_.copied >= xgkick_.packetEnd) {
            if (!xgkick_.eopSeen) {
                xgkick_.packetEnd = 0;
                continue;
            }
            xgkick_.active = 0;
            deliverXgkickPacket(xgkick_.submitSize);
            return;
        }
    }
}

void VUInterpreter::deliverXgkickPacket(uint32_t size)
{
    const uint8_t* packet = xgkickBuffer_.get();
    if (memory_) {
        memory_->submitGifPacket(GifPathId::PATH1, packet, size, true, false);
        return;
    }
    if (gs_)
        gs_->processGifPacket(packet, size);
}
