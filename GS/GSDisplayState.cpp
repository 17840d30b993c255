// The display state from the privileged registers, the video modes and their
// timing tables, and the vertical frequency.
#include "GSDisplayState.h"

#include "GSActiveConfig.h"
#include "GSLog.h"
#include "GSState.h"

// Rows 6 to 11 repeat modes 0 to 5 for the alternative timing; only modes 0 and 1 differ there.
const int32_t kGSVideoModeOffsets[12][4] = {
    {640, 224, 642, 25},  {640, 256, 676, 36},  {640, 480, 276, 34},
    {720, 480, 232, 35},  {1280, 720, 302, 24}, {1920, 540, 238, 40},
    {711, 240, 498, 17},  {711, 288, 532, 21},  {640, 480, 276, 34},
    {720, 480, 232, 35},  {1280, 720, 302, 24}, {1920, 540, 238, 40},
};

// The first column holds the divisor minus one, so readers add 1: mode 0 gives 2560 / 4 = 640
// pixels, mode 4 divides by 1.
const int32_t kGSVideoModeDividers[6][4] = {
    {3, 0, 2559, 239}, {3, 0, 2559, 287}, {1, 0, 1279, 479},
    {1, 0, 1439, 479}, {0, 0, 1279, 719}, {0, 0, 1919, 1079},
};

int32_t GSDecodeVideoMode(uint64_t smode1Value, uint64_t smode2Value)
{
    const SMODE1Register smode1(smode1Value);
    const SMODE2Register smode2(smode2Value);
    switch (smode1.CMOD) {
    case 1: return -1;
    case 2: return 0;
    case 3: return 1;
    default: break;
    }
    // CMOD 0 leaves the choice to LC. Any pair not matched here, such as LC 32 with INT set, falls
    // through to mode 2.
    if (smode1.LC == 22)
        return smode2.INT ? 5 : 4;
    if (smode1.LC == 32 && !smode2.INT)
        return 3;
    return 2;
}

// Packs the stored fields back into register form, so that SetCircuitRegisters can keep the old
// value for WrapFramebufferOffsets to compare.
uint64_t GSDisplayCircuit::DispfbValue() const
{
    DISPFBRegister r;
    r.FBP = static_cast<uint32_t>(FBP);
    r.FBW = static_cast<uint32_t>(FBW);
    r.PSM = static_cast<uint32_t>(PSM);
    r.DBX = static_cast<uint32_t>(DBX);
    r.DBY = static_cast<uint32_t>(DBY);
    return r.u64;
}

// Reads videoMode, so SetVideoMode comes first. INT and the field flag are ignored in modes 2, 3
// and 4.
void GSDisplayState::SetInterlaceFlags(uint64_t smode2Value, uint64_t pmodeValue, bool frameFieldFlag)
{
    const SMODE2Register smode2(smode2Value);
    const PMODERegister pmode(pmodeValue);
    const bool fieldMode = videoMode == 0 || videoMode == 1 || videoMode == 5;
    interlaced = fieldMode ? static_cast<int32_t>(smode2.INT) : 0;
    ffmd = static_cast<int32_t>(smode2.FFMD);
    frameField = fieldMode && frameFieldFlag;
    circuit[0].enabled = static_cast<uint8_t>(pmode.EN1);
    circuit[1].enabled = static_cast<uint8_t>(pmode.EN2);
}

void GSDisplayState::SetCircuitRegisters(int index, uint64_t displayValue, uint64_t dispfbValue)
{
    GSDisplayCircuit& c = circuit[index & 1];
    const DISPLAYRegister d(displayValue);
    const DISPFBRegister fb(dispfbValue);
    // Has to precede the assignments below, or the previous value would equal the new one and no
    // DBY change would show.
    c.previousDispfb = c.DispfbValue();
    c.FBP = static_cast<int32_t>(fb.FBP);
    c.FBW = static_cast<int32_t>(fb.FBW);
    c.PSM = static_cast<int32_t>(fb.PSM);
    c.DBX = static_cast<int32_t>(fb.DBX);
    c.DBY = static_cast<int32_t>(fb.DBY);
    // A blank register pair switches the circuit off whatever PMODE says. The rectangles, offsets
    // and position keep their earlier values.
    if (d.MAGH == 0 && fb.FBW == 0 && d.DW == 0 && d.DH == 0) {
        c.enabled = 0;
        return;
    }
    // The registers store each of these minus one, so the divisors below are at least 1. DW 2559
    // with MAGH 3 gives 2560 / 4 = 640 pixels.
    const int32_t magh = static_cast<int32_t>(d.MAGH) + 1, magv = static_cast<int32_t>(d.MAGV) + 1;
    const int32_t dw = static_cast<int32_t>(d.DW) + 1, dh = static_cast<int32_t>(d.DH) + 1;
    c.magnification[0] = magh;
    c.magnification[1] = magv;
    const int32_t widthPixels = dw / magh;
    c.framebufferRect[2] = widthPixels;
    const int32_t modeWidth = dw / (kGSVideoModeDividers[TimingMode()][0] + 1);
    if (ActiveGSConfig.testOption(GSOptionCircuitMerge)) {
        c.displayRect[2] = modeWidth;
        c.displayRect[3] = dh;
    } else {
        c.displayRect[2] = modeWidth < widthPixels ? modeWidth : widthPixels;
        c.displayRect[3] = static_cast<uint16_t>(dh) / static_cast<uint16_t>(magv);
    }
    c.previousDisplayOffset[0] = c.displayOffset[0];
    c.previousDisplayOffset[1] = c.displayOffset[1];
    c.displayRect[0] = c.displayRect[1] = 0;
    c.framebufferRect[0] = c.framebufferRect[1] = 0;
    // With interlace and FFMD a field holds half the lines, rounded up: 448 gives 224 and 225
    // gives 113.
    c.framebufferRect[3] = interlaced && ffmd ? (dh / magv + 1) >> 1 : dh / magv;
    c.displayOffset[0] = c.DBX;
    c.displayOffset[1] = c.DBY;
    // Here each field is shown as a full frame, so a display height of 224 becomes 448.
    if (!interlaced && ActiveGSConfig.DeinterlaceMode != 1 && frameField)
        c.displayRect[3] <<= 1;
    c.previousDisplayPos[0] = c.displayPos[0];
    c.previousDisplayPos[1] = c.displayPos[1];
    c.displayPos[0] = static_cast<int32_t>(d.DX);
    c.displayPos[1] = static_cast<int32_t>(d.DY);
}

// Shifted by one to suit SetVideoMode, which subtracts it again. Without registers, 0 stands for
// unknown.
int32_t GSState::DecodeVideoMode() const
{
    return privileged ? GSDecodeVideoMode(privileged->SMODE1, privileged->SMODE2) + 1 : 0;
}

bool GSState::GetSyncvFieldFlag() const
{
    return privileged && (privileged->SYNCV & 1) && SMODE1Register(privileged->SMODE1).CMOD != 0;
}

// Without registers both values read as 0, which ends in the error message and 0. So does any
// setting GSDecodeVideoMode sends to its fallback mode 2, so a caller must check before dividing.
float GSState::VerticalFrequency() const
{
    const SMODE1Register smode1(privileged ? privileged->SMODE1 : 0);
    const SMODE2Register smode2(privileged ? privileged->SMODE2 : 0);
    if (smode1.CMOD == 2)
        return 59.94f;
    if (smode1.CMOD == 3)
        return 50.0f;
    if (smode1.CMOD == 0 && smode1.LC == 22)
        return 60.0f;
    if (smode1.CMOD == 0 && smode1.LC == 32 && !smode2.INT)
        return 59.94f;
    GSErrorPrintf("GS: Unknown video mode. Please report:");
    return 0.0f;
}

// The order matters: the flags depend on the mode, and the circuits on both. SetInterlaceFlags
// also sets enabled from PMODE, so running it last would turn a blank circuit back on. Without
// registers the earlier state stays.
void GSState::RefreshDisplayState()
{
    if (!privileged)
        return;
    display.SetVideoMode(DecodeVideoMode());
    display.SetInterlaceFlags(privileged->SMODE2, privileged->PMODE, GetSyncvFieldFlag());
    display.SetCircuitRegisters(0, privileged->DISPLAY1, privileged->DISPFB1);
    display.SetCircuitRegisters(1, privileged->DISPLAY2, privileged->DISPFB2);
}
