// Builds small ISO 9660 images with 2048-byte sectors for the disc tests: a
// primary volume descriptor, a root directory and optional sub-folders, with
// hooks to break the fields an image can get wrong.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lyr::test {

using Bytes = std::vector<std::uint8_t>;

struct IsoFile {
    std::string recordName;  // as written in the record, e.g. "SLUS_298.71;1"
    Bytes contents;
    std::optional<std::uint32_t> declaredSize;  // record size when it must lie
};

class IsoImageBuilder {
public:
    IsoImageBuilder& addRootFile(IsoFile file);
    IsoImageBuilder& addFolder(std::string name, std::vector<IsoFile> files);
    // Root directory size as the volume descriptor gives it.
    IsoImageBuilder& declareRootSize(std::uint32_t size);
    Bytes build() const;

private:
    std::vector<IsoFile> rootFiles_;
    std::vector<std::pair<std::string, std::vector<IsoFile>>> folders_;
    std::optional<std::uint32_t> rootSize_;
};

// One directory record (ECMA-119 9.1), padded to an even length.
Bytes isoDirectoryRecord(std::uint32_t sector, std::uint32_t size, bool folder, const std::string& name);

// The same image as raw 2352-byte frames (sync, header, data, zeroed EDC/ECC).
Bytes toRawFrames(const Bytes& image);

// The same image in frames of frameSize bytes, each sector's data at
// dataOffset (a sync pattern before it when there is room), the rest zero.
Bytes toFrames(const Bytes& image, std::size_t frameSize, std::size_t dataOffset);

}  // namespace lyr::test
