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
// The streak and pass limits count calls of recognizeAdapters, not frames or milliseconds.
constexpr std::uint32_t kHeldStreak = 120;
constexpr std::uint32_t kLetGoPasses = 30;
constexpr std::uint32_t kUndecidedPasses = 61;
// The limits go with their comparisons: v < -23999 and v >= 24000 both begin at a distance of
// 24000, and kStickDpad, tested with > and <, begins at 12000 either way.
constexpr Sint16 kStickFar = -23999;
constexpr int kStickFarPositive = 24000;
constexpr int kStickDpad = 11999;
constexpr int kTriggerPressed = 16384;
constexpr std::uint32_t kMaxRawReports = 300;
constexpr int kScancodeReturn = SDL_SCANCODE_RETURN;
constexpr int kScancodeF9 = SDL_SCANCODE_F9;
constexpr std::uint64_t kFlipFrames = 150;
constexpr std::uint64_t kFlipSpacing = 30;
// The adapter is attached at the first pass after this frame, so from frame 120 on, when the
// settling time is over.
constexpr std::uint64_t kTestAdapterFrame = 119;

// The whammy's triangle wave over 12 frames, 0..1..0.
double whammyWave(std::uint64_t frame)
{
    // Frame 0 gives 0, frame 3 gives 0.5, frame 6 gives 1 and frame 9 is back at 0.5.
    const std::uint64_t t = frame % 12;
    return double(t < 6 ? t : 12 - t) / 6.0;
}

// Maps the signed axis to a pad byte: -32768 becomes 0, the centre becomes 128 and 32767 becomes
// 255.
std::uint8_t axisByte(Sint16 value) { return std::uint8_t((int(value) + 32768) / 256); }

bool isGuitarOnAdapter(const HostController& c, std::int32_t kind)
{
    if (!c.gamepad)
        return false;
    // The equality test works because recognizeAdapters stops the streak at kHeldStreak and no
    // longer clears it from there. A guitar let go for a moment therefore stays a guitar until
    // decidedDualShock is set.
    return kind == kGamepadAsGuitar ||
           (kind == kGamepadAutomatic && c.dLeftStreak == kHeldStreak && !c.decidedDualShock);
}

struct GamepadBit {
    SDL_GamepadButton button;
    std::uint16_t bit;
};
// L2 and R2 are missing because SDL reports the triggers as axes; readControllerButtons adds them
// by threshold.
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
// Each section's whammy key follows its button keys: kStrumBits has nine entries, so the whammy is
// key 9, and kNostrumBits has seven, so it is key 7. The frets are the first five strum keys. A
// change to either table has to move these indices too.
constexpr std::size_t kStrumWhammy = 9, kNostrumWhammy = 7, kStrumFretCount = 5;
constexpr std::size_t kMenuUp = 0, kMenuConfirm = 4, kMenuBack = 5, kMenuStart = 6;
constexpr std::uint16_t kMenuDirectionBits[] = {kPadUp, kPadDown, kPadLeft, kPadRight};

} // namespace

bool SdlHost::padData(int port, int slot, std::uint8_t* buffer, std::uint64_t size)
{
    if (port != 0 || slot != 0 || !buffer || size < 32)
        return false;
    // One atomic word holds the buttons and all four stick bytes, so a reader on another thread
    // gets them from the same pass. The reply is two fixed bytes, six from the packet and 24
    // zeros; a refused call leaves the buffer untouched.
    const std::uint64_t packet = padPacket.load(std::memory_order_relaxed);
    buffer[0] = 0x01;
    buffer[1] = 0x73;
    for (int i = 0; i < 6; ++i)
        buffer[2 + i] = std::uint8_t(packet >> (8 * i));
    std::memset(buffer + 8, 0, 24);
    return true;
}

// What one pad pass has found so far, handed from step to step.
struct SdlHost::PadPass {
    std::int32_t kind = kGamepadAutomatic;
    const std::uint8_t* keyState = nullptr;
    bool keyboardPlays = false;
    bool guitarShown = false;
    bool inSong = false;
    bool optionsOpen = false;
    double wave = 0.0;  // the whammy's triangle wave this frame
    std::uint16_t buttons = 0;
    bool keyboardWhammy = false;
    double whammy = 0.0;
    // Points into controllers for this pass only. It stays null when no gamepad has been active,
    // and controllers of a known model are not chosen, so readSticks can rely on its gamepad
    // handle.
    HostController* stickSource = nullptr;
    std::uint8_t rx = 128, ry = 128, lx = 128, ly = 128;
};

void SdlHost::buildPadState()
{
    if (!testVariablesRead) {
        testVariablesRead = true;
        testAdapterKind = env("LY1_TEST_ADAPTER");
        testFlip = env("LY1_TEST_FLIP") != nullptr;
        padTrace = env("LY1_HOSTPAD") != nullptr;
    }
    // The order of the steps matters. Adapters are recognized before the pad kind is chosen,
    // decidePort may still overrule that choice before any key is read by it, held keys are masked
    // before the keyboard is read, and the script comes after the sticks because it overwrites ly.
    PadPass pass;
    pass.kind = settings.gamepadKind;
    recognizeAdapters(pass.kind);
    reportRawInputs();
    choosePadShown(pass);
    decidePort(pass);
    maskHeldKeys(pass);
    readKeyboardButtons(pass);
    readControllerButtons(pass);
    readSticks(pass);
    applyScript(pass);
    // A PS2 guitar reports D-Left as held.
    if (pass.guitarShown)
        pass.buttons |= kPadLeft;
    tracePad(pass);
    padPacket.store(makePadPacket(pass.buttons, pass.rx, pass.ry, pass.lx, pass.ly), std::memory_order_relaxed);
}

// A gamepad of no known model is a PS2 guitar on an adapter when D-Left (or
// the left stick far left) is held from its first press, else a DualShock 2.
void SdlHost::recognizeAdapters(std::int32_t kind)
{
    for (HostController& c : controllers) {
        if (!c.gamepad || c.knownModel || c.decidedDualShock || kind != kGamepadAutomatic)
            continue;
        // Counting starts at the first button press, so an untouched gamepad stays undecided. A
        // stick held far left does not start it; only buttons do.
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
        // With D-Left held from the first press, the 120th pass makes it a guitar. Let go at pass
        // 40, the streak restarts and can still complete if D-Left is held again; let go at pass
        // 80, before the streak is full, it becomes a DualShock 2 at once.
        if (held) {
            c.dpadOnStick = dLeft ? 0 : 1;
            c.letGoStreak = 0;
            // The first test keeps the streak from passing kHeldStreak, so the message is printed
            // once.
            if (c.dLeftStreak < kHeldStreak && ++c.dLeftStreak == kHeldStreak)
                std::fprintf(stderr, "[host] controller: %s: %s\n", name ? name : "",
                             c.dpadOnStick ? "a PS2 guitar on an adapter (D-Left held, the d-pad on the left stick)"
                                           : "a PS2 guitar on an adapter (D-Left held)");
        } else if (c.dLeftStreak == kHeldStreak) {
            // A recognized guitar loses that status after 30 passes in a row without D-Left; a
            // single held pass starts the count again. The decision is final, since decided
            // controllers are skipped above.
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
}

// One "[host] raw" line per change of an unknown joystick's buttons, hats
// and axes, up to kMaxRawReports each.
void SdlHost::reportRawInputs()
{
    for (HostController& c : controllers) {
        if (c.knownModel || !c.joystick || c.rawReportCount >= kMaxRawReports)
            continue;
        std::uint32_t bits = 0;
        // One bit per button in a 32-bit word, so higher buttons are left out.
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
            // Three steps per axis keep small stick movements from changing the text and using up
            // the report limit.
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
}

// Which controllers are present, whether the keyboard plays, and whether the
// game is shown a guitar, after the test adapter and the flips.
void SdlHost::choosePadShown(PadPass& pass)
{
    KeyBindings& keys = settings.keyboard;
    bool guitarPresent = false, otherPresent = false;
    for (const HostController& c : controllers) {
        if (c.knownModel || isGuitarOnAdapter(c, pass.kind))
            guitarPresent = true;
        else
            otherPresent = true;
    }
    const bool anyController = guitarPresent || otherPresent;
    // While settling, the switch follows the controllers on every pass: plugging one in at frame
    // 50 turns the keyboard off. From frame 120 it keeps its last value, and a fixed setting is
    // not touched at all.
    if (frames < kSettleFrames && !keys.keyboardFixed)
        keys.keyboardOn = !anyController;
    // With no controller left the keyboard plays even when it is switched off, so unplugging the
    // last one still leaves an input.
    pass.keyboardPlays = !anyController || keys.keyboardOn;
    pass.guitarShown = false;
    // When the keyboard plays, its own mode picks the pad kind, even with a guitar connected.
    if (settings.guitarAllowed)
        pass.guitarShown = pass.keyboardPlays ? !keys.nostrumMode : guitarPresent;

    driveTestAdapter();
    if (testFlip) {
        const std::uint8_t* state = sources.keyboardState();
        // A press at frame 1000 flips frames 1000 to 1149, and the next one counts from frame
        // 1181. A key held throughout starts a new flip then.
        if (state[kScancodeF9] && flipUntilFrame + kFlipSpacing < frames)
            flipUntilFrame = frames + kFlipFrames;
    }
    // F9 and the script set the same flag, so both together flip once and do not cancel out.
    bool flipped = frames < flipUntilFrame;
    for (const ScriptEntry& e : script) {
        if (e.flip && scriptCovers(e, frames))
            flipped = true;
    }
    if (flipped)
        pass.guitarShown = !pass.guitarShown;
}

// Port 1 keeps its pad kind outside the main menu once settled; a change
// makes the pad unready for kUnreadyFrames.
void SdlHost::decidePort(PadPass& pass)
{
    // Puts back the port's kind over what choosePadShown found, so a controller plugged in or
    // pulled out during a song does not change the pad. Test flips and scripts lift this, as they
    // need to change it anywhere.
    if (frames >= kSettleFrames && screenKind() != kScreenMain && portKnown && !testFlip && script.empty())
        pass.guitarShown = guitarShownOnPort;
    if (!(portKnown && pass.guitarShown == guitarShownOnPort)) {
        // A change at frame 500 makes the pad ready again at frame 530. The one case without this
        // wait is a first decision for a guitar, which leaves portReadyFrame as it was.
        if (portKnown || !pass.guitarShown)
            portReadyFrame = frames + kUnreadyFrames;
        guitarShownOnPort = pass.guitarShown;
        portKnown = true;
        std::fprintf(stderr, "[host] port 1: %s\n", pass.guitarShown ? "guitar" : "DualShock 2");
    }
    // Readiness and kind share one word, so a reader cannot pair the new kind with the old
    // readiness.
    hostPadState.store((frames >= portReadyFrame ? kPadStateReady : 0u) | (pass.guitarShown ? kPadStateGuitar : 0u),
                       std::memory_order_relaxed);
}

// Keys held across a song's start or end, or while the options window is
// open, stay masked until let go.
void SdlHost::maskHeldKeys(PadPass& pass)
{
    const std::uint8_t* state = sources.keyboardState();
    pass.keyState = state;
    pass.inSong = screenKind() == kScreenSong;
    // The mask is replaced, not added to: every key down at the switch is masked and every other
    // one is cleared. A fret held while the song starts thus does nothing until it is pressed
    // anew.
    if (pass.inSong != inSongLastPass) {
        inSongLastPass = pass.inSong;
        for (std::size_t k = 0; k < keyMask.size(); ++k)
            keyMask[k] = state[k] ? 1 : 0;
    }
    for (std::size_t k = 0; k < keyMask.size(); ++k) {
        if (keyMask[k] && !state[k])
            keyMask[k] = 0;
    }
    pass.optionsOpen = options.isOpen();
    // The pass after closing masks as well, so the key that closed the window does not reach the
    // game while it is still down.
    if (pass.optionsOpen || optionsOpenLastPass) {
        for (std::size_t k = 0; k < keyMask.size(); ++k) {
            if (state[k])
                keyMask[k] = 1;
        }
    }
    optionsOpenLastPass = pass.optionsOpen;
}

// The keyboard's buttons by the section in use: strum or no-strum keys in a
// song, the menu keys (and the strum frets not on a menu key) elsewhere.
void SdlHost::readKeyboardButtons(PadPass& pass)
{
    KeyBindings& keys = settings.keyboard;
    const std::uint8_t* state = pass.keyState;
    // Set before the early return because applyScript uses the wave even when the keyboard does
    // not play.
    pass.wave = whammyWave(frames);
    if (pass.optionsOpen || !pass.keyboardPlays)
        return;
    const bool alt = (sources.modState() & (SDL_KMOD_LALT | SDL_KMOD_RALT)) != 0;
    auto pressed = [&](std::int32_t code) {
        // Codes outside 1 to 511 count as not pressed, which also keeps the index in bounds.
        // Return together with Alt is not passed on as a pad button.
        return code >= 1 && code <= 511 && state[code] && !keyMask[std::size_t(code)] &&
               !(code == kScancodeReturn && alt);
    };
    std::uint16_t& buttons = pass.buttons;
    if (pass.inSong && pass.guitarShown) {
        for (std::size_t i = 0; i < std::size(kStrumBits); ++i) {
            if (pressed(keys.strumKeys[i]))
                buttons |= kStrumBits[i];
        }
        pass.keyboardWhammy = pressed(keys.strumKeys[kStrumWhammy]);
    } else if (pass.inSong) {
        for (std::size_t i = 0; i < std::size(kNostrumBits); ++i) {
            if (pressed(keys.nostrumKeys[i]))
                buttons |= kNostrumBits[i];
        }
        pass.keyboardWhammy = pressed(keys.nostrumKeys[kNostrumWhammy]);
    } else {
        for (std::size_t i = 0; i < std::size(kMenuDirectionBits); ++i) {
            if (pressed(keys.menuKeys[kMenuUp + i]))
                buttons |= kMenuDirectionBits[i];
        }
        // The same menu key sends a different button for each pad kind: confirm is R2 on a guitar,
        // the bit of the first strum key, and Cross on a DualShock 2.
        if (pressed(keys.menuKeys[kMenuConfirm]))
            buttons |= pass.guitarShown ? kPadR2 : kPadCross;
        if (pressed(keys.menuKeys[kMenuBack]))
            buttons |= pass.guitarShown ? kPadCircle : kPadTriangle;
        if (pressed(keys.menuKeys[kMenuStart]))
            buttons |= kPadStart;
        if (pass.guitarShown) {
            for (std::size_t i = 0; i < kStrumFretCount; ++i) {
                const std::int32_t code = keys.strumKeys[i];
                bool isMenuKey = false;
                // A key bound both to a fret and to the menu acts as the menu key alone; otherwise
                // one press would send two buttons.
                for (std::int32_t m : keys.menuKeys)
                    isMenuKey = isMenuKey || m == code;
                if (!isMenuKey && pressed(code))
                    buttons |= kStrumBits[i];
            }
        }
    }
}

// The controllers' buttons (unless the keyboard is switched on), and the
// controller last active, whose sticks the pad reports.
void SdlHost::readControllerButtons(PadPass& pass)
{
    // The keyboard's whammy is the starting value, and known controllers can only raise it. With
    // the keyboard switched on the function ends here, so stickSource stays null as well.
    pass.whammy = pass.keyboardWhammy ? pass.wave : 0.0;
    if (settings.keyboard.keyboardOn)
        return;
    for (HostController& c : controllers) {
        if (c.knownModel) {
            const LayoutState s = evaluateLayout(c);
            pass.buttons |= s.buttons;
            pass.whammy = std::max(pass.whammy, double(s.whammy));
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
        const bool adapterGuitar = isGuitarOnAdapter(c, pass.kind);
        if (adapterGuitar) {
            const int lx = SDL_GetGamepadAxis(c.gamepad, SDL_GAMEPAD_AXIS_LEFTX);
            const int ly = SDL_GetGamepadAxis(c.gamepad, SDL_GAMEPAD_AXIS_LEFTY);
            // With the kind forced to guitar, recognizeAdapters skips the controller, so a d-pad
            // that arrives on the left stick has to be detected here. Once set, the flag stays for
            // later passes.
            if (pass.kind == kGamepadAsGuitar && !SDL_GetGamepadButton(c.gamepad, SDL_GAMEPAD_BUTTON_DPAD_LEFT) &&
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
        pass.buttons |= bits;
        // An adapter guitar holds D-Left all the time, so that bit does not count as activity.
        // Plain stick movement does not either: a DualShock 2 supplies the sticks only after a
        // button or trigger press.
        if ((adapterGuitar ? (bits & ~kPadLeft) : bits) != 0)
            c.lastActiveFramePlusOne = frames + 1;
        // The stored frame is one higher so that 0 can mean never active, even at frame 0. The
        // latest activity wins, and on a tie the controller earlier in the list.
        if (c.lastActiveFramePlusOne != 0 &&
            (!pass.stickSource || c.lastActiveFramePlusOne > pass.stickSource->lastActiveFramePlusOne))
            pass.stickSource = &c;
    }
}

// The sticks: a guitar's whammy on the left stick's Y, else the last active
// controller's sticks, else the keyboard's whammy.
void SdlHost::readSticks(PadPass& pass)
{
    HostController* source = pass.stickSource;
    auto sourceSticks = [&] {
        pass.lx = axisByte(SDL_GetGamepadAxis(source->gamepad, SDL_GAMEPAD_AXIS_LEFTX));
        pass.ly = axisByte(SDL_GetGamepadAxis(source->gamepad, SDL_GAMEPAD_AXIS_LEFTY));
        pass.rx = axisByte(SDL_GetGamepadAxis(source->gamepad, SDL_GAMEPAD_AXIS_RIGHTX));
        pass.ry = axisByte(SDL_GetGamepadAxis(source->gamepad, SDL_GAMEPAD_AXIS_RIGHTY));
    };
    if (pass.guitarShown) {
        // This guitar's axes pass through unchanged. With the d-pad on the left stick that stick
        // has no whammy to give, so the other branch builds ly from pass.whammy.
        if (source && isGuitarOnAdapter(*source, pass.kind) && !source->dpadOnStick) {
            sourceSticks();
        } else {
            pass.rx = pass.ry = pass.lx = 127;
            // No whammy gives 127, half gives 63 and full gives 0. The DualShock 2 case below
            // rests at 128 instead and also ends at 0.
            pass.ly = std::uint8_t(127 - int(pass.whammy * 127 + 0.5));
        }
    } else if (source) {
        sourceSticks();
    } else if (pass.keyboardWhammy) {
        pass.ly = std::uint8_t(128 - int(pass.wave * 128 + 0.5));
    }
}

void SdlHost::applyScript(PadPass& pass)
{
    for (const ScriptEntry& e : script) {
        if (!scriptCovers(e, frames))
            continue;
        // Script buttons are added to those already pressed, while a script whammy replaces ly.
        // Where entries overlap, all their buttons count.
        pass.buttons |= e.buttons;
        if (e.whammy)
            pass.ly =
                pass.guitarShown ? std::uint8_t(127 - int(pass.wave * 127)) : std::uint8_t(128 - int(pass.wave * 128));
    }
}

// With LY1_HOSTPAD, one "[host pad]" line whenever the pad changes.
void SdlHost::tracePad(const PadPass& pass)
{
    if (!padTrace)
        return;
    // Buttons fill bits 0 to 15, ly bits 16 to 23 and the four flags bits 24 to 27, so no two
    // fields overlap. The other three stick bytes are not included, and a change in them alone
    // prints nothing.
    const std::uint64_t word = std::uint64_t(pass.keyboardPlays) << 26 | std::uint64_t(pass.keyboardWhammy) << 27 |
                               std::uint64_t(pass.guitarShown) << 25 | std::uint64_t(pass.inSong) << 24 |
                               std::uint64_t(pass.ly) << 16 | pass.buttons;
    if (word == lastPadTraceWord)
        return;
    lastPadTraceWord = word;
    std::fprintf(stderr, "[host pad] frame %llu pressed %04x ly %02x song %d guitar %d kb %d whammy %d\n",
                 static_cast<unsigned long long>(frames), unsigned(pass.buttons), unsigned(pass.ly), int(pass.inSong),
                 int(pass.guitarShown), int(pass.keyboardPlays), int(pass.keyboardWhammy));
}

void SdlHost::driveTestAdapter()
{
    if (!testAdapterKind)
        return;
    if (!testAdapterAttached) {
        if (frames <= kTestAdapterFrame)
            return;
        // Set before the attempt, so a failed attach is not repeated; testAdapter then stays null
        // and later passes return early.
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
    // The stick is far left from frame 300, but recognition begins with the first button press at
    // frame 600. The "guitar" kind presses D-Left itself at 300, so its streak starts there.
    if (kindName == "guitar-stick") {
        SDL_SetJoystickVirtualAxis(testAdapter, 0, f < 300 ? 0 : -32768);
        SDL_SetJoystickVirtualAxis(testAdapter, 1, f < 600 ? 0 : (f % 120 < 6 ? 32767 : 0));
        SDL_SetJoystickVirtualButton(testAdapter, 1, f >= 600 && f % 120 < 60);
    } else if (kindName == "guitar") {
        SDL_SetJoystickVirtualButton(testAdapter, 13, f >= 300);
        SDL_SetJoystickVirtualButton(testAdapter, 12, f >= 600 && f % 120 < 6);
        SDL_SetJoystickVirtualButton(testAdapter, 1, f >= 600 && f % 120 < 60);
    } else {
        // The first press is button 0 without D-Left, so the adapter is settled as a DualShock 2
        // long before button 13 goes down at frame 600.
        SDL_SetJoystickVirtualButton(testAdapter, 0, f >= 300 && f <= 309);
        SDL_SetJoystickVirtualButton(testAdapter, 13, f >= 600 && f <= 779);
    }
}

} // namespace kelvanegs
