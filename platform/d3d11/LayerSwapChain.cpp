// The back buffer is a texture of the device. Its frame is read back, rows
// top first as Direct3D counts them, straight into a shared-memory image of
// the window (MIT-SHM), which the X server copies without waiting for it.
// That read-back waits until the passes that drew the frame are done, so
// Present only flushes them and leaves the frame waiting; it goes out
// before anything writes the back buffer again, at a flush of the context
// (the device's sign that the passes are done), at the next Present or
// resize, and when the chain goes.
// Without one (a remote server, another visual) it shows the pixels through
// a context of the window's own X11 display (EGL cannot share one context
// between the device's display and the window's), blitted flipped, since GL
// windows count rows from the bottom; then it swaps with the sync interval
// and makes the device's context current again.
#include "LayerSwapChain.h"

#include "D3D11LayerScript.h"
#include "LayerContext.h"
#include "LayerDevice.h"
#include "LayerWindow.h"
#include "X11ShmWindow.h"

#include <vector>

namespace {

class LayerSwapChain final : public LayerObject<IDXGISwapChain1, IDXGIObject>, public LayerDevice::LatePresent {
public:
    LayerSwapChain(IDXGIFactory5* factory, LayerDevice* device, HWND window, const DXGI_SWAP_CHAIN_DESC1& desc,
                   bool fullscreen)
        : m_factory(ComRef<IDXGIFactory5>::share(factory)), m_device(ComRef<LayerDevice>::share(device)),
          m_window(window), m_desc(desc), m_fullscreen(fullscreen)
    {
    }
    ~LayerSwapChain() override
    {
        // The last frame is not lost with the chain.
        ShowWaitingFrame();
        WindowAlive();
        if (m_windowContext && m_windowContext->MakeCurrent()) {
            glDeleteFramebuffers(1, &m_readFramebuffer);
            glDeleteTextures(1, &m_windowTexture);
            m_device->MakeCurrent();
        }
    }

    HRESULT Init()
    {
        if (m_window->display) {
            m_shmWindow = X11ShmWindow::Create(m_window->display, m_window->window);
            if (!m_shmWindow && !MakeWindowContext())
                return DXGI_ERROR_UNSUPPORTED;
        }
        return MakeBackBuffer();
    }

    HRESULT GetParent(REFIID iid, void** parent) override { return m_factory->QueryInterface(iid, parent); }

    HRESULT GetBuffer(UINT index, REFIID iid, void** buffer) override
    {
        if (!buffer)
            return E_POINTER;
        *buffer = nullptr;
        if (index != 0 || LayerScript().Fails("IDXGISwapChain::GetBuffer"))
            return DXGI_ERROR_INVALID_CALL;
        return m_backBuffer->QueryInterface(iid, buffer);
    }

    HRESULT Present(UINT syncInterval, UINT flags) override
    {
        CountLayerCall("IDXGISwapChain::Present");
        // Presented twice without a write between: the waiting frame is
        // shown, then the same picture again.
        ShowWaitingFrame();
        D3D11LayerScript& script = LayerScript();
        if (script.Fails("IDXGISwapChain::Present") || m_device->ContextLost())
            return DXGI_ERROR_DEVICE_REMOVED;
        // A frame that could not be shown late ends the chain as it would
        // have ended the present.
        if (FAILED(m_lateResult))
            return m_lateResult;
        script.lastSyncInterval = syncInterval;
        script.lastPresentFlags = flags;
        // A window whose display is gone is never shown to: the swap would
        // not return.
        if (!WindowAlive())
            return DXGI_ERROR_DEVICE_REMOVED;
        if (!m_shmWindow)
            return ShowFrame(syncInterval);
        // The read-back would wait here for the passes that drew the frame:
        // it waits for them later, where the caller writes the buffer again
        // (and so waits for them anyway) or once they are done (a flush).
        glFlush();
        m_waiting = true;
        m_waitingInterval = syncInterval;
        m_device->SetLatePresent(this, static_cast<LayerTexture*>(m_backBuffer.get()));
        return S_OK;
    }

    void ShowLate() override
    {
        m_waiting = false;
        if (m_device->ContextLost()) {
            m_lateResult = DXGI_ERROR_DEVICE_REMOVED;
            return;
        }
        const HRESULT hr = ShowFrame(m_waitingInterval);
        if (FAILED(hr))
            m_lateResult = hr;
    }

    HRESULT ResizeBuffers(UINT count, UINT width, UINT height, DXGI_FORMAT format, UINT flags) override
    {
        CountLayerCall("IDXGISwapChain::ResizeBuffers");
        if (LayerScript().Fails("IDXGISwapChain::ResizeBuffers"))
            return DXGI_ERROR_INVALID_CALL;
        // The frame waiting in the old buffer, at its size.
        ShowWaitingFrame();
        if (count)
            m_desc.BufferCount = count;
        if (format != DXGI_FORMAT_UNKNOWN)
            m_desc.Format = format;
        m_desc.Width = width;
        m_desc.Height = height;
        m_desc.Flags = flags;
        return MakeBackBuffer();
    }

    HRESULT GetFullscreenState(BOOL* fullscreen, IDXGIOutput** output) override
    {
        if (output)
            *output = nullptr;
        if (fullscreen)
            *fullscreen = m_fullscreen && !LayerScript().fullscreenLeft;
        return S_OK;
    }

    HRESULT SetFullscreenState(BOOL fullscreen, IDXGIOutput*) override
    {
        CountLayerCall("IDXGISwapChain::SetFullscreenState");
        if (fullscreen && !LayerScript().fullscreenCapable)
            return DXGI_ERROR_NOT_CURRENTLY_AVAILABLE;
        m_fullscreen = fullscreen != 0;
        return S_OK;
    }

    HRESULT GetDesc1(DXGI_SWAP_CHAIN_DESC1* desc) override
    {
        if (!desc)
            return E_POINTER;
        *desc = m_desc;
        return S_OK;
    }

    HRESULT GetFullscreenDesc(DXGI_SWAP_CHAIN_FULLSCREEN_DESC* desc) override
    {
        if (!desc)
            return E_POINTER;
        *desc = m_fullscreenDesc;
        desc->Windowed = !m_fullscreen;
        return S_OK;
    }

    void SetFullscreenDesc(const DXGI_SWAP_CHAIN_FULLSCREEN_DESC& desc) { m_fullscreenDesc = desc; }

private:
    // Whether the window's display still answers; once it does not, the
    // shared-memory image sends nothing more.
    bool WindowAlive()
    {
        if (!m_window->display || LayerWindowConnectionAlive(*m_window))
            return true;
        if (m_shmWindow)
            m_shmWindow->ForgetServer();
        return false;
    }

    void ShowWaitingFrame()
    {
        if (!m_waiting)
            return;
        m_device->ForgetLatePresent(this);
        ShowLate();
    }

    // The back buffer to the window now.
    HRESULT ShowFrame(UINT syncInterval)
    {
        D3D11LayerScript& script = LayerScript();
        if (!WindowAlive())
            return DXGI_ERROR_DEVICE_REMOVED;
        const UINT width = m_desc.Width, height = m_desc.Height;
        const size_t bytes = static_cast<size_t>(width) * height * 4;
        const GLuint backBuffer = static_cast<LayerTexture*>(m_backBuffer.get())->Texture();
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        if (uint8_t* image = m_shmWindow ? m_shmWindow->BeginFrame(width, height) : nullptr) {
            // B, G, R and a fourth byte the 24-bit window ignores: its pixel words.
            glGetTextureImage(backBuffer, 0, GL_BGRA, GL_UNSIGNED_BYTE, static_cast<GLsizei>(bytes), image);
            m_shmWindow->ShowFrame();
            CountLayerCall("IDXGISwapChain::Present:shared memory");
            return S_OK;
        }
        // Kept across presents: a whole frame is too big to allocate per V-blank.
        std::vector<uint8_t>& pixels = m_pixels;
        pixels.resize(bytes);
        const LayerFormat& format = static_cast<LayerTexture*>(m_backBuffer.get())->Format();
        glGetTextureImage(backBuffer, 0, format.format, format.type, static_cast<GLsizei>(pixels.size()),
                          pixels.data());
        if (!m_window->display) {
            script.lastPresentedPixels = pixels;
            script.lastPresentedWidth = width;
            script.lastPresentedHeight = height;
            return S_OK;
        }
        // A shared-memory image refused at this size falls back to EGL's swap.
        if ((!m_windowContext && !MakeWindowContext()) || !m_windowContext->MakeCurrent())
            return DXGI_ERROR_DEVICE_REMOVED;
        if (!m_windowTexture || m_windowWidth != width || m_windowHeight != height) {
            glDeleteTextures(1, &m_windowTexture);
            glCreateTextures(GL_TEXTURE_2D, 1, &m_windowTexture);
            glTextureStorage2D(m_windowTexture, 1, GL_RGBA8, static_cast<GLsizei>(width),
                               static_cast<GLsizei>(height));
            if (!m_readFramebuffer)
                glCreateFramebuffers(1, &m_readFramebuffer);
            glNamedFramebufferTexture(m_readFramebuffer, GL_COLOR_ATTACHMENT0, m_windowTexture, 0);
            m_windowWidth = width;
            m_windowHeight = height;
        }
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
        glTextureSubImage2D(m_windowTexture, 0, 0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height),
                            format.format, format.type, pixels.data());
        glDisable(GL_SCISSOR_TEST);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        const GLint w = static_cast<GLint>(width), h = static_cast<GLint>(height);
        glBlitNamedFramebuffer(m_readFramebuffer, 0, 0, 0, w, h, 0, h, w, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        // ALLOW_TEARING presents at interval 0, as does mailbox.
        eglSwapInterval(m_windowContext->Display(), static_cast<EGLint>(syncInterval));
        // Asked again just before the swap, after the copies above.
        const bool swapped = LayerWindowConnectionAlive(*m_window) &&
                             eglSwapBuffers(m_windowContext->Display(), m_windowContext->Surface()) == EGL_TRUE;
        if (!m_device->MakeCurrent() || !swapped)
            return DXGI_ERROR_DEVICE_REMOVED;
        return S_OK;
    }

    bool MakeWindowContext()
    {
        m_windowContext = LayerOwnContext::CreateForX11Window(m_window->display, m_window->window);
        return m_windowContext != nullptr;
    }

    HRESULT MakeBackBuffer()
    {
        // A zero size follows the window's client area.
        if (m_desc.Width == 0 || m_desc.Height == 0) {
            RECT client = {};
            if (!GetClientRect(m_window, &client))
                return DXGI_ERROR_INVALID_CALL;
            m_desc.Width = static_cast<UINT>(std::max<LONG>(client.right - client.left, 1));
            m_desc.Height = static_cast<UINT>(std::max<LONG>(client.bottom - client.top, 1));
        }
        const D3D11_TEXTURE2D_DESC texture = {m_desc.Width, m_desc.Height, 1, 1, m_desc.Format, {1, 0},
                                              D3D11_USAGE_DEFAULT, D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE,
                                              0, 0};
        m_backBuffer.reset();
        return m_device->CreateTexture2D(&texture, nullptr, m_backBuffer.put());
    }

    ComRef<IDXGIFactory5> m_factory;
    ComRef<LayerDevice> m_device;
    HWND m_window;
    DXGI_SWAP_CHAIN_DESC1 m_desc;
    std::vector<uint8_t> m_pixels;
    DXGI_SWAP_CHAIN_FULLSCREEN_DESC m_fullscreenDesc = {};
    bool m_fullscreen;
    ComRef<ID3D11Texture2D> m_backBuffer;
    std::unique_ptr<X11ShmWindow> m_shmWindow;
    std::unique_ptr<LayerOwnContext> m_windowContext;
    GLuint m_windowTexture = 0;
    GLuint m_readFramebuffer = 0;
    UINT m_windowWidth = 0, m_windowHeight = 0;
    // A presented frame not shown yet, and what showing it last failed with.
    bool m_waiting = false;
    UINT m_waitingInterval = 0;
    HRESULT m_lateResult = S_OK;
};

} // namespace

HRESULT CreateLayerSwapChain(IDXGIFactory5* factory, IUnknown* device, HWND window, const DXGI_SWAP_CHAIN_DESC1& desc,
                             const DXGI_SWAP_CHAIN_FULLSCREEN_DESC* fullscreen, IDXGISwapChain1** swapChain)
{
    ComRef<ID3D11Device> d3d;
    if (!device || !window || !swapChain || FAILED(device->QueryInterface(IID_PPV_ARGS(d3d.put()))))
        return E_INVALIDARG;
    *swapChain = nullptr;
    const D3D11LayerScript& script = LayerScript();
    if (script.Fails("IDXGIFactory2::CreateSwapChainForHwnd") ||
        (desc.SwapEffect == DXGI_SWAP_EFFECT_FLIP_DISCARD &&
         script.Fails("IDXGIFactory2::CreateSwapChainForHwnd:FLIP_DISCARD")))
        return DXGI_ERROR_INVALID_CALL;
    const bool exclusive = fullscreen && !fullscreen->Windowed;
    if (exclusive && !script.fullscreenCapable)
        return DXGI_ERROR_NOT_CURRENTLY_AVAILABLE;
    if (desc.Format != DXGI_FORMAT_R8G8B8A8_UNORM && desc.Format != DXGI_FORMAT_B8G8R8A8_UNORM)
        return DXGI_ERROR_UNSUPPORTED;
    ComRef<LayerSwapChain> made(
        new LayerSwapChain(factory, static_cast<LayerDevice*>(static_cast<ID3D11Device1*>(d3d.get())), window, desc,
                           exclusive));
    if (fullscreen)
        made->SetFullscreenDesc(*fullscreen);
    const HRESULT hr = made->Init();
    if (FAILED(hr))
        return hr;
    *swapChain = made.detach();
    return S_OK;
}
