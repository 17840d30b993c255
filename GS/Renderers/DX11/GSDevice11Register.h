// For the bridge: makes the GS front end's device factory answer renderer
// code 3 (renderer = dx11) with GSDevice11, and renderer = auto ask the
// adapter's feature level, without the Direct3D headers.
#pragma once

void GSRegisterDevice11();
