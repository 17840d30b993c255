// A disc image file opened read-only for the start-up check: exact reads at
// byte offsets, its size and last-write time, and the hash of its whole content.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace lyr {

// The Windows file time the marker file records: 100-ns units since
// 1601-01-01 UTC, or the minimum value when it cannot be represented.
std::int64_t windowsFileTime(std::int64_t unixSeconds, std::int64_t nanoseconds);
inline constexpr std::int64_t kUnknownFileTime = INT64_MIN;

class ImageFile {
public:
    explicit ImageFile(const std::filesystem::path& path);
    ~ImageFile();
    ImageFile(const ImageFile&) = delete;
    ImageFile& operator=(const ImageFile&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    // Why the open failed, to follow the path in a line for the player
    // (" does not exist", " is not a regular file; not read", ...); empty
    // when the file is open.
    const std::string& openFailure() const { return openFailure_; }

    // Fills `out` from `offset`; false on an error or when the file ends first.
    bool readAt(std::uint64_t offset, std::span<std::uint8_t> out) const;

    struct Status {
        std::uint64_t size = 0;
        std::int64_t lastWriteTime = kUnknownFileTime;
    };
    std::optional<Status> status() const;

    // SHA-1 of the whole file, read front to back in blocks of `blockSize`;
    // nothing when reading stops before the end of the file, or when
    // `stopped` (asked between blocks) says so.
    std::optional<std::string> sha1OfContent(std::size_t blockSize, bool (*stopped)() = nullptr) const;

private:
    int fd_ = -1;
    std::string openFailure_;
};

}  // namespace lyr
