// The OpenGL driver check of every device open: the vendor, the minimum
// driver (GL 3.3 with GL_ARB_shading_language_420pack), the entry points
// replaced where the driver lacks them, the device's driver flags and
// GSDevice::Features, and the one-line-per-feature report. Runs with the new
// context current and the loader filled.
#pragma once

#include "Renderers/Common/GSDevice.h"

#include <glad/gl.h>

#include <cstdint>

// What the device keeps of the check besides GSDevice::Features.
struct GLDriverFlags {
    static constexpr uint8_t kNoBufferStorage = 1u << 0;
    static constexpr uint8_t kNvidia = 1u << 1;

    uint8_t bits = 0;
    // Readback textures in plain memory instead of pixel-pack buffers.
    bool readbackWithoutPackBuffers = false;
    bool rgba16BlendingUsable = true;
};

// The settings the check reads.
struct GLFeatureSettings {
    bool noFramebufferFetch = false;
    bool noVertexShaderExpansion = false;
    bool edgeCoverageAlpha = false;
    int8_t textureBarrierMode = -1;  // 0 forced off, 1 forced on, else automatic
    int8_t depthSampleMode = 1;
    float upscaleFactor = 1.0f;
    bool disableDownloadPbo = false;  // host setting "Core/GS" "DisableGLDownloadPBO"

    // From ActiveGSConfig and the host's settings.
    static GLFeatureSettings FromActiveConfig();
};

// False, with the error reported to the host, when the driver cannot run the
// renderer. Bits of features the check does not name keep their value.
bool CheckGLDriverFeatures(const GLFeatureSettings& settings, GSDevice::Features* features, GLDriverFlags* flags);

void GLAD_API_PTR EmulateScissorIndexed(GLuint index, GLint x, GLint y, GLsizei width, GLsizei height);
void GLAD_API_PTR EmulateViewportIndexed(GLuint index, GLfloat x, GLfloat y, GLfloat width, GLfloat height);
void GLAD_API_PTR EmulateTextureBarrierWithMemoryBarrier();
