// The configuration records of the emulator code: EmuCoreConfig, the one
// global record, and the GSConfig it embeds. Nothing loads or saves them; the
// constructors' defaults are the configuration, apart from the few fields the
// bridge sets when it opens the GS renderer and those the hotkeys toggle.
// Fields whose meaning only their reader gives are named for that reader.
#pragma once

#include <cstdint>
#include <string>

// Bit numbers of GSConfig's option bits. Byte 8 (bits 64-71) holds the
// post-effect flags and byte 9 (bits 72-79) the dump flags.
enum GSOption : uint32_t {
    GSOptionExtendedUpscale = 3,         // the upscale hotkeys' cap is 25 instead of 12
    GSOptionCircuitMerge = 4,            // display-circuit geometry
    GSOptionDisplayInOutputSpace = 6,    // display rectangles in output coordinates
    GSOptionAlternativeTiming = 7,       // the alternative video-mode timing rows
    GSOptionDebugGraphicsApi = 9,        // GL debug callback, D3D11 annotations
    GSOptionNoTriangleShapes = 10,       // no triangle shape detection
    GSOptionDisableShaderCache = 12,
    // Cleared by the GS open when the device cannot do what they ask.
    GSOptionGpuTiming = 23,
    GSOptionPipelineStats = 25,
    GSOptionOsdFirst = 31,               // 31 to 36: the six on-screen-display flags
    GSOptionOsdLast = 36,
    GSOptionSoftwareAutoFlush = 41,
    GSOptionSoftwareMipmap = 43,
    GSOptionHardwareMipmapping = 44,
    GSOptionWriteBackOnSave = 53,        // cached targets reach local memory before a save
    GSOptionPackedUV = 59,
    GSOptionMultiDraw = 62,
    GSOptionFxaa = 65,
    GSOptionShadeBoost = 66,
    GSOptionDumpDraws = 67,              // gates GSConfig::shouldDumpDraw
    GSOptionDumpFrames = 69,
    GSOptionDumpSoftwareTextures = 70,
    GSOptionDumpColorAsKind2 = 72,
    GSOptionDumpStRewrites = 73,
    GSOptionDumpRegisters = 74,
    GSOptionDumpDrawStats = 75,
    // The same dump bits as the per-draw and per-vsync dumps read them.
    GSOptionDumpTexts = 73,              // register and text dumps
    GSOptionDumpTransferImages = 74,     // transfer and read-back images
    GSOptionDumpFrameStats = 76,
    GSOptionDumpTextures = 79,
    // What a dumped hardware draw writes.
    GSOptionDumpRenderTargets = 68,
    GSOptionDumpDrawTextures = 70,
    GSOptionDumpDepthTargets = 71,
    GSOptionDumpDrawConfig = 77,
    GSOptionLoadTextureReplacements = 84,
    GSOptionCaptureAtOutputSize = 89,    // off: the configured capture size
    GSOptionScreenshotsPerTitle = 92,
    GSOptionVideosPerTitle = 93,
    // Flags the device and renderer code reads. Bit 15 is on by default and
    // otherwise unnamed; the rest sit in the unused bits from 96 on.
    GSOptionSkipRepeatedFrames = 15,
    GSOptionNoInterlaceOffset = 96,
    GSOptionMergeLinear = 97,
    GSOptionWholeMultipleScaling = 98,
    GSOptionReadBackBeforeDump = 99,
    GSOptionNoFramebufferFetch = 100,
    GSOptionNoVertexShaderExpansion = 101,
    GSOptionEdgeCoverageAlpha = 102,
    GSOptionBlitSwapChain = 103,          // windowed D3D11 swap chains use the discard effect
    GSOptionGameFixesOff = 107,           // the hardware renderer selects no per-game fix
    GSOptionExactDepth = 108,             // triangle depth from its vertices in double precision (costs fill rate)
};

struct GSConfig {
    GSConfig();

    bool testOption(uint32_t bit) const { return (OptionBits[bit >> 3] >> (bit & 7)) & 1; }
    void setOption(uint32_t bit, bool on)
    {
        const uint8_t mask = static_cast<uint8_t>(1u << (bit & 7));
        OptionBits[bit >> 3] = on ? (OptionBits[bit >> 3] | mask) : (OptionBits[bit >> 3] & ~mask);
    }
    uint8_t PostEffectFlags() const { return OptionBits[8]; }
    uint8_t DumpFlags() const { return OptionBits[9]; }

    bool shouldDumpDraw(int64_t draw, int64_t frame) const;

    // The flags by their names.
    bool SkipRepeatedFrames() const { return testOption(GSOptionSkipRepeatedFrames); }
    bool NoInterlaceOffset() const { return testOption(GSOptionNoInterlaceOffset); }
    bool MergeLinear() const { return testOption(GSOptionMergeLinear); }
    bool WholeMultipleScaling() const { return testOption(GSOptionWholeMultipleScaling); }
    bool ReadBackBeforeDump() const { return testOption(GSOptionReadBackBeforeDump); }
    bool DebugGraphicsApi() const { return testOption(GSOptionDebugGraphicsApi); }
    bool DisableShaderCache() const { return testOption(GSOptionDisableShaderCache); }
    bool NoFramebufferFetch() const { return testOption(GSOptionNoFramebufferFetch); }
    bool NoVertexShaderExpansion() const { return testOption(GSOptionNoVertexShaderExpansion); }
    bool EdgeCoverageAlpha() const { return testOption(GSOptionEdgeCoverageAlpha); }
    bool ExactDepth() const { return testOption(GSOptionExactDepth); }
    bool BlitSwapChain() const { return testOption(GSOptionBlitSwapChain); }
    bool GpuTiming() const { return testOption(GSOptionGpuTiming); }
    bool PipelineStats() const { return testOption(GSOptionPipelineStats); }
    bool HardwareMipmapping() const { return testOption(GSOptionHardwareMipmapping); }
    bool DumpTextures() const { return testOption(GSOptionDumpTextures); }
    bool LoadTextureReplacements() const { return testOption(GSOptionLoadTextureReplacements); }
    bool ExtendedUpscale() const { return testOption(GSOptionExtendedUpscale); }
    bool GameFixesOff() const { return testOption(GSOptionGameFixesOff); }
    // The hardware renderer's per-game fix table: a row within each kind
    // (0xFFFF none) and the skip-draw range.
    uint16_t BeforeDrawFixIndex() const { return static_cast<uint16_t>(GameFixValues[0]); }
    uint16_t DrawOverrideFixIndex() const { return static_cast<uint16_t>(GameFixValues[1]); }
    uint16_t MoveFixIndex() const { return static_cast<uint16_t>(GameFixValues[2]); }
    int32_t SkipDrawStart() const { return static_cast<int32_t>(GameFixWords[0]); }
    int32_t SkipDrawEnd() const { return static_cast<int32_t>(GameFixWords[1]); }
    bool CaptureAtOutputSize() const { return testOption(GSOptionCaptureAtOutputSize); }
    bool ScreenshotsPerTitle() const { return testOption(GSOptionScreenshotsPerTitle); }
    bool VideosPerTitle() const { return testOption(GSOptionVideosPerTitle); }

    // The settings the GS state and its vertex kicks read, by their use.
    bool swAutoFlush() const { return testOption(GSOptionSoftwareAutoFlush); }
    bool trackPackedUV() const { return testOption(GSOptionPackedUV); }
    bool multiDrawQueue() const { return testOption(GSOptionMultiDraw); }
    uint8_t hwAutoFlushLevel() const { return HwAutoFlushLevel; }
    float upscaleMultiplier() const { return UpscaleFactor; }
    uint8_t hwDepth32Mode() const { return VertexKickOption; }
    // Rows per rasterizer band as a power of two: 1 to 8 as set, else 4.
    uint32_t softwareBandShift() const { return (SoftwareBandShift >= 1 && SoftwareBandShift <= 8) ? SoftwareBandShift : 4; }

    static void copyFrom(GSConfig& destination, const GSConfig& source) { destination = source; }
    void clearStrings();

    uint8_t OptionBits[16] = {};         // bit n is bit n % 8 of byte n / 8; 96-127 unused
    uint32_t Word2 = 2;
    float FramerateNtsc = 59.94f;
    float FrameratePal = 50.0f;
    uint8_t ScreenshotAspect = 1;        // the configured aspect ratio; the bridge sets 2 ("4:3")
    uint8_t Byte4b = 0;
    uint8_t DeinterlaceMode = 0;         // 0 to 9; 1 forces doubled display height
    uint8_t PresentFilter = 1;           // 0 off, 1 smooth, 2 sharp
    float VerticalStretch = 100.0f;      // percent
    int32_t CropRect[4] = {0, 0, 0, 0};  // offsets applied to the displayed image
    float Float7a = 100.0f;
    float Float7b = 10.0f;
    std::string String8;
    uint8_t OsdBytes[2] = {1, 3};        // ToggleOSD zeroes them in the renderer's copy
    int8_t RendererCode = -1;            // -1 (255) automatic; see GetRendererTypeName
    float UpscaleFactor = 1.0f;
    uint8_t BlendingAccuracy = 1;        // 0 to 5
    uint8_t TextureFiltering = 2;
    uint8_t TexturePreloading = 2;       // 0 off, 1, 2 full; 1 stops the hash cache
    uint8_t DumpCompression = 2;         // GS dumps: 0 none, 1 LZMA, 2 Zstandard
    uint8_t ReadbackMode = 0;            // above 1 the texture cache skips depth readbacks
    uint8_t Byte11f = 0;
    uint8_t HwBlendingOption = 2;
    uint8_t Byte11h = 0;
    uint8_t TvShader = 0;                // 0 to 7
    int16_t GameFixValues[3] = {-1, -1, -1};
    uint32_t GameFixWords[2] = {0, 0};
    uint8_t HwAutoFlushLevel = 0;        // the hardware renderer's use in place of bit 41
    uint8_t HalfPixelMode = 0;           // the bridge sets 1 to 5
    uint8_t Byte15c = 0;
    uint8_t NativeScalingMode = 0;       // the bridge sets 1 to 4
    int32_t TextureOffsetX = 0;          // thousandths: max(value, 0) / -1000
    int32_t TextureOffsetY = 0;
    uint8_t RendererBaseOptions[2] = {0, 0};
    uint8_t HwRendererOption = 0;
    uint8_t paletteFromTargets = 0;      // 0 none, 2 also targets that hold the CLUT
    uint8_t TextureCacheOptionA = 0;
    uint8_t VertexKickOption = 0;
    uint8_t TextureCacheOptionB = 0;
    int8_t HwRendererOptionB = -1;
    int8_t TextureBarrierMode = -1;      // -1 automatic, 0 forced off, 1 forced on
    int8_t DepthSampleMode = 1;
    uint8_t SharpeningStrength = 50;     // percent
    uint8_t ShadeBoostLevels[4] = {50, 50, 50, 50};  // x 0.02, so 50 is 1.0
    uint8_t ImageCompressionLevel = 1;
    uint16_t SoftwareThreads = 2;        // extra rasterizer workers
    uint16_t SoftwareBandShift = 4;
    int32_t DumpDrawStart = 0;
    int32_t DumpDrawCount = 5000;        // negative: no limit
    int32_t DumpDrawStep = 1;
    int32_t DumpFrameStart = 0;
    int32_t DumpFrameCount = -1;         // negative: no limit
    int32_t DumpFrameStep = 1;
    int32_t DumpReserved[2] = {0, 0};
    int32_t Word21 = 0;
    int32_t MetricsDuration = 10;        // seconds
    uint8_t Byte22a = 0xFF;
    uint8_t Byte22b = 0;
    uint8_t ScreenshotFormat = 0;        // 0 png, 1 jpg, 2 webp
    uint32_t ScreenshotQuality = 90;
    std::string CaptureContainer;
    std::string CaptureCodecSettings[5];
    uint32_t VideoBitrate = 6000;
    uint32_t CaptureSize[2] = {640, 480};
    uint32_t AudioBitrate = 192;
    std::string AdapterName;             // empty: the default adapter
    std::string HwDumpDirectory;         // relative paths
    std::string SwDumpDirectory;
    // Texture-cache levels, 0 off.
    uint8_t TextureInsideTargetLevel = 0;  // 0, 1, 2: textures found inside other targets
    bool MergeSpriteDraws = false;          // the hardware renderer merges equal sprites when upscaling
    uint8_t DisplayTargetLevel = 0;        // 2: a display lookup may take a target starting before the buffer
    uint8_t DisplayDownscaleLevel = 0;     // non-zero: upscaled display targets are brought to scale 1
    bool DepthIsolation = false;           // depth targets are never sampled as textures
    bool RemoveRepeatingSources = false;   // writes drop repeating sources instead of marking them
    bool TargetsFor4BitTextures = false;   // P_4 textures may be read from targets
    bool PreloadMismatchedWidths = false;  // textures of another width complete a target by page preloading
    bool PaletteTextures = false;          // palette formats upload as indices with a palette texture
    bool ConvertUpscaledTargets = false;   // 8-bit index conversion straight from upscaled targets
    bool DownscaleFilter = false;          // bringing a target to scale 1 filters
    bool TargetRearrange = false;          // targets may change their buffer width, pages moved
    bool PreloadFrame = false;             // new frame targets are preloaded from GS memory
    uint8_t UploadFilter = 0;              // 1, 2: filtering of dirty-area uploads into scaled targets
    bool PageFill = false;                 // merged textures take pages no target holds from GS memory
    // Hardware draw selection, by role.
    uint8_t DrawTextureFiltering = 255;    // 1 nearest, 2 forced bilinear with device mip-maps, 255 as asked
    uint8_t DrawScalingMode = 0;           // 0 to 4: the draw scale choice for copies and strips
    bool NativeScaleShuffles = false;      // channel shuffles draw at native scale
    bool LargeTextureRegionClamp = false;  // large clamped textures sampled through a region clamp
    bool LargeSourceCopyOff = false;       // tall copies out of oversized sources are left alone
    uint8_t SoftwareDrawWidthLimit = 0;    // largest FBW drawn in software; 0 off
    uint8_t SoftwareDrawLevel = 0;         // 0 to 3
    uint8_t PaletteDrawModes[2] = {0, 0};  // first: 2 single-page test, other non-zero the full test
    bool PaletteDrawReadback = false;      // palette draws read overlapping targets back
    bool LargeSTRewrite = false;           // perspective coordinates past 16 are rewritten
    bool SpriteHalfPixelShift = false;     // upscaled sprites on half pixels move by half a pixel
    uint8_t SpriteRounding = 0;            // 0 off, 1 nearest sprites, 2 all upscaled UV sprites
    uint8_t Anisotropy = 0;                // shader anisotropic filtering level, 0 off
    bool PointSampler = false;             // nearest texels sampled at their centres in the shader
    uint8_t SharpeningMode = 0;          // 0 off, 1 sharpen only, 2 sharpen and resize
    float OutputBlurFactor = 1.0f;       // the present's blur target size factor; 0 turns the blur off
    uint8_t ScreenshotSizeMode = 0;      // 0 window, 1 picture with aspect, 2 picture unchanged
    // The hardware renderer's pipeline emulation, by role.
    uint8_t DitheringLevel = 2;           // 0 to 3
    bool OrderedPixelAccess = false;      // rasterizer-ordered views may be used
    bool DisableClearShortcuts = false;   // also keeps points and lines at native size
    bool PreferOnePassAlphaFail = false;  // alpha-fail handling in the shader where it can be
    bool ForceShaderBlending = false;     // debug: every blend in the pixel shader
};

// The renderer's name for a renderer code; empty for unknown codes.
const char* GetRendererTypeName(int8_t rendererCode);

struct MemoryCardSlot {
    std::string Filename;
    bool Enabled = true;
    uint32_t Type = 1;
};

struct EmuCoreConfig {
    EmuCoreConfig();

    // Option word bit 10: the software renderer pins its worker threads.
    bool pinSoftwareThreads() const { return (Options >> 10) & 1; }
    // VU1 counts as threaded only with speed-hack bit 4 and recompiler bit 3.
    bool multiThreadedVu1() const { return ((SpeedHacks >> 4) & 1) && ((RecompilerOptions[0] >> 3) & 1); }

    // What the VU recompiler reads. The clamp bits of recompiler byte 1: VU0
    // in bits 0-2, VU1 in bits 4-6 (overflow, extra, sign).
    bool vu0OverflowClamp() const { return RecompilerOptions[1] & 0x01; }
    bool vu0ExtraClamp() const { return RecompilerOptions[1] & 0x02; }
    bool vu0SignClamp() const { return RecompilerOptions[1] & 0x04; }
    bool vu1OverflowClamp() const { return RecompilerOptions[1] & 0x10; }
    bool vu1ExtraClamp() const { return RecompilerOptions[1] & 0x20; }
    bool vu1SignClamp() const { return RecompilerOptions[1] & 0x40; }
    bool statusFlagHack() const { return (SpeedHacks >> 3) & 1; }
    // Game fixes by their number in the fix-name table.
    bool gameFix(uint32_t number) const { return number < 32 && ((VuFixes >> number) & 1); }
    bool vuAddSubFix() const { return gameFix(11); }
    bool iBitFix() const { return gameFix(12); }
    bool vuSyncFix() const { return gameFix(13); }
    bool vuOverflowFix() const { return gameFix(14); }
    bool xgkickFix() const { return gameFix(15); }
    bool fullVu0SyncFix() const { return gameFix(17); }
    // The main CPU's cycle rate (signed) and cycle-skip factor.
    int8_t eeCycleRate() const { return static_cast<int8_t>(VuBytes[0]); }
    uint8_t eeCycleSkip() const { return VuBytes[1]; }

    uint32_t Options = 0x00239908;
    uint8_t Flags = 0;
    uint8_t RecompilerOptions[4] = {0x1F, 0x11, 0x01, 0x00};
    // MXCSR images: 0xFFC0 is flush-to-zero, round toward zero, exceptions
    // masked, denormals-are-zero; 0x9FC0 the same rounding to nearest. The VU
    // recompiler compares the first with the VU0 and VU1 words.
    uint32_t SseControl = 0xFFC0;
    uint32_t SseControlNearest = 0x9FC0;
    uint32_t Vu0SseControl = 0xFFC0;
    uint32_t Vu1SseControl = 0xFFC0;
    GSConfig GS;
    uint32_t SpeedHacks = 46;            // bit 4: multi-threaded VU1 worker
    uint8_t VuBytes[2] = {0, 0};
    uint32_t VuFixes = 0;
    int32_t VuValue = -2;
    // The sections for parts of the console this program does not run through
    // this code are left out; of them only the memory-card names carry data.
    MemoryCardSlot MemoryCards[8];
    uint8_t CurrentAspectRatio = 1;      // 0 Stretch, 1 Auto 4:3/3:2, 2 4:3, 3 16:9, 4 10:7
    float CustomAspectRatio = 0.0f;
    uint8_t TrailingByte = 0;
};

extern EmuCoreConfig EmuConfig;
