// Linked into a test build of lyrport's entry: the GPU codes get the hardware
// renderer, registered before main so that the bridge's own registration
// leaves them, with the software-draw width limit and level set so
// that every draw of the GS drawing program goes through the software
// fallback. The count of those draws is said on standard error when the
// renderer goes.
#include "GS.h"
#include "GSActiveConfig.h"
#include "Renderers/HW/GSRendererHW.h"
#include "Renderers/SW/GSRendererSW.h"

#include <cstdio>
#include <memory>

namespace {

// The GS drawing program draws into a 256-pixel-wide frame (FBW 4); level 2
// also takes the blended and mipmapped draws.
constexpr uint8_t kWidthLimit = 4;
constexpr uint8_t kLevel = 2;

// Every draw the fallback hands to the rasterizer (not one it declines)
// takes a number from the serial it shares with the software renderer,
// which does not run here.
class CountedHardwareRenderer final : public GSRendererHW {
public:
    ~CountedHardwareRenderer() override
    {
        std::fprintf(stderr, "[sw fallback] draws: %d\n", isa_native::GSRendererSW::s_drawSerial - m_serialAtStart);
    }

private:
    const int32_t m_serialAtStart = isa_native::GSRendererSW::s_drawSerial;
};

struct HardwareRendererWithFallback {
    HardwareRendererWithFallback()
    {
        // GSstart copies the bridge's configuration over ActiveGSConfig right
        // before it makes the renderer, so the two settings go in with it.
        for (const RendererKind kind : {RendererKind::D3D11, RendererKind::OpenGL, RendererKind::D3D12})
            GSRegisterRendererFactory(static_cast<uint8_t>(kind), []() -> std::unique_ptr<GSRenderer> {
                ActiveGSConfig.SoftwareDrawWidthLimit = kWidthLimit;
                ActiveGSConfig.SoftwareDrawLevel = kLevel;
                return std::make_unique<CountedHardwareRenderer>();
            });
    }
};

// Before main, so before the GS opens.
const HardwareRendererWithFallback registered;

} // namespace
