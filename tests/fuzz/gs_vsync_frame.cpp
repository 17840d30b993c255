// A vsync from guest input: the first bytes are the privileged registers
// (PMODE, DISPFB, DISPLAY, EXTBUF, EXTDATA, EXTWRITE, ...), the rest GIF
// path 3 data; the GS state takes the data and GSframeUpdate merges and
// presents on the recording device, with every circuit given a texture.
#include "../GS/RecordingDevice.h"
#include "GS.h"
#include "GSActiveConfig.h"
#include "Renderers/Common/GSRenderer.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Gives each circuit a texture of its framebuffer rectangle's size.
class FrameRenderer final : public GSRenderer {
public:
    void DrawPrimitives() override {}
    GSTexture* RenderDisplayOutput(int circuit, float& scale, int& offset) override
    {
        scale = 1.0f;
        offset = 0;
        GSDevice* device = GSGetCurrentDevice();
        int32_t rect[4];
        display.GetCircuitFramebufferRect(rect, circuit < 0 ? 0 : circuit & 1);
        const int32_t w = std::clamp(rect[2], 1, 2048), h = std::clamp(rect[3], 1, 2048);
        GSTexture*& slot = textures[circuit == 1 ? 1 : 0];
        if (slot) {
            device->ReturnToPool(slot);
            slot = nullptr;
        }
        slot = device->AcquireTexture(w, h, 1, GSTexture::PixelFormat::Color);
        return slot;
    }
    void ReleaseDrawResources() override
    {
        for (GSTexture*& t : textures) {
            if (t)
                GSGetCurrentDevice()->ReturnToPool(t);
            t = nullptr;
        }
    }
    GSTexture* textures[2] = {nullptr, nullptr};
};

GSPrivilegedRegisters g_registers;

bool Started()
{
    static bool started = [] {
        GSRegisterDeviceFactory(12, FrontEndDevice::Make);
        // The device's CPU copies clamp every rectangle to their textures, so
        // they find nothing and took nine tenths of each input.
        FrontEndDevice::pixelWork = false;
        GSRegisterInterimRenderer([] { return std::make_unique<FrameRenderer>(); });
        FrontEndDevice::endUiFrame = [] {
            if (ImGuiContext* c = ImGui::GetCurrentContext(); c && c->WithinFrameScope)
                ImGui::Render();
        };
        GSConfig config;
        config.setOption(GSOptionFxaa, true);
        config.setOption(GSOptionShadeBoost, true);
        if (!GSstart(config, 12, &g_registers, VSyncMode::Disabled, false))
            return false;
        static_cast<RecordingDevice*>(GSGetCurrentDevice())->logCalls = false;
        return true;
    }();
    return started;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The input's block is the display registers; the rest stays zero.
    if (!Started() || size < kGSPrivilegedDisplayBytes + 1)
        return 0;
    std::memcpy(&g_registers, data, kGSPrivilegedDisplayBytes);
    const uint8_t settings = data[kGSPrivilegedDisplayBytes];
    ActiveGSConfig.DeinterlaceMode = settings % 10;
    ActiveGSConfig.PresentFilter = (settings >> 4) % 3;
    std::vector<uint8_t> units(data + kGSPrivilegedDisplayBytes + 1, data + size);
    units.resize((units.size() + 15) / 16 * 16, 0);
    GSRenderer* gs = GSGetCurrentRenderer();
    gs->ResetGS(true);
    gs->TransferGIFPath3(units.data(), static_cast<uint32_t>(units.size() / 16));
    // A vsync after a draw or a transfer (its flush may draw what was queued)
    // ages the pool itself; an idle one does not, so the input ages it then,
    // or the pool would keep every texture of inputs that draw nothing.
    const GSDevice* before = GSGetCurrentDevice();
    const uint32_t frame = before ? before->FrameNumber : 0;
    GSframeUpdate(settings & 1, true);
    GSDevice* device = GSGetCurrentDevice();
    if (!device)
        return 0;
    if (device != before || device->FrameNumber == frame)
        device->AgePool();
    static_cast<RecordingDevice*>(device)->ForgetRecords();
    return 0;
}
