// The front end's device factory for renderer code 3.
#include "GS.h"
#include "GSDevice11.h"
#include "GSDevice11Register.h"

void GSRegisterDevice11()
{
    GSRegisterDeviceFactory(static_cast<uint8_t>(RendererKind::D3D11),
                            [](RenderAPI) -> std::unique_ptr<GSDevice> { return std::make_unique<GSDevice11>(); });
}
