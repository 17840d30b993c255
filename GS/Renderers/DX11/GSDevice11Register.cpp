// The front end's device factory for renderer code 3, and its renderer
// autodetection through the adapters DXGI reports.
#include "D3DRendererDetect.h"
#include "GS.h"
#include "GSDevice11.h"
#include "GSDevice11Register.h"

void GSRegisterDevice11()
{
    GSRegisterDeviceFactory(static_cast<uint8_t>(RendererKind::D3D11),
                            [](RenderAPI) -> std::unique_ptr<GSDevice> { return std::make_unique<GSDevice11>(); });
    GSSetRendererDetector(&dxgi::DetectRendererCode);
}
