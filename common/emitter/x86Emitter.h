// The VU recompiler's x86-64 emitter: operands and encoding, general-purpose
// forms, calls, jumps and frames, SSE and AVX forms.
#pragma once

#include "emitter/x86Encoding.h"
#include "emitter/x86General.h"
#include "emitter/x86Operands.h"
#include "emitter/x86Simd.h"
#include "emitter/x86SimdInfo.h"
