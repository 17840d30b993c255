// What the emulator code (GS renderer, VU recompiler, common code) asks of its
// host, answered by the runtime: messages on the standard error stream,
// settings lookups that return the caller's default, empty titles, the
// render-window hook, the XGKICK sink that carries VU1 output to the runtime,
// the pending-interrupt mask, a minimal Dear ImGui context and the default
// memory-card names.
#pragma once

#include "Threading.h"
#include "WindowInfo.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct EmuHostState {
    std::string titleCode;
    std::string titleName;
    uint32_t titleNumber = 0;
    // Installed by the bridge when it opens the GS renderer.
    std::function<std::optional<WindowInfo>(bool recreate)> acquireWindowHook;
    std::function<void()> releaseWindowHook;
};

struct ProcessorList {
    std::vector<uint32_t> processors;
};

namespace EmuHost {

// Built on first use, thread-safe; shared with the bridge.
EmuHostState& state();

void showKeyedMessage(std::string key, std::string_view message, float durationSeconds);
void showMessage(std::string key, std::string message, float durationSeconds);
void showMessageText(std::string message, float durationSeconds);
void reportError(std::string_view title, std::string_view message);
void reportFormattedError(std::string_view title, const char* format, ...) __attribute__((format(printf, 2, 3)));

int getIntSetting(const char* section, const char* key, int defaultValue);
std::string getStringSetting(const char* section, const char* key, const char* defaultValue);
std::string getTitleCode();
std::string getTitleName();
uint32_t getTitleNumber();
const ProcessorList& getProcessorList();

void runNow(std::function<void()> work);
template <typename T>
void runNowWith(std::function<void(T)> work, T argument)
{
    if (work)
        work(std::move(argument));
}
void closeThreadHandle(int workerIndex, ThreadHandleHolder& holder);

std::optional<WindowInfo> acquireRenderWindow(bool recreate);
void releaseRenderWindow();

// What a video capture would be handed at its start. No capture service
// exists in this system: the start is always refused.
struct VideoCaptureStart {
    uint32_t width = 0, height = 0;
    double aspect = 0.0;     // the picture's width over its height
    float frameRate = 0.0f;  // frames per second of the video mode
    std::string fileName;
};
bool beginVideoCapture(const VideoCaptureStart& start);

// What a GS dump writer would be handed at a dump's start. No writer exists
// in this system: the request is always refused.
struct GsDumpStart {
    std::string baseName;
    uint32_t shotWidth = 0, shotHeight = 0;
    const std::vector<uint32_t>* shot = nullptr;  // null when the capture gave none
    const std::vector<uint8_t>* state = nullptr;  // the serialised GS state
    const void* privilegedRegisters = nullptr;
    uint8_t compression = 2;                      // 0 none, 1 LZMA, 2 Zstandard
};
bool beginGsDump(const GsDumpStart& start);

} // namespace EmuHost

// The host's translation of a user-visible text: the text itself.
std::string_view StringViewCopy(std::string_view* out, std::string_view context, std::string_view text);

// "Card00" + (slot + 1) + ".mcd".
std::string DefaultMemoryCardName(uint32_t slot);

// Gathers the GS packets that VU1's XGKICK sends and hands each finished one
// to the runtime's callback.
namespace XgkickSink {

using Callback = void (*)(const uint8_t* data, uint32_t size, void* user);

inline constexpr uint32_t kVuDataMask = 0x3FFF;

void setCallback(Callback callback, void* user);
// Size in bytes of the packet of GIF tags starting at `address`; in masked
// mode addresses wrap in the 16 KiB data memory and a packet larger than it
// yields 0. endedAtEop, when given, tells whether the walk stopped at a tag
// with EOP (rather than at the limit).
uint32_t measurePacket(const void* object, bool unbounded, const uint8_t* vuMemory, uint32_t address,
                       uint32_t sizeLimit, bool* endedAtEop = nullptr);
void append(const void* object, const uint8_t* bytes, uint32_t count, bool flag);
uint32_t appendAndFlush(const void* object, int path, const uint8_t* bytes, uint32_t count);

} // namespace XgkickSink

// Interrupt requests raised by finished VU programs: bit 6 VU0, bit 7 VU1.
namespace PendingIrq {

void raise(uint32_t n);
uint32_t takeAll();

} // namespace PendingIrq

// The multi-threaded VU1 worker's state; its thread is never created here.
struct MtvuState {
    Threading::Thread thread;
};
MtvuState& GetMtvuState();

struct ImDrawData;

// A Dear ImGui context for the GS devices' overlay calls.
namespace ImGuiShim {

// The GS front end tells the shim the current device's window size; false
// when there is no device.
using WindowSizeSource = bool (*)(uint32_t* width, uint32_t* height);
void setWindowSizeSource(WindowSizeSource source);

bool initialize();
void newFrame();
// Ends the frame newFrame opened and gives what it drew; null when no frame
// is open or it drew nothing.
const ImDrawData* endFrame();
void updateDisplaySize();
void destroyContext(void* ignored = nullptr);

// Dear ImGui 1.86 has no texture requests of its own: the shim keeps the list
// the devices answer at every present (the font atlas is its first entry).
enum class TextureStatus : uint8_t { OK, Destroyed, WantCreate, WantUpdates, WantDestroy };

struct TextureRequest {
    TextureStatus status = TextureStatus::WantCreate;
    int32_t width = 0;
    int32_t height = 0;
    int32_t bytesPerPixel = 4;
    const uint8_t* pixels = nullptr;   // the whole image, width x height
    uint16_t updateRect[4] = {};       // x, y, width, height of WantUpdates
    void* textureId = nullptr;         // the device texture's API handle
    void* backendTexture = nullptr;    // the device texture itself
};

// In list order; entries are never removed while a context exists.
std::vector<TextureRequest>& textureRequests();

} // namespace ImGuiShim
