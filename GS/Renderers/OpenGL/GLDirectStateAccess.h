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

void GLAD_API_PTR EmulateBindTextureUnitExt(GLuint unit, GLuint texture);
void GLAD_API_PTR EmulateCreateTexturesExt(GLenum target, GLsizei n, GLuint* textures);
void GLAD_API_PTR EmulateTextureStorage2DExt(GLuint texture, GLsizei levels, GLenum internalFormat, GLsizei width,
                                             GLsizei height);
void GLAD_API_PTR EmulateTextureSubImage2DExt(GLuint texture, GLint level, GLint x, GLint y, GLsizei width,
                                              GLsizei height, GLenum format, GLenum type, const void* pixels);
void GLAD_API_PTR EmulateCopyTextureSubImage2DExt(GLuint texture, GLint level, GLint xOffset, GLint yOffset, GLint x,
                                                  GLint y, GLsizei width, GLsizei height);
void GLAD_API_PTR EmulateCompressedTextureSubImage2DExt(GLuint texture, GLint level, GLint x, GLint y, GLsizei width,
                                                        GLsizei height, GLenum format, GLsizei size, const void* data);
void GLAD_API_PTR EmulateGetTextureImageExt(GLuint texture, GLint level, GLenum format, GLenum type, GLsizei bufferSize,
                                            void* pixels);
void GLAD_API_PTR EmulateTextureParameteriExt(GLuint texture, GLenum name, GLint value);
void GLAD_API_PTR EmulateGenerateTextureMipmapExt(GLuint texture);
void GLAD_API_PTR EmulateCreateSamplers(GLsizei n, GLuint* samplers);

void GLAD_API_PTR EmulateBindTextureUnitBind(GLuint unit, GLuint texture);
void GLAD_API_PTR EmulateTextureStorage2DBind(GLuint texture, GLsizei levels, GLenum internalFormat, GLsizei width,
                                              GLsizei height);
void GLAD_API_PTR EmulateTextureSubImage2DBind(GLuint texture, GLint level, GLint x, GLint y, GLsizei width,
                                               GLsizei height, GLenum format, GLenum type, const void* pixels);
void GLAD_API_PTR EmulateCopyTextureSubImage2DBind(GLuint texture, GLint level, GLint xOffset, GLint yOffset, GLint x,
                                                   GLint y, GLsizei width, GLsizei height);
void GLAD_API_PTR EmulateCompressedTextureSubImage2DBind(GLuint texture, GLint level, GLint x, GLint y, GLsizei width,
                                                         GLsizei height, GLenum format, GLsizei size, const void* data);
void GLAD_API_PTR EmulateGetTextureImageBind(GLuint texture, GLint level, GLenum format, GLenum type,
                                             GLsizei bufferSize, void* pixels);
void GLAD_API_PTR EmulateTextureParameteriBind(GLuint texture, GLenum name, GLint value);
void GLAD_API_PTR EmulateGenerateTextureMipmapBind(GLuint texture);
