/*
 * Keeps linked GL programs on disk as driver binaries, so that a pair of shader sources seen
 * before can skip compiling. GetProgram looks the pair up by digest and length; a hit is read from
 * the blob file and given to the driver, a miss is compiled, linked and appended. Without usable
 * binaries or open files, each request is simply compiled. Open has to run first with the context
 * current, as it asks the driver about binaries and sets the paths that Recreate uses later.
 */
#include "GLProgramBinaryCache.h"

#include "EmuFolders.h"
#include "GSActiveConfig.h"
#include "GSLog.h"
#include "HostFile.h"
#include "LittleEndian.h"
#include "Renderers/Common/ShaderCacheFiles.h"

#include <cstring>

namespace {

constexpr char kIndexFileName[] = "gl_programs.idx";
constexpr char kBlobFileName[] = "gl_programs.bin";

using ShaderCacheFiles::Fnv1a;

using IndexEntryImage = GLProgramBinaryCache::IndexEntryImage;

// The key takes 40 bytes, 16 + 4 for each stage, and the entry's three words follow at 40, 44 and
// 48, which makes 52. The numbers are little-endian in the file whatever the host's byte order is.
void DecodeEntry(const IndexEntryImage& image, GLProgramBinaryCache::Key* key, GLProgramBinaryCache::Entry* entry)
{
    std::memcpy(key->vertexDigest.data(), &image[0], 16);
    key->vertexLength = readLe32(&image[16]);
    std::memcpy(key->fragmentDigest.data(), &image[20], 16);
    key->fragmentLength = readLe32(&image[36]);
    entry->offset = readLe32(&image[40]);
    entry->size = readLe32(&image[44]);
    entry->format = readLe32(&image[48]);
}

} // namespace

// The exact reverse of DecodeEntry. An offset changed in one must change in the other, and index
// files already on disk would then decode to wrong keys.
GLProgramBinaryCache::IndexEntryImage GLProgramBinaryCache::EncodeEntry(const Key& key, const Entry& entry)
{
    IndexEntryImage image{};
    std::memcpy(&image[0], key.vertexDigest.data(), 16);
    writeLe32(&image[16], key.vertexLength);
    std::memcpy(&image[20], key.fragmentDigest.data(), 16);
    writeLe32(&image[36], key.fragmentLength);
    writeLe32(&image[40], entry.offset);
    writeLe32(&image[44], entry.size);
    writeLe32(&image[48], entry.format);
    return image;
}

GLProgramBinaryCache::GLProgramBinaryCache()
    : m_files(kVersion, ShaderCacheFiles::kMaxIndexEntries, DecodeEntry, EncodeEntry)
{
}

GLProgramBinaryCache::~GLProgramBinaryCache()
{
    Close();
}

// Running without a cache is not a failure: this returns true when the driver has no binaries or
// the option turns the cache off, and GetProgram then compiles directly.
bool GLProgramBinaryCache::Open()
{
    // Stays 0 without the extension. Drivers may also list the extension and offer no format, so
    // the count decides.
    GLint formats = 0;
    if (GLAD_GL_ARB_get_program_binary)
        glGetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &formats);
    m_binariesUsable = formats > 0;
    if (!m_binariesUsable) {
        GSWarningPrintf("Your GL driver does not support program binaries. Hopefully it has a built-in cache.");
        return true;
    }
    GSInfoPrintf("%u program binary formats supported by driver", static_cast<unsigned>(formats));
    // m_binariesUsable stays true here; it is the files never being opened that sends GetProgram
    // to the plain compile.
    if (ActiveGSConfig.testOption(GSOptionDisableShaderCache))
        return true;
    return OpenFiles(HostPath::join(EmuCacheFolder, kIndexFileName), HostPath::join(EmuCacheFolder, kBlobFileName));
}

// The paths are remembered because Recreate takes no arguments and needs them again.
bool GLProgramBinaryCache::OpenFiles(const std::string& indexPath, const std::string& blobPath)
{
    m_indexPath = indexPath;
    m_blobPath = blobPath;
    return m_files.ReadOrCreate(indexPath, blobPath, [&] {
        GSInfoPrintf("Read %zu entries from '%s'", m_files.Count(), indexPath.c_str());
        return true;
    });
}

void GLProgramBinaryCache::Close()
{
    m_files.Close();
}

bool GLProgramBinaryCache::Recreate()
{
    return m_files.Create(m_indexPath, m_blobPath);
}

// A stage with empty source keeps the initial digest and length of Key. Only the two sources
// count: the effect of a pre-link callback is not in the key, so the same pair of sources must
// always come with the same callback effect.
GLProgramBinaryCache::Key GLProgramBinaryCache::BuildKey(std::string_view vertexSource, std::string_view fragmentSource)
{
    Key key;
    if (!vertexSource.empty()) {
        key.vertexDigest = Md5Hash::Of(vertexSource);
        key.vertexLength = static_cast<uint32_t>(vertexSource.size());
    }
    if (!fragmentSource.empty()) {
        key.fragmentDigest = Md5Hash::Of(fragmentSource);
        key.fragmentLength = static_cast<uint32_t>(fragmentSource.size());
    }
    return key;
}

// Covers all four fields of the key, each digest in two halves of 8 bytes, so equal keys hash
// alike.
uint64_t GLProgramBinaryCache::HashKey(const Key& key)
{
    uint8_t vertexLength[4];
    uint8_t fragmentLength[4];
    std::memcpy(vertexLength, &key.vertexLength, 4);
    std::memcpy(fragmentLength, &key.fragmentLength, 4);
    const uint64_t parts[] = {
        Fnv1a(&key.vertexDigest[0], 8),   Fnv1a(&key.vertexDigest[8], 8),   Fnv1a(vertexLength, 4),
        Fnv1a(&key.fragmentDigest[0], 8), Fnv1a(&key.fragmentDigest[8], 8), Fnv1a(fragmentLength, 4),
    };
    return ShaderCacheFiles::CombineHashes(parts, std::size(parts));
}

// Writes to out only on success; after a failure the caller still has its earlier program.
bool GLProgramBinaryCache::GetProgram(GLShaderProgram* out, std::string_view vertexSource,
                                      std::string_view fragmentSource, const PreLinkCallback& callback)
{
    std::optional<GLShaderProgram> program = GetProgram(vertexSource, fragmentSource, callback);
    if (!program)
        return false;
    *out = std::move(*program);
    return true;
}

std::optional<GLShaderProgram> GLProgramBinaryCache::GetProgram(std::string_view vertexSource,
                                                                std::string_view fragmentSource,
                                                                const PreLinkCallback& callback)
{
    // No binary will be fetched on this path, so the program is linked without the retrievable
    // hint.
    if (!m_binariesUsable || !m_files.IsOpen())
        return CompileProgram(vertexSource, fragmentSource, callback, false);

    const Key key = BuildKey(vertexSource, fragmentSource);
    const std::optional<Entry> entry = FindEntry(key);
    if (!entry)
        return CompileAndAdd(key, vertexSource, fragmentSource, callback);

    std::vector<uint8_t> binary(entry->size);
    if (!m_files.ReadBlob(*entry, binary.data())) {
        GSErrorPrintf("Read blob from file failed");
        return std::nullopt;
    }
    GLShaderProgram program;
    // GL lets a driver refuse a binary it made itself, for example after an update, so a stored
    // program is never certain to load and the sources are still needed.
    if (program.CreateFromBinary(binary.data(), entry->size, entry->format))
        return program;

    GSWarningPrintf("Failed to create program from binary, this may be due to a driver or GPU Change. Recreating "
                    "cache.");
    // One refusal is taken to mean that the other entries are stale too, so the whole cache is
    // started afresh with this program as its first entry.
    if (Recreate())
        return CompileAndAdd(key, vertexSource, fragmentSource, callback);
    return CompileProgram(vertexSource, fragmentSource, callback, false);
}

// The callback and the hint both sit between compiling and linking, because GL applies such
// program settings, like attribute locations, only at the next link.
std::optional<GLShaderProgram> GLProgramBinaryCache::CompileProgram(std::string_view vertexSource,
                                                                    std::string_view fragmentSource,
                                                                    const PreLinkCallback& callback, bool retrievable)
{
    GLShaderProgram program;
    if (!program.Compile(vertexSource, fragmentSource))
        return std::nullopt;
    if (callback)
        callback(program);
    if (retrievable)
        program.SetBinaryRetrievableHint();
    if (!program.Link())
        return std::nullopt;
    return program;
}

std::optional<GLShaderProgram> GLProgramBinaryCache::CompileAndAdd(const Key& key, std::string_view vertexSource,
                                                                   std::string_view fragmentSource,
                                                                   const PreLinkCallback& callback)
{
    std::optional<GLShaderProgram> program = CompileProgram(vertexSource, fragmentSource, callback, true);
    if (!program)
        return std::nullopt;
    std::vector<uint8_t> binary;
    uint32_t format = 0;
    if (!program->GetBinary(&binary, &format))
        return std::nullopt;
    // The result is ignored on purpose of use: a program that could not be stored still works and
    // is returned.
    AppendEntry(key, binary, format);
    return program;
}

// Only the format is filled in here; the size of the blob goes to Add as an argument of its own.
bool GLProgramBinaryCache::AppendEntry(const Key& key, const std::vector<uint8_t>& binary, uint32_t format)
{
    Entry entry;
    entry.format = format;
    // An entry that was not kept gives false without a message; only a failed write is logged.
    switch (m_files.Add(key, entry, binary.data(), binary.size())) {
    case decltype(m_files)::Stored::Yes: return true;
    case decltype(m_files)::Stored::NotKept: return false;
    case decltype(m_files)::Stored::WriteFailed: break;
    }
    GSErrorPrintf("Failed to write shader blob to file");
    return false;
}
