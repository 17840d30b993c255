// The state of the two display read circuits as the privileged registers set
// it: video mode, interlace and field flags, and per circuit the framebuffer,
// the display and framebuffer rectangles and the magnification.
#pragma once

#include "GSRegisters.h"

#include <cstdint>

struct GSDisplayCircuit {
    uint8_t enabled;
    int32_t FBP, FBW, PSM, DBY, DBX;
    uint64_t previousDispfb;
    int32_t previousDisplayPos[2];
    int32_t displayPos[2];       // DX, DY
    int32_t displayRect[4];      // 0, 0, clipped width, display height
    int32_t magnification[2];    // MAGH + 1, MAGV + 1
    int32_t previousDisplayOffset[2];
    int32_t displayOffset[2];    // DBX, DBY
    int32_t framebufferRect[4];  // 0, 0, width in pixels, field height

    uint64_t DispfbValue() const;
};

// Per video mode: width, height, x offset, y offset; the normal set, then the
// alternative one.
extern const int32_t kGSVideoModeOffsets[12][4];
// Per video mode: width divisor, 0, maximum x, maximum y.
extern const int32_t kGSVideoModeDividers[6][4];

struct GSDisplayState {
    int32_t videoMode;  // 0 to 5, -1 unknown
    int32_t interlaced;
    int32_t ffmd;
    uint8_t sameSource;
    uint8_t frameField;
    GSDisplayCircuit circuit[2];

    // Mode plus one (0: unknown).
    void SetVideoMode(int32_t modePlusOne) { videoMode = modePlusOne - 1; }
    void SetInterlaceFlags(uint64_t smode2, uint64_t pmode, bool frameFieldFlag);
    void SetCircuitRegisters(int circuitIndex, uint64_t display, uint64_t dispfb);

    // The timing rows of the current mode; an unknown mode reads mode 2's.
    int32_t TimingMode() const { return videoMode < 0 || videoMode > 5 ? 2 : videoMode; }

    // Geometry of the two circuits, after SetCircuitRegisters; circuit -1
    // means both.
    void UpdateSameSource();
    void ComputeDisplayRects(bool keepApart);
    void WrapFramebufferOffsets(bool keepApart, uint64_t dispfb1, uint64_t dispfb2);
    uint8_t IsSameSource() const { return sameSource; }
    bool ExceedsVramEdge() const;
    void GetResolution(int32_t out[2]) const;
    void GetCircuitFramebufferRect(int32_t out[4], int circuitIndex) const;
    void GetFramebufferSize(int32_t out[2], int circuitIndex) const;
    int32_t GetDisplayedBitsPerPixel() const;
    void RebaseFramebufferRect(int circuitIndex);
    // The timing row in use (width, height, x offset, y offset).
    const int32_t* TimingRow() const;
};

// The mode (-1 to 5) that SMODE1 and SMODE2 select.
int32_t GSDecodeVideoMode(uint64_t smode1, uint64_t smode2);
