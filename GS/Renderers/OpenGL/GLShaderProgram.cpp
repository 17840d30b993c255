/*
 * Turns shader source or a stored driver binary into a linked GL program and sets its uniforms.
 * From source the order is Compile, optionally SetBinaryRetrievableHint, then Link;
 * CreateFromBinary replaces those steps. RegisterUniform then looks up locations, and Use must
 * bind the program before a setter runs, because the setters write to whichever program GL has
 * bound. The GL names belong to one object at a time, and Destroy gives them up. All objects share
 * one record of the program last bound.
 */
#include "GLShaderProgram.h"

#include "BadShaderDump.h"
#include "GSLog.h"

#include <cstdio>
#include <optional>
#include <string>
#include <utility>

namespace {

// Name last passed to glUseProgram by Use, 0 when nothing is known to be bound. A glUseProgram
// made elsewhere leaves it stale until ResetLastProgram is called.
GLuint s_lastProgram = 0;

// The info log of a shader or program, read into length + 1 characters.
std::string InfoLog(PFNGLGETSHADERINFOLOGPROC read, GLuint object, GLint length)
{
    // The extra character leaves room for the terminator even when the driver reports length 0.
    std::string log(static_cast<size_t>(length) + 1, '\0');
    read(object, length + 1, nullptr, log.data());
    // Cuts the string at the first terminator, so the padding does not end up in the dump.
    log.resize(std::char_traits<char>::length(log.c_str()));
    return log;
}

// Deletes a shader object, if there is one, and forgets its name.
void DeleteShader(GLuint& shader)
{
    if (shader != 0)
        glDeleteShader(shader);
    shader = 0;
}

// A compile's or a link's outcome: whether it worked, and the driver's log,
// always after a failure, after a success only when the driver wrote one.
struct BuildOutcome {
    bool ok;
    std::optional<std::string> log;
};

// The query functions come in as parameters because the shader and program versions have the same
// signatures; one body serves both compile and link.
BuildOutcome ReadOutcome(PFNGLGETSHADERIVPROC get, PFNGLGETSHADERINFOLOGPROC read, GLuint object, GLenum statusName)
{
    GLint status = GL_FALSE;
    GLint logLength = 0;
    get(object, statusName, &status);
    get(object, GL_INFO_LOG_LENGTH, &logLength);
    const bool ok = status == GL_TRUE;
    // GL counts the terminator in the log length, so 1 means an empty log, just as 0 does.
    if (ok && logLength <= 1)
        return {true, std::nullopt};
    // A failed outcome carries a log even if it is empty, which is why the callers dereference it
    // on failure without a check.
    return {ok, InfoLog(read, object, logLength)};
}

// Writes the source by its size, since a string_view need not end in a terminator. When no dump
// file can be opened the dump is skipped and the compile error is still reported by the caller.
void WriteDump(std::string_view source, const std::string& log)
{
    OwnedHostFile file = OpenBadShaderDump();
    if (!file)
        return;
    static constexpr std::string_view kSeparator = "\n\nCompile failed, info log:\n";
    std::fwrite(source.data(), 1, source.size(), file.get());
    std::fwrite(kSeparator.data(), 1, kSeparator.size(), file.get());
    std::fwrite(log.data(), 1, log.size(), file.get());
}

} // namespace

GLShaderProgram::~GLShaderProgram()
{
    // Makes no GL call when the three names are 0, as in a default-made or moved-from object;
    // otherwise the context must be current.
    Destroy();
}

// Each name is swapped for 0 in the source, so just one of the two objects deletes it later.
GLShaderProgram::GLShaderProgram(GLShaderProgram&& other) noexcept
    : m_program(std::exchange(other.m_program, 0)),
      m_vertexShader(std::exchange(other.m_vertexShader, 0)),
      m_fragmentShader(std::exchange(other.m_fragmentShader, 0)),
      m_uniformLocations(std::move(other.m_uniformLocations))
{
    // A moved-from vector has no promised content; clearing it makes the uniform count 0.
    other.m_uniformLocations.clear();
}

GLShaderProgram& GLShaderProgram::operator=(GLShaderProgram&& other) noexcept
{
    // Without this test a self-assignment would destroy the program it is meant to keep.
    if (this != &other) {
        Destroy();
        m_program = std::exchange(other.m_program, 0);
        m_vertexShader = std::exchange(other.m_vertexShader, 0);
        m_fragmentShader = std::exchange(other.m_fragmentShader, 0);
        m_uniformLocations = std::move(other.m_uniformLocations);
        other.m_uniformLocations.clear();
    }
    return *this;
}

// The caller owns the returned shader name. The explicit length lets the source be a view without
// a terminator.
GLuint GLShaderProgram::CompileShader(GLenum type, std::string_view source)
{
    const GLuint shader = glCreateShader(type);
    const GLchar* text = source.data();
    const GLint length = static_cast<GLint>(source.size());
    glShaderSource(shader, 1, &text, &length);
    glCompileShader(shader);

    const BuildOutcome outcome = ReadOutcome(glGetShaderiv, glGetShaderInfoLog, shader, GL_COMPILE_STATUS);
    if (outcome.ok) {
        if (outcome.log)
            GSWarningPrintf("Shader compiled with warnings:\n%s", outcome.log->c_str());
        return shader;
    }
    GSErrorPrintf("Shader failed to compile:\n%s", outcome.log->c_str());
    WriteDump(source, *outcome.log);
    glDeleteShader(shader);
    return 0;
}

// Expects an empty object, as the names are overwritten without being deleted. If the fragment
// shader fails, the vertex shader stays held until Destroy.
bool GLShaderProgram::Compile(std::string_view vertexSource, std::string_view fragmentSource)
{
    if (!vertexSource.empty()) {
        m_vertexShader = CompileShader(GL_VERTEX_SHADER, vertexSource);
        if (m_vertexShader == 0)
            return false;
    }
    if (!fragmentSource.empty()) {
        m_fragmentShader = CompileShader(GL_FRAGMENT_SHADER, fragmentSource);
        if (m_fragmentShader == 0)
            return false;
    }
    // Made only after the shaders compiled, so after a failure IsValid stays false.
    m_program = glCreateProgram();
    if (m_vertexShader != 0)
        glAttachShader(m_program, m_vertexShader);
    if (m_fragmentShader != 0)
        glAttachShader(m_program, m_fragmentShader);
    return true;
}

// Needs a successful Compile first. On failure the program is deleted and its name set to 0, so
// IsValid tells the outcome too.
bool GLShaderProgram::Link()
{
    glLinkProgram(m_program);
    // A linked program keeps only its own name.
    DeleteShader(m_vertexShader);
    DeleteShader(m_fragmentShader);

    const BuildOutcome outcome = ReadOutcome(glGetProgramiv, glGetProgramInfoLog, m_program, GL_LINK_STATUS);
    if (outcome.ok) {
        if (outcome.log)
            GSErrorPrintf("Program linked with warnings:\n%s", outcome.log->c_str());
        return true;
    }
    GSErrorPrintf("Program failed to link:\n%s", outcome.log->c_str());
    glDeleteProgram(m_program);
    m_program = 0;
    return false;
}

// Call between Compile and Link: GL applies the hint at the next link, and it needs the program
// name that Compile makes.
void GLShaderProgram::SetBinaryRetrievableHint()
{
    glProgramParameteri(m_program, GL_PROGRAM_BINARY_RETRIEVABLE_HINT, GL_TRUE);
}

// A driver may refuse a binary, for instance after a driver update, so the new name stays local
// until the link status is read. On refusal this object is unchanged and the caller can still
// compile from source. Like Compile, it expects an empty object.
bool GLShaderProgram::CreateFromBinary(const void* data, uint32_t size, uint32_t format)
{
    const GLuint program = glCreateProgram();
    glProgramBinary(program, format, data, static_cast<GLsizei>(size));
    GLint status = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &status);
    if (status != GL_TRUE) {
        GSErrorPrintf("Failed to create GL program from binary: status %d", status);
        glDeleteProgram(program);
        return false;
    }
    m_program = program;
    return true;
}

// On false, format is untouched, but the vector may already have been resized.
bool GLShaderProgram::GetBinary(std::vector<uint8_t>* out, uint32_t* format)
{
    GLint length = 0;
    glGetProgramiv(m_program, GL_PROGRAM_BINARY_LENGTH, &length);
    if (length <= 0) {
        GSWarningPrintf("glGetProgramiv(GL_PROGRAM_BINARY_LENGTH) returned 0");
        return false;
    }
    out->resize(static_cast<size_t>(length));
    GLsizei returned = 0;
    GLenum binaryFormat = 0;
    glGetProgramBinary(m_program, length, &returned, &binaryFormat, out->data());
    if (returned <= 0) {
        GSWarningPrintf("glGetProgramBinary() failed");
        return false;
    }
    // The vector must end up exactly as long as the binary, since its size is what a caller has to
    // go by.
    if (static_cast<size_t>(returned) != out->size()) {
        GSWarningPrintf("Size changed from %zu to %d after glGetProgramBinary()", out->size(), returned);
        out->resize(static_cast<size_t>(returned));
    }
    *format = binaryFormat;
    LogDebugFormat("Program binary retrieved, %zu bytes, format %u", out->size(), binaryFormat);
    return true;
}

void GLShaderProgram::Use() const
{
    if (s_lastProgram == m_program)
        return;
    glUseProgram(m_program);
    s_lastProgram = m_program;
}

void GLShaderProgram::ResetLastProgram()
{
    s_lastProgram = 0;
}

// Call after linking, when locations exist. Indices count up from 0 in call order, and a missing
// uniform still takes a slot with -1: locations 0, -1, 1 keep indices 0, 1, 2.
uint32_t GLShaderProgram::RegisterUniform(const char* name)
{
    m_uniformLocations.push_back(glGetUniformLocation(m_program, name));
    return static_cast<uint32_t>(m_uniformLocations.size() - 1);
}

// Zeroing the names makes a second call harmless and leaves the object ready for a new Compile.
void GLShaderProgram::Destroy()
{
    DeleteShader(m_vertexShader);
    DeleteShader(m_fragmentShader);
    if (m_program != 0)
        glDeleteProgram(m_program);
    m_program = 0;
    m_uniformLocations.clear();
}

void GLShaderProgram::Uniform1ui(uint32_t index, uint32_t x) const
{
    SetUniform(index, glUniform1ui, x);
}

void GLShaderProgram::Uniform3ui(uint32_t index, uint32_t x, uint32_t y, uint32_t z) const
{
    SetUniform(index, glUniform3ui, x, y, z);
}

void GLShaderProgram::Uniform1i(uint32_t index, int32_t x) const
{
    SetUniform(index, glUniform1i, x);
}

void GLShaderProgram::Uniform2i(uint32_t index, int32_t x, int32_t y) const
{
    SetUniform(index, glUniform2i, x, y);
}

void GLShaderProgram::Uniform1f(uint32_t index, float x) const
{
    SetUniform(index, glUniform1f, x);
}

// In the vector setters the count 1 means one vector, so this one reads four values from v.
void GLShaderProgram::Uniform4uiv(uint32_t index, const uint32_t* v) const
{
    SetUniform(index, glUniform4uiv, 1, v);
}

void GLShaderProgram::Uniform2iv(uint32_t index, const int32_t* v) const
{
    SetUniform(index, glUniform2iv, 1, v);
}

void GLShaderProgram::Uniform2fv(uint32_t index, const float* v) const
{
    SetUniform(index, glUniform2fv, 1, v);
}

void GLShaderProgram::Uniform4fv(uint32_t index, const float* v) const
{
    SetUniform(index, glUniform4fv, 1, v);
}

// Reads 16 floats. GL_FALSE means no transpose, so they are taken column by column.
void GLShaderProgram::UniformMatrix4fv(uint32_t index, const float* v) const
{
    SetUniform(index, glUniformMatrix4fv, 1, static_cast<GLboolean>(GL_FALSE), v);
}
