// "Lyrport.ini" and the LY1_ variables through HostSettings::load and
// readKeyboardSection. The input is the file's text; after a NUL byte come
// environment lines NAME=value. Every field must end in its range, and the
// keyboard part written back must read back to the same keys.
#include "HostSettings.h"

#include "FuzzSupport.h"

#include <SDL3/SDL.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

using namespace kelvanegs;

namespace {

using fuzz_support::require;

// Scancode 0 stands for no key: it may repeat, and it must not count as reserved or an empty slot
// would fail here. Uniqueness is checked within one array only, so a strum key and a menu key may
// be the same.
template <std::size_t N>
void requireValidKeys(const std::array<std::int32_t, N>& keys)
{
    for (std::size_t i = 0; i < N; ++i) {
        require(keys[i] >= 0 && keys[i] < SDL_NUM_SCANCODES, "key out of range");
        require(!isReservedKey(keys[i]), "reserved key bound");
        for (std::size_t j = i + 1; j < N; ++j)
            require(keys[i] == 0 || keys[i] != keys[j], "key bound twice");
    }
}

// Run on the result of load, whatever the text and variables held. Limits are inclusive, and the
// window size has only a lower one.
void requireValid(const HostSettings& s)
{
    require(s.upscale >= kMinUpscale && s.upscale <= kMaxUpscale, "upscale");
    require(s.renderer >= kRendererOpenGl && s.renderer <= kRendererAuto, "renderer");
    // Both flags may be off, but never on together.
    require(!(s.softwareRenderer && s.nullRenderer), "both renderer flags");
    require(s.windowWidth >= kMinWindowWidth && s.windowHeight >= kMinWindowHeight, "window size");
    require(s.audioOffsetMs >= -kMaxAudioOffsetMs && s.audioOffsetMs <= kMaxAudioOffsetMs, "audio offset");
    require(s.vu1Thread >= -1 && s.vu1Thread <= 1, "vu1 thread");
    require(s.softwareThreads >= 0 && s.softwareThreads <= 16, "software threads");
    require(s.gamepadKind >= kGamepadAutomatic && s.gamepadKind <= kGamepadAsDualShock, "gamepad kind");
    requireValidKeys(s.keyboard.strumKeys);
    requireValidKeys(s.keyboard.nostrumKeys);
    requireValidKeys(s.keyboard.menuKeys);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find('\0');
    // With no NUL, split is npos and substr takes the whole input, leaving the environment empty.
    const std::string ini = input.substr(0, split);
    std::map<std::string, std::string> env;
    if (split != std::string::npos) {
        std::size_t at = split + 1;
        // The position may equal the size, after a trailing newline or NUL: that gives one empty
        // line, then end + 1 passes the size and ends the loop.
        while (at <= input.size()) {
            std::size_t end = input.find('\n', at);
            if (end == std::string::npos)
                end = input.size();
            const std::string line = input.substr(at, end - at);
            // The first equals sign splits the line, so "A=b=c" sets A to "b=c". A repeated name
            // keeps its last value.
            const std::size_t equals = line.find('=');
            if (equals != std::string::npos)
                env[line.substr(0, equals)] = line.substr(equals + 1);
            at = end + 1;
        }
    }

    const std::string& folder = fuzz_support::scratchFolder("ini");
    const std::string path = folder + kIniFileName;
    if (FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(ini.data(), 1, ini.size(), file);
        std::fclose(file);
    }
    HostSettingsSources sources;
    sources.basePath = folder.c_str();
    // The returned pointer is into the map's own string, so env must stay unchanged while load
    // runs. An unset name gives null, a name set to nothing an empty string.
    sources.getEnv = [&env](const char* name) -> const char* {
        const auto found = env.find(name);
        return found == env.end() ? nullptr : found->second.c_str();
    };
    std::size_t warnings = 0;
    sources.showWarning = [&warnings](const std::string&) { ++warnings; };
    HostSettings settings;
    HostSettings::load(settings, sources);
    requireValid(settings);
    require(warnings <= 1, "more than one warning");

    KeyBindings keys;
    std::string errors;
    readKeyboardSection(ini, keys, errors);
    // Ties the two readers together: load must warn exactly when the keyboard section has errors,
    // and for nothing else.
    require(errors.empty() == (warnings == 0), "warning without errors");
    KeyBindings back;
    std::string backErrors;
    // Even keys read from a faulty section must be written in a form that reads back without
    // errors.
    readKeyboardSection(composeKeyboardSection(ini, keys), back, backErrors);
    require(backErrors.empty(), "written keys rejected");
    require(back.strumKeys == keys.strumKeys && back.nostrumKeys == keys.nostrumKeys && back.menuKeys == keys.menuKeys,
            "written keys read back differently");
    return 0;
}
