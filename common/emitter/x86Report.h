// How the emitter refuses a caller's broken precondition: through the
// assertion handler, naming the emitter's own source place.
#pragma once

#include "Assertions.h"

#define LYR_EMITTER_REPORT(message) ReportAssertionFailure(__FILE__, __LINE__, __func__, message)
