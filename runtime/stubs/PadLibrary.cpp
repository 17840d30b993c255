/*
 * Answers the game's controller calls from the settings kept for two ports and from the host's
 * gamepad or keyboard. Calls about a port take it and its slot from the first two arguments and
 * use the shared `ports` array under `padMutex`. A port has to be opened before it can be read or
 * have its settings changed. A read copies the settings under the mutex, fetches a host reply
 * outside it, and builds the guest's 32 bytes from both. A settings change also leaves a
 * "changing" state, which the next scePadGetState reports once and clears.
 */
#include "PadLibrary.h"

#include "GuestMemory.h"
#include "StubAbi.h"
#include "Stubs.h"
#include "graphics/GraphicsHooks.h"

#include "raylib.h"

#include <cmath>
#include <cstring>
#include <iterator>
#include <mutex>

namespace {

using stub_abi::argument;
using stub_abi::setResult;

constexpr int kPortCount = 2;
// The high four bits are the mode number that scePadInfoMode reports, 4 for digital and 7 for
// analog, so the two places must agree.
constexpr uint8_t kPadTypeDigital = 0x41;
constexpr uint8_t kPadTypeAnalog = 0x73;
constexpr uint8_t kStickCentre = 0x80;
constexpr uint8_t kPressureFull = 0xFF;
// Button bits are active low: a set bit means released, and pressing a button clears its bit.
constexpr uint16_t kNothingPressed = 0xFFFF;
constexpr int32_t kStateStable = 6;
constexpr int32_t kStateChanging = 5;
constexpr uint32_t kPadConstantAnswer = 0x200;
constexpr int kGamepad = 0;

// What is remembered of one port. The defaults describe a closed port in digital mode without
// pressure, and assigning a fresh PadPort is how ports are reset.
struct PadPort {
    uint8_t open = 0;
    uint8_t mainMode = 0;
    uint8_t pressureMode = 0;
    // Set bits select the buttons that may report pressure; at first all of them may.
    uint16_t pressureMask = kNothingPressed;
    // Kept only to be reported by padReadPortWord. Reads use the address passed with each call.
    uint32_t bufferAddress = 0;
    int32_t requestState = 0;
    // 0 means that nothing is pending, and scePadGetState then answers "stable".
    int32_t pendingState = 0;
};

// Guards `ports`. It is not recursive, so code that runs under it must not call another function
// that locks it.
std::mutex padMutex;
PadPort ports[kPortCount];

bool validPort(int32_t port, int32_t slot)
{
    return (port == 0 || port == 1) && slot == 0;
}

// The caller must hold padMutex for as long as it uses the pointer. The range check comes first,
// so a bad port number never indexes the array.
PadPort* openPort(int32_t port, int32_t slot)
{
    return validPort(port, slot) && ports[port].open ? &ports[port] : nullptr;
}

int32_t portArg(const R5900Context* ctx)
{
    return int32_t(argument(ctx, 0));
}

int32_t slotArg(const R5900Context* ctx)
{
    return int32_t(argument(ctx, 1));
}

// The 32 bytes of a pad buffer, only when they lie wholly inside their region.
uint8_t* padBuffer(uint8_t* rdram, uint32_t address)
{
    const GuestSpan span = resolveGuestSpan(rdram, address);
    // Being contiguous matters because callers write all 32 bytes through the one host pointer.
    return span && span.contiguous() >= kPadReplyBytes ? span.data : nullptr;
}

// Reply bytes 8-19: the pressure of each button, in the console's order
// (the shoulders L1, R1, L2, R2 last, as a DualShock 2 sends them).
constexpr uint16_t kPressureOrder[12] = {kPadRight, kPadLeft,   kPadUp,    kPadDown, kPadTriangle, kPadCircle,
                                         kPadCross, kPadSquare, kPadL1,    kPadR1,   kPadL2,       kPadR2};
constexpr uint32_t kPressureOffset = 8;

// Pairs a raylib button with the bit it clears in the reply's button halfword.
struct GamepadBinding {
    int button;
    uint16_t bit;
};
constexpr GamepadBinding kGamepadButtons[] = {
    {GAMEPAD_BUTTON_LEFT_FACE_UP, kPadUp},          {GAMEPAD_BUTTON_LEFT_FACE_RIGHT, kPadRight},
    {GAMEPAD_BUTTON_LEFT_FACE_DOWN, kPadDown},      {GAMEPAD_BUTTON_LEFT_FACE_LEFT, kPadLeft},
    {GAMEPAD_BUTTON_RIGHT_FACE_UP, kPadTriangle},   {GAMEPAD_BUTTON_RIGHT_FACE_RIGHT, kPadCircle},
    {GAMEPAD_BUTTON_RIGHT_FACE_DOWN, kPadCross},    {GAMEPAD_BUTTON_RIGHT_FACE_LEFT, kPadSquare},
    {GAMEPAD_BUTTON_LEFT_TRIGGER_1, kPadL1},        {GAMEPAD_BUTTON_LEFT_TRIGGER_2, kPadL2},
    {GAMEPAD_BUTTON_RIGHT_TRIGGER_1, kPadR1},       {GAMEPAD_BUTTON_RIGHT_TRIGGER_2, kPadR2},
    {GAMEPAD_BUTTON_MIDDLE_LEFT, kPadSelect},       {GAMEPAD_BUTTON_MIDDLE_RIGHT, kPadStart},
    {GAMEPAD_BUTTON_LEFT_THUMB, kPadL3},            {GAMEPAD_BUTTON_RIGHT_THUMB, kPadR3},
};

struct KeyBinding {
    int key;
    uint16_t bit;
};
// Several keys may share a button. Bits are only ever cleared, so holding either key or both gives
// the same result, and the order of the table does not matter.
constexpr KeyBinding kKeys[] = {
    {KEY_UP, kPadUp},         {KEY_W, kPadUp},          {KEY_DOWN, kPadDown},       {KEY_S, kPadDown},
    {KEY_LEFT, kPadLeft},     {KEY_A, kPadLeft},        {KEY_RIGHT, kPadRight},     {KEY_D, kPadRight},
    {KEY_X, kPadCross},       {KEY_SPACE, kPadCross},   {KEY_C, kPadCircle},        {KEY_ESCAPE, kPadCircle},
    {KEY_Z, kPadSquare},      {KEY_KP_0, kPadSquare},   {KEY_V, kPadTriangle},      {KEY_KP_1, kPadTriangle},
    {KEY_Q, kPadL1},          {KEY_E, kPadR1},          {KEY_LEFT_SHIFT, kPadL2},   {KEY_RIGHT_SHIFT, kPadR2},
    {KEY_ENTER, kPadStart},   {KEY_TAB, kPadSelect},
};

// Reply bytes 4-7 from raylib's axes: right X, right Y, left X, left Y.
constexpr int kStickAxes[4] = {GAMEPAD_AXIS_RIGHT_X, GAMEPAD_AXIS_RIGHT_Y, GAMEPAD_AXIS_LEFT_X, GAMEPAD_AXIS_LEFT_Y};

// Reads raylib's first gamepad and its keyboard. Keeping them behind PadHostInput lets
// fillFallbackPadReply work with any other source of input.
class RaylibPadInput : public PadHostInput {
public:
    bool gamepadAvailable() const override { return IsGamepadAvailable(kGamepad); }
    bool gamepadButtonDown(int button) const override { return IsGamepadButtonDown(kGamepad, button); }
    float gamepadAxis(int axis) const override { return GetGamepadAxisMovement(kGamepad, axis); }
    bool keyDown(int key) const override { return IsKeyDown(key); }
};

void storeButtons(uint8_t* reply, uint16_t buttons)
{
    // Low byte first: 0xBFFF is stored as FF BF. scePadRead puts the halfword together in the same
    // order.
    reply[2] = uint8_t(buttons & 0xFF);
    reply[3] = uint8_t(buttons >> 8);
}

// A call on an open port answers what `answer` makes of it, and 0 when the
// port is not open.
template <typename Answer>
void answerOpenPort(R5900Context* ctx, Answer answer)
{
    // The mutex is held while `answer` runs, so the callable must not lock it again.
    std::lock_guard lock(padMutex);
    PadPort* p = openPort(portArg(ctx), slotArg(ctx));
    setResult(ctx, p ? int32_t(answer(*p)) : 0);
}

// A call on a valid port and slot, open or not, answers what `read` takes
// from the port, and `fallback` otherwise.
template <typename Read>
void answerValidPort(R5900Context* ctx, int32_t fallback, Read read)
{
    std::lock_guard lock(padMutex);
    const int32_t port = portArg(ctx);
    setResult(ctx, validPort(port, slotArg(ctx)) ? int32_t(read(ports[port])) : fallback);
}

// A setting change on an open port: `apply` sets it, and the port answers
// "changing" once. The call answers 1, or 0 when the port is not open.
template <typename Apply>
void changePortSetting(R5900Context* ctx, Apply apply)
{
    // Resets the request state as well, so a setting made here is reported as completed at once.
    answerOpenPort(ctx, [&](PadPort& p) {
        apply(p);
        p.requestState = 0;
        p.pendingState = kStateChanging;
        return 1;
    });
}

}  // namespace

uint8_t padStickByte(float axis)
{
    // NaN fails both comparisons below and would reach the cast to uint8_t, which is undefined for
    // it.
    if (std::isnan(axis))
        return kStickCentre;
    // -1 gives 1, 0 gives 128 and 1 gives 255. An axis slightly out of range, such as 1.5, gives
    // 318 and is clamped to 255.
    const float value = std::trunc(axis * 127.0f + 128.0f);
    return uint8_t(value < 0.0f ? 0.0f : value > 255.0f ? 255.0f : value);
}

// Fills a complete reply from one device: a connected gamepad replaces the keyboard rather than
// adding to it. With the keyboard the sticks stay centred, and bytes 8 to 31 are zero in both
// cases.
void fillFallbackPadReply(uint8_t* reply, const PadHostInput& input)
{
    static constexpr uint8_t kIdle[8] = {0x01, kPadTypeAnalog, 0xFF, 0xFF,
                                         kStickCentre, kStickCentre, kStickCentre, kStickCentre};
    std::memset(reply, 0, kPadReplyBytes);
    std::memcpy(reply, kIdle, sizeof(kIdle));
    uint16_t buttons = kNothingPressed;
    if (input.gamepadAvailable()) {
        for (const GamepadBinding& binding : kGamepadButtons) {
            if (input.gamepadButtonDown(binding.button))
                buttons &= uint16_t(~binding.bit);
        }
        for (int i = 0; i < 4; ++i)
            reply[4 + i] = padStickByte(input.gamepadAxis(kStickAxes[i]));
    } else {
        for (const KeyBinding& binding : kKeys) {
            if (input.keyDown(binding.key))
                buttons &= uint16_t(~binding.bit);
        }
    }
    storeButtons(reply, buttons);
}

// Gives the hook the first chance to supply the reply and falls back to raylib when it declines.
// The port and slot reach only the hook; the fallback reads the same devices for both ports. It
// fails only for a missing or too small buffer.
bool readHostPad(int32_t port, int32_t slot, uint8_t* reply, uint64_t size)
{
    if (!reply || size < kPadReplyBytes)
        return false;
    if (callPadReadHook(port, slot, reply, size))
        return true;
    fillFallbackPadReply(reply, RaylibPadInput{});
    return true;
}

// Puts the settings back to their defaults but leaves the port open and its buffer address known.
// A closed port is left alone.
void padResetPort(int32_t port, int32_t slot)
{
    std::lock_guard lock(padMutex);
    if (PadPort* p = openPort(port, slot)) {
        p->mainMode = 0;
        p->pressureMode = 0;
        p->pressureMask = kNothingPressed;
        p->requestState = 0;
        p->pendingState = 0;
    }
}

namespace ps2_stubs {

void scePadInit(uint8_t*, R5900Context* ctx, PS2Runtime*)
{
    std::lock_guard lock(padMutex);
    // Also closes both ports, so the game has to open them again afterwards.
    for (PadPort& port : ports)
        port = PadPort{};
    setResult(ctx, 1);
}

void scePadPortOpen(uint8_t* rdram, R5900Context* ctx, PS2Runtime*)
{
    const int32_t port = portArg(ctx);
    const uint32_t address = argument(ctx, 2);
    // Resolved before anything is changed, so a bad buffer leaves an already open port as it was.
    uint8_t* buffer = rdram ? padBuffer(rdram, address) : nullptr;
    std::lock_guard lock(padMutex);
    if (!validPort(port, slotArg(ctx)) || !buffer) {
        setResult(ctx, 0);
        return;
    }
    // Opening a port a second time starts over: earlier mode, mask and pending state are lost.
    ports[port] = PadPort{};
    ports[port].open = 1;
    ports[port].bufferAddress = address;
    std::memset(buffer, 0, kPadReplyBytes);
    setResult(ctx, 1);
}

// Combines the host's buttons and sticks with the port's own mode and pressure settings. The type
// and pressure bytes of the host reply are not passed on.
void scePadRead(uint8_t* rdram, R5900Context* ctx, PS2Runtime*)
{
    const int32_t port = portArg(ctx);
    uint8_t* buffer = rdram ? padBuffer(rdram, argument(ctx, 2)) : nullptr;
    if (!buffer) {
        setResult(ctx, 0);
        return;
    }
    PadPort copy;
    {
        std::lock_guard lock(padMutex);
        const PadPort* p = openPort(port, slotArg(ctx));
        if (!p) {
            setResult(ctx, 0);
            return;
        }
        // Working on a copy lets the mutex go before the host is read. A hook that calls
        // padResetPort would otherwise block on a mutex its own thread holds.
        copy = *p;
    }
    uint8_t host[kPadReplyBytes] = {};
    // The slot is 0 because openPort accepts no other. The result can be ignored, as the buffer is
    // present and of full size.
    readHostPad(port, 0, host, kPadReplyBytes);
    const uint16_t buttons = uint16_t(host[2] | (host[3] << 8));

    uint8_t reply[kPadReplyBytes] = {};
    // Follows the mode the game chose, not the device the host has.
    reply[1] = copy.mainMode == 1 ? kPadTypeAnalog : kPadTypeDigital;
    storeButtons(reply, buttons);
    // The stick bytes are copied in digital mode too; only the type byte tells the modes apart.
    std::memcpy(reply + 4, host + 4, 4);
    for (uint32_t i = 0; i < std::size(kPressureOrder); ++i) {
        const uint16_t bit = kPressureOrder[i];
        const bool pressed = (buttons & bit) == 0;
        // Pressure is all or nothing. With Cross held, pressure mode on and its mask bit set,
        // index 6 puts 0xFF in byte 14; failing any of the three, the byte stays 0.
        if (copy.pressureMode == 1 && (copy.pressureMask & bit) != 0 && pressed)
            reply[kPressureOffset + i] = kPressureFull;
    }
    std::memcpy(buffer, reply, kPadReplyBytes);
    setResult(ctx, 1);
}

void scePadGetState(uint8_t*, R5900Context* ctx, PS2Runtime*)
{
    answerOpenPort(ctx, [](PadPort& p) {
        const int32_t state = p.pendingState != 0 ? p.pendingState : kStateStable;
        // Cleared by being read: after a settings change the first call answers 5 and the
        // following ones 6.
        p.pendingState = 0;
        return state;
    });
}

void scePadGetReqState(uint8_t*, R5900Context* ctx, PS2Runtime*)
{
    // Also answers for a closed port, whose request state is 0 after scePadInit.
    answerValidPort(ctx, 0, [](const PadPort& p) { return p.requestState; });
}

void scePadSetMainMode(uint8_t*, R5900Context* ctx, PS2Runtime*)
{
    // Any non-zero argument is stored as 1, which scePadRead compares against and scePadInfoMode
    // calculates with.
    changePortSetting(ctx, [&](PadPort& p) { p.mainMode = argument(ctx, 2) != 0 ? 1 : 0; });
}

void scePadInfoMode(uint8_t*, R5900Context* ctx, PS2Runtime*)
{
    answerOpenPort(ctx, [&](const PadPort& p) {
        // Turns mode 0 into 4 and mode 1 into 7.
        const int32_t id = p.mainMode * 3 + 4;
        const int32_t term = int32_t(argument(ctx, 2));
        const int32_t index = int32_t(argument(ctx, 3));
        if (term == 1 || term == 2)
            return id;
        // Describes a list with a single entry: index -1 asks for its length, 1, and index 0 for
        // the current mode. Any other index answers 0.
        if (term == 4)
            return index == -1 ? 1 : index == 0 ? id : 0;
        return 0;
    });
}

void scePadInfoAct(uint8_t*, R5900Context* ctx, PS2Runtime*)
{
    answerOpenPort(ctx, [&](const PadPort&) {
        const int32_t actuator = int32_t(argument(ctx, 2));
        // A negative number asks how many actuators there are, 2. Numbers 0 and 1 exist and answer
        // 1, higher ones 0.
        return actuator < 0 ? 2 : actuator <= 1 ? 1 : 0;
    });
}

void padEnterMode(uint8_t*, R5900Context* ctx, PS2Runtime*)
{
    // No call here switches pressure mode off by itself; it ends when the port is reset, opened
    // again or initialised.
    changePortSetting(ctx, [](PadPort& p) { p.pressureMode = 1; });
}

// Does not use changePortSetting, because this call answers 1 even when the port is closed and
// nothing was stored.
void padSetPressureMask(uint8_t*, R5900Context* ctx, PS2Runtime*)
{
    std::lock_guard lock(padMutex);
    if (PadPort* p = openPort(portArg(ctx), slotArg(ctx))) {
        p->pressureMask = uint16_t(argument(ctx, 2) & 0xFFFF);
        p->requestState = 0;
        p->pendingState = kStateChanging;
    }
    setResult(ctx, 1);
}

void padSetRequestState(uint8_t*, R5900Context* ctx, PS2Runtime*)
{
    std::lock_guard lock(padMutex);
    if (PadPort* p = openPort(portArg(ctx), slotArg(ctx))) {
        // Unlike the other setting calls, this one stores the request state instead of clearing
        // it. The value lasts until the next settings change or reset.
        p->requestState = argument(ctx, 2) != 0 ? 1 : 0;
        p->pendingState = kStateChanging;
    }
    setResult(ctx, 1);
}

void padGetPortState(uint8_t*, R5900Context* ctx, PS2Runtime*)
{
    // A closed port and an invalid one both answer 0.
    answerValidPort(ctx, 0, [](const PadPort& p) { return p.open; });
}

void padReadPortWord(uint8_t*, R5900Context* ctx, PS2Runtime*)
{
    // An invalid port gets the third argument back unchanged. A valid port that was not opened
    // since scePadInit answers 0.
    answerValidPort(ctx, int32_t(argument(ctx, 2)), [](const PadPort& p) { return p.bufferAddress; });
}

void padFixedAnswer(uint8_t*, R5900Context* ctx, PS2Runtime*)
{
    // The answer depends on neither the arguments nor any port, so no lock is needed.
    setResult(ctx, kPadConstantAnswer);
}

}  // namespace ps2_stubs
