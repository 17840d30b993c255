// The real GS bridge behind the calls of KelvaneGs.h: it opens the GS front
// end for the host's window (the OpenGL device on EGL, the interim renderer
// drawing), carries the GIF packets, V-blanks and read-backs into it, serves
// the game thread's late reads and keeps the program and shader lists.
#pragma once

#include "GsCacheFiles.h"
#include "KelvaneGs.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class GSTexture;

namespace kelvanegs {

std::unique_ptr<GsBridge> makeKelvaneGsBridge();

// The six counters of the OpenGL timing wrappers.
struct GsShaderStats {
    std::uint32_t linkCount = 0;
    double compileMs = 0.0;
    std::uint32_t binaryCount = 0;
    double binaryMs = 0.0;
    std::uint32_t waitCount = 0;
    double waitMs = 0.0;
};

// What the bridge reads of the hardware renderer's texture cache. Until the
// cache exists no source is set: no depth target, zero bytes.
struct DepthTarget {
    GSTexture* texture = nullptr;
    std::uint32_t tex0 = 0;  // format in bits 20-25
    std::int32_t width = 0, height = 0;  // unscaled
    float scale = 1.0f;
};
class TextureCacheView {
public:
    virtual ~TextureCacheView() = default;
    // A depth target with that base block and buffer width reaching block.
    virtual const DepthTarget* FindDepthTargetCovering(std::uint32_t baseBlock, std::uint32_t bufferWidth,
                                                       std::uint32_t block) = 0;
    virtual std::uint64_t SourceBytes() const = 0;
    virtual std::uint64_t TargetBytes() const = 0;
    virtual std::uint64_t HashCacheBytes() const = 0;
};
void setTextureCacheView(TextureCacheView* view);

// The OpenGL device's program map as the program list sees it: records of
// "ly1_programs.bin" (bytes 0-15 the pixel selector, 16 the vertex one).
class ProgramMapView {
public:
    virtual ~ProgramMapView() = default;
    virtual void FindOrLinkProgram(const ProgramRecord& key) = 0;
    virtual std::size_t ProgramCount() const = 0;
    // Keys of the programs whose build succeeded, in map order.
    virtual std::vector<ProgramRecord> LinkedProgramKeys() const = 0;
};
void setProgramMapView(ProgramMapView* view);

// Counters of the bridge for tests: vsyncs seen and the program count when
// "ly1_programs.bin" was last written or found valid.
std::uint64_t bridgeVsyncCount();
std::uint64_t savedProgramCount();

// The timing wrappers of glCompileShader, glLinkProgram, glProgramBinary
// and glClientWaitSync, put over the loader's pointers once.
void installTimingWrappers();

} // namespace kelvanegs
