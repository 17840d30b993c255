// The OpenGL device: construction, opening and closing, the state cache
// operations (pending clears, target binding, depth-stencil records), the
// sampler and depth-stencil tables and the draw-submission helpers.
#include "GSDeviceOGL.h"

#include "Config.h"
#include "EmuHost.h"
#include "EmuLog.h"
#include "Error.h"
#include "GSActiveConfig.h"
#include "GSLog.h"
#include "GSPerfCounters.h"
#include "GSTextureOGL.h"
#include "Renderers/Common/HWDrawHelpers.h"
#include "SoftwareGLDriver.h"

#include <cstring>

namespace {

void Count(GSPerfCounters::Counter c) { GSDevicePerfCounters().Add(c, 1); }

// Works on whatever framebuffer is bound to GL_DRAW_FRAMEBUFFER and leaves the attachment records
// in g_glState alone. The scratch path of CommitClear calls it directly for that reason, as the
// records describe m_drawFramebuffer only.
void AttachTexture(GLenum attachment, GSTexture* t)
{
    const GLuint name = t ? static_cast<GSTextureOGL*>(t)->GetName() : 0;
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, attachment, GL_TEXTURE_2D, name, 0);
}

using HWDrawHelpers::SameSize;

// Attaches `texture` (detaches, where it is null) unless it is attached
// already; whether the attachment changed.
bool Attach(GLenum point, GSTexture* texture, GSTexture*& attached)
{
    // The test compares pointers, so the record must be cleared before a texture's memory is
    // reused. Otherwise a new texture at the old address would pass for attached and the GL call
    // would be skipped. DetachDestroyedTexture does that clearing.
    if (texture == attached)
        return false;
    AttachTexture(point, texture);
    attached = texture;
    return true;
}

// An empty attachment point is left alone, as it does not limit the area of a clear.
void DetachIfOtherSize(GLenum point, GSTexture*& attached, const GSTexture* t)
{
    if (attached && !SameSize(attached, t))
        Attach(point, nullptr, attached);
}

} // namespace

GSDeviceOGL::GSDeviceOGL() { s_instance = this; }

GSDeviceOGL::~GSDeviceOGL()
{
    // Another device may have been constructed since and taken the slot, so it is emptied only
    // while it still names this one.
    if (s_instance == this)
        s_instance = nullptr;
}

GSTexture* GSDeviceOGL::CreateTextureObject(uint8_t usage, int32_t width, int32_t height, int32_t levels,
                                            GSTexture::PixelFormat format)
{
    return new GSTextureOGL(usage, width, height, levels, format);
}

std::unique_ptr<GSDownloadTexture> GSDeviceOGL::CreateReadbackTexture(uint32_t width, uint32_t height,
                                                                      GSTexture::PixelFormat format)
{
    return GSDownloadTextureOGL::Create(width, height, format);
}

// ---- State cache and target binding ----

void GSDeviceOGL::SetDepthStencilState(const GLDepthStencilState& s)
{
    // While a test is off, its function and mask are not sent, so the cached ones stay from an
    // earlier draw. A depth mask left at false matters even with the test off, because GL clears
    // obey it; CommitClear checks for that.
    g_glState.SetDepthTest(s.depthTest != 0);
    if (s.depthTest) {
        g_glState.SetDepthFunction(s.depthFunction);
        g_glState.SetDepthMask(s.depthMask != 0);
    }
    g_glState.SetStencilTest(s.stencilTest != 0);
    if (s.stencilTest) {
        g_glState.SetStencilFunction(s.stencilFunction);
        g_glState.SetStencilPass(s.stencilPass);
    }
}

// Turns the recorded state into GL work just before the texture is used, then marks it Valid so
// that a second call does nothing. A Cleared texture gets a real clear, while a Dirty one has its
// contents dropped. Null, textures that are no target and Valid ones return at once.
void GSDeviceOGL::CommitClear(GSTexture* t, bool useScratch)
{
    if (!t || !t->IsRenderTargetOrDepth() || t->state == GSTexture::ContentState::Valid)
        return;
    GSTextureOGL* tex = static_cast<GSTextureOGL*>(t);
    const bool depth = t->IsDepthStencil();

    if (useScratch) {
        // This bind goes past the cache on purpose: g_glState.drawFramebuffer keeps naming the
        // framebuffer the caller had, which is what the last lines bind again.
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_scratchFramebuffer);
        // Passing null for the other point leaves t as the sole attachment, so its size alone sets
        // the area cleared.
        AttachTexture(GL_COLOR_ATTACHMENT0, depth ? nullptr : t);
        AttachTexture(DepthAttachmentPoint(), depth ? t : nullptr);
    } else {
        GLState& s = g_glState;
        s.BindDrawFramebuffer(m_drawFramebuffer);
        // Attachments other than t stay when their size matches: the clear
        // reaches only the area every attachment covers, so a smaller second
        // colour target left from an earlier draw would keep the rest of a
        // recycled texture's old contents.
        DetachIfOtherSize(GL_COLOR_ATTACHMENT1, s.colorAttachment1, t);
        if (depth) {
            DetachIfOtherSize(GL_COLOR_ATTACHMENT0, s.colorAttachment0, t);
            Attach(DepthAttachmentPoint(), t, s.depthAttachment);
        } else {
            DetachIfOtherSize(DepthAttachmentPoint(), s.depthAttachment, t);
            Attach(GL_COLOR_ATTACHMENT0, t, s.colorAttachment0);
        }
    }

    if (t->state == GSTexture::ContentState::Dirty) {
        // Words of the texture's last use must not own the new float.
        if (const GLuint words = depth ? tex->depthWords : 0) {
            static constexpr GLuint kZero = 0;
            // The words can be written by shader image stores, and the barrier makes those writes
            // land before the texture update that follows, which could otherwise be overtaken by
            // them.
            glMemoryBarrier(GL_TEXTURE_UPDATE_BARRIER_BIT);
            glClearTexImage(words, 0, GL_RED_INTEGER, GL_UNSIGNED_INT, &kZero);
        }
        // glInvalidateFramebuffer is core from 4.3. It only tells the driver that the old contents
        // need not be kept, so an older context can skip it and still mark the texture Valid.
        if (GLAD_GL_VERSION_4_3) {
            const GLenum attachment = depth ? GL_DEPTH_STENCIL_ATTACHMENT : GL_COLOR_ATTACHMENT0;
            glInvalidateFramebuffer(GL_DRAW_FRAMEBUFFER, 1, &attachment);
        }
    } else {
        // GL clears obey the scissor, and the last draw's rectangle would limit this one. The test
        // is enabled again below because the device keeps it on from opening onwards and restricts
        // draws by the rectangle alone.
        glDisable(GL_SCISSOR_TEST);
        if (depth) {
            // A depth clear writes nothing while the depth mask is off. The mask is switched and
            // put back with plain GL calls, so the cached value stays true throughout.
            const bool maskOff = !g_glState.depthMask;
            if (maskOff)
                glDepthMask(GL_TRUE);
            glClearBufferfv(GL_DEPTH, 0, &t->clearDepth);
            if (maskOff)
                glDepthMask(GL_FALSE);
            // The words take the clear's own word, which the float may round.
            if (const GLuint words = DepthWordsOf(t, true)) {
                glMemoryBarrier(GL_TEXTURE_UPDATE_BARRIER_BIT);
                glClearTexImage(words, 0, GL_RED_INTEGER, GL_UNSIGNED_INT, &t->clearDepthWord);
            }
        } else {
            const uint8_t oldMask = g_glState.colorMask;
            // Colour clears obey the colour mask, so all four channels are opened for the clear
            // and the caller's mask is restored after it.
            g_glState.SetColorMask(15);
            float value[4] = {};
            if (t->format == GSTexture::PixelFormat::DepthColor) {
                // A depth value kept in a colour format goes in the first channel, and the other
                // three are cleared to zero.
                value[0] = t->clearDepth;
            } else {
                // The lowest byte is red and the highest alpha. For clearColor 0x80FF0000 the
                // shifts by 0, 8, 16 and 24 give 0, 0, 255 and 128, so the clear value is (0, 0,
                // 1, 0.502).
                for (int i = 0; i < 4; i++)
                    value[i] = static_cast<float>((t->clearColor >> (8 * i)) & 0xFF) * (1.0f / 255.0f);
            }
            // The same 16 bytes reach the integer clears, as the GS side packs them.
            if (tex->IsIntegerFormat()) {
                // GL leaves the result undefined when the clear call's type does not match the
                // buffer's, so signed, unsigned and float formats each take their own call.
                if (tex->IsUnsignedIntegerFormat())
                    glClearBufferuiv(GL_COLOR, 0, reinterpret_cast<const GLuint*>(value));
                else
                    glClearBufferiv(GL_COLOR, 0, reinterpret_cast<const GLint*>(value));
            } else {
                glClearBufferfv(GL_COLOR, 0, value);
            }
            g_glState.SetColorMask(oldMask);
        }
        glEnable(GL_SCISSOR_TEST);
    }
    t->state = GSTexture::ContentState::Valid;

    if (useScratch) {
        // The scratch framebuffer must not hold on to the texture: GL detaches a deleted texture
        // only from framebuffers bound at that moment, so a leftover attachment here would keep
        // its storage alive.
        AttachTexture(depth ? DepthAttachmentPoint() : GL_COLOR_ATTACHMENT0, nullptr);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, g_glState.drawFramebuffer);
    }
}

// Attaches each target, then commits its pending clear, and records in attachmentChanged what is
// new for the draw. Null detaches a point. Targets passed together must share one size, because
// the pending clear of d detaches colour targets of another size.
void GSDeviceOGL::SetRenderTargets(GSTexture* c0, GSTexture* c1, GSTexture* d, const GSRect* scissor)
{
    GLState& s = g_glState;
    // Read before anything is committed, since CommitClear sets the state to Valid and the answer
    // is needed again further down.
    const bool c1Cleared = c1 && c1->state == GSTexture::ContentState::Cleared;
    // Must run before the Attach calls overwrite the records it compares with. A c1 that stays
    // attached but has a clear pending counts too, because that clear goes through the scratch
    // framebuffer and so interrupts the pass.
    if (c0 != s.colorAttachment0 || c1 != s.colorAttachment1 || d != s.depthAttachment ||
        (c1 && c1 == s.colorAttachment1 && c1Cleared))
        Count(GSPerfCounters::RenderPasses);

    s.BindDrawFramebuffer(m_drawFramebuffer);
    // A flag is set again only for a target that is present, so detaching a point leaves its flag
    // false.
    s.attachmentChanged[0] = s.attachmentChanged[1] = s.attachmentChanged[2] = false;

    const bool c0Changed = Attach(GL_COLOR_ATTACHMENT0, c0, s.colorAttachment0);
    if (c0) {
        CommitClear(c0, false);
        s.attachmentChanged[0] = c0Changed;
    }

    const bool c1Changed = Attach(GL_COLOR_ATTACHMENT1, c1, s.colorAttachment1);
    if (c1) {
        // The clear path clears draw buffer 0 only.
        CommitClear(c1, true);
        // The clear of c1 happened on another framebuffer, so it is reported as a change even when
        // the attachment itself stayed.
        s.attachmentChanged[1] = c1Changed || c1Cleared;
    }

    const bool depthChanged = Attach(DepthAttachmentPoint(), d, s.depthAttachment);
    if (d) {
        CommitClear(d, false);
        s.attachmentChanged[2] = depthChanged;
        if (!c1)
            ReleaseIfHeld(d);
    }

    // The first target present gives the size. With no scissor passed, the rectangle is widened to
    // the whole target, or the previous draw's would still cut this one. With no targets at all,
    // viewport and scissor stay as they were.
    if (GSTexture* first = c0 ? c0 : c1 ? c1 : d) {
        s.SetViewport(static_cast<uint32_t>(first->width), static_cast<uint32_t>(first->height));
        if (scissor)
            s.SetScissor(scissor->x0, scissor->y0, scissor->x1, scissor->y1);
        else
            s.SetScissor(0, 0, first->width, first->height);
    }

    // The draw buffer list belongs to the bound framebuffer, so the cached count is valid for
    // m_drawFramebuffer only. A depth-only call still lists one buffer, which simply has nothing
    // attached.
    const uint32_t count = s.colorAttachment1 ? 2 : 1;
    if (count != s.drawBufferCount) {
        s.drawBufferCount = count;
        static constexpr GLenum kBuffers[] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1};
        glDrawBuffers(static_cast<GLsizei>(count), kBuffers);
    }
}

// Has to be called before the texture's memory can be reused, as the records hold bare pointers.
// Each point is tested by itself, and the framebuffer is bound first because Attach acts on the
// bound one.
void GSDeviceOGL::DetachDestroyedTexture(GSTexture* t)
{
    GLState& s = g_glState;
    if (t != s.colorAttachment0 && t != s.colorAttachment1 && t != s.depthAttachment)
        return;
    s.BindDrawFramebuffer(m_drawFramebuffer);
    if (s.colorAttachment0 == t)
        Attach(GL_COLOR_ATTACHMENT0, nullptr, s.colorAttachment0);
    if (s.colorAttachment1 == t)
        Attach(GL_COLOR_ATTACHMENT1, nullptr, s.colorAttachment1);
    if (s.depthAttachment == t)
        Attach(DepthAttachmentPoint(), nullptr, s.depthAttachment);
}

// ---- Samplers and depth-stencil records ----

GLuint GSDeviceOGL::CreateSampler(uint8_t s)
{
    GLuint sampler = 0;
    glCreateSamplers(1, &sampler);
    // Selector bits: 1 and 2 repeat in S and T, 4 is linear magnification, 0x38 the minification
    // filter and 0x40 the level limit. Bit 0x80 is not read, so selectors that differ only there
    // give equal samplers.
    const GLint mag = (s & 4) ? GL_LINEAR : GL_NEAREST;
    glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, mag);
    GLint min = mag;
    // Minification values 0 and 1 leave both of these bits clear and fall back to the
    // magnification filter. For 0x2C, (0x2C >> 3) & 7 is 5, which picks GL_LINEAR_MIPMAP_LINEAR,
    // and bit 4 makes magnification linear.
    if (s & 0x30) {
        static constexpr GLint kMinFilters[8] = {GL_NEAREST, GL_LINEAR, GL_NEAREST_MIPMAP_NEAREST,
                                                 GL_NEAREST_MIPMAP_LINEAR, GL_LINEAR_MIPMAP_NEAREST,
                                                 GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR_MIPMAP_NEAREST,
                                                 GL_LINEAR_MIPMAP_NEAREST};
        min = kMinFilters[(s >> 3) & 7];
    }
    glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, min);
    glSamplerParameterf(sampler, GL_TEXTURE_MIN_LOD, -1000.0f);
    // A limit of 0.25 rounds to the base level under the nearest-mipmap filters, yet lies above 0,
    // so GL can still tell minification from magnification, which a limit of 0 would prevent.
    glSamplerParameterf(sampler, GL_TEXTURE_MAX_LOD, (s & 0x40) ? 0.25f : 1000.0f);
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, (s & 1) ? GL_REPEAT : GL_CLAMP_TO_EDGE);
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, (s & 2) ? GL_REPEAT : GL_CLAMP_TO_EDGE);
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
    return sampler;
}

GLDepthStencilState GSDeviceOGL::DepthStencilForSelector(uint8_t i)
{
    GLDepthStencilState s;
    s.stencilFunction = 0;
    // Bit 8 turns the stencil test on and 16 adds the zeroing pass, which has no effect without
    // bit 8. Since opening sets the stencil reference to 1, a pixel that passes and is zeroed
    // fails for later fragments, so it is drawn once.
    if (i & 8) {
        s.stencilTest = 1;
        s.stencilFunction = GL_EQUAL;
        if (i >= 16)
            s.stencilPass = GL_ZERO;
    }
    // The low two bits pick the function and bit 4 the depth write. Value 1 means pass without
    // writing, which equals no test at all. Value 5 also passes everything but writes, and GL
    // writes depth only with the test enabled, so it keeps the test. Value 6 gives GL_GEQUAL with
    // writes.
    if ((i & 7) != 1) {
        static constexpr GLenum kFunctions[4] = {GL_NEVER, GL_ALWAYS, GL_GEQUAL, GL_GREATER};
        s.depthTest = 1;
        s.depthFunction = kFunctions[i & 3];
        s.depthMask = (i >> 2) & 1;
    }
    return s;
}

void GSDeviceOGL::CreateSamplerTable()
{
    for (uint32_t s = 0; s < 256; s++)
        m_samplerTable[s] = CreateSampler(static_cast<uint8_t>(s));
    // These two are second names for table entries, not samplers of their own: 4 is linear and 0
    // nearest, both clamped and without mipmaps. They must not be deleted separately.
    m_linearSampler = m_samplerTable[4];
    m_pointSampler = m_samplerTable[0];
}

void GSDeviceOGL::FlushSamplerCache()
{
    glDeleteSamplers(256, m_samplerTable.data());
    // The device's linear and point names and the unit-0 record would
    // otherwise keep deleted names.
    CreateSamplerTable();
    g_glState.sampler0 = 0;
    glBindSampler(0, 0);
}

// ---- Draw submission ----

void GSDeviceOGL::SetVertexOffsetsBlock(uint32_t first, uint32_t second, bool force, uint32_t third,
                                        uint32_t fourth)
{
    // The four values are compared with the last block sent, and an equal block costs neither
    // upload nor bind. The binding at index 4 must therefore be changed nowhere else, or an
    // unchanged block would leave the wrong range bound.
    const uint32_t block[4] = {first, second, third, fourth};
    if (!force && std::memcmp(block, m_lastVertexOffsets, sizeof(block)) == 0)
        return;
    std::memcpy(m_lastVertexOffsets, block, sizeof(block));
    // glBindBufferRange accepts only offsets that are multiples of the driver's uniform alignment.
    // Each changed block takes a new place in the ring, so draws already queued keep reading their
    // own values.
    const GLStreamBuffer::MappingResult map = m_smallUniforms->MapRange(m_uniformOffsetAlignment, sizeof(block));
    std::memcpy(map.pointer, block, sizeof(block));
    m_smallUniforms->UnmapRange(sizeof(block));
    glBindBufferRange(GL_UNIFORM_BUFFER, 4, m_smallUniforms->GetGLBufferId(), map.bufferOffset, sizeof(block));
}

void GSDeviceOGL::DrawIndexedRange(uint32_t rangeOffset, uint32_t count, bool arrayDraw, uint32_t multiplier,
                                   uint32_t verticesPerPrimitive)
{
    Count(GSPerfCounters::DrawCalls);
    // An array draw has no index buffer at work: the vertices are numbered from 0 and the block's
    // second value tells the shader where the indices start. An indexed draw passes 0 there, as GL
    // itself starts at the right index.
    if (arrayDraw) {
        // AA1 triangles with depth planes find theirs by the last two.
        SetVertexOffsetsBlock(baseVertexStart, rangeOffset + baseIndexStart, false, m_depthPlaneStart,
                              (m_rangeIndexStart + rangeOffset) / 3);
        // Each index stands for multiplier vertices: 30 indices with a multiplier of 4 draw 120.
        glDrawArrays(topology, 0, static_cast<GLsizei>(count * multiplier));
    } else {
        // Lines walked with their depth find their records by the third.
        SetVertexOffsetsBlock(baseVertexStart, 0, false, m_depthPlaneStart,
                              (m_rangeIndexStart + rangeOffset) / verticesPerPrimitive);
        // Indices are 16-bit, so the byte offset is twice the index position: rangeOffset 6 with
        // baseIndexStart 100 starts at byte 212. GL's own base vertex stays 0 because
        // baseVertexStart travels in the block.
        glDrawElementsBaseVertex(topology, static_cast<GLsizei>(count), GL_UNSIGNED_SHORT,
                                 reinterpret_cast<const void*>(static_cast<uintptr_t>(rangeOffset + baseIndexStart) * 2),
                                 0);
    }
}

// ---- Opening and closing ----

bool GSDeviceOGL::OpenDevice(VSyncMode mode, bool allowThrottle)
{
    // The render window has to exist first, since the context is created on it.
    if (!GSDevice::OpenDevice(mode, allowThrottle) || !AcquireRenderWindow(true))
        return false;
    Error error;
    m_context = CreateGLContextAndLoadGlad(window, &error);
    if (!m_context) {
        EmuLog::writeFmt(3, 12, "GL: Failed to create any context: {}", error.description());
        return false;
    }
    if (!m_context->MakeCurrent()) {
        GSErrorPrintf("GL: Failed to make context current");
        return false;
    }
    return OpenOnCurrentContext();
}

// The feature check comes first, as later steps choose by its results. Losing the shader cache,
// the sharpening programs, the depth words program or the upload buffer only costs speed or a
// feature; any other step that fails ends the opening with false.
bool GSDeviceOGL::OpenOnCurrentContext()
{
    GLDriverFlags flags;
    if (!CheckGLDriverFeatures(GLFeatureSettings::FromActiveConfig(), &features, &flags))
        return false;
    m_driverFlags = flags.bits;
    m_readbackWithoutPackBuffers = flags.readbackWithoutPackBuffers;
    m_rgba16BlendingUsable = flags.rgba16BlendingUsable;
    if (const GLubyte* renderer = glGetString(GL_RENDERER))
        name = reinterpret_cast<const char*>(renderer);
    if (SoftwareGLDriver::IsSoftwareRenderer(name.c_str())) {
        SoftwareGLDriver::KeepFreedHeap();
        drawPartIndices = kSoftwareDrawPartIndices;
    }

    ApplySwapInterval();
    if (HasWindowSurface())
        ClearWindowSurface();

    if (ActiveGSConfig.DisableShaderCache())
        GSInfoPrintf("GL: Not using shader cache.");
    else if (!m_programCache.Open())
        GSWarningPrintf("GL: Shader cache failed to open.");

    // g_glState is not part of the device and may still describe an earlier context. It has to be
    // reset before the first cached bind, which could otherwise be skipped as already done.
    g_glState.Reset();
    if (ActiveGSConfig.DebugGraphicsApi())
        EnableDebugOutput();

    if (!CreateBuffersAndArrays())
        return false;
    CreateSamplerTable();
    if (!CreateConvertPrograms() || !CreatePresentMergeInterlacePrograms())
        return false;
    if (!CreateShadeBoostPipeline() || !CreateFxaaPipeline())
        return false;
    // The sharpening shaders are tried only where GLSL has the packing functions, core from 4.2. A
    // failed build just leaves the feature off.
    if (GLAD_GL_VERSION_4_2 || GLAD_GL_ARB_shading_language_packing)
        features.casSharpening = CreateCasPipelines();

    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glDisable(GL_CULL_FACE);
    glEnable(GL_SCISSOR_TEST);
    glDisable(GL_MULTISAMPLE);
    glDisable(GL_DITHER);
    // Reference and mask are both 1, so only the lowest stencil bit takes part in the test.
    glStencilFunc(g_glState.stencilFunction, 1, 1);

    if (!CreateDatmPrograms())
        return false;
    // By default GL maps depth from -1..1 to 0..1 by halving and adding 0.5, which rounds away the
    // fine steps of a float near 0. With zero-to-one clip depth the value passes through
    // unchanged.
    if (GLAD_GL_VERSION_4_5 || GLAD_GL_ARB_clip_control)
        glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
    if (!ReadTfxSources())
        return false;
    // Z_32 depth words: image stores, compute and texture copies.
    features.depthWords = features.depthWords && CreateDepthWordsProgram();

    if (!(m_driverFlags & GLDriverFlags::kNoBufferStorage)) {
        m_textureUploadBuffer = GLStreamBuffer::MakeForDriver(GL_PIXEL_UNPACK_BUFFER, kTextureUploadBufferSize);
        // An unpack buffer left bound would make GL read the data pointer of later texture uploads
        // as an offset into it.
        if (m_textureUploadBuffer)
            glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
        else
            GSErrorPrintf("GL: Failed to create texture upload buffer. Using slow path.");
    }
    if (!CreateImGuiResources())
        return false;
    m_pipelineStatsSupported = GLAD_GL_VERSION_4_6 || GLAD_GL_ARB_pipeline_statistics_query;
    return true;
}

bool GSDeviceOGL::CreateBuffersAndArrays()
{
    // Generating only reserves the names; a framebuffer object comes into being at its first bind,
    // which for the scratch one is in CommitClear.
    glGenFramebuffers(1, &m_drawFramebuffer);
    glGenFramebuffers(1, &m_readFramebuffer);
    glGenFramebuffers(1, &m_scratchFramebuffer);
    g_glState.BindDrawFramebuffer(m_drawFramebuffer);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_readFramebuffer);
    // The read buffer is stored in the framebuffer object, so setting it once here serves later
    // reads through it.
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);

    glGenVertexArrays(1, &m_mainVertexArray);
    // The element buffer binding is stored in the bound vertex array, so the array must be bound
    // before the index stream is.
    g_glState.BindVertexArray(m_mainVertexArray);

    m_vertexStream = GLStreamBuffer::MakeForDriver(GL_ARRAY_BUFFER, kVertexBufferSize);
    m_indexStream = GLStreamBuffer::MakeForDriver(GL_ELEMENT_ARRAY_BUFFER, kIndexBufferSize);
    m_coverageIndexBuffer = GLStreamBuffer::MakeForDriver(GL_ARRAY_BUFFER, kCoverageIndexBufferSize);
    m_vertexConstants = GLStreamBuffer::MakeForDriver(GL_UNIFORM_BUFFER, kConstantBufferSize);
    m_pixelConstants = GLStreamBuffer::MakeForDriver(GL_UNIFORM_BUFFER, kConstantBufferSize);
    m_smallUniforms = GLStreamBuffer::MakeForDriver(GL_UNIFORM_BUFFER, kSmallUniformBufferSize);
    GLint alignment = 256;
    glGetIntegerv(GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT, &alignment);
    // The stream buffer divides its offsets by the alignment, so a driver answer of 0 is raised to
    // 1.
    m_uniformOffsetAlignment = static_cast<uint32_t>(std::max(alignment, 1));
    if (!m_vertexStream || !m_indexStream || !m_coverageIndexBuffer || !m_vertexConstants || !m_pixelConstants ||
        !m_smallUniforms) {
        EmuHost::reportError("GS", "Failed to create vertex/index/uniform streaming buffers");
        return false;
    }

    // Bound again because the coverage buffer was created later on the same target, and the
    // attribute pointers below capture whichever array buffer is bound when they are set.
    m_vertexStream->Bind();
    m_indexStream->Bind();
    // Filled with ones so that the first constants compared with this copy differ and are
    // uploaded, even if they are all zero.
    std::memset(m_lastConstants, 0xFF, sizeof(m_lastConstants));
    struct Attribute {
        GLint components;
        GLenum type;
        bool integer;
        bool normalized;
        uint32_t offset;
    };
    // One vertex is 32 bytes. Bytes 16 to 23 are described twice: attribute 1 reads them as two
    // floats, attributes 4 and 5 as two shorts and an integer, so a shader can take either form of
    // the same data.
    static constexpr Attribute kLayout[8] = {
        {2, GL_FLOAT, false, false, 0},          {2, GL_FLOAT, false, false, 16},
        {4, GL_UNSIGNED_BYTE, true, false, 8},   {1, GL_FLOAT, false, false, 12},
        {2, GL_UNSIGNED_SHORT, true, false, 16}, {1, GL_UNSIGNED_INT, true, false, 20},
        {2, GL_UNSIGNED_SHORT, true, false, 24}, {4, GL_UNSIGNED_BYTE, false, true, 28},
    };
    for (GLuint i = 0; i < 8; i++) {
        const Attribute& a = kLayout[i];
        const void* offset = reinterpret_cast<const void*>(static_cast<uintptr_t>(a.offset));
        glEnableVertexAttribArray(i);
        if (a.integer)
            glVertexAttribIPointer(i, a.components, a.type, 32, offset);
        else
            glVertexAttribPointer(i, a.components, a.type, a.normalized ? GL_TRUE : GL_FALSE, 32, offset);
    }

    if (features.vsExpand) {
        glGenVertexArrays(1, &m_expansionVertexArray);
        // This array gets no attributes, as the shader fetches vertices from storage binding 2. It
        // must be bound before the index table is, or the table would replace the index stream in
        // the main array. The raw bind is followed by a manual update of the cached name.
        glBindVertexArray(m_expansionVertexArray);
        g_glState.vertexArray = m_expansionVertexArray;
        m_vertexStream->Bind();
        std::vector<uint16_t> table(kQuadIndexCount, 0);
        BuildQuadIndexTable(table.data());
        glGenBuffers(1, &m_expansionIndexBuffer);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_expansionIndexBuffer);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(table.size() * sizeof(uint16_t)), table.data(),
                     GL_STATIC_DRAW);
        glBindBufferRange(GL_SHADER_STORAGE_BUFFER, 2, m_vertexStream->GetGLBufferId(), 0, kVertexBufferSize);
    }
    if (features.coverageAlpha) {
        glGenVertexArrays(1, &m_coverageVertexArray);
        glBindBufferRange(GL_SHADER_STORAGE_BUFFER, 3, m_coverageIndexBuffer->GetGLBufferId(), 0,
                          kCoverageIndexBufferSize);
    }
    // Forced, because m_lastVertexOffsets starts out zeroed: an unforced block of zeros would
    // compare equal and leave uniform binding 4 empty.
    SetVertexOffsetsBlock(0, 0, true);
    return true;
}

// Needs the context current. Names are tested and then zeroed, so it can follow an opening that
// stopped halfway, and running it again deletes nothing twice.
void GSDeviceOGL::DestroyGLObjects()
{
    auto deleteArray = [](GLuint& name) {
        if (name)
            glDeleteVertexArrays(1, &name);
        name = 0;
    };
    auto deleteFramebuffer = [](GLuint& name) {
        if (name)
            glDeleteFramebuffers(1, &name);
        name = 0;
    };
    auto destroyAll = [](auto& programs) {
        for (GLShaderProgram& p : programs)
            p.Destroy();
    };
    destroyAll(m_mergePrograms);
    destroyAll(m_interlacePrograms);
    m_convertPrograms.clear();
    destroyAll(m_presentPrograms);
    m_fxaaProgram.Destroy();
    destroyAll(m_datmInitPrograms);
    m_shadeBoostProgram.Destroy();
    destroyAll(m_casPrograms);
    m_imguiProgram.Destroy();
    if (m_depthWordsProgram)
        glDeleteProgram(m_depthWordsProgram);
    m_depthWordsProgram = 0;
    ProgramMap.clear();
    GLShaderProgram::ResetLastProgram();
    // The table is filled in one go, so its first entry tells whether it exists. The linear and
    // point names are entries of it and are only zeroed below.
    if (m_samplerTable[0]) {
        glDeleteSamplers(256, m_samplerTable.data());
        m_samplerTable = {};
    }
    if (m_paletteSampler)
        glDeleteSamplers(1, &m_paletteSampler);
    m_paletteSampler = m_linearSampler = m_pointSampler = 0;
    // The vertex arrays go before the buffers: a buffer still referenced by an unbound array would
    // keep its storage after being deleted.
    deleteArray(m_imguiVertexArray);
    deleteArray(m_coverageVertexArray);
    deleteArray(m_expansionVertexArray);
    deleteArray(m_mainVertexArray);
    if (m_expansionIndexBuffer)
        glDeleteBuffers(1, &m_expansionIndexBuffer);
    m_expansionIndexBuffer = 0;
    m_textureUploadBuffer.reset();
    m_smallUniforms.reset();
    m_pixelConstants.reset();
    m_vertexConstants.reset();
    m_coverageIndexBuffer.reset();
    m_indexStream.reset();
    m_vertexStream.reset();
    deleteFramebuffer(m_scratchFramebuffer);
    deleteFramebuffer(m_readFramebuffer);
    deleteFramebuffer(m_drawFramebuffer);
    m_fxaaFailed = false;
}
