// The OpenGL device texture (immutable-storage 2D texture, uploads through
// the device's pixel-unpack stream buffer, write mappings, mipmaps) and the
// readback texture (a persistently mapped pixel-pack buffer, or plain memory,
// filled with glReadPixels and fenced).
#pragma once

#include "Renderers/Common/GSTexture.h"

#include <glad/gl.h>

#include <cstdint>
#include <memory>

// The GL triple of a pixel format and log2 of its bytes per pixel.
struct GLPixelFormatInfo {
    GLenum internalFormat;
    GLenum format;
    GLenum type;
    uint32_t shift;
};
GLPixelFormatInfo GLFormatFor(GSTexture::PixelFormat format, bool framebufferFetch);

class GSTextureOGL final : public GSTexture {
public:
    GSTextureOGL(uint8_t usage, int32_t width, int32_t height, int32_t levels, PixelFormat format);
    ~GSTextureOGL() override;

    void* GetApiHandle() const override { return reinterpret_cast<void*>(static_cast<uintptr_t>(m_name)); }
    bool UploadRect(const GSRect& rect, const void* data, uint32_t pitch, int32_t level = 0) override;
    bool MapForWrite(Mapping& out, const GSRect& rect, int32_t level = 0) override;
    void Unmap() override;
    void BuildMipmaps() override;

    GLuint GetName() const { return m_name; }
    // The 32-bit words beside a depth target (R32UI, the device's depth
    // words), 0 while it has none; deleted with the texture.
    GLuint depthWords = 0;
    GLenum GetGLFormat() const { return m_info.format; }
    GLenum GetGLType() const { return m_info.type; }
    uint32_t GetShift() const { return m_info.shift; }
    bool IsIntegerFormat() const { return m_info.format == GL_RED_INTEGER || m_info.format == GL_RGBA_INTEGER; }
    bool IsUnsignedIntegerFormat() const
    {
        return m_info.type == GL_UNSIGNED_BYTE || m_info.type == GL_UNSIGNED_SHORT || m_info.type == GL_UNSIGNED_INT;
    }

private:
    bool Writable() const { return usage == 0 || (usage & UsageRenderTarget); }
    uint32_t UploadPitch(int32_t rowWidth) const { return ((static_cast<uint32_t>(rowWidth) << m_info.shift) + 63) & ~63u; }

    GLuint m_name = 0;
    struct {
        int32_t left, top, width, height, level;
        uint32_t offset;
    } m_map = {};
    GLPixelFormatInfo m_info;
};

class GSDownloadTextureOGL final : public GSDownloadTexture {
public:
    static std::unique_ptr<GSDownloadTextureOGL> Create(uint32_t width, uint32_t height, GSTexture::PixelFormat format);
    ~GSDownloadTextureOGL() override;

    void CopyFromDeviceTexture(const GSRect& destination, GSTexture* source, const GSRect& sourceRect, uint32_t level,
                               bool useTransferPitch) override;
    bool MapReadback(const GSRect&) override { return true; }
    void UnmapReadback() override {}
    void FlushCopy() override;

    bool UsesPackBuffer() const { return m_buffer != 0; }

private:
    GSDownloadTextureOGL(uint32_t width, uint32_t height, GSTexture::PixelFormat format);

    GLuint m_buffer = 0;
    uint32_t m_size = 0;
    GLsync m_fence = nullptr;
    uint8_t* m_memory = nullptr;
};

// The GL name of a texture of this device, 0 for none.
inline GLuint NameOf(GSTexture* t) { return t ? static_cast<GSTextureOGL*>(t)->GetName() : 0; }
