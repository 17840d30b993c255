// The interim GS renderer: a private runtime GS device fed with the host's
// GIF transfers, composed at each vsync from the privileged register block
// and presented in the host's SDL window through its window surface (no
// graphics API). Named "software".
#pragma once

#include "KelvaneGs.h"

#include <memory>

namespace kelvanegs {

std::unique_ptr<GsBridge> makeSoftwareGsBridge();

} // namespace kelvanegs
