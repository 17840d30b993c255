/*
 * Runs GLShaderProgram against a real GL context, from compiling and linking through uniforms and
 * binding to moves and program binaries. Most tests compile the small shared sources, link them
 * and then compare the object's getters with what GL itself reports. Where GL would hide the
 * difference, a call spy counts the calls or the captured log is searched. The tests share
 * process-wide state: the record of the last program used, the log folder, GL's current program
 * and glad's function pointers. The fixture resets this state around each test, so one test does
 * not depend on another having run.
 */
#include "GLShaderProgram.h"

#include "BadShaderDump.h"
#include "EmuFolders.h"
#include "GLTestShaders.h"
#include "GLTestSupport.h"
#include "HostFile.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

class GLShaderProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The context comes first because everything after it may call GL. The last-program record
        // is static and outlives a test, and a stale entry could make the first Use() skip its
        // bind.
        TestGLContext();
        GLShaderProgram::ResetLastProgram();
    }
    void TearDown() override
    {
        // The log folder and the current program are global, so a test that sets them would
        // otherwise change the next one. LoadRealDriver() covers the test that swaps a glad
        // pointer and does not put it back itself.
        EmuLogFolder.clear();
        glUseProgram(0);
        LoadRealDriver();
    }
    // GoogleTest builds a new fixture object for each test, so each test has a capture of its own.
    LogCapture log;
};

GLint AttachedShaders(const GLShaderProgram& program)
{
    // Starts at 0, so a query that fails reads as no shaders instead of an indeterminate value.
    GLint count = 0;
    glGetProgramiv(program.GetProgramID(), GL_ATTACHED_SHADERS, &count);
    return count;
}

TEST_F(GLShaderProgramTest, CompileAttachesTheShadersMadeAndLinkDeletesThem)
{
    struct Case {
        const char* vertex;
        const char* fragment;
        GLint attached;
    };
    // An empty vertex source means that no vertex shader is made: the ID stays 0 and one shader is
    // attached instead of two.
    const Case cases[] = {
        {kTestVertexShader, kTestFragmentShader, 2},
        {"", kTestFragmentShader, 1},
    };
    for (const Case& c : cases) {
        GLShaderProgram program;
        ASSERT_TRUE(program.Compile(c.vertex, c.fragment));
        EXPECT_EQ(program.GetVertexShaderID() != 0, c.vertex[0] != '\0');
        EXPECT_NE(program.GetFragmentShaderID(), 0u);
        // Has to be read before Link(), which deletes the shaders and sets both IDs back to 0
        // while the program name stays.
        EXPECT_EQ(AttachedShaders(program), c.attached);
        ASSERT_TRUE(program.Link());
        EXPECT_EQ(program.GetVertexShaderID(), 0u);
        EXPECT_EQ(program.GetFragmentShaderID(), 0u);
        EXPECT_NE(program.GetProgramID(), 0u);
    }
    EXPECT_EQ(log.count("warnings"), 0) << log.text();
}

TEST_F(GLShaderProgramTest, WarningsKeepTheShaderAndWriteNoDump)
{
    // Reading the next number does not use it up. An equal number after the compile therefore
    // shows that no dump was made.
    const int nextDump = NextBadShaderDumpNumber();
    const GLuint shader = GLShaderProgram::CompileShader(GL_FRAGMENT_SHADER, kWarningFragmentShader);
    EXPECT_NE(shader, 0u);
    // The static CompileShader() leaves the shader with the caller, as no program object holds it.
    glDeleteShader(shader);
    EXPECT_TRUE(log.contains("Shader compiled with warnings:")) << log.text();
    EXPECT_EQ(NextBadShaderDumpNumber(), nextDump);
}

TEST_F(GLShaderProgramTest, FailuresAreDumpedUnderConsecutiveNumbers)
{
    const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / "gl_bad_shaders";
    // Files left by an earlier run could carry the same numbers and satisfy the checks below, so
    // the folder starts out empty.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    EmuLogFolder = folder.string();

    const int first = NextBadShaderDumpNumber();
    GLShaderProgram program;
    // Both routes to a failure take one number each, the member Compile() and the static
    // CompileShader(). If first is 5, the files end in 5 and 6.
    EXPECT_FALSE(program.Compile(kTestVertexShader, kBrokenFragmentShader));
    EXPECT_EQ(GLShaderProgram::CompileShader(GL_FRAGMENT_SHADER, kBrokenFragmentShader), 0u);
    EXPECT_EQ(log.count("Shader failed to compile:"), 2) << log.text();
    for (int number : {first, first + 1}) {
        const std::string path = (folder / ("kelvane_bad_shader_" + std::to_string(number) + ".txt")).string();
        const auto text = HostFile::readAllText(path.c_str());
        ASSERT_TRUE(text) << path;
        // A dump holds the full source, a blank line, the header line and then the driver's log.
        // Log wording differs between drivers, so the check looks just for the undeclared
        // identifier that the log has to mention.
        const std::string start = std::string(kBrokenFragmentShader) + "\n\nCompile failed, info log:\n";
        EXPECT_EQ(text->substr(0, start.size()), start);
        EXPECT_NE(text->find("no_such_name"), std::string::npos);
    }

    // Without a log folder the dump is skipped with a warning, never written
    // next to the program.
    EmuLogFolder.clear();
    // Read again because the two dumps above moved the number on.
    const int skipped = NextBadShaderDumpNumber();
    EXPECT_EQ(GLShaderProgram::CompileShader(GL_FRAGMENT_SHADER, kBrokenFragmentShader), 0u);
    EXPECT_TRUE(log.contains("Bad shader dump " + std::to_string(skipped) + " skipped: no log folder is set"));
    // A relative path, so this looks in the working directory, where a file name with an empty
    // folder in front would end up.
    EXPECT_FALSE(std::filesystem::exists("kelvane_bad_shader_" + std::to_string(skipped) + ".txt"));
}

TEST_F(GLShaderProgramTest, RemovedUniformsHaveNoLocationAndSetNothing)
{
    GLShaderProgram program;
    ASSERT_TRUE(program.Compile(kTestVertexShader, kTestFragmentShader));
    ASSERT_TRUE(program.Link());
    // The result is an index into the program's own list, not a GL location. A name the linker
    // dropped still takes index 1, so later indices do not shift, and its location is -1.
    EXPECT_EQ(program.RegisterUniform("colour"), 0u);
    EXPECT_EQ(program.RegisterUniform("unused"), 1u);
    EXPECT_GE(program.GetUniformLocation(0), 0);
    EXPECT_EQ(program.GetUniformLocation(1), -1);
    // glUniform calls act on the current program, so it has to be bound before a value is set.
    program.Use();
    GLCallSpy<&glad_glUniform1f> uniform1f;
    GLCallSpy<&glad_glUniform4fv> uniform4fv;
    program.Uniform1f(1, 2.0f);
    const float colour[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    program.Uniform4fv(0, colour);
    // GL silently ignores a location of -1, so a needless call would leave no trace in the state.
    // The spy is what shows that the call was skipped.
    EXPECT_EQ(uniform1f.count(), 0);
    EXPECT_EQ(uniform4fv.count(), 1);
    float back[4] = {};
    glGetUniformfv(program.GetProgramID(), program.GetUniformLocation(0), back);
    EXPECT_EQ(back[2], 0.75f);
}

TEST_F(GLShaderProgramTest, UseBindsOnlyOnChange)
{
    GLShaderProgram a;
    GLShaderProgram b;
    ASSERT_TRUE(a.Compile(kTestVertexShader, kTestFragmentShader) && a.Link());
    ASSERT_TRUE(b.Compile("", kTestFragmentShader) && b.Link());
    GLCallSpy<&glad_glUseProgram> useProgram;
    // The count runs 1 after two binds of a, 3 after b and a again, and 4 after the reset. The
    // reset clears the record while GL still has a bound, so the last Use() calls GL although
    // nothing changed.
    a.Use();
    a.Use();
    EXPECT_EQ(useProgram.count(), 1);
    b.Use();
    a.Use();
    EXPECT_EQ(useProgram.count(), 3);
    GLShaderProgram::ResetLastProgram();
    a.Use();
    EXPECT_EQ(useProgram.count(), 4);
}

TEST_F(GLShaderProgramTest, FormattedNamesAttachNoLabel)
{
    GLShaderProgram program;
    ASSERT_TRUE(program.Compile(kTestVertexShader, kTestFragmentShader) && program.Link());
    const GLuint name = program.GetProgramID();
    GLCallSpy<&glad_glObjectLabel> label;
    program.SetFormattedName("Convert pipe %u (%s)", 7u, "copy");
    EXPECT_EQ(label.count(), 0);
    EXPECT_EQ(program.GetProgramID(), name);
    EXPECT_TRUE(glIsProgram(name));
}

TEST_F(GLShaderProgramTest, MoveLeavesTheSourceEmpty)
{
    GLShaderProgram a;
    ASSERT_TRUE(a.Compile(kTestVertexShader, kTestFragmentShader) && a.Link());
    a.RegisterUniform("colour");
    const GLuint name = a.GetProgramID();
    GLShaderProgram b(std::move(a));
    // Reading the moved-from object is intended: it must hold name 0 and no uniforms, or two
    // objects would own one program.
    EXPECT_EQ(a.GetProgramID(), 0u);
    EXPECT_EQ(a.GetUniformCount(), 0u);
    EXPECT_EQ(b.GetProgramID(), name);
    EXPECT_EQ(b.GetUniformCount(), 1u);
    GLShaderProgram c;
    ASSERT_TRUE(c.Compile("", kTestFragmentShader) && c.Link());
    // Move assignment has to delete the program c already owned. GL defers deleting a program that
    // is current, so the glIsProgram() check relies on this test never calling Use().
    const GLuint old = c.GetProgramID();
    c = std::move(b);
    EXPECT_EQ(c.GetProgramID(), name);
    EXPECT_FALSE(glIsProgram(old));
}

TEST_F(GLShaderProgramTest, BinaryRoundTrip)
{
    GLShaderProgram program;
    ASSERT_TRUE(program.Compile(kTestVertexShader, kTestFragmentShader));
    // GL applies this hint at the next link, so it has to come before Link().
    program.SetBinaryRetrievableHint();
    ASSERT_TRUE(program.Link());
    std::vector<uint8_t> binary;
    uint32_t format = 0;
    ASSERT_TRUE(program.GetBinary(&binary, &format));
    EXPECT_FALSE(binary.empty());

    GLShaderProgram restored;
    ASSERT_TRUE(restored.CreateFromBinary(binary.data(), static_cast<uint32_t>(binary.size()), format));
    EXPECT_GE(restored.RegisterUniform("colour"), 0u);
    EXPECT_GE(restored.GetUniformLocation(0), 0);

    // The length and format are those of the good binary, so the contents alone are the reason to
    // refuse it.
    std::vector<uint8_t> garbage(binary.size(), 0xA5);
    GLShaderProgram refused;
    EXPECT_FALSE(refused.CreateFromBinary(garbage.data(), static_cast<uint32_t>(garbage.size()), format));
    EXPECT_FALSE(refused.IsValid());
    EXPECT_TRUE(log.contains("Failed to create GL program from binary: status 0")) << log.text();
}

// A driver that hands back fewer bytes than it announced.
PFNGLGETPROGRAMBINARYPROC s_realGetProgramBinary = nullptr;
void GLAD_API_PTR ShortGetProgramBinary(GLuint program, GLsizei size, GLsizei* length, GLenum* format, void* data)
{
    // Goes through the saved pointer, because glad's own pointer leads here while the test runs
    // and would recurse. The length pointer must not be null, as it is changed below.
    s_realGetProgramBinary(program, size, length, format, data);
    *length -= 4;
}

TEST_F(GLShaderProgramTest, ShortBinaryShrinksTheArray)
{
    GLShaderProgram program;
    ASSERT_TRUE(program.Compile(kTestVertexShader, kTestFragmentShader));
    program.SetBinaryRetrievableHint();
    ASSERT_TRUE(program.Link());
    GLint announced = 0;
    glGetProgramiv(program.GetProgramID(), GL_PROGRAM_BINARY_LENGTH, &announced);
    s_realGetProgramBinary = glad_glGetProgramBinary;
    glad_glGetProgramBinary = ShortGetProgramBinary;
    std::vector<uint8_t> binary;
    uint32_t format = 0;
    EXPECT_TRUE(program.GetBinary(&binary, &format));
    // GetBinary() must trust the length written by the call, not the announced one: 1000 announced
    // bytes would leave an array of 996.
    EXPECT_EQ(binary.size(), static_cast<size_t>(announced - 4));
    EXPECT_TRUE(log.contains("Size changed from " + std::to_string(announced) + " to " +
                             std::to_string(announced - 4) + " after glGetProgramBinary()"))
        << log.text();
}

} // namespace
