// The ring buffers through which the OpenGL device streams per-draw data
// (vertices, indices, uniform blocks, texture uploads): map at least N bytes
// at an alignment, write, unmap the bytes used, draw from the offset. The
// factory picks a persistently mapped buffer fenced in sixteen blocks when
// the driver has buffer storage, else a CPU staging block uploaded on unmap.
#pragma once

#include <glad/gl.h>

#include <cstdint>
#include <memory>

class GLStreamBuffer {
public:
    struct MappingResult {
        void* pointer;
        uint32_t bufferOffset;  // of the pointer in the GL buffer, in bytes
        uint32_t indexAligned;  // bufferOffset / alignment: the first element
        uint32_t spaceAligned;  // whole elements that fit from there
    };

    // The fenced kind's blocks; one mapping may cover at most one of them.
    static constexpr uint32_t kFencedBlocks = 16;

    virtual ~GLStreamBuffer();
    GLStreamBuffer(const GLStreamBuffer&) = delete;
    GLStreamBuffer& operator=(const GLStreamBuffer&) = delete;

    // Null when the driver makes no buffer (the error is logged).
    static std::unique_ptr<GLStreamBuffer> MakeForDriver(GLenum target, uint32_t size);

    // minSize must not exceed GetChunkSize(); nothing may be written past
    // the space returned.
    virtual MappingResult MapRange(uint32_t alignment, uint32_t minSize) = 0;
    virtual void UnmapRange(uint32_t usedSize) = 0;
    virtual uint32_t GetChunkSize() const = 0;

    void Bind() const { glBindBuffer(m_target, m_buffer); }
    void Unbind() const { glBindBuffer(m_target, 0); }
    GLuint GetGLBufferId() const { return m_buffer; }

protected:
    GLStreamBuffer(GLenum target, GLuint buffer, uint32_t size) : m_target(target), m_buffer(buffer), m_size(size) {}

    GLenum m_target;
    GLuint m_buffer;
    uint32_t m_size;
};
