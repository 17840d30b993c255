// The embedded HLSL texts drawn through our Direct3D 11 layer (glslang's
// HLSL front end, SPIR-V, SPIRV-Cross GLSL on llvmpipe) against the same
// entries of the GLSL texts drawn directly, and against the formulas they
// are written from.
#include "D3DEmbeddedShader.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>

namespace {

// Uploaded byte for byte as pixel constant buffer 0, so field order and the 32-byte size must
// match the HLSL side. The names fit only some entries: the 8-bit views pass SBW, DBW and PSM in
// the three integers, and the downsample passes its weight and step in BGColor.
struct ConvertConstants {
    float BGColor[4];
    int32_t EMODA, EMODC, DOFFSET, pad;
};

// 96 bytes, or six 16-byte registers: each rectangle fills one, the float pairs share three, and
// u_time is padded to fill the last. No pair straddles a register boundary, so the C++ layout
// agrees with HLSL packing.
struct PresentConstants {
    float u_source_rect[4];
    float u_target_rect[4];
    float u_source_size[2];
    float u_target_size[2];
    float u_target_resolution[2];
    float u_rcp_target_resolution[2];
    float u_source_resolution[2];
    float u_rcp_source_resolution[2];
    float u_time;
    float pad[3];
};

// Unsigned words that carry float bit patterns in const0 and const1; CasCase fills them with
// bit_cast.
struct CasConstants {
    uint32_t const0[4];
    uint32_t const1[4];
    int32_t srcOffset[2];
    int32_t pad[2];
};

// Copies the object's raw bytes, so T must be trivially copyable. An array argument binds by
// reference and keeps its full size: a float[4] gives 16 bytes.
template <typename T>
std::vector<uint8_t> Bytes(const T& value)
{
    std::vector<uint8_t> bytes(sizeof(T));
    std::memcpy(bytes.data(), &value, sizeof(T));
    return bytes;
}

// Describes one draw through the layer. The constructor takes file, entry and macros; a test sets
// the constants and target size afterwards, otherwise it gets a 1 x 1 target and a zeroed constant
// buffer.
struct HlslDraw {
    HlslDraw(std::string f, std::string e, ShaderMacros m = {})
        : file(std::move(f)), entry(std::move(e)), macros(std::move(m))
    {
    }
    std::string file;
    std::string entry;
    ShaderMacros macros;
    // Pixel entries from other files are also drawn with this vertex shader, so its inputs have to
    // agree with CopyVertex.
    std::string vertexFile = "shaders/dx11/convert.fx";
    std::vector<uint8_t> constants; // pixel constant buffer 0
    int width = 1;
    int height = 1;
};

// The copy vertex: position, texture coordinate, colour.
struct CopyVertex {
    float p[4];
    float t[2];
    float c[4];
};

// Draws the entry over the whole RGBA32F target; the pixels come back row 0
// first (the top row on Direct3D, as the texture's row 0).
std::vector<float> DrawThroughLayer(LayerTestDevice& layer, const HlslDraw& d, const SourceImage& source)
{
    ID3D11Device* device = layer.device.get();
    // The offsets 0, 16 and 24 mirror CopyVertex (four floats, two floats, four floats; stride
    // 40). A change to that struct has to be repeated here.
    const D3D11_INPUT_ELEMENT_DESC elements[] = {
        {"POSITION", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 16, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"COLOR", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 24, D3D11_INPUT_PER_VERTEX_DATA, 0}};
    const LayerProgram program = MakeLayerProgram(device, d.vertexFile, {}, d.file, d.entry, d.macros, elements);
    // An empty result marks a program that couldn't be built; callers notice it when they check
    // the pixel count.
    if (!program.inputLayout)
        return {};

    // The texture gets the same precision as the GL source: 8-bit sources are uploaded as bytes,
    // the others as full floats. Otherwise the two sides would sample slightly different values.
    const bool bytes = source.internalFormat == GL_RGBA8;
    std::vector<uint8_t> texels8;
    // Rounding, not truncation: a byte of 77 stored as 77/255 may come back as just under 77 and
    // would then turn into 76.
    if (bytes)
        for (float v : source.texels)
            texels8.push_back(static_cast<uint8_t>(std::lround(v * 255.0f)));
    auto texture = bytes ? layer.Texture(source.width, source.height, DXGI_FORMAT_R8G8B8A8_UNORM,
                                         D3D11_BIND_SHADER_RESOURCE, D3D11_USAGE_DEFAULT, texels8.data(),
                                         source.width * 4)
                         : layer.Texture(source.width, source.height, DXGI_FORMAT_R32G32B32A32_FLOAT,
                                         D3D11_BIND_SHADER_RESOURCE, D3D11_USAGE_DEFAULT, source.texels.data(),
                                         source.width * 16);
    // A float target keeps the shader's output unquantised, which the tolerances near 1e-6 need.
    auto target = layer.Texture(d.width, d.height, DXGI_FORMAT_R32G32B32A32_FLOAT, D3D11_BIND_RENDER_TARGET);
    ComRef<ID3D11ShaderResourceView> srv;
    ComRef<ID3D11RenderTargetView> rtv;
    ComRef<ID3D11SamplerState> sampler;
    device->CreateShaderResourceView(texture.get(), nullptr, srv.put());
    device->CreateRenderTargetView(target.get(), nullptr, rtv.put());
    // The filter follows the same flag of the source image that the GLSL draw receives; addresses
    // clamp at the edges.
    const D3D11_SAMPLER_DESC samplerDesc = {
        source.linear ? D3D11_FILTER_MIN_MAG_MIP_LINEAR : D3D11_FILTER_MIN_MAG_MIP_POINT, D3D11_TEXTURE_ADDRESS_CLAMP,
        D3D11_TEXTURE_ADDRESS_CLAMP, D3D11_TEXTURE_ADDRESS_CLAMP, 0, 1, D3D11_COMPARISON_NEVER, {0, 0, 0, 0}, 0, 1000};
    device->CreateSamplerState(&samplerDesc, sampler.put());

    // (-1, 1) is the top-left corner on Direct3D.
    const CopyVertex quad[] = {{{-1, 1, 0.5f, 1}, {0, 0}, {1, 1, 1, 1}},
                               {{1, 1, 0.5f, 1}, {1, 0}, {1, 1, 1, 1}},
                               {{-1, -1, 0.5f, 1}, {0, 1}, {1, 1, 1, 1}},
                               {{1, -1, 0.5f, 1}, {1, 1}, {1, 1, 1, 1}}};
    const auto vertices = layer.Buffer(D3D11_BIND_VERTEX_BUFFER, sizeof(quad), quad);
    std::vector<uint8_t> cb = d.constants;
    // Direct3D 11 wants constant buffer sizes in multiples of 16. The size is rounded up (20
    // becomes 32), an empty list becomes 16, and the added bytes are zero.
    cb.resize(std::max<size_t>(16, (cb.size() + 15) & ~size_t(15)));
    const auto constants = layer.Buffer(D3D11_BIND_CONSTANT_BUFFER, static_cast<UINT>(cb.size()), cb.data());

    // The state holds plain pointers, so the views, buffers and sampler above must stay alive
    // until the draw has been issued.
    LayerDrawState state = ProgramDrawState(program, rtv.get(), d.width, d.height, vertices.get(), sizeof(CopyVertex));
    state.psConstants = {constants.get()};
    state.textures = {srv.get()};
    state.sampler = sampler.get();
    const float clear[4] = {0, 0, 0, 0};
    // The four corners run top-left, top-right, bottom-left, bottom-right, which as a strip covers
    // the target; the clear colour can only remain where an entry writes nothing.
    layer.Draw(state, 4, clear);
    return layer.ReadBackFloats(target.get());
}

// One entry on both APIs: the HLSL draw through the layer and the GLSL draw
// with its own uniforms.
struct LibraryCase {
    // Kept as a bare pointer and used as the trace label, so it has to be a string that outlives
    // the case, such as a literal.
    const char* name;
    HlslDraw hlsl;
    ShaderDraw glsl;
    SourceImage source;
    // Largest absolute difference allowed per channel.
    float tolerance = 1e-6f;
    // Channels compared: a single-float output leaves the others undefined.
    int channels = 4;
    // The OpenGL present draws the picture bottom-up and its position
    // filters count lines from the top of that: the GLSL text gets the
    // source's rows reversed and its result is read in reverse.
    bool glslBottomUp = false;
};

// An image's rows in reverse order.
template <typename T>
std::vector<T> ReversedRows(const std::vector<T>& values, int height)
{
    std::vector<T> out(values.size());
    // Values per row, channels included: a 4 x 8 RGBA image has 128 values, so a row is 16 and
    // output row 0 is copied from offset 112. The height must not be zero and must divide the size
    // evenly.
    const size_t row = values.size() / static_cast<size_t>(height);
    for (int y = 0; y < height; y++)
        std::copy_n(values.begin() + (height - 1 - y) * row, row, out.begin() + y * row);
    return out;
}

// Both texts are given this same list so they take the same branches. Stencil, integer and depth
// outputs stay off because the draw binds just one colour target.
ShaderMacros ConvertMacros(int float32In = 0, int float32Out = 0, int biln = 0)
{
    return {{"PRIMID_MAX", "16777215"}, {"PRIMID_MIN", "-1"}, {"HAS_BILN", std::to_string(biln)},
            {"HAS_STENCIL_OUTPUT", "0"}, {"HAS_INTEGER_OUTPUT", "0"}, {"HAS_DEPTH_OUTPUT", "0"},
            {"HAS_FLOAT32_INPUT", std::to_string(float32In)}, {"HAS_FLOAT32_OUTPUT", std::to_string(float32Out)}};
}

// A w x h image of distinct colours: every channel a different byte.
SourceImage Pattern(int w, int h, uint32_t seed = 1)
{
    std::vector<uint32_t> words(static_cast<size_t>(w) * h);
    uint32_t x = seed;
    for (uint32_t& word : words) {
        // Unsigned arithmetic wraps modulo 2^32, so a seed gives the same image on every run. With
        // a multiplier of the form 4n + 1 and an odd increment the sequence doesn't repeat within
        // 2^32 steps, hence no two texels of an image are equal.
        x = x * 1664525u + 1013904223u;
        word = x;
    }
    SourceImage image = WordImage(w, h, words);
    return image;
}

// Takes the image by value, so a pattern shared between cases keeps its own filter setting.
SourceImage Linear(SourceImage image)
{
    image.linear = true;
    return image;
}

// Builds both halves of a convert case from one entry name, one macro list and one target size.
// The constants reach only the HLSL draw and the uniforms only the GLSL draw; the caller must make
// them describe the same values.
LibraryCase Convert(const char* entry, ConvertConstants cb, std::function<void(GLuint)> uniforms, SourceImage source,
                    int w = 4, int h = 4, int float32In = 0)
{
    LibraryCase c{entry, {"shaders/dx11/convert.fx", entry, ConvertMacros(float32In)},
                  {"shaders/opengl/convert.glsl", entry, ConvertMacros(float32In)}, std::move(source)};
    c.hlsl.constants = Bytes(cb);
    c.hlsl.width = c.glsl.width = w;
    c.hlsl.height = c.glsl.height = h;
    c.glsl.uniforms = std::move(uniforms);
    return c;
}

// The counterpart of Convert for the other shader files: the constants arrive as raw bytes and no
// macros are set. Callers that need macros, another GLSL entry or a looser tolerance change the
// returned case.
LibraryCase Plain(const char* dx11, const char* opengl, const char* entry, std::vector<uint8_t> cb,
                  std::function<void(GLuint)> uniforms, SourceImage source, int w = 4, int h = 4)
{
    LibraryCase c{entry, {dx11, entry, {}}, {opengl, entry, {}}, std::move(source)};
    c.hlsl.constants = std::move(cb);
    c.hlsl.width = c.glsl.width = w;
    c.hlsl.height = c.glsl.height = h;
    c.glsl.uniforms = std::move(uniforms);
    return c;
}

LibraryCase PresentCase(const char* entry, int sw, int sh, int tw, int th, float tolerance = 1e-5f)
{
    PresentConstants cb{};
    // The struct starts zeroed, so setting the last two components makes each rectangle (0, 0, 1,
    // 1), the whole picture.
    cb.u_source_rect[2] = cb.u_source_rect[3] = 1;
    cb.u_target_rect[2] = cb.u_target_rect[3] = 1;
    cb.u_source_size[0] = cb.u_source_resolution[0] = static_cast<float>(sw);
    cb.u_source_size[1] = cb.u_source_resolution[1] = static_cast<float>(sh);
    cb.u_target_size[0] = cb.u_target_resolution[0] = static_cast<float>(tw);
    cb.u_target_size[1] = cb.u_target_resolution[1] = static_cast<float>(th);
    // Reciprocals have to follow the sizes set above: an 8 x 16 target gives 0.125 and 0.0625.
    cb.u_rcp_source_resolution[0] = 1.0f / sw;
    cb.u_rcp_source_resolution[1] = 1.0f / sh;
    cb.u_rcp_target_resolution[0] = 1.0f / tw;
    cb.u_rcp_target_resolution[1] = 1.0f / th;
    // The uniform callback runs long after this function has returned, so it captures the
    // constants by value.
    LibraryCase c = Plain("shaders/dx11/present.fx", "shaders/opengl/present.glsl", entry, Bytes(cb),
                          [cb](GLuint p) {
                              SetUniform(p, "u_source_rect", 0, 0, 1, 1);
                              SetUniform(p, "u_target_rect", 0, 0, 1, 1);
                              SetUniform(p, "u_source_size", cb.u_source_size[0], cb.u_source_size[1]);
                              SetUniform(p, "u_target_size", cb.u_target_size[0], cb.u_target_size[1]);
                              SetUniform(p, "u_source_resolution", cb.u_source_size[0], cb.u_source_size[1]);
                              SetUniform(p, "u_target_resolution", cb.u_target_size[0], cb.u_target_size[1]);
                              SetUniform(p, "u_rcp_source_resolution", cb.u_rcp_source_resolution[0],
                                         cb.u_rcp_source_resolution[1]);
                              SetUniform(p, "u_rcp_target_resolution", cb.u_rcp_target_resolution[0],
                                         cb.u_rcp_target_resolution[1]);
                              SetUniform(p, "u_time", 0.0f);
                          },
                          Linear(Pattern(sw, sh, 7)), tw, th);
    c.tolerance = tolerance;
    return c;
}

// Marks a case whose shader depends on the pixel's line, so that Expect flips the rows on the GLSL
// side.
LibraryCase PositionCase(LibraryCase c)
{
    c.glslBottomUp = true;
    return c;
}

LibraryCase CasCase(int sharpenOnly, int sw, int sh, int tw, int th, float peak)
{
    CasConstants cb{};
    // Source texels per target pixel: 4 to 8 gives 0.5, and equal sizes give 1.
    const float sx = static_cast<float>(sw) / tw, sy = static_cast<float>(sh) / th;
    cb.const0[0] = std::bit_cast<uint32_t>(sx);
    cb.const0[1] = std::bit_cast<uint32_t>(sy);
    // Where the centre of target pixel 0 falls in source texel units. At a ratio of 0.5 that is
    // 0.25 - 0.5 = -0.25; at a ratio of 1 it is 0.
    cb.const0[2] = std::bit_cast<uint32_t>(0.5f * sx - 0.5f);
    cb.const0[3] = std::bit_cast<uint32_t>(0.5f * sy - 0.5f);
    cb.const1[0] = std::bit_cast<uint32_t>(peak);
    LibraryCase c = Plain("shaders/dx11/cas.hlsl", "shaders/opengl/cas.glsl", "ps_main", Bytes(cb),
                          [cb](GLuint p) {
                              SetUniformUint(p, "const0", cb.const0[0], cb.const0[1], cb.const0[2], cb.const0[3]);
                              SetUniformUint(p, "const1", cb.const1[0], 0, 0, 0);
                              SetUniformInt(p, "srcOffset", 0, 0);
                          },
                          Pattern(sw, sh, 11), tw, th);
    // Plain labels a case by its entry, and both CAS cases share ps_main, so a distinct name is
    // needed to tell them apart in a failure.
    c.name = sharpenOnly ? "cas sharpen only" : "cas scaling";
    // Only the GLSL entry is renamed; the HLSL draw keeps ps_main.
    c.glsl.entry = "main";
    c.hlsl.macros = c.glsl.macros = {{"CAS_SHARPEN_ONLY", std::to_string(sharpenOnly)}};
    c.tolerance = 1e-5f;
    return c;
}

class D3DShaderLibraryTest : public ::testing::Test {
protected:
    // Draws the case through the layer, then directly with GL, and compares the pixels. A failed
    // ASSERT leaves just this function, so a loop of cases carries on with the next one.
    void Expect(const LibraryCase& c)
    {
        SCOPED_TRACE(c.name);
        const std::vector<float> layerPixels = DrawThroughLayer(layer, c.hlsl, c.source);
        // A copy, because the flip below must not touch the source that the layer draws.
        SourceImage glSource = c.source;
        if (c.glslBottomUp)
            glSource.texels = ReversedRows(c.source.texels, c.source.height);
        // Both draws share one GL context. The wrapper clears the layer's samplers and
        // fixed-function state for the direct draw and records that the state was changed.
        DrawResult gl = DrawWithPlainGl([&] { return DrawShader(c.glsl, glSource); });
        ASSERT_TRUE(gl.ok) << gl.error;
        // The result has the target's height, which can differ from the source height used for the
        // first flip.
        if (c.glslBottomUp)
            gl.colour = ReversedRows(gl.colour, c.glsl.height);
        // Also catches a layer draw that returned nothing because its program failed to build.
        ASSERT_EQ(layerPixels.size(), gl.colour.size());
        int mismatches = 0;
        // Stops after five mismatches, so one wrong shader doesn't flood the log with every pixel.
        for (size_t i = 0; i < gl.colour.size() && mismatches < 5; i++) {
            // The index modulo 4 is the channel: with channels at 1 only indices 0, 4, 8 and so on
            // are compared.
            if (static_cast<int>(i % 4) >= c.channels)
                continue;
            if (std::abs(layerPixels[i] - gl.colour[i]) > c.tolerance) {
                ++mismatches;
                ADD_FAILURE() << "pixel " << i / 4 << " channel " << i % 4 << ": " << layerPixels[i]
                              << " (HLSL) != " << gl.colour[i] << " (GLSL)";
            }
        }
    }
    // A new device for each test, shared by all cases within it.
    LayerTestDevice layer;
};

TEST_F(D3DShaderLibraryTest, ConvertEntriesMatchTheGlslTexts)
{
    const auto none = [](GLuint) {};
    const SourceImage pattern = Pattern(8, 8);
    ConvertConstants blank{};
    // 8-bit views: a source of one page, the 8-bit page it holds.
    ConvertConstants view{{1, 0, 0, 0}, 64, 128, 0, 0};
    // The third integer has to equal the number given to viewUniforms for the same case, since
    // each side reads its own copy.
    ConvertConstants view16{{1, 0, 0, 0}, 64, 128, 0x13, 0};
    // PSMCT16S and PSMZ16S: the column swaps of the formats with bit 3 set.
    ConvertConstants view16s{{1, 0, 0, 0}, 64, 128, 0x0A, 0};
    ConvertConstants viewZ16s{{1, 0, 0, 0}, 64, 128, 0x3A, 0};
    // Returns a callback that owns its psm value. The scale of 1 matches the first component of
    // BGColor in the view constants.
    const auto viewUniforms = [](uint32_t psm) {
        return [psm](GLuint p) {
            SetUniformUint(p, "SBW", 64);
            SetUniformUint(p, "DBW", 128);
            SetUniformUint(p, "PSM", psm);
            SetUniform(p, "ScaleFactor", 1.0f);
        };
    };
    // CLUT gathers: scale 1, offsets (2, 1), index offset 3.
    ConvertConstants clut{{1, 0, 0, 0}, 2, 1, 3, 0};
    // The 4-bit gather adds the index offset to both offsets on Direct3D.
    ConvertConstants clut4{{1, 0, 0, 0}, 2, 1, 3, 0};
    // The GLSL text gets the sums already made: 2 + 3 = 5 and 1 + 3 = 4, with no index offset
    // left, while the HLSL constants keep 2, 1 and 3 apart.
    const auto clut4Uniforms = [](GLuint p) {
        SetUniformUint(p, "offset", 5, 4, 0);
        SetUniform(p, "scale", 1.0f);
    };
    const auto clutUniforms = [](GLuint p) {
        SetUniformUint(p, "offset", 2, 1, 3);
        SetUniform(p, "scale", 1.0f);
    };
    // Read next to the uniforms below: weight 4 and step 1 sit in BGColor, the clamp minimum in
    // the two zeros, and the factor 2 in DOFFSET. A factor of 2 takes the 8 x 8 pattern to a 4 x 4
    // target.
    ConvertConstants down{{4, 1, 0, 0}, 0, 0, 2, 0};
    const auto downUniforms = [](GLuint p) {
        SetUniformInt(p, "ClampMin", 0, 0);
        SetUniformInt(p, "DownsampleFactor", 2);
        SetUniform(p, "Weight", 4.0f);
        SetUniform(p, "StepMultiplier", 1.0f);
    };
    SourceImage depth(4, 4);
    // Texel i holds the 32-bit word i * 0x01003412 divided by 2^32, so texel 1 is about 0.00391
    // and the last about 0.0587. Larger words lose low bits when converted to float, but that
    // happens before either draw and both read the same value.
    for (int i = 0; i < 16; i++)
        depth.texels.insert(depth.texels.end(), {std::ldexp(float(0x01000000u * i + 0x3412u * i), -32), 0, 0, 0});
    const LibraryCase cases[] = {
        Convert("ps_copy", blank, none, pattern, 8, 8),
        Convert("ps_colclip_init", blank, none, pattern),
        Convert("ps_colclip_resolve", blank, none, FlatImage(2, 2, {300.0f / 65535, 1.0f / 65535, 0.5f, 0.25f}), 2, 2),
        Convert("ps_rta_correction", blank, none, pattern),
        Convert("ps_rta_decorrection", blank, none, pattern),
        Convert("ps_filter_transparency", blank, none, pattern),
        Convert("ps_convert_depth32_rgba8", blank, none, depth, 4, 4, 1),
        Convert("ps_convert_depth16_rgb5a1", blank, none, depth, 4, 4, 1),
        Convert("ps_downsample_copy", down, downUniforms, pattern, 4, 4),
        Convert("ps_convert_rgba_8i", view, viewUniforms(0), Pattern(64, 32, 3), 128, 64),
        Convert("ps_convert_rgb5a1_8i", view16, viewUniforms(0x13), Pattern(64, 64, 5), 128, 64),
        Convert("ps_convert_rgb5a1_8i", view16s, viewUniforms(0x0A), Pattern(64, 64, 5), 128, 64),
        Convert("ps_convert_rgb5a1_8i", viewZ16s, viewUniforms(0x3A), Pattern(64, 64, 5), 128, 64),
        Convert("ps_convert_clut_4", clut4, clut4Uniforms, Pattern(16, 16, 9), 16, 1),
        Convert("ps_convert_clut_8", clut, clutUniforms, Pattern(16, 16, 9), 252, 1),
        Convert("ps_gaussian_blur_h", blank, none, Linear(pattern), 8, 8),
        Convert("ps_gaussian_blur_v", blank, none, Linear(pattern), 8, 8),
    };
    for (const LibraryCase& c : cases)
        Expect(c);
    // Single-float outputs: colour to depth values (with and without the
    // bilinear mix), depth to 24 bits, the primitive-id inits.
    struct FloatCase {
        const char* entry;
        int float32In;
        int biln;
    } floats[] = {
        {"ps_convert_rgba8_depth32", 0, 0}, {"ps_convert_rgba8_depth24", 0, 1}, {"ps_convert_rgba8_depth16", 0, 0},
        {"ps_convert_rgb5a1_depth16", 0, 1}, {"ps_convert_depth32_depth24", 1, 0},
        {"ps_primid_image_init_0", 0, 0}, {"ps_primid_image_init_1", 0, 0}, {"ps_primid_image_init_2", 0, 0},
        {"ps_primid_image_init_3", 0, 0},
    };
    for (const FloatCase& f : floats) {
        // Entries that read a float depth get the depth image; the others get a colour pattern
        // with linear filtering.
        LibraryCase c = Convert(f.entry, blank, none, f.float32In ? depth : Linear(Pattern(4, 4, 21)));
        // Convert only knows the float input switch, so the whole macro list is replaced, on both
        // sides alike, to turn on the float output and the bilinear choice.
        c.hlsl.macros = c.glsl.macros = ConvertMacros(f.float32In, 1, f.biln);
        c.channels = 1;
        // The bilinear mix works on the source's own texel grid: a target of
        // another size samples between texels.
        c.hlsl.width = c.glsl.width = 3;
        Expect(c);
    }
    // Zero buffer widths read inside the source.
    Expect(Convert("ps_convert_rgba_8i", {{1, 0, 0, 0}, 0, 0, 0, 0},
                   [](GLuint p) {
                       SetUniformUint(p, "SBW", 0);
                       SetUniformUint(p, "DBW", 0);
                       SetUniform(p, "ScaleFactor", 1.0f);
                   },
                   Pattern(64, 32, 3), 16, 8));
    // YUV: every alpha mode with every colour mode.
    for (int a = 0; a < 4; a++) {
        for (int colour = 0; colour < 4; colour++) {
            SCOPED_TRACE("yuv " + std::to_string(a) + " " + std::to_string(colour));
            // The two modes travel in EMODA and EMODC here, and as one integer pair in the GLSL
            // uniform.
            LibraryCase c = Convert("ps_yuv", {{0, 0, 0, 0}, a, colour, 0, 0},
                                    [=](GLuint p) { SetUniformInt(p, "EMOD", a, colour); }, pattern);
            c.tolerance = 1e-5f;
            Expect(c);
        }
    }
}

TEST_F(D3DShaderLibraryTest, MergeAndInterlaceMatchTheGlslTexts)
{
    const float bg[4] = {0.1f, 0.2f, 0.3f, 0.7f};
    ConvertConstants merge{{bg[0], bg[1], bg[2], bg[3]}, 0, 0, 0, 0};
    // Captured by value, since the cases are drawn only after all of them have been collected.
    const auto mergeUniforms = [=](GLuint p) { SetUniform(p, "BGColor", bg[0], bg[1], bg[2], bg[3]); };
    std::vector<LibraryCase> cases;
    for (const char* entry : {"ps_main0", "ps_main1"})
        cases.push_back(Plain("shaders/dx11/merge.fx", "shaders/opengl/merge.glsl", entry, Bytes(merge),
                              mergeUniforms, Pattern(4, 4)));
    // Each deinterlacer over a 4 x 8 target of an 4 x 8 (weave, bob, blend)
    // or 4 x 16 (adaptive: both fields) source, for every field.
    for (int field = 0; field < 4; field++) {
        for (int k = 0; k < 5; k++) {
            // The adaptive entry (k = 4) reads a source twice as tall as the others while the
            // target stays at 8 lines.
            const int sh = k == 4 ? 16 : 8;
            // Field number, height of one source line (0.125 or 0.0625), the target's 8 lines, and
            // a threshold that only the adaptive entry gets.
            const float zrh[4] = {static_cast<float>(field), 1.0f / sh, 8.0f, k == 4 ? 0.05f : 0.0f};
            static const char* entries[] = {"ps_main0", "ps_main1", "ps_main2", "ps_main3", "ps_main4"};
            // The array is gone at the end of this iteration, so the callback takes its own copy
            // of the four values.
            LibraryCase c = Plain("shaders/dx11/interlace.fx", "shaders/opengl/interlace.glsl", entries[k],
                                  Bytes(zrh), [=](GLuint p) { SetUniform(p, "ZrH", zrh[0], zrh[1], zrh[2], zrh[3]); },
                                  Pattern(4, sh, 13 + field), 4, 8);
            cases.push_back(c);
        }
    }
    for (const LibraryCase& c : cases)
        Expect(c);
}

TEST_F(D3DShaderLibraryTest, PresentAndPostEffectsMatchTheGlslTexts)
{
    std::vector<LibraryCase> cases = {
        PresentCase("ps_copy", 8, 8, 8, 8),
        PositionCase(PresentCase("ps_filter_scanlines", 8, 8, 8, 8)),
        PositionCase(PresentCase("ps_filter_diagonal", 8, 8, 8, 8)),
        PositionCase(PresentCase("ps_filter_triangular", 8, 8, 8, 8)),
        PresentCase("ps_filter_complex", 8, 8, 8, 16, 1e-4f),
        PositionCase(PresentCase("ps_filter_lottes", 8, 8, 16, 16, 1e-4f)),
        PresentCase("ps_4x_rgss", 8, 8, 8, 8),
        PresentCase("ps_automagical_supersampling", 16, 16, 4, 4),
        CasCase(1, 8, 8, 8, 8, -0.2f),
        CasCase(0, 4, 4, 8, 8, -0.2f),
    };
    const float unit[4] = {1.1f, 0.9f, 1.2f, 1.0f};
    cases.push_back(Plain("shaders/dx11/shadeboost.fx", "shaders/opengl/shadeboost.glsl", "ps_main", Bytes(unit),
                          [=](GLuint p) { SetUniform(p, "params", unit[0], unit[1], unit[2], unit[3]); },
                          Pattern(4, 4)));
    // Both sides compile the same file; the macros set below select its HLSL or GLSL form.
    LibraryCase fxaa = Plain("shaders/common/fxaa.fx", "shaders/common/fxaa.fx", "main", {}, [](GLuint) {},
                             Linear(Pattern(8, 8, 17)), 8, 8);
    fxaa.hlsl.macros = {{"FXAA_HLSL", "1"}};
    fxaa.glsl.macros = {{"FXAA_GLSL_130", "1"}};
    fxaa.tolerance = 1e-4f;
    cases.push_back(fxaa);
    for (const LibraryCase& c : cases)
        Expect(c);
}

// Through the layer against the formulas: the depth word 0x01000000 as
// bytes, colclip resolve of 300/65535, and the blend halving a bright line.
TEST_F(D3DShaderLibraryTest, EdgeCasesByFormula)
{
    SourceImage depth(1, 1);
    // 2^-8 scaled by 2^32 is 2^24, so only the top byte of the word is set, to 1. It is expected
    // in alpha as 1/255, and the lower bytes as 0.
    depth.texels = {std::ldexp(1.0f, -8), 0, 0, 0};
    HlslDraw words{"shaders/dx11/convert.fx", "ps_convert_depth32_rgba8", ConvertMacros(1)};
    std::vector<float> px = DrawThroughLayer(layer, words, depth);
    ASSERT_EQ(px.size(), 4u);
    EXPECT_EQ(px[0], 0.0f);
    EXPECT_EQ(px[2], 0.0f);
    EXPECT_NEAR(px[3], 1.0f / 255.0f, 1e-7f);

    HlslDraw resolve{"shaders/dx11/convert.fx", "ps_colclip_resolve", ConvertMacros()};
    px = DrawThroughLayer(layer, resolve, FlatImage(1, 1, {300.0f / 65535, 0, 0, 0.5f}));
    ASSERT_EQ(px.size(), 4u);
    // The resolve is expected to keep the low 8 bits: 300 - 256 = 44. Clamping would give 1
    // instead.
    EXPECT_NEAR(px[0], 44.0f / 255.0f, 1e-7f);

    // Field 0, a line height of 1/5 and five lines, the same layout as in the interlace cases
    // above.
    const float zrh[4] = {0, 1.0f / 5, 5, 0};
    HlslDraw blend{"shaders/dx11/interlace.fx", "ps_main2"};
    blend.constants = Bytes(zrh);
    blend.height = 5;
    SourceImage line(1, 5);
    for (float v : {0.0f, 0.0f, 1.0f, 0.0f, 0.0f})
        line.texels.insert(line.texels.end(), {v, v, v, 1});
    px = DrawThroughLayer(layer, blend, line);
    ASSERT_EQ(px.size(), 20u);
    // The image is one pixel wide, so index 2 * 4 is red on row 2, the bright line. The expected
    // values are those of a 1-2-1 filter: (0 + 2 + 0) / 4 = 0.5 there and (0 + 0 + 1) / 4 = 0.25
    // on the row above.
    EXPECT_NEAR(px[2 * 4], 0.5f, 1e-6f);
    EXPECT_NEAR(px[1 * 4], 0.25f, 1e-6f);
}

} // namespace
