// The two files every on-disk shader or program cache keeps: an index (a
// version word, then fixed-size little-endian entries) and a blob file the
// entries point into. Both are outside input: an index that does not read
// back whole, with its blobs in bounds and apart, counts as failed, and the
// caller recreates both.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>

namespace ShaderCacheFiles {

// The standard 64-bit FNV-1a, the part hash of the caches' key hashes.
uint64_t Fnv1a(const void* data, size_t size);
// Folds the part hashes of one key into one, each in turn.
uint64_t CombineHashes(const uint64_t* parts, size_t count);

// More entries than any run of the game compiles or links: a longer index
// is corrupt.
inline constexpr size_t kMaxIndexEntries = 1u << 20;

// A cache key's map hash: the cache's own 64-bit key hash, cut to size_t.
template <typename Key, uint64_t (*Hash)(const Key&)>
struct KeyHash {
    size_t operator()(const Key& key) const { return static_cast<size_t>(Hash(key)); }
};

enum class IndexOpen { Opened, HeldElsewhere, Failed };

// Where one entry's blob lies in the blob file.
struct BlobRange {
    uint32_t offset;
    uint32_t size;
};
// Called with each entry's bytes; gives back where its blob lies.
using EntryReader = std::function<BlobRange(const uint8_t* entry)>;

// Opens the index for update and the blob for appending, locks the index for
// as long as it stays open, checks the version and hands every entry to the
// reader. An entry whose blob passes the blob file's end or overlaps another
// entry's makes the index corrupt. Opened leaves both files open with the
// index at its end; HeldElsewhere (another instance has the index open or
// locked) and Failed leave both closed, after logging.
IndexOpen ReadIndex(const std::string& indexPath, const std::string& blobPath, uint32_t version, size_t entrySize,
                    size_t maxEntries, const EntryReader& reader, std::FILE** index, std::FILE** blob);
// Closes whichever of the two is open and forgets both.
void CloseBoth(std::FILE** index, std::FILE** blob);
// Empties both files in place (making them where missing), the index locked
// throughout and given the version last, once the blob is empty; HeldElsewhere,
// with both closed, when another instance holds the index.
IndexOpen CreateFiles(const std::string& indexPath, const std::string& blobPath, uint32_t version, std::FILE** index,
                 std::FILE** blob);

// The open pair of one cache: blob reads at an entry's place, and appends
// that write the blob, then its index entry, each flushed before the next.
class FilePair {
public:
    FilePair() = default;
    ~FilePair() { Close(); }
    FilePair(const FilePair&) = delete;
    FilePair& operator=(const FilePair&) = delete;

    IndexOpen Read(const std::string& indexPath, const std::string& blobPath, uint32_t version, size_t entrySize,
                   size_t maxEntries, const EntryReader& reader);
    IndexOpen Create(const std::string& indexPath, const std::string& blobPath, uint32_t version);
    void Close() { CloseBoth(&m_index, &m_blob); }

    bool IsOpen() const { return m_blob != nullptr; }
    bool ReadAt(uint32_t offset, size_t size, void* out);
    // Where a blob of this size would go; none when the files are closed,
    // writes have stopped or the end would pass the entries' 32-bit offsets.
    std::optional<uint32_t> AppendOffset(size_t size);
    // False after a failed write: the files may then end in a partial entry,
    // so nothing more is appended behind it while this pair lives.
    bool Append(const void* blob, size_t size, const uint8_t* entry, size_t entrySize);
    bool WritesStopped() const { return m_writesStopped; }

private:
    std::FILE* m_index = nullptr;
    std::FILE* m_blob = nullptr;
    bool m_writesStopped = false;
};

// A cache's index as a map from key to entry over its two files. Entry has
// the blob's `offset` and `size`; the codec turns one into its fixed-size
// little-endian image and back.
template <typename Key, typename Entry, typename KeyHasher, size_t EntrySize>
class IndexedFiles {
public:
    using Image = std::array<uint8_t, EntrySize>;
    using Decoder = void (*)(const Image&, Key*, Entry*);
    using Encoder = Image (*)(const Key&, const Entry&);

    IndexedFiles(uint32_t version, size_t maxEntries, Decoder decode, Encoder encode)
        : m_version(version), m_maxEntries(maxEntries), m_decode(decode), m_encode(encode)
    {
    }

    // Opened leaves the files open and every entry known; otherwise both are
    // closed and nothing is known.
    IndexOpen Read(const std::string& indexPath, const std::string& blobPath)
    {
        Close();
        // A corrupt index fails the read, and Close below forgets what was
        // remembered of it.
        const auto reader = [this](const uint8_t* bytes) {
            Image image;
            std::copy(bytes, bytes + EntrySize, image.begin());
            Key key;
            Entry entry;
            m_decode(image, &key, &entry);
            Remember(key, entry);
            return BlobRange{entry.offset, entry.size};
        };
        const IndexOpen opened = m_files.Read(indexPath, blobPath, m_version, EntrySize, m_maxEntries, reader);
        if (opened != IndexOpen::Opened)
            Close();
        return opened;
    }
    // True when the pair is open, or held by another instance (the cache then
    // runs without files).
    bool Create(const std::string& indexPath, const std::string& blobPath)
    {
        Close();
        return m_files.Create(indexPath, blobPath, m_version) != IndexOpen::Failed;
    }
    // Reads the pair, or makes it afresh where it does not read back or
    // `accept` refuses what was read; true when a pair is open (or held by
    // another process, when the cache runs without files).
    template <class Accept>
    bool ReadOrCreate(const std::string& indexPath, const std::string& blobPath, Accept accept)
    {
        switch (Read(indexPath, blobPath)) {
        case IndexOpen::HeldElsewhere: return true;
        case IndexOpen::Opened:
            if (accept())
                return true;
            break;
        case IndexOpen::Failed: break;
        }
        return Create(indexPath, blobPath);
    }
    void Close()
    {
        m_entries.clear();
        m_first.reset();
        m_indexEntries = 0;
        m_files.Close();
    }

    bool IsOpen() const { return m_files.IsOpen(); }
    bool WritesStopped() const { return m_files.WritesStopped(); }
    size_t Count() const { return m_entries.size(); }
    // The index's first entry, the oldest blob in the file.
    const std::optional<Entry>& First() const { return m_first; }
    std::optional<Entry> Find(const Key& key) const
    {
        const auto it = m_entries.find(key);
        if (it == m_entries.end())
            return std::nullopt;
        return it->second;
    }
    bool ReadBlob(const Entry& entry, void* out) { return m_files.ReadAt(entry.offset, entry.size, out); }
    bool ReadHead(const Entry& entry, size_t size, void* out) { return m_files.ReadAt(entry.offset, size, out); }

    enum class Stored { Yes, NotKept, WriteFailed };
    // The entry's other fields as given; its offset and size are the blob's.
    Stored Add(const Key& key, Entry entry, const void* blob, size_t size)
    {
        // A longer index would not read back.
        if (m_indexEntries >= m_maxEntries)
            return Stored::NotKept;
        const std::optional<uint32_t> offset = m_files.AppendOffset(size);
        if (!offset)
            return Stored::NotKept;
        entry.offset = *offset;
        entry.size = static_cast<uint32_t>(size);
        const Image image = m_encode(key, entry);
        if (!m_files.Append(blob, size, image.data(), image.size()))
            return Stored::WriteFailed;
        Remember(key, entry);
        return Stored::Yes;
    }

private:
    // Every entry the index holds counts, a repeated key too: the first one
    // of a key is the one kept.
    void Remember(const Key& key, const Entry& entry)
    {
        m_indexEntries++;
        if (!m_first)
            m_first = entry;
        m_entries.try_emplace(key, entry);
    }

    uint32_t m_version;
    size_t m_maxEntries;
    Decoder m_decode;
    Encoder m_encode;
    FilePair m_files;
    std::unordered_map<Key, Entry, KeyHasher> m_entries;
    std::optional<Entry> m_first;
    size_t m_indexEntries = 0;
};

} // namespace ShaderCacheFiles
