// SDL3's event shapes on SDL2's queue: window events as their own types, keys
// with scancode, key, mod and repeat, mouse positions as floats, and joystick
// and gamepad device events carrying SDL3 joystick ids. Events of other kinds
// keep SDL2's type number and arrive unchanged in the `sdl2` member.
#pragma once

#include <SDL.h>
#include <SDL3/SDL_joystick.h>

using SDL_WindowID = Uint32;

// The values are the numbers SDL2 gives the matching events, except the window ones, so an event
// passed through with its SDL2 number cannot be mistaken for one of these.
enum : Uint32 {
    SDL_EVENT_QUIT = 0x100,

    // SDL2 sends every window change as the single type 0x200 with a sub-id; here each gets its
    // own type, counted up from 0x202, just past SDL2's 0x200 and 0x201.
    SDL_EVENT_WINDOW_SHOWN = 0x202,
    SDL_EVENT_WINDOW_HIDDEN,
    SDL_EVENT_WINDOW_EXPOSED,
    SDL_EVENT_WINDOW_MOVED,
    SDL_EVENT_WINDOW_RESIZED,
    SDL_EVENT_WINDOW_PIXEL_SIZE_CHANGED,
    // Has no SDL2 counterpart, so polling never yields it and pushing it fails. It must keep its
    // place, as the names after it are numbered by position: MINIMIZED is 0x209 because this one
    // is 0x208.
    SDL_EVENT_WINDOW_METAL_VIEW_RESIZED,
    SDL_EVENT_WINDOW_MINIMIZED,
    SDL_EVENT_WINDOW_MAXIMIZED,
    SDL_EVENT_WINDOW_RESTORED,
    SDL_EVENT_WINDOW_MOUSE_ENTER,
    SDL_EVENT_WINDOW_MOUSE_LEAVE,
    SDL_EVENT_WINDOW_FOCUS_GAINED,
    SDL_EVENT_WINDOW_FOCUS_LOST,
    SDL_EVENT_WINDOW_CLOSE_REQUESTED,
    SDL_EVENT_WINDOW_HIT_TEST,
    SDL_EVENT_WINDOW_ICCPROF_CHANGED,
    SDL_EVENT_WINDOW_DISPLAY_CHANGED,
    // Both ends are inclusive and eventToSdl2 uses them to recognise window events, so a window
    // type added after DISPLAY_CHANGED must move LAST as well.
    SDL_EVENT_WINDOW_FIRST = SDL_EVENT_WINDOW_SHOWN,
    SDL_EVENT_WINDOW_LAST = SDL_EVENT_WINDOW_DISPLAY_CHANGED,

    SDL_EVENT_KEY_DOWN = 0x300,
    SDL_EVENT_KEY_UP,

    SDL_EVENT_MOUSE_BUTTON_DOWN = 0x401,
    SDL_EVENT_MOUSE_BUTTON_UP,

    SDL_EVENT_JOYSTICK_ADDED = 0x605,
    SDL_EVENT_JOYSTICK_REMOVED,

    SDL_EVENT_GAMEPAD_ADDED = 0x653,
    SDL_EVENT_GAMEPAD_REMOVED,
    SDL_EVENT_GAMEPAD_REMAPPED,
};

namespace lyr_sdl3 {

// The header that the typed events below repeat field by field: type at offset 0, then a spare
// word that puts the 64-bit timestamp, in nanoseconds, at offset 8.
struct CommonEvent {
    Uint32 type;
    Uint32 reserved;
    Uint64 timestamp;
};

struct WindowEvent {
    Uint32 type;
    Uint32 reserved;
    Uint64 timestamp;
    SDL_WindowID windowID;
    // Their meaning depends on the type: the new x and y for MOVED, width and height for RESIZED.
    Sint32 data1;
    Sint32 data2;
};

struct KeyboardEvent {
    Uint32 type;
    Uint32 reserved;
    Uint64 timestamp;
    SDL_WindowID windowID;
    // Stays 0 in polled events, as does raw below, because SDL2's keyboard event carries neither a
    // keyboard id nor a raw code.
    Uint32 which;
    SDL_Scancode scancode;
    SDL_Keycode key;
    Uint16 mod;
    Uint16 raw;
    bool down;
    bool repeat;
};

struct MouseButtonEvent {
    Uint32 type;
    Uint32 reserved;
    Uint64 timestamp;
    SDL_WindowID windowID;
    Uint32 which;
    Uint8 button;
    bool down;
    Uint8 clicks;
    Uint8 padding;
    float x;
    float y;
};

struct JoyDeviceEvent {
    Uint32 type;
    Uint32 reserved;
    Uint64 timestamp;
    // SDL2's instance id + 1, also for an ADDED event, so it can go straight to OpenJoystick or
    // OpenGamepad.
    SDL_JoystickID which;
};

using GamepadDeviceEvent = JoyDeviceEvent;

// The type decides which member may be read. For a kind without a struct of its own that is sdl2,
// including its timestamp, which stays in SDL2's milliseconds and does not line up with
// common.timestamp.
union Event {
    Uint32 type;
    CommonEvent common;
    WindowEvent window;
    KeyboardEvent key;
    MouseButtonEvent button;
    JoyDeviceEvent jdevice;
    GamepadDeviceEvent gdevice;
    ::SDL_Event sdl2;
    // Fixes the size at 128 bytes or more, whichever member is in use.
    Uint8 padding[128];
};

// SDL2 window event ids in SDL3's order; 0 where SDL3 has no such event.
inline Uint32 windowEventTypeFromSdl2(Uint8 id)
{
    switch (id) {
    case SDL_WINDOWEVENT_SHOWN: return SDL_EVENT_WINDOW_SHOWN;
    case SDL_WINDOWEVENT_HIDDEN: return SDL_EVENT_WINDOW_HIDDEN;
    case SDL_WINDOWEVENT_EXPOSED: return SDL_EVENT_WINDOW_EXPOSED;
    case SDL_WINDOWEVENT_MOVED: return SDL_EVENT_WINDOW_MOVED;
    case SDL_WINDOWEVENT_RESIZED: return SDL_EVENT_WINDOW_RESIZED;
    case SDL_WINDOWEVENT_SIZE_CHANGED: return SDL_EVENT_WINDOW_PIXEL_SIZE_CHANGED;
    case SDL_WINDOWEVENT_MINIMIZED: return SDL_EVENT_WINDOW_MINIMIZED;
    case SDL_WINDOWEVENT_MAXIMIZED: return SDL_EVENT_WINDOW_MAXIMIZED;
    case SDL_WINDOWEVENT_RESTORED: return SDL_EVENT_WINDOW_RESTORED;
    case SDL_WINDOWEVENT_ENTER: return SDL_EVENT_WINDOW_MOUSE_ENTER;
    case SDL_WINDOWEVENT_LEAVE: return SDL_EVENT_WINDOW_MOUSE_LEAVE;
    case SDL_WINDOWEVENT_FOCUS_GAINED: return SDL_EVENT_WINDOW_FOCUS_GAINED;
    case SDL_WINDOWEVENT_FOCUS_LOST: return SDL_EVENT_WINDOW_FOCUS_LOST;
    case SDL_WINDOWEVENT_CLOSE: return SDL_EVENT_WINDOW_CLOSE_REQUESTED;
    case SDL_WINDOWEVENT_HIT_TEST: return SDL_EVENT_WINDOW_HIT_TEST;
    case SDL_WINDOWEVENT_ICCPROF_CHANGED: return SDL_EVENT_WINDOW_ICCPROF_CHANGED;
    case SDL_WINDOWEVENT_DISPLAY_CHANGED: return SDL_EVENT_WINDOW_DISPLAY_CHANGED;
    // SDL_WINDOWEVENT_TAKE_FOCUS ends up here, as does any id not listed. 0 is free to mean "none"
    // because no window type has that value.
    default: return 0;
    }
}

// Searches the forward mapping instead of keeping a second table, so the switch above is the one
// place to edit. A type that no id maps to, such as METAL_VIEW_RESIZED, gives
// SDL_WINDOWEVENT_NONE.
inline Uint8 windowEventIdToSdl2(Uint32 type)
{
    for (Uint8 id = SDL_WINDOWEVENT_SHOWN; id <= SDL_WINDOWEVENT_DISPLAY_CHANGED; ++id) {
        if (windowEventTypeFromSdl2(id) == type)
            return id;
    }
    return SDL_WINDOWEVENT_NONE;
}

// Widening comes before the multiplication: 5000 ms is 5,000,000,000 ns, more than 32 bits hold.
// SDL2's millisecond count wraps after about 49 days, and the result wraps with it.
inline Uint64 timestampNs(Uint32 ms) { return static_cast<Uint64>(ms) * 1000000u; }

// False for an SDL2 event SDL3 has no form for (the caller skips it).
inline bool eventFromSdl2(const ::SDL_Event& in, Event& out)
{
    // Clears the whole union first, so fields not set below read as 0 and nothing remains from an
    // event the caller polled earlier into the same object.
    SDL_zero(out);
    switch (in.type) {
    case SDL_QUIT:
        out.common = {SDL_EVENT_QUIT, 0, timestampNs(in.quit.timestamp)};
        return true;
    case SDL_WINDOWEVENT: {
        const Uint32 type = windowEventTypeFromSdl2(in.window.event);
        // Here out has already been zeroed, so a caller that gets false must not expect its old
        // contents.
        if (!type)
            return false;
        out.window = {type, 0, timestampNs(in.window.timestamp), in.window.windowID, in.window.data1, in.window.data2};
        return true;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        out.key.type = in.type == SDL_KEYDOWN ? SDL_EVENT_KEY_DOWN : SDL_EVENT_KEY_UP;
        out.key.timestamp = timestampNs(in.key.timestamp);
        out.key.windowID = in.key.windowID;
        out.key.scancode = in.key.keysym.scancode;
        // SDL2 nests these in keysym; SDL3 has them directly in the event.
        out.key.key = in.key.keysym.sym;
        out.key.mod = in.key.keysym.mod;
        out.key.down = in.key.state == SDL_PRESSED;
        out.key.repeat = in.key.repeat != 0;
        return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        out.button.type = in.type == SDL_MOUSEBUTTONDOWN ? SDL_EVENT_MOUSE_BUTTON_DOWN : SDL_EVENT_MOUSE_BUTTON_UP;
        out.button.timestamp = timestampNs(in.button.timestamp);
        out.button.windowID = in.button.windowID;
        out.button.which = in.button.which;
        out.button.button = in.button.button;
        out.button.down = in.button.state == SDL_PRESSED;
        out.button.clicks = in.button.clicks;
        // SDL2 reports whole pixels, so the float never has a fraction here.
        out.button.x = static_cast<float>(in.button.x);
        out.button.y = static_cast<float>(in.button.y);
        return true;
    case SDL_JOYDEVICEADDED:
    // Controller device events are read through jdevice too, as SDL2 lays both structs out alike:
    // type, timestamp, which. An index that is no longer valid yields instance -1 and so id 0.
    case SDL_CONTROLLERDEVICEADDED:
        // SDL2 announces a new device by its index.
        out.jdevice = {in.type == SDL_JOYDEVICEADDED ? Uint32(SDL_EVENT_JOYSTICK_ADDED) : Uint32(SDL_EVENT_GAMEPAD_ADDED), 0,
                       timestampNs(in.jdevice.timestamp),
                       joystickIdFromSdl2(::SDL_JoystickGetDeviceInstanceID(in.jdevice.which))};
        return true;
    case SDL_JOYDEVICEREMOVED:
    case SDL_CONTROLLERDEVICEREMOVED:
    // Unlike the ADDED events, these already carry the instance id in SDL2, so no device lookup is
    // needed, nor would one find a removed device. Instance 3 becomes id 4.
    case SDL_CONTROLLERDEVICEREMAPPED: {
        Uint32 type = SDL_EVENT_JOYSTICK_REMOVED;
        if (in.type == SDL_CONTROLLERDEVICEREMOVED)
            type = SDL_EVENT_GAMEPAD_REMOVED;
        else if (in.type == SDL_CONTROLLERDEVICEREMAPPED)
            type = SDL_EVENT_GAMEPAD_REMAPPED;
        out.jdevice = {type, 0, timestampNs(in.jdevice.timestamp), joystickIdFromSdl2(in.jdevice.which)};
        return true;
    }
    default:
        // Copies the event whole. SDL2 also keeps its type in the first four bytes, so out.type
        // reads correctly, for instance as SDL_MOUSEMOTION.
        out.sdl2 = in;
        return true;
    }
}

// False when SDL2 has no form for the event.
inline bool eventToSdl2(const Event& in, ::SDL_Event& out)
{
    // The timestamp is left at 0 for the converted kinds, since SDL_PushEvent stamps the event
    // itself.
    SDL_zero(out);
    const Uint32 type = in.type;
    if (type == SDL_EVENT_QUIT) {
        out.type = SDL_QUIT;
    } else if (type >= SDL_EVENT_WINDOW_FIRST && type <= SDL_EVENT_WINDOW_LAST) {
        const Uint8 id = windowEventIdToSdl2(type);
        if (id == SDL_WINDOWEVENT_NONE)
            return false;
        out.type = SDL_WINDOWEVENT;
        out.window.event = id;
        out.window.windowID = in.window.windowID;
        out.window.data1 = in.window.data1;
        out.window.data2 = in.window.data2;
    } else if (type == SDL_EVENT_KEY_DOWN || type == SDL_EVENT_KEY_UP) {
        out.type = type == SDL_EVENT_KEY_DOWN ? SDL_KEYDOWN : SDL_KEYUP;
        out.key.windowID = in.key.windowID;
        out.key.state = in.key.down ? SDL_PRESSED : SDL_RELEASED;
        out.key.repeat = in.key.repeat ? 1 : 0;
        out.key.keysym.scancode = in.key.scancode;
        out.key.keysym.sym = in.key.key;
        out.key.keysym.mod = in.key.mod;
    } else if (type == SDL_EVENT_MOUSE_BUTTON_DOWN || type == SDL_EVENT_MOUSE_BUTTON_UP) {
        out.type = type == SDL_EVENT_MOUSE_BUTTON_DOWN ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        out.button.windowID = in.button.windowID;
        out.button.which = in.button.which;
        out.button.button = in.button.button;
        out.button.state = in.button.down ? SDL_PRESSED : SDL_RELEASED;
        out.button.clicks = in.button.clicks;
        // Drops the fraction toward zero: 10.9 is pushed as 10.
        out.button.x = static_cast<Sint32>(in.button.x);
        out.button.y = static_cast<Sint32>(in.button.y);
    } else if (type == SDL_EVENT_JOYSTICK_ADDED || type == SDL_EVENT_GAMEPAD_ADDED) {
        // SDL2 wants the device index in an ADDED event, the reverse of what eventFromSdl2 does,
        // so the device must still be attached.
        const int index = deviceIndexOf(in.jdevice.which);
        if (index < 0)
            return false;
        out.type = type == SDL_EVENT_JOYSTICK_ADDED ? SDL_JOYDEVICEADDED : SDL_CONTROLLERDEVICEADDED;
        out.jdevice.which = index;
    } else if (type == SDL_EVENT_JOYSTICK_REMOVED || type == SDL_EVENT_GAMEPAD_REMOVED ||
               type == SDL_EVENT_GAMEPAD_REMAPPED) {
        out.type = type == SDL_EVENT_JOYSTICK_REMOVED ? SDL_JOYDEVICEREMOVED
                   : type == SDL_EVENT_GAMEPAD_REMOVED ? SDL_CONTROLLERDEVICEREMOVED
                                                       : SDL_CONTROLLERDEVICEREMAPPED;
        // Undoes the + 1 of joystickIdFromSdl2: id 4 goes back to instance 3.
        out.jdevice.which = in.jdevice.which - 1;
    } else {
        // For any other type the caller must have filled the sdl2 member, not just type or common,
        // because that is what gets queued.
        out = in.sdl2;
    }
    return true;
}

inline bool PollEvent(Event* event)
{
    // With null, SDL2 only tells whether an event is waiting and leaves it in the queue.
    if (!event)
        return ::SDL_PollEvent(nullptr) != 0;
    ::SDL_Event sdl2;
    // Loops so that an event without an SDL3 form does not look like an empty queue, which would
    // end a caller's polling loop early. Such events are dropped, and *event may be left zeroed
    // when the result is false.
    while (::SDL_PollEvent(&sdl2)) {
        if (eventFromSdl2(sdl2, *event))
            return true;
    }
    return false;
}

// SDL3's SDL_PeepEvents for taking events of every type (SDL_GETEVENT over
// SDL_EVENT_FIRST..SDL_EVENT_LAST) without pumping again; the number taken.
inline constexpr Uint32 kEventFirst = 0, kEventLast = 0xFFFF;

inline int PeepEvents(Event* events, int count, SDL_eventaction action, Uint32 minType, Uint32 maxType)
{
    // Narrower requests are refused rather than half served, because the types here and in SDL2
    // differ: a range over SDL3's window events would match nothing in SDL2's queue.
    if (!events || action != SDL_GETEVENT || minType != kEventFirst || maxType != kEventLast) {
        ::SDL_SetError("Only taking events of every type is offered");
        return -1;
    }
    int taken = 0;
    ::SDL_Event sdl2;
    // Takes one event at a time, so that a dropped one uses up no slot. With count 2 and a queue
    // of shown, take-focus and key down, both slots are filled. Testing taken first keeps an event
    // from being removed once the array is full.
    while (taken < count && ::SDL_PeepEvents(&sdl2, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) {
        if (eventFromSdl2(sdl2, events[taken]))
            ++taken;
    }
    return taken;
}

// SDL2 copies the converted event into its queue, so the caller keeps its own. False also covers
// SDL2 returning 0, which means an event filter dropped it.
inline bool PushEvent(Event* event)
{
    ::SDL_Event sdl2;
    if (!event || !eventToSdl2(*event, sdl2)) {
        ::SDL_SetError("This event has no SDL2 form");
        return false;
    }
    return ::SDL_PushEvent(&sdl2) == 1;
}

} // namespace lyr_sdl3

// These must stay below the functions: a macro replaces the name even after ::, so above them
// ::SDL_Event would turn into this layer's own union.
#define SDL_Event lyr_sdl3::Event
#define SDL_PollEvent lyr_sdl3::PollEvent
#define SDL_PushEvent lyr_sdl3::PushEvent
#define SDL_EVENT_FIRST lyr_sdl3::kEventFirst
#define SDL_EVENT_LAST lyr_sdl3::kEventLast
#define SDL_PeepEvents lyr_sdl3::PeepEvents
