// The software renderer's object: creation, the slots around the draw (reset,
// V-sync, release) and the display output read back from GS memory.
#include "GSRendererSW.h"

#include "GS.h"
#include "GSActiveConfig.h"
#include "GSLog.h"
#include "Renderers/Common/GSDevice.h"
#include "Renderers/Common/GSTexture.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace isa_native {

namespace {

// Runs [offset, offset + count) of texture coordinates as pieces that do not
// cross GS memory's 2048 edge: f(texture start, memory start, length).
template <typename F>
void ForEachWrappedRun(int32_t origin, int32_t count, F&& f)
{
    for (int32_t done = 0; done < count;) {
        const int32_t at = (origin + done) & (kGSCoordinateEdge - 1);
        const int32_t n = std::min(count - done, kGSCoordinateEdge - at);
        f(done, at, n);
        done += n;
    }
}

} // namespace

GSRendererSW::GSRendererSW(int threads)
{
    for (auto& c : m_fzbPages)
        c.store(0, std::memory_order_relaxed);
    for (auto& c : m_texPages)
        c.store(0, std::memory_order_relaxed);
    nativeResolution = 1;
    m_tc = std::make_unique<GSTextureCacheSW>(mem, &perf);
    m_rc = GSRasterizerList::Create(threads);
    m_printStats = ScanlineStatsRequested();
    if (auto* list = dynamic_cast<GSRasterizerList*>(m_rc.get())) {
        list->SetPerfCounters(&perf);
        // The workers keep no statistics: an asked-for table that never comes
        // is said once here, not left to be wondered at.
        if (m_printStats)
            std::fputs("GS: gsstats counts only with LY1_SW_THREADS=0\n", stderr);
    } else if (auto* single = dynamic_cast<GSSingleRasterizer*>(m_rc.get()))
        single->m_scanline.countStats = m_printStats;
}

GSRendererSW::~GSRendererSW()
{
    // The workers' last references unlock pages of this object: they go first,
    // as ReleaseDrawResources has them.
    ReleaseDrawResources();
}

std::unique_ptr<GSRenderer> CreateSoftwareRenderer(int threads)
{
    InitSoftwareVertexConverters();
    try {
        return std::make_unique<GSRendererSW>(threads);
    } catch (const std::system_error& e) {
        // The list has stopped the workers it had started; the caller falls
        // back to the null renderer.
        GSErrorPrintf("GS: the software renderer could not start its %d worker threads: %s", threads, e.what());
        return nullptr;
    }
}

void GSRendererSW::SyncWorkers()
{
    if (!m_rc)
        return;
    m_rc->WaitForWorkers();
    perf.Add(GSPerfCounters::Fillrate, static_cast<double>(m_rc->CountDrawnPixels(true)));
}

void GSRendererSW::ResetGS(bool hardReset)
{
    SyncWorkers();
    if (m_tc)
        m_tc->RemoveAll();
    GSRenderer::ResetGS(hardReset);
}

void GSRendererSW::OnVSync(int field, bool registersWritten, bool idleFrame)
{
    SyncWorkers();
    m_vsyncCount++;
    GSRenderer::OnVSync(field, registersWritten, idleFrame);
    if (m_tc)
        m_tc->IncAge();
    recentTransfers.clear();
}

void GSRendererSW::CloseRasterizer()
{
    if (!m_rc)
        return;
    if (m_printStats) {
        m_rc->WaitForWorkers();
        m_rc->PrintDrawStats();
    }
    m_rc.reset();
}

void GSRendererSW::ReleaseDrawResources()
{
    CloseRasterizer();
    m_tc.reset();
    for (GSTexture*& t : m_texture)
        ReleaseHeldTexture(t);
    std::free(m_output);
    m_output = nullptr;
    m_outputBytes = 0;
}

bool GSRendererSW::EnsureStaging(size_t bytes)
{
    if (bytes <= m_outputBytes)
        return true;
    void* grown = std::aligned_alloc(32, (bytes + 31) & ~size_t{31});
    if (!grown)
        return false;
    std::free(m_output);
    m_output = static_cast<uint8_t*>(grown);
    m_outputBytes = bytes;
    return true;
}

GSTexture* GSRendererSW::RenderDisplayOutput(int circuit, float& scale, int& verticalOffset)
{
    SyncWorkers();
    verticalOffset = 0;
    const int index = circuit < 0 ? 1 : (circuit & 1);
    GSDisplayCircuit& c = display.circuit[index];
    int32_t size[2], rect[4];
    display.GetFramebufferSize(size, circuit);
    display.GetCircuitFramebufferRect(rect, circuit);
    if (rect[0] >= rect[2] || rect[1] >= rect[3])
        return nullptr;
    if (size[0] < 0 || size[1] <= 0 || c.FBW <= 0)
        return nullptr;
    GSDevice* device = GSGetCurrentDevice();
    if (!device)
        return nullptr;

    // The texture starts where the rebase moved the circuit's rectangle from,
    // so the merge's framebuffer coordinates address it directly.
    if (m_origin[index].vsync != m_vsyncCount) {
        int32_t before[2][2];
        for (int k = 0; k < 2; k++)
            before[k][0] = display.circuit[k].framebufferRect[0], before[k][1] = display.circuit[k].framebufferRect[1];
        display.RebaseFramebufferRect(circuit);
        for (int k = 0; k < 2; k++) {
            if (circuit >= 0 && k != index)
                continue;
            m_origin[k].vsync = m_vsyncCount;
            m_origin[k].x = (before[k][0] - display.circuit[k].framebufferRect[0]) & (kGSCoordinateEdge - 1);
            m_origin[k].y = (before[k][1] - display.circuit[k].framebufferRect[1]) & (kGSCoordinateEdge - 1);
        }
    }
    const int32_t originX = m_origin[index].x, originY = m_origin[index].y;

    // A frame buffer is at most FBW 63 x 64 = 4032 wide and 2048 rows high. A
    // display wrapped past y = 2048 has a size that ends above its rebased
    // rectangle: the texture covers both.
    const int32_t width = c.FBW * 64;
    const int32_t height = std::clamp(std::max(size[1], c.framebufferRect[3]), 1, kGSCoordinateEdge);
    GSTexture*& slot = m_texture[index];
    if (!device->ResizeTexture(slot, width, height, false)) {
        scale = 1.0f;
        return slot;
    }

    const uint32_t pitch = static_cast<uint32_t>(width) * 4;
    if (!EnsureStaging(static_cast<size_t>(pitch) * height)) {
        scale = 1.0f;
        return slot;
    }
    const uint32_t psm = static_cast<uint32_t>(c.PSM);
    const GSAddressHelper helper = GSAddressHelper::Make(static_cast<uint32_t>(c.FBP) * 32, static_cast<uint32_t>(c.FBW), psm);
    TEXARegister texa;
    texa.TA0 = ((psm & 0xF) == 1 || psm == PSM_PS24) ? 0x80 : 0;
    texa.TA1 = 0x80;
    ForEachWrappedRun(originY, height, [&](int32_t ty, int32_t my, int32_t rows) {
        ForEachWrappedRun(originX, width, [&](int32_t tx, int32_t mx, int32_t columns) {
            uint8_t* dst = m_output + static_cast<size_t>(ty) * pitch + static_cast<size_t>(tx) * 4;
            mem.ReadTexture(helper, GSRect{mx, my, mx + columns, my + rows}, dst, static_cast<int>(pitch), texa);
        });
    });
    slot->UploadRect(GSRect{0, 0, width, height}, m_output, pitch, 0);

    if (ActiveGSConfig.testOption(GSOptionDumpFrames) && ActiveGSConfig.shouldDumpDraw(drawSerial, GSDumpFrameNumber))
        mem.ReadImageToBuffer(GSGetDumpPath("%05lld_f%05lld_fr%d_%05x_%s.bmp", static_cast<long long>(drawSerial),
                                            static_cast<long long>(GSDumpFrameNumber), index, c.FBP * 32, GSPsmName(psm))
                                  .c_str(),
                              static_cast<uint32_t>(c.FBP) * 32, static_cast<uint32_t>(c.FBW), psm, width, height,
                              originX, originY);
    scale = 1.0f;
    return slot;
}

GSTexture* GSRendererSW::RenderFeedbackOutput(float& scale)
{
    if (!privileged)
        return nullptr;
    const uint64_t exbp = privileged->EXTBUF & 0x3FFF;
    int verticalOffset = 0;
    if (exbp == DISPFBRegister(privileged->DISPFB1).FBP * 32)
        return RenderDisplayOutput(0, scale, verticalOffset);
    if (exbp == DISPFBRegister(privileged->DISPFB2).FBP * 32)
        return RenderDisplayOutput(1, scale, verticalOffset);
    return nullptr;
}

} // namespace isa_native

void GSRegisterSoftwareRenderer()
{
    GSRegisterRendererFactory(static_cast<uint8_t>(RendererKind::Software),
                              [] { return isa_native::CreateSoftwareRenderer(ActiveGSConfig.SoftwareThreads); });
}
