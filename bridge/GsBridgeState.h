// The bridge's one process-wide record: open state, the renderer opened, the
// privileged-register block handed to the GS, the shader statistics, the
// list counters and the late-read state. Main thread only, except the late
// reads' own mutex.
#pragma once

#include "GsCacheFiles.h"
#include "GsLateReads.h"
#include "KelvaneGsBridge.h"
#include "WindowInfo.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class GSDownloadTexture;
class GSRenderer;
class GSDevice;

namespace kelvanegs {

inline constexpr std::uint8_t kCodeD3D11 = 3, kCodeNull = 11, kCodeOpenGL = 12, kCodeSoftware = 13,
                              kCodeD3D12 = 15;

// One GPU copy of a depth target on its way back to the CPU.
struct DepthCopySlot {
    std::unique_ptr<GSDownloadTexture> readback;
    std::uint32_t width = 0, height = 0;
    std::uint32_t baseBlock = 0, bufferWidth = 0;
    bool pending = false;
    std::uint32_t age = 0;  // V-blanks since the copy was made
    void* fence = nullptr;  // GLsync
    void* query = nullptr;  // ID3D11Query, an EVENT query, owned
};

// Lines of the read traces, each capped.
struct ReadTraceCounts {
    std::uint32_t readbacks = 0, depthCopies = 0, collections = 0;
};

struct BridgeState {
    bool open = false;
    std::uint8_t rendererCode = 0;
    bool openGL = false;
    bool direct3D11 = false;
    std::uint8_t* privilegedRegisters = nullptr;  // 8 KiB, 32-byte aligned, kept for the process
    GsShaderStats stats;
    std::uint64_t lastShaderCount = 0;
    std::uint64_t savedProgramCount = 0;
    std::uint64_t savedShaderCount = 0;
    std::uint64_t vsyncCount = 0;

    DepthCopySlot slots[2];
    std::uint32_t nextSlot = 0;
    bool copiedThisVsync = false;
    bool noted = false;
    std::uint32_t notedBase = 0, notedWidth = 0;
    GsLateReads lateReads;
    ReadTraceCounts traces;

    TextureCacheView* textureCache = nullptr;
};

BridgeState& bridgeState();

// The render-window hook's answer for the host's window.
WindowInfo renderWindowOf(const NativeWindow& window);

// The open hardware renderer's objects; null when the bridge is closed or
// the renderer draws no GPU work (null and software).
GSRenderer* openRenderer();
GSDevice* openDevice();
bool hardwareRendererOpen();

// LY1_READTRACE, read once.
bool readTraceEnabled();

// The late reads' GPU side: the depth copies, the readback note and the
// per-V-blank collection; close releases the copies.
bool startDepthCopy();
void noteReadbackSource();
void collectDepthSlots();
void releaseDepthCopies();
// The texture-cache view follows the renderer and device the front end
// makes (listening from the first open on).
void followFrontEndRenderers();
// The program and shader lists (open's preload, vsync's and close's saves).
void preloadPrograms(const std::string& programList);
void saveProgramCache();
void saveShaderCache();
bool preloadProgramCache(const std::string& path);
// A list read whole: none when it is missing or unreadable, which is as
// good as a first run and not said; a FIFO or an oversized file in its place
// is said once by the reader (it is no file a run of ours leaves there).
// A list that does not parse is passed over as silently by the preloads.
std::optional<std::vector<std::uint8_t>> readListFile(const std::string& path, std::uint64_t maxBytes);
// A program list read and parsed: none when readListFile gives none or it
// does not parse.
std::optional<std::vector<ProgramRecord>> readProgramList(const std::string& path);
// Writes a list whole or not at all; a failure is not said (the caller tries
// again at its next occasion).
bool writeListFile(const std::string& path, const std::vector<std::uint8_t>& bytes);
// The Direct3D 11 legs: the shader list's preload, the growth of the
// device's shader count since the last statistics read, and the depth
// copies' event queries (a slot without one counts as done).
void preloadShaders(const std::string& programList);
std::uint64_t takeShaderGrowth();
void fenceDepthCopy(DepthCopySlot& slot);
bool depthCopyFenceDone(const DepthCopySlot& slot);
void releaseDepthCopyFence(DepthCopySlot& slot);
// The saved glClientWaitSync, so the readiness checks stay out of the
// statistics; null before the wrappers are installed.
using ClientWaitSyncFn = std::uint32_t (*)(void* sync, std::uint32_t flags, std::uint64_t timeout);
ClientWaitSyncFn unwrappedClientWaitSync();

} // namespace kelvanegs
