#include "HostNativeWindow.h"

#include "HiResTimer.h"
#include "Threading.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

namespace kelvanegs {

namespace {

std::atomic<bool> connectionLost{false};
// Set once the run has been told (the exception thrown from either place):
// the shutdown that follows tears the renderer down from destructors, where
// a second throw would end the process.
std::atomic<bool> lossThrown{false};
std::thread::id watchingThread;
std::atomic<bool> socketWatchStop{false};
// What the watch runs before it ends the process itself (the host drops the
// unfinished saves, the old ones kept); set while no watch thread runs.
void (*beforeLostDisplayExit)() = nullptr;
// Joined at exit too, for a host that never reached its shutdown.
struct SocketWatch {
    Threading::Thread thread;
    ~SocketWatch()
    {
        socketWatchStop.store(true);
        thread.join();
    }
} socketWatch;

constexpr int kSocketPollMs = 100;
// How long the main thread has to end the run once the server is gone.
constexpr uint64_t kLostDisplayGraceNs = 5'000'000'000;

// Waits up to `timeoutMs` for the server to hang up the socket.
bool socketHungUp(int fd, int timeoutMs)
{
    pollfd p{fd, 0, 0};
    return ::poll(&p, 1, timeoutMs) > 0 && (p.revents & (POLLHUP | POLLERR));
}

// Mesa's X11 present talks to the server through xcb, which never reaches
// Xlib's handlers: on a dead connection its image upload loops for ever. The
// socket's hang-up tells this thread; the main thread ends the run at its
// next frame, and a main thread that does not come back is ended here.
void watchSocket(int fd)
{
    while (!socketWatchStop.load()) {
        if (!socketHungUp(fd, kSocketPollMs))
            continue;
        connectionLost.store(true);
        const uint64_t deadline = HiResTimer::now() + kLostDisplayGraceNs;
        while (!socketWatchStop.load() && HiResTimer::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(kSocketPollMs));
        if (socketWatchStop.load())
            return;
        std::fprintf(stderr, "[host] the connection to the X display was lost and the renderer does not return\n");
        std::fflush(stderr);
        if (beforeLostDisplayExit)
            beforeLostDisplayExit();
        ::_exit(1);
    }
}

// Xlib's default handlers print and exit while the game thread runs.
int onIoError(Display*)
{
    return 0;
}

// On the thread that watches (the main thread, inside an SDL or GL call) the
// exception unwinds to the run loop, which stops and joins the game thread:
// the libraries in between would go on with a dead display and crash. On any
// other thread, or once the run has been told, returning leaves the display
// marked dead and later calls on it return at once.
void onConnectionLost(Display*, void*)
{
    connectionLost.store(true);
    if (std::this_thread::get_id() == watchingThread && !lossThrown.load())
        throw X11ConnectionLost();
}

} // namespace

X11ConnectionLost::X11ConnectionLost() : std::runtime_error("the connection to the X display was lost")
{
    lossThrown.store(true);
}

void watchX11Connection(void* display, void (*beforeExit)())
{
    if (!display)
        return;
    watchingThread = std::this_thread::get_id();
    XSetIOErrorHandler(onIoError);
    XSetIOErrorExitHandler(static_cast<Display*>(display), onConnectionLost, nullptr);
    unwatchX11Connection();
    beforeLostDisplayExit = beforeExit;
    socketWatchStop.store(false);
    const int connection = ConnectionNumber(static_cast<Display*>(display));
    if (!socketWatch.thread.start([connection] { watchSocket(connection); }))
        std::fprintf(stderr, "[host] the X display watch thread did not start\n");
}

void unwatchX11Connection()
{
    socketWatchStop.store(true);
    socketWatch.thread.join();
}

bool x11ConnectionLost()
{
    return connectionLost.load();
}

void throwIfX11ConnectionLost(void* display)
{
    if (!connectionLost.load() && display) {
        if (socketHungUp(ConnectionNumber(static_cast<Display*>(display)), 0))
            connectionLost.store(true);
    }
    if (connectionLost.load())
        throw X11ConnectionLost();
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
