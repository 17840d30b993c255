// How a guitar's SDL inputs make the eleven guitar outputs (five frets, strum
// up and down, start, star power, tilt, whammy), the layouts of the known
// models, and their evaluation into PS2 pad bits and a whammy position.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace kelvanegs {

enum InputKind : std::uint32_t {
    kInputJoystickButton = 0,
    kInputJoystickAxis = 1,
    kInputJoystickHat = 2,
    kInputGamepadButton = 3,
    kInputGamepadAxis = 4,
    kInputGamepadAccelerometer = 5,  // component 0 x, 1 y, 2 z, in m/s²
};

struct InputBinding {
    std::uint32_t kind = kInputJoystickButton;
    std::uint32_t index = 0;    // button, axis, hat or sensor component
    std::uint32_t hatMask = 0;  // SDL hat bits: 1 up, 2 right, 4 down, 8 left
    float from = 0.0f;          // axis and sensor values map from..to onto 0..1
    float to = 1.0f;
};

enum LayoutOutput : int {
    kOutputGreen,
    kOutputRed,
    kOutputYellow,
    kOutputBlue,
    kOutputOrange,
    kOutputStrumUp,
    kOutputStrumDown,
    kOutputStart,
    kOutputStarPower,
    kOutputTilt,
    kOutputWhammy,
    kLayoutOutputCount
};

// The PS2 pad bit of each output but the whammy.
inline constexpr std::array<std::uint16_t, kOutputWhammy> kLayoutPadBits = {
    0x0200,  // green: R2
    0x2000,  // red: CIRCLE
    0x1000,  // yellow: TRIANGLE
    0x4000,  // blue: CROSS
    0x8000,  // orange: SQUARE
    0x0010,  // strum up: UP
    0x0040,  // strum down: DOWN
    0x0008,  // start: START
    0x0001,  // star power: SELECT
    0x0100,  // tilt: L2
};

struct ControllerLayout {
    std::array<std::vector<InputBinding>, kLayoutOutputCount> outputs;

    bool empty() const;
};

// Where a layout reads its inputs: an opened SDL device, or a table in tests.
// A reader without the needed handle answers `has...` false.
class ControllerInputReader {
public:
    virtual ~ControllerInputReader() = default;
    virtual bool hasJoystick() const = 0;
    virtual bool hasGamepad() const = 0;
    virtual bool joystickButton(std::uint32_t button) const = 0;
    virtual std::int16_t joystickAxis(std::uint32_t axis) const = 0;
    virtual std::uint8_t joystickHat(std::uint32_t hat) const = 0;
    virtual bool gamepadButton(std::uint32_t button) const = 0;
    virtual std::int16_t gamepadAxis(std::uint32_t axis) const = 0;
    // False when the accelerometer cannot be read.
    virtual bool accelerometer(float (&xyz)[3]) const = 0;
};

struct LayoutState {
    std::uint16_t buttons = 0;
    float whammy = 0.0f;
};

// One binding's value in 0..1; 0 for what cannot be read.
float bindingValue(const InputBinding& binding, const ControllerInputReader& reader);

// Each output is its largest binding value; outputs above 0.5 set their bits.
LayoutState evaluateLayout(const ControllerLayout& layout, const ControllerInputReader& reader);

// The layouts of the known guitar models.
ControllerLayout genericGuitarLayout(float whammyRest, bool swapYellowBlue);
ControllerLayout ps3TiltGuitarLayout();
ControllerLayout wirelessGuitarLayout();
ControllerLayout xbox360GuitarLayout();
ControllerLayout pcGuitarLayout();
ControllerLayout wiiUsbAdapterGuitarLayout();

} // namespace kelvanegs
