#include "HostNativeWindow.h"

#include <SDL_syswm.h>

namespace kelvanegs {

bool x11WindowOf(SDL_Window* window, void** display, std::uint64_t* x11Window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !::SDL_GetWindowWMInfo(window, &info))
        return false;
#if defined(SDL_VIDEO_DRIVER_X11)
    if (info.subsystem == SDL_SYSWM_X11) {
        *display = info.info.x11.display;
        *x11Window = static_cast<std::uint64_t>(info.info.x11.window);
        return true;
    }
#endif
    (void)display;
    (void)x11Window;
    return false;
}

} // namespace kelvanegs
