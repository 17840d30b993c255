// The SPIR-V the layer's HLSL compiler writes and its GLSL cross-compiler
// reads agree on how a varying carries its semantic.
#pragma once

#include <spirv_cross_c.h>

// SPV_GOOGLE_hlsl_functionality1's semantic decoration.
constexpr SpvDecoration kUserSemantic = static_cast<SpvDecoration>(5635);
