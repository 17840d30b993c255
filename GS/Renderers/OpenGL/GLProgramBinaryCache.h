// The driver binaries of linked programs kept on disk between runs, keyed by
// the MD5 digests and lengths of the two source texts: "gl_programs.idx" (a
// version word, then 52-byte entries) and "gl_programs.bin" (the binaries
// back to back) in the cache folder. Both files are outside input: a file
// that does not read back whole and in bounds is recreated.
#pragma once

#include "GLShaderProgram.h"
#include "Md5.h"
#include "Renderers/Common/ShaderCacheFiles.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

class GLProgramBinaryCache {
public:
    static constexpr uint32_t kVersion = 0x7A;
    static constexpr size_t kIndexEntrySize = 52;

    struct Key {
        Md5Digest vertexDigest{};
        uint32_t vertexLength = 0;
        Md5Digest fragmentDigest{};
        uint32_t fragmentLength = 0;
        bool operator==(const Key&) const = default;
    };
    struct Entry {
        uint32_t offset = 0;
        uint32_t size = 0;
        uint32_t format = 0;
    };
    // Called with the compiled program before it links.
    using PreLinkCallback = std::function<void(GLShaderProgram&)>;

    GLProgramBinaryCache();
    ~GLProgramBinaryCache();
    GLProgramBinaryCache(const GLProgramBinaryCache&) = delete;
    GLProgramBinaryCache& operator=(const GLProgramBinaryCache&) = delete;

    // With the context current. False only when the files could neither be
    // read nor made; every program is then compiled and not stored.
    bool Open();
    void Close();

    std::optional<GLShaderProgram> GetProgram(std::string_view vertexSource, std::string_view fragmentSource,
                                              const PreLinkCallback& callback);
    bool GetProgram(GLShaderProgram* out, std::string_view vertexSource, std::string_view fragmentSource,
                    const PreLinkCallback& callback);

    // Reads the two files, or makes them afresh when they do not read back;
    // no GL involved.
    bool OpenFiles(const std::string& indexPath, const std::string& blobPath);

    using IndexEntryImage = std::array<uint8_t, kIndexEntrySize>;
    static IndexEntryImage EncodeEntry(const Key& key, const Entry& entry);
    static Key BuildKey(std::string_view vertexSource, std::string_view fragmentSource);
    static uint64_t HashKey(const Key& key);

    bool IsOpen() const { return m_files.IsOpen(); }
    size_t GetEntryCount() const { return m_files.Count(); }
    std::optional<Entry> FindEntry(const Key& key) const { return m_files.Find(key); }
    // After a failed write the files may end in a partial entry: nothing more
    // is appended behind it this run.
    bool WritesStopped() const { return m_files.WritesStopped(); }

private:
    bool Recreate();
    std::optional<GLShaderProgram> CompileProgram(std::string_view vertexSource, std::string_view fragmentSource,
                                                  const PreLinkCallback& callback, bool retrievable);
    std::optional<GLShaderProgram> CompileAndAdd(const Key& key, std::string_view vertexSource,
                                                 std::string_view fragmentSource, const PreLinkCallback& callback);
    bool AppendEntry(const Key& key, const std::vector<uint8_t>& binary, uint32_t format);

    ShaderCacheFiles::IndexedFiles<Key, Entry, ShaderCacheFiles::KeyHash<Key, &HashKey>, kIndexEntrySize> m_files;
    std::string m_indexPath;
    std::string m_blobPath;
    bool m_binariesUsable = false;
};
