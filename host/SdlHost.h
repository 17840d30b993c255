// The SDL host front end: the window the game is shown in, the owner of the GS
// renderer (through the kelvanegs calls), of the controllers and the keyboard,
// and of the queue through which the game thread hands its GS work to the main
// thread. initialize, runFrame and shutdown run on the main thread; the
// queueing callbacks run on the game thread or the VIF1 worker.
#pragma once

#include "HostController.h"
#include "HostGsQueue.h"
#include "HostPacing.h"
#include "HostPadState.h"
#include "HostScript.h"
#include "HostSettings.h"
#include "OptionsWindow.h"
#include "PS2Runtime.h"

#include <SDL3/SDL.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kelvanegs {

class SdlHost;

// The live host (set by initialize, cleared by shutdown); the game layer's
// read-late entry reads it.
extern std::atomic<SdlHost*> currentSdlHost;

// The pace window of the reports (sums, maxima and counts only).
struct PaceWindow {
    std::uint32_t vblanks = 0;
    std::uint32_t repeated = 0;
    std::uint32_t over20ms = 0;
    double gsSum = 0, gsMax = 0;
    double presentSum = 0, presentMax = 0;
    double workingSum = 0, workingMax = 0;
    double vif1Sum = 0, vif1Max = 0;
    double waitedForWorkerSum = 0;
    double longestInterval = 0, longestEeInterval = 0;
    double intervalSum = 0, intervalSquareSum = 0;
    double eeIntervalSum = 0, vu1Sum = 0;
    std::uint32_t programsSum = 0;
};

// What the host reads from the outside world besides SDL's events: the
// clock, the keyboard and the environment; tests replace them.
struct SdlHostSources {
    std::function<std::int64_t()> nowNs;
    std::function<const std::uint8_t*()> keyboardState;  // 512 entries, non-zero = down
    std::function<std::uint16_t()> modState;
    std::function<const char*(const char*)> getEnv;
};

class SdlHost final : public PS2Runtime::HostFrontend {
public:
    explicit SdlHost(const HostSettings& settings);
    ~SdlHost() override;
    SdlHost(const SdlHost&) = delete;
    SdlHost& operator=(const SdlHost&) = delete;

    bool initialize(PS2Runtime& runtime, const char* title) override;
    bool runFrame(PS2Runtime& runtime) override;
    void shutdown(PS2Runtime& runtime) override;
    bool runFrame();
    void shutdown();

    // The callbacks initialize installs.
    void queueGifPacket(std::uint32_t path, const std::uint8_t* data, std::uint32_t size);
    void queueFrame(std::uint64_t count);
    std::uint32_t readVram(std::uint8_t* buffer, std::uint32_t bytes);
    bool padData(int port, int slot, std::uint8_t* buffer, std::uint64_t size);
    void readLate(std::uint8_t* destination, std::uint32_t bytes, std::uint64_t bitbltbuf, std::uint64_t trxpos,
                  std::uint64_t trxreg);

    // Matches the guest V-blank period to the monitor (vsync on only).
    void reportVBlankRate();

    SdlHostSources sources;

    // State tests look at.
    const HostSettings& currentSettings() const { return settings; }
    std::uint64_t frameCounter() const { return frames; }
    std::uint32_t pendingVblankCount();
    bool isStopping();
    std::size_t queuedBytes();
    std::size_t handedOverBytes();
    std::uint64_t padPacketWord() const { return padPacket.load(std::memory_order_relaxed); }
    SDL_Window* window() const { return sdlWindow; }
    std::vector<HostController>& controllerList() { return controllers; }
    OptionsWindow& optionsWindow() { return options; }
    std::uint32_t paceReportCount() const { return paceReports; }

    // Report and pad steps, public so that tests can feed them directly.
    void reportFrame(const std::uint8_t* record, std::uint64_t payloadSize, std::int64_t presentNs);
    void buildPadState();
    void setFrameCounterForTest(std::uint64_t frame) { frames = frame; }
    void setScriptForTest(std::vector<ScriptEntry> entries) { script = std::move(entries); }

private:
    void handOverLocked();
    void vblankJob(const std::vector<std::uint8_t>& payload);
    // Ends the run and wakes the game thread's waits on the hand-over.
    void stopRun();
    void eventPass(bool& keepRunning);
    void drain();
    void traceGifPacket(std::uint32_t path, const std::uint8_t* data, std::uint64_t size);
    void writeDisplayTrace(const std::uint8_t* registers);
    void takeScreenshot();
    using PictureReader = bool (*)(std::vector<std::uint8_t>*, std::uint32_t*, std::uint32_t*);
    // Saves what read gives as "<stem>_<frame>.png" in the screenshots folder.
    void savePicture(PictureReader read, const char* stem);
    // The steps of buildPadState, in order.
    struct PadPass;
    void recognizeAdapters(std::int32_t kind);
    void reportRawInputs();
    void choosePadShown(PadPass& pass);
    void decidePort(PadPass& pass);
    void maskHeldKeys(PadPass& pass);
    void readKeyboardButtons(PadPass& pass);
    void readControllerButtons(PadPass& pass);
    void readSticks(PadPass& pass);
    void applyScript(PadPass& pass);
    void tracePad(const PadPass& pass);
    void driveTestAdapter();
    std::int64_t now() const;
    const char* env(const char* name) const;
    void gatherFrameStats(std::uint32_t* stats);

    HostSettings settings;
    OptionsWindow options;
    PS2Runtime* runtime = nullptr;
    SDL_Window* sdlWindow = nullptr;
    std::vector<HostController> controllers;
    bool inSongLastPass = false, optionsOpenLastPass = false, fullscreenBeforeOptions = false;
    SDL_Joystick* testAdapter = nullptr;
    bool testAdapterAttached = false;
    std::uint64_t flipUntilFrame = 0, lastPadTraceWord = 0;
    std::array<std::uint8_t, 512> keyMask{};
    bool portKnown = false, guitarShownOnPort = true;
    std::uint64_t portReadyFrame = 0;
    std::atomic<std::uint64_t> padPacket{kIdlePadPacket};

    std::mutex queueMutex;
    std::vector<std::uint8_t> queue;
    std::mutex handOverMutex;
    std::condition_variable workCondition, doneCondition;
    std::vector<std::uint8_t> handedOver, draining;
    std::deque<std::shared_ptr<ReadBackRequest>> readBacks;  // under the hand-over mutex
    std::uint32_t pendingVblanks = 0;
    bool stopping = false, hostWaiting = false;

    std::uint64_t frames = 0;
    std::uint64_t exitAtFrame = 0, traceFromFrame = 0, traceToFrame = 0;
    // An end frame of 0 leaves the display trace off.
    bool displayTraced() const { return traceToFrame != 0 && frames >= traceFromFrame && frames <= traceToFrame; }
    std::map<std::string, std::uint32_t> drawnStates;
    struct PathTrace {
        std::uint64_t hash = 0;
        std::uint32_t bytes = 0, packets = 0;
    };
    std::array<PathTrace, 4> pathTraces{};
    std::string dumpFolder;
    bool dumpFolderRead = false;
    std::vector<ScriptEntry> script;
    std::uint64_t firstShotFrame = 0;
    std::uint64_t fpsFrame = 0;
    std::int64_t fpsTime = 0;
    std::vector<FrameTimes> runFrames;
    std::int64_t firstPresentEnd = 0;
    PaceWindow pace;
    std::uint32_t paceReports = 0;
    std::atomic<std::uint32_t> vu1OverOneMs{0}, vu1Uploads{0}, vu1CacheResets{0};
    std::atomic<std::uint64_t> vu1CompiledBytes{0};
    double hitchThresholdMs = 25.0;
    bool hitchAll = false;
    std::uint32_t hitchReports = 0;
    std::int64_t gsTimeNs = 0, collectTimeNs = 0, waitForGameNs = 0, vramReadNs = 0;
    std::uint32_t vramReads = 0;
    std::int64_t presentTimeNs = 0;
    std::int64_t lateShowNs = 0;  // idle moments' share of the present since the last V-blank
    std::vector<std::uint8_t> readLateScratch;
    std::int64_t lastPresentEnd = 0;
    std::uint64_t displaySignature = 0;
    std::uint32_t samePictureCount = 0;
    std::int64_t lastEventsStart = 0;
    bool eventsRanOnce = false;
    std::uint32_t eventsReports = 0;
    std::int64_t eventsTimeNs = 0, eventsLongestNs = 0;
    bool testVariablesRead = false;
    const char* testAdapterKind = nullptr;
    bool testFlip = false, padTrace = false;

    // Game-thread side.
    std::vector<std::uint8_t> vblankScratch;
    std::int64_t lastVblankTime = 0;
    std::uint32_t waitedAtLastVblankUs = 0;
    std::atomic<std::uint32_t> readBackWaitUs{0}, readBackCount{0}, vblanksOnWorker{0};
};

std::unique_ptr<SdlHost> createSdlHost(HostSettings& settings);

// Counts the traced A+D register writes of one GIF packet; stops at the last
// whole quadword of a packet cut short.
void walkGifTags(std::uint32_t path, const std::uint8_t* data, std::uint64_t size,
                 std::map<std::string, std::uint32_t>& drawn);

} // namespace kelvanegs
