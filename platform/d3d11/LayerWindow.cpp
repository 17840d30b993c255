// Our HWND: an X11 window (display and window), or, with no display, a
// window of the tests whose client rectangle the script gives.
#include "LayerWindow.h"

#include "D3D11LayerScript.h"

#include <X11/Xlib.h>

#include <poll.h>

HWND LayerCreateX11Window(void* display, unsigned long window)
{
    return new LayerWindow{display, window};
}

void LayerDestroyWindow(HWND window)
{
    delete window;
}

BOOL GetClientRect(HWND window, RECT* rect)
{
    if (!window || !rect)
        return 0;
    if (!window->display) {
        *rect = LayerScript().headlessClientRect;
        return 1;
    }
    XWindowAttributes attributes = {};
    if (!XGetWindowAttributes(static_cast<Display*>(window->display), static_cast<Window>(window->window),
                              &attributes))
        return 0;
    *rect = {0, 0, attributes.width, attributes.height};
    return 1;
}

bool LayerWindowConnectionAlive(const LayerWindow& window)
{
    if (!window.display)
        return true;
    pollfd p{ConnectionNumber(static_cast<Display*>(window.display)), 0, 0};
    return ::poll(&p, 1, 0) >= 0 && !(p.revents & (POLLHUP | POLLERR | POLLNVAL));
}
