// How far a drawn picture may lie from its reference: every channel within
// `lsb`, and a share `maxShare` (0 to 1) of the pixels beyond that. Exact by
// default. Used by lyr_png_compare and by the guest read-back checks, so that
// both take the same options.
#pragma once

#include <cstddef>
#include <cstdint>

struct PictureTolerance {
    unsigned lsb = 0;
    double maxShare = 0.0;
};

// False on anything but a whole number 0 to 255, or a share 0 to 1.
bool parseToleranceLsb(const char* text, unsigned& out);
bool parseToleranceShare(const char* text, double& out);

// The largest difference between the first `channels` bytes of two pixels.
unsigned channelDistance(const uint8_t* a, const uint8_t* b, int channels);

// Whether `beyond` of `pixels` pixels past the channel tolerance is allowed.
// The share is of the whole picture; a picture of no pixels has none to differ.
bool withinTolerance(std::size_t beyond, std::size_t pixels, const PictureTolerance& tolerance);
