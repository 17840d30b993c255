/*
 * Creates OpenGL textures, fills them from the CPU and reads them back. Uploads normally pass
 * through the device's shared stream buffer, bound as the unpack buffer, and go straight from the
 * caller's memory when that buffer is absent or too small. MapForWrite and Unmap split the same
 * upload in two, with m_map carrying the rectangle and offset between them. Readbacks land in a
 * persistently mapped pack buffer guarded by a fence, or in plain memory. Pending clears are
 * committed before pixels are touched, and the pixel-store row lengths go back to 0 after use.
 */
#include "GSTextureOGL.h"

#include "GSDeviceOGL.h"
#include "GLState.h"
#include "GSLog.h"
#include "GSPerfCounters.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Indexed by the PixelFormat value, so the rows must keep that enum's order. The last column is
// the base-two logarithm of the bytes per pixel: 2 for the four bytes of RGBA8, 3 for the eight of
// RGBA16F. UploadRect does not use it for the compressed rows and asks for the block size instead.
constexpr GLPixelFormatInfo kFormats[GSTexture::kPixelFormatCount] = {
    {0, 0, 0, 0},
    {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 2},
    {GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV, 2},
    {GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, 3},
    {GL_RGBA16, GL_RGBA, GL_UNSIGNED_SHORT, 3},
    {GL_DEPTH32F_STENCIL8, GL_DEPTH_STENCIL, GL_FLOAT_32_UNSIGNED_INT_24_8_REV, 3},
    {GL_R32F, GL_RED, GL_FLOAT, 2},
    {GL_R8, GL_RED, GL_UNSIGNED_BYTE, 0},
    {GL_R16UI, GL_RED_INTEGER, GL_UNSIGNED_SHORT, 1},
    {GL_R32UI, GL_RED_INTEGER, GL_UNSIGNED_INT, 2},
    {GL_R32F, GL_RED, GL_INT, 2},
    {GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, GL_UNSIGNED_BYTE, 1},
    {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, GL_UNSIGNED_BYTE, 1},
    {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, GL_UNSIGNED_BYTE, 1},
    {GL_COMPRESSED_RGBA_BPTC_UNORM, GL_COMPRESSED_RGBA_BPTC_UNORM, GL_UNSIGNED_BYTE, 1},
};
// With framebuffer fetch no stencil is needed.
constexpr GLPixelFormatInfo kDepthOnly = {GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT, 2};

void CountInto(GSPerfCounters::Counter c) { GSDevicePerfCounters().Add(c, 1); }

GSDeviceOGL* Device() { return GSDeviceOGL::Instance(); }

// Null when there is no device; callers test for that and choose another path or give up.
GLStreamBuffer* UploadBuffer()
{
    GSDeviceOGL* device = Device();
    return device ? device->TextureUploadBuffer() : nullptr;
}

void CommitClear(GSTexture* t)
{
    if (GSDeviceOGL* device = Device())
        device->CommitClear(t, true);
}

} // namespace

// A value past the table gets row 0, whose fields are all zero, instead of reading beyond the
// array.
GLPixelFormatInfo GLFormatFor(GSTexture::PixelFormat format, bool framebufferFetch)
{
    if (format == GSTexture::PixelFormat::DepthStencil && framebufferFetch)
        return kDepthOnly;
    const uint32_t index = static_cast<uint32_t>(format);
    return index < GSTexture::kPixelFormatCount ? kFormats[index] : kFormats[0];
}

GSTextureOGL::GSTextureOGL(uint8_t usage_, int32_t w, int32_t h, int32_t levels, PixelFormat f)
{
    GSDeviceOGL* device = Device();
    // Zero or negative sizes become 1, because texture storage of size zero is an error in OpenGL.
    width = std::max(w, 1);
    height = std::max(h, 1);
    usage = usage_;
    format = f;
    // Only a texture with usage 0 may have several levels; any other usage gets exactly one,
    // whatever was asked.
    mipLevels = usage_ == 0 ? std::max(levels, 1) : 1;
    m_info = GLFormatFor(f, device && device->features.framebufferFetch);
    glCreateTextures(GL_TEXTURE_2D, 1, &m_name);
    // A one-channel texture would read alpha as 1. The swizzle makes alpha return the red value
    // too.
    if (f == PixelFormat::UNorm8)
        glTextureParameteri(m_name, GL_TEXTURE_SWIZZLE_A, GL_RED);
    // This storage is immutable: size, format and level count cannot change for the life of the
    // name.
    glTextureStorage2D(m_name, mipLevels, m_info.internalFormat, width, height);
}

GSTextureOGL::~GSTextureOGL()
{
    // The device and the state record must let go of the name before it is deleted. OpenGL may
    // hand the same number out again, and a stale record would then take the new texture for one
    // already bound.
    if (GSDeviceOGL* device = Device())
        device->DetachDestroyedTexture(this);
    g_glState.ForgetTexture(m_name);
    glDeleteTextures(1, &m_name);
    if (depthWords)
        glDeleteTextures(1, &depthWords);
}

bool GSTextureOGL::UploadRect(const GSRect& rect, const void* data, uint32_t pitch, int32_t level)
{
    // A level the texture does not have counts as success, with nothing written.
    if (level >= mipLevels)
        return true;
    CommitClear(this);
    CountInto(GSPerfCounters::TextureUploads);
    const int32_t w = rect.Width();
    const int32_t h = rect.Height();

    if (IsBlockCompressed(format)) {
        const uint32_t blockBytes = static_cast<uint32_t>(GetCompressedBytesPerBlock(format));
        // Row length is counted in pixels, and a block is 4 pixels wide. With a pitch of 512 and
        // 8-byte blocks that is 64 blocks, or 256 pixels.
        glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(pitch / blockBytes * 4));
        // The height is rounded up to whole block rows: for h = 10, (13 & ~3) / 4 = 3 rows of
        // pitch bytes.
        const uint32_t imageSize = static_cast<uint32_t>((h + 3) & ~3) / 4 * pitch;
        glCompressedTextureSubImage2D(m_name, level, rect.x0, rect.y0, w, h, m_info.internalFormat,
                                      static_cast<GLsizei>(imageSize), data);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        mipState = 1;
        return true;
    }

    const uint32_t rowBytes = static_cast<uint32_t>(w) << m_info.shift;
    const uint32_t uploadPitch = UploadPitch(w);
    const uint32_t size = static_cast<uint32_t>(h) * uploadPitch;
    GLStreamBuffer* buffer = UploadBuffer();
    if (buffer && buffer->GetChunkSize() >= size) {
        const GLStreamBuffer::MappingResult map = buffer->MapRange(64, size);
        const uint8_t* src = static_cast<const uint8_t*>(data);
        uint8_t* dst = static_cast<uint8_t*>(map.pointer);
        // One copy is right only when neither side has padding. With equal but padded pitches it
        // would read past the last source row's pixels, so that case goes row by row.
        if (pitch == uploadPitch && pitch == rowBytes) {
            std::memcpy(dst, src, size);
        } else {
            for (int32_t y = 0; y < h; y++, src += pitch, dst += uploadPitch)
                std::memcpy(dst, src, rowBytes);
        }
        // The range is unmapped before OpenGL reads from it. With the buffer bound, the last
        // argument of the upload is a byte offset and not a pointer.
        buffer->UnmapRange(size);
        buffer->Bind();
        glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(uploadPitch >> m_info.shift));
        glTextureSubImage2D(m_name, level, rect.x0, rect.y0, w, h, m_info.format, m_info.type,
                            reinterpret_cast<const void*>(static_cast<uintptr_t>(map.bufferOffset)));
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        // While an unpack buffer is bound, OpenGL takes any data pointer for an offset, so the
        // direct uploads in this method rely on this unbind.
        buffer->Unbind();
    } else {
        glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(pitch >> m_info.shift));
        glTextureSubImage2D(m_name, level, rect.x0, rect.y0, w, h, m_info.format, m_info.type, data);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    }
    mipState = 1;
    return true;
}

// On success the caller writes rows out.pitch bytes apart and then calls Unmap, which does the
// upload. There is one m_map, so a second mapping before Unmap would overwrite the first. On
// false, out may already hold a pitch but no usable pointer.
bool GSTextureOGL::MapForWrite(Mapping& out, const GSRect& rect, int32_t level)
{
    if (level >= mipLevels || IsBlockCompressed(format))
        return false;
    CommitClear(this);
    // A rectangle with neither width nor height, such as all zeros, means the texture's own
    // Rect().
    const GSRect r = (rect.Width() > 0 || rect.Height() > 0) ? rect : Rect();
    const int32_t w = r.Width();
    const int32_t h = r.Height();
    out.pitch = UploadPitch(w);
    if (!Writable())
        return false;
    const uint32_t size = static_cast<uint32_t>(h) * out.pitch;
    GLStreamBuffer* buffer = UploadBuffer();
    if (!buffer || buffer->GetChunkSize() < size)
        return false;
    CountInto(GSPerfCounters::TextureUploads);
    const GLStreamBuffer::MappingResult map = buffer->MapRange(64, size);
    out.bits = static_cast<uint8_t*>(map.pointer);
    m_map = {r.x0, r.y0, w, h, level, map.bufferOffset};
    return true;
}

void GSTextureOGL::Unmap()
{
    GLStreamBuffer* buffer = UploadBuffer();
    if (!Writable() || !buffer)
        return;
    CommitClear(this);
    // Worked out again from the stored width, so it must come from the same UploadPitch call as
    // the pitch MapForWrite gave the caller.
    const uint32_t pitch = UploadPitch(m_map.width);
    buffer->UnmapRange(static_cast<uint32_t>(m_map.height) * pitch);
    buffer->Bind();
    glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(pitch >> m_info.shift));
    glTextureSubImage2D(m_name, m_map.level, m_map.left, m_map.top, m_map.width, m_map.height, m_info.format,
                        m_info.type, reinterpret_cast<const void*>(static_cast<uintptr_t>(m_map.offset)));
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    buffer->Unbind();
    mipState = 1;
}

void GSTextureOGL::BuildMipmaps()
{
    // The lower levels are computed from level 0, so a pending clear has to reach it first.
    CommitClear(this);
    glGenerateTextureMipmap(m_name);
}

GSDownloadTextureOGL::GSDownloadTextureOGL(uint32_t w, uint32_t h, GSTexture::PixelFormat f)
    : GSDownloadTexture(w, h, f)
{
}

std::unique_ptr<GSDownloadTextureOGL> GSDownloadTextureOGL::Create(uint32_t w, uint32_t h, GSTexture::PixelFormat f)
{
    const uint32_t size = GSTexture::CalcUploadSize(w, h, f, 64);
    std::unique_ptr<GSDownloadTextureOGL> texture(new GSDownloadTextureOGL(w, h, f));
    texture->m_size = size;
    GSDeviceOGL* device = Device();
    const bool bufferStorage = GLAD_GL_VERSION_4_4 || GLAD_GL_ARB_buffer_storage;
    // A buffer can stay mapped while the GPU writes to it only if glBufferStorage made it, so
    // without that, or when the device asks for no pack buffers, plain memory is used.
    if (bufferStorage && !(device && device->ReadbackWithoutPackBuffers())) {
        glGenBuffers(1, &texture->m_buffer);
        glBindBuffer(GL_PIXEL_PACK_BUFFER, texture->m_buffer);
        glBufferStorage(GL_PIXEL_PACK_BUFFER, size, nullptr,
                        GL_MAP_READ_BIT | GL_MAP_PERSISTENT_BIT | GL_MAP_COHERENT_BIT);
        void* mapping = glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, size, GL_MAP_READ_BIT | GL_MAP_PERSISTENT_BIT);
        // The mapping outlives the unbind. Left bound, the buffer would turn the pointer of a
        // later glReadPixels into an offset.
        glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        if (!mapping) {
            GSErrorPrintf("Failed to map persistent download buffer");
            glDeleteBuffers(1, &texture->m_buffer);
            texture->m_buffer = 0;
            return nullptr;
        }
        texture->mapped = static_cast<const uint8_t*>(mapping);
        return texture;
    }
    // aligned_alloc expects a size that is a multiple of the alignment: 100 bytes become 131 & ~31
    // = 128.
    texture->m_memory = static_cast<uint8_t*>(std::aligned_alloc(32, (size + 31) & ~31u));
    if (!texture->m_memory)
        return nullptr;
    texture->mapped = texture->m_memory;
    return texture;
}

GSDownloadTextureOGL::~GSDownloadTextureOGL()
{
    if (m_buffer) {
        if (m_fence)
            glDeleteSync(m_fence);
        glBindBuffer(GL_PIXEL_PACK_BUFFER, m_buffer);
        glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
        glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        glDeleteBuffers(1, &m_buffer);
    }
    // Null for the buffer kind, which free accepts.
    std::free(m_memory);
}

void GSDownloadTextureOGL::CopyFromDeviceTexture(const GSRect& drc, GSTexture* source, const GSRect& src, uint32_t,
                                                 bool useTransferPitch)
{
    GSTextureOGL* tex = static_cast<GSTextureOGL*>(source);
    GSDeviceOGL* device = Device();
    if (device)
        device->CommitClear(tex, true);
    mappedPitch = CalcUploadPitch(useTransferPitch ? static_cast<uint32_t>(drc.Width()) : width, 64);
    const TransferRect transfer = GetTransferRect(drc);
    CountInto(GSPerfCounters::Readbacks);

    // glReadPixels reads from a framebuffer and not from a texture, so the source is attached to
    // the device's read framebuffer first.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, device ? device->ReadFramebuffer() : 0);
    // Level 0 is always read.
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex->GetName(), 0);
    // Aligning to the pixel size, 4 for a shift of 2, adds no padding of its own, so the row
    // length alone sets the distance between rows.
    glPixelStorei(GL_PACK_ALIGNMENT, 1 << tex->GetShift());
    glPixelStorei(GL_PACK_ROW_LENGTH, static_cast<GLint>(GSTexture::PixelsForBytes(format, mappedPitch)));
    // With a pack buffer bound, the destination is a byte offset into it; otherwise it is a real
    // address.
    void* destination = m_buffer ? reinterpret_cast<void*>(static_cast<uintptr_t>(transfer.offset))
                                 : static_cast<void*>(m_memory + transfer.offset);
    if (m_buffer)
        glBindBuffer(GL_PIXEL_PACK_BUFFER, m_buffer);
    glReadPixels(src.x0, src.y0, src.Width(), src.Height(), tex->GetGLFormat(), tex->GetGLType(), destination);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    if (m_buffer) {
        glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        // The older fence can go, since the new one signals only after all earlier commands,
        // including the previous copy.
        if (m_fence)
            glDeleteSync(m_fence);
        m_fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        needsFlush = true;
    } else {
        // Without a pack buffer glReadPixels returns once the pixels are in memory, so there is
        // nothing to wait for.
        needsFlush = false;
    }
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
}

// Call this before reading mapped after a copy. The flush bit makes sure the fence has been sent
// to the GPU; without it the wait might never end. A second call returns at once.
void GSDownloadTextureOGL::FlushCopy()
{
    if (!needsFlush || !m_fence)
        return;
    needsFlush = false;
    glClientWaitSync(m_fence, GL_SYNC_FLUSH_COMMANDS_BIT, GL_TIMEOUT_IGNORED);
    glDeleteSync(m_fence);
    m_fence = nullptr;
}
