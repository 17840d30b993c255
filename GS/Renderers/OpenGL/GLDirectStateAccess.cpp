/*
 * Swaps glad's global function pointers for functions of the same signature, so texture and
 * sampler code makes the same calls on every driver. One family passes each call on with
 * GL_TEXTURE_2D added as the target; the other binds first and then uses the classic call, which
 * changes the active texture unit and does not restore it. Both families handle 2D textures only.
 * The installer needs glad's flags and pointers loaded for the current context, and has to run
 * before the first texture is created.
 */
#include "GLDirectStateAccess.h"

namespace {

// Leaves the scratch unit active and the texture bound to it. Binding on whichever unit happened
// to be active would replace a texture that a later draw samples. Code that makes classic texture
// calls after an emulated one must select its own unit first.
void BindOnScratchUnit(GLuint texture)
{
    glActiveTexture(kDsaScratchTextureUnit);
    glBindTexture(GL_TEXTURE_2D, texture);
}

// The native call takes a plain index while the EXT call takes an enum, so unit 3 becomes
// GL_TEXTURE3. The active unit does not change.
void GLAD_API_PTR EmulateBindTextureUnitExt(GLuint unit, GLuint texture)
{
    glBindMultiTextureEXT(GL_TEXTURE0 + unit, GL_TEXTURE_2D, texture);
}

// Serves both families. The target is dropped, because every other function here names
// GL_TEXTURE_2D itself.
void GLAD_API_PTR EmulateCreateTexturesExt(GLenum, GLsizei n, GLuint* textures)
{
    // The objects come into being at their first EXT call or bind, which the
    // storage call that follows in the texture code is.
    glGenTextures(n, textures);
}

void GLAD_API_PTR EmulateTextureStorage2DExt(GLuint texture, GLsizei levels, GLenum internalFormat, GLsizei width,
                                             GLsizei height)
{
    glTextureStorage2DEXT(texture, GL_TEXTURE_2D, levels, internalFormat, width, height);
}

void GLAD_API_PTR EmulateTextureSubImage2DExt(GLuint texture, GLint level, GLint x, GLint y, GLsizei width,
                                              GLsizei height, GLenum format, GLenum type, const void* pixels)
{
    glTextureSubImage2DEXT(texture, GL_TEXTURE_2D, level, x, y, width, height, format, type, pixels);
}

void GLAD_API_PTR EmulateCopyTextureSubImage2DExt(GLuint texture, GLint level, GLint xOffset, GLint yOffset, GLint x,
                                                  GLint y, GLsizei width, GLsizei height)
{
    glCopyTextureSubImage2DEXT(texture, GL_TEXTURE_2D, level, xOffset, yOffset, x, y, width, height);
}

void GLAD_API_PTR EmulateCompressedTextureSubImage2DExt(GLuint texture, GLint level, GLint x, GLint y, GLsizei width,
                                                        GLsizei height, GLenum format, GLsizei size, const void* data)
{
    glCompressedTextureSubImage2DEXT(texture, GL_TEXTURE_2D, level, x, y, width, height, format, size, data);
}

// The EXT call has no parameter for the buffer size, so that argument is dropped and the caller's
// buffer must have room for the whole level.
void GLAD_API_PTR EmulateGetTextureImageExt(GLuint texture, GLint level, GLenum format, GLenum type, GLsizei,
                                            void* pixels)
{
    glGetTextureImageEXT(texture, GL_TEXTURE_2D, level, format, type, pixels);
}

void GLAD_API_PTR EmulateTextureParameteriExt(GLuint texture, GLenum name, GLint value)
{
    glTextureParameteriEXT(texture, GL_TEXTURE_2D, name, value);
}

void GLAD_API_PTR EmulateGenerateTextureMipmapExt(GLuint texture)
{
    glGenerateTextureMipmapEXT(texture, GL_TEXTURE_2D);
}

// Samplers have no target and need no scratch bind, so one version does for both families.
void GLAD_API_PTR EmulateCreateSamplers(GLsizei n, GLuint* samplers)
{
    glGenSamplers(n, samplers);
}

// Binds on the requested unit, not on the scratch unit, because draws sample from it, and leaves
// that unit active. A texture put on unit 7 lasts only until the next emulated call that binds on
// the scratch unit.
void GLAD_API_PTR EmulateBindTextureUnitBind(GLuint unit, GLuint texture)
{
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, texture);
}

void GLAD_API_PTR EmulateTextureSubImage2DBind(GLuint texture, GLint level, GLint x, GLint y, GLsizei width,
                                               GLsizei height, GLenum format, GLenum type, const void* pixels)
{
    BindOnScratchUnit(texture);
    glTexSubImage2D(GL_TEXTURE_2D, level, x, y, width, height, format, type, pixels);
}

void GLAD_API_PTR EmulateCopyTextureSubImage2DBind(GLuint texture, GLint level, GLint xOffset, GLint yOffset, GLint x,
                                                   GLint y, GLsizei width, GLsizei height)
{
    BindOnScratchUnit(texture);
    glCopyTexSubImage2D(GL_TEXTURE_2D, level, xOffset, yOffset, x, y, width, height);
}

void GLAD_API_PTR EmulateCompressedTextureSubImage2DBind(GLuint texture, GLint level, GLint x, GLint y, GLsizei width,
                                                         GLsizei height, GLenum format, GLsizei size, const void* data)
{
    BindOnScratchUnit(texture);
    glCompressedTexSubImage2D(GL_TEXTURE_2D, level, x, y, width, height, format, size, data);
}

void GLAD_API_PTR EmulateGetTextureImageBind(GLuint texture, GLint level, GLenum format, GLenum type, GLsizei,
                                             void* pixels)
{
    BindOnScratchUnit(texture);
    glGetTexImage(GL_TEXTURE_2D, level, format, type, pixels);
}

void GLAD_API_PTR EmulateTextureParameteriBind(GLuint texture, GLenum name, GLint value)
{
    BindOnScratchUnit(texture);
    glTexParameteri(GL_TEXTURE_2D, name, value);
}

void GLAD_API_PTR EmulateGenerateTextureMipmapBind(GLuint texture)
{
    BindOnScratchUnit(texture);
    glGenerateMipmap(GL_TEXTURE_2D);
}

} // namespace

// With a name fresh from glGenTextures, the bind in here is what makes it a 2D texture object. The
// storage is immutable, so a texture can go through this once; a new size or format needs a new
// texture.
void GLAD_API_PTR EmulateTextureStorage2DBind(GLuint texture, GLsizei levels, GLenum internalFormat, GLsizei width,
                                              GLsizei height)
{
    BindOnScratchUnit(texture);
    glTexStorage2D(GL_TEXTURE_2D, levels, internalFormat, width, height);
}

// The pointers are global, so the change reaches every caller of these entry points, not just one
// device.
GLDirectStateAccess InstallDirectStateAccessEmulation()
{
    // Asks the loader's flags and not whether the pointers are null: after an earlier run they
    // hold the emulations, while the flags still describe the driver. Running this again therefore
    // gives the same result.
    if (GLAD_GL_VERSION_4_5 || GLAD_GL_ARB_direct_state_access)
        return GLDirectStateAccess::Native;
    // GL_EXT_direct_state_access has no calls that create objects, so these two are replaced in
    // either case.
    glad_glCreateTextures = EmulateCreateTexturesExt;
    glad_glCreateSamplers = EmulateCreateSamplers;
    // Each entry point by the EXT calls where the driver has them, else by binds.
    const bool ext = GLAD_GL_EXT_direct_state_access;
    // One flag picks all eight, so the families are never mixed and the returned value describes
    // every one of them.
    glad_glBindTextureUnit = ext ? EmulateBindTextureUnitExt : EmulateBindTextureUnitBind;
    glad_glTextureStorage2D = ext ? EmulateTextureStorage2DExt : EmulateTextureStorage2DBind;
    glad_glTextureSubImage2D = ext ? EmulateTextureSubImage2DExt : EmulateTextureSubImage2DBind;
    glad_glCopyTextureSubImage2D = ext ? EmulateCopyTextureSubImage2DExt : EmulateCopyTextureSubImage2DBind;
    glad_glCompressedTextureSubImage2D =
        ext ? EmulateCompressedTextureSubImage2DExt : EmulateCompressedTextureSubImage2DBind;
    glad_glGetTextureImage = ext ? EmulateGetTextureImageExt : EmulateGetTextureImageBind;
    glad_glTextureParameteri = ext ? EmulateTextureParameteriExt : EmulateTextureParameteriBind;
    glad_glGenerateTextureMipmap = ext ? EmulateGenerateTextureMipmapExt : EmulateGenerateTextureMipmapBind;
    return ext ? GLDirectStateAccess::Ext : GLDirectStateAccess::Bind;
}
