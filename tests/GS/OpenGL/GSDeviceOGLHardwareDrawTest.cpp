// The OpenGL hardware draw on llvmpipe with the real shader texts: small
// scenes built as HWDrawSetup values, read back and checked against the GS
// rules worked by hand, and the program map's compile-once behaviour.
#include "GLDeviceTestSupport.h"

#include "GSDrawTypes.h"
#include "GSPerfCounters.h"

#include <array>

namespace {

using PF = GSTexture::PixelFormat;
using Colour = std::array<uint8_t, 4>;

double Counter(GSPerfCounters::Counter c) { return GSDevicePerfCounters().Get(c); }

uint32_t Word(Colour c) { return c[0] | (c[1] << 8) | (c[2] << 16) | (static_cast<uint32_t>(c[3]) << 24); }

// A vertex at pixel (x, y); UV in 12.4 units like XY.
GSDrawVertex Vertex(int x, int y, Colour c, uint32_t z = 0)
{
    GSDrawVertex v{};
    v.X = static_cast<uint16_t>(x * 16);
    v.Y = static_cast<uint16_t>(y * 16);
    std::copy(c.begin(), c.end(), v.RGBA);
    v.Q = 1.0f;
    v.Z = z;
    v.UV = static_cast<uint32_t>(x * 16) | (static_cast<uint32_t>(y * 16) << 16);
    v.FOG = 255;
    return v;
}

// One draw: flat untextured triangles by default, no depth or stencil test,
// the whole target writable; the vertex constants map GS pixels onto it.
struct Scene {
    std::vector<GSDrawVertex> verts;
    std::vector<uint16_t> indices;
    std::vector<uint64_t> drawlist;
    std::vector<GSRect> bounds;
    HWDrawSetup s;

    Scene(GSTexture* rt, GSTexture* ds)
    {
        s.Clear();
        s.rt = rt;
        s.ds = ds;
        const GSTexture* sized = rt ? rt : ds;
        const int w = sized->width, h = sized->height;
        s.scissor = s.drawarea = s.samplearea = {0, 0, w, h};
        s.topology = HWDrawSetup::Triangle;
        s.indices_per_prim = 3;
        s.colormask = 15;
        s.depth.ztst = DepthStencilSelector::Always;
        s.ps.tfx = 4;
        s.ps.tcc = 1;
        s.ps.fst = 1;
        s.vs.fst = 1;
        s.cb_vs.vertex_scale[0] = 2.0f / (16.0f * w);
        s.cb_vs.vertex_scale[1] = 2.0f / (16.0f * h);
        s.cb_vs.vertex_offset[0] = s.cb_vs.vertex_offset[1] = 1.0f;
        s.cb_vs.texture_scale[0] = 1.0f / (16.0f * w);
        s.cb_vs.texture_scale[1] = 1.0f / (16.0f * h);
        s.cb_vs.max_depth = 0xFFFFFFFFu;
        s.cb_ps.TA_MaxDepth_Af[3] = 1.0f;
    }
    // Two triangles over pixels [x0, x1) x [y0, y1).
    void Rect(int x0, int y0, int x1, int y1, Colour c, uint32_t z = 0)
    {
        const uint16_t b = static_cast<uint16_t>(verts.size());
        for (auto [x, y] : {std::pair{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}})
            verts.push_back(Vertex(x, y, c, z));
        for (uint16_t i : {0, 1, 2, 1, 2, 3})
            indices.push_back(static_cast<uint16_t>(b + i));
    }
    HWDrawSetup& Done()
    {
        s.verts = verts.data();
        s.nverts = static_cast<uint32_t>(verts.size());
        s.indices = indices.data();
        s.nindices = static_cast<uint32_t>(indices.size());
        if (!drawlist.empty()) {
            s.drawlist = &drawlist;
            s.drawlist_bbox = &bounds;
        }
        return s;
    }
};

class GSDeviceOGLDrawTest : public GLDeviceTest {
protected:
    void SetUp() override
    {
        GLDeviceTest::SetUp();
        Open();
    }
    void TearDown() override
    {
        GLDeviceTest::TearDown();
        ActiveGSConfig.DepthSampleMode = 1;
        ActiveGSConfig.TextureBarrierMode = -1;
        ActiveGSConfig.setOption(GSOptionNoFramebufferFetch, false);
    }
    // Opens again with other driver settings.
    void Reopen(int8_t depthSampleMode, int8_t textureBarrierMode, bool noFramebufferFetch)
    {
        device.reset();
        ActiveGSConfig.DepthSampleMode = depthSampleMode;
        ActiveGSConfig.TextureBarrierMode = textureBarrierMode;
        ActiveGSConfig.setOption(GSOptionNoFramebufferFetch, noFramebufferFetch);
        Open();
    }
    GSTexture* Cleared(int w, int h, uint32_t colour)
    {
        GSTexture* t = Target(w, h);
        GSDevice::SetPendingClearColor(t, colour);
        return t;
    }
    GSTexture* Depth(int w, int h, float depth)
    {
        GSTexture* t = device->AcquireDepthStencil(w, h);
        GSDevice::SetPendingClearDepth(t, depth);
        return t;
    }
    // Depth and stencil of every pixel, read through a framebuffer of our own.
    std::vector<std::pair<float, uint8_t>> ReadDepthStencil(GSTexture* t)
    {
        device->CommitClear(t, true);
        GLuint fb = 0;
        glGenFramebuffers(1, &fb);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fb);
        // With framebuffer fetch the depth target has no stencil.
        const bool stencil = device->DepthAttachmentPoint() == GL_DEPTH_STENCIL_ATTACHMENT;
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, device->DepthAttachmentPoint(), GL_TEXTURE_2D,
                               static_cast<GSTextureOGL*>(t)->GetName(), 0);
        glReadBuffer(GL_NONE);
        std::vector<uint32_t> raw(static_cast<size_t>(t->width) * t->height * 2);
        EXPECT_EQ(glCheckFramebufferStatus(GL_READ_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
        if (stencil) {
            glReadPixels(0, 0, t->width, t->height, GL_DEPTH_STENCIL, GL_FLOAT_32_UNSIGNED_INT_24_8_REV, raw.data());
        } else {
            std::vector<float> depth(raw.size() / 2);
            glReadPixels(0, 0, t->width, t->height, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
            for (size_t i = 0; i < depth.size(); i++)
                std::memcpy(&raw[2 * i], &depth[i], 4);
        }
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &fb);
        std::vector<std::pair<float, uint8_t>> out;
        for (size_t i = 0; i < raw.size(); i += 2) {
            float d;
            std::memcpy(&d, &raw[i], 4);
            out.emplace_back(d, static_cast<uint8_t>(raw[i + 1] & 0xFF));
        }
        return out;
    }
};

TEST_F(GSDeviceOGLDrawTest, FlatAndModulatedTexels)
{
    // A 4x4 source of one texel; MODULATE is (Cv x Ct) >> 7 per channel.
    GSTexture* source = Target(4, 4);
    std::vector<uint32_t> texels(16, Word({200, 100, 50, 128}));
    source->UploadRect(source->Rect(), texels.data(), 16);
    struct Case {
        const char* name;
        uint32_t tfx;
        Colour vertex;
        uint32_t expected;
    } cases[] = {
        {"flat colour as it is", 4, {10, 20, 30, 40}, Word({10, 20, 30, 40})},
        {"modulate", 0, {64, 128, 255, 128}, Word({100, 100, 99, 128})},
        {"decal takes the texel", 1, {1, 2, 3, 4}, Word({200, 100, 50, 128})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GSTexture* rt = Cleared(4, 4, 0);
        Scene scene(rt, nullptr);
        scene.Rect(0, 0, 2, 4, c.vertex);
        scene.s.ps.tfx = c.tfx;
        scene.s.tex = source;
        device->ExecuteHardwareDraw(scene.Done());
        const std::vector<uint32_t> px = ReadColor(rt);
        EXPECT_EQ(px[1 * 4 + 1], c.expected);
        EXPECT_EQ(px[1 * 4 + 2], 0u);
        device->ReturnToPool(rt);
    }
}

// Alpha 10 fails ATST GEQUAL 64; what the failing pixel keeps by AFAIL.
TEST_F(GSDeviceOGLDrawTest, AlphaTestFailModes)
{
    // FB_ONLY reads the depth target itself.
    Reopen(2, -1, false);
    const uint32_t before = Word({1, 2, 3, 200});
    const uint32_t z = 0x40000000u;  // 0.25
    struct Case {
        const char* name;
        uint32_t afail;
        uint32_t colour;
        float depth;
    } cases[] = {
        {"KEEP writes nothing", 0, before, 0.5f},
        {"FB_ONLY writes colour only", 1, Word({90, 80, 70, 10}), 0.5f},
        {"ZB_ONLY writes depth only", 2, before, 0.25f},
        {"RGB_ONLY keeps alpha and depth", 3, Word({90, 80, 70, 200}), 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GSTexture* rt = Cleared(4, 4, before);
        GSTexture* ds = Depth(4, 4, 0.5f);
        Scene scene(rt, ds);
        scene.Rect(0, 0, 4, 4, {90, 80, 70, 10}, z);
        scene.s.ps.atst = 2;
        scene.s.ps.afail = c.afail;
        scene.s.ps.ztst = 1;
        scene.s.cb_ps.FogColor_AREF[3] = 64.0f;
        // The renderer turns depth writes off for RGB_ONLY.
        scene.s.depth.zwe = c.afail != 3;
        // A shader that reads a target asks for one barrier.
        scene.s.require_one_barrier = c.afail != 0;
        device->ExecuteHardwareDraw(scene.Done());
        EXPECT_EQ(ReadColor(rt)[5], c.colour) << log.text();
        EXPECT_FLOAT_EQ(ReadDepthStencil(ds)[5].first, c.depth);
        device->ReturnToPool(rt);
        device->ReturnToPool(ds);
    }
}

} // namespace
