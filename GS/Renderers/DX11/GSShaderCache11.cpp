/*
 * Turns HLSL source into D3D11 shader objects, compiling only what the index and blob files do not
 * already hold. A request becomes a key of digests, which m_files answers with a stored blob;
 * otherwise the source is compiled and the result added to the files. The blob then goes to the
 * device, which makes the shader. Open has to come before the requests, since it picks the shader
 * model and debug flag that each compile uses.
 */
#include "GSShaderCache11.h"

#include "EmuFolders.h"
#include "GSActiveConfig.h"
#include "GSLog.h"
#include "HostFile.h"
#include "LayerShaderBlob.h"
#include "LittleEndian.h"
#include "Renderers/Common/ShaderCacheFiles.h"

#include "d3dcompiler.h"

#include <cstring>

namespace {

using ShaderCacheFiles::Fnv1a;

// Offsets must mirror EncodeEntry: three 16-byte digests at 0, 16 and 32, then four little-endian
// words at 48, 52, 56 and 60, which fill the 64 bytes. A change of layout needs both functions
// changed and kVersion raised, or older files would be read wrongly.
void DecodeEntry(const GSShaderCache11::IndexEntryImage& image, GSShaderCache11::Key* key,
                 GSShaderCache11::Entry* entry)
{
    std::memcpy(key->sourceDigest.data(), image.data(), 16);
    std::memcpy(key->macroDigest.data(), image.data() + 16, 16);
    std::memcpy(key->entryDigest.data(), image.data() + 32, 16);
    key->sourceLength = readLe32(image.data() + 48);
    key->shaderType = readLe32(image.data() + 52);
    entry->offset = readLe32(image.data() + 56);
    entry->size = readLe32(image.data() + 60);
}

// The shader object of a blob's code; null without a blob, and null (and
// said) when the device refuses it.
template <typename Shader, typename Create>
ComRef<Shader> ShaderOfBlob(ID3D11Device* device, ID3DBlob* blob, Create create, const char* kind)
{
    if (!blob)
        return nullptr;
    ComRef<Shader> shader;
    const HRESULT hr = (device->*create)(blob->GetBufferPointer(), blob->GetBufferSize(), nullptr, shader.put());
    if (FAILED(hr)) {
        GSErrorPrintf("Failed to create %s shader: 0x%08X", kind, static_cast<unsigned>(hr));
        return nullptr;
    }
    return shader;
}

} // namespace

GSShaderCache11::GSShaderCache11() : m_files(kVersion, ShaderCacheFiles::kMaxIndexEntries, DecodeEntry, EncodeEntry)
{
}

GSShaderCache11::~GSShaderCache11()
{
    Close();
}

bool GSShaderCache11::Open(D3D_FEATURE_LEVEL level, bool debug)
{
    switch (level) {
    case D3D_FEATURE_LEVEL_10_0: m_shaderModel = 0x40; break;
    case D3D_FEATURE_LEVEL_10_1: m_shaderModel = 0x41; break;
    case D3D_FEATURE_LEVEL_11_0:
    case D3D_FEATURE_LEVEL_11_1: m_shaderModel = 0x50; break;
    default: return false;
    }
    m_debug = debug;
    // Running without files counts as success: the model and debug flag are already set, and
    // compiling needs nothing else from this object.
    if (ActiveGSConfig.DisableShaderCache())
        return true;

    // The key records neither the shader model nor the debug flag, so the file name has to carry
    // both; otherwise a debug blob could answer a request for a normal one.
    const std::string base = "d3d_shaders_" + GetShaderModelName(m_shaderModel) + (debug ? "_debug" : "");
    const std::string indexPath = HostPath::join(EmuCacheFolder, base + ".idx");
    const std::string blobPath = HostPath::join(EmuCacheFolder, base + ".bin");
    // No cache folder: every shader compiles, nothing is written.
    if (indexPath.empty())
        return false;
    return OpenFiles(indexPath, blobPath);
}

bool GSShaderCache11::OpenFiles(const std::string& indexPath, const std::string& blobPath)
{
    return m_files.ReadOrCreate(indexPath, blobPath, [&] {
        // Blobs of another layer version would reach the driver in a form it
        // no longer reads: the whole cache is made afresh.
        if (!FirstBlobIsOfThisLayer()) {
            GSWarningPrintf("Shader cache '%s' holds blobs of another layer version", indexPath.c_str());
            return false;
        }
        LogDebugFormat("Read %zu entries from '%s'", m_files.Count(), indexPath.c_str());
        return true;
    });
}

void GSShaderCache11::Close()
{
    m_files.Close();
}

// The first blob stands for the whole cache, since a mismatch makes OpenFiles start both files
// anew. An index without entries passes; a blob that cannot be read counts as a mismatch.
bool GSShaderCache11::FirstBlobIsOfThisLayer()
{
    const std::optional<Entry>& first = m_files.First();
    if (!first)
        return true;
    uint8_t head[8] = {};
    // A blob of 5 bytes has 5 read, one of 4096 has 8. The span below gets the same length, so
    // zeros left in head are not taken for blob data.
    const size_t wanted = first->size < sizeof(head) ? first->size : sizeof(head);
    if (!m_files.ReadHead(*first, wanted, head))
        return false;
    return LayerShaderBlob::PeekLayerVersion(std::span<const uint8_t>(head, wanted)) == LayerShaderBlob::kLayerVersion;
}

GSShaderCache11::IndexEntryImage GSShaderCache11::EncodeEntry(const Key& key, const Entry& entry)
{
    IndexEntryImage image{};
    std::memcpy(image.data(), key.sourceDigest.data(), 16);
    std::memcpy(image.data() + 16, key.macroDigest.data(), 16);
    std::memcpy(image.data() + 32, key.entryDigest.data(), 16);
    writeLe32(image.data() + 48, key.sourceLength);
    writeLe32(image.data() + 52, key.shaderType);
    writeLe32(image.data() + 56, entry.offset);
    writeLe32(image.data() + 60, entry.size);
    return image;
}

// The shader type is part of the key because the same source and entry point can be compiled for
// either stage, with different results.
GSShaderCache11::Key GSShaderCache11::BuildKey(D3DShaderType type, std::string_view source,
                                               const D3D_SHADER_MACRO* macros, const char* entry)
{
    Key key;
    key.sourceDigest = Md5Hash::Of(source);
    key.sourceLength = static_cast<uint32_t>(source.size());
    key.shaderType = static_cast<uint32_t>(type);
    if (macros) {
        Md5Hash hash;
        // The list carries no count and ends at the element whose Name is null. Hashing follows
        // list order, so the same macros in another order give another key and are compiled
        // separately.
        for (const D3D_SHADER_MACRO* macro = macros; macro->Name; macro++) {
            hash.Update(std::string_view(macro->Name));
            if (macro->Definition)
                hash.Update(std::string_view(macro->Definition));
        }
        key.macroDigest = hash.Final();
    }
    key.entryDigest = Md5Hash::Of(std::string_view(entry ? entry : ""));
    return key;
}

// Takes in each field that operator== compares, so equal keys hash alike. The digests go in as
// 8-byte halves, which with the two integers makes eight parts to combine.
uint64_t GSShaderCache11::HashKey(const Key& key)
{
    const uint64_t parts[] = {
        Fnv1a(key.entryDigest.data(), 8),  Fnv1a(key.entryDigest.data() + 8, 8),
        Fnv1a(key.macroDigest.data(), 8),  Fnv1a(key.macroDigest.data() + 8, 8),
        Fnv1a(key.sourceDigest.data(), 8), Fnv1a(key.sourceDigest.data() + 8, 8),
        Fnv1a(&key.sourceLength, 4),       Fnv1a(&key.shaderType, 4),
    };
    return ShaderCacheFiles::CombineHashes(parts, std::size(parts));
}

// The order of the checks matters: the read needs a buffer to fill, and that exists only once
// D3DCreateBlob has succeeded. Null tells GetShaderBlob to compile instead.
ComRef<ID3DBlob> GSShaderCache11::ReadBlob(const Entry& entry)
{
    ComRef<ID3DBlob> blob;
    if (!m_files.IsOpen() || FAILED(D3DCreateBlob(entry.size, blob.put())) ||
        !m_files.ReadBlob(entry, blob->GetBufferPointer()))
        return nullptr;
    return blob;
}

ComRef<ID3DBlob> GSShaderCache11::GetShaderBlob(D3DShaderType type, std::string_view source,
                                                const D3D_SHADER_MACRO* macros, const char* entry)
{
    const Key key = BuildKey(type, source, macros, entry);
    if (const auto found = FindEntry(key)) {
        if (ComRef<ID3DBlob> blob = ReadBlob(*found))
            return blob;
        // Every failure falls back to compiling: the shader is made afresh
        // (and not stored again under the key it already has).
        GSErrorPrintf("(GSShaderCache11::GetShaderBlob): Read blob from file failed");
        return CompileHlsl(type, m_shaderModel, m_debug, source, macros, entry);
    }
    return CompileAndAddShaderBlob(key, type, source, macros, entry);
}

// A failed write costs only the stored copy: it is logged and the compiled blob is still returned.
// A failed compile is not stored, so the next request for that key compiles again.
ComRef<ID3DBlob> GSShaderCache11::CompileAndAddShaderBlob(const Key& key, D3DShaderType type,
                                                          std::string_view source, const D3D_SHADER_MACRO* macros,
                                                          const char* entry)
{
    ComRef<ID3DBlob> blob = CompileHlsl(type, m_shaderModel, m_debug, source, macros, entry);
    if (blob && m_files.Add(key, {}, blob->GetBufferPointer(), blob->GetBufferSize()) ==
                    decltype(m_files)::Stored::WriteFailed)
        GSErrorPrintf("(GSShaderCache11::CompileAndAddShaderBlob) Failed to write shader blob to file");
    return blob;
}

ComRef<ID3D11VertexShader> GSShaderCache11::GetVertexShader(ID3D11Device* device, std::string_view source,
                                                            const D3D_SHADER_MACRO* macros, const char* entry)
{
    const ComRef<ID3DBlob> blob = GetShaderBlob(D3DShaderType::Vertex, source, macros, entry);
    return ShaderOfBlob<ID3D11VertexShader>(device, blob.get(), &ID3D11Device::CreateVertexShader, "vertex");
}

// Both outputs are set on success and both are null on failure, so a caller is never left with a
// shader that lacks its layout. What they held before is released first in either case.
bool GSShaderCache11::GetVertexShaderAndInputLayout(ID3D11Device* device, ComRef<ID3D11VertexShader>* shader,
                                                    ComRef<ID3D11InputLayout>* layout,
                                                    const D3D11_INPUT_ELEMENT_DESC* elements, UINT elementCount,
                                                    std::string_view source, const D3D_SHADER_MACRO* macros,
                                                    const char* entry)
{
    shader->reset();
    layout->reset();
    const ComRef<ID3DBlob> blob = GetShaderBlob(D3DShaderType::Vertex, source, macros, entry);
    *shader = ShaderOfBlob<ID3D11VertexShader>(device, blob.get(), &ID3D11Device::CreateVertexShader, "vertex");
    // This also catches a null blob, which ShaderOfBlob turns into a null shader, so blob can be
    // dereferenced below.
    if (!*shader)
        return false;
    // D3D11 checks the elements against the input signature inside the vertex shader bytecode,
    // which is why the blob is kept until here.
    const HRESULT hr = device->CreateInputLayout(elements, elementCount, blob->GetBufferPointer(),
                                                 blob->GetBufferSize(), layout->put());
    if (FAILED(hr)) {
        GSErrorPrintf("(GetVertexShaderAndInputLayout) Failed to create input layout: %08X", static_cast<unsigned>(hr));
        shader->reset();
        layout->reset();
        return false;
    }
    return true;
}

ComRef<ID3D11PixelShader> GSShaderCache11::GetPixelShader(ID3D11Device* device, std::string_view source,
                                                          const D3D_SHADER_MACRO* macros, const char* entry)
{
    const ComRef<ID3DBlob> blob = GetShaderBlob(D3DShaderType::Pixel, source, macros, entry);
    return ShaderOfBlob<ID3D11PixelShader>(device, blob.get(), &ID3D11Device::CreatePixelShader, "pixel");
}
