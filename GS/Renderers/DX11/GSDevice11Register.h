// For the bridge: makes the GS front end's device factory answer renderer
// code 3 (renderer = dx11) with GSDevice11, without the Direct3D headers.
#pragma once

void GSRegisterDevice11();
