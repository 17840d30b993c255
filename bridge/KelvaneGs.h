// The calls through which the SDL host opens, feeds and reads back the GS
// renderer. They forward to the installed bridge (`GsBridge`: the real one,
// KelvaneGsBridge.h, or a test's fake); with none installed `open` fails and
// every other call does nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kelvanegs {

// Kinds of the window handed to `open`.
inline constexpr int kWindowSurfaceless = 0;  // offscreen and dummy video drivers
inline constexpr int kWindowX11 = 1;

struct NativeWindow {
    int kind = kWindowSurfaceless;
    void* display = nullptr;    // X11 Display*
    std::uint64_t window = 0;   // X11 Window
    int width = 0;              // pixels
    int height = 0;
    double scale = 1.0;
    // Called before a device is made on the window; the host's way to end
    // the run (it throws) when the window's display is gone.
    std::function<void()> checkDisplay;
};

inline constexpr int kBridgeRendererOpenGl = 0;
inline constexpr int kBridgeRendererAuto = 3;

struct Settings {
    int renderer = kBridgeRendererOpenGl;
    bool software = false;
    bool nullRenderer = false;  // wins over software
    float upscale = 1.0f;
    bool vsync = false;
    std::string cacheDirectory;
    std::string programList;
    int halfPixelMode = 0;
    int nativeScalingMode = 0;
    std::string screenshotDirectory;
    int softwareThreads = 2;  // the software renderer's workers, 0 to 16
};

struct CountAndTime {
    std::uint32_t count = 0;
    double ms = 0.0;
};

struct Statistics {
    CountAndTime shadersCompiled;
    CountAndTime programsFromCache;
    CountAndTime gpuWaits;
};

struct TextureMemory {
    std::uint64_t sources = 0;
    std::uint64_t targets = 0;
    std::uint64_t hashCache = 0;
    std::uint64_t pool = 0;
};

// One GS renderer behind the calls below.
class GsBridge {
public:
    virtual ~GsBridge() = default;
    virtual bool open(const NativeWindow& window, const Settings& settings, std::string& error) = 0;
    virtual void close() = 0;
    virtual std::string rendererName() = 0;
    virtual void transferGif(int path, const std::uint8_t* data, std::uint32_t quadwords) = 0;
    virtual void vsync(const std::uint8_t* privileged) = 0;
    virtual void readLocalMemory(std::uint8_t* buffer, std::uint32_t quadwords) = 0;
    virtual bool copyDepth() = 0;
    virtual void noteDepthBuffer() = 0;
    virtual void collectDepthCopies() = 0;
    virtual void readDepth(std::uint8_t* destination, std::uint32_t bytes, std::uint64_t bitbltbuf,
                           std::uint64_t trxpos, std::uint64_t trxreg) = 0;
    virtual void resizeWindow(int width, int height, double scale) = 0;
    virtual bool readFramebuffer(std::vector<std::uint8_t>* rgba, std::uint32_t* width, std::uint32_t* height) = 0;
    virtual void takeStatistics(Statistics& statistics) = 0;
    virtual void textureMemoryStatistics(TextureMemory& memory) = 0;
    // The displayed picture as the GS output holds it, without aspect
    // correction; false where the renderer has no such picture.
    virtual bool readDisplayPicture(std::vector<std::uint8_t>*, std::uint32_t*, std::uint32_t*) { return false; }
    // Nanoseconds of the last vsync call spent drawing the draws still queued
    // at the V-blank; the rest of the call merges and presents.
    virtual std::int64_t lastVsyncDrawNs() { return 0; }
    // The host has nothing to hand over: a frame the device left for later
    // may reach the window now, where that waits for nothing.
    virtual void idle() {}
};

// Replaces the renderer behind the calls (null removes it); returns the old one.
std::unique_ptr<GsBridge> installGsBridge(std::unique_ptr<GsBridge> bridge);
GsBridge* installedGsBridge();

bool open(const NativeWindow& window, const Settings& settings, std::string& error);
void close();
std::string rendererName();
void transferGif(int path, const std::uint8_t* data, std::uint32_t quadwords);
void vsync(const std::uint8_t* privileged);
void readLocalMemory(std::uint8_t* buffer, std::uint32_t quadwords);
bool copyDepth();
void noteDepthBuffer();
void collectDepthCopies();
void readDepth(std::uint8_t* destination, std::uint32_t bytes, std::uint64_t bitbltbuf, std::uint64_t trxpos,
               std::uint64_t trxreg);
void resizeWindow(int width, int height, double scale);
bool readFramebuffer(std::vector<std::uint8_t>* rgba, std::uint32_t* width, std::uint32_t* height);
void takeStatistics(Statistics& statistics);
void textureMemoryStatistics(TextureMemory& memory);
bool readDisplayPicture(std::vector<std::uint8_t>* rgba, std::uint32_t* width, std::uint32_t* height);
std::int64_t lastVsyncDrawNs();
void idle();

} // namespace kelvanegs
