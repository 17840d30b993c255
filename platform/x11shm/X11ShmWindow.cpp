#include "X11ShmWindow.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

namespace {

// XShmAttach reports a refusal (a server on another machine) as an X error,
// after the call: the handler is ours only around the attach and its sync.
bool g_attachRefused = false;
int NoteAttachRefusal(Display*, XErrorEvent*)
{
    g_attachRefused = true;
    return 0;
}

} // namespace

struct X11ShmWindow::Handles {
    Display* display = nullptr;
    Window window = 0;
    Visual* visual = nullptr;
    int depth = 0;
    GC gc = nullptr;
    XImage* image = nullptr;
    XShmSegmentInfo segment = {};
    bool attached = false;
};

std::unique_ptr<X11ShmWindow> X11ShmWindow::Create(void* display, unsigned long window, RefusalReport refused)
{
    Display* x = static_cast<Display*>(display);
    if (!x || !window || !XShmQueryExtension(x))
        return nullptr;
    XWindowAttributes attributes = {};
    if (!XGetWindowAttributes(x, window, &attributes) || !attributes.visual)
        return nullptr;
    // glReadPixels' GL_BGRA bytes are the pixel words of this layout only
    // (SDL's windows may be DirectColor: the same words, as EGL puts them).
    // Depth 24: the fourth byte is padding; a 32-bit window would take the
    // drawn alpha as its own.
    const Visual* visual = attributes.visual;
    const bool bgrx = visual->red_mask == 0xFF0000 && visual->green_mask == 0xFF00 && visual->blue_mask == 0xFF;
    if ((visual->c_class != TrueColor && visual->c_class != DirectColor) || !bgrx || attributes.depth != 24 ||
        ImageByteOrder(x) != LSBFirst)
        return nullptr;
    std::unique_ptr<X11ShmWindow> made(new X11ShmWindow);
    made->m_refused = refused;
    made->m_x = std::make_unique<Handles>();
    Handles& h = *made->m_x;
    h.display = x;
    h.window = window;
    h.visual = attributes.visual;
    h.depth = attributes.depth;
    h.segment.shmid = -1;
    h.gc = XCreateGC(x, window, 0, nullptr);
    // A first image proves the server can attach our memory.
    if (!h.gc || !made->MakeImage(static_cast<uint32_t>(attributes.width), static_cast<uint32_t>(attributes.height)))
        return nullptr;
    return made;
}

X11ShmWindow::~X11ShmWindow()
{
    if (!m_x)
        return;
    // On a dead display the host's I/O error handler may throw out of any
    // Xlib call, and a destructor must not pass that on: the host sees the
    // lost connection again at its next frame.
    try {
        FreeImage();
        if (m_x->gc)
            XFreeGC(m_x->display, m_x->gc);
    } catch (...) {
        FreeLocalImage();
    }
}

void X11ShmWindow::ForgetServer()
{
    if (!m_x)
        return;
    m_x->attached = false;
    m_x->gc = nullptr;
    m_putPending = false;
}

bool X11ShmWindow::QueryWindowSize(uint32_t& width, uint32_t& height) const
{
    XWindowAttributes attributes = {};
    if (!XGetWindowAttributes(m_x->display, m_x->window, &attributes))
        return false;
    width = static_cast<uint32_t>(attributes.width);
    height = static_cast<uint32_t>(attributes.height);
    return true;
}

bool X11ShmWindow::MakeImage(uint32_t width, uint32_t height)
{
    Handles& h = *m_x;
    if (width == 0 || height == 0)
        return false;
    h.image = XShmCreateImage(h.display, h.visual, static_cast<unsigned>(h.depth), ZPixmap, nullptr, &h.segment, width,
                              height);
    if (!h.image || h.image->bits_per_pixel != 32 || h.image->bytes_per_line != static_cast<int>(width * 4)) {
        FreeImage();
        return false;
    }
    h.segment.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(h.image->bytes_per_line) * height, IPC_CREAT | 0600);
    if (h.segment.shmid < 0) {
        FreeImage();
        return false;
    }
    void* memory = shmat(h.segment.shmid, nullptr, 0);
    // The segment goes once both sides have let go of it.
    shmctl(h.segment.shmid, IPC_RMID, nullptr);
    if (memory == reinterpret_cast<void*>(-1)) {
        h.segment.shmid = -1;
        FreeImage();
        return false;
    }
    h.segment.shmaddr = h.image->data = static_cast<char*>(memory);
    h.segment.readOnly = False;
    XSync(h.display, False);
    g_attachRefused = false;
    auto* previous = XSetErrorHandler(NoteAttachRefusal);
    const bool sent = XShmAttach(h.display, &h.segment);
    XSync(h.display, False);
    XSetErrorHandler(previous);
    h.attached = sent && !g_attachRefused;
    if (!h.attached) {
        if (m_refused)
            m_refused();
        FreeImage();
        return false;
    }
    return true;
}

void X11ShmWindow::FreeImage()
{
    Handles& h = *m_x;
    if (h.attached) {
        h.attached = false;
        // The server may still be reading the last frame.
        XShmDetach(h.display, &h.segment);
        XSync(h.display, False);
    }
    FreeLocalImage();
}

void X11ShmWindow::FreeLocalImage()
{
    Handles& h = *m_x;
    m_putPending = false;
    if (h.segment.shmaddr) {
        shmdt(h.segment.shmaddr);
        h.segment.shmaddr = nullptr;
    }
    h.segment.shmid = -1;
    if (h.image) {
        // The data is the segment, not Xlib's to free.
        h.image->data = nullptr;
        XDestroyImage(h.image);
        h.image = nullptr;
    }
}

uint8_t* X11ShmWindow::BeginFrame(uint32_t width, uint32_t height)
{
    Handles& h = *m_x;
    if (m_putPending) {
        // Requests run in order: the sync's reply means the last put is done.
        XSync(h.display, False);
        m_putPending = false;
    }
    if (!h.image || static_cast<uint32_t>(h.image->width) != width ||
        static_cast<uint32_t>(h.image->height) != height) {
        FreeImage();
        if (!MakeImage(width, height))
            return nullptr;
    }
    return reinterpret_cast<uint8_t*>(h.image->data);
}

void X11ShmWindow::ShowFrame()
{
    Handles& h = *m_x;
    if (!h.image)
        return;
    XShmPutImage(h.display, h.window, h.gc, h.image, 0, 0, 0, 0, static_cast<unsigned>(h.image->width),
                 static_cast<unsigned>(h.image->height), False);
    XFlush(h.display);
    m_putPending = true;
}
