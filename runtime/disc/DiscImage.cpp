/*
 * Opens a disc image, finds files in its ISO 9660 directories and reads its sectors.
 * DiscImage::open tries each frame layout until the volume descriptor appears in the right place,
 * then hands the frame source to a DiscImage. readSectors asks the read-ahead first and goes to
 * the frames on a miss, while lookupPath walks directories through DirectoryWindow and
 * readFileBytes. imageMutex_ guards the frame reads and the shared scratch frame; readSector does
 * not take it, so its callers must hold it.
 */
#include "DiscImage.h"

#include "DiscReadAhead.h"
#include "IsoDirectoryRecord.h"
#include "SteadyClock.h"

#include "common/RegularFile.h"
#include "stubs/GuestPaths.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace {

constexpr uint32_t kVolumeDescriptorSector = iso9660::kPrimaryDescriptorSector;

// Shared by all images of the process, and read and cleared together by takeCdReadStats.
std::atomic<uint64_t> readMicroseconds{0};
std::atomic<uint32_t> readCount{0};
std::atomic<uint32_t> readAheadHitCount{0};

bool namesEqualIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    // The casts matter: toupper is undefined for a negative char, which bytes above 0x7F can be.
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

DiscExtent extentOf(const iso9660::DirectoryRecord& record)
{
    return {record.extent, record.size, record.isDirectory()};
}

// A directory's data read a window at a time, so that a directory of any
// declared size is walked without holding all of it.
class DirectoryWindow {
public:
    DirectoryWindow(DiscImage& image, const DiscExtent& extent) : image_(image), extent_(extent) {}

    // The bytes [pos, pos + count) of the directory, or null when they cannot
    // be read; pos + count lies within the directory.
    const uint8_t* at(uint64_t pos, uint64_t count)
    {
        // The pointer handed out lasts only until the next call, which may refill the window. A
        // count must not exceed kWindowBytes, as a window never holds more.
        if (pos >= start_ && pos + count <= start_ + bytes_.size())
            return bytes_.data() + (pos - start_);
        const uint64_t length = std::min<uint64_t>(kWindowBytes, extent_.sizeBytes - pos);
        bytes_.resize(length);
        start_ = pos;
        if (image_.readFileBytes(extent_, pos, bytes_.data(), length) != length) {
            // Emptied after a short read, so that a later call cannot be answered from bytes that
            // were never filled.
            bytes_.clear();
            return nullptr;
        }
        return bytes_.data();
    }

private:
    static constexpr uint64_t kWindowBytes = 64 * 1024;  // far more than one record
    DiscImage& image_;
    DiscExtent extent_;
    uint64_t start_ = 0;
    std::vector<uint8_t> bytes_;
};

// Finds a name among the records of one directory.
bool findRecord(DiscImage& image, DiscExtent directory, std::string_view name, DiscExtent& found)
{
    DirectoryWindow window(image, directory);
    return iso9660::walkDirectoryRecords(
        directory.sizeBytes, [&](uint64_t pos, uint64_t count) { return window.at(pos, count); },
        [&](const iso9660::DirectoryRecord& record) {
            if (record.name.empty() || !namesEqualIgnoringCase(record.nameWithoutVersion(), name))
                return false;
            found = extentOf(record);
            return true;
        });
}

}  // namespace

bool cdTraceEnabled()
{
    // Looked up once; only the variable's presence counts, so an empty value also turns tracing
    // on.
    static const bool enabled = std::getenv("VAXO_CD_TRACE") != nullptr;
    return enabled;
}

PlainFrames::PlainFrames(int fd, uint64_t fileBytes, uint32_t size) : fd_(fd)
{
    frameSize = size;
    // A partial frame at the end is not counted: 5000 bytes in frames of 2048 give 2. A size of 0
    // skips the division.
    if (size != 0)
        frameCount = uint32_t(std::min<uint64_t>(fileBytes / size, UINT32_MAX));
}

PlainFrames::~PlainFrames()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool PlainFrames::readFrame(uint32_t index, uint8_t* buffer)
{
    return readFrames(index, 1, buffer);
}

bool PlainFrames::readFrames(uint32_t first, uint32_t count, uint8_t* buffer)
{
    if (count == 0)
        return true;
    // Written as a subtraction because first + count could wrap in 32 bits and pass the test.
    if (first >= frameCount || count > frameCount - first)
        return false;
    const uint64_t bytes = uint64_t(count) * frameSize;
    uint64_t done = 0;
    while (done < bytes) {
        // pread takes its own offset and leaves the file position alone. It may return fewer bytes
        // than asked, hence the loop; a result of 0 is the end of the file and fails the read.
        const ssize_t got = ::pread(fd_, buffer + done, size_t(bytes - done), off_t(uint64_t(first) * frameSize + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        done += uint64_t(got);
    }
    return true;
}

std::unique_ptr<DiscImage> DiscImage::open(const std::filesystem::path& path, std::string& error)
{
    const std::string extension = toLowerCopy(path.extension().string());
    if (extension == ".chd") {
        error = "built without CHD support";
        return nullptr;
    }
    // One descriptor per layout tried: each frame source owns its own.
    for (const DiscFrameLayout& layout : kDiscFrameLayouts) {
        HostFile::ReadRefusal why;
        std::string line;
        uint64_t fileBytes = 0;
        const int fd = HostFile::openRegularAt(AT_FDCWD, path.c_str(), O_RDONLY, 0, &why, &line, &fileBytes);
        if (fd < 0) {
            // A file that is there but cannot be opened is not said as missing.
            const int openError = errno;
            error = why == HostFile::ReadRefusal::NotRegular ? "not a regular file"
                    : why == HostFile::ReadRefusal::Missing  ? "file not found"
                                                             : HostFile::refusalReason(why, openError, 0);
            // Gives up at once, as each layout would open the same path.
            return nullptr;
        }
        auto frames = std::make_unique<PlainFrames>(fd, fileBytes, layout.frameSize);
        // The file is too short to hold the descriptor in this layout. Moving on destroys the
        // frame source, which closes its descriptor.
        if (frames->frameCount < kVolumeDescriptorSector + 1)
            continue;
        std::vector<uint8_t> frame(layout.frameSize);
        if (!frames->readFrame(kVolumeDescriptorSector, frame.data()))
            continue;
        // The identifier sits at a different file position in each layout, so finding it settles
        // both the frame size and where the data starts within a frame.
        if (std::memcmp(&frame[layout.dataOffset + iso9660::kStandardIdOffset], iso9660::kStandardId.data(),
                        iso9660::kStandardId.size()) != 0)
            continue;
        return std::make_unique<DiscImage>(std::move(frames), layout.dataOffset);
    }
    error = "no ISO 9660 volume descriptor";
    return nullptr;
}

// The scratch buffer takes its size from the member frames_, as the parameter has been moved from
// by then. This relies on frames_ being declared before frameScratch_.
DiscImage::DiscImage(std::unique_ptr<FrameSource> frames, uint32_t dataOffset)
    : frames_(std::move(frames)), dataOffset_(dataOffset), frameScratch_(frames_->frameSize)
{
    readAhead_ = std::make_unique<DiscReadAhead>(*this);
}

DiscImage::~DiscImage()
{
    // The read-ahead was given a reference to this image, so it goes first, while the frames and
    // the mutex still exist.
    readAhead_.reset();
}

bool DiscImage::readSector(uint32_t sector, uint8_t* destination)
{
    // Frames that are bare sectors go straight to the destination, without the scratch buffer or
    // dataOffset_.
    if (frames_->frameSize == kCdSectorBytes)
        return frames_->readFrame(sector, destination);
    if (!frames_->readFrame(sector, frameScratch_.data()))
        return false;
    std::memcpy(destination, frameScratch_.data() + dataOffset_, kCdSectorBytes);
    return true;
}

bool DiscImage::readSectors(uint32_t first, uint32_t count, uint8_t* destination)
{
    const uint64_t start = steadyNanoseconds();
    const bool hit = readAhead_->lookup(first, count, destination);
    bool ok = hit;
    if (!hit) {
        {
            std::lock_guard lock(imageMutex_);
            if (frames_->frameSize == kCdSectorBytes) {
                ok = frames_->readFrames(first, count, destination);
            } else {
                // Larger frames carry other bytes around the data, so each is read and cut down by
                // itself. The loop stops at the first failure, with the earlier sectors already
                // written.
                ok = true;
                for (uint32_t i = 0; i < count && ok; ++i)
                    ok = readSector(first + i, destination + uint64_t(i) * kCdSectorBytes);
            }
        }
    }
    // Hits are reported too, so the read-ahead sees the whole run of reads. The lock is released
    // by now.
    if (ok)
        readAhead_->noteRead(first, count);
    // Covers the read-ahead lookup and any wait for the lock, not just the disc access.
    const uint64_t elapsed = (steadyNanoseconds() - start) / 1000;
    readMicroseconds.fetch_add(elapsed);
    readCount.fetch_add(1);
    if (hit)
        readAheadHitCount.fetch_add(1);
    if (cdTraceEnabled())
        std::fprintf(stderr, "[cd] read %u +%u %s %.2f ms\n", first, count, hit ? "ahead" : "disk",
                     double(elapsed) / 1000.0);
    return ok;
}

// Returns the number of bytes read, which is short at the end of the extent or when a sector
// fails.
uint64_t DiscImage::readFileBytes(const DiscExtent& extent, uint64_t offset, uint8_t* destination, uint64_t length)
{
    if (offset >= extent.sizeBytes)
        return 0;
    std::lock_guard lock(imageMutex_);
    const uint64_t amount = std::min<uint64_t>(extent.sizeBytes - offset, length);
    uint8_t sector[kCdSectorBytes];
    uint64_t done = 0;
    while (done < amount) {
        const uint64_t position = offset + done;
        // For offset 5000 and length 3000, the first piece starts 904 bytes into the third sector
        // and takes 1144 bytes; the next takes the other 1856.
        const uint32_t index = extent.firstSector + uint32_t(position >> 11);
        const uint32_t inside = uint32_t(position & (kCdSectorBytes - 1));
        const uint64_t piece = std::min<uint64_t>(kCdSectorBytes - inside, amount - done);
        if (inside == 0 && piece == kCdSectorBytes) {
            if (!readSector(index, destination + done))
                break;
        } else {
            // A partial sector goes through the local buffer, because a full one would overrun the
            // destination or write bytes from before the offset.
            if (!readSector(index, sector))
                break;
            std::memcpy(destination + done, sector + inside, piece);
        }
        done += piece;
    }
    return done;
}

bool DiscImage::lookupPath(std::string_view path, DiscExtent& out)
{
    // Drops a device name such as "cdrom0:". The version is cut at the first semicolon whatever
    // follows it, unlike in normalizeCdPath.
    if (const size_t colon = path.find(':'); colon != std::string_view::npos)
        path = path.substr(colon + 1);
    if (const size_t semicolon = path.find(';'); semicolon != std::string_view::npos)
        path = path.substr(0, semicolon);
    std::string text(path);
    std::replace(text.begin(), text.end(), '\\', '/');

    uint8_t descriptor[kCdSectorBytes];
    if (!readSectors(kVolumeDescriptorSector, 1, descriptor))
        return false;
    iso9660::DirectoryRecord root;
    if (iso9660::readRootRecord(descriptor, root) != iso9660::RecordRead::Record)
        return false;
    DiscExtent current{root.extent, root.size, true};

    const uint64_t imageBytes = uint64_t(frameCount()) * kCdSectorBytes;
    size_t pos = 0;
    // Ends once pos has passed the end of the text. Empty components are skipped, so leading or
    // doubled slashes do no harm, and a path with no components yields the root directory.
    while (pos <= text.size()) {
        size_t slash = text.find('/', pos);
        if (slash == std::string::npos)
            slash = text.size();
        const std::string_view component(text.data() + pos, slash - pos);
        pos = slash + 1;
        if (component.empty())
            continue;
        // A file in the middle of a path, as in "A.BIN/X", ends the search here.
        if (!current.isDirectory || current.sizeBytes == 0)
            return false;
        // The size comes from the image: one that runs past its end is broken.
        if (uint64_t(current.firstSector) * kCdSectorBytes + current.sizeBytes > imageBytes)
            return false;
        // current can be both input and output because findRecord takes the directory by value.
        if (!findRecord(*this, current, component, current))
            return false;
    }
    // Written only on success; a failed lookup leaves the caller's extent as it was.
    out = current;
    return true;
}

CdReadStats takeCdReadStats()
{
    CdReadStats stats;
    // Each exchange reads and clears in one step, so a read counted meanwhile is not lost. The
    // three are separate steps, so a read in progress may be split between two results.
    stats.readMicroseconds = readMicroseconds.exchange(0);
    stats.reads = readCount.exchange(0);
    stats.readAheadHits = readAheadHitCount.exchange(0);
    return stats;
}
