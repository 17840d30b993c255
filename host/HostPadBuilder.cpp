// The console pad on port 1: what it is (guitar or DualShock 2), adapter
// recognition, and the merge of controllers, keyboard and script into the pad
// packet and HostPadState. Runs in the event pass on the main thread.
#include "SdlHost.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace kelvanegs {

namespace {

constexpr std::uint64_t kSettleFrames = 120;  // frames 0..119 may change pad kind freely
constexpr std::uint64_t kUnreadyFrames = 30;
constexpr std::uint32_t kHeldStreak = 120;
constexpr std::uint32_t kLetGoPasses = 30;
constexpr std::uint32_t kUndecidedPasses = 61;
constexpr Sint16 kStickFar = -23999;
constexpr int kStickFarPositive = 24000;
constexpr int kStickDpad = 11999;
constexpr int kTriggerPressed = 16384;
constexpr std::uint32_t kMaxRawReports = 300;
constexpr int kScancodeReturn = SDL_SCANCODE_RETURN;
constexpr int kScancodeF9 = SDL_SCANCODE_F9;
constexpr std::uint64_t kFlipFrames = 150;
constexpr std::uint64_t kFlipSpacing = 30;
constexpr std::uint64_t kTestAdapterFrame = 119;

// The whammy's triangle wave over 12 frames, 0..1..0.
double whammyWave(std::uint64_t frame)
{
    const std::uint64_t t = frame % 12;
    return double(t < 6 ? t : 12 - t) / 6.0;
}

std::uint8_t axisByte(Sint16 value) { return std::uint8_t((int(value) + 32768) / 256); }

bool isGuitarOnAdapter(const HostController& c, std::int32_t kind)
{
    if (!c.gamepad)
        return false;
    return kind == kGamepadAsGuitar ||
           (kind == kGamepadAutomatic && c.dLeftStreak == kHeldStreak && !c.decidedDualShock);
}

struct GamepadBit {
    SDL_GamepadButton button;
    std::uint16_t bit;
};
constexpr GamepadBit kGamepadBits[] = {
    {SDL_GAMEPAD_BUTTON_SOUTH, kPadCross},          {SDL_GAMEPAD_BUTTON_EAST, kPadCircle},
    {SDL_GAMEPAD_BUTTON_WEST, kPadSquare},          {SDL_GAMEPAD_BUTTON_NORTH, kPadTriangle},
    {SDL_GAMEPAD_BUTTON_LEFT_SHOULDER, kPadL1},     {SDL_GAMEPAD_BUTTON_RIGHT_SHOULDER, kPadR1},
    {SDL_GAMEPAD_BUTTON_BACK, kPadSelect},          {SDL_GAMEPAD_BUTTON_START, kPadStart},
    {SDL_GAMEPAD_BUTTON_LEFT_STICK, kPadL3},        {SDL_GAMEPAD_BUTTON_RIGHT_STICK, kPadR3},
    {SDL_GAMEPAD_BUTTON_DPAD_UP, kPadUp},           {SDL_GAMEPAD_BUTTON_DPAD_DOWN, kPadDown},
    {SDL_GAMEPAD_BUTTON_DPAD_LEFT, kPadLeft},       {SDL_GAMEPAD_BUTTON_DPAD_RIGHT, kPadRight},
};

// Bits of keys.strum, keys.nostrum and keys.menu, in table order.
constexpr std::uint16_t kStrumBits[] = {kPadR2, kPadCircle, kPadTriangle, kPadCross, kPadSquare,
                                        kPadUp, kPadDown,   kPadStart,    kPadSelect};
constexpr std::uint16_t kNostrumBits[] = {kPadL2, kPadL1, kPadR1, kPadR2, kPadCross, kPadStart, kPadSelect};
constexpr std::size_t kStrumWhammy = 9, kNostrumWhammy = 7, kStrumFretCount = 5;
constexpr std::size_t kMenuUp = 0, kMenuConfirm = 4, kMenuBack = 5, kMenuStart = 6;
constexpr std::uint16_t kMenuDirectionBits[] = {kPadUp, kPadDown, kPadLeft, kPadRight};

} // namespace

bool SdlHost::padData(int port, int slot, std::uint8_t* buffer, std::uint64_t size)
{
    if (port != 0 || slot != 0 || !buffer || size < 32)
        return false;
    const std::uint64_t packet = padPacket.load(std::memory_order_relaxed);
    buffer[0] = 0x01;
    buffer[1] = 0x73;
    for (int i = 0; i < 6; ++i)
        buffer[2 + i] = std::uint8_t(packet >> (8 * i));
    std::memset(buffer + 8, 0, 24);
    return true;
}

void SdlHost::buildPadState()
{
    if (!testVariablesRead) {
        testVariablesRead = true;
        testAdapterKind = env("LY1_TEST_ADAPTER");
        testFlip = env("LY1_TEST_FLIP") != nullptr;
        padTrace = env("LY1_HOSTPAD") != nullptr;
    }
    const std::int32_t kind = settings.gamepadKind;
    KeyBindings& keys = settings.keyboard;

    // 1. Adapter recognition.
    for (HostController& c : controllers) {
        if (!c.gamepad || c.knownModel || c.decidedDualShock || kind != kGamepadAutomatic)
            continue;
        if (!c.pressedOnce) {
            for (int b = 0; b < 26; ++b) {
                if (SDL_GetGamepadButton(c.gamepad, SDL_GamepadButton(b)))
                    c.pressedOnce = 1;
            }
            if (!c.pressedOnce)
                continue;
        }
        ++c.passesSinceFirstPress;
        const bool dLeft = SDL_GetGamepadButton(c.gamepad, SDL_GAMEPAD_BUTTON_DPAD_LEFT);
        const bool held = dLeft || SDL_GetGamepadAxis(c.gamepad, SDL_GAMEPAD_AXIS_LEFTX) < kStickFar;
        const char* name = SDL_GetGamepadName(c.gamepad);
        if (held) {
            c.dpadOnStick = dLeft ? 0 : 1;
            c.letGoStreak = 0;
            if (c.dLeftStreak < kHeldStreak && ++c.dLeftStreak == kHeldStreak)
                std::fprintf(stderr, "[host] controller: %s: %s\n", name ? name : "",
                             c.dpadOnStick ? "a PS2 guitar on an adapter (D-Left held, the d-pad on the left stick)"
                                           : "a PS2 guitar on an adapter (D-Left held)");
        } else if (c.dLeftStreak == kHeldStreak) {
            if (++c.letGoStreak == kLetGoPasses) {
                c.decidedDualShock = 1;
                std::fprintf(stderr, "[host] controller: %s: %s\n", name ? name : "", "a DualShock 2 (D-Left let go)");
            }
        } else if (c.passesSinceFirstPress >= kUndecidedPasses) {
            c.decidedDualShock = 1;
            std::fprintf(stderr, "[host] controller: %s: a DualShock 2 (no D-Left held)\n", name ? name : "");
        } else {
            c.dLeftStreak = 0;
        }
    }

    // 2. Raw input reports.
    for (HostController& c : controllers) {
        if (c.knownModel || !c.joystick || c.rawReportCount >= kMaxRawReports)
            continue;
        std::uint32_t bits = 0;
        const int buttons = std::min(SDL_GetNumJoystickButtons(c.joystick), 32);
        for (int b = 0; b < buttons; ++b) {
            if (SDL_GetJoystickButton(c.joystick, b))
                bits |= 1u << b;
        }
        char part[32];
        std::snprintf(part, sizeof(part), "buttons %x", bits);
        std::string text = part;
        const int hats = std::min(SDL_GetNumJoystickHats(c.joystick), 4);
        for (int h = 0; h < hats; ++h) {
            std::snprintf(part, sizeof(part), " hat%d %x", h, unsigned(SDL_GetJoystickHat(c.joystick, h)));
            text += part;
        }
        text += " axes";
        const int axes = std::min(SDL_GetNumJoystickAxes(c.joystick), 8);
        for (int a = 0; a < axes; ++a) {
            const int v = SDL_GetJoystickAxis(c.joystick, a);
            text += v < kStickFar ? " -1" : v >= kStickFarPositive ? " 1" : " 0";
        }
        if (text != c.lastRawReport) {
            c.lastRawReport = text;
            ++c.rawReportCount;
            const char* name = SDL_GetJoystickName(c.joystick);
            std::fprintf(stderr, "[host] raw %s #%u frame %llu: %s\n", name ? name : "", c.deviceId,
                         static_cast<unsigned long long>(frames), text.c_str());
        }
    }

    // 3. Presence; 4. keyboard choice; 5. guitar shown.
    bool guitarPresent = false, otherPresent = false;
    for (const HostController& c : controllers) {
        if (c.knownModel || isGuitarOnAdapter(c, kind))
            guitarPresent = true;
        else
            otherPresent = true;
    }
    const bool anyController = guitarPresent || otherPresent;
    if (frames < kSettleFrames && !keys.keyboardFixed)
        keys.keyboardOn = !anyController;
    const bool keyboardPlays = !anyController || keys.keyboardOn;
    bool guitarShown = false;
    if (settings.guitarAllowed)
        guitarShown = keyboardPlays ? !keys.nostrumMode : guitarPresent;

    // 6. The test adapter; 7. flips.
    driveTestAdapter();
    if (testFlip) {
        const std::uint8_t* state = sources.keyboardState();
        if (state[kScancodeF9] && flipUntilFrame + kFlipSpacing < frames)
            flipUntilFrame = frames + kFlipFrames;
    }
    bool flipped = frames < flipUntilFrame;
    for (const ScriptEntry& e : script) {
        if (e.flip && scriptCovers(e, frames))
            flipped = true;
    }
    if (flipped)
        guitarShown = !guitarShown;

    // 8. Port 1 decision.
    if (frames >= kSettleFrames && screenKind() != kScreenMain && portKnown && !testFlip && script.empty())
        guitarShown = guitarShownOnPort;
    if (!(portKnown && guitarShown == guitarShownOnPort)) {
        if (portKnown || !guitarShown)
            portReadyFrame = frames + kUnreadyFrames;
        guitarShownOnPort = guitarShown;
        portKnown = true;
        std::fprintf(stderr, "[host] port 1: %s\n", guitarShown ? "guitar" : "DualShock 2");
    }
    hostPadState.store((frames >= portReadyFrame ? kPadStateReady : 0u) | (guitarShown ? kPadStateGuitar : 0u),
                       std::memory_order_relaxed);

    // 9. Key mask.
    const std::uint8_t* state = sources.keyboardState();
    const bool inSong = screenKind() == kScreenSong;
    if (inSong != inSongLastPass) {
        inSongLastPass = inSong;
        for (std::size_t k = 0; k < keyMask.size(); ++k)
            keyMask[k] = state[k] ? 1 : 0;
    }
    for (std::size_t k = 0; k < keyMask.size(); ++k) {
        if (keyMask[k] && !state[k])
            keyMask[k] = 0;
    }
    const bool optionsOpen = options.isOpen();
    if (optionsOpen || optionsOpenLastPass) {
        for (std::size_t k = 0; k < keyMask.size(); ++k) {
            if (state[k])
                keyMask[k] = 1;
        }
    }
    optionsOpenLastPass = optionsOpen;

    // 10. Keyboard buttons.
    const double w = whammyWave(frames);
    std::uint16_t buttons = 0;
    bool keyboardWhammy = false;
    if (!optionsOpen && keyboardPlays) {
        const bool alt = (sources.modState() & (SDL_KMOD_LALT | SDL_KMOD_RALT)) != 0;
        auto pressed = [&](std::int32_t code) {
            return code >= 1 && code <= 511 && state[code] && !keyMask[std::size_t(code)] &&
                   !(code == kScancodeReturn && alt);
        };
        if (inSong && guitarShown) {
            for (std::size_t i = 0; i < std::size(kStrumBits); ++i) {
                if (pressed(keys.strumKeys[i]))
                    buttons |= kStrumBits[i];
            }
            keyboardWhammy = pressed(keys.strumKeys[kStrumWhammy]);
        } else if (inSong) {
            for (std::size_t i = 0; i < std::size(kNostrumBits); ++i) {
                if (pressed(keys.nostrumKeys[i]))
                    buttons |= kNostrumBits[i];
            }
            keyboardWhammy = pressed(keys.nostrumKeys[kNostrumWhammy]);
        } else {
            for (std::size_t i = 0; i < std::size(kMenuDirectionBits); ++i) {
                if (pressed(keys.menuKeys[kMenuUp + i]))
                    buttons |= kMenuDirectionBits[i];
            }
            if (pressed(keys.menuKeys[kMenuConfirm]))
                buttons |= guitarShown ? kPadR2 : kPadCross;
            if (pressed(keys.menuKeys[kMenuBack]))
                buttons |= guitarShown ? kPadCircle : kPadTriangle;
            if (pressed(keys.menuKeys[kMenuStart]))
                buttons |= kPadStart;
            if (guitarShown) {
                for (std::size_t i = 0; i < kStrumFretCount; ++i) {
                    const std::int32_t code = keys.strumKeys[i];
                    bool isMenuKey = false;
                    for (std::int32_t m : keys.menuKeys)
                        isMenuKey = isMenuKey || m == code;
                    if (!isMenuKey && pressed(code))
                        buttons |= kStrumBits[i];
                }
            }
        }
    }

    // 11. Controller buttons.
    double whammy = keyboardWhammy ? w : 0.0;
    HostController* stickSource = nullptr;
    if (!keys.keyboardOn) {
        for (HostController& c : controllers) {
            if (c.knownModel) {
                const LayoutState s = evaluateLayout(c);
                buttons |= s.buttons;
                whammy = std::max(whammy, double(s.whammy));
                continue;
            }
            if (!c.gamepad)
                continue;
            std::uint16_t bits = 0;
            for (const GamepadBit& g : kGamepadBits) {
                if (SDL_GetGamepadButton(c.gamepad, g.button))
                    bits |= g.bit;
            }
            if (SDL_GetGamepadAxis(c.gamepad, SDL_GAMEPAD_AXIS_LEFT_TRIGGER) > kTriggerPressed)
                bits |= kPadL2;
            if (SDL_GetGamepadAxis(c.gamepad, SDL_GAMEPAD_AXIS_RIGHT_TRIGGER) > kTriggerPressed)
                bits |= kPadR2;
            const bool adapterGuitar = isGuitarOnAdapter(c, kind);
            if (adapterGuitar) {
                const int lx = SDL_GetGamepadAxis(c.gamepad, SDL_GAMEPAD_AXIS_LEFTX);
                const int ly = SDL_GetGamepadAxis(c.gamepad, SDL_GAMEPAD_AXIS_LEFTY);
                if (kind == kGamepadAsGuitar && !SDL_GetGamepadButton(c.gamepad, SDL_GAMEPAD_BUTTON_DPAD_LEFT) &&
                    lx < kStickFar)
                    c.dpadOnStick = 1;
                if (c.dpadOnStick) {
                    if (lx > kStickDpad)
                        bits |= kPadRight;
                    if (lx < -kStickDpad)
                        bits |= kPadLeft;
                    if (ly < -kStickDpad)
                        bits |= kPadUp;
                    if (ly > kStickDpad)
                        bits |= kPadDown;
                }
            }
            buttons |= bits;
            if ((adapterGuitar ? (bits & ~kPadLeft) : bits) != 0)
                c.lastActiveFramePlusOne = frames + 1;
            if (c.lastActiveFramePlusOne != 0 &&
                (!stickSource || c.lastActiveFramePlusOne > stickSource->lastActiveFramePlusOne))
                stickSource = &c;
        }
    }

    // 12. Sticks.
    std::uint8_t rx = 128, ry = 128, lx = 128, ly = 128;
    auto sourceSticks = [&] {
        lx = axisByte(SDL_GetGamepadAxis(stickSource->gamepad, SDL_GAMEPAD_AXIS_LEFTX));
        ly = axisByte(SDL_GetGamepadAxis(stickSource->gamepad, SDL_GAMEPAD_AXIS_LEFTY));
        rx = axisByte(SDL_GetGamepadAxis(stickSource->gamepad, SDL_GAMEPAD_AXIS_RIGHTX));
        ry = axisByte(SDL_GetGamepadAxis(stickSource->gamepad, SDL_GAMEPAD_AXIS_RIGHTY));
    };
    if (guitarShown) {
        if (stickSource && isGuitarOnAdapter(*stickSource, kind) && !stickSource->dpadOnStick) {
            sourceSticks();
        } else {
            rx = ry = lx = 127;
            ly = std::uint8_t(127 - int(whammy * 127 + 0.5));
        }
    } else if (stickSource) {
        sourceSticks();
    } else if (keyboardWhammy) {
        ly = std::uint8_t(128 - int(w * 128 + 0.5));
    }

    // 13. Script.
    for (const ScriptEntry& e : script) {
        if (!scriptCovers(e, frames))
            continue;
        buttons |= e.buttons;
        if (e.whammy)
            ly = guitarShown ? std::uint8_t(127 - int(w * 127)) : std::uint8_t(128 - int(w * 128));
    }

    // 14. A PS2 guitar reports D-Left as held.
    if (guitarShown)
        buttons |= kPadLeft;

    // 15. Pad trace.
    if (padTrace) {
        const std::uint64_t word = std::uint64_t(keyboardPlays) << 26 | std::uint64_t(keyboardWhammy) << 27 |
                                   std::uint64_t(guitarShown) << 25 | std::uint64_t(inSong) << 24 |
                                   std::uint64_t(ly) << 16 | buttons;
        if (word != lastPadTraceWord) {
            lastPadTraceWord = word;
            std::fprintf(stderr, "[host pad] frame %llu pressed %04x ly %02x song %d guitar %d kb %d whammy %d\n",
                         static_cast<unsigned long long>(frames), unsigned(buttons), unsigned(ly), int(inSong),
                         int(guitarShown), int(keyboardPlays), int(keyboardWhammy));
        }
    }

    // 16. Publish.
    padPacket.store(makePadPacket(buttons, rx, ry, lx, ly), std::memory_order_relaxed);
}

void SdlHost::driveTestAdapter()
{
    if (!testAdapterKind)
        return;
    if (!testAdapterAttached) {
        if (frames <= kTestAdapterFrame)
            return;
        testAdapterAttached = true;
        SDL_VirtualJoystickDesc desc{};
        desc.version = sizeof(desc);
        desc.type = SDL_JOYSTICK_TYPE_GAMEPAD;
        desc.naxes = 6;
        desc.nbuttons = 15;
        desc.name = "Test adapter";
        const SDL_JoystickID id = SDL_AttachVirtualJoystick(&desc);
        if (id)
            testAdapter = SDL_OpenJoystick(id);
        return;
    }
    if (!testAdapter)
        return;
    const std::uint64_t f = frames;
    const std::string_view kindName = testAdapterKind;
    if (kindName == "guitar-stick") {
        SDL_SetJoystickVirtualAxis(testAdapter, 0, f < 300 ? 0 : -32768);
        SDL_SetJoystickVirtualAxis(testAdapter, 1, f < 600 ? 0 : (f % 120 < 6 ? 32767 : 0));
        SDL_SetJoystickVirtualButton(testAdapter, 1, f >= 600 && f % 120 < 60);
    } else if (kindName == "guitar") {
        SDL_SetJoystickVirtualButton(testAdapter, 13, f >= 300);
        SDL_SetJoystickVirtualButton(testAdapter, 12, f >= 600 && f % 120 < 6);
        SDL_SetJoystickVirtualButton(testAdapter, 1, f >= 600 && f % 120 < 60);
    } else {
        SDL_SetJoystickVirtualButton(testAdapter, 0, f >= 300 && f <= 309);
        SDL_SetJoystickVirtualButton(testAdapter, 13, f >= 600 && f <= 779);
    }
}

} // namespace kelvanegs
