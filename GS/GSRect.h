// Rectangles of the GS code: integer pixels and normalised or pixel floats,
// both with exclusive right and bottom ends.
#pragma once

#include <cstdint>

struct GSRect {
    int32_t x0, y0, x1, y1;
    int32_t Width() const { return x1 - x0; }
    int32_t Height() const { return y1 - y0; }
    bool IsEmpty() const { return x0 >= x1 || y0 >= y1; }
    friend bool operator==(const GSRect&, const GSRect&) = default;
};

struct GSRectF {
    float x0, y0, x1, y1;
    float Width() const { return x1 - x0; }
    float Height() const { return y1 - y0; }
    friend bool operator==(const GSRectF&, const GSRectF&) = default;
};
