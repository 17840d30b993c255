/*
 * Checks the on-disk program cache, an index file of fixed-size entries and a blob file they point
 * into, first with hand-made file images and then with programs built through GL. The base fixture
 * gives a test its own folder and names both files; IndexImage and WriteFiles fill them, OpenFiles
 * reads them, and ReadFile and the captured log show whether they were kept or made afresh. The
 * later fixture adds a GL context and goes through Open and GetProgram, which reach the same files
 * by way of EmuCacheFolder. A test that plays two runs must destroy the first cache before the
 * next can open the files.
 */
#include "GLProgramBinaryCache.h"

#include "EmuFolders.h"
#include "GSActiveConfig.h"
#include "GLTestShaders.h"
#include "GLTestSupport.h"
#include "FileSizeLimit.h"
#include "HostFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <optional>

#include <filesystem>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Bytes = std::vector<uint8_t>;
using Key = GLProgramBinaryCache::Key;
using Entry = GLProgramBinaryCache::Entry;

// The two halves differ, so a mix-up of the vertex and fragment fields shows: seed 1 gives vertex
// bytes 1 with length 1, and fragment bytes 2 with length 2.
Key TestKey(uint8_t seed)
{
    Key key;
    key.vertexDigest.fill(seed);
    key.vertexLength = seed;
    key.fragmentDigest.fill(static_cast<uint8_t>(seed + 1));
    key.fragmentLength = seed + 1u;
    return key;
}

// An index file image: a version word, then the entries.
Bytes IndexImage(uint32_t version, const std::vector<std::pair<Key, Entry>>& entries)
{
    // Least significant byte first whatever the host, so version 0x7A becomes the bytes 7A 00 00
    // 00.
    Bytes image = {static_cast<uint8_t>(version), static_cast<uint8_t>(version >> 8),
                   static_cast<uint8_t>(version >> 16), static_cast<uint8_t>(version >> 24)};
    for (const auto& [key, entry] : entries) {
        // The layout comes from the cache's own encoder, so tests built on this check how entries
        // are judged, not how their bytes are laid out.
        const auto encoded = GLProgramBinaryCache::EncodeEntry(key, entry);
        image.insert(image.end(), encoded.begin(), encoded.end());
    }
    return image;
}

class GLProgramBinaryCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The temporary folder is shared, so the running test's name keeps the files of different
        // tests apart.
        folder = std::filesystem::path(::testing::TempDir()) /
                 ("gl_program_cache_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // A run that was killed never reached TearDown; its leftovers would be read as this test's
        // files.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        EmuCacheFolder = folder.string();
        // These names have to match the ones Open uses inside EmuCacheFolder, since the GL tests
        // call Open without paths and then look at the files here.
        indexPath = (folder / "gl_programs.idx").string();
        blobPath = (folder / "gl_programs.bin").string();
    }
    void TearDown() override
    {
        // The folder and the option are globals that outlive the test. The option is put back here
        // rather than in the test that sets it, so a test that stops early at a failed assertion
        // does not switch the cache off for the next ones.
        EmuCacheFolder.clear();
        ActiveGSConfig.setOption(GSOptionDisableShaderCache, false);
        std::filesystem::remove_all(folder);
    }
    // An ASSERT in a helper returns from the helper only: the test is marked as failed, but its
    // body carries on after the call.
    void WriteFiles(const Bytes& index, const Bytes& blob)
    {
        ASSERT_TRUE(HostFile::writeAllBytes(indexPath.c_str(), index.data(), index.size()));
        ASSERT_TRUE(HostFile::writeAllBytes(blobPath.c_str(), blob.data(), blob.size()));
    }
    // A file that gives no bytes back at all becomes the single byte EE, so a comparison with
    // Bytes{} passes for an emptied file and fails for one that is gone.
    Bytes ReadFile(const std::string& path) { return HostFile::readAllBytes(path.c_str()).value_or(Bytes{0xEE}); }

    std::filesystem::path folder;
    std::string indexPath;
    std::string blobPath;
    // Captures for the length of the test, across each cache it opens. FileImages and the FIFO
    // test make a narrower one per round.
    LogCapture log;
};

// Opens one pair of file images after another and compares what was read with the table. Damage is
// not an error to the caller: OpenFiles still gives true and the cache is open, only empty.
TEST_F(GLProgramBinaryCacheTest, FileImages)
{
    // The blob's 100 bytes are the limit entries are measured against: offset 60 with size 40 ends
    // at 100 and is accepted, size 41 ends at 101 and is not.
    const Bytes blob(100, 0x5A);
    const Bytes fresh = IndexImage(0x7A, {});
    struct Case {
        const char* name;
        Bytes index;
        Bytes blob;
        // Not the same as an empty blob: WriteFiles makes a file of no bytes, which then has to be
        // removed.
        bool missingBlob;
        size_t entries;       // read back; (size_t)-1: the files were recreated
        const char* logLine;  // expected, with the index path after it
    };
    const size_t recreated = static_cast<size_t>(-1);
    // Entry values start with offset and size. In the wrapping case 0xFFFFFFF0 + 0x20 is 0x10 in
    // 32 bits, which would seem to lie inside the blob, so the sum needs more bits. In "overlap
    // with an earlier entry" the third entry covers 20 to 35: it misses its neighbour in the file,
    // 40 to 60, but cuts into the first, 0 to 30, so comparing with the previous entry alone is
    // not enough. Order does not matter, and an entry of size 0 overlaps nothing, even at offset
    // 30 inside another.
    const Case cases[] = {
        {"good", IndexImage(0x7A, {{TestKey(1), {0, 60, 7}}, {TestKey(2), {60, 40, 7}}}), blob, false, 2, "Read 2 entries from"},
        {"header only", fresh, {}, false, 0, "Read 0 entries from"},
        {"empty index", {}, blob, false, recreated, "Bad file/data version in"},
        {"short version", {0x7A, 0}, blob, false, recreated, "Bad file/data version in"},
        {"version 0x79", IndexImage(0x79, {}), blob, false, recreated, "Bad file/data version in"},
        // Opening for appending makes a missing blob: an index without
        // entries still reads, one with entries points past the end.
        {"blob missing", fresh, {}, true, 0, "Read 0 entries from"},
        {"blob missing under entries", IndexImage(0x7A, {{TestKey(1), {0, 1, 7}}}), {}, true, recreated,
         "Failed to read entry from"},
        {"entry past the blob", IndexImage(0x7A, {{TestKey(1), {0, 60, 7}}, {TestKey(2), {60, 41, 7}}}), blob, false,
         recreated, "Failed to read entry from"},
        {"entry wrapping 32 bits", IndexImage(0x7A, {{TestKey(1), {0xFFFFFFF0u, 0x20, 7}}}), blob, false, recreated,
         "Failed to read entry from"},
        {"entries on an empty blob", IndexImage(0x7A, {{TestKey(1), {0, 1, 7}}}), {}, false, recreated,
         "Failed to read entry from"},
        {"duplicate keys", IndexImage(0x7A, {{TestKey(1), {0, 10, 7}}, {TestKey(1), {10, 20, 8}}}), blob, false, 1,
         "Read 1 entries from"},
        // Left by two runs appending at once: an entry on another's blob.
        {"blobs overlapping", IndexImage(0x7A, {{TestKey(1), {0, 60, 7}}, {TestKey(2), {59, 41, 7}}}), blob, false,
         recreated, "Failed to read entry from"},
        {"one blob for two keys", IndexImage(0x7A, {{TestKey(1), {0, 60, 7}}, {TestKey(2), {0, 60, 7}}}), blob, false,
         recreated, "Failed to read entry from"},
        {"overlap with an earlier entry", IndexImage(0x7A, {{TestKey(1), {0, 30, 7}}, {TestKey(2), {40, 20, 7}},
                                                            {TestKey(3), {20, 15, 7}}}),
         blob, false, recreated, "Failed to read entry from"},
        {"apart out of order", IndexImage(0x7A, {{TestKey(1), {60, 40, 7}}, {TestKey(2), {0, 60, 7}}}), blob, false, 2,
         "Read 2 entries from"},
        {"empty blob inside another", IndexImage(0x7A, {{TestKey(1), {0, 60, 7}}, {TestKey(2), {30, 0, 7}}}), blob,
         false, 2, "Read 2 entries from"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(blobPath);
        WriteFiles(c.index, c.blob);
        if (c.missingBlob)
            std::filesystem::remove(blobPath);
        // A fresh capture per case, as several cases expect the same line and an earlier one would
        // satisfy the check.
        LogCapture caseLog;
        GLProgramBinaryCache cache;
        EXPECT_TRUE(cache.OpenFiles(indexPath, blobPath));
        EXPECT_TRUE(cache.IsOpen());
        EXPECT_TRUE(caseLog.contains(c.logLine)) << caseLog.text();
        if (c.entries == recreated) {
            EXPECT_EQ(cache.GetEntryCount(), 0u);
            EXPECT_TRUE(caseLog.contains("Emptying existing index file")) << caseLog.text();
            // Read while the cache is still open: the new version word must already be on disk,
            // not waiting in a buffer for the close.
            EXPECT_EQ(ReadFile(indexPath), fresh);
            EXPECT_EQ(ReadFile(blobPath), Bytes{});
        } else {
            EXPECT_EQ(cache.GetEntryCount(), c.entries);
        }
    }
    // The first entry of a key wins.
    WriteFiles(IndexImage(0x7A, {{TestKey(1), {0, 10, 7}}, {TestKey(1), {10, 20, 8}}}), blob);
    GLProgramBinaryCache cache;
    ASSERT_TRUE(cache.OpenFiles(indexPath, blobPath));
    ASSERT_TRUE(cache.FindEntry(TestKey(1)));
    EXPECT_EQ(cache.FindEntry(TestKey(1))->size, 10u);
}

// One missing byte costs the whole index: the first entry is complete and its blob is there, yet
// no entry is kept. Two entries make 4 + 2 * 52 = 108 bytes, and the cut leaves 107.
TEST_F(GLProgramBinaryCacheTest, IndexEndingInsideAnEntryIsCorrupt)
{
    Bytes index = IndexImage(0x7A, {{TestKey(1), {0, 10, 7}}, {TestKey(2), {10, 10, 7}}});
    index.resize(index.size() - 1);
    WriteFiles(index, Bytes(20, 1));
    GLProgramBinaryCache cache;
    EXPECT_TRUE(cache.OpenFiles(indexPath, blobPath));
    EXPECT_TRUE(log.contains("Failed to read entry from '" + indexPath + "', corrupt file?")) << log.text();
    EXPECT_EQ(cache.GetEntryCount(), 0u);
    EXPECT_EQ(ReadFile(indexPath), IndexImage(0x7A, {}));
}

// Offsets are 32-bit: a blob past 4 GiB was not written by this cache.
TEST_F(GLProgramBinaryCacheTest, HugeBlobIsRecreated)
{
    // With no entries in the index, the refusal can come from the blob's size alone.
    WriteFiles(IndexImage(0x7A, {}), {});
    std::error_code error;
    // The file grows as a hole and takes next to no disk space. Its size cut to 32 bits would be
    // 16, so a check made on a narrowed size would let it pass.
    std::filesystem::resize_file(blobPath, (uint64_t{1} << 32) + 16, error);
    if (error)
        GTEST_SKIP() << "no sparse 4 GiB file here: " << error.message();
    GLProgramBinaryCache cache;
    EXPECT_TRUE(cache.OpenFiles(indexPath, blobPath));
    EXPECT_TRUE(log.contains("Failed to read entry from")) << log.text();
    EXPECT_EQ(std::filesystem::file_size(blobPath), 0u);
}

// Two instances appending at once would point entries at each other's
// blobs: the files belong to whichever opened them first, found or made.
TEST_F(GLProgramBinaryCacheTest, FilesHeldByAnotherCacheAreLeftToIt)
{
    const Bytes held = IndexImage(0x7A, {{TestKey(1), {0, 10, 7}}});
    for (const bool found : {true, false}) {
        SCOPED_TRACE(found ? "found" : "made");
        std::filesystem::remove(indexPath);
        std::filesystem::remove(blobPath);
        if (found)
            WriteFiles(held, Bytes(10, 1));
        // Held by pointer so that it can be closed half-way while the second cache is still in
        // scope.
        auto first = std::make_unique<GLProgramBinaryCache>();
        ASSERT_TRUE(first->OpenFiles(indexPath, blobPath));
        ASSERT_TRUE(first->IsOpen());
        const Bytes image = ReadFile(indexPath);

        GLProgramBinaryCache second;
        // Being shut out is not a failure: the result is true while IsOpen is false, so a caller
        // has to ask IsOpen to learn whether there are files behind the cache.
        EXPECT_TRUE(second.OpenFiles(indexPath, blobPath));
        EXPECT_FALSE(second.IsOpen());
        EXPECT_TRUE(log.contains("Shader cache index '" + indexPath + "' is in use by another instance")) << log.text();
        EXPECT_EQ(ReadFile(indexPath), image);

        // Destroying the holder lets go of the files. The second cache is still alive at this
        // point but holds nothing, so it does not stand in the third one's way.
        first.reset();
        GLProgramBinaryCache third;
        ASSERT_TRUE(third.OpenFiles(indexPath, blobPath));
        EXPECT_TRUE(third.IsOpen());
        // In the "found" round the entry has outlived both earlier caches; in the "made" round
        // there was none to find.
        EXPECT_EQ(third.FindEntry(TestKey(1)).has_value(), found);
    }
}

// Another instance opens the index before it locks it. Files made afresh by
// removing the old ones would leave that instance locking and filling a file
// no longer on disk, while this cache writes the new one.
TEST_F(GLProgramBinaryCacheTest, IndexOpenedByAnotherInstanceIsTheOneMadeAfresh)
{
    // The other version number is what makes the first cache start the files afresh.
    WriteFiles(IndexImage(0x79, {}), Bytes(10, 1));
    // Stands for an instance that has opened the index but not yet locked it.
    OwnedHostFile other = HostFile::openRegularStream(indexPath.c_str(), "r+b");
    ASSERT_TRUE(other);

    auto first = std::make_unique<GLProgramBinaryCache>();
    ASSERT_TRUE(first->OpenFiles(indexPath, blobPath));
    ASSERT_TRUE(first->IsOpen());
    EXPECT_TRUE(log.contains("Emptying existing index file")) << log.text();
    // The lock belongs to the file, not to its name. It is refused through the older handle only
    // if the first cache emptied and locked that same file instead of putting a new one in its
    // place.
    EXPECT_FALSE(HostFile::tryLockExclusive(other.get()));

    first.reset();
    ASSERT_TRUE(HostFile::tryLockExclusive(other.get()));
    // Room for more than the four bytes expected, so leftovers of the old contents would show up
    // in the comparison.
    Bytes seen(16);
    ASSERT_EQ(std::fseek(other.get(), 0, SEEK_SET), 0);
    seen.resize(std::fread(seen.data(), 1, seen.size(), other.get()));
    EXPECT_EQ(seen, IndexImage(0x7A, {}));
    EXPECT_EQ(ReadFile(blobPath), Bytes{});
}

// Only a regular file can be another instance's: a FIFO in the place of
// either file gives way to fresh files, and the open never blocks on it.
TEST_F(GLProgramBinaryCacheTest, FifoInPlaceOfEitherFileIsReplaced)
{
    for (const bool inPlaceOfIndex : {true, false}) {
        SCOPED_TRACE(inPlaceOfIndex ? "index" : "blob");
        WriteFiles(IndexImage(0x7A, {}), {});
        const std::string& fifo = inPlaceOfIndex ? indexPath : blobPath;
        std::filesystem::remove(fifo);
        // The name has to be free for mkfifo, hence the removal before it. A plain open of a FIFO
        // for reading or writing alone waits for the other end, which would hang the test here.
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        LogCapture caseLog;
        GLProgramBinaryCache cache;
        EXPECT_TRUE(cache.OpenFiles(indexPath, blobPath));
        EXPECT_TRUE(cache.IsOpen());
        EXPECT_TRUE(std::filesystem::is_regular_file(fifo));
        const std::string kind = inPlaceOfIndex ? "index" : "blob";
        EXPECT_TRUE(caseLog.contains("Replacing existing " + kind + " file '" + fifo + "': it is not a regular file"))
            << caseLog.text();
        // The two messages tell two ways apart: a regular file is emptied in place, so that
        // handles on it stay good, while anything else is removed and a new file made.
        EXPECT_FALSE(caseLog.contains("Emptying existing " + kind)) << caseLog.text();
        EXPECT_EQ(ReadFile(indexPath), IndexImage(0x7A, {}));
    }
}

// The names of a folder's files written to (data or size), in the order the
// writes happened.
class WriteOrder {
public:
    // Non-blocking, so that Names ends when the queue is empty instead of waiting for a further
    // write.
    explicit WriteOrder(const std::filesystem::path& folder) : m_fd(::inotify_init1(IN_NONBLOCK))
    {
        // IN_MODIFY covers writes and truncation but not the mere creation of a file. Only what
        // happens after this point is seen, so the object has to be made after the test's own
        // set-up writes. ASSERT cannot be used in a constructor.
        EXPECT_GE(::inotify_add_watch(m_fd, folder.c_str(), IN_MODIFY), 0);
    }
    ~WriteOrder() { ::close(m_fd); }
    // Empties the queue, so a second call gives only newer writes. The kernel may merge equal
    // events that follow each other: the list tells the order, not the number of writes.
    std::vector<std::string> Names()
    {
        std::vector<std::string> names;
        // The bytes are read in place as inotify_event, so the buffer needs that type's alignment.
        alignas(inotify_event) char buffer[4096];
        // On an empty queue read gives -1, which ends the loop. One read can bring several events,
        // which the inner loop steps through.
        for (ssize_t got; (got = ::read(m_fd, buffer, sizeof(buffer))) > 0;) {
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                // No name is attached when the event concerns the folder itself.
                if (event->len)
                    names.emplace_back(event->name);
                // The length includes the zero bytes that pad the name, so the step uses it and
                // not the length of the string.
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return names;
    }

private:
    int m_fd;
};

// Files made afresh get their version last, after the blob is emptied: a run
// that stops in between leaves an index without one, made afresh next time,
// never a version over stale blobs. A blob that cannot be emptied (a folder
// with files in its place) leaves no version either.
TEST_F(GLProgramBinaryCacheTest, VersionIsWrittenAfterTheBlobIsEmptied)
{
    const Bytes stale = IndexImage(0x7A, {{TestKey(1), {0, 10, 7}}});
    const struct {
        const char* name;
        bool staleFiles;
        bool blobIsFolder;
    } cases[] = {
        {"no files", false, false},
        {"stale files", true, false},
        {"a folder as the blob", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case may have left a folder with contents under the blob's name, which a
        // plain remove would refuse.
        std::filesystem::remove_all(indexPath);
        std::filesystem::remove_all(blobPath);
        if (c.staleFiles)
            WriteFiles(stale, Bytes(10, 1));
        if (c.blobIsFolder) {
            std::filesystem::remove(blobPath);
            // The inner folder keeps the outer one from being empty, so it cannot be removed in
            // one step to make room for a blob.
            std::filesystem::create_directories(std::filesystem::path(blobPath) / "inside");
        }
        // Made only now, so that the stale files written above do not count as writes.
        WriteOrder writes(folder);
        std::FILE* index = nullptr;
        std::FILE* blob = nullptr;
        const ShaderCacheFiles::IndexOpen opened = ShaderCacheFiles::CreateFiles(indexPath, blobPath, 0x7A, &index, &blob);
        // Closed before anything is looked at, so that bytes still buffered in the streams have
        // reached the files. It also runs after a failed CreateFiles, which is why both pointers
        // start as null.
        ShaderCacheFiles::CloseBoth(&index, &blob);
        const std::vector<std::string> names = writes.Names();
        if (c.blobIsFolder) {
            EXPECT_EQ(opened, ShaderCacheFiles::IndexOpen::Failed);
            // The index must exist and be empty; a missing one would read as EE. Without a version
            // word the next run makes the files afresh.
            EXPECT_EQ(ReadFile(indexPath), Bytes{});
            EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::path(blobPath) / "inside"));
            continue;
        }
        EXPECT_EQ(opened, ShaderCacheFiles::IndexOpen::Opened);
        EXPECT_EQ(ReadFile(indexPath), IndexImage(0x7A, {}));
        EXPECT_EQ(ReadFile(blobPath), Bytes{});
        const std::string blobName = std::filesystem::path(blobPath).filename().string();
        // Searches from the end for the blob's last write. For blob, index it lands on the second
        // name from the back, which passes; for index, blob it lands on the last name, which means
        // the version went out too early.
        const auto lastBlobWrite = std::find(names.rbegin(), names.rend(), blobName);
        ASSERT_NE(lastBlobWrite, names.rend()) << "the blob was emptied";
        EXPECT_NE(lastBlobWrite, names.rbegin()) << "the index was written after it";
    }
}

// An index another cache holds is left alone even when it does not read
// back here: removing it would take the files from under the holder.
TEST_F(GLProgramBinaryCacheTest, HeldIndexThatDoesNotReadBackIsNotRemoved)
{
    GLProgramBinaryCache first;
    ASSERT_TRUE(first.OpenFiles(indexPath, blobPath));
    std::error_code error;
    // One entry more than an index may hold, and an exact number of entries, so the size is the
    // only thing wrong with it. The first cache keeps its lock while the file grows under it.
    std::filesystem::resize_file(indexPath, 4 + (ShaderCacheFiles::kMaxIndexEntries + 1) * GLProgramBinaryCache::kIndexEntrySize, error);
    if (error)
        GTEST_SKIP() << "no sparse index here: " << error.message();
    GLProgramBinaryCache second;
    EXPECT_TRUE(second.OpenFiles(indexPath, blobPath));
    EXPECT_FALSE(second.IsOpen());
    EXPECT_TRUE(log.contains("is in use by another instance")) << log.text();
    // The lock has to be tried before the contents are judged; the other way round the second
    // cache would empty an index in use.
    EXPECT_FALSE(log.contains("Emptying existing index file")) << log.text();
    EXPECT_GT(std::filesystem::file_size(indexPath), ShaderCacheFiles::kMaxIndexEntries * GLProgramBinaryCache::kIndexEntrySize);
}

// Appends stop at the most entries an index may hold, so the files still read
// back next run.
TEST_F(GLProgramBinaryCacheTest, AppendsStopAtTheMostEntries)
{
    using Image = std::array<uint8_t, 8>;
    // IndexedFiles works on the offset and size of its entry type. Add is given an empty Place,
    // and the offsets it stores are what lets Read accept both entries later.
    struct Place {
        uint32_t offset = 0;
        uint32_t size = 0;
    };
    struct Hash {
        size_t operator()(uint32_t k) const { return k; }
    };
    // An 8-byte entry: the key, then the offset. The size is not stored, because each blob in this
    // test is one byte long, so decoding sets it to 1.
    const auto decode = [](const Image& image, uint32_t* key, Place* place) {
        std::memcpy(key, image.data(), 4);
        std::memcpy(&place->offset, image.data() + 4, 4);
        place->size = 1;
    };
    const auto encode = [](const uint32_t& key, const Place& place) {
        Image image{};
        std::memcpy(image.data(), &key, 4);
        std::memcpy(image.data() + 4, &place.offset, 4);
        return image;
    };
    using Files = ShaderCacheFiles::IndexedFiles<uint32_t, Place, Hash, 8>;
    const uint8_t blob = 7;
    {
        // The limit is 2 entries, small enough to reach by hand. The block closes these files
        // before the second object reads them.
        Files files(1, 2, decode, encode);
        ASSERT_TRUE(files.Create(indexPath, blobPath));
        EXPECT_EQ(files.Add(1, {}, &blob, 1), Files::Stored::Yes);
        EXPECT_EQ(files.Add(2, {}, &blob, 1), Files::Stored::Yes);
        EXPECT_EQ(files.Add(3, {}, &blob, 1), Files::Stored::NotKept);
    }
    Files files(1, 2, decode, encode);
    EXPECT_EQ(files.Read(indexPath, blobPath), ShaderCacheFiles::IndexOpen::Opened);
    EXPECT_EQ(files.Count(), 2u);
    // The limit counts entries read from disk as well as those added in this run, so the third key
    // is turned away again.
    EXPECT_EQ(files.Add(3, {}, &blob, 1), Files::Stored::NotKept);
}

// Unlike files held by another instance, having no paths makes OpenFiles itself give false.
TEST_F(GLProgramBinaryCacheTest, NoFolderMeansNoFiles)
{
    GLProgramBinaryCache cache;
    EXPECT_FALSE(cache.OpenFiles("", ""));
    EXPECT_FALSE(cache.IsOpen());
}

TEST_F(GLProgramBinaryCacheTest, KeysOfEmptySourcesAreZero)
{
    const Key key = GLProgramBinaryCache::BuildKey("", "abc");
    EXPECT_EQ(key.vertexDigest, Md5Digest{});
    EXPECT_EQ(key.vertexLength, 0u);
    EXPECT_EQ(key.fragmentDigest, Md5Hash::Of("abc"));
    EXPECT_EQ(key.fragmentLength, 3u);
    // The same text in the other stage has to hash differently, so the hash must depend on which
    // half of the key holds it.
    EXPECT_NE(GLProgramBinaryCache::HashKey(key), GLProgramBinaryCache::HashKey(GLProgramBinaryCache::BuildKey("abc", "")));
}

// The combination of six FNV-1a parts, worked by hand for the all-zero key.
TEST_F(GLProgramBinaryCacheTest, HashOfTheZeroKey)
{
    // FNV-1a xors in a byte and then multiplies. Xor with a zero byte changes nothing, so only the
    // multiplications are left.
    auto fnv = [](size_t zeros) {
        uint64_t h = 0xcbf29ce484222325ull;
        for (size_t i = 0; i < zeros; i++)
            h *= 0x100000001b3ull;
        return h;
    };
    uint64_t seed = 0;
    // The 40 key bytes in order: a 16-byte digest as two parts of 8 and a 4-byte length, for the
    // vertex stage and then the fragment stage. Each step mixes in shifted copies of the value so
    // far, so the order of the parts matters.
    for (size_t zeros : {8, 8, 4, 8, 8, 4})
        seed ^= fnv(zeros) + 0x9e3779b9ull + (seed << 6) + (seed >> 2);
    EXPECT_EQ(GLProgramBinaryCache::HashKey(Key{}), seed);
}

// Adds a current GL context to the folder and files of the base fixture. Tests here fail, not
// skip, where program binaries are missing from the driver.
class GLProgramCacheProgramsTest : public GLProgramBinaryCacheTest {
protected:
    void SetUp() override
    {
        GLProgramBinaryCacheTest::SetUp();
        TestGLContext();
        ASSERT_TRUE(GLAD_GL_ARB_get_program_binary);
    }
    void TearDown() override
    {
        // A test may have loaded made-up driver facts; the real ones have to be back before
        // another test uses GL.
        LoadRealDriver();
        GLProgramBinaryCacheTest::TearDown();
    }
};

TEST_F(GLProgramCacheProgramsTest, SecondRunLoadsWithoutCompiling)
{
    int prelinkCalls = 0;
    // An attribute binding takes effect only at the next link, so the callback has to run between
    // compiling and linking. A program loaded from its binary already carries the result.
    const auto callback = [&](GLShaderProgram& program) {
        prelinkCalls++;
        glBindAttribLocation(program.GetProgramID(), 0, "position");
    };
    {
        GLProgramBinaryCache cache;
        ASSERT_TRUE(cache.Open());
        auto program = cache.GetProgram(kTestVertexShader, kTestFragmentShader, callback);
        ASSERT_TRUE(program && program->IsValid());
        EXPECT_EQ(cache.GetEntryCount(), 1u);
        EXPECT_EQ(prelinkCalls, 1);
    }
    const Bytes index = ReadFile(indexPath);
    // The version word and one entry of 52 bytes.
    ASSERT_EQ(index.size(), 4 + 52u);
    EXPECT_GT(ReadFile(blobPath).size(), 0u);

    GLProgramBinaryCache cache;
    ASSERT_TRUE(cache.Open());
    EXPECT_TRUE(log.contains("Read 1 entries from '" + indexPath + "'")) << log.text();
    // Installed after the first run, so it counts only what the second one compiles.
    GLCallSpy<&glad_glCompileShader> compiles;
    GLShaderProgram program;
    ASSERT_TRUE(cache.GetProgram(&program, kTestVertexShader, kTestFragmentShader, callback));
    EXPECT_TRUE(program.IsValid());
    EXPECT_EQ(compiles.count(), 0);
    // Still the one call from the first run: the callback is not repeated for a program that came
    // from its binary.
    EXPECT_EQ(prelinkCalls, 1);
    EXPECT_GE(program.RegisterUniform("colour"), 0u);
    // A location of -1 would mean that the loaded program has lost its uniform.
    EXPECT_GE(program.GetUniformLocation(0), 0);
}

TEST_F(GLProgramCacheProgramsTest, RefusedBinaryRebuildsBothFiles)
{
    {
        GLProgramBinaryCache cache;
        ASSERT_TRUE(cache.Open());
        ASSERT_TRUE(cache.GetProgram(kTestVertexShader, kTestFragmentShader, {}));
        // A second program, so that the rebuild below can be seen to drop an entry nobody asked
        // for.
        ASSERT_TRUE(cache.GetProgram("", kTestFragmentShader, {}));
        EXPECT_EQ(cache.GetEntryCount(), 2u);
    }
    // Same length, other bytes: the driver refuses it.
    Bytes blob = ReadFile(blobPath);
    // The length must not change: the index then still fits the blob, Open accepts both entries,
    // and the trouble shows only when a program is loaded.
    std::fill(blob.begin(), blob.end(), 0xA5);
    ASSERT_TRUE(HostFile::writeAllBytes(blobPath.c_str(), blob.data(), blob.size()));

    GLProgramBinaryCache cache;
    ASSERT_TRUE(cache.Open());
    EXPECT_EQ(cache.GetEntryCount(), 2u);
    GLCallSpy<&glad_glCompileShader> compiles;
    auto program = cache.GetProgram(kTestVertexShader, kTestFragmentShader, {});
    ASSERT_TRUE(program && program->IsValid());
    // One vertex and one fragment shader, for the program asked for.
    EXPECT_EQ(compiles.count(), 2);
    EXPECT_EQ(log.count("Failed to create program from binary, this may be due to a driver or GPU Change."), 1);
    // Both old entries are gone and only the rebuilt program is stored. The other would have to be
    // compiled again when it is next wanted.
    EXPECT_EQ(cache.GetEntryCount(), 1u);
    EXPECT_EQ(ReadFile(indexPath).size(), 4 + 52u);
}

TEST_F(GLProgramCacheProgramsTest, ZeroBinaryFormatsCompileEveryTime)
{
    GLDriverFacts facts;
    facts.extensions = {"GL_ARB_get_program_binary"};
    // The extension is there but offers no format, so its presence alone does not make the cache
    // usable.
    facts.integers[GL_NUM_PROGRAM_BINARY_FORMATS] = {0};
    LoadDriverFacts(facts);
    GLProgramBinaryCache cache;
    EXPECT_TRUE(cache.Open());
    EXPECT_TRUE(log.contains("Your GL driver does not support program binaries. Hopefully it has a built-in cache."));
    GLCallSpy<&glad_glCompileShader> compiles;
    EXPECT_TRUE(cache.GetProgram(kTestVertexShader, kTestFragmentShader, {}));
    EXPECT_TRUE(cache.GetProgram(kTestVertexShader, kTestFragmentShader, {}));
    // Two shaders for each of two calls: equal sources are not remembered in memory either.
    EXPECT_EQ(compiles.count(), 4);
    EXPECT_FALSE(std::filesystem::exists(indexPath));
    EXPECT_FALSE(std::filesystem::exists(blobPath));
}

TEST_F(GLProgramCacheProgramsTest, DisabledCacheMakesNoFiles)
{
    ActiveGSConfig.setOption(GSOptionDisableShaderCache, true);
    GLProgramBinaryCache cache;
    EXPECT_TRUE(cache.Open());
    // Open succeeds without files, and GetProgram still has to build programs.
    EXPECT_FALSE(cache.IsOpen());
    EXPECT_TRUE(cache.GetProgram(kTestVertexShader, kTestFragmentShader, {}));
    EXPECT_FALSE(std::filesystem::exists(indexPath));
}

// A blob on a full disk: the program is kept, one error line, and nothing
// more is appended this run.
TEST_F(GLProgramCacheProgramsTest, FailedWriteStopsWritesForTheRun)
{
    // A full disk as a file-size limit gives it anywhere (a device in the
    // blob's place is refused when the cache opens): the blob's first write
    // stops part-way with EFBIG.
    const Bytes fresh = IndexImage(0x7A, {});
    ASSERT_TRUE(HostFile::writeAllBytes(indexPath.c_str(), fresh.data(), fresh.size()));
    GLProgramBinaryCache cache;
    ASSERT_TRUE(cache.Open());
    // Set after Open, so that only the writes of the two programs meet the limit, and in an
    // optional so that it can be lifted before the checks.
    std::optional<FileSizeLimit> full(std::in_place, 64);
    auto first = cache.GetProgram(kTestVertexShader, kTestFragmentShader, {});
    auto second = cache.GetProgram("", kTestFragmentShader, {});
    full.reset();
    EXPECT_TRUE(first && first->IsValid());
    EXPECT_TRUE(second && second->IsValid());
    EXPECT_TRUE(cache.WritesStopped());
    // Two programs were built under the limit but only one write was tried: after the first
    // failure the second program is not offered to the file.
    EXPECT_EQ(log.count("Failed to write shader blob to file"), 1) << log.text();
    EXPECT_EQ(cache.GetEntryCount(), 0u);
    // No entry was added, so the index does not point at the part of the blob that did get
    // written.
    EXPECT_EQ(ReadFile(indexPath), fresh);
}

} // namespace
