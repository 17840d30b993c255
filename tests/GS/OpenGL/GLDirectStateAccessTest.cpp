/*
 * Checks which route is chosen for direct state access calls (native, EXT or bind-to-edit) and
 * that the two emulated routes leave the right pixels and state behind. A test loads made-up
 * driver facts, installs the emulation and then works through the usual GL names, which by then
 * may point at replacements. Results are mostly read through Driver(), whose pointers come
 * straight from the context, so a fault in an emulation cannot hide itself in the readback. The
 * glad pointers are global, so the order facts, installation, work matters, and the real driver is
 * loaded again afterwards.
 */
#include "GLDirectStateAccess.h"

#include "GLTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

// The driver's own entry points, for reading back what the emulations did.
template <typename Fn>
Fn Real(const char* name)
{
    // The cast is unchecked, so Fn has to be the prototype that belongs to the name.
    return reinterpret_cast<Fn>(TestGLContext().LoadProcAddress(name));
}

// The initialisers look the pointers up when the object is built, which needs the test context.
// They are kept apart from the glad variables, so loading facts or installing an emulation does
// not change them.
struct RealGL {
    PFNGLGETTEXTUREIMAGEPROC getTextureImage = Real<PFNGLGETTEXTUREIMAGEPROC>("glGetTextureImage");
    PFNGLGETCOMPRESSEDTEXTUREIMAGEPROC getCompressedTextureImage =
        Real<PFNGLGETCOMPRESSEDTEXTUREIMAGEPROC>("glGetCompressedTextureImage");
    PFNGLGETTEXTUREPARAMETERIVPROC getTextureParameteriv =
        Real<PFNGLGETTEXTUREPARAMETERIVPROC>("glGetTextureParameteriv");
    PFNGLBINDTEXTUREUNITPROC bindTextureUnit = Real<PFNGLBINDTEXTUREUNITPROC>("glBindTextureUnit");
    PFNGLTEXTURESTORAGE2DPROC textureStorage2D = Real<PFNGLTEXTURESTORAGE2DPROC>("glTextureStorage2D");
    PFNGLTEXTURESUBIMAGE2DPROC textureSubImage2D = Real<PFNGLTEXTURESUBIMAGE2DPROC>("glTextureSubImage2D");
    PFNGLCOPYTEXTURESUBIMAGE2DPROC copyTextureSubImage2D =
        Real<PFNGLCOPYTEXTURESUBIMAGE2DPROC>("glCopyTextureSubImage2D");
    PFNGLCOMPRESSEDTEXTURESUBIMAGE2DPROC compressedTextureSubImage2D =
        Real<PFNGLCOMPRESSEDTEXTURESUBIMAGE2DPROC>("glCompressedTextureSubImage2D");
    PFNGLTEXTUREPARAMETERIPROC textureParameteri = Real<PFNGLTEXTUREPARAMETERIPROC>("glTextureParameteri");
    PFNGLGENERATETEXTUREMIPMAPPROC generateTextureMipmap =
        Real<PFNGLGENERATETEXTUREMIPMAPPROC>("glGenerateTextureMipmap");
};

const RealGL& Driver()
{
    // Built on the first call and then shared by the tests in this file.
    static const RealGL real;
    return real;
}

using Pixels = std::vector<uint32_t>;

Pixels ReadBack(GLuint texture, GLint level, int width, int height)
{
    // Width and height are those of the level, not of the texture: level 1 of a 4 by 4 texture is
    // 2 by 2, so 4 pixels and 16 bytes. GL refuses the read if the buffer size given is too small.
    Pixels pixels(static_cast<size_t>(width * height));
    Driver().getTextureImage(texture, level, GL_RGBA, GL_UNSIGNED_BYTE, static_cast<GLsizei>(pixels.size() * 4),
                             pixels.data());
    return pixels;
}

// Every emulated entry point once, through the names the device uses, with
// the results read back through the driver's own DSA.
void RunTextureWork()
{
    // On a little-endian machine the bytes in memory are CC, 66, 33, FF, that is red, green, blue,
    // alpha.
    const uint32_t colour = 0xFF3366CCu;
    GLuint texture = 0;
    glCreateTextures(GL_TEXTURE_2D, 1, &texture);
    ASSERT_NE(texture, 0u);
    // Two levels, 4 by 4 and 2 by 2; the second is filled by the mipmap step below.
    glTextureStorage2D(texture, 2, GL_RGBA8, 4, 4);
    const Pixels uploaded(16, colour);
    glTextureSubImage2D(texture, 0, 0, 0, 4, 4, GL_RGBA, GL_UNSIGNED_BYTE, uploaded.data());
    EXPECT_EQ(ReadBack(texture, 0, 4, 4), uploaded);

    // The default filter is GL_NEAREST_MIPMAP_LINEAR, so reading GL_NEAREST back proves the call
    // arrived.
    glTextureParameteri(texture, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    GLint filter = 0;
    Driver().getTextureParameteriv(texture, GL_TEXTURE_MIN_FILTER, &filter);
    EXPECT_EQ(filter, GL_NEAREST);

    glGenerateTextureMipmap(texture);
    // Averaging one uniform colour gives that colour again, so the result does not depend on how
    // the driver filters.
    EXPECT_EQ(ReadBack(texture, 1, 2, 2), Pixels(4, colour));

    Pixels got(16);
    // This read uses the replaceable name, unlike ReadBack. The size is 16 pixels of 4 bytes, 64
    // in all.
    glGetTextureImage(texture, 0, GL_RGBA, GL_UNSIGNED_BYTE, 64, got.data());
    EXPECT_EQ(got, uploaded);

    // A copy from a framebuffer cleared to another colour.
    GLuint source = 0;
    GLuint framebuffer = 0;
    glGenTextures(1, &source);
    glBindTexture(GL_TEXTURE_2D, source);
    glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, 4, 4);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, source, 0);
    glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // Copies 2 by 2 pixels to offset (1, 1), covering columns and rows 1 to 2. Indices 5 and 10
    // turn green, while the corners 0 and 15 lie outside and must keep the old colour.
    glCopyTextureSubImage2D(texture, 0, 1, 1, 0, 0, 2, 2);
    const Pixels copied = ReadBack(texture, 0, 4, 4);
    EXPECT_EQ(copied[0], colour);
    EXPECT_EQ(copied[1 * 4 + 1], 0xFF00FF00u);
    EXPECT_EQ(copied[2 * 4 + 2], 0xFF00FF00u);
    EXPECT_EQ(copied[3 * 4 + 3], colour);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteTextures(1, &source);

    // One BC7 block goes in and comes out unchanged.
    GLuint compressed = 0;
    glCreateTextures(GL_TEXTURE_2D, 1, &compressed);
    glTextureStorage2D(compressed, 1, GL_COMPRESSED_RGBA_BPTC_UNORM, 4, 4);
    std::array<uint8_t, 16> block{};
    block[0] = 0x40;  // mode 6
    block[1] = 0xFE;
    glCompressedTextureSubImage2D(compressed, 0, 0, 0, 4, 4, GL_COMPRESSED_RGBA_BPTC_UNORM, 16, block.data());
    std::array<uint8_t, 16> back{};
    Driver().getCompressedTextureImage(compressed, 0, 16, back.data());
    EXPECT_EQ(back, block);

    GLuint sampler = 0;
    glCreateSamplers(1, &sampler);
    EXPECT_NE(sampler, 0u);
    glDeleteSamplers(1, &sampler);
    glDeleteTextures(1, &compressed);
    glDeleteTextures(1, &texture);
    // GL keeps an error flag until it is read, so one check here covers the calls above.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

class GLDirectStateAccessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The context has to exist before Driver() looks its entry points up.
        TestGLContext();
        Driver();
    }
    void TearDown() override
    {
        // The active unit belongs to the context, not to the loader, so reloading the pointers
        // would not reset it after the bind route has moved it.
        glActiveTexture(GL_TEXTURE0);
        LoadRealDriver();
    }
};

TEST_F(GLDirectStateAccessTest, ChoiceFollowsTheLoaderFlags)
{
    struct Case {
        int major, minor;
        std::vector<std::string> extensions;
        GLDirectStateAccess expected;
    };
    // Version 4.5 needs no extension, the ARB extension gives the same route on 4.4, the EXT one
    // alone leads to Ext, and with neither the bind route remains.
    const Case cases[] = {
        {4, 5, {}, GLDirectStateAccess::Native},
        {4, 4, {"GL_ARB_direct_state_access"}, GLDirectStateAccess::Native},
        {4, 4, {"GL_EXT_direct_state_access"}, GLDirectStateAccess::Ext},
        {3, 3, {}, GLDirectStateAccess::Bind},
    };
    for (const Case& c : cases) {
        GLDriverFacts facts;
        facts.major = c.major;
        facts.minor = c.minor;
        facts.extensions = c.extensions;
        LoadDriverFacts(facts);
        // Taken after the load and before the installation, to show that the native route leaves
        // the loaded pointer in place.
        const auto before = glad_glTextureStorage2D;
        EXPECT_EQ(InstallDirectStateAccessEmulation(), c.expected) << c.major << "." << c.minor;
        if (c.expected == GLDirectStateAccess::Native) {
            EXPECT_EQ(glad_glTextureStorage2D, before);
        }
        LoadRealDriver();
    }
}

TEST_F(GLDirectStateAccessTest, BindRouteWorksOnTheScratchUnit)
{
    GLDriverFacts facts;
    facts.major = 3;
    facts.minor = 3;
    LoadDriverFacts(facts);
    ASSERT_EQ(InstallDirectStateAccessEmulation(), GLDirectStateAccess::Bind);
    EXPECT_EQ(glad_glTextureStorage2D, &EmulateTextureStorage2DBind);
    RunTextureWork();

    // An upload leaves the scratch unit active with the texture bound there.
    GLuint texture = 0;
    glCreateTextures(GL_TEXTURE_2D, 1, &texture);
    // Starting from unit 0 means that unit 7 can only have been made active by the storage call.
    // The binding query below reads whichever unit is active.
    glActiveTexture(GL_TEXTURE0);
    glTextureStorage2D(texture, 1, GL_RGBA8, 2, 2);
    GLint active = 0;
    GLint bound = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(active, GL_TEXTURE7);
    EXPECT_EQ(static_cast<GLuint>(bound), texture);

    // On this route binding to a unit also leaves that unit active, which the native call would
    // not do.
    glBindTextureUnit(3, texture);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(active, GL_TEXTURE3);
    EXPECT_EQ(static_cast<GLuint>(bound), texture);
    glDeleteTextures(1, &texture);
}

// llvmpipe has no GL_EXT_direct_state_access: the EXT entry points are test
// doubles that check the target and do the work through the driver's DSA.
struct ExtCall {
    GLenum target = 0;
    int calls = 0;
};
// The doubles are plain function pointers with no object to write to, so they record into these
// globals.
ExtCall s_ext;
GLenum s_bindUnit = 0;
GLuint s_bindTexture = 0;

void Saw(GLenum target)
{
    s_ext.target = target;
    s_ext.calls++;
}
void GLAD_API_PTR FakeBindMultiTexture(GLenum unit, GLenum target, GLuint texture)
{
    Saw(target);
    s_bindUnit = unit;
    s_bindTexture = texture;
    // The call is recorded above even for a name that is no texture, but the driver would raise an
    // error for it, so it is not passed on. The EXT call takes GL_TEXTURE3 where the driver's call
    // takes 3, hence the subtraction.
    if (glIsTexture(texture))
        Driver().bindTextureUnit(unit - GL_TEXTURE0, texture);
}
void GLAD_API_PTR FakeStorage(GLuint t, GLenum target, GLsizei l, GLenum f, GLsizei w, GLsizei h)
{
    Saw(target);
    // The EXT call brings a generated name into being as a 2D texture.
    glBindTexture(target, t);
    Driver().textureStorage2D(t, l, f, w, h);
}
void GLAD_API_PTR FakeSubImage(GLuint t, GLenum target, GLint l, GLint x, GLint y, GLsizei w, GLsizei h, GLenum f,
                               GLenum ty, const void* p)
{
    Saw(target);
    Driver().textureSubImage2D(t, l, x, y, w, h, f, ty, p);
}
void GLAD_API_PTR FakeCopy(GLuint t, GLenum target, GLint l, GLint xo, GLint yo, GLint x, GLint y, GLsizei w,
                           GLsizei h)
{
    Saw(target);
    Driver().copyTextureSubImage2D(t, l, xo, yo, x, y, w, h);
}
void GLAD_API_PTR FakeCompressed(GLuint t, GLenum target, GLint l, GLint x, GLint y, GLsizei w, GLsizei h, GLenum f,
                                 GLsizei s, const void* d)
{
    Saw(target);
    Driver().compressedTextureSubImage2D(t, l, x, y, w, h, f, s, d);
}
void GLAD_API_PTR FakeGetImage(GLuint t, GLenum target, GLint l, GLenum f, GLenum ty, void* p)
{
    Saw(target);
    GLint width = 0;
    GLint height = 0;
    glBindTexture(GL_TEXTURE_2D, t);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, l, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, l, GL_TEXTURE_HEIGHT, &height);
    // The EXT call carries no buffer size but the driver's call wants one, so it is worked out
    // from the level at 4 bytes a pixel: 4 by 4 gives 64.
    Driver().getTextureImage(t, l, f, ty, width * height * 4, p);
}
void GLAD_API_PTR FakeParameteri(GLuint t, GLenum target, GLenum n, GLint v)
{
    Saw(target);
    Driver().textureParameteri(t, n, v);
}
void GLAD_API_PTR FakeMipmap(GLuint t, GLenum target)
{
    Saw(target);
    Driver().generateTextureMipmap(t);
}

TEST_F(GLDirectStateAccessTest, ExtRouteForwardsWithTheTarget)
{
    GLDriverFacts facts;
    facts.major = 4;
    facts.minor = 1;
    facts.extensions = {"GL_EXT_direct_state_access"};
    LoadDriverFacts(facts);
    // The doubles go in after the facts, since another load could set these pointers again, and
    // before the installation and the work that ends up in them.
    glad_glBindMultiTextureEXT = FakeBindMultiTexture;
    glad_glTextureStorage2DEXT = FakeStorage;
    glad_glTextureSubImage2DEXT = FakeSubImage;
    glad_glCopyTextureSubImage2DEXT = FakeCopy;
    glad_glCompressedTextureSubImage2DEXT = FakeCompressed;
    glad_glGetTextureImageEXT = FakeGetImage;
    glad_glTextureParameteriEXT = FakeParameteri;
    glad_glGenerateTextureMipmapEXT = FakeMipmap;
    ASSERT_EQ(InstallDirectStateAccessEmulation(), GLDirectStateAccess::Ext);

    s_ext = {};
    RunTextureWork();
    EXPECT_EQ(s_ext.target, static_cast<GLenum>(GL_TEXTURE_2D));
    // Storage, upload, parameter, mipmap, image read and copy make six; storage and upload of the
    // compressed texture make eight. Creating textures and samplers must add none.
    EXPECT_EQ(s_ext.calls, 8);

    // Texture 5 on unit 3: one EXT call, the active unit left alone.
    glActiveTexture(GL_TEXTURE1);
    // Name 5 need not exist, because the double records it before asking whether it is a texture.
    glBindTextureUnit(3, 5);
    EXPECT_EQ(s_bindUnit, static_cast<GLenum>(GL_TEXTURE3));
    EXPECT_EQ(s_bindTexture, 5u);
    EXPECT_EQ(s_ext.target, static_cast<GLenum>(GL_TEXTURE_2D));
    GLint active = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    EXPECT_EQ(active, GL_TEXTURE1);
}

} // namespace
