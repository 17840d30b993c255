// The Direct3D 11 device's window: the swap chain on our X11 window stand-in,
// resizing and vsync, beginning and finishing a present with the UI layer on
// top, GPU timing and pipeline statistics per frame, debug groups and the
// driver description.
#include "GSDevice11.h"

#include "Assertions.h"
#include "D3DAdapters.h"
#include "EmuHost.h"
#include "EmuLog.h"
#include "GSActiveConfig.h"
#include "GSLog.h"
#include "GSPerfCounters.h"

#include <fmt/format.h>
#include <imgui.h>

#include <cstdarg>
#include <cstring>

namespace {

std::wstring Widen(const std::string& text)
{
    // Each byte becomes one wide character with no decoding, which suits the ASCII text of debug
    // labels.
    return std::wstring(text.begin(), text.end());
}

// Text is cut at 511 characters, the last byte being the terminator. The argument list is used up
// by the call, so a caller can't format from it twice.
std::string FormatV(const char* format, va_list args)
{
    char buffer[512];
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    return buffer;
}

} // namespace

// Tries exclusive fullscreen if the host wants it, then a windowed chain, then the older discard
// model. On success the view exists and one black frame has been presented; on failure after a
// chain was made, the chain is given up again.
bool GSDevice11::CreateSwapChain()
{
    // Our stand-in for a Win32 window is the host's X11 window.
    if (window.type != WindowInfo::Other)
        return false;
    // The window is made once and kept, so a chain rebuilt after a vsync change lands on the same
    // one. ChangeWindow is what destroys it.
    if (!m_hwnd)
        m_hwnd = LayerCreateX11Window(window.displayConnection,
                                      static_cast<unsigned long>(reinterpret_cast<uintptr_t>(window.windowHandle)));
    RECT client = {};
    GetClientRect(m_hwnd, &client);
    // A negative extent would wrap to a huge unsigned number, so it is held at 0, which DXGI takes
    // as a request for the window's own size.
    const UINT width = static_cast<UINT>(std::max<LONG>(client.right - client.left, 0));
    const UINT height = static_cast<UINT>(std::max<LONG>(client.bottom - client.top, 0));

    DXGI_MODE_DESC mode = {};
    ComRef<IDXGIOutput> output;
    m_exclusiveFullscreen = false;
    uint32_t fsWidth = 0, fsHeight = 0;
    float fsRefresh = 0.0f;
    if (HostWantsFullscreen() && RequestedFullscreenMode(&fsWidth, &fsHeight, &fsRefresh))
        m_exclusiveFullscreen = FindFullscreenMode(m_factory.get(), m_hwnd, fsWidth, fsHeight, fsRefresh,
                                                   DXGI_FORMAT_R8G8B8A8_UNORM, &mode, &output);
    // The replacement is written to vsyncMode itself and before the description is filled in, so
    // the buffer count below and the later present interval both follow it.
    if (m_exclusiveFullscreen && vsyncMode == VSyncMode::Mailbox) {
        EmuLog::writeFmt(2, 0, "D3D11: Using FIFO instead of Mailbox vsync due to exclusive fullscreen.");
        vsyncMode = VSyncMode::FIFO;
    }
    // Exclusive fullscreen uses the flip model even when the blit chain is configured.
    m_flipModel = !ActiveGSConfig.BlitSwapChain() || m_exclusiveFullscreen;

    // Mailbox gets a third buffer, so a new frame can be drawn while one is shown and another
    // waits. The other modes make do with two.
    DXGI_SWAP_CHAIN_DESC1 desc = {width, height, DXGI_FORMAT_R8G8B8A8_UNORM, 0, {1, 0},
                                  DXGI_USAGE_RENDER_TARGET_OUTPUT, vsyncMode == VSyncMode::Mailbox ? 3u : 2u,
                                  DXGI_SCALING_STRETCH,
                                  m_flipModel ? DXGI_SWAP_EFFECT_FLIP_DISCARD : DXGI_SWAP_EFFECT_DISCARD,
                                  DXGI_ALPHA_MODE_UNSPECIFIED, 0};
    m_tearingPresent = false;
    // DXGI accepts tearing only on flip-model chains and refuses it in exclusive fullscreen. The
    // member remembers the choice because presents and resizes have to agree with the creation
    // flag.
    if (m_tearingSupported && m_flipModel) {
        m_tearingPresent = !m_exclusiveFullscreen;
        if (!m_exclusiveFullscreen)
            desc.Flags |= DXGI_SWAP_CHAIN_FLAG_ALLOW_TEARING;
    }

    HRESULT hr = E_FAIL;
    if (m_exclusiveFullscreen) {
        GSInfoPrintf("D3D11: Creating a %dx%d exclusive fullscreen swap chain", mode.Width, mode.Height);
        // A copy is changed, so that the windowed attempt below still has the window's size if
        // fullscreen fails.
        DXGI_SWAP_CHAIN_DESC1 fullscreenDesc = desc;
        fullscreenDesc.Width = mode.Width;
        fullscreenDesc.Height = mode.Height;
        fullscreenDesc.Flags = DXGI_SWAP_CHAIN_FLAG_ALLOW_MODE_SWITCH;
        const DXGI_SWAP_CHAIN_FULLSCREEN_DESC fs = {mode.RefreshRate, mode.ScanlineOrdering, mode.Scaling, 0};
        // A window can carry only one flip-model chain at a time, so the old one has to go before
        // the new one is asked for.
        m_swapChain.reset();
        hr = m_factory->CreateSwapChainForHwnd(m_device.get(), m_hwnd, &fullscreenDesc, &fs, output.get(),
                                               m_swapChain.put());
        if (FAILED(hr)) {
            GSWarningPrintf("D3D11: Failed to create fullscreen swap chain: 0x%08X, trying windowed.",
                            static_cast<unsigned>(hr));
            // The description was built without tearing for fullscreen, so the flag is worked out
            // again for the windowed chain that is tried next.
            m_exclusiveFullscreen = false;
            m_tearingPresent = m_flipModel && m_tearingSupported;
            if (m_tearingPresent)
                desc.Flags |= DXGI_SWAP_CHAIN_FLAG_ALLOW_TEARING;
        }
    }
    if (!m_exclusiveFullscreen) {
        GSInfoPrintf("D3D11: Creating a %dx%d %s windowed swap chain", width, height,
                     m_flipModel ? "flip-discard" : "discard");
        m_swapChain.reset();
        hr = m_factory->CreateSwapChainForHwnd(m_device.get(), m_hwnd, &desc, nullptr, nullptr, m_swapChain.put());
    }
    // Only a flip-model failure is retried, since a failed discard chain would be the same request
    // again. The tearing flag is invalid without the flip model, so it goes from the description
    // and from later presents too.
    if (FAILED(hr) && m_flipModel) {
        GSWarningPrintf("D3D11: Failed to create a flip-discard swap chain, trying discard.");
        desc.SwapEffect = DXGI_SWAP_EFFECT_DISCARD;
        desc.Flags = 0;
        m_flipModel = false;
        m_tearingPresent = false;
        hr = m_factory->CreateSwapChainForHwnd(m_device.get(), m_hwnd, &desc, nullptr, nullptr, m_swapChain.put());
    }
    if (FAILED(hr)) {
        GSErrorPrintf("D3D11: CreateSwapChainForHwnd failed: 0x%08X", static_cast<unsigned>(hr));
        return false;
    }

    // The association has to be made through the factory that owns the chain, so the chain is
    // asked for its parent. A failure here is logged and the chain is still used.
    ComRef<IDXGIFactory5> parent;
    hr = m_swapChain->GetParent(IID_PPV_ARGS(parent.put()));
    if (FAILED(hr))
        EmuLog::writeFmt(3, 12, "D3D11: GetParent() on swap chain to get factory failed: {:08X}",
                         static_cast<uint32_t>(hr));
    else if (FAILED(hr = parent->MakeWindowAssociation(m_hwnd, DXGI_MWA_NO_WINDOW_CHANGES)))
        EmuLog::writeFmt(3, 12, "D3D11: MakeWindowAssociation() to disable ALT+ENTER failed: {:08X}",
                         static_cast<uint32_t>(hr));

    if (!CreateSwapChainView()) {
        m_swapChainView.reset();
        BOOL fullscreen = 0;
        // DXGI doesn't allow a chain to be released while it is fullscreen, so it is switched to
        // windowed first.
        if (SUCCEEDED(m_swapChain->GetFullscreenState(&fullscreen, nullptr)) && fullscreen)
            m_swapChain->SetFullscreenState(0, nullptr);
        m_swapChain.reset();
        m_exclusiveFullscreen = false;
        return false;
    }
    // The window starts black.
    const float black[4] = {0, 0, 0, 0};
    m_context->ClearRenderTargetView(m_swapChainView.get(), black);
    // The result is kept like that of any other present, so it replaces an answer left over from
    // an earlier chain, and BeginPresent sees a device lost at this point.
    m_lastPresentResult = m_swapChain->Present(0, m_tearingPresent ? DXGI_PRESENT_ALLOW_TEARING : 0);
    return true;
}

// Runs after a chain is created and after each resize. It takes the surface size from the buffer
// itself, because the buffer can differ from what was requested.
bool GSDevice11::CreateSwapChainView()
{
    ComRef<ID3D11Texture2D> buffer;
    HRESULT hr = m_swapChain->GetBuffer(0, IID_PPV_ARGS(buffer.put()));
    if (FAILED(hr)) {
        GSErrorPrintf("D3D11: GetBuffer for RTV failed: 0x%08X", static_cast<unsigned>(hr));
        return false;
    }
    D3D11_TEXTURE2D_DESC desc;
    buffer->GetDesc(&desc);
    D3D11_RENDER_TARGET_VIEW_DESC view = {desc.Format, D3D11_RTV_DIMENSION_TEXTURE2D, {0}};
    hr = m_device->CreateRenderTargetView(buffer.get(), &view, m_swapChainView.put());
    if (FAILED(hr)) {
        GSErrorPrintf("D3D11: CreateRenderTargetView for swap chain failed: 0x%08X", static_cast<unsigned>(hr));
        m_swapChainView.reset();
        return false;
    }
    // These fields set the viewport and the UI projection, and ResizeWindow compares against them
    // to see whether anything changed.
    window.surfaceWidth = desc.Width;
    window.surfaceHeight = desc.Height;
    LogDebugFormat("D3D11: Swap chain buffer size: %ux%u", desc.Width, desc.Height);
    BOOL fullscreen = 0;
    if (SUCCEEDED(m_swapChain->GetFullscreenState(&fullscreen, nullptr)) && fullscreen) {
        DXGI_SWAP_CHAIN_FULLSCREEN_DESC fs = {};
        // The rate is a fraction, so 60000 over 1001 gives about 59.94 Hz. The denominator is
        // tested because it is divided by, and a windowed chain leaves the field as it was.
        if (SUCCEEDED(m_swapChain->GetFullscreenDesc(&fs)) && fs.RefreshRate.Denominator)
            window.surfaceRefreshRate =
                static_cast<float>(fs.RefreshRate.Numerator) / static_cast<float>(fs.RefreshRate.Denominator);
    }
    return true;
}

// The view and the recorded binding are let go before the chain whose buffer they refer to.
// Calling it without a chain does nothing.
void GSDevice11::DestroySwapChain()
{
    if (!m_swapChain)
        return;
    m_swapChainView.reset();
    // A recorded view with no texture beside it is the back buffer's, as BeginPresent leaves it.
    // Views of ordinary textures stay recorded.
    if (m_state.colour && !m_state.colourTexture)
        m_state.colour.reset();
    BOOL fullscreen = 0;
    if (SUCCEEDED(m_swapChain->GetFullscreenState(&fullscreen, nullptr)) && fullscreen)
        m_swapChain->SetFullscreenState(0, nullptr);
    // Its last frame goes to the window as the chain goes.
    m_swapChain.reset();
    m_presentWaiting = false;
    m_exclusiveFullscreen = false;
}

void GSDevice11::ReleaseWindowSurface()
{
    // Keeps the window handle, so a new chain can still be created on the same window.
    DestroySwapChain();
}

// The chain goes before the window it presents to, and both go before a new window is acquired. A
// surfaceless window counts as success without a chain, and BeginPresent then skips each frame.
bool GSDevice11::ChangeWindow()
{
    DestroySwapChain();
    if (m_hwnd) {
        LayerDestroyWindow(m_hwnd);
        m_hwnd = nullptr;
    }
    if (!AcquireRenderWindow(false))
        return false;
    if (window.type == WindowInfo::Surfaceless)
        return true;
    if (!CreateSwapChain()) {
        GSInfoPrintf("D3D11: Failed to create swap chain on updated window");
        return false;
    }
    return true;
}

void GSDevice11::ResizeWindow(int32_t width, int32_t height, float scale)
{
    // In exclusive fullscreen the size belongs to the display mode, so window resizes are ignored.
    if (!m_swapChain || m_exclusiveFullscreen)
        return;
    // Stored before the size test, so a change of scale alone still takes effect.
    window.surfaceScale = scale;
    if (width == static_cast<int32_t>(window.surfaceWidth) && height == static_cast<int32_t>(window.surfaceHeight))
        return;
    // ResizeBuffers fails while a reference to a back buffer is held, so both the view and its
    // recorded copy are dropped first.
    m_swapChainView.reset();
    if (m_state.colour && !m_state.colourTexture)
        m_state.colour.reset();
    // Zero for the count and the unknown format keep what the chain has, and zero sizes take the
    // window's client area, so the arguments serve only for the comparison above. The tearing flag
    // can't change here and has to be repeated.
    const HRESULT hr =
        m_swapChain->ResizeBuffers(0, 0, 0, DXGI_FORMAT_UNKNOWN, m_tearingPresent ? DXGI_SWAP_CHAIN_FLAG_ALLOW_TEARING : 0);
    if (FAILED(hr))
        GSErrorPrintf("D3D11: ResizeBuffers() failed: 0x%08X", static_cast<unsigned>(hr));
    // Runs even if the resize failed, since the old view is already gone and the chain can't be
    // drawn to without one.
    if (!CreateSwapChainView()) {
        ReportAssertionFailure("GS/Renderers/DX11/GSDevice11", 1062, "virtual GSDevice11::ResizeWindow",
                               "Failed to recreate swap chain RTV after resize");
        DestroySwapChain();
    }
}

// Going from FIFO to Disabled only changes the arguments of later presents. Going from FIFO to
// Mailbox changes two buffers to three, so the chain is rebuilt.
void GSDevice11::SetVSyncMode(VSyncMode mode, bool allowThrottle)
{
    allowPresentThrottle = allowThrottle;
    if (mode == VSyncMode::Mailbox && m_exclusiveFullscreen) {
        EmuLog::writeFmt(2, 0, "D3D11: Using FIFO instead of Mailbox vsync due to exclusive fullscreen.");
        mode = VSyncMode::FIFO;
    }
    // Tested after the fullscreen substitution, so asking for Mailbox in exclusive fullscreen
    // while FIFO is active changes nothing.
    if (mode == vsyncMode)
        return;
    const VSyncMode old = vsyncMode;
    // Has to be stored before the rebuild, because CreateSwapChain takes the buffer count from it.
    vsyncMode = mode;
    // The buffer count follows mailbox: crossing it makes a new chain.
    if (m_swapChain && ((old == VSyncMode::Mailbox) != (mode == VSyncMode::Mailbox))) {
        DestroySwapChain();
        if (!CreateSwapChain())
            ReportAssertionFailure("GS/Renderers/DX11/GSDevice11", 778, "virtual GSDevice11::SetVSyncMode",
                                   "D3D11: Failed to recreate swap chain after vsync change.");
    }
}

GSDevice::PresentResult GSDevice11::BeginPresent(bool frameSkip)
{
    // A removed or reset device answers every frame until the front end
    // reopens it.
    if (m_lastPresentResult == DXGI_ERROR_DEVICE_REMOVED || m_lastPresentResult == DXGI_ERROR_DEVICE_RESET)
        return PresentResult::DeviceLost;
    // Also covers a surfaceless window or a chain that could not be rebuilt: rendering goes on and
    // only the present is left out.
    if (frameSkip || !m_swapChain)
        return PresentResult::FrameSkipped;
    // The system can take a chain out of fullscreen at any time, for instance when focus is lost.
    // The frame is then skipped.
    if (m_exclusiveFullscreen) {
        BOOL fullscreen = 0;
        if (FAILED(m_swapChain->GetFullscreenState(&fullscreen, nullptr)) || !fullscreen) {
            EmuHost::runNow([] {});
            return PresentResult::FrameSkipped;
        }
    }
    // Under FIFO the timing slot is closed here, before the present's own drawing. In the other
    // modes FinishPresent closes it after the UI, so the measured span differs between them.
    if (vsyncMode == VSyncMode::FIFO && m_timing.enabled)
        PollGpuTimingQueries();
    if (m_stats.enabled)
        CollectPipelineStatistics();

    const float black[4] = {0, 0, 0, 0};
    // The clear is left out when the picture will cover the whole window and overwrite it anyway.
    if (!presentCoversWindow)
        m_context->ClearRenderTargetView(m_swapChainView.get(), black);
    ID3D11RenderTargetView* view = m_swapChainView.get();
    // The back buffer is no GSTexture, so it is bound directly and the recorded state is brought
    // into line by hand. Otherwise a later BindRenderTargets would compare with targets that are
    // no longer bound. The null texture pointers are also how the resize and destroy paths
    // recognise this view.
    m_context->OMSetRenderTargets(1, &view, nullptr);
    m_state.colour = m_swapChainView;
    m_state.colour2.reset();
    m_state.depth.reset();
    m_state.rovColour.reset();
    m_state.rovDepth.reset();
    m_state.colourTexture = m_state.colour2Texture = m_state.depthTexture = nullptr;
    m_state.rovColourTexture = m_state.rovDepthTexture = nullptr;
    GSDevicePerfCounters().Add(GSPerfCounters::RenderPasses, 1);
    const int32_t w = static_cast<int32_t>(window.surfaceWidth), h = static_cast<int32_t>(window.surfaceHeight);
    SetViewport(w, h);
    SetScissor(GSRect{0, 0, w, h});
    return PresentResult::OK;
}

void GSDevice11::ShowPresentedFrame(bool whenDrawn)
{
    // A swap chain may keep a presented frame until its passes are drawn
    // (ours on a software driver does, see the layer's swap chain); an idle
    // moment hands it over only when that costs no wait.
    if (!m_presentWaiting || !m_context)
        return;
    // An event query answers S_OK only when the GPU has finished everything issued before it. The
    // flag keeps the question itself from flushing, so an unfinished frame is left for a later
    // call.
    if (whenDrawn && m_presentDrawn &&
        m_context->GetData(m_presentDrawn.get(), nullptr, 0, D3D11_ASYNC_GETDATA_DONOTFLUSH) != S_OK)
        return;
    // Cleared so that one present causes at most one flush here.
    m_presentWaiting = false;
    m_context->Flush();
}

// Draws the UI into the bound back buffer, closes the frame's queries, presents, and opens the
// query slots for the next frame. Slots therefore run from one present to the next.
void GSDevice11::FinishPresent()
{
    RenderImGui();
    if (vsyncMode != VSyncMode::FIFO && m_timing.enabled)
        PollGpuTimingQueries();
    if (m_stats.enabled)
        CollectPipelineStatistics();
    // Takes the back buffer off the pipeline before it is handed over, so the recorded state
    // doesn't keep the chain's view between frames.
    BindRenderTargets(nullptr, nullptr, nullptr);
    // Only FIFO waits for the display. Mailbox and Disabled both use interval 0, but Disabled
    // alone may tear, and DXGI accepts the tearing flag only with that interval.
    const UINT interval = vsyncMode == VSyncMode::FIFO ? 1 : 0;
    const UINT flags = vsyncMode == VSyncMode::Disabled && m_tearingPresent ? DXGI_PRESENT_ALLOW_TEARING : 0;
    // Kept: a removed device turns the next BeginPresent into a device loss.
    m_lastPresentResult = m_swapChain ? m_swapChain->Present(interval, flags) : S_OK;
    if (m_swapChain && SUCCEEDED(m_lastPresentResult)) {
        // One event query is made on first use and then reused. Ending it right after the present
        // marks the point that ShowPresentedFrame polls for.
        const D3D11_QUERY_DESC event = {D3D11_QUERY_EVENT, 0};
        if (m_presentDrawn || SUCCEEDED(m_device->CreateQuery(&event, m_presentDrawn.put())))
            m_context->End(m_presentDrawn.get());
        m_presentWaiting = true;
    }
    // The first query is tested because the slots may not have been created, and the ring is asked
    // because a slot still in flight must not be started again.
    if (m_timing.enabled && m_timing.disjoint[0] && m_timing.ring.CanOpen())
        OpenTimingSlot();
    if (m_stats.enabled && m_stats.queries[0] && m_stats.ring.CanOpen())
        OpenPipelineStatsSlot();
}

// Adds up the finished slots from the oldest on and stops at the first that isn't ready, which
// keeps the order. Then it ends the slot that has been counting, whose result is read on a later
// call.
void GSDevice11::CollectPipelineStatistics()
{
    GpuQueryRing& ring = m_stats.ring;
    while (ring.inFlight) {
        D3D11_QUERY_DATA_PIPELINE_STATISTICS data = {};
        if (m_context->GetData(m_stats.queries[ring.readIndex].get(), &data, sizeof(data), 0) != S_OK)
            break;
        m_gpuTotals.vertexInvocations += data.VSInvocations;
        m_gpuTotals.pixelInvocations += data.PSInvocations;
        ring.Retire();
    }
    if (ring.open) {
        m_context->End(m_stats.queries[ring.writeIndex].get());
        ring.Close();
    }
}

void GSDevice11::PollGpuTimingQueries()
{
    GpuQueryRing& ring = m_timing.ring;
    while (ring.inFlight) {
        D3D11_QUERY_DATA_TIMESTAMP_DISJOINT disjoint = {};
        // The disjoint result is read first because it says whether the two timestamps can be used
        // and gives the frequency to divide by. Without a flush, a result that isn't ready is
        // simply left for the next poll.
        if (m_context->GetData(m_timing.disjoint[ring.readIndex].get(), &disjoint, sizeof(disjoint),
                               D3D11_ASYNC_GETDATA_DONOTFLUSH) != S_OK)
            break;
        // The clock changed or stopped during the span, so its difference means nothing. The whole
        // ring is reset, not just this slot.
        if (disjoint.Disjoint) {
            LogDebugFormat("D3D11: GPU timing disjoint, resetting.");
            ring.Reset();
            return;
        }
        UINT64 start = 0, end = 0;
        if (m_context->GetData(m_timing.start[ring.readIndex].get(), &start, sizeof(start),
                               D3D11_ASYNC_GETDATA_DONOTFLUSH) != S_OK ||
            m_context->GetData(m_timing.end[ring.readIndex].get(), &end, sizeof(end),
                               D3D11_ASYNC_GETDATA_DONOTFLUSH) != S_OK)
            break;
        // The frequency is in ticks per second. At 25,000,000 Hz there are 25,000 ticks to a
        // millisecond, so a difference of 200,000 adds 8 ms.
        m_gpuTotals.milliseconds += static_cast<float>(static_cast<double>(end - start) /
                                                       (static_cast<double>(disjoint.Frequency) / 1000.0));
        ring.Retire();
    }
    if (ring.open) {
        // The end timestamp has to fall inside the disjoint bracket, so it is issued before the
        // bracket is closed.
        m_context->End(m_timing.end[ring.writeIndex].get());
        m_context->End(m_timing.disjoint[ring.writeIndex].get());
        ring.Close();
    }
}

// Either all slots get their three queries or none stays: a failure part of the way releases those
// already made. The first slot opens at once, so measuring starts with the current frame.
bool GSDevice11::CreateTimingQueries()
{
    for (uint32_t i = 0; i < GpuQueryRing::kSlots; i++) {
        const D3D11_QUERY_DESC disjoint = {D3D11_QUERY_TIMESTAMP_DISJOINT, 0};
        const D3D11_QUERY_DESC stamp = {D3D11_QUERY_TIMESTAMP, 0};
        if (FAILED(m_device->CreateQuery(&disjoint, m_timing.disjoint[i].put())) ||
            FAILED(m_device->CreateQuery(&stamp, m_timing.start[i].put())) ||
            FAILED(m_device->CreateQuery(&stamp, m_timing.end[i].put()))) {
            DestroyTimingQueries();
            return false;
        }
    }
    if (m_timing.ring.CanOpen())
        OpenTimingSlot();
    return true;
}

void GSDevice11::OpenTimingSlot()
{
    // The disjoint query brackets the span and so has a begin, while a timestamp has only an end,
    // which records the moment. The caller must have checked that the ring can open a slot.
    m_context->Begin(m_timing.disjoint[m_timing.ring.writeIndex].get());
    m_context->End(m_timing.start[m_timing.ring.writeIndex].get());
    m_timing.ring.open = true;
}

void GSDevice11::DestroyTimingQueries()
{
    if (m_timing.ring.open && m_timing.start[m_timing.ring.writeIndex])
        m_context->End(m_timing.start[m_timing.ring.writeIndex].get());
    for (uint32_t i = 0; i < GpuQueryRing::kSlots; i++) {
        m_timing.disjoint[i].reset();
        m_timing.start[i].reset();
        m_timing.end[i].reset();
    }
    m_timing.ring.Reset();
}

bool GSDevice11::EnableGpuTiming(bool enable)
{
    // Asking for the state already in force does nothing, so repeated calls neither rebuild the
    // queries nor lose pending results.
    if (static_cast<bool>(m_timing.enabled) == enable)
        return true;
    if (enable) {
        if (!CreateTimingQueries())
            return false;
        // Set only once the queries exist, because the present path polls them as soon as the flag
        // is on.
        m_timing.enabled = 1;
        return true;
    }
    DestroyTimingQueries();
    m_timing.enabled = 0;
    return true;
}

bool GSDevice11::CreatePipelineStatsQueries()
{
    const D3D11_QUERY_DESC desc = {D3D11_QUERY_PIPELINE_STATISTICS, 0};
    for (auto& query : m_stats.queries)
        if (FAILED(m_device->CreateQuery(&desc, query.put()))) {
            // A partly filled set is released whole, so testing the first query is enough to know
            // whether all of them exist.
            for (auto& made : m_stats.queries)
                made.reset();
            return false;
        }
    if (m_stats.ring.CanOpen())
        OpenPipelineStatsSlot();
    return true;
}

void GSDevice11::OpenPipelineStatsSlot()
{
    m_context->Begin(m_stats.queries[m_stats.ring.writeIndex].get());
    m_stats.ring.open = true;
}

void GSDevice11::DestroyPipelineStatsQueries()
{
    // A query that has begun is ended before it is released. The context is tested too, so this
    // can also run when it is already gone.
    if (m_stats.ring.open && m_stats.queries[m_stats.ring.writeIndex] && m_context)
        m_context->End(m_stats.queries[m_stats.ring.writeIndex].get());
    for (auto& query : m_stats.queries)
        query.reset();
    m_stats.ring.Reset();
}

bool GSDevice11::EnablePipelineStatistics(bool enable)
{
    m_stats.enabled = enable;
    if (enable) {
        if (!CreatePipelineStatsQueries()) {
            // The flag was raised before the queries were made, so a failure takes it back and the
            // present path leaves them alone.
            m_stats.enabled = 0;
            return false;
        }
        return true;
    }
    DestroyPipelineStatsQueries();
    return true;
}

// Draws into whatever BeginPresent has bound, using the same vertex and index rings as the other
// draws. No finished UI frame means nothing is drawn.
void GSDevice11::RenderImGui()
{
    const ImDrawData* draw = EndImGuiFrame();
    if (!draw)
        return;

    const float w = static_cast<float>(window.surfaceWidth), h = static_cast<float>(window.surfaceHeight);
    // Maps pixels with the origin at the top left to clip space. With a 1280x720 surface, x = 640
    // gives 2 / 1280 * 640 - 1 = 0, y = 0 gives 1 and y = 720 gives -1. The translation is in the
    // last four values.
    const float projection[16] = {2.0f / w, 0, 0, 0, 0, -2.0f / h, 0, 0, 0, 0, 0.5f, 0, -1.0f, 1.0f, 0.5f, 1.0f};
    static_assert(sizeof(projection) == sizeof(m_imgui.constants.cached));
    m_imgui.constants.Update(m_context.get(), projection);
    // The UI binds the shared ring with its own vertex size, so the previous stride is remembered
    // and put back at the end.
    const UINT recordedStride = m_state.vertexStride;
    SetVertexBuffer(m_vertexRing.get(), sizeof(ImDrawVert));
    SetInputLayout(m_imgui.layout.get());
    SetTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    SetVertexShader(m_imgui.vs.get(), m_imgui.constants.buffer.get());
    SetPixelShader(m_imgui.ps.get(), nullptr);
    SetBlendState(m_imgui.blend.get(), 0);
    SetDepthStencilState(m_convert.depthStencil[0].get(), 0);
    SetPixelSampler(m_convert.linear.get());

    for (int n = 0; n < draw->CmdListsCount; n++) {
        const ImDrawList* list = draw->CmdLists[n];
        const uint32_t vertices = static_cast<uint32_t>(list->VtxBuffer.Size);
        const uint32_t indices = static_cast<uint32_t>(list->IdxBuffer.Size);
        // More indices than the ring holds would draw indices never
        // uploaded: such a list is skipped.
        if (indices > kImGuiMaxIndices) {
            // The warning comes once per device, as the same oversized list is likely to return
            // every frame.
            if (!m_warnedUiIndices)
                GSWarningPrintf("D3D11: Skipping a UI draw list of %u indices.", indices);
            m_warnedUiIndices = true;
            continue;
        }
        const uint32_t stride = sizeof(ImDrawVert);
        // The UI's vertices start on 32-byte steps of the ring; a list larger
        // than the ring is skipped.
        const uint32_t bytes = (stride * vertices + 31) & ~31u;
        // The product is taken in 64 bits, so a very large vertex count can't wrap around and pass
        // the test.
        if (uint64_t{stride} * vertices > kVertexBufferSize)
            continue;
        // Rounded up to a whole number of vertices, because the draw addresses the ring by vertex
        // and not by byte. With a 20-byte vertex, position 64 moves to 80, which is vertex 4.
        uint32_t start = (m_vertexPosition + stride - 1) / stride * stride;
        D3D11_MAP type = D3D11_MAP_WRITE_NO_OVERWRITE;
        // Writing without overwrite promises not to touch data the GPU may still read. When the
        // list doesn't fit in the rest of the ring, discard supplies fresh memory and writing
        // starts again at 0.
        if (uint64_t{start} + bytes > kVertexBufferSize) {
            start = 0;
            type = D3D11_MAP_WRITE_DISCARD;
        }
        D3D11_MAPPED_SUBRESOURCE map = {};
        if (FAILED(m_context->Map(m_vertexRing.get(), 0, type, 0, &map)) || !map.pData)
            continue;
        std::memcpy(static_cast<uint8_t*>(map.pData) + start, list->VtxBuffer.Data, size_t{stride} * vertices);
        m_context->Unmap(m_vertexRing.get(), 0);
        m_vertexPosition = start + bytes;
        const uint32_t listVertexStart = start / stride;

        static_assert(sizeof(ImDrawIdx) == 2);
        // Sets indexStart for this list, which the draws below add to their own offsets. Without
        // its indices the list can't be drawn and is passed over.
        if (!UploadIndices(list->IdxBuffer.Data, indices))
            continue;
        for (const ImDrawCmd& cmd : list->CmdBuffer) {
            // The rectangle holds left, top, right and bottom in x, y, z and w. An empty or
            // inverted one shows nothing, so its draw is dropped.
            if (cmd.ClipRect.z <= cmd.ClipRect.x || cmd.ClipRect.w <= cmd.ClipRect.y)
                continue;
            SetScissor(GSRect{static_cast<int32_t>(cmd.ClipRect.x), static_cast<int32_t>(cmd.ClipRect.y),
                              static_cast<int32_t>(cmd.ClipRect.z), static_cast<int32_t>(cmd.ClipRect.w)});
            // The UI's texture identifier is a raw shader view with no GSTexture behind it, so it
            // goes straight into the pending slot and the texture recorded there is cleared.
            m_state.pendingResources[0] = static_cast<ID3D11ShaderResourceView*>(cmd.GetTexID());
            m_state.pendingTextures[0] = nullptr;
            SendPendingPixelState();
            // Offsets inside the list are added to where the list landed in the rings: with
            // indexStart 300, a command at index 6 starts at 306.
            m_context->DrawIndexed(cmd.ElemCount, cmd.IdxOffset + indexStart,
                                   static_cast<INT>(cmd.VtxOffset + listVertexStart));
        }
    }
    // Skipped when no buffer had been bound or the stride was the same, since the ring is then
    // already bound as it was.
    if (recordedStride && recordedStride != sizeof(ImDrawVert))
        SetVertexBuffer(m_vertexRing.get(), recordedStride);
}

std::string GSDevice11::DescribeDriver() const
{
    std::string text;
    switch (m_featureLevel) {
    case D3D_FEATURE_LEVEL_10_0: text = "D3D_FEATURE_LEVEL_10_0\n"; break;
    case D3D_FEATURE_LEVEL_11_0: text = "D3D_FEATURE_LEVEL_11_0\n"; break;
    default: text = "Unknown Feature Level\n"; break;
    }
    ComRef<IDXGIDevice> dxgi;
    ComRef<IDXGIAdapter> adapter;
    ComRef<IDXGIAdapter1> adapter1;
    DXGI_ADAPTER_DESC1 desc;
    // Each step needs the one before it, and the description is read only when all of them
    // succeed. If one fails, the text holds the feature level alone.
    if (m_device && SUCCEEDED(m_device->QueryInterface(IID_PPV_ARGS(dxgi.put()))) &&
        SUCCEEDED(dxgi->GetAdapter(adapter.put())) &&
        SUCCEEDED(adapter->QueryInterface(IID_PPV_ARGS(adapter1.put()))) && SUCCEEDED(adapter1->GetDesc1(&desc))) {
        text += fmt::format("VID: 0x{:04X} PID: 0x{:04X}\n", desc.VendorId, desc.DeviceId);
        text += GetAdapterName(adapter1.get()) + "\n";
        const std::string version = GetDriverVersionFromRegistry(desc.AdapterLuid);
        if (!version.empty())
            text += "Driver Version: " + version;
    }
    return text;
}

// Doesn't test the annotation interface, so callers have to do that first. It also uses up the
// argument list, which the caller still has to end.
void GSDevice11::Annotate(bool marker, const char* format, va_list args)
{
    const std::wstring text = Widen(FormatV(format, args));
    if (marker)
        m_annotation->SetMarker(text.c_str());
    else
        m_annotation->BeginEvent(text.c_str());
}

void GSDevice11::BeginDebugGroup(const char* format, ...)
{
    // Leaves before any formatting, so debug groups cost next to nothing when the interface is
    // absent. EndDebugGroup makes the same test, which keeps begins and ends paired.
    if (!m_annotation)
        return;
    va_list args;
    va_start(args, format);
    Annotate(false, format, args);
    va_end(args);
}

void GSDevice11::EndDebugGroup()
{
    if (m_annotation)
        m_annotation->EndEvent();
}

// The category is not used: annotations carry text only.
void GSDevice11::AddDebugMarker(int32_t, const char* format, ...)
{
    if (!m_annotation)
        return;
    va_list args;
    va_start(args, format);
    Annotate(true, format, args);
    va_end(args);
}
