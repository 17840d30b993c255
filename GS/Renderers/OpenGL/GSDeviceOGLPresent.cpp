// The OpenGL device's window side: closing, the window surface, vsync,
// presenting with device-loss detection, GPU timing and pipeline statistics
// (polled, never waited for), the UI layer and the debug output.
#include "GSDeviceOGL.h"

#include "EmuHost.h"
#include "EmuLog.h"
#include "GLContextEGL.h"
#include "GSLog.h"
#include "GSPerfCounters.h"
#include "GSState.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include <glad/egl.h>

namespace {

const char* DebugTypeLabel(GLenum type)
{
    switch (type) {
    case GL_DEBUG_TYPE_ERROR: return "Error";
    case GL_DEBUG_TYPE_DEPRECATED_BEHAVIOR: return "Deprecated bhv";
    case GL_DEBUG_TYPE_UNDEFINED_BEHAVIOR: return "Undefined bhv";
    case GL_DEBUG_TYPE_PORTABILITY: return "Portability";
    case GL_DEBUG_TYPE_PERFORMANCE: return "Perf";
    case GL_DEBUG_TYPE_OTHER: return "Oth";
    default: return "TTT";
    }
}

// The id is looked at only when the severity is none of the three known ones, and an unknown id
// then gives an empty label.
const char* DebugSeverityLabel(GLenum severity, GLuint id)
{
    switch (severity) {
    case GL_DEBUG_SEVERITY_HIGH: return "High";
    case GL_DEBUG_SEVERITY_MEDIUM: return "Mid";
    case GL_DEBUG_SEVERITY_LOW: return "Low";
    default: break;
    }
    switch (id) {
    case 0xB0B0: return "REG";
    case 0xD0D0: return "EXTRA";
    case 0xFEAD: return "Cache";
    default: return "";
    }
}

void GLAD_API_PTR GLDebugMessageCallback(GLenum source, GLenum type, GLuint id, GLenum severity, GLsizei length,
                                         const GLchar* message, const void*)
{
    // Drops messages inserted by the application itself, debug group markers and plain
    // notifications, which would otherwise fill the error log.
    if (source == GL_DEBUG_SOURCE_APPLICATION || type == GL_DEBUG_TYPE_PUSH_GROUP ||
        type == GL_DEBUG_TYPE_POP_GROUP || severity == GL_DEBUG_SEVERITY_NOTIFICATION)
        return;
    // A negative length marks a null-terminated message; otherwise the text ends at length.
    const std::string text = length < 0 ? std::string(message) : std::string(message, static_cast<size_t>(length));
    // The draw the message came from, as the draw dumps number it.
    const int32_t draw = static_cast<int32_t>(static_cast<uint32_t>(GSState::drawSerial));
    GSErrorPrintf("T:%s\tID:%d\tS:%s\t=> %s", DebugTypeLabel(type), draw, DebugSeverityLabel(severity, id),
                  text.c_str());
}

} // namespace

void GSDeviceOGL::EnableDebugOutput()
{
    glDebugMessageCallback(GLDebugMessageCallback, nullptr);
    // Everything is switched on first and the one ignored id off afterwards. In the other order
    // this call would switch it back on.
    glDebugMessageControl(GL_DONT_CARE, GL_DONT_CARE, GL_DONT_CARE, 0, nullptr, GL_TRUE);
    const GLuint ignored = 131076;
    glDebugMessageControl(GL_DEBUG_SOURCE_API, GL_DEBUG_TYPE_OTHER, GL_DONT_CARE, 1, &ignored, GL_FALSE);
    glEnable(GL_DEBUG_OUTPUT);
}

// The first name stands for the whole set, as the names are generated and deleted together. Needs
// the context to be current.
void GSDeviceOGL::DestroyTimingQueries()
{
    if (!m_timing.queries[0])
        return;
    // An open query is ended before its name is deleted, so that no timer stays active and blocks
    // the next glBeginQuery.
    if (m_timing.ring.open)
        glEndQuery(GL_TIME_ELAPSED);
    glDeleteQueries(GpuQueryRing::kSlots, m_timing.queries);
    // Zeroed names make a second call return at the top.
    for (GLuint& q : m_timing.queries)
        q = 0;
    m_timing.ring.Reset();
}

void GSDeviceOGL::DestroyStatisticsQueries()
{
    if (!m_stats.queries[0][0])
        return;
    if (m_stats.ring.open) {
        glEndQuery(GL_VERTEX_SHADER_INVOCATIONS);
        glEndQuery(GL_FRAGMENT_SHADER_INVOCATIONS);
    }
    // The pairs lie next to each other in memory, so the two-dimensional array is passed as one
    // flat run of kSlots * 2 names.
    glDeleteQueries(GpuQueryRing::kSlots * 2, &m_stats.queries[0][0]);
    for (auto& pair : m_stats.queries)
        pair[0] = pair[1] = 0;
    m_stats.ring.Reset();
}

// The order matters: the last frame needs the surface, and queries, programs and objects can be
// deleted only while the context is current, so it is released and destroyed last. Without a
// context only the base class has anything to close.
void GSDeviceOGL::CloseDevice()
{
    // The run's last frame is not lost with the surface.
    ShowPresentedFrame();
    GSDevice::CloseDevice();
    if (!m_context)
        return;
    // Timing and statistics go with their queries: a reopened device makes
    // them again once asked to.
    DestroyTimingQueries();
    DestroyStatisticsQueries();
    // With the flag left set, a later EnableGpuTiming(true) would return early and never generate
    // new queries.
    m_timing.enabled = 0;
    m_stats.enabled = 0;
    m_programCache.Close();
    DestroyGLObjects();
    // The cached framebuffer name died with its object, and ClearWindowSurface would bind it again
    // in a new context.
    g_glState.drawFramebuffer = 0;
    m_context->ReleaseCurrent();
    m_context.reset();
}

// An empty WindowInfo asks the context to go on without a surface. A failure is only logged.
void GSDeviceOGL::ReleaseWindowSurface()
{
    window = WindowInfo{};
    if (m_context && !m_context->ChangeSurface(window))
        GSErrorPrintf("GL: Failed to switch to surfaceless");
}

// The old surface is let go before the new window is acquired. Ending up without a surface counts
// as success, and the swap interval and first clear are then skipped.
bool GSDeviceOGL::ChangeWindow()
{
    ReleaseWindowSurface();
    if (!AcquireRenderWindow(false))
        return false;
    if (!m_context || !m_context->ChangeSurface(window)) {
        GSErrorPrintf("GL: Failed to change surface");
        return false;
    }
    // The context's own record replaces the requested one, so the size used from here on is that
    // of the real surface.
    window = m_context->GetWindowInfo();
    if (!HasWindowSurface())
        return true;
    ApplySwapInterval();
    ClearWindowSurface();
    return true;
}

void GSDeviceOGL::ResizeWindow(int32_t width, int32_t height, float scale)
{
    // The scale is stored even when the size is unchanged and nothing else is done.
    window.surfaceScale = scale;
    if (!m_context || !HasWindowSurface() ||
        (static_cast<uint32_t>(width) == window.surfaceWidth && static_cast<uint32_t>(height) == window.surfaceHeight))
        return;
    m_context->ResizeSurface(static_cast<uint32_t>(width), static_cast<uint32_t>(height));
    window = m_context->GetWindowInfo();
}

// Shows one black frame. It uses plain GL calls that go round the state cache, so the cached
// framebuffer and the scissor test are put back at the end.
void GSDeviceOGL::ClearWindowSurface()
{
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // The scissor would limit glClear to the last draw's rectangle.
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // eglGetError reports only the latest EGL call, so it is read directly after the failed swap.
    // Other swap errors do not mark the device as lost.
    if (m_context && !m_context->SwapBuffers() && eglGetError() == EGL_CONTEXT_LOST)
        m_deviceLost = true;
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, g_glState.drawFramebuffer);
    glEnable(GL_SCISSOR_TEST);
}

void GSDeviceOGL::SetVSyncMode(VSyncMode mode, bool allowThrottle)
{
    // The throttle flag is taken over even if the mode stays the same.
    allowPresentThrottle = allowThrottle;
    if (mode == vsyncMode)
        return;
    vsyncMode = mode;
    ApplySwapInterval();
}

void GSDeviceOGL::ApplySwapInterval()
{
    if (!HasWindowSurface() || !m_context)
        return;
    // Mailbox has no swap interval of its own here and becomes FIFO. The stored mode changes too,
    // so asking for Mailbox again does not match it and applies the interval once more.
    if (vsyncMode == VSyncMode::Mailbox)
        vsyncMode = VSyncMode::FIFO;
    const int32_t interval = vsyncMode == VSyncMode::FIFO ? 1 : 0;
    GLint saved = 0;
    // The binding is asked from GL, not taken from the cache, so exactly what was bound is
    // restored after the window framebuffer has been in use.
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &saved);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    if (!m_context->SetSwapInterval(interval))
        EmuLog::writeFmt(2, 16, "GL: Failed to set swap interval to {}", interval);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(saved));
}

// Starts a present, and FinishPresent completes it. The frame held back by the last FinishPresent
// is shown first, even if this one is skipped. A lost device is reported on every call until it is
// reopened, because nothing here clears the flag.
GSDevice::PresentResult GSDeviceOGL::BeginPresent(bool frameSkip)
{
    // A reset context or a lost surface is reported once the renderer can
    // reopen the device.
    if (!m_deviceLost && glGetGraphicsResetStatus && glGetGraphicsResetStatus() != GL_NO_ERROR)
        m_deviceLost = true;
    if (m_deviceLost)
        return PresentResult::DeviceLost;
    ShowPresentedFrame();
    if (frameSkip || !HasWindowSurface())
        return PresentResult::FrameSkipped;
    // This also ends the open statistics pair, so the present and UI draws that follow are not
    // counted.
    if (m_stats.enabled)
        CollectPipelineStatistics();
    g_glState.BindDrawFramebuffer(0);
    // glClear obeys the colour mask, so a mask left by a draw would keep channels of the old image
    // in the bars.
    g_glState.SetColorMask(15);
    if (!presentCoversWindow)
        ClearOutsidePresent();
    // Set after the bars are cleared, as that leaves the scissor on the last bar drawn.
    g_glState.SetViewport(window.surfaceWidth, window.surfaceHeight);
    g_glState.SetScissor(0, 0, static_cast<int32_t>(window.surfaceWidth), static_cast<int32_t>(window.surfaceHeight));
    return PresentResult::OK;
}

void GSDeviceOGL::ShowPresentedFrame(bool whenDrawn)
{
    if (m_context && !m_context->ShowSwappedFrame(whenDrawn) && eglGetError() == EGL_CONTEXT_LOST)
        m_deviceLost = true;
}

void GSDeviceOGL::ClearOutsidePresent()
{
    // Only the bars beside a picture narrower than the window: the present
    // draws over the rest, and clearing it costs a software driver a pass
    // over the whole window. Partly covered pixels are cleared too.
    const int32_t w = static_cast<int32_t>(window.surfaceWidth), h = static_cast<int32_t>(window.surfaceHeight);
    const GSRectF& a = presentOpaqueArea;
    // Limits an edge to the window, so a picture reaching past it gives no bar on that side.
    const auto edge = [](float v, int32_t limit) {
        return static_cast<int32_t>(std::clamp(v, 0.0f, static_cast<float>(limit)));
    };
    // The rectangle may come flipped, hence the minimum and maximum. Low edges round up and high
    // edges down: a left edge at 240.5 becomes 241, so the half-covered column 240 is cleared.
    const int32_t left = edge(std::ceil(std::min(a.x0, a.x1)), w), right = edge(std::floor(std::max(a.x0, a.x1)), w);
    const int32_t bottom = edge(std::ceil(std::min(a.y0, a.y1)), h), top = edge(std::floor(std::max(a.y0, a.y1)), h);
    glClearColor(0, 0, 0, 1);
    // No whole pixel is covered, so the entire window is cleared.
    if (right <= left || top <= bottom) {
        glDisable(GL_SCISSOR_TEST);
        glClear(GL_COLOR_BUFFER_BIT);
        glEnable(GL_SCISSOR_TEST);
        return;
    }
    // Scissors in GL's window coordinates, rows from the bottom, as the
    // present rectangle on this device.
    const GSRect bars[4] = {{0, 0, w, bottom}, {0, top, w, h}, {0, bottom, left, top}, {right, bottom, w, top}};
    // In a 1920x1080 window with a picture from x 240 to 1680 over the full height, the bottom and
    // top bars have no height and are skipped. The side bars cover 0 to 240 and 1680 to 1920.
    for (const GSRect& bar : bars) {
        if (bar.x1 <= bar.x0 || bar.y1 <= bar.y0)
            continue;
        g_glState.SetScissor(bar.x0, bar.y0, bar.x1, bar.y1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
}

void GSDeviceOGL::FinishPresent()
{
    RenderImGui();
    GpuQueryRing& timing = m_timing.ring;
    if (m_timing.enabled) {
        // Results are taken oldest first and the loop stops at the first one not ready, so reading
        // never makes the CPU wait for the GPU.
        while (timing.inFlight != 0) {
            GLint available = 0;
            glGetQueryObjectiv(m_timing.queries[timing.readIndex], GL_QUERY_RESULT_AVAILABLE, &available);
            if (!available)
                break;
            GLuint64 ns = 0;
            glGetQueryObjectui64v(m_timing.queries[timing.readIndex], GL_QUERY_RESULT, &ns);
            // The query counts nanoseconds. The total only grows here, with several frames added
            // at once if they became ready together.
            m_gpuTotals.milliseconds += static_cast<float>(static_cast<double>(ns) / 1000000.0);
            timing.Retire();
        }
        // Ended after the UI is drawn, so the time includes it, and after the polling, so this
        // query is first asked for at the next present.
        if (timing.open) {
            glEndQuery(GL_TIME_ELAPSED);
            timing.Close();
        }
    }
    // The frame's last passes run while the next frame is built; it reaches
    // the window at the next merge or present (ShowPresentedFrame).
    if (m_context && !m_context->SwapBuffersLater() && eglGetError() == EGL_CONTEXT_LOST)
        m_deviceLost = true;
    // The next query opens after the swap has been handed over. If all slots are still in flight
    // none opens, and the coming frame goes unmeasured.
    if (m_timing.enabled && timing.CanOpen())
        BeginTimingQuery();
    if (m_stats.enabled && m_stats.ring.CanOpen())
        BeginStatisticsPair();
}

// Needs a free slot and no open query, as GL allows one active query per target. The open flag
// tells FinishPresent and the clean-up to end it.
void GSDeviceOGL::BeginTimingQuery()
{
    glBeginQuery(GL_TIME_ELAPSED, m_timing.queries[m_timing.ring.writeIndex]);
    m_timing.ring.open = true;
}

void GSDeviceOGL::BeginStatisticsPair()
{
    glBeginQuery(GL_VERTEX_SHADER_INVOCATIONS, m_stats.queries[m_stats.ring.writeIndex][0]);
    glBeginQuery(GL_FRAGMENT_SHADER_INVOCATIONS, m_stats.queries[m_stats.ring.writeIndex][1]);
    m_stats.ring.open = true;
}

// Adds up finished pairs without waiting, then closes the pair that has been running since the
// last FinishPresent.
void GSDeviceOGL::CollectPipelineStatistics()
{
    GpuQueryRing& ring = m_stats.ring;
    while (ring.inFlight != 0) {
        GLint a = 0, b = 0;
        const GLuint* pair = m_stats.queries[ring.readIndex];
        glGetQueryObjectiv(pair[0], GL_QUERY_RESULT_AVAILABLE, &a);
        glGetQueryObjectiv(pair[1], GL_QUERY_RESULT_AVAILABLE, &b);
        // Both halves must be ready because a slot is retired as a whole.
        if (!a || !b)
            break;
        GLuint64 vs = 0, fs = 0;
        glGetQueryObjectui64v(pair[0], GL_QUERY_RESULT, &vs);
        glGetQueryObjectui64v(pair[1], GL_QUERY_RESULT, &fs);
        m_gpuTotals.vertexInvocations += vs;
        m_gpuTotals.pixelInvocations += fs;
        ring.Retire();
    }
    if (ring.open) {
        glEndQuery(GL_VERTEX_SHADER_INVOCATIONS);
        glEndQuery(GL_FRAGMENT_SHADER_INVOCATIONS);
        ring.Close();
    }
}

std::string GSDeviceOGL::DescribeDriver() const
{
    auto text = [](GLenum e) {
        // glGetString returns null on an error, and a null string must not reach the formatter.
        const GLubyte* s = glGetString(e);
        return s ? reinterpret_cast<const char*>(s) : "";
    };
    return fmt::format("OpenGL Context:\n{}\n{} {}\nGLSL: {}", text(GL_VERSION), text(GL_VENDOR), text(GL_RENDERER),
                       text(GL_SHADING_LANGUAGE_VERSION));
}

bool GSDeviceOGL::EnableGpuTiming(bool enable)
{
    // Generating names twice would lose the first set.
    if (static_cast<bool>(m_timing.enabled) == enable)
        return true;
    m_timing.enabled = enable;
    if (enable) {
        glGenQueries(GpuQueryRing::kSlots, m_timing.queries);
        if (m_timing.ring.CanOpen())
            BeginTimingQuery();
    } else {
        DestroyTimingQueries();
    }
    return true;
}

bool GSDeviceOGL::EnablePipelineStatistics(bool enable)
{
    if (static_cast<bool>(m_stats.enabled) == enable)
        return true;
    // Asking for statistics without driver support leaves them off. The clean-up below then finds
    // no names and does nothing.
    m_stats.enabled = enable && m_pipelineStatsSupported;
    if (m_stats.enabled) {
        glGenQueries(GpuQueryRing::kSlots * 2, &m_stats.queries[0][0]);
        if (m_stats.ring.CanOpen())
            BeginStatisticsPair();
    } else {
        DestroyStatisticsQueries();
    }
    // False tells the caller that the request was not met: enabling without support ends with the
    // flag at 0.
    return static_cast<bool>(m_stats.enabled) == enable;
}

// Draws the UI over the frame as the first step of FinishPresent, through the same vertex and
// index streams as the hardware draws. It relies on BeginPresent having bound the window
// framebuffer with its viewport.
void GSDeviceOGL::RenderImGui()
{
    const ImDrawData* draw = EndImGuiFrame();
    if (!draw)
        return;

    const float w = static_cast<float>(window.surfaceWidth);
    const float h = static_cast<float>(window.surfaceHeight);
    // Maps pixels with y pointing down to clip space. At 1280x720 the point (0, 0) goes to (-1,
    // 1), (640, 360) to the centre and (1280, 720) to (1, -1).
    const float projection[16] = {2.0f / w, 0, 0, 0, 0, -2.0f / h, 0, 0, 0, 0, -1.0f, 0, -1.0f, 1.0f, 0, 1.0f};
    m_imguiProgram.Use();
    m_imguiProgram.UniformMatrix4fv(0, projection);
    g_glState.BindVertexArray(m_imguiVertexArray);
    g_glState.SetBlend(true);
    g_glState.SetBlendEquation(GL_FUNC_ADD);
    // Colour is blended by the source alpha, while the alpha written is simply the source's.
    g_glState.SetBlendFactors(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ZERO);
    SetDepthStencilState(m_copyNoDepth);
    g_glState.BindSampler0(m_linearSampler);

    // The stream offsets count 20-byte vertices, and the draw below reads 16-bit indices, so an
    // ImGui built with other types must fail here.
    static_assert(sizeof(ImDrawVert) == 20 && sizeof(ImDrawIdx) == 2);
    const uint32_t vertexRoom = m_vertexStream->GetChunkSize() / sizeof(ImDrawVert);
    const uint32_t indexRoom = m_indexStream->GetChunkSize() / sizeof(ImDrawIdx);
    // Differs from an ordinary clip rectangle, so the first command sets the scissor.
    ImVec4 lastClip(-1, -1, -1, -1);
    for (int n = 0; n < draw->CmdListsCount; n++) {
        const ImDrawList* list = draw->CmdLists[n];
        const uint32_t vertices = static_cast<uint32_t>(list->VtxBuffer.Size);
        const uint32_t indices = static_cast<uint32_t>(list->IdxBuffer.Size);
        // A list larger than one chunk would be written past the mapping.
        if (vertices > vertexRoom || indices > indexRoom) {
            GSErrorPrintf("GL: UI list of %u vertices and %u indices skipped", vertices, indices);
            continue;
        }
        // Aligning to the vertex size makes indexAligned usable as a base vertex.
        const GLStreamBuffer::MappingResult vm = m_vertexStream->MapRange(sizeof(ImDrawVert), vertices * sizeof(ImDrawVert));
        std::memcpy(vm.pointer, list->VtxBuffer.Data, vertices * sizeof(ImDrawVert));
        m_vertexStream->UnmapRange(vertices * sizeof(ImDrawVert));
        const GLStreamBuffer::MappingResult im = m_indexStream->MapRange(sizeof(ImDrawIdx), indices * sizeof(ImDrawIdx));
        std::memcpy(im.pointer, list->IdxBuffer.Data, indices * sizeof(ImDrawIdx));
        m_indexStream->UnmapRange(indices * sizeof(ImDrawIdx));

        for (const ImDrawCmd& cmd : list->CmdBuffer) {
            const ImVec4& clip = cmd.ClipRect;
            // Skips rectangles with no area, which would otherwise give glScissor a zero or
            // negative size.
            if (clip.z <= clip.x || clip.w <= clip.y)
                continue;
            if (clip.x != lastClip.x || clip.y != lastClip.y || clip.z != lastClip.z || clip.w != lastClip.w) {
                const GLint left = static_cast<GLint>(clip.x);
                const GLint top = static_cast<GLint>(clip.y);
                const GLint right = static_cast<GLint>(clip.z);
                const GLint bottom = static_cast<GLint>(clip.w);
                // ImGui counts rows from the top and GL from the bottom. In a window 720 high, a
                // clip from y 100 to 300 becomes a scissor starting at 420 with height 200.
                glScissor(left, static_cast<GLint>(window.surfaceHeight) - bottom, right - left, bottom - top);
                lastClip = clip;
            }
            g_glState.BindTextureUnit(0, static_cast<GLuint>(reinterpret_cast<uintptr_t>(cmd.GetTexID())));
            // A command's offsets are relative to its list, so the list's place in each stream is
            // added. The index offset is then turned into bytes.
            glDrawElementsBaseVertex(GL_TRIANGLES, static_cast<GLsizei>(cmd.ElemCount), GL_UNSIGNED_SHORT,
                                     reinterpret_cast<const void*>(static_cast<uintptr_t>(im.indexAligned + cmd.IdxOffset) *
                                                                   sizeof(ImDrawIdx)),
                                     static_cast<GLint>(vm.indexAligned + cmd.VtxOffset));
        }
        GSDevicePerfCounters().Add(GSPerfCounters::DrawCalls, static_cast<double>(list->CmdBuffer.Size));
    }
    g_glState.BindVertexArray(m_mainVertexArray);
    // The clip rectangles were set by direct calls that the cache did not see, so its own scissor
    // is applied again to bring GL back in step.
    glScissor(g_glState.scissor[0], g_glState.scissor[1], g_glState.scissor[2] - g_glState.scissor[0],
              g_glState.scissor[3] - g_glState.scissor[1]);
}
