/*
 * Reads a window's pixels back from the X server as 0x00RRGGBB words, and gives an empty vector
 * when the server returns no image.
 */
#include "GLSdlWindowFixture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

std::vector<uint32_t> WindowPixels(const WindowInfo& wi, int width, int height)
{
    Display* display = static_cast<Display*>(wi.displayConnection);
    const Window x11 = static_cast<Window>(reinterpret_cast<uintptr_t>(wi.windowHandle));
    // Waits until the server has handled the requests already sent on this connection, so that
    // they show in the image.
    XSync(display, False);
    XImage* image = XGetImage(display, x11, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height),
                              AllPlanes, ZPixmap);
    if (!image)
        return {};
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
                static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFF;
    XDestroyImage(image);
    return pixels;
}

