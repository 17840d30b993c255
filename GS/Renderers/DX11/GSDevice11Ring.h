// The dynamic ring buffers the device streams vertices and indices through:
// each upload goes after the last one without waiting for the draws that read
// it, or to the start of a fresh buffer when it would pass the end.
#pragma once

#include "d3d11.h"

#include <cstdint>
#include <cstring>

// Elements of a ring: start where the last upload ended (rounded up to
// whole elements), or at 0 by discard when the data would pass the end.
struct RingSlot {
    uint32_t start;  // elements
    D3D11_MAP type;
};

inline RingSlot PlaceInRing(uint32_t position, uint32_t stride, uint32_t count, uint32_t capacity)
{
    const uint32_t start = (position + stride - 1) / stride;
    if (uint64_t{start + uint64_t{count}} * stride > capacity)
        return {0, D3D11_MAP_WRITE_DISCARD};
    return {start, D3D11_MAP_WRITE_NO_OVERWRITE};
}

// Copies count elements into the ring; false when they cannot fit at all or
// the map fails (nothing is written then).
inline bool WriteRing(ID3D11DeviceContext* context, ID3D11Buffer* buffer, uint32_t* position, uint32_t capacity,
                      const void* data, uint32_t stride, uint32_t count, uint32_t* start)
{
    const uint64_t size = uint64_t{stride} * count;
    if (!buffer || stride == 0 || size > capacity)
        return false;
    const RingSlot slot = PlaceInRing(*position, stride, count, capacity);
    D3D11_MAPPED_SUBRESOURCE map = {};
    if (FAILED(context->Map(buffer, 0, slot.type, 0, &map)) || !map.pData)
        return false;
    std::memcpy(static_cast<uint8_t*>(map.pData) + size_t{slot.start} * stride, data, static_cast<size_t>(size));
    context->Unmap(buffer, 0);
    *start = slot.start;
    *position = slot.start * stride + static_cast<uint32_t>(size);
    return true;
}
