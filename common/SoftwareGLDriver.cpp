/*
 * Recognises Mesa's CPU renderers by a case-sensitive eight-character prefix, so any text may
 * follow it, and raises glibc's heap trim threshold once.
 */
#include "SoftwareGLDriver.h"

#include <malloc.h>

#include <cstring>
#include <mutex>

namespace SoftwareGLDriver {

bool IsSoftwareRenderer(const char* glRenderer)
{
    return glRenderer && (std::strncmp(glRenderer, "llvmpipe", 8) == 0 || std::strncmp(glRenderer, "softpipe", 8) == 0);
}

void KeepFreedHeap()
{
    static std::once_flag once;
    std::call_once(once, [] { mallopt(M_TRIM_THRESHOLD, int(kKeptFreeHeapBytes)); });
}

} // namespace SoftwareGLDriver
