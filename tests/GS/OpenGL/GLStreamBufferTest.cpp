/*
 * Exercises the stream buffer's cycle: MapRange() gives an aligned offset and the space behind it,
 * the test writes there, and UnmapRange() commits the bytes used. Two kinds of buffer are covered.
 * The persistently mapped ring is split into blocks guarded by fences, while the CPU-staged one
 * uploads on unmap. Which kind MakeForDriver() returns depends on the loaded driver, so some tests
 * load altered driver facts or replace a glad pointer to reach the second.
 */
#include "GLStreamBuffer.h"

#include "GLTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

constexpr uint32_t kMiB = 1024 * 1024;

class GLStreamBufferTest : public ::testing::Test {
protected:
    void SetUp() override { TestGLContext(); }
    // Tests here replace driver facts or glad pointers, so the real ones are loaded again even
    // after a failed assertion.
    void TearDown() override { LoadRealDriver(); }
    LogCapture log;
};

TEST_F(GLStreamBufferTest, RingOffsetsIndicesAndWraps)
{
    auto buffer = GLStreamBuffer::MakeForDriver(GL_ARRAY_BUFFER, 16 * kMiB);
    ASSERT_TRUE(buffer);
    // A block is a sixteenth of the ring: 1 MiB of 16 here, and 8 MiB of 128 in the chunk size
    // test.
    EXPECT_EQ(buffer->GetChunkSize(), kMiB);

    struct Step {
        uint32_t alignment;
        uint32_t minSize;
        uint32_t used;
        uint32_t offset;
        uint32_t index;
        uint32_t space;  // in elements; 0: not checked
        int waits;       // fences waited for by this map
    };
    // The rows form one sequence, each starting where the row before stopped, so they cannot be
    // reordered. Row one ends at 100, which aligns up to 128, index 4 at 32 bytes each. Row two
    // ends at 228, giving 256. Row three ends at 1 MiB + 256, which aligns to 1.5 MiB, index 3,
    // and 14 MiB more reaches 15.5 MiB.
    const Step steps[] = {
        {32, 100, 100, 0, 0, 16 * kMiB / 32, 0},
        {32, 100, 100, 128, 4, (16 * kMiB - 128) / 32, 0},
        // Up to half a block before the end, a megabyte at a time.
        {256, kMiB, kMiB, 256, 1, 0, 0},
        {kMiB / 2, kMiB, 14 * kMiB, kMiB + kMiB / 2, 3, 0, 0},
        // A megabyte does not fit behind 15.5 MiB: back to 0 after block 0
        // and block 1, which the request also covers.
        {16, kMiB, 64, 0, 0, 2 * kMiB / 16, 2},
        {16, kMiB, kMiB, 64, 4, (2 * kMiB - 64) / 16, 0},
        // Block 2 is still fenced from the first lap: reaching it waits.
        {16, kMiB, 16, kMiB + 64, (kMiB + 64) / 16, (3 * kMiB - kMiB - 64) / 16, 1},
    };
    for (const Step& step : steps) {
        // Created inside the loop, so each step counts its own waits.
        GLCallSpy<&glad_glClientWaitSync> waits;
        const GLStreamBuffer::MappingResult map = buffer->MapRange(step.alignment, step.minSize);
        EXPECT_EQ(map.bufferOffset, step.offset);
        EXPECT_EQ(map.indexAligned, step.index);
        if (step.space != 0) {
            EXPECT_EQ(map.spaceAligned, step.space);
        }
        // Also covers the rows whose exact space is not checked: the mapping must hold at least
        // the size asked for.
        EXPECT_GE(static_cast<uint64_t>(map.spaceAligned) * step.alignment, step.minSize);
        EXPECT_EQ(waits.count(), step.waits) << "at offset " << step.offset;
        // Row four asks for 1 MiB but writes 14. That fits because the space from 1.5 MiB to the
        // end of the ring is 14.5 MiB.
        std::memset(map.pointer, 0x5A, step.used);
        buffer->UnmapRange(step.used);
    }
}

TEST_F(GLStreamBufferTest, PersistentWritesReachTheBuffer)
{
    auto buffer = GLStreamBuffer::MakeForDriver(GL_UNIFORM_BUFFER, kMiB);
    ASSERT_TRUE(buffer);
    const uint32_t data[4] = {1, 2, 3, 0xDEADBEEF};
    auto map = buffer->MapRange(16, sizeof(data));
    std::memcpy(map.pointer, data, sizeof(data));
    buffer->UnmapRange(sizeof(data));
    // The first write ended at byte 16, so this alignment moves the second one to 256 and the read
    // back covers an offset other than zero.
    map = buffer->MapRange(256, sizeof(data));
    EXPECT_EQ(map.bufferOffset, 256u);
    std::memcpy(map.pointer, data, sizeof(data));
    buffer->UnmapRange(sizeof(data));
    // Waits for the GPU to finish before the contents are read back.
    glFinish();
    uint32_t back[4] = {};
    glGetNamedBufferSubData(buffer->GetGLBufferId(), 256, sizeof(back), back);
    EXPECT_EQ(std::memcmp(back, data, sizeof(data)), 0);
}

TEST_F(GLStreamBufferTest, ChunkSizes)
{
    auto fenced = GLStreamBuffer::MakeForDriver(GL_PIXEL_UNPACK_BUFFER, 128 * kMiB);
    ASSERT_TRUE(fenced);
    EXPECT_EQ(fenced->GetChunkSize(), 8 * kMiB);
    // Destroyed here, while the driver it was made with is still loaded.
    fenced.reset();

    GLDriverFacts facts;
    // Minor version 3 is below GL 4.4, where buffer storage became core.
    facts.minor = 3;
    LoadDriverFacts(facts);
    auto staged = GLStreamBuffer::MakeForDriver(GL_UNIFORM_BUFFER, 8 * kMiB);
    ASSERT_TRUE(staged);
    // A staged buffer has no blocks to fence, so its chunk is the whole buffer and each map can
    // offer all of it: 8 MiB / 64 is 131072 elements.
    EXPECT_EQ(staged->GetChunkSize(), 8 * kMiB);
    const auto map = staged->MapRange(64, 100);
    EXPECT_EQ(map.bufferOffset, 0u);
    EXPECT_EQ(map.spaceAligned, 8 * kMiB / 64);
}

// Without buffer storage the vendor picks the upload call.
TEST_F(GLStreamBufferTest, CpuStagedUploadsByVendor)
{
    struct Case {
        const char* vendor;
        int subData;
        int data;
    };
    const Case cases[] = {
        {"NVIDIA Corporation", 1, 0},
        {"Mesa", 0, 1},
        {"Intel", 0, 1},
    };
    for (const Case& c : cases) {
        GLDriverFacts facts;
        facts.vendor = c.vendor;
        facts.minor = 3;
        // This list does not name GL_ARB_buffer_storage, so the version and the extensions both
        // rule out a persistent mapping.
        facts.extensions = {"GL_ARB_shading_language_420pack"};
        LoadDriverFacts(facts);
        auto buffer = GLStreamBuffer::MakeForDriver(GL_ARRAY_BUFFER, kMiB);
        ASSERT_TRUE(buffer) << c.vendor;
        const uint32_t data[2] = {7, 9};
        auto map = buffer->MapRange(4, sizeof(data));
        std::memcpy(map.pointer, data, sizeof(data));
        {
            // The inner scope ends the spies before LoadRealDriver() replaces glad's pointers.
            GLCallSpy<&glad_glBindBuffer> binds;
            GLCallSpy<&glad_glBufferSubData> subData;
            GLCallSpy<&glad_glBufferData> bufferData;
            // Committing zero bytes must not reach GL at all. The staged data stays in place, so
            // the second unmap can still upload it without another map.
            buffer->UnmapRange(0);
            EXPECT_EQ(binds.count() + subData.count() + bufferData.count(), 0) << c.vendor;
            buffer->UnmapRange(sizeof(data));
            EXPECT_EQ(subData.count(), c.subData) << c.vendor;
            EXPECT_EQ(bufferData.count(), c.data) << c.vendor;
        }
        uint32_t back[2] = {};
        glGetNamedBufferSubData(buffer->GetGLBufferId(), 0, sizeof(back), back);
        EXPECT_EQ(back[1], 9u) << c.vendor;
        LoadRealDriver();
    }
}

// A driver that makes the storage but will not map it.
void* GLAD_API_PTR RefuseMapping(GLenum, GLintptr, GLsizeiptr, GLbitfield)
{
    // Null is how glMapBufferRange reports failure.
    return nullptr;
}

TEST_F(GLStreamBufferTest, UnmappablePersistentBufferFallsBackToCpuStaging)
{
    const auto real = glad_glMapBufferRange;
    glad_glMapBufferRange = RefuseMapping;
    auto buffer = GLStreamBuffer::MakeForDriver(GL_ARRAY_BUFFER, 16 * kMiB);
    // Put back before the first assertion, so a failure there cannot leave the refusing function
    // installed.
    glad_glMapBufferRange = real;
    ASSERT_TRUE(buffer);
    // The chunk size tells the two kinds apart: a ring of this size would report 1 MiB, the staged
    // buffer reports all 16.
    EXPECT_EQ(buffer->GetChunkSize(), 16 * kMiB);
    EXPECT_TRUE(log.contains("GL: Failed to map a persistent stream buffer of 16777216 bytes")) << log.text();
    const uint32_t value = 42;
    auto map = buffer->MapRange(4, 4);
    std::memcpy(map.pointer, &value, 4);
    buffer->UnmapRange(4);
    uint32_t back = 0;
    // The fallback has to be usable as well, so one value is sent through it and read back from
    // the GL buffer.
    glGetNamedBufferSubData(buffer->GetGLBufferId(), 0, 4, &back);
    EXPECT_EQ(back, value);
}

} // namespace
