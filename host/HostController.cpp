/*
 * Opens an SDL device, decides what it is and gives it a layout where it is a guitar. Recognition
 * goes from the specific to the general: USB ids in a table, then SDL's own guitar type, then a
 * guess that a joystick with enough buttons is a pad behind a PS2 adapter, and last a plain
 * gamepad. The result lives in a HostController, which holds raw SDL handles and must be closed
 * with closeController. Later evaluations read the device live through an adapter class over that
 * record.
 */
#include "HostController.h"

#include "common/HostFile.h"

#include <algorithm>
#include <cstdio>
#include <optional>

namespace kelvanegs {

namespace {

// The model table stores functions without parameters, so these two fix the arguments of the
// generic layout.
ControllerLayout genericRest0() { return genericGuitarLayout(0.0f, false); }
ControllerLayout genericRestMinus1() { return genericGuitarLayout(-1.0f, false); }

// Each pair of ids must appear once: the search in setupControllers does not stop at a match, so a
// later duplicate would replace the earlier layout and name.
constexpr GuitarModel kGuitarModels[] = {
    {0x12BA, 0x0100, "PS3 guitar A", ps3TiltGuitarLayout, true},
    {0x12BA, 0x0200, "PS3 guitar B", genericRest0, false},
    {0x1BAD, 0x0004, "Wii guitar", genericRest0, false},
    {0x1BAD, 0x3010, "Wii guitar", genericRest0, false},
    {0x1430, 0x474C, "PC guitar", pcGuitarLayout, false},
    {0x289B, 0x0028, "Wii guitar on USB adapter", wiiUsbAdapterGuitarLayout, false},
    {0x289B, 0x002B, "Wii guitar on USB adapter", wiiUsbAdapterGuitarLayout, false},
    {0x289B, 0x0080, "Wii guitar on USB adapter", wiiUsbAdapterGuitarLayout, false},
    {0x1430, 0x4748, "Xbox 360 guitar A", xbox360GuitarLayout, false},
    {0x1430, 0x0705, "Xbox 360 guitar A", xbox360GuitarLayout, false},
    {0x1430, 0x4734, "Xbox 360 guitar A", xbox360GuitarLayout, false},
    {0x1430, 0x0706, "Xbox 360 guitar A", xbox360GuitarLayout, false},
    {0x1BAD, 0x0002, "Xbox 360 guitar B", xbox360GuitarLayout, false},
    {0x0738, 0x9806, "Xbox 360 guitar B", xbox360GuitarLayout, false},
    {0x0E6F, 0x0248, "wireless guitar", wirelessGuitarLayout, false},
    {0x0E6F, 0x024A, "wireless guitar", wirelessGuitarLayout, false},
    {0x0E6F, 0x0249, "wireless guitar", wirelessGuitarLayout, false},
    {0x0738, 0x4161, "guitar controller C", genericRestMinus1, false},
    {0x0E6F, 0x0170, "guitar controller C", genericRestMinus1, false},
    {0x3651, 0x4161, "guitar controller C", genericRestMinus1, false},
    {0x3958, 0x4161, "guitar controller C", genericRestMinus1, false},
    {0x0738, 0x8261, "guitar controller C", genericRestMinus1, false},
    {0x0E6F, 0x0173, "guitar controller C", genericRestMinus1, false},
    {0x3651, 0x1500, "guitar controller C", genericRestMinus1, false},
    {0x3651, 0x5500, "guitar controller C", genericRestMinus1, false},
    {0x3958, 0x5500, "guitar controller C", genericRestMinus1, false},
    {0x3651, 0x1600, "guitar controller C", genericRestMinus1, false},
    {0x3651, 0x5600, "guitar controller C", genericRestMinus1, false},
    {0x3958, 0x5600, "guitar controller C", genericRestMinus1, false},
};
// A row added or removed must change this number too, or the build stops.
static_assert(std::size(kGuitarModels) == 29);

// Guitars SDL calls guitars that are no guitar to this game's layouts.
struct UsbIds {
    std::uint16_t vendor;
    std::uint16_t product;
};
// Checked only after the model table and only against SDL's guitar type; such a device can still
// be used as a plain gamepad.
constexpr UsbIds kNotGuitars[] = {{0x12BA, 0x074B}, {0x1430, 0x070B}, {0x1430, 0x079B}, {0x1430, 0x07BB}};

// Pads behind PS2 adapters have at least this many buttons.
constexpr int kPs2AdapterMinButtons = 10;
// 32 hex digits and the terminating zero.
constexpr int kGuidTextSize = 33;

// Starts with a comma because the GUID is put directly in front of it. In SDL's notation b2 is
// joystick button 2, a1 is axis 1, and h0.4 is hat 0 with the bit for down.
constexpr const char* kPs2AdapterMappingTail =
    ",PS2 adapter,a:b2,b:b1,x:b3,y:b0,lefttrigger:b4,righttrigger:b5,leftshoulder:b6,rightshoulder:b7,"
    "back:b8,start:b9,leftstick:b10,rightstick:b11,dpup:h0.1,dpright:h0.2,dpdown:h0.4,dpleft:h0.8,"
    "leftx:a0,lefty:a1,rightx:a3,righty:a2,";

// Reads the current SDL state on each call and keeps only a reference, so the controller must
// outlive the reader. Apart from the two has... methods, the methods expect the matching handle to
// be open; bindingValue asks for that first.
class SdlInputReader final : public ControllerInputReader {
public:
    explicit SdlInputReader(const HostController& controller) : c_(controller) {}
    bool hasJoystick() const override { return c_.joystick != nullptr; }
    bool hasGamepad() const override { return c_.gamepad != nullptr; }
    bool joystickButton(std::uint32_t button) const override
    {
        return SDL_GetJoystickButton(c_.joystick, static_cast<int>(button));
    }
    std::int16_t joystickAxis(std::uint32_t axis) const override
    {
        return SDL_GetJoystickAxis(c_.joystick, static_cast<int>(axis));
    }
    std::uint8_t joystickHat(std::uint32_t hat) const override
    {
        return SDL_GetJoystickHat(c_.joystick, static_cast<int>(hat));
    }
    bool gamepadButton(std::uint32_t button) const override
    {
        return SDL_GetGamepadButton(c_.gamepad, static_cast<SDL_GamepadButton>(button));
    }
    std::int16_t gamepadAxis(std::uint32_t axis) const override
    {
        return SDL_GetGamepadAxis(c_.gamepad, static_cast<SDL_GamepadAxis>(axis));
    }
    bool accelerometer(float (&xyz)[3]) const override
    {
        // The sensor must have been enabled, which setupControllers does for models whose tilt
        // comes from it.
        return SDL_GetGamepadSensorData(c_.gamepad, SDL_SENSOR_ACCEL, xyz, 3);
    }

private:
    const HostController& c_;
};

std::string guidText(SDL_Joystick* joystick)
{
    char text[kGuidTextSize] = {};
    SDL_GUIDToString(SDL_GetJoystickGUID(joystick), text, sizeof text);
    return text;
}

bool isNotAGuitar(std::uint16_t vendor, std::uint16_t product)
{
    for (const UsbIds& ids : kNotGuitars)
        if (ids.vendor == vendor && ids.product == product)
            return true;
    return false;
}

// Opens the device as a gamepad when SDL has a mapping for it, else as a
// joystick.
void openDevice(std::uint32_t deviceId, HostController& controller)
{
    // When SDL calls the device a gamepad but cannot open it, there is no second try as a
    // joystick: both handles stay null and the caller gives up.
    const SDL_JoystickID id = static_cast<SDL_JoystickID>(deviceId);
    if (SDL_IsGamepad(id)) {
        controller.gamepad = SDL_OpenGamepad(id);
        if (controller.gamepad)
            controller.joystick = SDL_GetGamepadJoystick(controller.gamepad);
    } else {
        controller.joystick = SDL_OpenJoystick(id);
    }
}

void printController(const HostController& controller, std::uint16_t vendor, std::uint16_t product)
{
    // SDL may have no name for a device, and a null pointer must not reach %s.
    const char* name = SDL_GetJoystickName(controller.joystick);
    std::fprintf(stderr, "[host] controller: %s (%04x:%04x) as %s\n", name ? name : "?", vendor, product,
                 controller.modelName.c_str());
    // SDL allocates this string and the caller frees it. For a plain joystick it stays null, which
    // SDL_free accepts.
    char* mapping = controller.gamepad ? SDL_GetGamepadMapping(controller.gamepad) : nullptr;
    std::fprintf(stderr, "[host]   %d buttons, %d axes, %d hats; GUID %s; layout %s\n",
                 SDL_GetNumJoystickButtons(controller.joystick), SDL_GetNumJoystickAxes(controller.joystick),
                 SDL_GetNumJoystickHats(controller.joystick), guidText(controller.joystick).c_str(),
                 mapping ? mapping : "(none)");
    SDL_free(mapping);
}

} // namespace

std::span<const GuitarModel> knownGuitarModels() { return kGuitarModels; }

std::string ps2AdapterMapping(const char* guid) { return std::string(guid) + kPs2AdapterMappingTail; }

int loadControllerMappings(const std::string& folder)
{
    // Read here, not by SDL: a FIFO in its place would block the start. The
    // community database is some 600 KiB; far more is no database.
    constexpr std::uint64_t kMaxMappingBytes = 16u << 20;
    const std::string path = folder + "gamecontrollerdb.txt";
    const std::optional<std::string> text = HostFile::readAllText(path.c_str(), kMaxMappingBytes);
    if (!text || text->empty())
        return 0;
    // SDL reads straight from the text's memory, so text has to live through the call; the last
    // argument lets SDL close the stream itself. SDL answers -1 on failure, which becomes 0 here.
    return std::max(0, SDL_AddGamepadMappingsFromIO(SDL_IOFromConstMem(text->data(), text->size()), true));
}

bool setupControllers(std::uint32_t deviceId, HostController& controller)
{
    // The old record is overwritten, not closed, so it must not hold open handles when it comes
    // in.
    controller = HostController{};
    controller.deviceId = deviceId;
    openDevice(deviceId, controller);
    // From here on the joystick handle is needed, for gamepads as well: ids, type and button count
    // are read through it.
    if (!controller.joystick) {
        closeController(controller);
        return false;
    }

    // The ids are read before the adapter step may close and reopen the device, and are kept for
    // the log line at the end.
    const std::uint16_t vendor = SDL_GetJoystickVendor(controller.joystick);
    const std::uint16_t product = SDL_GetJoystickProduct(controller.joystick);
    for (const GuitarModel& model : kGuitarModels) {
        if (model.vendor != vendor || model.product != product)
            continue;
        controller.modelName = model.modelName;
        controller.layout = model.buildLayout();
        controller.knownModel = true;
        // Only the gamepad interface offers the sensor. Without a gamepad the tilt of such a model
        // is left to its other binding, which also needs one.
        if (model.accelerometer && controller.gamepad)
            SDL_SetGamepadSensorEnabled(controller.gamepad, SDL_SENSOR_ACCEL, true);
    }

    // A guitar missing from the table still gets a layout if SDL reports that type. One that SDL
    // takes for an Xbox 360 pad gets tilt on the right stick's vertical axis; the others get the
    // generic layout with the whammy resting at -1.
    if (!controller.knownModel && !isNotAGuitar(vendor, product) &&
        SDL_GetJoystickType(controller.joystick) == SDL_JOYSTICK_TYPE_GUITAR) {
        if (controller.gamepad && SDL_GetGamepadType(controller.gamepad) == SDL_GAMEPAD_TYPE_XBOX360) {
            controller.modelName = "Xbox 360 guitar";
            controller.layout = xbox360GuitarLayout();
        } else {
            controller.modelName = "guitar";
            controller.layout = genericGuitarLayout(-1.0f, false);
        }
        controller.knownModel = true;
    }

    // What is left without a mapping and has ten or more buttons is taken for an adapter pad. Its
    // mapping is made from its own GUID, after which SDL can open the same device as a gamepad.
    if (!controller.knownModel && !controller.gamepad &&
        SDL_GetNumJoystickButtons(controller.joystick) >= kPs2AdapterMinButtons) {
        const std::string mapping = ps2AdapterMapping(guidText(controller.joystick).c_str());
        SDL_CloseJoystick(controller.joystick);
        // Cleared at once, so that closeController below cannot close the same handle a second
        // time when the reopening fails.
        controller.joystick = nullptr;
        const SDL_JoystickID id = static_cast<SDL_JoystickID>(deviceId);
        // SDL answers 1 for a new mapping, 0 for an updated one and -1 for an error, so both
        // successes count.
        if (SDL_AddGamepadMapping(mapping.c_str()) >= 0 && SDL_IsGamepad(id)) {
            controller.gamepad = SDL_OpenGamepad(id);
            if (controller.gamepad)
                controller.joystick = SDL_GetGamepadJoystick(controller.gamepad);
        }
        if (!controller.joystick) {
            closeController(controller);
            return false;
        }
        // knownModel stays false and the layout empty: this pad is used as a gamepad, not through
        // guitar outputs.
        controller.modelName = kPs2AdapterModelName;
    }

    // Refuses a joystick with fewer than ten buttons that nothing above recognised, since there is
    // neither a layout nor a mapping to read it through.
    if (!controller.knownModel && !controller.gamepad) {
        closeController(controller);
        return false;
    }
    if (controller.modelName.empty())
        controller.modelName = "gamepad";

    printController(controller, vendor, product);
    return true;
}

void closeController(HostController& controller)
{
    // The gamepad owns its joystick.
    if (controller.gamepad)
        SDL_CloseGamepad(controller.gamepad);
    else if (controller.joystick)
        SDL_CloseJoystick(controller.joystick);
    // Resets the pad bookkeeping as well as the handles, so calling this again on the same record
    // does nothing more.
    controller = HostController{};
}

LayoutState evaluateLayout(HostController& controller)
{
    // The two arguments select the overload for a bare layout. The reader is a temporary that
    // lives until that call returns.
    return evaluateLayout(controller.layout, SdlInputReader(controller));
}

} // namespace kelvanegs
