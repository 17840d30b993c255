/*
 * Checks the on-disk shader cache by giving it index and blob files, real or crafted, and looking
 * at what it keeps, compiles and writes. The crafted images come from the helpers at the top, and
 * the fixture gives each of its tests a folder of its own as the cache folder. Tests with shaders
 * go through a scripted Direct3D 11 layer, whose call counts tell a blob loaded from file from one
 * compiled again. That script, the cache folder and the settings are shared by the whole process,
 * so they are set before a cache opens and put back at tear-down.
 */
#include "GSShaderCache11.h"

#include "D3D11LayerScript.h"
#include "D3DTestDevice.h"
#include "D3DTestShaders.h"
#include "EmuFolders.h"
#include "FileSizeLimit.h"
#include "GLTestSupport.h"
#include "GSActiveConfig.h"
#include "HlslMacroList.h"
#include "HostFile.h"
#include "LayerShaderBlob.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <optional>

namespace {

using Bytes = std::vector<uint8_t>;
using Key = GSShaderCache11::Key;
using Entry = GSShaderCache11::Entry;

// Two seeds give keys that differ in the three digests and in the length: seed 1 fills them with
// 1, 2 and 3, seed 2 with 2, 3 and 4. The shader type is the same for all seeds.
Key TestKey(uint8_t seed)
{
    Key key;
    key.sourceDigest.fill(seed);
    key.macroDigest.fill(static_cast<uint8_t>(seed + 1));
    key.entryDigest.fill(static_cast<uint8_t>(seed + 2));
    key.sourceLength = seed;
    key.shaderType = 1;
    return key;
}

Bytes IndexImage(uint32_t version, const std::vector<std::pair<Key, Entry>>& entries)
{
    // The version goes first as four bytes, lowest byte first: 122 becomes 7A 00 00 00. The
    // entries follow with no count and no padding, so the number of entries shows only in the
    // file's length.
    Bytes image = {static_cast<uint8_t>(version), static_cast<uint8_t>(version >> 8),
                   static_cast<uint8_t>(version >> 16), static_cast<uint8_t>(version >> 24)};
    for (const auto& [key, entry] : entries) {
        const auto encoded = GSShaderCache11::EncodeEntry(key, entry);
        image.insert(image.end(), encoded.begin(), encoded.end());
    }
    return image;
}

// A blob file whose blobs are of this layer's version.
Bytes LayerBlobs(size_t size)
{
    LayerShaderBlob blob;
    blob.spirv.assign(size / 4, 0x07230203u);
    Bytes bytes = blob.Encode();
    // Cut or filled to exactly the size asked for, so that the cases can place entries by plain
    // byte offsets whatever the encoding adds to the words.
    bytes.resize(size);
    return bytes;
}

class GSShaderCache11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetLayerScript();
        folder = std::filesystem::path(::testing::TempDir()) /
                 ("d3d_cache_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // A run that died before its tear-down may have left files here, and the cache would load
        // them as its own.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        EmuCacheFolder = folder.string();
        // The same names that Open gives the files for feature level 11_0 without debug, so tests
        // may use either Open or OpenFiles and still look at these paths.
        indexPath = (folder / "d3d_shaders_sm50.idx").string();
        blobPath = (folder / "d3d_shaders_sm50.bin").string();
    }
    void TearDown() override
    {
        EmuCacheFolder.clear();
        // The option outlives the test that sets it; left on, later caches would write no files
        // and the tests that count entries would fail.
        ActiveGSConfig.setOption(GSOptionDisableShaderCache, false);
        ResetLayerScript();
        std::filesystem::remove_all(folder);
    }
    void WriteFiles(const Bytes& index, const Bytes& blob)
    {
        ASSERT_TRUE(HostFile::writeAllBytes(indexPath.c_str(), index.data(), index.size()));
        ASSERT_TRUE(HostFile::writeAllBytes(blobPath.c_str(), blob.data(), blob.size()));
    }
    // A read that gives no value comes back as no bytes, so an empty result alone does not prove
    // that the file exists.
    Bytes ReadFile(const std::string& path) { return HostFile::readAllBytes(path.c_str()).value_or(Bytes{}); }

    std::filesystem::path folder;
    std::string indexPath;
    std::string blobPath;
};

// Each case is a pair of files opened by a new cache. One bad entry costs the whole pair: both
// files are emptied, and the sound entries beside it go too.
TEST_F(GSShaderCache11Test, FileImagesAreKeptOrRecreated)
{
    struct Case {
        const char* name;
        Bytes index;
        Bytes blob;
        size_t entries; // kept: the entries read; recreated: 0
        bool recreated;
    };
    const Bytes blobs = LayerBlobs(64);
    Bytes partial = IndexImage(122, {{TestKey(1), {0, 32}}});
    // Twenty bytes are less than one entry, so the file ends in the middle of a second one.
    partial.resize(partial.size() + 20);
    Bytes staleBlobs = blobs;
    // Byte 4 of an encoded blob belongs to its layer version; the index of this case is sound, so
    // only the blob's content can have it rejected.
    staleBlobs[4] = LayerShaderBlob::kLayerVersion + 1;
    // The bounds are those of a 64-byte blob file. An entry at 40 of size 32 ends at 72, past the
    // end. Offset 0xFFFFFFF0 plus 32 wraps to 16 in 32 bits, which would pass a check done on the
    // wrapped sum. Entries at 0 and 16, both of size 32, share bytes 16 to 31.
    const Case cases[] = {
        {"good", IndexImage(122, {{TestKey(1), {0, 32}}, {TestKey(2), {32, 32}}}), blobs, 2, false},
        {"empty index", IndexImage(122, {}), {}, 0, false},
        {"version 121", IndexImage(121, {{TestKey(1), {0, 32}}}), blobs, 0, true},
        {"no version", {0x7A, 0}, blobs, 0, true},
        {"entry past the blob", IndexImage(122, {{TestKey(1), {40, 32}}}), blobs, 0, true},
        {"offset wraps", IndexImage(122, {{TestKey(1), {0xFFFFFFF0u, 32}}}), blobs, 0, true},
        {"partial entry", partial, blobs, 0, true},
        {"duplicate keys keep the first", IndexImage(122, {{TestKey(1), {0, 16}}, {TestKey(1), {16, 48}}}), blobs, 1,
         false},
        // Left by two runs appending at once: an entry on another's blob.
        {"blobs overlapping", IndexImage(122, {{TestKey(1), {0, 32}}, {TestKey(2), {16, 32}}}), blobs, 0, true},
        {"one blob for two keys", IndexImage(122, {{TestKey(1), {0, 32}}, {TestKey(2), {0, 32}}}), blobs, 0, true},
        {"stale layer version", IndexImage(122, {{TestKey(1), {0, 32}}}), staleBlobs, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFiles(c.index, c.blob);
        // New for each case, and made before the cache opens, so that it holds the lines of this
        // case's opening alone.
        LogCapture log;
        GSShaderCache11 cache;
        ASSERT_TRUE(cache.OpenFiles(indexPath, blobPath));
        EXPECT_TRUE(cache.IsOpen());
        EXPECT_EQ(cache.GetEntryCount(), c.entries);
        // Compared with the flag rather than just expected: a kept file must also not log that it
        // was emptied.
        EXPECT_EQ(log.contains("Emptying existing index file '" + indexPath + "'"), c.recreated);
        EXPECT_EQ(log.contains("Emptying existing blob file '" + blobPath + "'"), c.recreated);
        // Closed before the files are read, so that nothing the cache wrote is still held in a
        // buffer.
        cache.Close();
        if (c.recreated) {
            EXPECT_EQ(ReadFile(indexPath), IndexImage(122, {}));
            EXPECT_TRUE(ReadFile(blobPath).empty());
        }
    }
    WriteFiles(IndexImage(122, {{TestKey(1), {0, 16}}, {TestKey(1), {16, 48}}}), blobs);
    GSShaderCache11 cache;
    ASSERT_TRUE(cache.OpenFiles(indexPath, blobPath));
    // The entry count cannot tell which duplicate was kept; the sizes can, 16 for the first and 48
    // for the second.
    EXPECT_EQ(cache.FindEntry(TestKey(1))->size, 16u);
}

// Levels 11_0 and 11_1 share the sm50 name, and debug adds a suffix to it. A level outside the
// range makes Open fail before it creates any file.
TEST_F(GSShaderCache11Test, FeatureLevelsNameTheFiles)
{
    struct Case {
        D3D_FEATURE_LEVEL level;
        bool debug;
        bool opens;
        const char* file;
    };
    const Case cases[] = {
        {D3D_FEATURE_LEVEL_10_0, false, true, "d3d_shaders_sm40.idx"},
        {D3D_FEATURE_LEVEL_10_1, false, true, "d3d_shaders_sm41.idx"},
        {D3D_FEATURE_LEVEL_11_0, false, true, "d3d_shaders_sm50.idx"},
        {D3D_FEATURE_LEVEL_11_1, true, true, "d3d_shaders_sm50_debug.idx"},
        {D3D_FEATURE_LEVEL_9_3, false, false, nullptr},
        {D3D_FEATURE_LEVEL_12_0, false, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        // Emptied for each case, or a file from an earlier level would satisfy the existence check
        // or spoil the empty one.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        GSShaderCache11 cache;
        EXPECT_EQ(cache.Open(c.level, c.debug), c.opens);
        if (c.file)
            EXPECT_TRUE(std::filesystem::exists(folder / c.file));
        else
            EXPECT_TRUE(std::filesystem::is_empty(folder));
    }
}

TEST_F(GSShaderCache11Test, SecondRunLoadsWithoutCompiling)
{
    LayerTestDevice layer;
    ID3D11Device* device = layer.device.get();
    HlslMacroList macros;
    macros.AddMacro("PS_SOLID", 1);
    {
        // The scope ends the first run: the cache closes its files here, before the second one
        // opens them.
        GSShaderCache11 cache;
        ASSERT_TRUE(cache.Open(D3D_FEATURE_LEVEL_11_0, false));
        EXPECT_TRUE(cache.GetVertexShader(device, kTestVertexShader, nullptr, "vs_main"));
        EXPECT_TRUE(cache.GetPixelShader(device, kTestPixelShader, macros.GetMacroArray(), "ps_main"));
        EXPECT_TRUE(cache.GetPixelShader(device, kTestPixelShader, nullptr, "ps_main"));
        EXPECT_EQ(cache.GetEntryCount(), 3u);
    }
    EXPECT_EQ(LayerScript().Calls("D3DCompile"), 3);
    GSShaderCache11 cache;
    // Opened at 11_1 on purpose: it uses the same files as 11_0, so the three entries must be
    // found again.
    ASSERT_TRUE(cache.Open(D3D_FEATURE_LEVEL_11_1, false));
    EXPECT_EQ(cache.GetEntryCount(), 3u);
    EXPECT_TRUE(cache.GetVertexShader(device, kTestVertexShader, nullptr, "vs_main"));
    EXPECT_TRUE(cache.GetPixelShader(device, kTestPixelShader, macros.GetMacroArray(), "ps_main"));
    EXPECT_EQ(LayerScript().Calls("D3DCompile"), 3);
    // A key that differs only in macros, or in the macro array's presence,
    // is another shader.
    const D3D_SHADER_MACRO none[] = {{nullptr, nullptr}};
    EXPECT_TRUE(cache.GetPixelShader(device, kTestPixelShader, none, "ps_main"));
    EXPECT_EQ(LayerScript().Calls("D3DCompile"), 4);
    // Two pixel shaders in each run. A cached blob saves the compilation, but the shader object is
    // still created on the device.
    EXPECT_EQ(LayerScript().Calls("ID3D11Device::CreatePixelShader"), 4);
}

TEST_F(GSShaderCache11Test, UnreadableBlobCompilesInstead)
{
    // Enough blobs that the last lies past what stdio buffers at open.
    HlslMacroList macros;
    macros.AddMacro("PS_VARIANT", 0);
    int compiled = 0;
    {
        GSShaderCache11 cache;
        ASSERT_TRUE(cache.Open(D3D_FEATURE_LEVEL_11_0, false));
        // Ends once the blob file holds at least 16384 bytes. The count is then the number of
        // compilations so far, and the macro list still holds the last variant, whose blob lies at
        // the end of the file.
        for (; std::filesystem::file_size(blobPath) < 16384; compiled++) {
            // Started afresh, or each variant would carry the macros of all those before it.
            macros = HlslMacroList();
            macros.AddMacro("PS_VARIANT", compiled);
            ASSERT_TRUE(cache.GetShaderBlob(D3DShaderType::Pixel, kTestPixelShader, macros.GetMacroArray(), "ps_main"));
        }
    }
    GSShaderCache11 cache;
    ASSERT_TRUE(cache.Open(D3D_FEATURE_LEVEL_11_0, false));
    // The blob file is cut short behind the cache's back.
    std::filesystem::resize_file(blobPath, 8);
    LogCapture log;
    // The index was read before the cut, so the key is still found and the failure comes only when
    // its bytes are read.
    const auto blob = cache.GetShaderBlob(D3DShaderType::Pixel, kTestPixelShader, macros.GetMacroArray(), "ps_main");
    ASSERT_TRUE(blob);
    // The blob handed out must be a whole one from the new compilation, not what the failed read
    // left.
    EXPECT_TRUE(LayerShaderBlob::Decode({static_cast<const uint8_t*>(blob->GetBufferPointer()), blob->GetBufferSize()}));
    EXPECT_TRUE(log.contains("(GSShaderCache11::GetShaderBlob): Read blob from file failed"));
    EXPECT_EQ(LayerScript().Calls("D3DCompile"), compiled + 1);
}

TEST_F(GSShaderCache11Test, DisabledCacheCompilesAndWritesNothing)
{
    ActiveGSConfig.setOption(GSOptionDisableShaderCache, true);
    GSShaderCache11 cache;
    ASSERT_TRUE(cache.Open(D3D_FEATURE_LEVEL_11_0, false));
    EXPECT_TRUE(cache.GetShaderBlob(D3DShaderType::Pixel, kTestPixelShader, nullptr, "ps_main"));
    EXPECT_TRUE(cache.GetShaderBlob(D3DShaderType::Pixel, kTestPixelShader, nullptr, "ps_main"));
    // The same shader twice costs two compilations: with the cache disabled, nothing is remembered
    // in memory either.
    EXPECT_EQ(LayerScript().Calls("D3DCompile"), 2);
    EXPECT_TRUE(std::filesystem::is_empty(folder));
}

TEST_F(GSShaderCache11Test, IndexHeldElsewhereRunsWithoutFiles)
{
    // The mode set below does not stop root, so the open would succeed and the test would prove
    // nothing.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root opens files whatever their mode";
    WriteFiles(IndexImage(122, {}), {});
    std::filesystem::permissions(indexPath, std::filesystem::perms::none);
    LogCapture log;
    GSShaderCache11 cache;
    // Open still succeeds: files that cannot be had are no reason to refuse shaders, and IsOpen is
    // what tells the two states apart.
    EXPECT_TRUE(cache.Open(D3D_FEATURE_LEVEL_11_0, false));
    EXPECT_TRUE(log.contains("Failed to open shader cache index with EACCES, are you running two instances?"));
    EXPECT_FALSE(cache.IsOpen());
    EXPECT_TRUE(cache.GetShaderBlob(D3DShaderType::Pixel, kTestPixelShader, nullptr, "ps_main"));
}

TEST_F(GSShaderCache11Test, FailedCreationsGiveNone)
{
    LayerTestDevice layer;
    ID3D11Device* device = layer.device.get();
    GSShaderCache11 cache;
    ASSERT_TRUE(cache.Open(D3D_FEATURE_LEVEL_11_0, false));
    // The offsets are packed: two floats take bytes 0 to 7, the colour 8 to 11, and the texture
    // coordinates start at 12.
    const D3D11_INPUT_ELEMENT_DESC layout[] = {
        {"POSITION", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"COLOR", 0, DXGI_FORMAT_R8G8B8A8_UNORM, 0, 8, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 12, D3D11_INPUT_PER_VERTEX_DATA, 0}};
    ComRef<ID3D11VertexShader> vs;
    ComRef<ID3D11InputLayout> il;
    LayerScript().failing = {"ID3D11Device::CreateInputLayout"};
    LogCapture log;
    // Only the layout is scripted to fail, yet both outputs must stay empty: the caller gets the
    // pair or nothing.
    EXPECT_FALSE(cache.GetVertexShaderAndInputLayout(device, &vs, &il, layout, 3, kTestVertexShader, nullptr, "vs_main"));
    EXPECT_FALSE(vs);
    EXPECT_FALSE(il);
    EXPECT_TRUE(log.contains("(GetVertexShaderAndInputLayout) Failed to create input layout: 80070057"));
    LayerScript().failing.clear();
    EXPECT_TRUE(cache.GetVertexShaderAndInputLayout(device, &vs, &il, layout, 3, kTestVertexShader, nullptr, "vs_main"));
    // As D3D11: a shader input the layout does not feed fails the layout.
    EXPECT_FALSE(cache.GetVertexShaderAndInputLayout(device, &vs, &il, layout, 2, kTestVertexShader, nullptr, "vs_main"));
    LayerScript().failing = {"ID3D11Device::CreateVertexShader"};
    EXPECT_FALSE(cache.GetVertexShader(device, kTestVertexShader, nullptr, "vs_main"));
    EXPECT_TRUE(log.contains("Failed to create vertex shader: 0x80070057"));
    // The script still fails vertex shader creation alone, so this failure comes from the pixel
    // shader's own text.
    EXPECT_FALSE(cache.GetPixelShader(device, kBrokenPixelShader, nullptr, "ps_main"));
}

TEST(GSShaderCache11Key, HashAndDigestsFollowTheFormat)
{
    const D3D_SHADER_MACRO macros[] = {{"AB", "C"}, {nullptr, nullptr}};
    const Key key = GSShaderCache11::BuildKey(D3DShaderType::Pixel, "src", macros, "main");
    EXPECT_EQ(key.sourceDigest, Md5Hash::Of("src"));
    // Names and values are hashed one after the other with nothing between them: "AB" and "C" give
    // "ABC".
    EXPECT_EQ(key.macroDigest, Md5Hash::Of("ABC"));
    EXPECT_EQ(key.entryDigest, Md5Hash::Of("main"));
    EXPECT_EQ(key.sourceLength, 3u);
    EXPECT_EQ(key.shaderType, 1u);
    EXPECT_EQ(GSShaderCache11::BuildKey(D3DShaderType::Pixel, "src", nullptr, "main").macroDigest, Md5Digest{});
    const auto image = GSShaderCache11::EncodeEntry(key, {0x11223344, 0x55});
    // Three digests of 16 bytes fill bytes 0 to 47; the length, type, offset and size follow at
    // 48, 52, 56 and 60. The lowest byte comes first, so offset 0x11223344 shows 0x44 at byte 56.
    EXPECT_EQ(image[48], 3);
    EXPECT_EQ(image[52], 1);
    EXPECT_EQ(image[56], 0x44);
    EXPECT_EQ(image[60], 0x55);
    EXPECT_NE(GSShaderCache11::HashKey(key), GSShaderCache11::HashKey(TestKey(1)));
}

// A blob on a full disk: the shader is still handed out, one error line, and
// nothing more is appended behind the partial write this run.
TEST_F(GSShaderCache11Test, FailedWriteStopsWritesForTheRun)
{
    GSShaderCache11 cache;
    ASSERT_TRUE(cache.OpenFiles(indexPath, blobPath));
    const Bytes fresh = ReadFile(indexPath);
    HlslMacroList macros;
    macros.AddMacro("PS_VARIANT", 1);
    LogCapture log;
    // Held in an optional so that the limit can be lifted in the middle of the test, before the
    // files are read and results are reported.
    std::optional<FileSizeLimit> full(std::in_place, 64);
    const auto first = cache.GetShaderBlob(D3DShaderType::Pixel, kTestPixelShader, nullptr, "ps_main");
    const auto second = cache.GetShaderBlob(D3DShaderType::Pixel, kTestPixelShader, macros.GetMacroArray(), "ps_main");
    full.reset();
    EXPECT_TRUE(first && second);
    // One line for two shaders: the second is compiled and handed out without another attempt to
    // write.
    EXPECT_EQ(log.count("(GSShaderCache11::CompileAndAddShaderBlob) Failed to write shader blob to file"), 1)
        << log.text();
    EXPECT_EQ(cache.GetEntryCount(), 0u);
    // The index must not gain an entry for a blob that was not fully written, or the next run
    // would find it pointing at missing bytes.
    EXPECT_EQ(ReadFile(indexPath), fresh);
}

} // namespace
