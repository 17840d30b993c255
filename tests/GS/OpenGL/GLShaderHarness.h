// Draws one entry of an embedded shader file into a small target on the test
// context and reads the pixels back: the preamble of the OpenGL device for a
// GL 4.5 context, the entry's macros, a source texture on unit 0, a
// full-screen quad (or the caller's vertices) and a depth attachment whose
// test always passes.
#pragma once

#include <glad/gl.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

using ShaderMacros = std::vector<std::pair<std::string, std::string>>;
using RGBA = std::array<float, 4>;

// The device's preamble for the test context, stage and entry.
std::string ShaderPreamble(GLenum stage, const std::string& entry);

// Preamble, macros and the embedded file's text; empty when the file is not
// in the table.
std::string AssembleShader(const std::string& file, GLenum stage, const std::string& entry,
                           const ShaderMacros& macros = {});

struct SourceImage {
    SourceImage(int w, int h, GLenum format = GL_RGBA32F) : width(w), height(h), internalFormat(format) {}
    int width = 0;
    int height = 0;
    GLenum internalFormat = GL_RGBA32F;
    std::vector<float> texels; // four floats per texel, row 0 first
    bool linear = false;
};

// A flat image of one colour.
SourceImage FlatImage(int width, int height, RGBA colour);
// RGBA8 bytes, packed as the GS's 32-bit words (red in bits 0-7).
SourceImage WordImage(int width, int height, const std::vector<uint32_t>& words);

enum class TargetKind { RGBA32F, RGBA8, R32F, R32UI };

struct ShaderDraw {
    ShaderDraw(std::string f, std::string e, ShaderMacros m = {})
        : file(std::move(f)), entry(std::move(e)), macros(std::move(m))
    {
    }
    std::string file;
    std::string entry;
    ShaderMacros macros;
    std::string vertexFile = "shaders/opengl/convert.glsl";
    std::string vertexEntry = "vs_main";
    TargetKind target = TargetKind::RGBA32F;
    int width = 1;
    int height = 1;
    RGBA clearColour = {0, 0, 0, 0};
    // The vertex colour, at location 7 (copies) and 2 (the UI layer).
    RGBA vertexColour = {1, 1, 1, 1};
    // Uniforms, set after the program is current.
    std::function<void(GLuint program)> uniforms;
};

struct DrawResult {
    bool ok = false;
    std::string error;
    std::vector<float> colour;  // four per pixel (R32F: one, R32UI: as float)
    std::vector<uint32_t> words; // R32UI only
    std::vector<float> depth;   // one per pixel; 1.0 where nothing was drawn

    RGBA pixel(int x, int y, int width) const;
};

DrawResult DrawShader(const ShaderDraw& draw, const SourceImage& source);

// The GS vertex as the device streams it (32 bytes).
struct DrawVertex {
    float st[2];
    uint8_t rgba[4];
    float q;
    uint16_t xy[2];
    uint32_t z;
    uint16_t uv[2];
    uint8_t fog[4];
};
static_assert(sizeof(DrawVertex) == 32);

// A vertex array reading DrawVertex records from the buffer at the device's
// attribute locations (ST 0, RGBA 2, Q 3, XY 4, Z 5, UV 6, FOG 7).
GLuint HardwareVertexArray(GLuint buffer);

// Two triangles over the whole w x h target in one colour; UV (fst) and ST
// cover the texture.
std::vector<DrawVertex> FullQuad(int w, int h, std::array<uint8_t, 4> rgba, uint32_t z = 0, uint8_t fog = 255);

// A texture holding the image, nearest or linear, clamped at the edges.
GLuint UploadTexture(const SourceImage& image);

// A bound colour target with a depth attachment (cleared to 1, test always
// passing, written) for the lifetime of the object.
class DrawTarget {
public:
    DrawTarget(int width, int height, TargetKind kind, RGBA clear);
    ~DrawTarget();
    DrawTarget(const DrawTarget&) = delete;
    DrawTarget& operator=(const DrawTarget&) = delete;
    // The colour and depth pixels, and whether GL reported no error.
    DrawResult Read() const;

private:
    int m_width;
    int m_height;
    TargetKind m_kind;
    GLuint m_colour = 0;
    GLuint m_depth = 0;
    GLuint m_fbo = 0;
};

// Uniform setters by name on the current program.
void SetUniform(GLuint program, const char* name, float x);
void SetUniform(GLuint program, const char* name, float x, float y);
void SetUniform(GLuint program, const char* name, float x, float y, float z, float w);
void SetUniformInt(GLuint program, const char* name, int x);
void SetUniformInt(GLuint program, const char* name, int x, int y);
void SetUniformUint(GLuint program, const char* name, uint32_t x);
void SetUniformUint(GLuint program, const char* name, uint32_t x, uint32_t y, uint32_t z);
void SetUniformUint(GLuint program, const char* name, uint32_t x, uint32_t y, uint32_t z, uint32_t w);
