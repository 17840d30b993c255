// The SDL host's settings: built-in defaults, then the general keys and the
// keyboard part of "Lyrport.ini" beside the executable, then the LY1_
// environment variables, each layer overriding the one before key by key.
#pragma once

#include "KeyBindings.h"

#include <cstdint>
#include <functional>
#include <string>

namespace kelvanegs {

inline constexpr const char* kIniFileName = "Lyrport.ini";

inline constexpr float kMinUpscale = 1.0f;
inline constexpr float kMaxUpscale = 8.0f;
inline constexpr std::uint32_t kMinWindowWidth = 320;
inline constexpr std::uint32_t kMinWindowHeight = 240;
inline constexpr std::uint32_t kDefaultWindowWidth = 1280;
inline constexpr std::uint32_t kDefaultWindowHeight = 960;
inline constexpr std::int32_t kMaxAudioOffsetMs = 500;

// Renderer codes the GS bridge maps.
inline constexpr std::int32_t kRendererOpenGl = 0;
inline constexpr std::int32_t kRendererD3d11 = 1;
inline constexpr std::int32_t kRendererD3d12 = 2;
inline constexpr std::int32_t kRendererAuto = 3;

// gamepadKind: how a connected gamepad is presented to the game.
inline constexpr std::int32_t kGamepadAutomatic = 0;
inline constexpr std::int32_t kGamepadAsGuitar = 1;
inline constexpr std::int32_t kGamepadAsDualShock = 2;

// Where loading looks; the program uses the defaults, tests replace them.
struct HostSettingsSources {
    // Folder of "Lyrport.ini", ending with a separator; null: SDL_GetBasePath.
    // An empty string means the folder is unknown.
    const char* basePath = nullptr;
    // Value of an environment variable, null when unset; empty: getenv.
    std::function<const char*(const char* name)> getEnv;
    // Shows the rejected-keyboard warning; empty: standard error and an SDL
    // warning box titled "Lyrport".
    std::function<void(const std::string& message)> showWarning;
};

struct HostSettings {
    float upscale = 1.0f;
    std::int32_t renderer = kRendererOpenGl;
    bool softwareRenderer = false;
    bool nullRenderer = false;
    bool vsync = false;
    std::uint32_t windowWidth = kDefaultWindowWidth;
    std::uint32_t windowHeight = kDefaultWindowHeight;
    // The size came from "window" or LY1_WINDOW, not the default.
    bool windowSizeGiven = false;
    bool fullscreen = false;
    bool venue = true;
    std::int32_t audioOffsetMs = 0;
    std::int32_t rendererOption1 = 0;
    std::int32_t rendererOption2 = 0;
    std::int32_t vu1Thread = -1;  // -1 automatic, 0 on the EE thread, 1 own thread
    std::int32_t softwareThreads = 2;  // LY1_SW_THREADS: software-renderer workers, 0 to 16
    bool aboveNormalPriority = true;
    bool stats = false;
    bool guitarAllowed = true;
    std::int32_t gamepadKind = kGamepadAutomatic;
    KeyBindings keyboard;
    std::string iniPath;  // UTF-8; empty when the program's folder is unknown

    // Fills `settings` anew; never fails (bad values are clamped, ignored or
    // read as flags, rejected keyboard sections are reported and keep their
    // defaults).
    static void load(HostSettings& settings);
    static void load(HostSettings& settings, const HostSettingsSources& sources);
};

// The window size to open in an area of the display (its usable area less the
// window's frame; 0 x 0 when unknown). The default size shrinks to fit at its
// own aspect (the picture's); a given size that does not fit is clamped to the
// area, side by side. `warning` is one line for a given size that changed,
// else empty.
struct WindowFit {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::string warning;
};
WindowFit fitWindowToDisplay(const HostSettings& settings, std::uint32_t areaWidth, std::uint32_t areaHeight);

// false for "", "0", "no" and "false" exactly; true for anything else.
bool parseFlag(const std::string& value);

// Sets the software and null flags from the name and, for a known name, the
// renderer code; any other name is said in a warning line naming the
// accepted ones, and OpenGL is used.
void parseRendererName(HostSettings& settings, const char* name);

// 2 for "dualshock", 1 for "guitar" and "guitarra" (any case), else 0.
std::int32_t parseGamepadKind(const char* name);

// The text shown when keyboard sections were rejected.
std::string keyboardWarningMessage(const std::string& errors);

} // namespace kelvanegs
