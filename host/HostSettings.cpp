#include "HostSettings.h"

#include "IniFile.h"
#include "IniText.h"
#include "StringUtil.h"

#include <SDL3/SDL.h>
#include <SDL3/SDL_filesystem.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace kelvanegs {

namespace {

constexpr const char* kMessageBoxTitle = "Lyrport";

// atof with every non-number (NaN included) read as 0, then clamped.
float clampedUpscale(float value)
{
    if (std::isnan(value))
        value = 0.0f;
    return std::clamp(value, kMinUpscale, kMaxUpscale);
}

float parseUpscale(const char* text) { return clampedUpscale(static_cast<float>(std::atof(text))); }

// atoi's reading (leading blanks, a sign, digits, 0 for no number), without
// its undefined overflow, clamped to the offset range.
std::int32_t parseAudioOffset(const char* text)
{
    errno = 0;
    const long long value = std::strtoll(text, nullptr, 10);
    return static_cast<std::int32_t>(std::clamp<long long>(value, -kMaxAudioOffsetMs, kMaxAudioOffsetMs));
}

// One "%u" of sscanf: blanks, an optional '+', decimal digits. A '-' (which
// sscanf would wrap to a huge size) and a number beyond 32 bits are refused.
bool readUnsigned(const char*& at, std::uint32_t& value)
{
    while (*at == ' ' || *at == '\t' || *at == '\n' || *at == '\r' || *at == '\f' || *at == '\v')
        ++at;
    if (*at == '+')
        ++at;
    if (*at < '0' || *at > '9')
        return false;
    unsigned long long number = 0;
    while (*at >= '0' && *at <= '9') {
        number = number * 10 + static_cast<unsigned>(*at - '0');
        if (number > 0xFFFFFFFFull)
            return false;
        ++at;
    }
    value = static_cast<std::uint32_t>(number);
    return true;
}

// Text for the terminal: every control character (C0, DEL and C1, as a UTF-8
// character or a stray byte) and every byte outside a well-formed UTF-8
// sequence (as the strict decoder judges it, so overlong forms and surrogates
// too) as \xNN, so that a broken file's bytes never reach it as control
// codes; newlines stay when asked.
std::string printable(std::string_view text, bool keepNewlines)
{
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        std::uint32_t c = 0;
        const std::size_t length = DecodeUtf8Strict(text.data() + i, text.size() - i, &c);
        const bool control = c == kInvalidCodePoint || (c < 0x20 && !(keepNewlines && c == '\n')) ||
                             (c >= 0x7F && c < 0xA0);
        if (!control) {
            out.append(text.substr(i, length));
            i += length;
            continue;
        }
        for (const std::size_t end = i + length; i < end; ++i) {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<unsigned char>(text[i]));
            out += escaped;
        }
    }
    return out;
}

// A value or key of the player's as shown in a line: the start of it alone
// when it is long, printable.
std::string shown(const std::string& text)
{
    constexpr std::size_t kMostShown = 40;
    const std::string out = printable(std::string_view(text).substr(0, kMostShown), false);
    return text.size() <= kMostShown ? out : out + "...";
}

// "%ux%u", applied only when both sizes are read and large enough.
bool parseWindowSize(HostSettings& settings, const char* text)
{
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    const char* at = text;
    const bool read = readUnsigned(at, width) && *at++ == 'x' && readUnsigned(at, height);
    if (!read || width < kMinWindowWidth || height < kMinWindowHeight)
        return false;
    settings.windowWidth = width;
    settings.windowHeight = height;
    settings.windowSizeGiven = true;
    return true;
}

void sayWindowSizeRefused(const HostSettings& settings, const char* from, const std::string& text)
{
    std::fprintf(stderr, "[host] %s \"%s\" is no window size WIDTHxHEIGHT of at least %ux%u; %ux%u is kept\n", from,
                 shown(text).c_str(), kMinWindowWidth, kMinWindowHeight, settings.windowWidth, settings.windowHeight);
}

// A whole number 0 to 16; anything else is the default 2.
std::int32_t parseSoftwareThreads(const char* text)
{
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || errno != 0 || value < 0 || value > 16)
        return 2;
    return static_cast<std::int32_t>(value);
}

// SDL refuses windows wider or taller than this, whatever the display.
constexpr std::uint32_t kLargestWindowSide = 16384;

// The variables' flag rule: true unless empty or exactly "0".
bool envFlag(const char* value) { return value[0] != '\0' && std::strcmp(value, "0") != 0; }

// What the file's general lines left out, said once when it is read: the
// keys no setting has, each once, and the last window size not applied.
struct LeftOut {
    std::unordered_set<std::string> keys;
    std::vector<std::string> named;  // the first few, in the file's order
    std::optional<std::string> window;
};

constexpr std::size_t kMostKeysNamed = 8;

// A general line's value as written and in lower case, with what the file
// leaves out.
struct GeneralValue {
    const std::string& text;
    std::string lower;
    LeftOut& leftOut;
};

// The general keys and how each applies; one without is read by the
// keyboard part.
struct GeneralKey {
    const char* name;
    void (*apply)(HostSettings& settings, const GeneralValue& value);
};

constexpr GeneralKey kGeneralKeys[] = {
    {"upscale", [](HostSettings& s, const GeneralValue& v) { s.upscale = parseUpscale(v.text.c_str()); }},
    {"renderer", [](HostSettings& s, const GeneralValue& v) { parseRendererName(s, v.lower.c_str()); }},
    {"vsync", [](HostSettings& s, const GeneralValue& v) { s.vsync = parseFlag(v.text); }},
    {"window",
     [](HostSettings& s, const GeneralValue& v) {
         // Only the last line refused after the last size applied is said.
         if (parseWindowSize(s, v.text.c_str()))
             v.leftOut.window.reset();
         else
             v.leftOut.window = v.text;
     }},
    {"fullscreen", [](HostSettings& s, const GeneralValue& v) { s.fullscreen = parseFlag(v.text); }},
    {"venue",
     [](HostSettings& s, const GeneralValue& v) {
         s.venue = !(v.lower == "off" || v.text.empty()) && parseFlag(v.text);
     }},
    {"audio_offset",
     [](HostSettings& s, const GeneralValue& v) { s.audioOffsetMs = parseAudioOffset(v.text.c_str()); }},
    {"vu1_thread",
     [](HostSettings& s, const GeneralValue& v) {
         s.vu1Thread = v.lower == "auto" ? -1 : v.lower == "off" ? 0 : (parseFlag(v.text) ? 1 : 0);
     }},
    {"priority", [](HostSettings& s, const GeneralValue& v) { s.aboveNormalPriority = v.lower != "normal"; }},
    {"gamepad", [](HostSettings& s, const GeneralValue& v) { s.gamepadKind = parseGamepadKind(v.text.c_str()); }},
    {"keyboard_mode", nullptr},
};
// An older name of keyboard_mode, still read by the keyboard part.
constexpr std::string_view kOldKeyboardModeKey = "keyboard";

// The keys as the left-out line lists them.
std::string generalKeyNames()
{
    std::string names;
    for (const GeneralKey& key : kGeneralKeys)
        names += (names.empty() ? "" : ", ") + std::string(key.name);
    return names;
}

void applyGeneralKey(HostSettings& settings, const std::string& key, const std::string& value, LeftOut& leftOut)
{
    const auto known = std::find_if(std::begin(kGeneralKeys), std::end(kGeneralKeys),
                                    [&](const GeneralKey& general) { return key == general.name; });
    if (known != std::end(kGeneralKeys)) {
        if (known->apply)
            known->apply(settings, GeneralValue{value, toLowerAscii(value), leftOut});
        return;
    }
    // Not the keyboard part's either: a misspelt key would otherwise pass for
    // a choice honoured.
    if (key != kOldKeyboardModeKey && leftOut.keys.insert(key).second && leftOut.named.size() < kMostKeysNamed)
        leftOut.named.push_back(key);
}

void sayLeftOut(const HostSettings& settings, const LeftOut& leftOut)
{
    if (!leftOut.keys.empty()) {
        std::string named;
        for (const std::string& key : leftOut.named)
            named += (named.empty() ? "\"" : ", \"") + shown(key) + "\"";
        if (leftOut.keys.size() > leftOut.named.size())
            named += " and " + std::to_string(leftOut.keys.size() - leftOut.named.size()) + " more";
        std::fprintf(stderr, "[host] Lyrport.ini: no setting is named %s; left out (the settings: %s)\n",
                     named.c_str(), generalKeyNames().c_str());
    }
    if (leftOut.window)
        sayWindowSizeRefused(settings, "Lyrport.ini: window", *leftOut.window);
}

void applyEnvironment(HostSettings& settings, const std::function<const char*(const char*)>& getEnv)
{
    if (const char* v = getEnv("LY1_UPSCALE"); v && *v)
        settings.upscale = static_cast<float>(std::atof(v));
    settings.upscale = clampedUpscale(settings.upscale);
    if (const char* v = getEnv("LY1_RENDERER"))
        parseRendererName(settings, v);
    if (const char* v = getEnv("LY1_VSYNC"))
        settings.vsync = envFlag(v);
    if (const char* v = getEnv("LY1_FULLSCREEN"))
        settings.fullscreen = envFlag(v);
    if (const char* v = getEnv("LY1_VENUE"))
        settings.venue = std::strcmp(v, "off") != 0 && envFlag(v);
    if (const char* v = getEnv("LY1_AUDIO_OFFSET"))
        settings.audioOffsetMs = parseAudioOffset(v);
    if (const char* v = getEnv("LY1_GAMEPAD"))
        settings.gamepadKind = parseGamepadKind(v);
    if (const char* v = getEnv("LY1_VU1_THREAD"))
        settings.vu1Thread = envFlag(v) ? 1 : 0;
    if (const char* v = getEnv("LY1_SW_THREADS"))
        settings.softwareThreads = parseSoftwareThreads(v);
    if (const char* v = getEnv("LY1_PRIORITY"))
        settings.aboveNormalPriority = toLowerAscii(v) != "normal";
    const char* stats = getEnv("LY1_STATS");
    settings.stats = stats && envFlag(stats);
    const char* joypad = getEnv("LY1_JOYPAD");
    settings.guitarAllowed = !joypad || !envFlag(joypad);
    if (const char* v = getEnv("LY1_KEYBOARD")) {
        settings.keyboard.keyboardOn = true;
        settings.keyboard.keyboardFixed = true;
        settings.keyboard.nostrumMode = std::strcmp(v, "nostrum") == 0 || std::strcmp(v, "dualshock") == 0;
    }
    if (const char* v = getEnv("LY1_WINDOW"); v && !parseWindowSize(settings, v))
        sayWindowSizeRefused(settings, "LY1_WINDOW", v);
}

void showWarningBox(const std::string& message)
{
    // The keys' values are the player's bytes: printable on the terminal; the
    // box is no terminal.
    std::fprintf(stderr, "[host] %s", printable(message, true).c_str());
    std::fflush(stderr);
    // Without a display the box fails at once and loading goes on.
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_WARNING, kMessageBoxTitle, message.c_str(), nullptr);
}

} // namespace

bool parseFlag(const std::string& value)
{
    return !(value.empty() || value == "0" || value == "no" || value == "false");
}

// Every name parseRendererName knows, for the warning on any other.
constexpr char kAcceptedRendererNames[] = "opengl, gl, hw, dx11, d3d11, dx12, d3d12, auto, sw, null";

void parseRendererName(HostSettings& settings, const char* name)
{
    const std::string_view n = name ? name : "";
    settings.softwareRenderer = n == "sw";
    settings.nullRenderer = n == "null";
    if (n == "opengl" || n == "gl" || n == "hw")
        settings.renderer = kRendererOpenGl;
    else if (n == "dx11" || n == "d3d11")
        settings.renderer = kRendererD3d11;
    else if (n == "dx12" || n == "d3d12")
        settings.renderer = kRendererD3d12;
    else if (n == "auto")
        settings.renderer = kRendererAuto;
    else if (!settings.softwareRenderer && !settings.nullRenderer) {
        // A misspelt name would otherwise pass for a choice that was honoured.
        std::fprintf(stderr, "[host] unknown renderer \"%s\" (accepted: %s); OpenGL is used\n",
                     shown(std::string(n)).c_str(), kAcceptedRendererNames);
        settings.renderer = kRendererOpenGl;
    }
}

std::int32_t parseGamepadKind(const char* name)
{
    const std::string lower = toLowerAscii(name ? name : "");
    if (lower == "dualshock")
        return kGamepadAsDualShock;
    if (lower == "guitar" || lower == "guitarra")
        return kGamepadAsGuitar;
    return kGamepadAutomatic;
}

std::string keyboardWarningMessage(const std::string& errors)
{
    return "Lyrport.ini: estas teclas nao foram aceitas; essa parte do teclado fica com as teclas padrao "
           "(F1 no jogo para mudar).\n\n" +
           errors;
}

void HostSettings::load(HostSettings& settings) { load(settings, HostSettingsSources{}); }

void HostSettings::load(HostSettings& settings, const HostSettingsSources& sources)
{
    settings = HostSettings{};

    const char* basePath = sources.basePath ? sources.basePath : SDL_GetBasePath();
    std::string text;
    if (basePath && *basePath) {
        settings.iniPath = std::string(basePath) + kIniFileName;
        // A file there that cannot be read is said; defaults are no choice.
        // The variables still apply over them.
        std::string unreadable;
        if (readIniFile(settings.iniPath, text, &unreadable) == IniReadResult::Unreadable && !unreadable.empty())
            std::fprintf(stderr, "[host] %s %s; the default settings are used, under the LY1_ "
                                 "variables\n",
                         settings.iniPath.c_str(), unreadable.c_str());
    }

    LeftOut leftOut;
    forEachIniLine(text, [&](const IniLine& line) {
        if (line.topLevel)
            applyGeneralKey(settings, line.key, line.value, leftOut);
    });

    std::string errors;
    readKeyboardSection(text, settings.keyboard, errors);
    if (!errors.empty()) {
        const std::string message = keyboardWarningMessage(errors);
        if (sources.showWarning)
            sources.showWarning(message);
        else
            showWarningBox(message);
    }

    if (sources.getEnv)
        applyEnvironment(settings, sources.getEnv);
    else
        applyEnvironment(settings, [](const char* name) -> const char* { return std::getenv(name); });
    // After the variables: the size said as kept is the one the run opens.
    sayLeftOut(settings, leftOut);
}

WindowFit fitWindowToDisplay(const HostSettings& settings, std::uint32_t areaWidth, std::uint32_t areaHeight)
{
    WindowFit fit{settings.windowWidth, settings.windowHeight, {}};
    // Without a known area only SDL's own bound is there to keep.
    if (areaWidth == 0 || areaHeight == 0)
        areaWidth = areaHeight = kLargestWindowSide;
    if (fit.width <= areaWidth && fit.height <= areaHeight)
        return fit;
    if (settings.windowSizeGiven) {
        fit.width = std::min(fit.width, areaWidth);
        fit.height = std::min(fit.height, areaHeight);
        fit.warning = "window " + std::to_string(settings.windowWidth) + "x" + std::to_string(settings.windowHeight) +
                      " does not fit the display's " + std::to_string(areaWidth) + "x" + std::to_string(areaHeight) +
                      "; opening " + std::to_string(fit.width) + "x" + std::to_string(fit.height);
        return fit;
    }
    // Both scales in 64 bits: whichever side is the tighter one sets the size.
    const std::uint64_t byWidth = std::uint64_t(areaWidth) * fit.height;
    const std::uint64_t byHeight = std::uint64_t(areaHeight) * fit.width;
    if (byWidth <= byHeight) {
        fit.height = std::uint32_t(byWidth / fit.width);
        fit.width = areaWidth;
    } else {
        fit.width = std::uint32_t(byHeight / fit.height);
        fit.height = areaHeight;
    }
    return fit;
}

} // namespace kelvanegs
