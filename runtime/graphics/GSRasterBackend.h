// The one interface through which the runtime GS device reaches GS local
// memory: drawing, CLUT loads, image transfers and the displayed picture, with
// the plain records that cross it. Bases are block numbers (256-byte units),
// widths are in 64-pixel units and formats are the console's PSM codes.
#pragma once

#include "GS/GSPsmCodes.h"
#include "GS/GSRegisterNumbers.h"

#include <cstdint>
#include <vector>

// Pixel storage modes.
inline constexpr uint8_t kPsmC32 = PSM_C_32;
inline constexpr uint8_t kPsmC24 = PSM_C_24;
inline constexpr uint8_t kPsmC16 = PSM_C_16;
inline constexpr uint8_t kPsmC16S = PSM_C_16S;
inline constexpr uint8_t kPsmT8 = PSM_P_8;
inline constexpr uint8_t kPsmT4 = PSM_P_4;
inline constexpr uint8_t kPsmT8H = PSM_P_8H;
inline constexpr uint8_t kPsmT4HL = PSM_P_4HL;
inline constexpr uint8_t kPsmT4HH = PSM_P_4HH;
inline constexpr uint8_t kPsmZ32 = PSM_Z_32;
inline constexpr uint8_t kPsmZ24 = PSM_Z_24;
inline constexpr uint8_t kPsmZ16 = PSM_Z_16;
inline constexpr uint8_t kPsmZ16S = PSM_Z_16S;

inline constexpr bool isFourBitPsm(uint32_t psm)
{
    return psm == kPsmT4 || psm == kPsmT4HL || psm == kPsmT4HH;
}

// Bits per pixel of a format as image transfers move it.
inline constexpr uint32_t psmBitsPerPixel(uint32_t psm)
{
    switch (psm) {
    case kPsmC24: case kPsmZ24: return 24;
    case kPsmC16: case kPsmC16S: case kPsmZ16: case kPsmZ16S: return 16;
    case kPsmT8: case kPsmT8H: return 8;
    case kPsmT4: case kPsmT4HL: case kPsmT4HH: return 4;
    default: return 32;
    }
}

// The displayed picture's rows are always 640 pixels apart.
inline constexpr uint32_t kGsFrameStride = 2560;
inline constexpr uint32_t kGsFrameMaxWidth = 640;
inline constexpr uint32_t kGsFrameMaxHeight = 512;

struct GSRasterVertex {
    float X = 0, Y = 0;  // primitive coordinates (12.4 / 16), no XYOFFSET applied
    double Z = 0;
    uint8_t R = 0, G = 0, B = 0, A = 0;
    float Q = 1.0f;
    float S = 0, T = 0;
    uint16_t U = 0, V = 0;
    uint8_t FOG = 0;
};

struct GSRasterTex0 {
    uint32_t TBP0 = 0;
    uint8_t TBW = 0, PSM = 0, TW = 0, TH = 0, TCC = 0, TFX = 0;
    uint32_t CBP = 0;
    uint8_t CPSM = 0, CSM = 0, CSA = 0, CLD = 0;
};

struct GSRasterContext {
    uint32_t FBP = 0, FBW = 0;
    uint8_t PSM = 0;
    uint32_t FBMSK = 0;
    uint16_t SCAX0 = 0, SCAX1 = 0, SCAY0 = 0, SCAY1 = 0;
    GSRasterTex0 tex0;
    uint16_t OFX = 0, OFY = 0;
    uint32_t ZBP = 0;
    uint8_t ZPSM = 0x30, ZMSK = 0;
    uint64_t TEX1 = 0, MIPTBP1 = 0, MIPTBP2 = 0, CLAMP = 0, ALPHA = 0, TEST = 0, FBA = 0;
};

// PRIM's attribute bits (or PRMODE's, by PRMODECONT.AC).
struct GSRasterAttributes {
    uint8_t type = 0, IIP = 0, TME = 0, FGE = 0, ABE = 0, AA1 = 0, FST = 0, CTXT = 0, FIX = 0;
};

struct GSRasterTexClut {
    uint8_t CBW = 0, COU = 0;
    uint16_t COV = 0;
};

enum GSRasterPrimType : uint8_t {
    kPrimPoint, kPrimLine, kPrimLineStrip, kPrimTriangle, kPrimTriangleStrip, kPrimTriangleFan, kPrimSprite,
    kPrimReserved
};

struct GSRasterPrimitive {
    GSRasterVertex vertices[3];
    uint8_t count = 0;
    GSRasterContext context;
    GSRasterAttributes attributes;
    uint8_t TA0 = 0, AEM = 0, TA1 = 0;
    GSRasterTexClut texclut;
    uint8_t PABE = 0;
    uint64_t SCANMSK = 0, DIMX = 0, DTHE = 0, COLCLAMP = 0;
    uint8_t fogR = 0, fogG = 0, fogB = 0;
    uint16_t textureWidth = 1, textureHeight = 1;
    uint8_t bilinear = 0;
};

struct GSRasterTransfer {
    uint32_t SBP = 0;
    uint8_t SBW = 0, SPSM = 0;
    uint32_t DBP = 0;
    uint8_t DBW = 0, DPSM = 0;
    uint16_t SSAX = 0, SSAY = 0, DSAX = 0, DSAY = 0;
    uint8_t DIR = 0;
    uint16_t RRW = 0, RRH = 0;
    uint32_t XDIR = kXdirOff;
};

struct GSRasterTransferStatus {
    uint32_t currentX = 0, currentY = 0, totalPixels = 0, pixelsDone = 0;
    uint32_t state = kXdirOff;
    uint32_t unused = 0;
    uint64_t readBackBytesLeft = 0;
};

struct GSRasterBuffer {
    uint32_t base = 0;
    uint32_t width = 0;
    uint8_t PSM = 0;
    uint32_t mask = 0;
};

struct GSRasterDisplayInput {
    uint64_t PMODE = 0, SMODE2 = 0, DISPFB1 = 0, DISPLAY1 = 0, DISPFB2 = 0, DISPLAY2 = 0, BGCOLOR = 0;
    uint64_t vblankCount = 0;  // bit 0 is the field
    GSRasterBuffer frame1, frame2;
    GSRasterBuffer copySource;  // block-numbered base (TBP0)
    uint32_t copyDestination = 0;
    uint8_t copyValid = 0;
};

struct GSRasterFrame {
    std::vector<uint8_t> pixels;  // RGBA, rows of kGsFrameStride bytes; empty without a picture
    uint32_t width = 0, height = 0;
    uint32_t displayBase = 0;
    uint32_t sourceBase = 0;
    uint8_t fromCopy = 0;
};

// Why endFrame is called.
enum GSEndFrameReason : uint8_t { kEndFrameFinish = 0, kEndFrameHostFrame = 2, kEndFrameReset = 4 };

class GSRasterBackend {
public:
    virtual ~GSRasterBackend() = default;
    virtual void attachVram(uint8_t* image, uint32_t bytes) = 0;
    virtual void reset() = 0;
    virtual void drawPrimitive(const GSRasterPrimitive& primitive) = 0;
    virtual void loadClut(const GSRasterTex0& tex0, const GSRasterTexClut& texclut) = 0;
    virtual void beginTransfer(const GSRasterTransfer& transfer) = 0;
    virtual void writeTransferData(const uint8_t* data, uint32_t bytes) = 0;
    virtual void flush() = 0;
    virtual void flushTexturePageCache() = 0;
    virtual void endFrame(uint8_t reason) = 0;
    virtual void presentFrame(GSRasterFrame& out, const GSRasterDisplayInput& input) = 0;
    virtual bool fillRect(const GSRasterContext& context, uint32_t rgba) = 0;
    virtual uint32_t readTransferData(uint8_t* out, uint32_t bytes) = 0;
    virtual uint32_t readPixel(uint32_t psm, uint32_t base, uint32_t width, uint32_t x, uint32_t y) = 0;
    virtual void writePixel(uint32_t psm, uint32_t base, uint32_t width, uint32_t x, uint32_t y, uint32_t value) = 0;
    // Leaves out empty when the back end keeps no memory image of its own.
    virtual void copyVram(std::vector<uint8_t>& out) = 0;
    virtual void transferStatus(GSRasterTransferStatus& out) = 0;
};
