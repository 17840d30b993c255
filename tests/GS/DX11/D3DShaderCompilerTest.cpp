/*
 * Checks how HLSL is compiled for a given shader model: which profile and compiler are picked,
 * what the returned blob contains, and what gets logged or dumped on failure. The fixture resets
 * the shared layer script and points the global EmuLogFolder at an empty folder before every test.
 * Tests then call CompileHlsl or CompileHlslWithDxc and judge the outcome from the blob, the
 * captured log, the script's call records and the numbered dump files.
 */
#include "D3DShaderCompiler.h"

#include "BadShaderDump.h"
#include "D3D11LayerScript.h"
#include "D3DTestShaders.h"
#include "EmuFolders.h"
#include "GLTestSupport.h"
#include "HlslMacroList.h"
#include "HostFile.h"
#include "LayerShaderBlob.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

// Returns a view into the blob's own memory, not a copy, so the blob has to outlive the span.
std::span<const uint8_t> BytesOf(ID3DBlob* blob)
{
    return {static_cast<const uint8_t*>(blob->GetBufferPointer()), blob->GetBufferSize()};
}

class D3DShaderCompilerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetLayerScript();
        // The test's name goes into the path so tests don't share dumps, and clearing the folder
        // first drops files of an earlier run, which the is_empty check relies on.
        folder = std::filesystem::path(::testing::TempDir()) /
                 ("d3d_compiler_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        EmuLogFolder = folder.string();
    }
    void TearDown() override
    {
        // The global is emptied before the folder is deleted, so no later dump is aimed at a path
        // that is gone.
        EmuLogFolder.clear();
        ResetLayerScript();
        std::filesystem::remove_all(folder);
    }
    std::string Dump(int number) const
    {
        const auto text =
            HostFile::readAllText((folder / ("kelvane_bad_shader_" + std::to_string(number) + ".txt")).c_str());
        // A placeholder instead of an empty optional lets a missing dump fail the text checks with
        // a readable message.
        return text.value_or("<missing>");
    }
    std::filesystem::path folder;
};

TEST_F(D3DShaderCompilerTest, ModelsPickProfileCacheNameAndCompiler)
{
    struct Case {
        uint32_t model;
        const char* pixelProfile;
        const char* cacheName;
        bool dxc;
    };
    // 0x60 and 0x64 fall back to the 5.1 profile and cache name, and only 0x65 goes to DXC. The
    // unknown 0x30 still compiles with ps_5_1 but is named "unk".
    const Case cases[] = {
        {0x40, "ps_4_0", "sm40", false}, {0x41, "ps_4_1", "sm41", false}, {0x50, "ps_5_0", "sm50", false},
        {0x51, "ps_5_1", "sm51", false}, {0x60, "ps_5_1", "sm51", false}, {0x64, "ps_5_1", "sm51", false},
        {0x65, "ps_5_1", "sm65", true},  {0x30, "ps_5_1", "unk", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        // Call counts must start from zero for each row, as the checks below expect exactly one
        // compile.
        ResetLayerScript();
        EXPECT_STREQ(GetFxcProfile(c.model, D3DShaderType::Pixel), c.pixelProfile);
        EXPECT_EQ(GetShaderModelName(c.model), c.cacheName);
        const auto blob = CompileHlsl(D3DShaderType::Pixel, c.model, false, kTestPixelShader, nullptr, "ps_main");
        ASSERT_TRUE(blob);
        EXPECT_EQ(LayerScript().Calls("D3DCompile"), c.dxc ? 0 : 1);
        EXPECT_EQ(LayerScript().Calls("IDxcCompiler3::Compile"), c.dxc ? 1 : 0);
    }
    EXPECT_STREQ(GetFxcProfile(0x50, D3DShaderType::Vertex), "vs_5_0");
    EXPECT_STREQ(GetFxcProfile(0x41, D3DShaderType::Compute), "cs_4_1");
}

TEST_F(D3DShaderCompilerTest, BlobCarriesStageAndSignaturesBySemantic)
{
    const auto vs = CompileHlsl(D3DShaderType::Vertex, 0x50, false, kTestVertexShader, nullptr, "vs_main");
    ASSERT_TRUE(vs);
    const auto blob = LayerShaderBlob::Decode(BytesOf(vs.get()));
    ASSERT_TRUE(blob);
    EXPECT_EQ(blob->stage, LayerShaderStage::Vertex);
    EXPECT_FALSE(blob->spirv.empty());
    // Searches the whole list, so the tests don't depend on the order of signature elements.
    auto has = [](const std::vector<LayerSignatureElement>& list, const char* semantic, uint32_t index) {
        for (const auto& e : list)
            if (e.semantic == semantic && e.semanticIndex == index)
                return true;
        return false;
    };
    EXPECT_TRUE(has(blob->inputs, "POSITION", 0));
    EXPECT_TRUE(has(blob->inputs, "TEXCOORD", 0));
    EXPECT_TRUE(has(blob->outputs, "COLOR", 0));
    EXPECT_TRUE(has(blob->outputs, "TEXCOORD", 0));
}

TEST_F(D3DShaderCompilerTest, WarningsAreLoggedOnceAndTheBlobReturned)
{
    for (const uint32_t model : {0x50u, 0x65u}) {
        LogCapture log;
        const auto blob = CompileHlsl(D3DShaderType::Pixel, model, false, kWarningPixelShader, nullptr, "ps_main");
        ASSERT_TRUE(blob);
        EXPECT_EQ(log.count("compiled with warnings:"), 1) << log.text();
    }
}

TEST_F(D3DShaderCompilerTest, DumpsAreNumberedAcrossBothPathsWithSourceResultAndMacros)
{
    HlslMacroList macros;
    macros.AddMacro("PS_A", 1);
    macros.AddMacro("PS_B", "two");
    // Read before the failures: the FXC dump takes this number and the DXC dump the next one, from
    // a single sequence.
    const int first = NextBadShaderDumpNumber();
    LogCapture log;
    EXPECT_FALSE(CompileHlsl(D3DShaderType::Pixel, 0x50, false, kBrokenPixelShader, macros.GetMacroArray(), "ps_main"));
    EXPECT_FALSE(CompileHlsl(D3DShaderType::Pixel, 0x65, false, kBrokenPixelShader, nullptr, "ps_main"));
    EXPECT_TRUE(log.contains("D3D: Failed to compile 'ps_5_0':"));
    EXPECT_TRUE(log.contains("D3D: Failed to compile 'ps_6_5':"));

    const std::string fxc = Dump(first);
    EXPECT_TRUE(fxc.starts_with(kBrokenPixelShader)) << fxc;
    // The result is printed as a signed decimal, so a failing HRESULT appears negative.
    EXPECT_NE(fxc.find("\n\nCompile as ps_5_0 failed: -2147467259\n"), std::string::npos) << fxc;
    EXPECT_TRUE(fxc.ends_with("\n#define PS_A 1\n#define PS_B two\n")) << fxc;
    const std::string dxc = Dump(first + 1);
    EXPECT_NE(dxc.find("Compile as ps_6_5 failed: "), std::string::npos) << dxc;
    // The DXC compile got no macros. A missing dump would pass this check too, but the one above
    // has already ruled that out.
    EXPECT_EQ(dxc.find("#define "), std::string::npos) << dxc;
}

TEST_F(D3DShaderCompilerTest, DumpIsSkippedWithoutLogFolder)
{
    // Only the setting is cleared; the folder itself stays, so it can be inspected for stray
    // files.
    EmuLogFolder.clear();
    LogCapture log;
    EXPECT_FALSE(CompileHlsl(D3DShaderType::Pixel, 0x50, false, kBrokenPixelShader, nullptr, "ps_main"));
    EXPECT_TRUE(log.contains("skipped"));
    EXPECT_TRUE(std::filesystem::is_empty(folder));
}

TEST_F(D3DShaderCompilerTest, DxcArgumentsInOrder)
{
    HlslMacroList macros;
    macros.AddMacro("A", 1);
    macros.AddMacro("B", 2);
    struct Case {
        bool debug;
        const char* entry;
        bool withMacros;
        std::vector<std::string> args;
    };
    // Macros come first and in the order added, a null entry drops the -E pair, and debug swaps
    // the optimising and stripping flags for the debug ones.
    const Case cases[] = {
        {false, "ps_main", true, {"-DA=1", "-DB=2", "-E", "ps_main", "-T", "ps_6_5", "-O3", "-Qstrip_reflect"}},
        {true, "ps_main", false, {"-E", "ps_main", "-T", "ps_6_5", "-Od", "-Zi", "-Zss", "-Qembed_debug"}},
        {false, nullptr, false, {"-T", "ps_6_5", "-O3", "-Qstrip_reflect"}},
    };
    for (const Case& c : cases) {
        CompileHlslWithDxc(D3DShaderType::Pixel, 0x65, c.debug, kTestPixelShader,
                           c.withMacros ? macros.GetMacroArray() : nullptr, c.entry);
        EXPECT_EQ(LayerScript().lastDxcArguments, c.args);
    }
}

TEST_F(D3DShaderCompilerTest, UnavailableDxcFailsLikeACompileError)
{
    // The shader text is the one that compiles in other tests, so the failure can only come from
    // this flag. The unchanged dump number at the end shows that no dump was made.
    LayerScript().dxcUnavailable = true;
    const int next = NextBadShaderDumpNumber();
    LogCapture log;
    EXPECT_FALSE(CompileHlsl(D3DShaderType::Pixel, 0x65, false, kTestPixelShader, nullptr, "ps_main"));
    EXPECT_EQ(log.count("Compiler Failed"), 1);
    EXPECT_EQ(NextBadShaderDumpNumber(), next);
}

} // namespace
