// One GL program object with its two shader objects and the locations of its
// uniforms by registration index: compiling, linking, program binaries for
// the program cache, binding through a process-wide last-program record, and
// uniform setters that do nothing for uniforms the linker removed.
#pragma once

#include <glad/gl.h>

#include <cstdint>
#include <string_view>
#include <vector>

class GLShaderProgram {
public:
    GLShaderProgram() = default;
    ~GLShaderProgram();
    GLShaderProgram(const GLShaderProgram&) = delete;
    GLShaderProgram& operator=(const GLShaderProgram&) = delete;
    GLShaderProgram(GLShaderProgram&& other) noexcept;
    GLShaderProgram& operator=(GLShaderProgram&& other) noexcept;

    // Shader name, or 0 with the error logged and the source dumped.
    static GLuint CompileShader(GLenum type, std::string_view source);
    // Either source may be empty; only the shaders made are attached.
    bool Compile(std::string_view vertexSource, std::string_view fragmentSource);
    bool Link();
    void SetBinaryRetrievableHint();
    bool CreateFromBinary(const void* data, uint32_t size, uint32_t format);
    bool GetBinary(std::vector<uint8_t>* out, uint32_t* format);

    void Use() const;
    // The next Use binds whatever was bound in between.
    static void ResetLastProgram();

    uint32_t RegisterUniform(const char* name);
    // No object labels are attached.
    void SetFormattedName(const char*, ...) __attribute__((format(printf, 2, 3))) {}
    void Destroy();

    GLuint GetProgramID() const { return m_program; }
    GLuint GetVertexShaderID() const { return m_vertexShader; }
    GLuint GetFragmentShaderID() const { return m_fragmentShader; }
    bool IsValid() const { return m_program != 0; }
    GLint GetUniformLocation(uint32_t index) const { return Location(index); }
    size_t GetUniformCount() const { return m_uniformLocations.size(); }

    void Uniform1ui(uint32_t index, uint32_t x) const;
    void Uniform3ui(uint32_t index, uint32_t x, uint32_t y, uint32_t z) const;
    void Uniform1i(uint32_t index, int32_t x) const;
    void Uniform2i(uint32_t index, int32_t x, int32_t y) const;
    void Uniform1f(uint32_t index, float x) const;
    void Uniform4uiv(uint32_t index, const uint32_t* v) const;
    void Uniform2iv(uint32_t index, const int32_t* v) const;
    void Uniform2fv(uint32_t index, const float* v) const;
    void Uniform4fv(uint32_t index, const float* v) const;
    void UniformMatrix4fv(uint32_t index, const float* v) const;

private:
    // -1 for a uniform GL did not find: every setter then does nothing.
    GLint Location(uint32_t index) const { return index < m_uniformLocations.size() ? m_uniformLocations[index] : -1; }
    template <typename Setter, typename... Values>
    void SetUniform(uint32_t index, Setter setter, Values... values) const
    {
        if (const GLint location = Location(index); location >= 0)
            setter(location, values...);
    }

    GLuint m_program = 0;
    GLuint m_vertexShader = 0;
    GLuint m_fragmentShader = 0;
    std::vector<GLint> m_uniformLocations;
};
