/*
 * Turns SDL input states into guitar outputs through tables of bindings. A layout function fills a
 * list of bindings per output; evaluateLayout then asks bindingValue for the strength of each
 * binding, from 0 to 1, and keeps the largest per output. Ten outputs become pad bits once past a
 * threshold, while the whammy stays an analogue value. The device is reached only through the
 * reader passed in, so nothing is kept between calls. The more special gamepad layouts start from
 * a generic one and replace or extend single lists.
 */
#include "ControllerLayout.h"

#include <algorithm>
#include <cmath>

namespace kelvanegs {

namespace {

constexpr float kAxisScale = 32767.0f;
// The comparison in evaluateLayout is strict, so an input at exactly 0.5 does not press.
constexpr float kPressedThreshold = 0.5f;
// The PS3 guitar reports tilt on the accelerometer's x axis; 6 m/s² either way
// is half of this span.
constexpr float kTiltSpan = 12.0f;
constexpr std::uint32_t kAccelerometerComponents = 3;

// SDL gamepad buttons and axes by number.
constexpr std::uint32_t kPadSouth = 0;
constexpr std::uint32_t kPadEast = 1;
constexpr std::uint32_t kPadWest = 2;
constexpr std::uint32_t kPadNorth = 3;
constexpr std::uint32_t kPadBack = 4;
constexpr std::uint32_t kPadStart = 6;
constexpr std::uint32_t kPadLeftShoulder = 9;
constexpr std::uint32_t kPadRightShoulder = 10;
constexpr std::uint32_t kPadDpadUp = 11;
constexpr std::uint32_t kPadDpadDown = 12;
constexpr std::uint32_t kPadDpadLeft = 13;
constexpr std::uint32_t kAxisRightX = 2;
constexpr std::uint32_t kAxisRightY = 3;

constexpr std::uint8_t kHatUp = 1;
constexpr std::uint8_t kHatDown = 4;

// The braces follow the field order of InputBinding: kind, index, hatMask, from, to. Buttons and
// hats never use from and to.
InputBinding button(std::uint32_t kind, std::uint32_t index) { return {kind, index, 0, 0.0f, 1.0f}; }
InputBinding padButton(std::uint32_t index) { return button(kInputGamepadButton, index); }
InputBinding stickButton(std::uint32_t index) { return button(kInputJoystickButton, index); }
// from is the resting end and may lie above to, which makes an axis count in its negative
// direction.
InputBinding range(std::uint32_t kind, std::uint32_t index, float from, float to) { return {kind, index, 0, from, to}; }
InputBinding hat(std::uint32_t index, std::uint32_t mask) { return {kInputJoystickHat, index, mask, 0.0f, 1.0f}; }

// Maps from to 0 and to to 1, also when the range runs downwards: -9 in the range 0 to -12 gives
// 0.75, and +9 gives -0.75, which is clamped to 0.
float normalised(float value, float from, float to)
{
    // An empty range would divide by zero; it reads as not moved.
    if (from == to)
        return 0.0f;
    const float v = (value - from) / (to - from);
    // std::clamp hands a NaN through unchanged, so it is turned into 0 before it can reach the
    // whammy.
    return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f);
}

// Green to star power and tilt of the generic layout (whammy left to the
// caller).
ControllerLayout genericButtons(bool swapYellowBlue)
{
    // The whammy list stays empty here, and an empty list evaluates to 0.
    ControllerLayout layout;
    auto& o = layout.outputs;
    o[kOutputGreen] = {padButton(kPadSouth)};
    o[kOutputRed] = {padButton(kPadEast)};
    o[kOutputYellow] = {padButton(swapYellowBlue ? kPadWest : kPadNorth)};
    o[kOutputBlue] = {padButton(swapYellowBlue ? kPadNorth : kPadWest)};
    o[kOutputOrange] = {padButton(kPadLeftShoulder)};
    o[kOutputStrumUp] = {padButton(kPadDpadUp)};
    o[kOutputStrumDown] = {padButton(kPadDpadDown)};
    o[kOutputStart] = {padButton(kPadStart)};
    o[kOutputStarPower] = {padButton(kPadBack)};
    o[kOutputTilt] = {padButton(kPadRightShoulder)};
    return layout;
}

} // namespace

bool ControllerLayout::empty() const
{
    return std::all_of(outputs.begin(), outputs.end(), [](const auto& list) { return list.empty(); });
}

float bindingValue(const InputBinding& binding, const ControllerInputReader& reader)
{
    switch (binding.kind) {
    case kInputJoystickButton:
        // The has... test comes first in each case, because the SDL reader passes its handle on
        // without a test of its own.
        return reader.hasJoystick() && reader.joystickButton(binding.index) ? 1.0f : 0.0f;
    case kInputJoystickAxis:
        if (!reader.hasJoystick())
            return 0.0f;
        // SDL axes reach -32768, which gives slightly less than -1 after the division; the clamp
        // in normalised absorbs it.
        return normalised(reader.joystickAxis(binding.index) / kAxisScale, binding.from, binding.to);
    case kInputJoystickHat:
        if (!reader.hasJoystick())
            return 0.0f;
        // The bits of the mask must be set together, but others may be too: up with left reads 9,
        // and 9 & 1 still counts as up.
        return (reader.joystickHat(binding.index) & binding.hatMask) == binding.hatMask ? 1.0f : 0.0f;
    case kInputGamepadButton:
        return reader.hasGamepad() && reader.gamepadButton(binding.index) ? 1.0f : 0.0f;
    case kInputGamepadAxis:
        if (!reader.hasGamepad())
            return 0.0f;
        return normalised(reader.gamepadAxis(binding.index) / kAxisScale, binding.from, binding.to);
    case kInputGamepadAccelerometer: {
        float xyz[kAccelerometerComponents] = {};
        // The index is checked before it selects from xyz, and a failed sensor read counts as no
        // tilt.
        if (!reader.hasGamepad() || binding.index >= kAccelerometerComponents || !reader.accelerometer(xyz))
            return 0.0f;
        return normalised(xyz[binding.index], binding.from, binding.to);
    }
    default:
        return 0.0f;
    }
}

LayoutState evaluateLayout(const ControllerLayout& layout, const ControllerInputReader& reader)
{
    LayoutState state;
    for (int output = 0; output < kLayoutOutputCount; ++output) {
        float value = 0.0f;
        // The bindings of an output are alternatives: the strongest one wins and they do not add
        // up. An output without bindings stays at 0.
        for (const InputBinding& binding : layout.outputs[output])
            value = std::max(value, bindingValue(binding, reader));
        // The whammy must be taken out before the table lookup: kLayoutPadBits ends just before
        // its index.
        if (output == kOutputWhammy)
            state.whammy = value;
        else if (value > kPressedThreshold)
            state.buttons |= kLayoutPadBits[output];
    }
    return state;
}

ControllerLayout genericGuitarLayout(float whammyRest, bool swapYellowBlue)
{
    ControllerLayout layout = genericButtons(swapYellowBlue);
    // whammyRest is the axis value of the released bar. With -1, a centred axis gives 0.5; with 0,
    // the same position gives 0.
    layout.outputs[kOutputWhammy] = {range(kInputGamepadAxis, kAxisRightX, whammyRest, 1.0f)};
    return layout;
}

ControllerLayout ps3TiltGuitarLayout()
{
    ControllerLayout layout = genericGuitarLayout(0.0f, true);
    // Two opposed ranges make tilting either way count, since the wrong direction clamps to 0.
    // They are added to the shoulder button that the generic layout already bound. At 7 m/s² one
    // of them gives about 0.58 and presses; at 5 it gives about 0.42 and does not.
    layout.outputs[kOutputTilt].push_back(range(kInputGamepadAccelerometer, 0, 0.0f, -kTiltSpan));
    layout.outputs[kOutputTilt].push_back(range(kInputGamepadAccelerometer, 0, 0.0f, kTiltSpan));
    return layout;
}

ControllerLayout wirelessGuitarLayout()
{
    ControllerLayout layout = genericGuitarLayout(-1.0f, false);
    layout.outputs[kOutputStarPower].push_back(padButton(kPadDpadLeft));
    return layout;
}

ControllerLayout xbox360GuitarLayout()
{
    ControllerLayout layout = genericButtons(false);
    // Replaces the generic list, so the shoulder button is named again. The two half ranges press
    // the tilt when the axis is more than half way out on either side.
    layout.outputs[kOutputTilt] = {padButton(kPadRightShoulder), range(kInputGamepadAxis, kAxisRightY, 0.0f, -1.0f),
                                   range(kInputGamepadAxis, kAxisRightY, 0.0f, 1.0f)};
    layout.outputs[kOutputWhammy] = {range(kInputGamepadAxis, kAxisRightX, -1.0f, 1.0f)};
    return layout;
}

ControllerLayout pcGuitarLayout()
{
    ControllerLayout layout;
    auto& o = layout.outputs;
    // These are the joystick's own button numbers, not SDL gamepad ones. They also work when the
    // device was opened as a gamepad, as long as its joystick handle is set.
    o[kOutputGreen] = {stickButton(1)};
    o[kOutputRed] = {stickButton(2)};
    o[kOutputYellow] = {stickButton(0)};
    o[kOutputBlue] = {stickButton(3)};
    o[kOutputOrange] = {stickButton(4)};
    o[kOutputStrumUp] = {hat(0, kHatUp)};
    o[kOutputStrumDown] = {hat(0, kHatDown)};
    o[kOutputStart] = {stickButton(9)};
    o[kOutputStarPower] = {stickButton(8), stickButton(5)};
    o[kOutputWhammy] = {range(kInputJoystickAxis, 2, 0.0f, 1.0f)};
    return layout;
}

ControllerLayout wiiUsbAdapterGuitarLayout()
{
    ControllerLayout layout;
    auto& o = layout.outputs;
    o[kOutputGreen] = {stickButton(0)};
    o[kOutputRed] = {stickButton(1)};
    o[kOutputYellow] = {stickButton(2)};
    o[kOutputBlue] = {stickButton(3)};
    o[kOutputOrange] = {stickButton(4)};
    o[kOutputStrumUp] = {stickButton(8)};
    o[kOutputStrumDown] = {stickButton(5)};
    o[kOutputStart] = {stickButton(6)};
    o[kOutputStarPower] = {stickButton(7)};
    // The bar covers only part of the axis: -0.11 is rest and 0.70 fully pressed, so a reading of
    // 0.295 gives 0.5.
    o[kOutputWhammy] = {range(kInputJoystickAxis, 2, -0.11f, 0.70f)};
    return layout;
}

} // namespace kelvanegs
