// The program-stream demultiplexer's PES header reader, shared by the
// demultiplexer and its tests.
#pragma once

#include <cstddef>
#include <cstdint>

struct PesHeader {
    size_t headerLength = 0;  // bytes from the packet start to the payload
    int64_t pts = -1;
    int64_t dts = -1;
};

// MPEG-1 and MPEG-2 PES headers; a packet too short for its header has no payload.
PesHeader parsePesHeader(const uint8_t* packet, size_t length);
