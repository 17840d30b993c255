/*
 * Checks that the device's record of GL state, g_glState, agrees with GL and saves redundant
 * calls. Most tests open a device, bind or clear targets through it, and then compare the record,
 * the calls counted by spies and the values GL returns. The record must also forget destroyed
 * textures and flushed samplers, since GL can hand out their names again. The two selector tests
 * need no open device: they check the static functions that turn packed bits into sampler and
 * depth-stencil settings.
 */
#include "GLDeviceTestSupport.h"

#include "GSPerfCounters.h"

namespace {

using PF = GSTexture::PixelFormat;

class GLStateTest : public GLDeviceTest {};

// Asks about the framebuffer bound for drawing, so the targets must have been set first. GL
// reports name 0 for an attachment point with nothing on it.
GLuint AttachedName(GLenum attachment)
{
    GLint name = 0;
    glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME,
                                          &name);
    return static_cast<GLuint>(name);
}

TEST_F(GLStateTest, BindingTheSameTargetsTwiceMakesNoCall)
{
    Open();
    GSTexture* c0 = Target(16, 16);
    GSTexture* c1 = Target(16, 16);
    GSTexture* d = device->AcquireDepthStencil(16, 16, false);
    device->SetRenderTargets(c0, c1, d);
    // The flags describe the latest call and do not accumulate: all three are set by the first
    // bind and cleared by the identical second one.
    EXPECT_TRUE(g_glState.attachmentChanged[0] && g_glState.attachmentChanged[1] && g_glState.attachmentChanged[2]);
    // The counter is read and the spies are created after the first bind, so just the repeated one
    // is measured.
    const double passes = GSDevicePerfCounters().Get(GSPerfCounters::RenderPasses);
    GLCallSpy<&glad_glFramebufferTexture2D> attaches;
    GLCallSpy<&glad_glBindFramebuffer> binds;
    GLCallSpy<&glad_glViewport> viewports;
    device->SetRenderTargets(c0, c1, d);
    EXPECT_EQ(attaches.count() + binds.count() + viewports.count(), 0);
    EXPECT_FALSE(g_glState.attachmentChanged[0] || g_glState.attachmentChanged[1] || g_glState.attachmentChanged[2]);
    EXPECT_EQ(GSDevicePerfCounters().Get(GSPerfCounters::RenderPasses), passes);
}

TEST_F(GLStateTest, PendingClearsReadBack)
{
    Open();
    GSTexture* dc = Target(4, 4, PF::DepthColor);
    GSDevice::SetPendingClearDepth(dc, 0.5f);
    GSTexture* c = Target(4, 4);
    GSDevice::SetPendingClearColor(c, 0x80FF0000u);
    // Clears obey the colour mask, so under mask 3 some channels would keep their old contents.
    // The full 0x80FF0000 read back below shows that the clear was not limited by it.
    g_glState.SetColorMask(3);  // restored after the clear
    device->SetRenderTargets(c, dc, nullptr);
    EXPECT_EQ(g_glState.colorMask, 3);
    EXPECT_EQ(dc->state, GSTexture::ContentState::Valid);
    EXPECT_EQ(c->state, GSTexture::ContentState::Valid);
    float f = 0;
    // The pixel comes back as raw bytes; copying the first four into a float avoids an aliasing or
    // alignment problem.
    std::memcpy(&f, ReadBack(dc).data(), 4);
    EXPECT_EQ(f, 0.5f);
    EXPECT_EQ(ReadColor(c)[0], 0x80FF0000u);
    // The scratch clear of the second target left the draw framebuffer bound.
    GLint bound = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), device->DrawFramebuffer());
}

TEST_F(GLStateTest, DepthClearWithDepthWritesOff)
{
    Open();
    GSTexture* d = device->AcquireDepthStencil(4, 4, false);
    GSDevice::SetPendingClearDepth(d, 0.25f);
    // The case depends on this precondition: GL ignores a depth clear while depth writes are off,
    // so the device has to enable them for the clear and then turn them off again.
    ASSERT_FALSE(g_glState.depthMask);
    device->SetRenderTargets(nullptr, nullptr, d);
    EXPECT_EQ(d->state, GSTexture::ContentState::Valid);
    // Starts at the opposite of the expected value, so a query that writes nothing fails the
    // check.
    GLboolean mask = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
    EXPECT_EQ(mask, GL_FALSE);
    float depth = 0;
    // glReadPixels reads from the read framebuffer, which is bound separately from the draw one.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, device->DrawFramebuffer());
    glReadPixels(1, 1, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    EXPECT_EQ(depth, 0.25f);
}

TEST_F(GLStateTest, InvalidationOnGL33OnlyResetsTheState)
{
    // Has to precede Open(), so that the device starts on a 3.3 driver. glInvalidateFramebuffer
    // became core in GL 4.3.
    LoadVersionOnly(3, 3);
    Open();
    GSTexture* c = Target(4, 4);
    GSDevice::SetContentsDirty(c);
    GLCallSpy<&glad_glInvalidateFramebuffer> invalidations;
    device->CommitClear(c, false);
    EXPECT_EQ(invalidations.count(), 0);
    // The state still moves from dirty to valid, although no GL call was made for it.
    EXPECT_EQ(c->state, GSTexture::ContentState::Valid);
}

TEST_F(GLStateTest, NoTargetsKeepViewportButSetDrawBuffers)
{
    Open();
    GSTexture* c0 = Target(8, 8);
    GSTexture* c1 = Target(8, 8);
    device->SetRenderTargets(c0, c1, nullptr);
    EXPECT_EQ(g_glState.drawBufferCount, 2u);
    GLCallSpy<&glad_glViewport> viewports;
    GLCallSpy<&glad_glScissor> scissors;
    GLCallSpy<&glad_glDrawBuffers> drawBuffers;
    device->SetRenderTargets(nullptr, nullptr, nullptr);
    // Without a target there is no size to take a viewport from, so the old one stays. The draw
    // buffer count drops from 2 to 1, which costs one call.
    EXPECT_EQ(viewports.count() + scissors.count(), 0);
    EXPECT_EQ(drawBuffers.count(), 1);
    EXPECT_EQ(g_glState.drawBufferCount, 1u);
}

TEST_F(GLStateTest, DestroyingAttachmentOneDetachesOnlyIt)
{
    Open();
    GSTexture* c0 = Target(8, 8);
    // Made directly and not through Target(), because the test deletes it itself.
    auto* c1 = new GSTextureOGL(GSTexture::UsageRenderTarget, 8, 8, 1, PF::Color);
    device->SetRenderTargets(c0, c1, nullptr);
    EXPECT_EQ(AttachedName(GL_COLOR_ATTACHMENT1), c1->GetName());
    delete c1;
    // Record and GL must both drop the texture. A stale pointer could match a new texture at the
    // same address, and the next SetRenderTargets() would take it for already bound.
    EXPECT_EQ(g_glState.colorAttachment1, nullptr);
    EXPECT_EQ(AttachedName(GL_COLOR_ATTACHMENT1), 0u);
    EXPECT_EQ(AttachedName(GL_COLOR_ATTACHMENT0), static_cast<GSTextureOGL*>(c0)->GetName());
    EXPECT_EQ(g_glState.colorAttachment0, c0);
}

TEST_F(GLStateTest, TextureUnitsForgetADestroyedTexture)
{
    Open();
    auto* t = new GSTextureOGL(0, 4, 4, 1, PF::Color);
    g_glState.BindTextureUnit(3, t->GetName());
    delete t;
    // GL may give the freed name to a new texture, which would then look as if it were already on
    // unit 3.
    EXPECT_EQ(g_glState.textureUnits[3], 0u);
}

TEST_F(GLStateTest, SamplerSelectors)
{
    struct Case {
        uint8_t selector;
        GLint mag, min, wrapS;
        float maxLod;
    };
    // Bit 0 selects repeat in S, bit 2 linear filtering, bits 3-5 the mipmap code and bit 6 the
    // 0.25 LOD limit. 0x2D is 101101 in binary: repeat, linear and code 5, which gives linear
    // filtering between mipmaps. 0x13 has code 2 and no bit 2, hence nearest throughout. The
    // limits of 1000 and -1000 are GL's defaults.
    const Case cases[] = {
        {0x00, GL_NEAREST, GL_NEAREST, GL_CLAMP_TO_EDGE, 1000.0f},
        {0x44, GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE, 0.25f},
        {0x08, GL_NEAREST, GL_NEAREST, GL_CLAMP_TO_EDGE, 1000.0f},  // code 1, bits 4-5 clear
        {0x2D, GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR, GL_REPEAT, 1000.0f},
        {0x13, GL_NEAREST, GL_NEAREST_MIPMAP_NEAREST, GL_REPEAT, 1000.0f},
    };
    TestGLContext();
    for (const Case& c : cases) {
        // Without the cast, the uint8_t would be printed as a character.
        SCOPED_TRACE(static_cast<int>(c.selector));
        GLuint s = GSDeviceOGL::CreateSampler(c.selector);
        GLint v = 0;
        float f = 0;
        glGetSamplerParameteriv(s, GL_TEXTURE_MAG_FILTER, &v);
        EXPECT_EQ(v, c.mag);
        glGetSamplerParameteriv(s, GL_TEXTURE_MIN_FILTER, &v);
        EXPECT_EQ(v, c.min);
        glGetSamplerParameteriv(s, GL_TEXTURE_WRAP_S, &v);
        EXPECT_EQ(v, c.wrapS);
        glGetSamplerParameterfv(s, GL_TEXTURE_MAX_LOD, &f);
        EXPECT_EQ(f, c.maxLod);
        glGetSamplerParameterfv(s, GL_TEXTURE_MIN_LOD, &f);
        EXPECT_EQ(f, -1000.0f);
        glDeleteSamplers(1, &s);
    }
}

TEST_F(GLStateTest, DepthStencilSelectors)
{
    struct Case {
        uint8_t selector;
        GLDepthStencilState expect;
    };
    // Bits 0-1 hold the depth test, bit 2 depth writes, bit 3 the stencil test and bit 4 zeroing
    // the stencil on a pass. Selector 1 (always, no write) can turn the test off, but 5 (1 + 4)
    // must keep it on, because GL writes no depth while the test is disabled. 24 is 8 + 16:
    // stencil equal, then zero. 15 is 3 + 4 + 8: greater, write and stencil, with the value kept.
    const Case cases[] = {
        {0, {1, GL_NEVER, 0, 0, 0, GL_KEEP}},
        {1, {0, GL_ALWAYS, 0, 0, 0, GL_KEEP}},
        {5, {1, GL_ALWAYS, 1, 0, 0, GL_KEEP}},
        {24, {1, GL_NEVER, 0, 1, GL_EQUAL, GL_ZERO}},
        {15, {1, GL_GREATER, 1, 1, GL_EQUAL, GL_KEEP}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.selector));
        const GLDepthStencilState s = GSDeviceOGL::DepthStencilForSelector(c.selector);
        EXPECT_EQ(s.depthTest, c.expect.depthTest);
        EXPECT_EQ(s.depthFunction, c.expect.depthFunction);
        EXPECT_EQ(s.depthMask, c.expect.depthMask);
        EXPECT_EQ(s.stencilTest, c.expect.stencilTest);
        EXPECT_EQ(s.stencilFunction, c.expect.stencilFunction);
        EXPECT_EQ(s.stencilPass, c.expect.stencilPass);
    }
}

TEST_F(GLStateTest, FlushedSamplerTableIsTheOneUsed)
{
    Open();
    // Puts a name in the unit-0 record, so that the flush has something to forget.
    g_glState.BindSampler0(device->LinearSampler());
    const GLuint oldLinear = device->LinearSampler();
    device->FlushSamplerCache();
    // The table is indexed by selector: 4 has just the linear bit set, and 0 is nearest with
    // clamping.
    EXPECT_EQ(device->LinearSampler(), device->SamplerTable()[4]);
    EXPECT_EQ(device->PointSampler(), device->SamplerTable()[0]);
    EXPECT_TRUE(glIsSampler(device->LinearSampler()));
    // The unit-0 record no longer claims a name that may be gone.
    EXPECT_EQ(g_glState.sampler0, 0u);
    g_glState.BindSampler0(device->LinearSampler());
    GLint bound = 0;
    // GL_SAMPLER_BINDING reports the active unit, so unit 0 is selected first.
    glActiveTexture(GL_TEXTURE0);
    glGetIntegerv(GL_SAMPLER_BINDING, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), device->LinearSampler());
    (void)oldLinear;
}

} // namespace
