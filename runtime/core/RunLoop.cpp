// The run loop on the main thread and the GameThread. Without a host front
// end the main thread shows the runtime GS device's picture in the built-in
// raylib window and can save numbered screenshots.
#include "RunLoop.h"
#include "disc/MemoryCardState.h"
#include "kernel/EeKernel.h"
#include "stubs/Sif.h"
#include "stubs/SoundRemote.h"

#include "LogHistory.h"
#include "PS2Runtime.h"
#include "StopSignals.h"
#include "raylib.h"
#include "stubs/FioFileTable.h"
#include "stubs/MpegStream.h"

#include "common/RegularFile.h"

#include <pthread.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <thread>
#include <vector>

namespace {

constexpr uint32_t kMainStackPointer = 0x1FFFFF0;
// The display texture and its staging buffer hold the largest frame the GS
// device hands out; the window itself is 640x448.
constexpr int kDisplayWidth = int(kGsFrameMaxWidth);
constexpr int kDisplayHeight = int(kGsFrameMaxHeight);
constexpr uint32_t kFallbackHeight = 448;
constexpr Color kTransparentBlack{0, 0, 0, 0};
constexpr Color kMagenta{255, 0, 255, 255};

// The built-in display path's state: main thread only, kept for the process.
struct BuiltInDisplay {
    std::vector<uint8_t> staging = std::vector<uint8_t>(size_t(kDisplayWidth) * kDisplayHeight * 4);
    std::vector<uint8_t> pixels;
    uint32_t shownWidth = 0;
    uint32_t shownHeight = 0;
    bool frameShown = false;
    uint64_t lastVblank = 0;
    bool vblankSeen = false;
    // A folder that cannot take a screenshot is said once, not every interval.
    bool shotFailureReported = false;
};

BuiltInDisplay& builtInDisplay()
{
    static BuiltInDisplay display;
    return display;
}

void logLine(const std::string& text)
{
    logRuntimeLine(std::string_view(text));
}

struct FrameSize {
    uint32_t width;
    uint32_t height;
};

FrameSize takeFrame(PS2Runtime& runtime, BuiltInDisplay& display, Texture2D texture)
{
    display.pixels.clear();
    uint32_t width = 0, height = 0, displayBase = 0, sourceBase = 0;
    uint8_t fromCopy = 0;
    FrameSize size{};
    if (runtime.gsDevice.takeDisplayedFrame(display.pixels, &width, &height, &displayBase, &sourceBase, &fromCopy)) {
        display.shownWidth = width;
        display.shownHeight = height;
        std::fill(display.staging.begin(), display.staging.end(), uint8_t(0));
        if (width && height && !display.pixels.empty()) {
            const uint64_t rowBytes = uint64_t(std::min<uint32_t>(width, kDisplayWidth)) * 4;
            const uint64_t sourceStride = uint64_t(width) * 4;
            const uint32_t rows = std::min<uint32_t>(height, kDisplayHeight);
            for (uint32_t y = 0; y < rows; ++y) {
                const uint64_t from = y * sourceStride;
                const uint64_t to = uint64_t(y) * kDisplayWidth * 4;
                if (from + rowBytes > display.pixels.size() || to + rowBytes > display.staging.size())
                    break;
                std::memcpy(display.staging.data() + to, display.pixels.data() + from, rowBytes);
            }
        }
        UpdateTexture(texture, display.staging.data());
        size = {width, height};
    } else {
        Image magenta = GenImageColor(kDisplayWidth, kDisplayHeight, kMagenta);
        UpdateTexture(texture, magenta.data);
        UnloadImage(magenta);
        display.shownWidth = kDisplayWidth;
        display.shownHeight = kFallbackHeight;
        size = {uint32_t(kDisplayWidth), kFallbackHeight};
    }
    display.frameShown = true;
    return size;
}

// One frame of the built-in window; false when the window asks to close.
bool builtInDisplayFrame(PS2Runtime& runtime, Texture2D texture, uint64_t& frameCounter)
{
    BuiltInDisplay& display = builtInDisplay();
    const uint64_t vblank = runtime.eeKernel().vblankCount();
    FrameSize size{};
    if (!display.vblankSeen || vblank != display.lastVblank) {
        runtime.gsDevice.finishFrame();
        display.lastVblank = vblank;
        display.vblankSeen = true;
        size = takeFrame(runtime, display, texture);
    } else if (display.frameShown) {
        size = {display.shownWidth ? display.shownWidth : uint32_t(kDisplayWidth),
                display.shownHeight ? display.shownHeight : kFallbackHeight};
    } else {
        size = takeFrame(runtime, display, texture);
    }

    // Without a folder there is nowhere to save to: an interval alone saves
    // nothing (rather than filling the working folder).
    if (runtime.screenshotEvery != 0 && !runtime.screenshotDir.empty()) {
        ++frameCounter;
        static const uint64_t shotFrom = readShotFrom();
        if (frameCounter % runtime.screenshotEvery == 0 && frameCounter >= shotFrom) {
            Image shot = LoadImageFromTexture(texture);
            ImageCrop(&shot, Rectangle{0, 0, float(size.width), float(size.height)});
            char name[32];
            std::snprintf(name, sizeof(name), "frame_%06llu.png", static_cast<unsigned long long>(frameCounter));
            const std::string path = (std::filesystem::path(runtime.screenshotDir) / name).string();
            // Whole or not at all: a full disk leaves no empty frame, and a
            // FIFO named like the frame is never opened.
            const bool written =
                HostFile::writeReplacing(path, [&shot](const char* temporary) { return ExportImage(shot, temporary); });
            if (!written && !display.shotFailureReported) {
                display.shotFailureReported = true;
                std::cerr << "[run] cannot write screenshot " << path << "; no further screenshot errors are reported"
                          << std::endl;
            }
            UnloadImage(shot);
        }
    }

    BeginDrawing();
    ClearBackground(BLACK);
    const float width = float(std::max<uint32_t>(size.width, 1));
    const float height = float(std::max<uint32_t>(size.height, 1));
    const float sw = float(GetScreenWidth());
    const float sh = float(GetScreenHeight());
    const float scale = std::min(sw / width, sh / height);
    DrawTexturePro(texture, Rectangle{0, 0, width, height},
                   Rectangle{(sw - width * scale) / 2, (sh - height * scale) / 2, width * scale, height * scale},
                   Vector2{0, 0}, 0.0f, WHITE);
    EndDrawing();

    if (WindowShouldClose()) {
        logLine("[run] window close requested, breaking out of loop\n");
        runtime.requestStop();
        return false;
    }
    return true;
}

}  // namespace

uint64_t readShotFrom()
{
    const char* value = std::getenv("VAXO_SHOT_FROM");
    if (!value)
        return 0;
    return std::strtoull(value, nullptr, 10);
}

void setCurrentThreadName(const char* name)
{
    // The kernel keeps 15 characters and a terminator.
    char truncated[16] = {};
    std::strncpy(truncated, name, sizeof(truncated) - 1);
    pthread_setname_np(pthread_self(), truncated);
}

void gameThreadMain(PS2Runtime* runtime, std::atomic<bool>* done)
{
    setCurrentThreadName("GameThread");
    try {
        EeKernel& kernel = runtime->eeKernel();
        kernel.reset(runtime->memory.rdram, runtime->context);
        // A stop asked for before the GameThread got here still ends the run.
        if (runtime->isStopRequested())
            kernel.requestStop();
        kernel.runScheduler();
        std::ostringstream line;
        line << std::hex << "Game thread returned. PC=0x" << runtime->mainEntry.pc << " RA=0x"
             << runtime->context.gpr[guest_reg::ra].u32[0] << "\n";
        logRuntimeLine(line);
    } catch (const std::exception& e) {
        std::cerr << "Error during program execution: " << e.what() << std::endl;
        runtime->guestExecutionFailed.store(true);
    } catch (...) {
        std::cerr << "Error during program execution: unknown exception" << std::endl;
        runtime->guestExecutionFailed.store(true);
    }
    done->store(true);
}

void PS2Runtime::run()
{
    stopRequested.store(false);
    guestExecutionFailed.store(false);
    resetIop();
    clearSyscallVectorWrites(memory.rdram);
    resetSifState();
    resetSdRemoteState();
    resetMpegState();

    using namespace guest_reg;
    context.gpr[a0] = GuestRegister128{};
    context.gpr[a1] = GuestRegister128{};
    context.gpr[sp] = GuestRegister128{};
    context.gpr[sp].u64[0] = kMainStackPointer;
    mainEntry = {context.pc, context.gpr[ra].u32[0], kMainStackPointer, context.gpr[gp].u32[0]};

    std::ostringstream starting;
    starting << "Starting execution at address 0x" << std::hex << context.pc << "\n";
    logRuntimeLine(starting);

    Texture2D texture{};
    if (!hostFrontend) {
        Image blank = GenImageColor(kDisplayWidth, kDisplayHeight, kTransparentBlack);
        texture = LoadTextureFromImage(blank);
        UnloadImage(blank);
    }

    std::atomic<bool> gameThreadDone{false};
    std::thread gameThread(gameThreadMain, this, &gameThreadDone);

    // An error on the main thread still stops and joins the GameThread before
    // it leaves run: a thread left joinable would end the process.
    std::exception_ptr failure;
    try {
        uint64_t frameCounter = 0;
        while (!isStopRequested() && !gameThreadDone.load()) {
            if (const int signal = receivedStopSignal()) {
                logLine("[run] stop signal " + std::to_string(signal) + " received, breaking out of loop\n");
                break;
            }
            if (hostFrontend) {
                if (!hostFrontend->runFrame(*this)) {
                    requestStop();
                    break;
                }
            } else if (!builtInDisplayFrame(*this, texture, frameCounter)) {
                break;
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }

    requestStop();
    gameThread.join();
    // A run that failed may have stopped the game in the middle of a save:
    // what it wrote so far must not replace the card's file at the end. (A
    // missing branch target ends one guest thread and the game goes on, so
    // it interrupts no save.)
    if (failure || guestExecutionFailed.load()) {
        abandonOpenMcSaves();
        fioFiles.abandonSaves();
    }
    if (hostFrontend) {
        shutdownHost();
    } else {
        UnloadTexture(texture);
        CloseWindow();
    }
    if (failure)
        std::rethrow_exception(failure);
    logLine("[run] exiting loop\n");
}
