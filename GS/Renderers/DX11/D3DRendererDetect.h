// The autodetection's answer as the front end's renderer code, for code that
// sees the GS front end's names rather than the DXGI helpers'.
#pragma once

#include <cstdint>

namespace dxgi {
uint8_t DetectRendererCode();
}
