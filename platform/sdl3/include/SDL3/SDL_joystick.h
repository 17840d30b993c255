// SDL3's joystick calls on SDL2, virtual joysticks included. SDL3 names a
// device by its instance id everywhere and keeps 0 for "none"; SDL2 opens by
// device index and counts instance ids from 0, so the ids this layer hands out
// are SDL2's instance id + 1.
#pragma once

#include <SDL.h>

#ifndef SDL_JOYSTICK_TYPE_GAMEPAD
// SDL2's name is an enum constant, which #ifndef cannot see; the test above only notices a macro
// of this name.
#define SDL_JOYSTICK_TYPE_GAMEPAD SDL_JOYSTICK_TYPE_GAMECONTROLLER
#endif

#ifndef SDL_INIT_INTERFACE
// Zeroes the struct and records its size, which AttachVirtualJoystick checks. The do/while makes
// it one statement, usable in an if without braces. The argument is expanded several times, so
// pass a plain pointer.
#define SDL_INIT_INTERFACE(iface)                  \
    do {                                           \
        SDL_zerop(iface);                          \
        (iface)->version = sizeof(*(iface));       \
    } while (0)
#endif

namespace lyr_sdl3 {

// Shifts SDL2's ids to leave 0 free: instance 0 becomes 1, and SDL2's error value -1 becomes 0.
inline SDL_JoystickID joystickIdFromSdl2(SDL_JoystickID sdl2Instance)
{
    return sdl2Instance < 0 ? 0 : sdl2Instance + 1;
}

// The SDL2 device index of an SDL3 joystick id, or -1 when no such device is
// attached.
inline int deviceIndexOf(SDL_JoystickID id)
{
    // Without this check, id 0 would search for instance -1, the value SDL2 returns when a lookup
    // fails.
    if (id <= 0)
        return -1;
    // A negative count, SDL2's error result, skips the loop and ends in -1. Use the index found at
    // once, since it may change when a device is attached or removed.
    const int count = ::SDL_NumJoysticks();
    for (int index = 0; index < count; ++index) {
        if (::SDL_JoystickGetDeviceInstanceID(index) == id - 1)
            return index;
    }
    return -1;
}

// Repeated opens of one device share a pointer that SDL2 reference-counts, so each needs its own
// CloseJoystick.
inline SDL_Joystick* OpenJoystick(SDL_JoystickID id)
{
    const int index = deviceIndexOf(id);
    if (index < 0) {
        ::SDL_SetError("Joystick %d is not attached", static_cast<int>(id));
        return nullptr;
    }
    return ::SDL_JoystickOpen(index);
}

inline void CloseJoystick(SDL_Joystick* joystick) { ::SDL_JoystickClose(joystick); }
// A joystick SDL2 rejects gives instance -1 and so 0, the id for "none".
inline SDL_JoystickID GetJoystickID(SDL_Joystick* joystick)
{
    return joystickIdFromSdl2(::SDL_JoystickInstanceID(joystick));
}
inline const char* GetJoystickName(SDL_Joystick* joystick) { return ::SDL_JoystickName(joystick); }
inline Uint16 GetJoystickVendor(SDL_Joystick* joystick) { return ::SDL_JoystickGetVendor(joystick); }
inline Uint16 GetJoystickProduct(SDL_Joystick* joystick) { return ::SDL_JoystickGetProduct(joystick); }
inline SDL_JoystickType GetJoystickType(SDL_Joystick* joystick) { return ::SDL_JoystickGetType(joystick); }
inline SDL_GUID GetJoystickGUID(SDL_Joystick* joystick) { return ::SDL_JoystickGetGUID(joystick); }
inline int GetNumJoystickButtons(SDL_Joystick* joystick) { return ::SDL_JoystickNumButtons(joystick); }
inline int GetNumJoystickAxes(SDL_Joystick* joystick) { return ::SDL_JoystickNumAxes(joystick); }
inline int GetNumJoystickHats(SDL_Joystick* joystick) { return ::SDL_JoystickNumHats(joystick); }
inline bool GetJoystickButton(SDL_Joystick* joystick, int button)
{
    return ::SDL_JoystickGetButton(joystick, button) != 0;
}
inline Sint16 GetJoystickAxis(SDL_Joystick* joystick, int axis) { return ::SDL_JoystickGetAxis(joystick, axis); }
// A bit mask of directions: up and right pressed together read as SDL_HAT_UP | SDL_HAT_RIGHT,
// which is 3.
inline Uint8 GetJoystickHat(SDL_Joystick* joystick, int hat) { return ::SDL_JoystickGetHat(joystick, hat); }
// Refreshes the state that the getters above return; polling events does this as well while
// joystick events are enabled.
inline void UpdateJoysticks() { ::SDL_JoystickUpdate(); }

// SDL3's description of a virtual joystick, as far as SDL2 can build one:
// balls, touchpads and sensors must stay 0 and the force-feedback callbacks
// are not offered.
struct VirtualJoystickDesc {
    // The size of this struct, as set by SDL_INIT_INTERFACE; a smaller value is refused.
    Uint32 version;
    Uint16 type;
    Uint16 padding;
    Uint16 vendor_id;
    Uint16 product_id;
    Uint16 naxes;
    Uint16 nbuttons;
    Uint16 nballs;
    Uint16 nhats;
    Uint16 ntouchpads;
    Uint16 nsensors;
    Uint16 padding2[2];
    // Bit n says that gamepad button n exists. The masks go to SDL2 unchanged, which works because
    // buttons 0 to 20 and the axes are numbered alike: EAST (1) is bit value 2.
    Uint32 button_mask;
    Uint32 axis_mask;
    const char* name;
    // Never read by AttachVirtualJoystick, nor is sensors; the counts above are what it tests.
    const void* touchpads;
    const void* sensors;
    // Handed back to both callbacks, so what it points to must stay valid while the joystick is
    // attached.
    void* userdata;
    void(SDLCALL* Update)(void* userdata);
    void(SDLCALL* SetPlayerIndex)(void* userdata, int player_index);
};

inline SDL_JoystickID AttachVirtualJoystick(const VirtualJoystickDesc* desc)
{
    // Null is tested first because version is read through the pointer. A larger version passes,
    // as the fields known here are still present.
    if (!desc || desc->version < sizeof(VirtualJoystickDesc)) {
        ::SDL_SetError("Invalid virtual joystick description");
        return 0;
    }
    // Refused before anything is attached, so a caller never gets a device that silently lacks
    // parts it asked for.
    if (desc->nballs || desc->ntouchpads || desc->nsensors) {
        ::SDL_SetError("Virtual joysticks have no balls, touchpads or sensors here");
        return 0;
    }
    ::SDL_VirtualJoystickDesc sdl2{};
    // SDL2's own version number, not the caller's, which is a struct size.
    sdl2.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    sdl2.type = desc->type;
    sdl2.naxes = desc->naxes;
    sdl2.nbuttons = desc->nbuttons;
    sdl2.nhats = desc->nhats;
    sdl2.vendor_id = desc->vendor_id;
    sdl2.product_id = desc->product_id;
    sdl2.button_mask = desc->button_mask;
    sdl2.axis_mask = desc->axis_mask;
    sdl2.name = desc->name;
    sdl2.userdata = desc->userdata;
    sdl2.Update = desc->Update;
    sdl2.SetPlayerIndex = desc->SetPlayerIndex;
    const int index = ::SDL_JoystickAttachVirtualEx(&sdl2);
    // SDL2 has already set the error text, so only its -1 needs turning into 0.
    if (index < 0)
        return 0;
    // SDL2 answers with a device index, which can shift later; the caller gets the lasting id
    // instead.
    return joystickIdFromSdl2(::SDL_JoystickGetDeviceInstanceID(index));
}

inline bool DetachVirtualJoystick(SDL_JoystickID id)
{
    const int index = deviceIndexOf(id);
    // An id that is not attached gives false without a call to SDL2, which would otherwise receive
    // index -1.
    return index >= 0 && ::SDL_JoystickDetachVirtual(index) == 0;
}

inline bool IsJoystickVirtual(SDL_JoystickID id)
{
    const int index = deviceIndexOf(id);
    return index >= 0 && ::SDL_JoystickIsVirtual(index);
}

// Like the axis and hat setters below, this stores a value that shows up only at the next joystick
// update. The joystick must be an open virtual one.
inline bool SetJoystickVirtualButton(SDL_Joystick* joystick, int button, bool down)
{
    return ::SDL_JoystickSetVirtualButton(joystick, button, down ? SDL_PRESSED : SDL_RELEASED) == 0;
}

inline bool SetJoystickVirtualAxis(SDL_Joystick* joystick, int axis, Sint16 value)
{
    return ::SDL_JoystickSetVirtualAxis(joystick, axis, value) == 0;
}

inline bool SetJoystickVirtualHat(SDL_Joystick* joystick, int hat, Uint8 value)
{
    return ::SDL_JoystickSetVirtualHat(joystick, hat, value) == 0;
}

} // namespace lyr_sdl3

#define SDL_OpenJoystick lyr_sdl3::OpenJoystick
#define SDL_CloseJoystick lyr_sdl3::CloseJoystick
#define SDL_GetJoystickID lyr_sdl3::GetJoystickID
#define SDL_GetJoystickName lyr_sdl3::GetJoystickName
#define SDL_GetJoystickVendor lyr_sdl3::GetJoystickVendor
#define SDL_GetJoystickProduct lyr_sdl3::GetJoystickProduct
#define SDL_GetJoystickType lyr_sdl3::GetJoystickType
#define SDL_GetJoystickGUID lyr_sdl3::GetJoystickGUID
#define SDL_GetNumJoystickButtons lyr_sdl3::GetNumJoystickButtons
#define SDL_GetNumJoystickAxes lyr_sdl3::GetNumJoystickAxes
#define SDL_GetNumJoystickHats lyr_sdl3::GetNumJoystickHats
#define SDL_GetJoystickButton lyr_sdl3::GetJoystickButton
#define SDL_GetJoystickAxis lyr_sdl3::GetJoystickAxis
#define SDL_GetJoystickHat lyr_sdl3::GetJoystickHat
#define SDL_UpdateJoysticks lyr_sdl3::UpdateJoysticks
// Hides SDL2's struct of the same name, so it has to follow AttachVirtualJoystick, which still
// needs the SDL2 one.
#define SDL_VirtualJoystickDesc lyr_sdl3::VirtualJoystickDesc
#define SDL_AttachVirtualJoystick lyr_sdl3::AttachVirtualJoystick
#define SDL_DetachVirtualJoystick lyr_sdl3::DetachVirtualJoystick
#define SDL_IsJoystickVirtual lyr_sdl3::IsJoystickVirtual
#define SDL_SetJoystickVirtualButton lyr_sdl3::SetJoystickVirtualButton
#define SDL_SetJoystickVirtualAxis lyr_sdl3::SetJoystickVirtualAxis
#define SDL_SetJoystickVirtualHat lyr_sdl3::SetJoystickVirtualHat
