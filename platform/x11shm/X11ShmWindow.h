// An X11 window shown from a shared-memory image (MIT-SHM). Mesa's EGL swap
// on a software driver sends the whole window through the X socket each
// frame; a frame read back from GL is handed over here instead, and the
// server copies it from memory it shares with us.
#pragma once

#include <cstdint>
#include <memory>

class X11ShmWindow {
public:
    // Null when the display has no usable MIT-SHM (a remote server, a
    // refused attach) or the window's visual is not 24-bit BGRX in 32-bit
    // words, which the GL read-back writes directly.
    // A server that refuses to attach our memory is told to `refused`
    // (when given), at creation or at a later size.
    using RefusalReport = void (*)();
    static std::unique_ptr<X11ShmWindow> Create(void* display, unsigned long window, RefusalReport refused = nullptr);
    ~X11ShmWindow();
    X11ShmWindow(const X11ShmWindow&) = delete;
    X11ShmWindow& operator=(const X11ShmWindow&) = delete;

    // The window's current size, from the server (one round trip).
    bool QueryWindowSize(uint32_t& width, uint32_t& height) const;
    // The image for a frame of this size, its rows top-down, four bytes a
    // pixel (B, G, R, X), once the server is done with the last frame; null
    // when no segment of that size can be made.
    uint8_t* BeginFrame(uint32_t width, uint32_t height);
    // Sends the image drawn since BeginFrame to the window without waiting
    // for the server.
    void ShowFrame();
    // The connection is gone: nothing more is sent to the server, the
    // destructor included (a request on a dead connection ends in Xlib's
    // I/O error handler, which may not return).
    void ForgetServer();

private:
    X11ShmWindow() = default;
    bool MakeImage(uint32_t width, uint32_t height);
    void FreeImage();
    // The segment and the image struct, without a word to the server.
    void FreeLocalImage();

    struct Handles;
    std::unique_ptr<Handles> m_x;
    bool m_putPending = false;
    RefusalReport m_refused = nullptr;
};
