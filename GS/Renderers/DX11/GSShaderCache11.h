// Compiled HLSL blobs kept on disk between runs, keyed by MD5 digests of the
// source, macros and entry point: "d3d_shaders_<model>[_debug].idx" (a
// version word, then 64-byte entries) and ".bin" (the blobs back to back) in
// the cache folder. Both files are outside input: an index that does not
// read back whole, in bounds and of this layer's blob version is recreated.
#pragma once

#include "D3DShaderCompiler.h"
#include "Md5.h"
#include "Renderers/Common/ShaderCacheFiles.h"

#include "d3d11.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

class GSShaderCache11 {
public:
    static constexpr uint32_t kVersion = 122;
    static constexpr size_t kIndexEntrySize = 64;

    struct Key {
        Md5Digest sourceDigest{};
        Md5Digest macroDigest{};
        Md5Digest entryDigest{};
        uint32_t sourceLength = 0;
        uint32_t shaderType = 0;
        bool operator==(const Key&) const = default;
    };
    struct Entry {
        uint32_t offset = 0;
        uint32_t size = 0;
    };

    GSShaderCache11();
    ~GSShaderCache11();
    GSShaderCache11(const GSShaderCache11&) = delete;
    GSShaderCache11& operator=(const GSShaderCache11&) = delete;

    bool Open(D3D_FEATURE_LEVEL level, bool debug);
    void Close();

    ComRef<ID3DBlob> GetShaderBlob(D3DShaderType type, std::string_view source, const D3D_SHADER_MACRO* macros,
                                   const char* entry);
    ComRef<ID3D11VertexShader> GetVertexShader(ID3D11Device* device, std::string_view source,
                                               const D3D_SHADER_MACRO* macros, const char* entry);
    bool GetVertexShaderAndInputLayout(ID3D11Device* device, ComRef<ID3D11VertexShader>* shader,
                                       ComRef<ID3D11InputLayout>* layout, const D3D11_INPUT_ELEMENT_DESC* elements,
                                       UINT elementCount, std::string_view source, const D3D_SHADER_MACRO* macros,
                                       const char* entry);
    ComRef<ID3D11PixelShader> GetPixelShader(ID3D11Device* device, std::string_view source,
                                             const D3D_SHADER_MACRO* macros, const char* entry);

    // Reads the two files, or makes them afresh when they do not read back.
    bool OpenFiles(const std::string& indexPath, const std::string& blobPath);

    using IndexEntryImage = std::array<uint8_t, kIndexEntrySize>;
    static IndexEntryImage EncodeEntry(const Key& key, const Entry& entry);
    static Key BuildKey(D3DShaderType type, std::string_view source, const D3D_SHADER_MACRO* macros,
                        const char* entry);
    static uint64_t HashKey(const Key& key);

    bool IsOpen() const { return m_files.IsOpen(); }
    size_t GetEntryCount() const { return m_files.Count(); }
    std::optional<Entry> FindEntry(const Key& key) const { return m_files.Find(key); }

private:
    bool FirstBlobIsOfThisLayer();
    ComRef<ID3DBlob> ReadBlob(const Entry& entry);
    ComRef<ID3DBlob> CompileAndAddShaderBlob(const Key& key, D3DShaderType type, std::string_view source,
                                             const D3D_SHADER_MACRO* macros, const char* entry);

    ShaderCacheFiles::IndexedFiles<Key, Entry, ShaderCacheFiles::KeyHash<Key, &HashKey>, kIndexEntrySize> m_files;
    uint32_t m_shaderModel = 0x50;
    bool m_debug = false;
};
