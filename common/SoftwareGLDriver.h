// What the process does differently when its GL driver renders on the CPU
// (Mesa's llvmpipe or softpipe).
#pragma once

#include <cstddef>

namespace SoftwareGLDriver {

// From GL_RENDERER's text (or the Direct3D 11 layer's adapter name, which is
// that text); null is not one.
bool IsSoftwareRenderer(const char* glRenderer);

// Such a driver builds every frame's command scene in heap blocks it frees at
// the flush, and glibc gives the top of the heap back to the system once
// 128 KiB of it is free: each frame would fault the same megabytes in again.
// Keeps up to kKeptFreeHeapBytes of freed heap instead; once per process.
inline constexpr std::size_t kKeptFreeHeapBytes = std::size_t(128) << 20;
void KeepFreedHeap();

} // namespace SoftwareGLDriver
