// One opened controller of the SDL host: the device, what it was recognised
// as (a known guitar model, an SDL guitar, a pad behind a PS2 adapter, a plain
// gamepad) and the layout its guitar outputs are read through.
#pragma once

#include "ControllerLayout.h"

#include <SDL3/SDL.h>

#include <cstdint>
#include <span>
#include <string>

namespace kelvanegs {

struct HostController {
    std::uint32_t deviceId = 0;  // SDL joystick id
    SDL_Joystick* joystick = nullptr;
    SDL_Gamepad* gamepad = nullptr;
    std::string modelName;
    bool knownModel = false;  // a layout was built
    ControllerLayout layout;

    // The pad-state builder's own bookkeeping for this controller.
    std::uint8_t pressedOnce = 0;
    std::uint8_t dpadOnStick = 0;
    std::string lastRawReport;
    std::uint32_t rawReportCount = 0;
    std::uint32_t passesSinceFirstPress = 0;
    std::uint32_t dLeftStreak = 0;
    std::uint32_t letGoStreak = 0;
    std::uint8_t decidedDualShock = 0;
    std::uint64_t lastActiveFramePlusOne = 0;
};

// A guitar model known by its USB ids.
struct GuitarModel {
    std::uint16_t vendor;
    std::uint16_t product;
    const char* modelName;
    ControllerLayout (*buildLayout)();
    bool accelerometer;  // tilt comes from the gamepad's accelerometer
};

std::span<const GuitarModel> knownGuitarModels();

// The SDL mapping that turns a pad behind a PS2-to-USB adapter with the given
// GUID (32 hex digits) into a gamepad.
std::string ps2AdapterMapping(const char* guid);

// Adds the SDL mappings of "gamecontrollerdb.txt" in the folder (a path that
// ends in its separator); answers how many SDL took, 0 when the file is
// missing, refused or holds none.
int loadControllerMappings(const std::string& folder);

inline constexpr const char* kPs2AdapterModelName = "gamepad (PS2 adapter layout)";

// Opens and recognises the device; false when it is not to be used (the
// record is then empty again).
bool setupControllers(std::uint32_t deviceId, HostController& controller);

// Closes the device's handles and empties the record.
void closeController(HostController& controller);

// The PS2 button bits and whammy of the controller's layout, read from SDL.
LayoutState evaluateLayout(HostController& controller);

} // namespace kelvanegs
