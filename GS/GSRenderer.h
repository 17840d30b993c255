// The renderer base: what every renderer adds to the GS state. So far the
// reset of the device state on a hard reset, the CLUT's palette-source query
// and the process-wide renderer in use.
#pragma once

#include "GSPaletteServices.h"
#include "GSState.h"

#include <cstdint>

class GSRenderer : public GSState, public GSPaletteSourceRenderer {
public:
    GSRenderer() = default;
    ~GSRenderer() override;

    void ResetGS(bool hardReset) override;
    // Resets what the device holds for this renderer; nothing in the base.
    virtual void ResetDevice() {}

    // The renderer the GS front end made, or null.
    static GSRenderer* InUse() { return inUse; }
    static void SetInUse(GSRenderer* renderer);

private:
    static GSRenderer* inUse;
};

// The frame number the dump window compares with the draw serial number.
extern int64_t GSDumpFrameNumber;
