// The GL 4.5 direct-state-access entry points the texture and sampler code is
// written against, emulated on contexts without them: forwarded to
// GL_EXT_direct_state_access when the driver has it, else done by binding the
// texture on a scratch unit (GL_TEXTURE7) and calling the classic entry point.
// Installed over glad's pointers; a reload of the loader brings the real ones
// back.
#pragma once

#include <glad/gl.h>

enum class GLDirectStateAccess {
    Native,  // GL 4.5 or GL_ARB_direct_state_access: nothing replaced
    Ext,     // forwarded to the GL_EXT_direct_state_access entry points
    Bind,    // bind on the scratch unit, then the classic entry point
};

// The unit the bind-based emulations use; the state cache does not track it.
inline constexpr GLenum kDsaScratchTextureUnit = GL_TEXTURE7;

// Chooses by the loader's flags and replaces the ten pointers when needed.
GLDirectStateAccess InstallDirectStateAccessEmulation();

// The bind-based storage call, the one a check can compare the installed
// pointer with to tell which emulation was chosen.
void GLAD_API_PTR EmulateTextureStorage2DBind(GLuint texture, GLsizei levels, GLenum internalFormat, GLsizei width,
                                              GLsizei height);
