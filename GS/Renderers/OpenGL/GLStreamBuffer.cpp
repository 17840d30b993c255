/*
 * Streams CPU-written data into GL buffers in one of three ways, chosen when the buffer is made.
 * The preferred way keeps the buffer mapped and uses it as a ring, where fences hold back writes
 * to blocks the GPU may still read. The others fill a CPU block and upload it on unmap, either
 * into the existing store or into a new one. A caller maps, writes, unmaps with the size used, and
 * issues its draws before the next map, because that is when the ring fences the written blocks.
 */
#include "GLStreamBuffer.h"

#include "GSLog.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

namespace {

constexpr uint32_t kBlockCount = GLStreamBuffer::kFencedBlocks;
constexpr size_t kCpuBlockAlignment = 32;

// The ring shared by fenced buffers. Blocks below the used index carry a
// fence of this lap; blocks below the available index are known free.
class SyncingStreamBuffer : public GLStreamBuffer {
public:
    // Rounded down, unlike m_bytesPerBlock; the two agree when the size divides evenly.
    uint32_t GetChunkSize() const override { return m_size / kBlockCount; }

protected:
    // The block size is rounded up so that an offset inside the buffer always gives a block index
    // below kBlockCount.
    SyncingStreamBuffer(GLenum target, GLuint buffer, uint32_t size)
        : GLStreamBuffer(target, buffer, size), m_bytesPerBlock((size + kBlockCount - 1) / kBlockCount)
    {
    }
    // Runs after the derived destructor and deletes the fences not yet waited on.
    ~SyncingStreamBuffer() override
    {
        for (GLsync& fence : m_fences) {
            if (fence)
                glDeleteSync(fence);
            fence = nullptr;
        }
    }

    // The fence signals once the GPU has finished the commands issued so far, so the draws reading
    // this block must come before it.
    void FenceBlock(uint32_t block)
    {
        m_fences[block] = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    }
    void WaitForBlock(uint32_t block)
    {
        if (GLsync fence = m_fences[block]) {
            // The flush bit sends the fence to the GPU; an unflushed fence might never signal and
            // this wait would not end.
            glClientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT, GL_TIMEOUT_IGNORED);
            glDeleteSync(fence);
            // A null slot makes a later wait on the block return at once.
            m_fences[block] = nullptr;
        }
    }

    // All arithmetic is unsigned 32-bit, as the offsets the caller draws from.
    MappingResult MapRing(uint8_t* mapped, uint32_t alignment, uint32_t minSize)
    {
        // Rounds up by division, so the alignment need not be a power of two: position 100 with
        // alignment 24 becomes 120.
        if (m_position != 0)
            m_position = (m_position + alignment - 1) / alignment * alignment;

        // Fence the blocks written since the last call.
        const uint32_t currentBlock = m_position / m_bytesPerBlock;
        // Only blocks wholly behind the position are fenced. The current one may still take more
        // data, so its fence waits for a later call.
        while (m_usedBlock < currentBlock)
            FenceBlock(m_usedBlock++);

        // Wait only for the blocks this request covers.
        uint32_t needed = std::min((m_position + minSize) / m_bytesPerBlock + 1, kBlockCount);
        // With 1024-byte blocks, position 3000 and minSize 500, needed is 3500 / 1024 + 1 = 4, so
        // blocks 0 to 3 must be free. A request ending exactly on a block boundary also waits for
        // the block after it.
        while (m_availableBlock < needed)
            WaitForBlock(m_availableBlock++);

        // The request does not fit before the end, so the ring starts over. The remaining blocks
        // of this lap are fenced first, while m_usedBlock still counts them.
        if (m_position + minSize > m_size) {
            while (m_usedBlock < m_size / m_bytesPerBlock)
                FenceBlock(m_usedBlock++);
            m_position = 0;
            // Block 0 is waited for even if the GPU has long finished with it; the available count
            // then restarts from 1 and grows only as far as the request needs.
            WaitForBlock(0);
            m_availableBlock = 1;
            needed = std::min(minSize / m_bytesPerBlock + 1, kBlockCount);
            while (m_availableBlock < needed)
                WaitForBlock(m_availableBlock++);
            m_usedBlock = 0;
        }

        // Gives the pointer, the byte offset, and the index and free space in units of the
        // alignment. At position 3000 with alignment 24 and four 1024-byte blocks available, the
        // index is 125 and the space (4096 - 3000) / 24 = 45. The space may exceed the request,
        // but stops at the last block known free.
        return {mapped + m_position, m_position, m_position / alignment,
                (m_bytesPerBlock * m_availableBlock - m_position) / alignment};
    }

    // Byte offset of the next write; UnmapRange advances it by the bytes really used, and MapRing
    // aligns it.
    uint32_t m_position = 0;
    uint32_t m_usedBlock = 0;
    // Starts at the full count because a new buffer has no block in use, so the first lap never
    // waits.
    uint32_t m_availableBlock = kBlockCount;
    uint32_t m_bytesPerBlock;
    std::array<GLsync, kBlockCount> m_fences{};
};

class BufferStorageStreamBuffer final : public SyncingStreamBuffer {
public:
    BufferStorageStreamBuffer(GLenum target, GLuint buffer, uint32_t size, uint8_t* mapped)
        : SyncingStreamBuffer(target, buffer, size), m_mapped(mapped)
    {
    }
    ~BufferStorageStreamBuffer() override
    {
        // glUnmapBuffer acts on the bound buffer, so it must be bound first.
        Bind();
        glUnmapBuffer(m_target);
        Unbind();
        glDeleteBuffers(1, &m_buffer);
    }

    // Null, with the buffer deleted, when the driver makes the storage but
    // will not map it.
    static std::unique_ptr<GLStreamBuffer> Create(GLenum target, uint32_t size)
    {
        // Clears errors left by earlier calls, which would otherwise be taken for a failure of
        // glBufferStorage.
        while (glGetError() != GL_NO_ERROR) {
        }
        GLuint buffer = 0;
        glGenBuffers(1, &buffer);
        glBindBuffer(target, buffer);
        glBufferStorage(target, size, nullptr, GL_MAP_WRITE_BIT | GL_MAP_PERSISTENT_BIT | GL_MAP_COHERENT_BIT);
        void* mapped = nullptr;
        if (glGetError() == GL_NO_ERROR) {
            mapped = glMapBufferRange(target, 0, size, GL_MAP_WRITE_BIT | GL_MAP_PERSISTENT_BIT);
            if (!mapped)
                GSErrorPrintf("GL: Failed to map a persistent stream buffer of %u bytes", size);
        }
        if (!mapped) {
            glBindBuffer(target, 0);
            glDeleteBuffers(1, &buffer);
            return nullptr;
        }
        // The buffer stays bound, as the caller's first use expects.
        return std::unique_ptr<GLStreamBuffer>(
            new BufferStorageStreamBuffer(target, buffer, size, static_cast<uint8_t*>(mapped)));
    }

    MappingResult MapRange(uint32_t alignment, uint32_t minSize) override
    {
        return MapRing(m_mapped, alignment, minSize);
    }

    void UnmapRange(uint32_t usedSize) override
    {
        if (!m_coherent) {
            Bind();
            glFlushMappedBufferRange(m_target, m_position, usedSize);
        }
        m_position += usedSize;
    }

private:
    uint8_t* m_mapped;
    bool m_coherent = true;
};

// Writes go to a CPU block and reach the GL buffer on unmap.
class BufferSubDataStreamBuffer : public GLStreamBuffer {
public:
    BufferSubDataStreamBuffer(GLenum target, GLuint buffer, uint32_t size, uint8_t* cpuBlock)
        : GLStreamBuffer(target, buffer, size), m_cpuBlock(cpuBlock)
    {
    }
    ~BufferSubDataStreamBuffer() override
    {
        // Matches the std::aligned_alloc in MakeCpuStaged; the object owns the block.
        std::free(m_cpuBlock);
        glDeleteBuffers(1, &m_buffer);
    }

    // Each map returns the start of the same block, so data from the previous map is overwritten.
    // The minimum size is ignored: the space is always the whole block.
    MappingResult MapRange(uint32_t alignment, uint32_t) override
    {
        return {m_cpuBlock, 0, 0, m_size / alignment};
    }

    void UnmapRange(uint32_t usedSize) override
    {
        if (usedSize == 0)
            return;
        Bind();
        glBufferSubData(m_target, 0, usedSize, m_cpuBlock);
    }

    uint32_t GetChunkSize() const override { return m_size; }

protected:
    uint8_t* m_cpuBlock;
};

// Orphans the store on every upload, which drivers other than NVIDIA's
// handle better than updating it in place.
class BufferDataStreamBuffer final : public BufferSubDataStreamBuffer {
public:
    using BufferSubDataStreamBuffer::BufferSubDataStreamBuffer;

    void UnmapRange(uint32_t usedSize) override
    {
        if (usedSize == 0)
            return;
        Bind();
        // The new store is only usedSize bytes long; m_size goes on describing the CPU block.
        glBufferData(m_target, usedSize, m_cpuBlock, GL_STREAM_DRAW);
    }
};

std::unique_ptr<GLStreamBuffer> MakeCpuStaged(GLenum target, uint32_t size)
{
    // glGetString may return null, hence the test before the search.
    const char* vendor = reinterpret_cast<const char*>(glGetString(GL_VENDOR));
    const bool nvidia = vendor && std::strstr(vendor, "NVIDIA");

    while (glGetError() != GL_NO_ERROR) {
    }
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(target, buffer);
    glBufferData(target, size, nullptr, GL_STREAM_DRAW);
    if (glGetError() != GL_NO_ERROR) {
        glBindBuffer(target, 0);
        glDeleteBuffers(1, &buffer);
        return nullptr;
    }
    // std::aligned_alloc wants a size that is a multiple of the alignment: 100 bytes become 128.
    // The later maximum turns a size of 0 into 32.
    const size_t blockSize = (static_cast<size_t>(size) + kCpuBlockAlignment - 1) / kCpuBlockAlignment * kCpuBlockAlignment;
    auto* cpuBlock = static_cast<uint8_t*>(std::aligned_alloc(kCpuBlockAlignment, std::max<size_t>(blockSize, kCpuBlockAlignment)));
    if (!cpuBlock) {
        // A buffer without its staging block could only be written through
        // a null pointer.
        GSErrorPrintf("GL: Failed to allocate CPU storage for GL buffer (%u bytes)", size);
        glBindBuffer(target, 0);
        glDeleteBuffers(1, &buffer);
        return nullptr;
    }
    if (nvidia)
        return std::make_unique<BufferSubDataStreamBuffer>(target, buffer, size, cpuBlock);
    return std::make_unique<BufferDataStreamBuffer>(target, buffer, size, cpuBlock);
}

} // namespace

// Deletes no GL buffer; the derived destructors do that.
GLStreamBuffer::~GLStreamBuffer() = default;

// A failed persistent mapping falls through to the CPU-staged kinds. The result is null when those
// fail too, so the caller has to check it.
std::unique_ptr<GLStreamBuffer> GLStreamBuffer::MakeForDriver(GLenum target, uint32_t size)
{
    if (GLAD_GL_VERSION_4_4 || GLAD_GL_ARB_buffer_storage) {
        if (auto buffer = BufferStorageStreamBuffer::Create(target, size))
            return buffer;
    }
    return MakeCpuStaged(target, size);
}
