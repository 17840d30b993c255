#include "HostNativeWindow.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <atomic>
#include <thread>

namespace kelvanegs {

namespace {

std::atomic<bool> connectionLost{false};
std::thread::id watchingThread;

// Xlib's default handlers print and exit while the game thread runs.
int onIoError(Display*)
{
    return 0;
}

// On the thread that watches (the main thread, inside an SDL or GL call) the
// exception unwinds to the run loop, which stops and joins the game thread:
// the libraries in between would go on with a dead display and crash. On any
// other thread, returning leaves the display marked dead.
void onConnectionLost(Display*, void*)
{
    connectionLost.store(true);
    if (std::this_thread::get_id() == watchingThread)
        throw X11ConnectionLost();
}

} // namespace

X11ConnectionLost::X11ConnectionLost() : std::runtime_error("the connection to the X display was lost") {}

void watchX11Connection(void* display)
{
    if (!display)
        return;
    watchingThread = std::this_thread::get_id();
    XSetIOErrorHandler(onIoError);
    XSetIOErrorExitHandler(static_cast<Display*>(display), onConnectionLost, nullptr);
}

bool x11ConnectionLost()
{
    return connectionLost.load();
}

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
