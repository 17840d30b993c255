// The configuration records of the emulator code: EmuCoreConfig, the one
// global record, and the GSConfig it embeds. Nothing loads or saves them; the
// constructors' defaults are the configuration, apart from the few fields the
// bridge sets when it opens the GS renderer and those the hotkeys toggle.
// Fields that only one reader interprets are named for that reader.
#pragma once

#include <cstdint>
#include <string>

// Bit numbers of GSConfig's option bits.
enum GSOption : uint32_t {
    GSOptionUpscaleHotkeys = 3,          // tested by the upscale hotkeys with the renderer
    GSOptionCircuitMerge = 4,            // display-circuit geometry
    GSOptionDisplayInOutputSpace = 6,    // display rectangles in output coordinates
    GSOptionAlternativeTiming = 7,       // the alternative video-mode timing rows
    GSOptionDebugDevice = 9,             // GL debug callback, D3D11 annotations
    GSOptionNoTriangleShapes = 10,       // no triangle shape detection
    GSOptionNoShaderCache = 12,
    GSOptionDeviceFeature23 = 23,        // cleared by the GS open without the feature
    GSOptionDeviceFeature25 = 25,
    GSOptionOsdFirst = 31,               // 31 to 36: on-screen display
    GSOptionOsdLast = 36,
    GSOptionSoftwareAutoFlush = 41,
    GSOptionSoftwareMipmap = 43,
    GSOptionHardwareMipmap = 44,
    GSOptionWriteBackOnSave = 53,
    GSOptionPackedUV = 59,
    GSOptionMultiDraw = 62,
    GSOptionDumpDraws = 67,
    GSOptionDumpFrames = 69,
    GSOptionDumpSoftwareTextures = 70,
    GSOptionDumpStRewrites = 73,
    GSOptionDumpRegisters = 74,
    GSOptionDumpDrawStats = 75,
    GSOptionDumpTextures = 79,
    GSOptionTextureReplacements = 84,
    GSOptionCaptureAtDisplaySize = 89,
    GSOptionScreenshotsPerTitle = 92,
    GSOptionCapturesPerTitle = 93,
};

struct GSConfig {
    GSConfig();

    bool testOption(uint32_t bit) const { return (optionBits[bit >> 3] >> (bit & 7)) & 1; }
    void setOption(uint32_t bit, bool on)
    {
        const uint8_t mask = static_cast<uint8_t>(1u << (bit & 7));
        optionBits[bit >> 3] = on ? (optionBits[bit >> 3] | mask) : (optionBits[bit >> 3] & ~mask);
    }

    bool shouldDumpDraw(int64_t draw, int64_t frame) const;
    // Rows per rasterizer band as a power of two: 1 to 8 as set, else 4.
    uint32_t softwareBandShift() const { return (swBandShift >= 1 && swBandShift <= 8) ? swBandShift : 4; }

    static void copyFrom(GSConfig& destination, const GSConfig& source) { destination = source; }

    uint8_t optionBits[16] = {};         // bit n is bit n % 8 of byte n / 8
    uint32_t word2 = 2;
    float framerateNtsc = 59.94f;
    float frameratePal = 50.0f;
    uint8_t displayMode = 1;             // the bridge sets 2
    uint8_t byte4b = 0;
    uint8_t interlaceMode = 0;           // deinterlace mode; 1 forces doubled display height
    uint8_t presentMode = 1;             // compared with 2 by the present path
    float displayScalePercent = 100.0f;
    int32_t displayOffsetX = 0;
    int32_t displayOffsetY = 0;
    int32_t displayOffset2X = 0;
    int32_t displayOffset2Y = 0;
    float float7a = 100.0f;
    float float7b = 10.0f;
    std::string string8;
    uint8_t osdSettingA = 1;             // ToggleOSD zeroes these in the renderer's copy
    uint8_t osdSettingB = 3;
    int8_t renderer = -1;                // -1 automatic; see GetRendererTypeName
    float upscaleMultiplier = 1.0f;
    uint8_t blendingAccuracy = 1;
    uint8_t textureFiltering = 2;
    uint8_t textureCachePreload = 2;
    uint8_t screenshotHandling = 2;
    uint8_t depthReadbackMode = 0;       // above 1 the texture cache skips depth readbacks
    uint8_t byte11f = 0;
    uint8_t hwBlendingOption = 2;
    uint8_t byte11h = 0;
    uint8_t tvShader = 0;
    int16_t gameFixValues[3] = {-1, -1, -1};
    uint32_t gameFixWords[2] = {0, 0};
    uint8_t hwAutoFlushLevel = 0;        // used by the hardware renderer in place of bit 41
    uint8_t halfPixelOffset = 0;         // the bridge sets 1 to 5
    uint8_t byte15c = 0;
    uint8_t hwScaling = 0;               // the bridge sets 1 to 4
    int32_t textureOffsetX = 0;          // raised to at least 0, divided by -1000
    int32_t textureOffsetY = 0;
    uint8_t rendererBaseOptions[2] = {0, 0};
    uint8_t hwRendererOption = 0;
    uint8_t paletteFromTargets = 0;      // 0 none, 2 also targets that hold the CLUT
    uint8_t textureCacheOptionA = 0;
    uint8_t vertexKickOption = 0;
    uint8_t textureCacheOptionB = 0;
    int8_t hwRendererOptionB = -1;
    int8_t deviceOptionA = -1;           // read by both devices at creation
    int8_t deviceOptionB = 1;
    uint8_t casStrength = 50;
    uint8_t postProcessFactors[4] = {50, 50, 50, 50};  // x 0.02, so 50 is 1.0
    uint8_t imageWriterOption = 1;
    uint16_t swExtraThreads = 2;
    uint16_t swBandShift = 4;
    int32_t dumpFirstDraw = 0;
    int32_t dumpDrawCount = 5000;        // negative: no limit
    int32_t dumpDrawStep = 1;
    int32_t dumpFirstFrame = 0;
    int32_t dumpFrameCount = -1;         // negative: no limit
    int32_t dumpFrameStep = 1;
    int32_t dumpReserved[2] = {0, 0};
    int32_t word21 = 0;
    int32_t perfMetricsSeconds = 10;
    uint8_t byte22a = 0xFF;
    uint8_t byte22b = 0;
    uint8_t screenshotFormat = 0;        // 0 png, 1 jpg, 2 webp
    uint32_t screenshotQuality = 90;
    std::string captureContainer;
    std::string captureCodecSettings[5];
    uint32_t videoBitrate = 6000;
    uint32_t videoWidth = 640;
    uint32_t videoHeight = 480;
    uint32_t audioBitrate = 192;
    std::string adapterName;             // empty: the default adapter
    std::string hwDumpFolder;            // relative paths
    std::string swDumpFolder;
};

// The renderer's name for a renderer code; empty for unknown codes.
const char* GetRendererTypeName(int8_t renderer);

struct MemoryCardSlot {
    std::string fileName;
    bool enabled = true;
    uint32_t type = 1;
};

struct EmuCoreConfig {
    EmuCoreConfig();

    // Option word bit 10: the software renderer pins its worker threads.
    bool pinSoftwareThreads() const { return (options >> 10) & 1; }
    // VU1 counts as threaded only with speed-hack bit 4 and recompiler bit 3.
    bool multiThreadedVu1() const { return ((speedHacks >> 4) & 1) && ((recompilerOptions[0] >> 3) & 1); }

    uint32_t options = 0x00239908;
    uint8_t flags = 0;
    uint8_t recompilerOptions[4] = {0x1F, 0x11, 0x01, 0x00};
    // MXCSR images: 0xFFC0 is flush-to-zero, round toward zero, exceptions
    // masked, denormals-are-zero; 0x9FC0 the same rounding to nearest. The VU
    // recompiler compares the first with the VU0 and VU1 words.
    uint32_t sseControl = 0xFFC0;
    uint32_t sseControlNearest = 0x9FC0;
    uint32_t vu0SseControl = 0xFFC0;
    uint32_t vu1SseControl = 0xFFC0;
    GSConfig gs;
    uint32_t speedHacks = 46;            // bit 4: multi-threaded VU1 worker
    uint8_t vuBytes[2] = {0, 0};
    uint32_t vuFixes = 0;
    int32_t vuValue = -2;
    // The sections of the console this program does not run through this
    // code are left out; of them only the memory-card names carry data.
    MemoryCardSlot memoryCards[8];
    uint8_t aspectRatio = 1;             // the bridge sets 2
    float customAspectRatio = 0.0f;
    uint8_t trailingByte = 0;
};

extern EmuCoreConfig EmuConfig;
