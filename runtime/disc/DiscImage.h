// The player's disc image read as 2048-byte sectors: the frame layout of the
// file (plain sectors or raw 2352/2448-byte frames) hidden behind a frame
// source, sequential reads served by a read-ahead thread, and ISO 9660 paths
// resolved to file extents.
#pragma once

#include "IsoDirectoryRecord.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

class DiscReadAhead;

inline constexpr uint32_t kCdSectorBytes = iso9660::kSectorBytes;

// Where a file or folder of the image lives.
struct DiscExtent {
    uint32_t firstSector = 0;
    uint32_t sizeBytes = 0;
    bool isDirectory = false;
};

// Disc reading since the last takeCdReadStats, for the host's reports.
struct CdReadStats {
    uint64_t readMicroseconds = 0;
    uint32_t reads = 0;
    uint32_t readAheadHits = 0;
};

// One way an image file can hold its sectors.
struct DiscFrameLayout {
    uint32_t frameSize;
    uint32_t dataOffset;  // of the 2048 user-data bytes inside a frame
};

// The layouts an image is tried against, in order.
inline constexpr DiscFrameLayout kDiscFrameLayouts[] = {
    {kCdSectorBytes, 0},  // plain ISO sectors
    {2448, 0},            // 2448-byte frames, data first
    {2352, 16},           // raw Mode 1: sync and header
    {2352, 24},           // raw Mode 2 Form 1: sync, header and subheader
    {2448, 16},           // raw Mode 1 with subchannel
    {2448, 24},           // raw Mode 2 Form 1 with subchannel
};

class DiscImage {
public:
    class FrameSource {
    public:
        virtual ~FrameSource() = default;
        virtual bool readFrame(uint32_t index, uint8_t* buffer) = 0;
        virtual bool readFrames(uint32_t first, uint32_t count, uint8_t* buffer) = 0;

        uint32_t frameSize = 0;
        uint32_t frameCount = 0;
    };

    // Null on failure, with the reason in error.
    static std::unique_ptr<DiscImage> open(const std::filesystem::path& path, std::string& error);

    // Starts the read-ahead thread; throws std::system_error when it cannot.
    DiscImage(std::unique_ptr<FrameSource> frames, uint32_t dataOffset);
    ~DiscImage();
    DiscImage(const DiscImage&) = delete;
    DiscImage& operator=(const DiscImage&) = delete;

    // One sector; the caller holds imageMutex().
    bool readSector(uint32_t sector, uint8_t* destination);
    // count sectors into count x 2048 bytes; timed and counted, read ahead.
    bool readSectors(uint32_t first, uint32_t count, uint8_t* destination);
    // Bytes of an extent from an offset; answers the bytes copied.
    uint64_t readFileBytes(const DiscExtent& extent, uint64_t offset, uint8_t* destination, uint64_t length);
    // A guest path ("cdrom0:\DATA\A.BIN;1", "data/a.bin") to its extent.
    bool lookupPath(std::string_view path, DiscExtent& out);

    FrameSource& frameSource() { return *frames_; }
    uint32_t frameSize() const { return frames_->frameSize; }
    uint32_t frameCount() const { return frames_->frameCount; }
    uint32_t dataOffset() const { return dataOffset_; }
    std::mutex& imageMutex() { return imageMutex_; }
    DiscReadAhead& readAhead() { return *readAhead_; }

private:
    std::unique_ptr<FrameSource> frames_;
    uint32_t dataOffset_;
    std::mutex imageMutex_;
    std::vector<uint8_t> frameScratch_;  // under imageMutex_
    // Last, so that it goes first: its thread reads the frame source.
    std::unique_ptr<DiscReadAhead> readAhead_;
};

// An image file read frame by frame from an open regular file.
class PlainFrames : public DiscImage::FrameSource {
public:
    // Takes the descriptor; size is the file's length.
    PlainFrames(int fd, uint64_t fileBytes, uint32_t size);
    ~PlainFrames() override;
    PlainFrames(const PlainFrames&) = delete;
    PlainFrames& operator=(const PlainFrames&) = delete;
    bool readFrame(uint32_t index, uint8_t* buffer) override;
    bool readFrames(uint32_t first, uint32_t count, uint8_t* buffer) override;

private:
    int fd_;
};

// The process-wide image named by the configured disc image path; null when
// none is configured or it failed to open (reported once per path).
DiscImage* openConfiguredDiscImage();

// The reading statistics since the last call; clears them.
CdReadStats takeCdReadStats();

// The VAXO_CD_TRACE switch, read once.
bool cdTraceEnabled();
