// Faults of guest graphics data (bad chains, rings, addresses) go to the host
// log once per kind; the guest is told nothing.
#pragma once

#include <cstdint>

enum class GraphicsFault : uint32_t {
    ChainTagUnreadable,
    ChainTagLimit,
    ChainDataUnreadable,
    ChainReplaced,
    RecordUnreadable,
    ScratchpadTransferBad,
    MfifoRingBad,
    GifPacketTruncated,
    GsTransferFormatUnsupported,
    Count
};

void reportGraphicsFault(GraphicsFault kind, const char* text, uint32_t value);
